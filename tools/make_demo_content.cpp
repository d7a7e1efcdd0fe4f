// quelm-make-demo-content: writes a complete run folder for the game, every
// picture and sound drawn or synthesized here, deterministically.
//
//   quelm-make-demo-content <run-folder>
//
// The folder gets quelm.ini, background.bmp, Media/roundsmooth.dds,
// Media/strider.wav, two characters (Characters/Strider, Characters/Ken) and
// the game's icon (quelm-skydrift.png, quelm-skydrift.bmp) with copies for the
// desktop at 48, 64, 128 and 256 pixels (quelm-skydrift-48.png, ...).
#include <png.h>
#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

// Builds a content folder from arithmetic alone, reading no input files. Clips lists the poses of
// each clip, DrawFighter paints one pose into a tagged 64 x 64 picture and measures its hit boxes
// from the tags, and WriteCharacter encodes the pictures and writes the matching player.ini.
// Sounds are lists of samples that EncodeWav clamps and packs. The encoders return bytes and
// WriteBytes puts them on disk; failures are noted in a shared flag that main turns into the exit
// status. Strider is written before the icons, because they are made from its first frame.
constexpr double PI = 3.14159265358979323846;

// --- Files ---------------------------------------------------------------------

bool failed = false;

// A failure is reported and remembered, not thrown, so the remaining files are still tried. A path
// that cannot be opened leaves the stream failed, the write then does nothing, and the same test
// catches both.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "quelm-make-demo-content: could not write %s\n", path.string().c_str());
        failed = true;
    }
}

// Little-endian, low byte first, whatever the machine's own order. Bits above the low 16 are
// dropped, which lets EncodeWav pass a sign-extended negative sample.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A deterministic generator for noise and cloud placement.
struct Noise {
    // Holds the seed at first and then the last value drawn, wrapping modulo 2^32. The same seed
    // and the same order of calls give the same picture or sound, so an added or moved draw
    // changes everything after it.
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    double Unit() { return (Next() >> 8) / 16777216.0; }         // 0 .. 1
    double Signed() { return Unit() * 2.0 - 1.0; }               // -1 .. 1
};

// --- Pictures ------------------------------------------------------------------

// 0xAARRGGBB pixels, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> tags;  // what drew each pixel (figures only)
    Image(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0), tags(size_t(w) * h, 0) {}
    uint32_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
};

// Each channel is clamped to 0..255 before it is shifted, so a sum past the range cannot spill
// into its neighbour: 300 gives 255.
uint32_t Rgb(int r, int g, int b, int a = 255) {
    auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}
uint32_t Shade(uint32_t argb, double factor) {
    return Rgb(int(((argb >> 16) & 255) * factor), int(((argb >> 8) & 255) * factor),
               int((argb & 255) * factor), int(argb >> 24));
}

std::vector<uint8_t> ToRgba(const Image& image) {
    std::vector<uint8_t> rgba;
    rgba.reserve(image.pixels.size() * 4);
    for (uint32_t p : image.pixels) {
        rgba.push_back(uint8_t(p >> 16));
        rgba.push_back(uint8_t(p >> 8));
        rgba.push_back(uint8_t(p));
        rgba.push_back(uint8_t(p >> 24));
    }
    return rgba;
}

enum class DdsFormat { Argb32, Dxt5 };

// A DDS file without mipmaps: uncompressed A8R8G8B8, or DXT5 through libsquish.
std::vector<uint8_t> EncodeDds(const Image& image, DdsFormat format) {
    const uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_PIXELFORMAT = 0x1000, DDSD_LINEARSIZE = 0x80000;
    const uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
    std::vector<uint8_t> payload;
    if (format == DdsFormat::Argb32) {
        for (uint32_t p : image.pixels) Put32(payload, p);  // bytes B, G, R, A
    } else {
        std::vector<uint8_t> rgba = ToRgba(image);
        int flags = squish::kDxt5 | squish::kColourClusterFit;
        // DXT5 stores each 4 x 4 block in 16 bytes, so a 64 x 64 picture has 256 blocks and takes
        // 4096 bytes, against 16384 uncompressed. The buffer must have its full size before
        // CompressImage writes into it.
        payload.resize(size_t(squish::GetStorageRequirements(image.width, image.height, flags)));
        squish::CompressImage(rgba.data(), image.width, image.height, payload.data(), flags);
    }
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    bool compressed = format == DdsFormat::Dxt5;
    // The header's size without the four magic bytes. The fields must add up to it: 28 bytes up to
    // the mipmap count, 44 reserved, 32 of pixel format and 20 of caps make 124, so the pixels
    // begin at byte 128.
    Put32(out, 124);
    Put32(out, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
                   (compressed ? DDSD_LINEARSIZE : DDSD_PITCH));
    Put32(out, uint32_t(image.height));
    Put32(out, uint32_t(image.width));
    Put32(out, compressed ? uint32_t(payload.size()) : uint32_t(image.width * 4));
    Put32(out, 0);                              // depth
    Put32(out, 0);                              // mipmap count
    for (int i = 0; i < 11; ++i) Put32(out, 0); // reserved
    Put32(out, 32);                             // pixel format size
    if (compressed) {
        Put32(out, DDPF_FOURCC);
        out.insert(out.end(), {'D', 'X', 'T', '5'});
        for (int i = 0; i < 5; ++i) Put32(out, 0);
    } else {
        Put32(out, DDPF_RGB | DDPF_ALPHAPIXELS);
        Put32(out, 0);
        Put32(out, 32);
        Put32(out, 0x00FF0000);
        Put32(out, 0x0000FF00);
        Put32(out, 0x000000FF);
        Put32(out, 0xFF000000);
    }
    Put32(out, 0x1000);                         // DDSCAPS_TEXTURE
    for (int i = 0; i < 4; ++i) Put32(out, 0);  // caps2..4, reserved
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// 24-bit BMP, rows bottom-up and padded to four bytes.
std::vector<uint8_t> EncodeBmp(const Image& image) {
    // Rounds up to a multiple of four: 5 pixels take 15 bytes, and (15 + 3) & ~3 is 16, so one
    // byte of padding follows each row. The size fields and the padding loop both depend on it.
    uint32_t rowBytes = (uint32_t(image.width) * 3 + 3) & ~3u;
    uint32_t dataBytes = rowBytes * uint32_t(image.height);
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, 54 + dataBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, uint32_t(image.width));
    Put32(out, uint32_t(image.height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // BI_RGB
    Put32(out, dataBytes);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = image.pixels[size_t(y) * image.width + x];
            out.push_back(uint8_t(p));
            out.push_back(uint8_t(p >> 8));
            out.push_back(uint8_t(p >> 16));
        }
        while (out.size() - start < rowBytes) out.push_back(0);
    }
    return out;
}

