#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/ZvPoint.h"
#include "platform/Stream.h"

namespace platform {
class SoundDevice;
class SoundBuffer;
} // namespace platform

// The 18-byte wave format header of a WAV file.
struct WaveFormatType {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t ExtraSize = 0;
};

// Error codes of the WAV reader.
enum : uint8_t {
    wavNoError = 0,
    wavNoFile = 1,
    wavCannotOpen = 2,
    wavNotRiff = 3,
    wavNotWave = 4,
    wavBadFormat = 5,
    wavAdpcm = 9,
};

struct WaveFileReaderType {
    std::unique_ptr<TStream> Stream;
    int64_t DataOffset = 0;
    int64_t DataSize = 0;
    int64_t SampleFrames = 0;
    uint8_t ErrorCode = wavNoError;
    WaveFormatType Format;
};

bool OpenWaveFile(const std::string& fileName, WaveFileReaderType& reader);
// Reads the header of a stream the reader takes over; false (and the stream freed) on any error.
bool ReadWaveHeader(std::unique_ptr<TStream> stream, WaveFileReaderType& reader);
// At most count bytes, never past the sample data; -1 when no file is open.
int64_t ReadWaveData(WaveFileReaderType& reader, int64_t count, void* destination);
bool CloseWaveFile(WaveFileReaderType& reader);

// The sound device and its 3D listener. Unavailable when no device opens; then every call does nothing.
class SoundSystemClass {
public:
    SoundSystemClass();
    ~SoundSystemClass();
    SoundSystemClass(const SoundSystemClass&) = delete;
    SoundSystemClass& operator=(const SoundSystemClass&) = delete;

    bool OpenDevice();
    bool Available() const { return available_; }
    void SetListener(const ZvPointType& position, const ZvPointType& front);
    void CommitListener();
    platform::SoundDevice* Device() const { return device_.get(); }

private:
    bool available_ = false;
    std::unique_ptr<platform::SoundDevice> device_;
};

// One sound, loaded from "<program folder>/Sounds/<name>.WAV".
class SoundClass {
public:
    explicit SoundClass(SoundSystemClass* system);
    ~SoundClass();
    SoundClass(const SoundClass&) = delete;
    SoundClass& operator=(const SoundClass&) = delete;

    bool Load(const std::string& name, bool use3D);
    bool LoadStaticSound(const std::string& name, bool use3D);
    void Play(bool looping);
    void Stop();
    void SetPosition(const ZvPointType& point);
    bool Loaded() const { return buffer_ != nullptr; }
    bool Playing() const;

    // The folder sounds are looked up in; empty means the program's "Sounds" folder.
    static std::string SoundFolderOverride;
    // The file a scene's sound name stands for: its bare name plus ".WAV", matched
    // without regard to case in the sound folder; never a path of its own.
    static std::string SoundFilePath(const std::string& name);

private:
    SoundSystemClass* system_;
    std::unique_ptr<platform::SoundBuffer> buffer_;
};
