// What loading a demo character costs with sound on (SDL's dummy audio
// driver): the whole LoadCharacter (description file, boxes, every texture
// decoded, every wave loaded) and the upload of every texture to the renderer
// (which happens at a texture's first draw: each is drawn once), beside a bare
// program doing the same work with the libraries alone, interleaved in one
// loop: each texture file read, DXT decoded by libsquish (block by block) or,
// uncompressed, handed over as it lies in the file, uploaded by
// SDL_CreateTexture and SDL_UpdateTexture and drawn once on the same
// renderer; each wave read by SDL_LoadWAV. The ratio of the medians is taken in each of several
// repetitions. Freeing the character (or the bare textures and waves) is not
// timed.
//
// FirstPlayOfLongestClip: what the first play of a character's longest wave
// costs, now that its conversion to the device's format waits for that play.
//
//   bench_character_load [--smoke] [Google Benchmark flags]
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <squish.h>

#include "bench_match.h"
#include "platform/sdl/sdl_internal.h"

namespace {

namespace fs = std::filesystem;
using bench::Seconds;

int iterations = 20;
int repetitions = 5;

std::vector<std::string> Files(const std::string& name, const char* extension) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path("Characters") / name)) {
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// --- The game --------------------------------------------------------------------

// Draws every texture of the character once: its upload.
void DrawEveryTexture(const Character& character) {
    PlatSetStreamSource(graphics.device, graphics.normalQuad);
    for (const AnimationClip* clip : character.clips) {
        if (!clip) continue;
        for (PlatTexture* texture : clip->textures) {
            PlatSetTexture(graphics.device, texture);
            PlatDrawQuadStrip(graphics.device);
        }
    }
    SDL_RenderFlush(SdlDeviceRenderer(graphics.device));
}

// --- The bare program ------------------------------------------------------------

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

constexpr size_t DDS_DATA = 128;  // magic and header

// A DDS file straight to a texture: DXT1/DXT5 through libsquish, 32-bit
// A8R8G8B8 as it lies in the file. Null for anything else.
SDL_Texture* BareUpload(SDL_Renderer* renderer, bool streaming, const std::string& path,
                        std::vector<uint8_t>* scratch) {
    const std::vector<uint8_t> file = ReadFile(path);
    if (file.size() < DDS_DATA || std::memcmp(file.data(), "DDS ", 4) != 0) return nullptr;
    const int height = static_cast<int>(Le32(&file[12]));
    const int width = static_cast<int>(Le32(&file[16]));
    const uint32_t formatFlags = Le32(&file[80]);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int access = streaming ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC;
    const uint8_t* data = file.data() + DDS_DATA;
    if (formatFlags & 0x4) {  // a FourCC
        int flags = 0;
        if (std::memcmp(&file[84], "DXT1", 4) == 0) flags = squish::kDxt1;
        if (std::memcmp(&file[84], "DXT5", 4) == 0) flags = squish::kDxt5;
        if (!flags) return nullptr;
        const size_t blockBytes = flags == squish::kDxt1 ? 8 : 16;
        if (file.size() < DDS_DATA + ((width + 3) / 4) * ((height + 3) / 4) * blockBytes) return nullptr;
        scratch->resize(pixels * 4);
        // Block by block: DecompressImage runs an OpenMP team, which costs
        // milliseconds of waking threads per small picture on a busy machine.
        const uint8_t* block = data;
        for (int by = 0; by < height; by += 4) {
            for (int bx = 0; bx < width; bx += 4, block += blockBytes) {
                uint8_t rgba[16 * 4];
                squish::Decompress(rgba, block, flags);
                for (int y = 0; y < 4 && by + y < height; ++y) {
                    const int n = std::min(4, width - bx);
                    std::memcpy(scratch->data() + (static_cast<size_t>(by + y) * width + bx) * 4,
                                rgba + y * 16, static_cast<size_t>(n) * 4);
                }
            }
        }
        // libsquish writes R, G, B, A bytes: SDL's ABGR8888 on this machine.
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, access, width, height);
        if (t) SDL_UpdateTexture(t, nullptr, scratch->data(), width * 4);
        return t;
    }
    if (Le32(&file[88]) != 32 || Le32(&file[92]) != 0x00FF0000u ||
        file.size() < DDS_DATA + pixels * 4) {
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, width, height);
    if (t) SDL_UpdateTexture(t, nullptr, data, width * 4);
    return t;
}

struct BareCharacter {
    std::vector<SDL_Texture*> textures;
    std::vector<Uint8*> waves;

    void Free() {
        for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
        for (Uint8* w : waves) SDL_FreeWAV(w);
        textures.clear();
        waves.clear();
    }
};

