// Sound on SDL2_mixer: channel 0 is reserved for the primary segment (the
// background), the other channels mix the secondary ones over it.
//
// Loading keeps a wave's samples as the file has them; they are converted to
// the device's format at the first play, on the main thread. Converting is
// nearly all the cost of a sound (SDL's resampler), and a character's
// sounds load with it, often on the connection thread, while most of them are
// heard later or never; a short clip converts in well under a frame.
#include <SDL2/SDL_mixer.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "platform/sdl/sdl_internal.h"

struct PlatSegment {
    SDL_AudioSpec spec;  // the samples' format as loaded
    Uint8* samples;      // as loaded (SDL_LoadWAV's buffer); null when there are none
    Uint32 length;       // bytes of samples
    // Main thread only, from the first play on:
    Mix_Chunk* chunk;    // the samples in the device's format, or null
    int chunkRate;       // the device format the chunk was made for
    Uint16 chunkFormat;
    int chunkChannels;
};

namespace {

constexpr int MIX_CHANNELS_TOTAL = 16;   // one primary, fifteen for overlapping effects
constexpr int PRIMARY_CHANNEL = 0;
std::atomic<bool> audioOpen{false};      // Mix_OpenAudio succeeded and was not closed

}  // namespace

bool PlatSoundStartup() {
    if (audioOpen.load()) return true;
    SdlCatchTerminationSignals();  // audio starts SDL's events too
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(MIX_CHANNELS_TOTAL);
    Mix_ReserveChannels(1);  // Mix_PlayChannel(-1, ...) never takes the primary channel
    audioOpen.store(true);
    return true;
}

void PlatSoundShutdown() {
    if (!audioOpen.exchange(false)) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

namespace {

constexpr uint64_t MAX_WAVE_BYTES = 64u << 20;  // far beyond any sound effect or tune


// A RIFF WAVE file whose every chunk lies inside the file, with a format and a
// data chunk. SDL trusts the sizes a header claims and would allocate them
// before reading (a 67-byte file can ask for gigabytes), so they are checked
// against the bytes really there first.
bool PlausibleWave(const uint8_t* data, size_t size) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool format = false;
    bool samples = false;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint64_t length = SdlReadLe32(data + at + 4);
        if (length > size - at - 8) return false;
        if (std::memcmp(data + at, "fmt ", 4) == 0) format = length >= 16;
        if (std::memcmp(data + at, "data", 4) == 0) samples = true;
        at += 8 + size_t(length) + size_t(length & 1);
    }
    return format && samples;
}

}  // namespace