// An RGBA PNG, written by libpng.
std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> rgba;
    rgba.reserve(image.pixels.size() * 4);
    for (uint32_t p : image.pixels) {
        rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out;
    png_alloc_size_t size = 0;
    // Asks only for the size; the compressed bytes come out of the second call, which sets size to
    // what it really wrote. If either fails, out is left empty, and that is the one sign of
    // failure tested below.
    if (png_image_write_get_memory_size(png, size, 0, rgba.data(), 0, nullptr)) {
        out.resize(size);
        if (png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
            out.resize(size);
        } else {
            out.clear();
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "quelm-make-demo-content: could not encode a picture: %s\n", png.message);
        failed = true;
    }
    png_image_free(&png);
    return out;
}

// --- Drawing -------------------------------------------------------------------

struct Point {
    double x, y;
};
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

// Recorded for each pixel beside its colour. DrawFighter paints over earlier tags as it paints
// over colours, so the front-most shape owns a pixel, and only TAG_BODY and TAG_STRIKE count
// towards the boxes.
enum Tag : uint8_t { TAG_NONE = 0, TAG_BODY = 1, TAG_SCARF = 2, TAG_STRIKE = 3, TAG_OUTLINE = 4 };

double SegmentDistance(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    // t is where the nearest point lies along the segment, held to 0..1 so that beyond either end
    // the distance is to that end, which rounds off the limbs. A segment of no length takes t as 0
    // and becomes a disc, without a division by zero.
    double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    double ex = a.x + dx * t - p.x, ey = a.y + dy * t - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// A limb: every pixel whose centre lies within `radius` of the segment.
void Capsule(Image& image, Point a, Point b, double radius, uint32_t color, Tag tag) {
    int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - radius)));
    int x1 = std::min(image.width - 1, int(std::ceil(std::max(a.x, b.x) + radius)));
    int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - radius)));
    int y1 = std::min(image.height - 1, int(std::ceil(std::max(a.y, b.y) + radius)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (SegmentDistance({x + 0.5, y + 0.5}, a, b) <= radius) {
                image.At(x, y) = color;
                image.tags[size_t(y) * image.width + x] = tag;
            }
        }
    }
}

void Ellipse(Image& image, Point c, double rx, double ry, uint32_t color, Tag tag) {
    for (int y = std::max(0, int(c.y - ry - 1)); y <= std::min(image.height - 1, int(c.y + ry + 1)); ++y) {
        for (int x = std::max(0, int(c.x - rx - 1)); x <= std::min(image.width - 1, int(c.x + rx + 1)); ++x) {
            double dx = (x + 0.5 - c.x) / rx, dy = (y + 0.5 - c.y) / ry;
            if (dx * dx + dy * dy <= 1.0) {
                image.At(x, y) = color;
                image.tags[size_t(y) * image.width + x] = tag;
            }
        }
    }
}

// A one-pixel dark rim around everything drawn, on the transparent side.
void Outline(Image& image, uint32_t color) {
    // Neighbours are looked up in this copy. In the picture being changed, a rim pixel just set
    // would count as drawn and the rim would spread across the background.
    std::vector<uint32_t> before = image.pixels;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (before[size_t(y) * image.width + x] >> 24) continue;
            bool touches = false;
            const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
            for (int k = 0; k < 4; ++k) {
                int nx = x + dx[k], ny = y + dy[k];
                if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height &&
                    (before[size_t(ny) * image.width + nx] >> 24)) {
                    touches = true;
                }
            }
            if (touches) {
                image.At(x, y) = color;
                image.tags[size_t(y) * image.width + x] = TAG_OUTLINE;
            }
        }
    }
}

// --- Fighters ------------------------------------------------------------------

// A figure facing right in a 64 x 64 picture, pixel coordinates from the top.
struct Pose {
    Point head;
    Point neck, hip;
    Point frontElbow, frontHand, backElbow, backHand;
    Point frontKnee, frontFoot, backKnee, backFoot;
    enum Strike { NONE, FRONT_HAND, FRONT_FOOT } strike = NONE;
    double scarfLift = 0;    // how far the scarf streams up (-) or down (+)
    double scarfPhase = 0;   // its wave
};

struct Look {
    const char* name;
    double limb, torso, headRadius;
    uint32_t body, limbs, backLimbs, skin, head, accent, outline;
    bool scarf, hair;
};

const Look STRIDER = {"Strider", 2.0, 4.2, 4.6, Rgb(40, 80, 200), Rgb(48, 96, 216), Rgb(26, 52, 140),
                      Rgb(240, 200, 160), Rgb(22, 30, 80), Rgb(226, 64, 32), Rgb(12, 14, 30),
                      true, false};
