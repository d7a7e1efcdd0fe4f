// The background sound and the characters' sounds on the platform's one
// performance.
#include "sound/sound.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "settings/settings.h"

bool musicLoader;
bool musicPerformance;
PlatSegment* backgroundSegment;
unsigned long secondarySoundsPlayed;
PlatSegment* lastSecondarySound;

namespace {

constexpr size_t SOUND_PATH_LIMIT = 1024;  // characters the path conversion takes

// BGSOUND names a file under "Media"; it may not lead out of that folder.
bool StaysInMedia(const std::string& name) {
    if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
    if (name.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool StartSound() {
    musicLoader = true;  // loading needs nothing but the open device
    musicPerformance = PlatSoundStartup();
    return musicPerformance;
}

bool LoadBackgroundSound() {
    backgroundSegment = nullptr;
    if (!StaysInMedia(settings.backgroundSound)) return false;
    char path[SOUND_PATH_LIMIT + 1];
    int length = std::snprintf(path, sizeof path, "Media\\%s", settings.backgroundSound.c_str());
    if (length < 0 || static_cast<size_t>(length) > SOUND_PATH_LIMIT) return false;
    backgroundSegment = PlatLoadSegment(path);
    return backgroundSegment != nullptr;
}

bool PlayBackgroundSound() {
    if (!backgroundSegment) return false;
    if (!PlatDownloadSegment(backgroundSegment)) return false;
    return PlatPlaySegment(backgroundSegment, false);
}

PlatSegment* LoadCharacterSound(const char* path) {
    if (!path || std::strlen(path) > SOUND_PATH_LIMIT) return nullptr;
    // With sound on but no background sound named, start-up makes no
    // performance, yet characters still load their sounds: make it now rather
    // than fail every character as corrupted. Fighter 1 loads first, on the
    // main thread, so the connection thread finds the performance made.
    if (!musicPerformance) StartSound();
    PlatSegment* segment = PlatLoadSegment(path);
    if (!segment) return nullptr;
    if (!PlatDownloadSegment(segment)) {
        PlatReleaseSegment(segment);  // nobody else holds it
        return nullptr;
    }
    return segment;
}

void PlaySecondarySound(PlatSegment* segment) {
    ++secondarySoundsPlayed;
    lastSecondarySound = segment;
    if (musicPerformance && segment) PlatPlaySegment(segment, true);
}

void ReleaseSound() {
    if (musicPerformance) {
        PlatStopAllSound();
        PlatSoundShutdown();
        musicPerformance = false;
    }
    musicLoader = false;
    if (backgroundSegment) {
        PlatReleaseSegment(backgroundSegment);
        backgroundSegment = nullptr;
    }
}

void SetSoundStartupValues() {
    musicLoader = false;
    musicPerformance = false;
    backgroundSegment = nullptr;
    secondarySoundsPlayed = 0;
    lastSecondarySound = nullptr;
}
