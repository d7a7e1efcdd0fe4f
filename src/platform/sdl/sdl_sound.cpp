// Sound on SDL2_mixer: channel 0 is reserved for the primary segment (the
// background), the other channels mix the secondary ones over it.
#include <SDL2/SDL_mixer.h>

#include <atomic>
#include <new>

#include <cstring>
#include <vector>
#include "platform/sdl/sdl_internal.h"

struct PlatSegment {
    Mix_Chunk* chunk;  // decoded samples in the open device's format
};

namespace {

constexpr int MIX_CHANNELS_TOTAL = 16;   // one primary, fifteen for overlapping effects
constexpr int PRIMARY_CHANNEL = 0;
std::atomic<bool> audioOpen{false};      // Mix_OpenAudio succeeded and was not closed

}  // namespace

bool PlatSoundStartup() {
    if (audioOpen.load()) return true;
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

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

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
        const uint64_t length = ReadLe32(data + at + 4);
        if (length > size - at - 8) return false;
        if (std::memcmp(data + at, "fmt ", 4) == 0) format = length >= 16;
        if (std::memcmp(data + at, "data", 4) == 0) samples = true;
        at += 8 + size_t(length) + size_t(length & 1);
    }
    return format && samples;
}

}  // namespace

PlatSegment* PlatLoadSegment(const char* path) {
    // Decoding converts to the device's format, so the device must be open.
    if (!path || !audioOpen.load()) return nullptr;
    std::vector<uint8_t> bytes;
    if (!SdlReadWholeFile(path, MAX_WAVE_BYTES, &bytes)) return nullptr;
    if (!PlausibleWave(bytes.data(), bytes.size())) return nullptr;

    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return nullptr;
    // Closed here on every path: SDL_mixer does not free the stream on all of
    // its failure paths when asked to.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 0);
    SDL_RWclose(rw);
    if (!chunk) return nullptr;
    PlatSegment* segment = new (std::nothrow) PlatSegment{chunk};
    if (!segment) Mix_FreeChunk(chunk);
    return segment;
}

bool PlatDownloadSegment(PlatSegment* segment) {
    return segment && segment->chunk && audioOpen.load();
}

bool PlatPlaySegment(PlatSegment* segment, bool secondary) {
    if (!PlatDownloadSegment(segment)) return false;
    if (secondary) return Mix_PlayChannel(-1, segment->chunk, 0) >= 0;
    Mix_HaltChannel(PRIMARY_CHANNEL);
    return Mix_PlayChannel(PRIMARY_CHANNEL, segment->chunk, 0) >= 0;
}

void PlatStopAllSound() {
    if (audioOpen.load()) Mix_HaltChannel(-1);
}

void PlatReleaseSegment(PlatSegment* segment) {
    if (!segment) return;
    if (segment->chunk) Mix_FreeChunk(segment->chunk);  // halts any channel playing it
    delete segment;
}
