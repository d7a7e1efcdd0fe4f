// Any bytes as a sound file of a character pack or the background sound: the
// loader (SDL_mixer behind the platform) must neither crash nor read outside
// them, and a sound it accepts must play. The bytes go through a file, because
// sounds are only ever loaded from files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace {

std::string folder;  // a private folder for the one file

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    char pattern[] = "/tmp/quelm-fuzz-sound-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::atexit(RemoveFolder);
    if (!PlatSoundStartup()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder + "/sound.wav";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    PlatSegment* segment = PlatLoadSegment(path.c_str());
    if (segment) {
        Check(PlatDownloadSegment(segment));
        PlatPlaySegment(segment, true);
        PlatStopAllSound();
        PlatReleaseSegment(segment);
    }
    return 0;
}
