/*
 * Finds WAV files by name, reads their PCM samples and plays them through the platform's sound
 * device. The reader functions share one WaveFileReaderType: opening fills in its format and data
 * range and leaves the stream at the first sample, reading moves on from there, and closing clears
 * it. SoundClass copies the whole sample block into a device buffer, so the file is closed before
 * playback. Its methods do nothing useful until a load has succeeded.
 */
#include "scenery/Sound.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Folders.h"
#include "platform/ProgramFolder.h"
#include "platform/SoundDevice.h"
#include "platform/UserMessage.h"

namespace {

uint32_t WavLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t WavLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Frees the stream but leaves the other fields filled, so after a refusal the caller can still
// look at the error code and at whatever format was read.
bool WaveFail(WaveFileReaderType& reader, uint8_t code) {
    reader.ErrorCode = code;
    reader.Stream.reset();
    return false;
}

// Chunks are padded to an even length.
int64_t PaddedChunkSize(uint32_t size) { return int64_t(size) + (size & 1); }

} // namespace

// Walks the chunks until it meets the sample data, so a format chunk has to come first. With a
// 16-byte format chunk at 12, its body starts at 20, the next chunk at 36 and that chunk's body at
// 44.
bool ReadWaveHeader(std::unique_ptr<TStream> stream, WaveFileReaderType& reader) {
    reader = WaveFileReaderType();
    reader.Stream = std::move(stream);
    TStream& s = *reader.Stream;
    const int64_t fileSize = s.Size();
    if (fileSize <= 0) return WaveFail(reader, wavNoFile);
    s.SetPosition(0);
    uint8_t head[12];
    if (s.Read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0) return WaveFail(reader, wavNotRiff);
    // The RIFF size leaves out its own eight leading bytes and must match exactly: a file of 1044
    // bytes has to say 1036.
    if (int64_t(WavLe32(head + 4)) != fileSize - 8) return WaveFail(reader, wavBadFormat);
    if (std::memcmp(head + 8, "WAVE", 4) != 0) return WaveFail(reader, wavNotWave);

    bool haveFormat = false, haveData = false;
    int64_t pos = 12;
    while (pos + 8 <= fileSize) {
        uint8_t chunk[8];
        s.SetPosition(pos);
        if (s.Read(chunk, 8) != 8) break;
        uint32_t size = WavLe32(chunk + 4);
        int64_t body = pos + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            reader.DataOffset = body;
            // Never more than the file holds.
            reader.DataSize = std::min<int64_t>(size, fileSize - body);
            haveData = true;
            break;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            uint8_t f[18] = {};
            // A plain PCM format chunk may hold 16 bytes only; the missing ExtraSize then stays 0
            // from the zeroed array.
            int64_t want = std::min<int64_t>(size, 18);
            if (s.Read(f, want) != want) break;
            reader.Format = {WavLe16(f), WavLe16(f + 2), WavLe32(f + 4), WavLe32(f + 8),
                             WavLe16(f + 12), WavLe16(f + 14), WavLe16(f + 16)};
            haveFormat = true;
        } else if (std::memcmp(chunk, "fact", 4) == 0 && reader.SampleFrames == 0 && reader.Format.FormatTag == 2 &&
                   size >= 4) {
            uint8_t f[4];
            if (s.Read(f, 4) != 4) break;
            reader.SampleFrames = WavLe32(f);
        }
        // An odd size is followed by a padding byte: a body of 3 bytes at 100 puts the next chunk
        // at 104.
        pos = body + PaddedChunkSize(size);
        if (pos == 2048) break;
    }
    if (!haveFormat) return WaveFail(reader, wavNoError);
    if (reader.Format.FormatTag == 2) return WaveFail(reader, wavAdpcm);
    if (reader.Format.FormatTag != 1) return WaveFail(reader, wavBadFormat);
    if (!haveData) return WaveFail(reader, wavBadFormat);
    // The frame size is the block alignment: a division by the rate could be by zero.
    reader.SampleFrames = reader.Format.BlockAlign ? reader.DataSize / reader.Format.BlockAlign : 0;
    // ReadWaveData works out what is left from the stream's position, so it must start at the
    // first sample.
    s.SetPosition(reader.DataOffset);
    return true;
}

bool OpenWaveFile(const std::string& fileName, WaveFileReaderType& reader) {
    std::unique_ptr<TStream> stream;
    try {
        stream = std::make_unique<TFileStream>(fileName, TFileStream::fmOpenRead);
    } catch (const EStreamError&) {
        // Clears whatever an earlier file left in the reader, its stream included, before the
        // error is set.
        reader = WaveFileReaderType();
        reader.ErrorCode = wavCannotOpen;
        return false;
    }
    return ReadWaveHeader(std::move(stream), reader);
}

