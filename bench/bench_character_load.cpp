// What loading a character costs: the whole LoadCharacter of each demo
// character (description file, boxes, every texture decoded), beside the raw
// decode of the same texture files alone. The demo content is generated into
// a temporary run folder first.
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

namespace {

namespace fs = std::filesystem;

void LoadOne(benchmark::State& state, const char* name) {
    Character* fighter = new Character{};
    for (auto _ : state) {
        if (!LoadCharacter(name, fighter, 0)) {
            state.SkipWithError("the demo character does not load");
            break;
        }
        benchmark::DoNotOptimize(fighter->clips[0]);
        ReleaseCharacter(fighter);
    }
    delete fighter;
}

void DecodeTextures(benchmark::State& state, const char* name) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path("Characters") / name)) {
        if (entry.path().extension() == ".dds") files.push_back(entry.path().string());
    }
    for (auto _ : state) {
        for (const std::string& file : files) {
            PlatImage image;
            if (!PlatDecodeImageFile(file.c_str(), &image)) state.SkipWithError("a texture does not decode");
            benchmark::DoNotOptimize(image.pixels);
            PlatFreeImage(&image);
        }
    }
    state.counters["textures"] = static_cast<double>(files.size());
}

}  // namespace

int main(int argc, char** argv) {
    fs::path generator = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quelm-make-demo-content";
    std::random_device seed;
    fs::path root = fs::temp_directory_path() / ("quelm-bench-chars-" + std::to_string(seed()));
    std::string command = "'" + generator.string() + "' '" + root.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_character_load: %s failed\n", command.c_str());
        return 1;
    }
    fs::path previous = fs::current_path();
    fs::current_path(root);

    for (const char* name : {"Strider", "Ken"}) {
        benchmark::RegisterBenchmark((std::string("LoadCharacter/") + name).c_str(), LoadOne, name)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("DecodeTexturesOnly/") + name).c_str(), DecodeTextures, name)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    fs::current_path(previous);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