const Look KEN = {"Ken", 3.4, 7.0, 5.6, Rgb(200, 40, 36), Rgb(232, 176, 128), Rgb(176, 128, 92),
                  Rgb(232, 176, 128), Rgb(232, 176, 128), Rgb(236, 196, 64), Rgb(30, 10, 10),
                  false, true};

struct Frame {
    Image image{64, 64};
    FrameBox box{};  // attack first, fractions with y from the bottom
};

// Fractions of the quad from a pixel rectangle (inclusive), y counted upward.
void PixelsToBox(int minX, int minY, int maxX, int maxY, float* x1, float* y1, float* x2, float* y2) {
    *x1 = minX / 64.0f;
    *x2 = (maxX + 1) / 64.0f;
    *y1 = 1.0f - (maxY + 1) / 64.0f;
    *y2 = 1.0f - minY / 64.0f;
}

Frame DrawFighter(const Look& look, const Pose& given) {
    // Fists and feet stay a few pixels inside the picture, so a strike
    // reaches at most about 0.94 of the quad, thick limbs included.
    Pose pose = given;
    // Leaves room for the fist's or shoe's radius. Strider, with limb 2.0, is held to x 56 and its
    // fist of radius 2.9 ends at 58.9; Ken, with 3.4, is held to 54.6 and a radius of 4.3 also
    // ends at 58.9. The last pixel is 58, so the box ends at 59/64, about 0.92 of the quad. The
    // shoe sits 1.2 further forward, hence the smaller limit for the foot.
    double reachLimit = 60.0 - (look.limb + 2.0);
    pose.frontHand.x = std::min(pose.frontHand.x, reachLimit);
    pose.frontFoot.x = std::min(pose.frontFoot.x, reachLimit - 1.2);
    Frame frame;
    Image& image = frame.image;
    Point shoulderF = pose.neck + Point{1.5, 2};
    Point shoulderB = pose.neck + Point{-1.5, 2};
    Point hipF = pose.hip + Point{1.5, 0};
    Point hipB = pose.hip + Point{-1.5, 0};

    if (look.scarf) {
        // A long scarf streaming behind, drawn first so the body covers its root.
        Point at = pose.neck + Point{0, 1};
        // Ten links, each 2.6 pixels further left, 26 in all. The lift grows with the link number,
        // so the tail moves most, and the sine adds a wave that scarfPhase shifts from frame to
        // frame.
        for (int i = 1; i <= 10; ++i) {
            Point next = {pose.neck.x - i * 2.6,
                          pose.neck.y + 1 + i * pose.scarfLift + std::sin(pose.scarfPhase + i * 0.8) * 1.6};
            Capsule(image, at, next, i < 8 ? 1.6 : 1.2, Shade(look.accent, i % 2 ? 1.0 : 0.85), TAG_SCARF);
            at = next;
        }
    }
    bool handStrikes = pose.strike == Pose::FRONT_HAND;
    bool footStrikes = pose.strike == Pose::FRONT_FOOT;
    // Far side first, darker.
    Capsule(image, shoulderB, pose.backElbow, look.limb, look.backLimbs, TAG_BODY);
    Capsule(image, pose.backElbow, pose.backHand, look.limb, look.backLimbs, TAG_BODY);
    Capsule(image, hipB, pose.backKnee, look.limb + 0.4, Shade(look.body, 0.7), TAG_BODY);
    Capsule(image, pose.backKnee, pose.backFoot, look.limb + 0.2, Shade(look.body, 0.7), TAG_BODY);
    // Torso and head.
    Capsule(image, pose.neck + Point{0, 2}, pose.hip, look.torso, look.body, TAG_BODY);
    Capsule(image, pose.hip + Point{-look.torso * 0.7, 0}, pose.hip + Point{look.torso * 0.7, 0}, 1.3,
            look.hair ? Rgb(20, 20, 20) : look.backLimbs, TAG_BODY);  // belt
    Ellipse(image, pose.head, look.headRadius, look.headRadius * 1.1, look.head, TAG_BODY);
    if (look.hair) {
        for (int i = -2; i <= 2; ++i) {
            Point root = pose.head + Point{i * 1.6 - 1, -look.headRadius * 0.6};
            Capsule(image, root, root + Point{i * 1.2 - 2.5, -3.5}, 1.2, look.accent, TAG_BODY);
        }
        Ellipse(image, pose.head + Point{-1, -2}, look.headRadius, look.headRadius * 0.6, look.accent, TAG_BODY);
        image.At(int(pose.head.x + 2.5), int(pose.head.y)) = Rgb(30, 20, 20);  // eye
    } else {
        // A hood with a slit of face.
        Capsule(image, pose.head + Point{0.5, -0.3}, pose.head + Point{look.headRadius - 0.8, -0.3}, 1.0,
                look.skin, TAG_BODY);
        image.At(int(pose.head.x + 3), int(pose.head.y - 0.3)) = Rgb(20, 20, 40);
    }
    // Near side.
    Capsule(image, hipF, pose.frontKnee, look.limb + 0.4, look.body, TAG_BODY);
    // The whole shin or forearm of a striking limb is tagged, not just its end; the part that
    // overlaps the body is trimmed when the attack box is made.
    Capsule(image, pose.frontKnee, pose.frontFoot, look.limb + 0.2, look.body, footStrikes ? TAG_STRIKE : TAG_BODY);
    Ellipse(image, pose.frontFoot + Point{1.2, 0}, look.limb + 0.8, look.limb * 0.7, look.outline,
            footStrikes ? TAG_STRIKE : TAG_BODY);
    Ellipse(image, pose.backFoot + Point{1.2, 0}, look.limb + 0.8, look.limb * 0.7, look.outline, TAG_BODY);
    Capsule(image, shoulderF, pose.frontElbow, look.limb, look.limbs, TAG_BODY);
    Capsule(image, pose.frontElbow, pose.frontHand, look.limb, look.limbs, handStrikes ? TAG_STRIKE : TAG_BODY);
    Ellipse(image, pose.frontHand, look.limb + 0.9, look.limb + 0.9, look.hair ? Rgb(250, 250, 250) : look.limbs,
            handStrikes ? TAG_STRIKE : TAG_BODY);  // fist (Ken wears white wraps)
    // Comes after the last shape, since the rim goes on pixels still transparent. It replaces no
    // figure pixel or tag, so the boxes stay as tight as the drawing without its rim.
    Outline(image, look.outline);

    // Boxes from what was drawn: the body is everything but the scarf and the
    // striking fist or foot; the attack is that fist or foot.
    int minX[2] = {64, 64}, minY[2] = {64, 64}, maxX[2] = {-1, -1}, maxY[2] = {-1, -1};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t tag = image.tags[size_t(y) * 64 + x];
            // Slot 0 gathers the body and slot 1 the strike; scarf, outline and background belong
            // to neither. The minima start at 64 and the maxima at -1, so the first pixel found
            // sets all four.
            int which = tag == TAG_BODY ? 0 : tag == TAG_STRIKE ? 1 : -1;
            if (which < 0) continue;
            minX[which] = std::min(minX[which], x);
            maxX[which] = std::max(maxX[which], x);
            minY[which] = std::min(minY[which], y);
            maxY[which] = std::max(maxY[which], y);
        }
    }
    FrameBox& box = frame.box;
    // PixelsToBox turns the picture's y round and adds 1 to the inclusive maxima. Columns 20 to 39
    // give 20/64 = 0.3125 and 40/64 = 0.625; rows 4 to 59 give y from 1 - 60/64 = 0.0625 to 1 -
    // 4/64 = 0.9375.
    PixelsToBox(minX[0], minY[0], maxX[0], maxY[0], &box.bodyX1, &box.bodyY1, &box.bodyX2, &box.bodyY2);
    // A maximum still at -1 means no strike pixel was seen, and the attack box keeps its zeros.
    // Otherwise the box starts no further left than two columns inside the body's right edge: with
    // the body ending at column 44 and the strike spanning 38 to 58, it runs from 42 to 58.
    if (maxX[1] >= 0) {
        // Only the part that reaches past the body strikes.
        int from = std::max(minX[1], maxX[0] - 2);
        PixelsToBox(from, minY[1], maxX[1], maxY[1], &box.attackX1, &box.attackY1, &box.attackX2, &box.attackY2);
    }
    return frame;
}