int64_t ReadWaveData(WaveFileReaderType& reader, int64_t count, void* destination) {
    if (!reader.Stream) {
        reader.ErrorCode = wavNoFile;
        return -1;
    }
    // With data at 44, 1000 bytes long, and the stream at 944, 100 bytes are left, so a request
    // for 400 returns at most 100. At the end of the data the result is 0.
    int64_t left = reader.DataOffset + reader.DataSize - reader.Stream->Position();
    if (count > left) count = left;
    if (count <= 0) return 0;
    return reader.Stream->Read(destination, count);
}

bool CloseWaveFile(WaveFileReaderType& reader) {
    bool wasOpen = reader.Stream != nullptr;
    reader = WaveFileReaderType();
    return wasOpen;
}

// --- sound system

SoundSystemClass::SoundSystemClass() { available_ = OpenDevice(); }

// Defined here, where SoundDevice is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
SoundSystemClass::~SoundSystemClass() = default;

bool SoundSystemClass::OpenDevice() {
    // The old device is released before a new one is opened, and available_ stays false if that
    // fails.
    device_.reset();
    available_ = false;
    device_ = platform::SoundDevice::Open();
    if (!device_) return false;
    device_->SetDopplerFactor(2.0f);
    available_ = true;
    return true;
}

void SoundSystemClass::SetListener(const ZvPointType& position, const ZvPointType& front) {
    if (!available_) return;
    const float pos[3] = {position.x, position.y, position.z};
    const float dir[3] = {front.x, front.y, front.z};
    const float up[3] = {0, 1, 0};
    device_->SetListener(pos, dir, up, dir);
}

void SoundSystemClass::CommitListener() {
    if (available_) device_->Commit();
}

// --- sounds

std::string SoundClass::SoundFolderOverride;

std::string SoundClass::SoundFilePath(const std::string& name) {
    std::string folder = SoundFolderOverride.empty() ? platform::ProgramFolder() + "/Sounds" : SoundFolderOverride;
    // Both separators count on every platform, so "..\Music/bell" becomes "bell" and then
    // "bell.WAV" in the sound folder.
    size_t slash = name.find_last_of("\\/");
    std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string file = bare + ".WAV";
    if (bare.empty() || bare == "." || bare == "..") return folder + "/" + file;
    return platform::ResolveScenePath(file, folder);
}

SoundClass::SoundClass(SoundSystemClass* system) : system_(system) {}

SoundClass::~SoundClass() = default;

bool SoundClass::Load(const std::string& name, bool use3D) {
    // The old sound goes first, so a failed load leaves this object silent and not playing the
    // previous one.
    buffer_.reset();
    if (!system_ || !system_->Available()) return false;
    if (!LoadStaticSound(name, use3D)) return false;
    if (use3D) buffer_->SetDistances(10, 1000);
    return true;
}

bool SoundClass::LoadStaticSound(const std::string& name, bool use3D) {
    if (!system_ || !system_->Available()) return false;
    std::string path = SoundFilePath(name);
    std::error_code ec;
    // The error_code form does not throw; a path that can't be examined is reported as not found.
    if (!std::filesystem::is_regular_file(path, ec)) {
        platform::ShowUserMessage("Soundfile Not Found: " + path);
        return false;
    }
    WaveFileReaderType reader;
    if (!OpenWaveFile(path, reader)) {
        platform::ShowUserMessage("Can't read sound file: " + path);
        return false;
    }
    // Size and format are copied out because closing the reader resets them.
    const int64_t size = reader.DataSize;
    const WaveFormatType wave = reader.Format;
    std::vector<uint8_t> samples(static_cast<size_t>(size));
    int64_t got = ReadWaveData(reader, size, samples.data());
    CloseWaveFile(reader);
    if (got < size) {
        platform::ShowUserMessage("LoadStaticSound: EOF" + path);
        return false;
    }
    platform::SoundFormat format{wave.Channels, wave.SamplesPerSec, wave.BitsPerSample};
    buffer_ = system_->Device()->CreateBuffer(format, samples.data(), samples.size(), use3D);
    return buffer_ != nullptr;
}

void SoundClass::Play(bool looping) {
    if (buffer_) buffer_->Play(looping);
}

void SoundClass::Stop() {
    if (buffer_) buffer_->Stop();
}

void SoundClass::SetPosition(const ZvPointType& point) {
    // A buffer loaded without use3D ignores positions.
    if (buffer_ && buffer_->Is3D()) buffer_->SetPosition(point.x, point.y, point.z);
}

bool SoundClass::Playing() const { return buffer_ && buffer_->IsPlaying(); }
