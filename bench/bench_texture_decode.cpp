// Decoding a 256 x 256 picture from memory: DDS as DXT1, DXT5 and uncompressed
// (our decoder), and BMP (through SDL_image). The files come from ImageMagick,
// as a character pack's would come from an outside tool.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_match.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"

namespace {

// Shared by the written picture, the width check and the byte count, so the three stay in step.
constexpr int SIDE = 256;

// A picture with detail everywhere and a soft-edged alpha disc.
bool WritePam(const char* path, bool alpha) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", SIDE,
                 SIDE, alpha ? 4 : 3, alpha ? "RGB_ALPHA" : "RGB");
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            const int dx = x - SIDE / 2, dy = y - SIDE / 2;
            const int d = dx * dx + dy * dy;
            // With SIDE at 256, x and y just fit a byte. The third channel wraps: 255 * 255 >> 6
            // is 1016, stored as 248. Alpha is 255 inside radius 100, 128 out to radius 120, then
            // 0: at x 128, y 18, d is 12100, which gives 128.
            unsigned char px[4] = {static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                                   static_cast<unsigned char>((x * y) >> 6),
                                   static_cast<unsigned char>(d < 100 * 100 ? 255 : d < 120 * 120 ? 128 : 0)};
            // The count written per pixel must equal the header's DEPTH, or a reader would take
            // the following pixels out of step.
            std::fwrite(px, 1, alpha ? 4 : 3, f);
        }
    }
    // Buffered bytes may reach the disk only at the close, so its result decides whether the
    // picture was written.
    return std::fclose(f) == 0;
}

// A file that cannot be opened gives an empty vector, the same value Made returns for its own
// failures; Decode tests for that.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

// The file made by ImageMagick from the picture, read into memory.
std::vector<uint8_t> Made(const char* name, bool alpha, const char* options) {
    const std::string pam = std::string(name) + ".pam";
    if (!WritePam(pam.c_str(), alpha)) return {};
    // ImageMagick picks the output format from the extension of name, so "bench_picture.bmp" needs
    // no option to become a BMP.
    const std::string command =
        "convert '" + pam + "' " + options + " '" + name + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::remove(pam.c_str());
    return ReadBytes(name);
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        state.SkipWithError("ImageMagick did not write the file");
        return;
    }
    PlatImage image;
    // One untimed decode proves the bytes good, which lets the timed loop go without checks.
    if (!PlatDecodeImageMemory(bytes.data(), bytes.size(), &image) || image.width != SIDE) {
        state.SkipWithError("the picture does not decode");
        return;
    }
    // The trial picture is freed here because the loop decodes into the same record and would
    // overwrite its pointer.
    PlatFreeImage(&image);
    for (auto _ : state) {
        PlatDecodeImageMemory(bytes.data(), bytes.size(), &image);
        benchmark::DoNotOptimize(image.pixels);
        PlatFreeImage(&image);
    }
    // Counts decoded pixels at 4 bytes each, 262144 per pass, not the size of the file, so the
    // rates of the four formats can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE * 4);
}

void BM_DecodeDdsDxt1(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the conversion then runs once. An empty result is kept too, so later calls
    // skip as well.
    static const auto bytes =
        Made("bench_dxt1.dds", false, "-define dds:compression=dxt1 -define dds:mipmaps=0");
    Decode(state, bytes);
}
void BM_DecodeDdsDxt5(benchmark::State& state) {
    // Written with alpha, so the disc's three levels go through DXT5's separate alpha blocks.
    static const auto bytes =
        Made("bench_dxt5.dds", true, "-define dds:compression=dxt5 -define dds:mipmaps=0");
    Decode(state, bytes);
}
void BM_DecodeDdsUncompressed(benchmark::State& state) {
    static const auto bytes =
        Made("bench_argb.dds", true, "-define dds:compression=none -define dds:mipmaps=0");
    Decode(state, bytes);
}
void BM_DecodeBmp(benchmark::State& state) {
    static const auto bytes = Made("bench_picture.bmp", false, "");
    Decode(state, bytes);
}

// These registrations run before main, which is why the smoke run has to clear them first.
BENCHMARK(BM_DecodeDdsDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeDdsDxt5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeDdsUncompressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // --smoke: each decode a few times, to show they still work.
    const bool smoke = bench::TakeSmokeFlag(&argc, argv);
    if (smoke) {
        // Without this the full-length benchmarks would run beside the short ones registered below
        // under the same names.
        benchmark::ClearRegisteredBenchmarks();
        using Decoder = void (*)(benchmark::State&);
        const std::pair<const char*, Decoder> decoders[] = {
            {"BM_DecodeDdsDxt1", BM_DecodeDdsDxt1},
            {"BM_DecodeDdsDxt5", BM_DecodeDdsDxt5},
            {"BM_DecodeDdsUncompressed", BM_DecodeDdsUncompressed},
            {"BM_DecodeBmp", BM_DecodeBmp}};
        for (const auto& [name, decode] : decoders) {
            // A fixed count of 3 turns off the library's search for a long enough run.
            benchmark::RegisterBenchmark(name, decode)->Iterations(3)->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
