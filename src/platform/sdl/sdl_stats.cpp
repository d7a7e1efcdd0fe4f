// Frame statistics for measuring the running game from outside.
//
// When QUELM_STATS_FILE names a file, it holds the number of frames presented
// so far and the seconds between the first and the latest of them, rewritten
// about once a second while frames are shown and once more at exit. A
// measuring tool reads it twice and divides the differences: that is the frame
// rate over its own window, whatever the program did before. Without the
// variable nothing is counted and nothing is written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sdl/sdl_internal.h"

namespace {

struct PresentStats {
    bool checked;             // the environment has been read
    std::string path;         // where to write; empty: statistics are off
    uint64_t frames;          // presents counted
    uint64_t firstCount;      // performance count at the first present
    uint64_t lastCount;       // performance count at the latest present
    uint64_t lastWrite;       // performance count of the previous write, 0 before it
};
PresentStats stats;

void WriteStats() {
    if (stats.path.empty()) return;
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const double seconds =
        frequency ? static_cast<double>(stats.lastCount - stats.firstCount) / frequency : 0.0;
    // Written aside and renamed over, so a reader never sees half a file.
    const std::string aside = stats.path + ".tmp";
    FILE* f = std::fopen(aside.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "frames=%llu\nseconds=%.6f\n", static_cast<unsigned long long>(stats.frames),
                 seconds);
    bool written = std::fclose(f) == 0;
    if (written) {
        // Windows renames onto no existing file: there the old one goes first.
        if (std::rename(aside.c_str(), stats.path.c_str()) != 0) {
            std::remove(stats.path.c_str());
            std::rename(aside.c_str(), stats.path.c_str());
        }
    } else {
        std::remove(aside.c_str());
    }
}

}  // namespace

void SdlCountPresent() {
    if (!stats.checked) {
        stats.checked = true;
        const char* path = std::getenv("QUELM_STATS_FILE");
        if (path && *path) {
            stats.path = path;
            std::atexit(WriteStats);
        }
    }
    if (stats.path.empty()) return;
    const uint64_t now = SDL_GetPerformanceCounter();
    if (stats.frames == 0) stats.firstCount = now;
    stats.lastCount = now;
    ++stats.frames;
    if (stats.lastWrite == 0 || now - stats.lastWrite >= SDL_GetPerformanceFrequency()) {
        stats.lastWrite = now;
        WriteStats();
    }
}
