// What loading a character costs with sound on (SDL's dummy audio driver):
// the whole LoadCharacter of each demo character beside the raw cost of its
// files (every texture decoded, every wave read by SDL_LoadWAV as it is, with
// no conversion), and what the first play of a sound costs now that the
// conversion to the device's format waits for it. The demo content is
// generated into a temporary run folder first.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "sound/sound.h"

namespace {

namespace fs = std::filesystem;

// Paths are relative, so this works only once main has moved into the generated folder. The
// extension is compared with its dot and with case, and a missing character folder throws.
std::vector<std::string> Files(const char* name, const char* extension) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path("Characters") / name)) {
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    }
    return files;
}

void LoadWhole(benchmark::State& state, const char* name) {
    // One record serves every pass: ReleaseCharacter sets it back to an empty Character, so no
    // clip or flag of one load reaches the next. A failed load publishes nothing into it, so after
    // the break a plain delete is enough.
    Character* fighter = new Character{};
    for (auto _ : state) {
        if (!LoadCharacter(name, fighter, 1)) {
            state.SkipWithError("the demo character does not load");
            break;
        }
        benchmark::DoNotOptimize(fighter->clips[0]);
        // Freeing is inside the timed loop, so the figure covers a load and its release. Without
        // it the next load would overwrite the only pointers to the clips.
        ReleaseCharacter(fighter);
    }
    delete fighter;
}

void RawFiles(benchmark::State& state, const char* name) {
    // The folder is listed before the loop, so the directory walk is not timed. Every .dds file
    // counts here, whether or not a clip names it.
    const std::vector<std::string> textures = Files(name, ".dds");
    const std::vector<std::string> waves = Files(name, ".wav");
    for (auto _ : state) {
        for (const std::string& file : textures) {
            PlatImage image;
            if (!PlatDecodeImageFile(file.c_str(), &image)) state.SkipWithError("a texture does not decode");
            benchmark::DoNotOptimize(image.pixels);
            PlatFreeImage(&image);
        }
        for (const std::string& file : waves) {
            SDL_AudioSpec spec;
            // Starts null so that after a failed load SDL_FreeWAV gets null, which it ignores.
            Uint8* samples = nullptr;
            Uint32 length = 0;
            if (!SDL_LoadWAV(file.c_str(), &spec, &samples, &length)) state.SkipWithError("a wave does not load");
            benchmark::DoNotOptimize(samples);
            SDL_FreeWAV(samples);
        }
    }
    state.counters["textures"] = static_cast<double>(textures.size());
    state.counters["waves"] = static_cast<double>(waves.size());
}

// The longest clip of a character: loaded, then played once (the conversion).
void FirstPlay(benchmark::State& state, const char* name) {
    std::string longest;
    uintmax_t longestBytes = 0;
    for (const std::string& file : Files(name, ".wav")) {
        // Size on disk stands for length. The comparison is strict, so of files with 40, 90 and 90
        // bytes the first 90 wins.
        if (fs::file_size(file) > longestBytes) longestBytes = fs::file_size(file), longest = file;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass needs a fresh segment: one already played would have its conversion behind it,
        // and the loop would time an ordinary play. Reading the file stays outside the timing.
        PlatSegment* segment = PlatLoadSegment(longest.c_str());
        state.ResumeTiming();
        if (!segment || !PlatPlaySegment(segment, true)) state.SkipWithError("the clip does not play");
        state.PauseTiming();
        // Stopped before the release, so the segment is not freed while it plays and the next pass
        // finds the channels idle.
        PlatStopAllSound();
        PlatReleaseSegment(segment);
        state.ResumeTiming();
    }
    state.counters["wave_bytes"] = static_cast<double>(longestBytes);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before StartSound, because SDL reads the variable when it opens audio. The 1
    // replaces a value already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Found from the running program, not the current folder: /build/bench/bench_sound_load leads
    // to /build/quelm-make-demo-content.
    fs::path generator = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quelm-make-demo-content";
    std::random_device seed;
    // The random suffix keeps two runs at the same time out of each other's folder.
    fs::path root = fs::temp_directory_path() / ("quelm-bench-sounds-" + std::to_string(seed()));
    std::string command = "'" + generator.string() + "' '" + root.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_sound_load: %s failed\n", command.c_str());
        return 1;
    }
    fs::path previous = fs::current_path();
    fs::current_path(root);
    sound = Sound{};
    if (!StartSound()) {
        std::fprintf(stderr, "bench_sound_load: no sound device, even the dummy one\n");
        return 1;
    }

    for (const char* name : {"Strider", "Ken"}) {
        benchmark::RegisterBenchmark((std::string("LoadCharacterWithSounds/") + name).c_str(), LoadWhole, name)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("RawFiles/") + name).c_str(), RawFiles, name)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("FirstPlayOfLongestClip/") + name).c_str(), FirstPlay, name)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The order matters: sound ends first, then the process leaves the folder, then the folder
    // goes. The error_code form keeps a failed removal from throwing after the results are
    // printed.
    ReleaseSound();
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