namespace {

// Converted samples larger than this are refused at load, as the conversion
// would have refused them before it was put off to the first play.
constexpr uint64_t MAX_CONVERTED_BYTES = 1u << 30;

struct DeviceFormat {
    int rate;
    Uint16 format;
    int channels;
};

bool OpenDeviceFormat(DeviceFormat* device) {
    return audioOpen.load() && Mix_QuerySpec(&device->rate, &device->format, &device->channels) != 0;
}

// The conversion from the segment's format to the device's; false when SDL
// has none or the result would be too large.
bool BuildConversion(const PlatSegment& segment, const DeviceFormat& device, SDL_AudioCVT* cvt) {
    if (SDL_BuildAudioCVT(cvt, segment.spec.format, segment.spec.channels, segment.spec.freq,
                          device.format, static_cast<Uint8>(device.channels), device.rate) < 0) {
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(segment.length) * static_cast<uint64_t>(cvt->len_mult);
    return bytes <= MAX_CONVERTED_BYTES && bytes <= static_cast<uint64_t>(INT_MAX);
}

void FreeSegment(PlatSegment* segment) {
    if (segment->chunk) Mix_FreeChunk(segment->chunk);  // halts any channel playing it
    SDL_FreeWAV(segment->samples);
    delete segment;
}

// The segment's samples in the open device's format, converted at the first
// play (and again should the device have reopened in another format).
Mix_Chunk* ChunkFor(PlatSegment* segment) {
    DeviceFormat device;
    if (!OpenDeviceFormat(&device)) return nullptr;
    if (segment->chunk && segment->chunkRate == device.rate &&
        segment->chunkFormat == device.format && segment->chunkChannels == device.channels) {
        return segment->chunk;
    }
    SDL_AudioCVT cvt;
    if (!BuildConversion(*segment, device, &cvt)) return nullptr;
    cvt.len = static_cast<int>(segment->length);
    // At least a byte: an empty wave is a silent sound, not a failure.
    const size_t room = static_cast<size_t>(cvt.len) * static_cast<size_t>(cvt.len_mult);
    cvt.buf = static_cast<Uint8*>(SDL_malloc(room > 0 ? room : 1));
    if (!cvt.buf) return nullptr;
    if (segment->length > 0) std::memcpy(cvt.buf, segment->samples, segment->length);
    // SDL refuses to convert nothing; an empty sound stays empty.
    const bool convert = cvt.needed && segment->length > 0;
    if (convert && SDL_ConvertAudio(&cvt) != 0) {
        SDL_free(cvt.buf);
        return nullptr;
    }
    const Uint32 bytes = convert ? static_cast<Uint32>(cvt.len_cvt) : segment->length;
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(cvt.buf, bytes);
    if (!chunk) {
        SDL_free(cvt.buf);
        return nullptr;
    }
    chunk->allocated = 1;  // Mix_FreeChunk frees the converted samples with it
    if (segment->chunk) Mix_FreeChunk(segment->chunk);
    segment->chunk = chunk;
    segment->chunkRate = device.rate;
    segment->chunkFormat = device.format;
    segment->chunkChannels = device.channels;
    return chunk;
}

}  // namespace

PlatSegment* PlatLoadSegment(const char* path) {
    // A sound is taken only when it can be converted for the open device.
    DeviceFormat device;
    if (!path || !OpenDeviceFormat(&device)) return nullptr;
    std::vector<uint8_t> bytes;
    if (!SdlReadWholeFile(path, MAX_WAVE_BYTES, &bytes)) return nullptr;
    if (!PlausibleWave(bytes.data(), bytes.size())) return nullptr;

    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return nullptr;
    PlatSegment* segment = new (std::nothrow) PlatSegment{};
    if (!segment) {
        SDL_RWclose(rw);
        return nullptr;
    }
    // Closed here on every path rather than by SDL, which does not free the
    // stream on all of its failure paths when asked to.
    const bool loaded = SDL_LoadWAV_RW(rw, 0, &segment->spec, &segment->samples, &segment->length);
    SDL_RWclose(rw);
    SDL_AudioCVT cvt;
    if (!loaded || !BuildConversion(*segment, device, &cvt)) {
        FreeSegment(segment);
        return nullptr;
    }
    // Whole sample frames only, as the mixer takes them.
    const Uint32 frameBytes = (SDL_AUDIO_BITSIZE(segment->spec.format) / 8u) * segment->spec.channels;
    if (frameBytes > 0) segment->length -= segment->length % frameBytes;
    return segment;
}

bool PlatDownloadSegment(PlatSegment* segment) {
    // Any thread: the conversion chosen at load is known to exist.
    return segment && audioOpen.load();
}

bool PlatPlaySegment(PlatSegment* segment, bool secondary) {
    if (!PlatDownloadSegment(segment)) return false;
    Mix_Chunk* chunk = ChunkFor(segment);
    if (!chunk) return false;
    if (secondary) return Mix_PlayChannel(-1, chunk, 0) >= 0;
    Mix_HaltChannel(PRIMARY_CHANNEL);
    return Mix_PlayChannel(PRIMARY_CHANNEL, chunk, 0) >= 0;
}

void PlatStopAllSound() {
    if (audioOpen.load()) Mix_HaltChannel(-1);
}

void PlatReleaseSegment(PlatSegment* segment) {
    if (segment) FreeSegment(segment);
}