// The poses of one character; `stocky` widens the stance.
Pose Stand(double bob, bool stocky, double phase) {
    // Only horizontal offsets are scaled: the front foot stands at 34 + 5 = 39 for Strider and 34
    // + 6.25 = 40.25 for Ken. Bob moves head, neck and arms down by its full amount, the hip by
    // half and the knees and feet not at all, so the figure sinks while its feet stay at y 58.
    double w = stocky ? 1.25 : 1.0;
    Pose p;
    p.head = {32, 11 + bob};
    p.neck = {31, 18 + bob};
    p.hip = {30, 36 + bob * 0.5};
    p.frontElbow = {31 + 6 * w, 26 + bob};
    p.frontHand = {36 + 6 * w, 20 + bob};
    p.backElbow = {27 - 3 * w, 27 + bob};
    p.backHand = {31, 24 + bob};
    p.frontKnee = {32 + 5 * w, 47};
    p.frontFoot = {34 + 5 * w, 58};
    p.backKnee = {27 - 3 * w, 47};
    p.backFoot = {25 - 4 * w, 58};
    p.scarfLift = 0.25;
    p.scarfPhase = phase;
    return p;
}

struct ClipArt {
    const char* header;
    const char* file;
    const char* loopTimes;
    const char* speed;
    std::vector<Pose> poses;
    DdsFormat format;
};

// An attack's frames: the start, the blow, then the blow held with the striking
// limb a little further out and the scarf further along its wave.
std::vector<Pose> Blow(const Pose& start, const Pose& blow, Point held, double heldPhase) {
    // The copy keeps the blow's strike, so the held frame gets an attack box too. Any strike but
    // FRONT_HAND moves the foot.
    Pose hold = blow;
    (blow.strike == Pose::FRONT_HAND ? hold.frontHand : hold.frontFoot) = held;
    hold.scarfPhase = heldPhase;
    return {start, blow, hold};
}

