// The sound performance and what is loaded on it: the background segment and
// the characters' wave files. Playing them is sound.cpp's.
#include "sound/sound.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "settings/text_scan.h"

Sound sound;

static constexpr size_t SOUND_PATH_LIMIT = 1024;  // characters the path conversion takes

bool StartSound() {
    // Loading needs nothing but the open device: no loader object of its own.
    sound.performance = PlatSoundStartup();
    return sound.performance;
}

bool LoadBackgroundSound(const char* name) {
    sound.backgroundSegment = nullptr;
    // BGSOUND names a file under "Media"; it may not lead out of that folder.
    if (!IsSafeContentName(name, true)) return false;
    char path[SOUND_PATH_LIMIT + 1];
    int length = std::snprintf(path, sizeof path, "Media\\%s", name);
    if (length < 0 || static_cast<size_t>(length) > SOUND_PATH_LIMIT) return false;
    sound.backgroundSegment = PlatLoadSegment(path);
    return sound.backgroundSegment != nullptr;
}

PlatSegment* LoadCharacterSound(const char* path) {
    // The performance is made on the main thread before any character loads
    // its sounds (MakeSoundReady); without it the load fails here.
    if (!path || std::strlen(path) > SOUND_PATH_LIMIT) return nullptr;
    PlatSegment* segment = PlatLoadSegment(path);
    if (!segment) return nullptr;
    if (!PlatDownloadSegment(segment)) {
        PlatReleaseSegment(segment);  // nobody else holds it
        return nullptr;
    }
    return segment;
}

void ReleaseSound() {
    if (sound.performance) {
        PlatStopAllSound();
        PlatSoundShutdown();
        sound.performance = false;
    }
    if (sound.backgroundSegment) {
        PlatReleaseSegment(sound.backgroundSegment);
        sound.backgroundSegment = nullptr;
    }
}
