/*
 * Plays sounds through OpenAL, with one context per device and one source per loaded sound.
 * Listener data and source positions are first stored in a locked pending set, and Commit hands
 * them to OpenAL together; playback, distances and the Doppler factor take effect directly. Open
 * must succeed before sounds are created, and the device must outlive its sounds, because each one
 * refers back to the device when it moves or is destroyed.
 */
#include "platform/SoundDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace platform {

// Model animations may move sources from the traffic thread, so the pending set is locked.
struct SoundDevice::Pending {
    // Guards all the fields below; hold it for every access.
    std::mutex lock;
    bool listenerSet = false;
    float position[3] = {}, orientation[6] = {}, velocity[3] = {};
    // One entry per sound, so of several moves between two commits only the last is applied.
    std::map<SoundBuffer*, std::array<float, 3>> sources;
};

SoundDevice::SoundDevice() : pending_(std::make_unique<Pending>()) {}

std::unique_ptr<SoundDevice> SoundDevice::Open(std::string* failedStep) {
    // Returning from Open destroys the half-built device, whose destructor releases whatever was
    // stored in it so far. That is why device_ and context_ are set as soon as each exists.
    auto fail = [&](const char* step) {
        if (failedStep) *failedStep = step;
        return std::unique_ptr<SoundDevice>();
    };
    std::unique_ptr<SoundDevice> d(new SoundDevice());
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return fail("open device");
    d->device_ = device;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) return fail("create context");
    d->context_ = context;
    if (!alcMakeContextCurrent(context)) return fail("make context current");
    // The distance model belongs to the current context, so it is set only after the context is
    // made current.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return d;
}

SoundDevice::~SoundDevice() {
    if (context_) {
        // A context must not be current when it is destroyed, and the device can be closed only
        // once its contexts are gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

void SoundDevice::SetDopplerFactor(float factor) { alDopplerFactor(factor); }

void SoundDevice::SetListener(const float position[3], const float front[3], const float up[3],
                              const float velocity[3]) {
    Pending& p = *pending_;
    std::lock_guard<std::mutex> guard(p.lock);
    p.listenerSet = true;
    std::copy(position, position + 3, p.position);
    // OpenAL takes the orientation as six floats: the front vector in 0 to 2, then the up vector
    // in 3 to 5.
    std::copy(front, front + 3, p.orientation);
    std::copy(up, up + 3, p.orientation + 3);
    std::copy(velocity, velocity + 3, p.velocity);
}

void SoundDevice::Commit() {
    Pending& p = *pending_;
    // Held through the whole loop, so a sound being destroyed on another thread waits in Forget
    // and its source still exists while its position is applied.
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.listenerSet) {
        alListenerfv(AL_POSITION, p.position);
        alListenerfv(AL_ORIENTATION, p.orientation);
        alListenerfv(AL_VELOCITY, p.velocity);
        p.listenerSet = false;
    }
    for (auto& [buffer, pos] : p.sources) alSourcefv(buffer->source_, AL_POSITION, pos.data());
    p.sources.clear();
}

void SoundDevice::Forget(SoundBuffer* buffer) {
    std::lock_guard<std::mutex> guard(pending_->lock);
    pending_->sources.erase(buffer);
}

std::unique_ptr<SoundBuffer> SoundDevice::CreateBuffer(const SoundFormat& format, const void* data, size_t bytes,
                                                       bool use3D, std::string* failedStep) {
    ALenum alFormat = 0;
    if (format.Channels == 1 && format.BitsPerSample == 8) alFormat = AL_FORMAT_MONO8;
    if (format.Channels == 1 && format.BitsPerSample == 16) alFormat = AL_FORMAT_MONO16;
    if (format.Channels == 2 && format.BitsPerSample == 8) alFormat = AL_FORMAT_STEREO8;
    if (format.Channels == 2 && format.BitsPerSample == 16) alFormat = AL_FORMAT_STEREO16;
    size_t frame = size_t(format.Channels) * (format.BitsPerSample / 8);
    // An unmatched layout leaves alFormat 0 and returns here, before frame is used as a divisor.
    // The upper limit keeps the later cast to ALsizei, a 32-bit signed type, from overflowing.
    if (!alFormat || format.SamplesPerSecond == 0 || bytes < frame || bytes > size_t(INT32_MAX)) {
        if (failedStep) *failedStep = "unsupported sound format";
        return nullptr;
    }
    // Drops an incomplete last frame: 16-bit stereo has 4-byte frames, so 10 bytes become 8.
    bytes -= bytes % frame;
    // Clears an error left by earlier calls, so the single check below reports only on the calls
    // in between.
    alGetError();
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, alFormat, data, static_cast<ALsizei>(bytes), static_cast<ALsizei>(format.SamplesPerSecond));
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    if (!use3D) {
        // Plain sounds play at the listener, unattenuated.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0, 0, 0);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    }
    if (alGetError() != AL_NO_ERROR) {
        // The source goes first, since OpenAL refuses to delete a buffer still attached to a
        // source.
        if (source) alDeleteSources(1, &source);
        if (buffer) alDeleteBuffers(1, &buffer);
        if (failedStep) *failedStep = "create buffer";
        return nullptr;
    }
    return std::unique_ptr<SoundBuffer>(new SoundBuffer(*this, buffer, source, use3D));
}

SoundBuffer::SoundBuffer(SoundDevice& device, unsigned buffer, unsigned source, bool is3D)
    : device_(device), buffer_(buffer), source_(source), is3D_(is3D) {}

SoundBuffer::~SoundBuffer() {
    // Removes any waiting position first, so that Commit cannot follow a pointer to a destroyed
    // sound.
    device_.Forget(this);
    ALuint s = source_, b = buffer_;
    alSourceStop(s);
    alDeleteSources(1, &s);
    alDeleteBuffers(1, &b);
}

void SoundBuffer::Play(bool looping) {
    alSourcei(source_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    // Starts from the beginning even if the sound is already under way.
    alSourceRewind(source_);
    alSourcePlay(source_);
}

void SoundBuffer::Stop() { alSourceStop(source_); }

bool SoundBuffer::IsPlaying() const {
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void SoundBuffer::SetPosition(float x, float y, float z) {
    std::lock_guard<std::mutex> guard(device_.pending_->lock);
    device_.pending_->sources[this] = {x, y, z};
}

// With OpenAL's default rolloff of 1, a minimum of 10 gives full volume up to distance 10 and 10 /
// (10 + 10) = half at 20. Past the maximum the volume falls no further.
void SoundBuffer::SetDistances(float minimum, float maximum) {
    alSourcef(source_, AL_REFERENCE_DISTANCE, minimum);
    alSourcef(source_, AL_MAX_DISTANCE, maximum);
}

bool SoundDevice::OutputDeviceListed() {
    // A list of NUL-terminated names ending in an empty one; the default name when enumeration is missing.
    const char* names = alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")
                            ? alcGetString(nullptr, ALC_DEVICE_SPECIFIER)
                            : alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    // An empty list starts with the NUL itself, so a non-zero first character means at least one
    // name.
    return names && *names;
}

} // namespace platform