std::vector<ClipArt> Clips(bool stocky, int damageFrames, int standFrames) {
    std::vector<ClipArt> clips;
    // The two builds swap the formats, and within one pack the clips alternate between them:
    // Strider's stand is Argb32 and its punch Dxt5, Ken's the reverse.
    DdsFormat plain = stocky ? DdsFormat::Dxt5 : DdsFormat::Argb32;
    DdsFormat other = stocky ? DdsFormat::Argb32 : DdsFormat::Dxt5;
    double w = stocky ? 1.25 : 1.0;

    // The default clip restarts after every pass, and an attack is timed from
    // that restart: a short pass keeps every attack on screen.
    ClipArt stand{CLIP_WORDS[CLIP_DEFAULT], "stand", "1", "0.1", {}, plain};
    for (int i = 0; i < standFrames; ++i) stand.poses.push_back(Stand(i % 2 ? 1 : 0, stocky, i * 1.6));
    // Must stay the first clip: WriteCharacter returns its first frame, which the icons are made
    // from.
    clips.push_back(stand);

    ClipArt punch{CLIP_WORDS[CLIP_ATTACK], "punch", "1", "0.1", {}, other};
    {
        Pose windup = Stand(0, stocky, 0.4);
        windup.frontElbow = {28, 24};
        windup.frontHand = {33, 21};
        Pose hit = Stand(0, stocky, 1.2);
        hit.neck = {33, 18};
        hit.head = {34, 11};
        hit.frontElbow = {44, 20};
        hit.frontHand = {55, 19};
        hit.strike = Pose::FRONT_HAND;
        hit.scarfLift = 0.05;
        punch.poses = Blow(windup, hit, {57, 19}, 2.2);
    }
    clips.push_back(punch);

    ClipArt high{CLIP_WORDS[CLIP_ATTACKHIGH], "high", "1", "0.1", {}, plain};
    {
        Pose chamber = Stand(0, stocky, 0.2);
        chamber.frontKnee = {40, 36};
        chamber.frontFoot = {38, 46};
        chamber.head = {30, 11};
        chamber.neck = {29, 18};
        Pose kick = chamber;
        kick.head = {26, 13};
        kick.neck = {27, 20};
        kick.frontKnee = {42, 28};
        kick.frontFoot = {56, 13};
        kick.strike = Pose::FRONT_FOOT;
        kick.scarfLift = -0.1;
        kick.scarfPhase = 1.4;
        high.poses = Blow(chamber, kick, {57, 15}, 2.6);
        // Ken draws the leg back in a fourth frame; AMOUNT and the box lines follow from the
        // number of poses.
        if (stocky) high.poses.push_back(chamber);
    }
    clips.push_back(high);

    ClipArt med{CLIP_WORDS[CLIP_ATTACKMED], "med", "1", "0.1", {}, other};
    {
        Pose chamber = Stand(0, stocky, 0.6);
        chamber.frontKnee = {40, 40};
        chamber.frontFoot = {36, 50};
        Pose kick = chamber;
        kick.head = {27, 12};
        kick.neck = {28, 19};
        kick.frontKnee = {43, 36};
        kick.frontFoot = {57, 34};
        kick.strike = Pose::FRONT_FOOT;
        kick.scarfLift = 0.1;
        med.poses = Blow(chamber, kick, {58, 33}, 2.0);
    }
    clips.push_back(med);

    ClipArt low{CLIP_WORDS[CLIP_ATTACKLOW], "low", "1", "0.1", {}, plain};
    {
        // A bob of 3 lowers the upper body, and the hip and knees are then set by hand, since
        // Stand would lower the hip by only 1.5, to 37.5.
        Pose crouch = Stand(3, stocky, 0.8);
        crouch.hip = {29, 41};
        crouch.frontKnee = {36 + 4 * w, 50};
        crouch.backKnee = {23, 50};
        Pose sweep = crouch;
        sweep.frontKnee = {42, 52};
        sweep.frontFoot = {57, 57};
        sweep.backFoot = {20, 58};
        sweep.strike = Pose::FRONT_FOOT;
        sweep.scarfLift = 0.3;
        low.poses = Blow(crouch, sweep, {58, 57}, 2.4);
    }
    clips.push_back(low);

    // One frame for one of the two, so a pack shows both texture-name forms.
    ClipArt damage{CLIP_WORDS[CLIP_DAMAGE], damageFrames == 1 ? "hit" : "hurt", "1", damageFrames == 1 ? "0.3" : "0.15", {},
                   other};
    for (int i = 0; i < damageFrames; ++i) {
        Pose recoil = Stand(0, stocky, 3.0 + i);
        double d = i;
        recoil.head = {25 - d, 12 + d};
        recoil.neck = {27 - d, 19 + d};
        recoil.frontElbow = {34, 14};
        recoil.frontHand = {38 + d, 8};
        recoil.backElbow = {20, 22};
        recoil.backHand = {15, 17};
        recoil.scarfLift = -0.35;
        damage.poses.push_back(recoil);
    }
    clips.push_back(damage);
    return clips;
}

std::string BoxText(const FrameBox& b) {
    char line[160];
    // File order: body box, then attack box.
    std::snprintf(line, sizeof line, "\t\t%.6f %.6f %.6f %.6f   %.6f %.6f %.6f %.6f\r\n", b.bodyX1, b.bodyY1,
                  b.bodyX2, b.bodyY2, b.attackX1, b.attackY1, b.attackX2, b.attackY2);
    return line;
}

// --- Sounds --------------------------------------------------------------------

constexpr int RATE = 22050;

std::vector<uint8_t> EncodeWav(const std::vector<double>& samples) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    // RIFF counts what follows this field: 4 bytes of WAVE, 24 of the fmt chunk and 8 of the data
    // chunk's head make 36, then come the samples.
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, RATE);
    Put32(out, RATE * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    // Sums of overlapping notes can pass 1, so they are clamped first. A sample of -1 becomes
    // -32000, and Put16 keeps its low 16 bits, 0x8300, which is its two's complement form.
    for (double s : samples) Put16(out, uint32_t(int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32000))));
    return out;
}

