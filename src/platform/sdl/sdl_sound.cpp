// Sound on SDL2_mixer: channel 0 is reserved for the primary segment (the
// background), the other channels mix the secondary ones over it.
#include <SDL2/SDL_mixer.h>

#include <atomic>
#include <new>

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

PlatSegment* PlatLoadSegment(const char* path) {
    // Decoding converts to the device's format, so the device must be open.
    if (!path || !audioOpen.load()) return nullptr;
    char mapped[4096];
    if (!PlatResolvePath(path, mapped, sizeof mapped)) return nullptr;
    PlatFile* file = PlatOpenFileRead(mapped);  // refuses folders and missing files
    if (!file) return nullptr;
    PlatCloseFile(file);
    SDL_RWops* rw = SDL_RWFromFile(mapped, "rb");
    if (!rw) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);  // frees rw in every case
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
