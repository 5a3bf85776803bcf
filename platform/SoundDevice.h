#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The sample layout of a sound, as a WAV file gives it.
struct SoundFormat {
    uint16_t Channels = 0;
    uint32_t SamplesPerSecond = 0;
    uint16_t BitsPerSample = 0;
};

class SoundDevice;

// One loaded sound: a static buffer and the source that plays it.
class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    void Play(bool looping);
    void Stop();
    bool IsPlaying() const;
    // Takes effect at the device's next Commit.
    void SetPosition(float x, float y, float z);
    void SetDistances(float minimum, float maximum);
    bool Is3D() const { return is3D_; }

private:
    friend class SoundDevice;
    SoundBuffer(SoundDevice& device, unsigned buffer, unsigned source, bool is3D);
    SoundDevice& device_;
    unsigned buffer_;
    unsigned source_;
    bool is3D_;
};

// The output device with its 3D listener. Listener and source positions are
// collected and applied together by Commit, once per frame.
class SoundDevice {
public:
    // nullptr when no device opens; failedStep then names the step that failed.
    static std::unique_ptr<SoundDevice> Open(std::string* failedStep = nullptr);
    // Whether the system lists at least one output device (nothing is opened).
    static bool OutputDeviceListed();
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    void SetDopplerFactor(float factor);
    void SetListener(const float position[3], const float front[3], const float up[3], const float velocity[3]);
    void Commit();
    // nullptr (and failedStep) when the format is not playable or the data is empty.
    std::unique_ptr<SoundBuffer> CreateBuffer(const SoundFormat& format, const void* data, size_t bytes, bool use3D,
                                              std::string* failedStep = nullptr);

private:
    friend class SoundBuffer;
    struct Pending;
    SoundDevice();
    void Forget(SoundBuffer* buffer);
    void* device_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<Pending> pending_;
};

} // namespace platform