std::vector<double> Whoosh(double seconds, double brightness, uint32_t seed) {
    Noise noise{seed};
    std::vector<double> out(size_t(seconds * RATE));
    double low = 0, band = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / out.size();
        // The power pulls the peak forward: it comes where t^0.6 is 0.5, at about 0.31 of the
        // length, so the sound swells fast and dies slowly.
        double envelope = std::sin(PI * std::pow(t, 0.6));
        // A band-pass whose centre sweeps up and back: air cut by a limb.
        double f = 2.0 * std::sin(PI * (300 + brightness * 1800 * std::sin(PI * t)) / RATE);
        double input = noise.Signed();
        // The three updates must keep this order: low takes the band of the previous sample, high
        // takes the new low, and band takes the new high. low and band carry over between samples
        // and are the filter's memory. The centre runs from 300 Hz to 300 + 1800 times brightness
        // and back.
        low += f * band;
        double high = input - low - 0.5 * band;
        band += f * high;
        out[i] = band * envelope * 0.9;
    }
    return out;
}

std::vector<double> Thud(double seconds, uint32_t seed) {
    Noise noise{seed};
    std::vector<double> out(size_t(seconds * RATE));
    double phase = 0, smooth = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / RATE;
        double freq = 45 + 90 * std::exp(-t * 18);
        // The pitch falls from 135 Hz towards 45, so the phase is summed step by step; a sine of
        // the current frequency times the time would bend the pitch wrongly while it changes.
        phase += 2 * PI * freq / RATE;
        smooth += 0.25 * (noise.Signed() - smooth);
        out[i] = (std::sin(phase) * 0.9 + smooth * 0.5 * std::exp(-t * 40)) * std::exp(-t * 9);
    }
    return out;
}

std::vector<double> Groan(double seconds) {
    std::vector<double> out(size_t(seconds * RATE));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / out.size();
        // t runs from 0 to 1 over the whole sound, so t times seconds is real time and the wobble
        // stays at 5 a second for any length. The pitch slides from 210 to 90 Hz.
        double freq = 210 - 120 * t + 6 * std::sin(2 * PI * 5 * t * seconds);
        phase += 2 * PI * freq / RATE;
        // A few harmonics weighted like an "oh" vowel.
        double voice = std::sin(phase) + 0.6 * std::sin(2 * phase) + 0.35 * std::sin(3 * phase) +
                       0.15 * std::sin(5 * phase);
        double envelope = std::min(1.0, t * 12) * (1 - t);
        out[i] = voice * envelope * 0.4;
    }
    return out;
}

void AddNote(std::vector<double>& out, double start, double length, double freq, double volume, bool square) {
    // The end is cut to the buffer, so a note that starts or runs past it is left out or shortened
    // rather than written outside.
    size_t from = size_t(start * RATE), to = std::min(out.size(), size_t((start + length) * RATE));
    for (size_t i = from; i < to; ++i) {
        double t = double(i - from) / RATE;
        double phase = 2 * PI * freq * t;
        double wave = square ? (std::sin(phase) >= 0 ? 0.6 : -0.6) + 0.3 * std::sin(phase) : std::sin(phase);
        // Rises over 5 ms and falls over the last 1/60 second, so the note neither starts nor
        // stops with a click; between them it decays like a plucked string. The product is added,
        // so notes may overlap.
        double envelope = std::min(1.0, t * 200) * std::exp(-t * 3.5) * std::min(1.0, (length - t) * 60);
        out[i] += wave * envelope * volume;
    }
}

// Twelve semitones double the frequency: 3 gives 523.25 Hz, -21 gives about 130.8 Hz.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

std::vector<double> Jingle(const std::vector<int>& notes, double step) {
    // Each note lasts 1.6 steps and so overlaps the next. The extra 0.3 seconds leave room for the
    // last one: four notes at 0.11 make 0.74 seconds, and the last ends at 0.33 + 0.176 = 0.506.
    std::vector<double> out(size_t((notes.size() * step + 0.3) * RATE), 0.0);
    for (size_t i = 0; i < notes.size(); ++i) AddNote(out, i * step, step * 1.6, Note(notes[i]), 0.4, true);
    return out;
}

// A few seconds of tune for the background: a melody over a walking bass.
std::vector<double> Tune() {
    const double beat = 0.25;
    const int melody[] = {3, 7, 10, 15, 14, 10, 7, 10, 12, 8, 5, 8, 7, 3, 7, 10,
                          3, 7, 10, 15, 17, 15, 14, 10, 12, 14, 15, 12, 10, 7, 3, 3};
    const int bass[] = {-21, -21, -14, -14, -16, -16, -9, -9, -18, -18, -11, -11, -21, -21, -14, -14};
    std::vector<double> out(size_t((32 * beat + 0.5) * RATE), 0.0);
    for (int i = 0; i < 32; ++i) AddNote(out, i * beat, beat * 0.9, Note(melody[i]), 0.28, false);
    for (int i = 0; i < 16; ++i) AddNote(out, i * 2 * beat, 2 * beat, Note(bass[i]), 0.3, true);
    return out;
}

// --- Scenery -------------------------------------------------------------------