bool BareLoad(const std::vector<std::string>& textures, const std::vector<std::string>& waves,
              BareCharacter* out) {
    SDL_Renderer* renderer = SdlDeviceRenderer(graphics.device);
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    const bool streaming = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    static std::vector<uint8_t> scratch;
    static const int strip[6] = {0, 1, 2, 2, 1, 3};
    const SDL_Color white = {255, 255, 255, 255};
    const SDL_Vertex quad[4] = {{{320, 120}, white, {1, 0}},
                                {{160, 120}, white, {0, 0}},
                                {{320, 240}, white, {1, 1}},
                                {{160, 240}, white, {0, 1}}};
    for (const std::string& file : textures) {
        SDL_Texture* t = BareUpload(renderer, streaming, file, &scratch);
        if (!t) return false;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer, t, quad, 4, strip, 6);
        out->textures.push_back(t);
    }
    SDL_RenderFlush(renderer);
    for (const std::string& file : waves) {
        SDL_AudioSpec spec;
        Uint8* samples = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV(file.c_str(), &spec, &samples, &length)) return false;
        out->waves.push_back(samples);
    }
    return true;
}

// --- The comparison --------------------------------------------------------------

void BM_LoadCharacter(benchmark::State& state, const std::string& name) {
    const std::vector<std::string> textures = Files(name, ".dds");
    const std::vector<std::string> waves = Files(name, ".wav");
    std::vector<double> game, bare;
    Character* character = new Character{};
    int turn = 0;
    for (auto _ : state) {
        double gameSeconds = 0;
        auto runGame = [&] {
            const double start = Seconds();
            const bool loaded = LoadCharacter(name.c_str(), character, 1);
            if (loaded) DrawEveryTexture(*character);
            gameSeconds = Seconds() - start;
            if (!loaded) state.SkipWithError("the demo character does not load");
            ReleaseCharacter(character);
        };
        auto runBare = [&] {
            BareCharacter loaded;
            const double start = Seconds();
            const bool ok = BareLoad(textures, waves, &loaded);
            bare.push_back(Seconds() - start);
            if (!ok) state.SkipWithError("the bare program cannot read a file");
            loaded.Free();
        };
        bench::Interleaved(&turn, runGame, runBare);
        game.push_back(gameSeconds);
        state.SetIterationTime(gameSeconds);
    }
    delete character;
    const double g = bench::Median(&game), b = bench::Median(&bare);
    state.counters["game_us"] = g * 1e6;
    state.counters["bare_us"] = b * 1e6;
    state.counters["ratio"] = b > 0 ? g / b : 0;
    state.counters["textures"] = static_cast<double>(textures.size());
    state.counters["waves"] = static_cast<double>(waves.size());
}

void BM_FirstPlayOfLongestClip(benchmark::State& state, const std::string& name) {
    std::string longest;
    uintmax_t longestBytes = 0;
    for (const std::string& file : Files(name, ".wav")) {
        if (fs::file_size(file) > longestBytes) longestBytes = fs::file_size(file), longest = file;
    }
    for (auto _ : state) {
        PlatSegment* segment = PlatLoadSegment(longest.c_str());
        const double start = Seconds();
        const bool played = segment && PlatPlaySegment(segment, true);
        state.SetIterationTime(Seconds() - start);
        if (!played) state.SkipWithError("the clip does not play");
        PlatStopAllSound();
        PlatReleaseSegment(segment);
    }
    state.counters["wave_bytes"] = static_cast<double>(longestBytes);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (bench::TakeSmokeFlag(&argc, argv)) {
        iterations = 1;
        repetitions = 1;
    }
    bench::DemoFolder folder;
    if (!folder.Make("bench-character-load")) return 1;
    if (!bench::StartMatch(true)) return 1;
    SDL_RendererInfo info;
    SDL_GetRendererInfo(SdlDeviceRenderer(graphics.device), &info);
    std::printf("renderer %s, %s video driver\n", info.name, SDL_GetCurrentVideoDriver());

    for (const std::string& name : {settings.player1Character, settings.player2Character}) {
        benchmark::RegisterBenchmark(("LoadCharacter/" + name).c_str(), BM_LoadCharacter, name)
            ->Iterations(iterations)
            ->Repetitions(repetitions)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    for (const std::string& name : {settings.player1Character, settings.player2Character}) {
        benchmark::RegisterBenchmark(("FirstPlayOfLongestClip/" + name).c_str(),
                                     BM_FirstPlayOfLongestClip, name)
            ->Iterations(iterations * 5)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::StopMatch();
    return 0;
}