// A sky 256 x 512 that tiles vertically: everything is periodic in y with the
// picture's height less one row, so the top and bottom rows are equal.
Image Sky() {
    const int W = 256, H = 512;
    const double period = H - 1;
    Image image(W, H);
    Noise noise{0x5EED};
    struct Cloud {
        double x, y, rx, ry;
    };
    std::vector<Cloud> clouds;
    for (int i = 0; i < 9; ++i) {
        double cx = noise.Unit() * W, cy = noise.Unit() * period;
        for (int puff = 0; puff < 5; ++puff) {
            // Braces evaluate their values from left to right, so the draws fall to x, y, rx and
            // ry in the same order with every compiler. As function arguments their order would be
            // open.
            clouds.push_back({cx + noise.Signed() * 26, cy + noise.Signed() * 8, 14 + noise.Unit() * 16,
                              7 + noise.Unit() * 6});
        }
    }
    for (int y = 0; y < H; ++y) {
        double phase = 2 * PI * y / period;
        double mix = 0.5 + 0.5 * std::cos(phase);  // 1 at top and bottom, 0 midway
        double r = 70 + 60 * (1 - mix), g = 120 + 60 * (1 - mix), b = 200 + 40 * (1 - mix);
        for (int x = 0; x < W; ++x) {
            double cover = 0;
            for (const Cloud& c : clouds) {
                double dx = std::fabs(x - c.x);
                dx = std::min(dx, W - dx);  // wraps sideways as well
                // Twice the period is added to keep the value positive before fmod, as cloud
                // centres may lie slightly past either end.
                double dy = std::fabs(std::fmod(y - c.y + 2 * period, period));
                dy = std::min(dy, period - dy);
                double d = (dx * dx) / (c.rx * c.rx) + (dy * dy) / (c.ry * c.ry);
                // Solid where d is at most 0.4 and gone from 1.4 on. The largest cover wins rather
                // than the sum, so overlapping puffs merge into one cloud without bright seams.
                cover = std::max(cover, std::clamp(1.4 - d, 0.0, 1.0));
            }
            image.At(x, y) = Rgb(int(r + (250 - r) * cover), int(g + (252 - g) * cover),
                                 int(b + (255 - b) * cover));
        }
    }
    return image;
}

// A round, shaded boulder with transparent corners.
Image Boulder() {
    Image image(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            double dx = (x + 0.5 - 32) / 29, dy = (y + 0.5 - 32) / 29;
            double d2 = dx * dx + dy * dy;
            // Leaves the pixel transparent, and keeps 1 - d2 from going below zero for the square
            // root in the next step.
            if (d2 > 1) continue;
            // sqrt(1 - d2) is the height of a ball's surface over this pixel, so dx, dy and it
            // form the surface direction. The negative weights on dx and dy put the light at the
            // upper left; the floor of 0.2 keeps the far side from turning black.
            double light = std::clamp(0.35 + 0.65 * (-dx * 0.5 - dy * 0.6 + std::sqrt(1 - d2) * 0.6), 0.2, 1.0);
            double grain = 0.9 + 0.1 * std::sin(x * 1.7 + std::sin(y * 0.9) * 3);
            uint32_t base = d2 > 0.88 ? Rgb(40, 32, 28) : Rgb(150, 128, 110);
            image.At(x, y) = Shade(base, light * grain);
        }
    }
    return image;
}

// The icon in the 64 x 64 picture's coordinates, at any size: each pixel of a
// smaller or larger icon averages a grid of samples, so the rounded corners
// stay smooth while the figure keeps its pixel-art edges at 2x and 4x. At 64
// one sample per pixel gives exactly the game's own 64 x 64 picture.
Image Icon(const Image& figure, int size) {
    // At 48, one icon pixel covers 1.33 picture pixels and takes 16 samples; at 256 it covers a
    // quarter of one, so its samples all fall in the same picture pixel and the figure's edges
    // stay sharp.
    const int samples = size == 64 ? 1 : 4;
    const double scale = 64.0 / size;
    Image icon(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;  // premultiplied sums
            for (int j = 0; j < samples; ++j) {
                for (int i = 0; i < samples; ++i) {
                    double u = (x + (i + 0.5) / samples) * scale, v = (y + (j + 0.5) / samples) * scale;
                    // A rounded square of sky; the corners stay transparent.
                    double cx = std::max(std::abs(u - 32) - 22, 0.0), cy = std::max(std::abs(v - 32) - 22, 0.0);
                    // cx and cy are distances beyond a core reaching 22 from the middle, zero
                    // inside it. A radius of 10 rounds the corners, and 22 + 10 = 32 brings the
                    // square right to the picture's edge.
                    if (cx * cx + cy * cy > 100) continue;
                    uint32_t c = figure.pixels[size_t(v) * 64 + size_t(u)];
                    // Where the figure is transparent the sky shows: at size 64, from (90, 140,
                    // 230) in the top row to (153, 203, 230) in the bottom one.
                    if (!(c >> 24)) c = Rgb(int(89.5 + v), int(139.5 + v), 230);
                    r += (c >> 16) & 255;
                    g += (c >> 8) & 255;
                    b += c & 255;
                    a += 1;
                }
            }
            if (a == 0) continue;
            int n = samples * samples;
            // Colours are divided by the samples that hit, alpha by all of them. With 8 of 16
            // inside, alpha is 128 and the colour keeps its full strength, so the rounded corners
            // get no dark fringe.
            icon.At(x, y) = Rgb(int(r / a + 0.5), int(g / a + 0.5), int(b / a + 0.5), int(255.0 * a / n + 0.5));
        }
    }
    return icon;
}

// --- The run folder --------------------------------------------------------------

struct CharacterSpec {
    const Look* look;
    bool stocky;
    int damageFrames, standFrames;
    int attackSounds;
};

Image WriteCharacter(const fs::path& root, const CharacterSpec& spec) {
    fs::path folder = root / "Characters" / spec.look->name;
    fs::create_directories(folder);
    std::vector<ClipArt> clips = Clips(spec.stocky, spec.damageFrames, spec.standFrames);

    // The file opens with the number of clips, then the number of sounds of each kind; these
    // counts must match the blocks and the .wav files written below.
    std::string text = std::to_string(clips.size()) + "\r\n";
    text += "ATTACK=" + std::to_string(spec.attackSounds) + "\r\nDEATH=1\r\nDAMAGE=1\r\nTAUNT=1\r\n";
    Image first(64, 64);
    for (const ClipArt& clip : clips) {
        text += "\r\n" + std::string(clip.header) + "\r\n{\r\n";
        text += "\tFILE=\"" + std::string(clip.file) + "\"\r\n";
        // AMOUNT, the PHYSICS lines and the texture files all come from clip.poses, so their
        // counts agree.
        text += "\tAMOUNT=" + std::to_string(clip.poses.size()) + "\r\n";
        text += "\tLOOPTIMES=" + std::string(clip.loopTimes) + "\r\n";
        text += "\tSPEED=" + std::string(clip.speed) + "\r\n";
        text += "\tPHYSICS=\r\n";
        for (size_t i = 0; i < clip.poses.size(); ++i) {
            Frame frame = DrawFighter(*spec.look, clip.poses[i]);
            if (&clip == &clips.front() && i == 0) first = frame.image;
            text += BoxText(frame.box);
            std::string file = clip.poses.size() == 1 ? std::string(clip.file) + ".dds"
                                                      : std::string(clip.file) + "_" + std::to_string(i + 1) + ".dds";
            WriteBytes(folder / file, EncodeDds(frame.image, clip.format));
        }
        text += "}\r\n";
    }
    WriteBytes(folder / "player.ini", std::vector<uint8_t>(text.begin(), text.end()));

    bool bright = !spec.stocky;
    if (spec.attackSounds == 1) {
        WriteBytes(folder / "ATTACK.wav", EncodeWav(Whoosh(0.22, bright ? 1.0 : 0.55, 11)));
    } else {
        // For Strider's two sounds, the first lasts 0.21 seconds at brightness 0.85 with seed 11,
        // the second 0.26 seconds at 1.0 with seed 12, so they can be told apart by ear.
        for (int i = 1; i <= spec.attackSounds; ++i) {
            WriteBytes(folder / ("ATTACK_" + std::to_string(i) + ".wav"),
                       EncodeWav(Whoosh(0.16 + 0.05 * i, (bright ? 1.0 : 0.55) * (0.7 + 0.15 * i), 10u + i)));
        }
    }
    WriteBytes(folder / "DAMAGE.wav", EncodeWav(Thud(bright ? 0.3 : 0.38, 21)));
    WriteBytes(folder / "DEATH.wav", EncodeWav(Groan(bright ? 0.8 : 1.0)));
    WriteBytes(folder / "TAUNT.wav",
               EncodeWav(bright ? Jingle({3, 7, 10, 15}, 0.11) : Jingle({10, 10, 5, 15}, 0.13)));
    return first;
}

void WriteSettings(const fs::path& root) {
    Settings s{};
    KeyBindings one{};
    KeyBindings two{};
    // Defaults come first, so that settings not changed below keep the game's own values; both key
    // sets are then replaced whole.
    SetDefaultSettings(&s, &one, &two);
    s.playMode = PLAYMODE_COMPUTER;
    s.playSound = 1;
    s.pauseKey = 25;  // P
    s.quitKey = 1;    // ESCAPE: the menu is over once the match runs
    // Two players at one keyboard: letters on the left, arrows and keypad on the right.
    one = KeyBindings{19 /*R*/, 34 /*G*/, 20 /*T*/, 33 /*F*/, 18 /*E*/,
                      32 /*D*/, 30 /*A*/, 31 /*S*/, 17 /*W*/};
    two = KeyBindings{72 /*NUMPAD8*/, 80 /*NUMPAD2*/, 76 /*NUMPAD5*/, 82 /*NUMPAD0*/, 81 /*NUMPAD3*/,
                      205 /*RIGHT*/, 203 /*LEFT*/, 208 /*DOWN*/, 200 /*UP*/};
    std::string text = BuildSettingsText(s, one, two);
    WriteBytes(root / "quelm.ini", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: quelm-make-demo-content <run-folder>\n"
                     "Writes quelm.ini, background.bmp, Media/, Characters/Strider, Characters/Ken\n"
                     "and the icons into the folder (created if missing), replacing files of the\n"
                     "same names. Run the game from that folder.\n");
        return 2;
    }
    fs::path root = argv[1];
    std::error_code error;
    // With an error_code the call reports instead of throwing. Making Media makes the run folder
    // too when it is missing.
    fs::create_directories(root / "Media", error);
    if (error) {
        std::fprintf(stderr, "quelm-make-demo-content: cannot create %s: %s\n", (root / "Media").string().c_str(),
                     error.message().c_str());
        return 1;
    }

    WriteSettings(root);
    WriteBytes(root / "background.bmp", EncodeBmp(Sky()));
    WriteBytes(root / "Media" / "roundsmooth.dds", EncodeDds(Boulder(), DdsFormat::Argb32));
    WriteBytes(root / "Media" / "strider.wav", EncodeWav(Tune()));
    Image strider = WriteCharacter(root, {&STRIDER, false, 1, 2, 2});
    WriteCharacter(root, {&KEN, true, 2, 1, 1});

    // The game's icon, and the sizes a desktop's icon theme asks for.
    Image icon = Icon(strider, 64);
    WriteBytes(root / "quelm-skydrift.png", EncodePng(icon));
    for (int size : {48, 64, 128, 256}) {
        WriteBytes(root / ("quelm-skydrift-" + std::to_string(size) + ".png"), EncodePng(Icon(strider, size)));
    }
    // EncodeBmp drops alpha, and the transparent corners hold 0, which would come out black, so
    // they are painted white in a copy. At 64 the icon has no half-transparent pixels to blend.
    Image flat = icon;
    for (uint32_t& p : flat.pixels) {
        if (!(p >> 24)) p = Rgb(255, 255, 255);
    }
    WriteBytes(root / "quelm-skydrift.bmp", EncodeBmp(flat));
    return failed ? 1 : 0;
}
