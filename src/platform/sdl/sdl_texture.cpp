// Textures: decoding picture files to memory, on any thread; uploading to a
// renderer on the main thread at the first draw on each device.
//
// DDS is decoded here (uncompressed formats by their channel masks, DXT1/3/5
// through libsquish); BMP, PNG, JPG and TGA go through SDL_image. Every size in a
// file is checked against the bytes really there: a truncated, corrupt or
// absurd file is a failed load, never a read past the buffer.
//
// A texture keeps the bytes of its file, not the pixels they decode to: a
// compressed frame is a fraction of its pixels, and the pixels are wanted only
// for an upload. Each upload decodes the file again (the file on disk is never
// read twice), thresholds the alpha and hands the texels to SDL.
//
// On SDL's software renderer a texture is also kept at each size it is drawn
// at, mirrored as its own copy where it is drawn mirrored. That renderer turns
// a quad into a copy of the picture scaled to the quad's whole pixels, and a
// scaled copy that crosses the view's edge goes through a zeroed temporary
// surface the size of the whole quad; a mirrored one through three. A copy
// scaled once by the very same scaler and then copied unscaled, clipped to the
// view, gives the same pixels for a fraction of the work.
#include <SDL_image.h>
#include <squish.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/sdl/sdl_internal.h"

// Larger than any texture a renderer takes, small enough that the pixel count
// times four cannot overflow.
static constexpr uint32_t MAX_IMAGE_SIDE = PLAT_TEXTURE_SIDE_LIMIT;

// The longest texture side of the device made last; renderers that report
// none (SDL's software renderer) get the side every current GPU takes.
static constexpr int UNREPORTED_TEXTURE_SIDE = 8192;
static std::atomic<int> largestTextureSide{UNREPORTED_TEXTURE_SIDE};

int PlatLargestTextureSide() { return largestTextureSide.load(std::memory_order_relaxed); }

void SdlNoteTextureLimit(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    int side = UNREPORTED_TEXTURE_SIDE;
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0 &&
        info.max_texture_height > 0) {
        side = std::min({info.max_texture_width, info.max_texture_height, PLAT_TEXTURE_SIDE_LIMIT});
    }
    largestTextureSide.store(side, std::memory_order_relaxed);
}

// Sizes kept per texture: a quad's whole pixels differ by one with where it
// lands (float rounding), in both directions, facing either way.
static constexpr int SIZED_COPIES = 8;

struct SizedCopy {
    SDL_Texture* sdl = nullptr;  // null: the slot is free
    int width = 0, height = 0;   // pixels, as drawn
    bool mirrored = false;       // columns right to left
    uint64_t lastUse = 0;        // the texture's use counter at its last draw
};

struct PlatTexture {
    int width = 0;                       // pixels
    int height = 0;                      // pixels
    std::vector<uint8_t> file;           // the picture file as read; empty for pixels from memory
    std::unique_ptr<uint32_t[]> pixels;  // pixels from memory: width * height 0xAARRGGBB, rows from the top
    // Main thread only, from the first draw on:
    uint64_t generation = 0;             // device generation the uploads below were made for
    uint32_t uploadedRef = 0;            // alpha threshold of the uploads
    SDL_Texture* sdl = nullptr;          // at the picture's own size, or null
    SizedCopy sized[SIZED_COPIES];       // at the sizes it was drawn at (software renderer)
    uint64_t uses = 0;                   // draws of sized copies so far
};

// ---------------------------------------------------------------------------
// DDS.

namespace {

constexpr uint32_t DDS_MAGIC = 0x20534444;  // "DDS "
constexpr size_t DDS_HEADER_BYTES = 4 + 124;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}


// One channel of a masked pixel, scaled to 0..255.
struct Channel {
    uint32_t mask;
    int shift;
    uint64_t max;  // largest value of the channel's bits; 0 when absent

    explicit Channel(uint32_t m) : mask(m), shift(0), max(0) {
        if (!m) return;
        while (!((m >> shift) & 1u)) ++shift;
        max = m >> shift;
    }
    uint32_t Get(uint32_t pixel, uint32_t absent) const {
        if (!max) return absent;
        uint64_t value = (pixel & mask) >> shift;
        if (max == 255) return static_cast<uint32_t>(value);  // the usual 8-bit channel
        return static_cast<uint32_t>((value * 255 + max / 2) / max);
    }
};

// The layouts tools write for 32- and 24-bit colour, converted a pixel at a
// time without the general per-channel scaling: ARGB (a straight copy), XRGB,
// ABGR, XBGR and 24-bit RGB. False for any other layout, which the general
// path then converts.
bool ConvertCommonLayout(const uint8_t* body, uint64_t pixelCount, uint32_t bitCount,
                         bool luminance, const Channel& r, const Channel& g, const Channel& b,
                         const Channel& a, uint32_t* out) {
    if (luminance || (bitCount != 32 && bitCount != 24)) return false;
    const bool rgb = r.mask == 0x00FF0000u && g.mask == 0x0000FF00u && b.mask == 0x000000FFu;
    const bool bgr = r.mask == 0x000000FFu && g.mask == 0x0000FF00u && b.mask == 0x00FF0000u;
    const bool alpha = a.mask == 0xFF000000u;
    if ((!rgb && !bgr) || (a.mask != 0 && !alpha)) return false;
    const size_t count = static_cast<size_t>(pixelCount);
    if (bitCount == 24) {
        if (a.mask != 0) return false;
        for (size_t i = 0; i < count; ++i, body += 3) {
            const uint32_t low = body[0], high = body[2];
            out[i] = 0xFF000000u | (rgb ? high << 16 | low : low << 16 | high) |
                     static_cast<uint32_t>(body[1]) << 8;
        }
        return true;
    }
    if constexpr (std::endian::native != std::endian::little) return false;
    std::memcpy(out, body, count * 4);  // the bytes are B, G, R, A in memory order already
    if (rgb && alpha) return true;
    const uint32_t opaque = alpha ? 0u : 0xFF000000u;
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = out[i];
        if (bgr) p = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | ((p >> 16) & 0xFFu);
        out[i] = p | opaque;
    }
    return true;
}

// The fields of a DDS header the decoder reads.
struct DdsHeader {
    uint32_t width, height;
    uint32_t pfFlags, fourCC, bitCount;
    uint32_t rMask, gMask, bMask, aMask;
    int squishFlags;      // compressed: the DXT kind; 0 for the uncompressed layouts
    uint64_t bodyBytes;   // what the pixels take after the header
};

// A header the decoder takes, with the bytes its pixels need; false for any
// other. Only the 128 header bytes are read.
bool ReadDdsHeader(const uint8_t* data, size_t size, DdsHeader* h) {
    if (size < DDS_HEADER_BYTES || SdlReadLe32(data) != DDS_MAGIC) return false;
    if (SdlReadLe32(data + 4) != 124) return false;
    h->height = SdlReadLe32(data + 12);
    h->width = SdlReadLe32(data + 16);
    h->pfFlags = SdlReadLe32(data + 80);
    h->fourCC = SdlReadLe32(data + 84);
    h->bitCount = SdlReadLe32(data + 88);
    h->rMask = SdlReadLe32(data + 92);
    h->gMask = SdlReadLe32(data + 96);
    h->bMask = SdlReadLe32(data + 100);
    h->aMask = SdlReadLe32(data + 104);
    h->squishFlags = 0;
    // Sides of a million pixels would need terabytes of body: no real file.
    if (h->width == 0 || h->height == 0 || h->width > (1u << 20) || h->height > (1u << 20)) {
        return false;
    }
    const uint64_t pixelCount = static_cast<uint64_t>(h->width) * h->height;
    if (h->pfFlags & DDPF_FOURCC) {
        uint64_t blockBytes = 16;
        if (h->fourCC == FourCC('D', 'X', 'T', '1')) {
            h->squishFlags = squish::kDxt1;
            blockBytes = 8;
        } else if (h->fourCC == FourCC('D', 'X', 'T', '2') || h->fourCC == FourCC('D', 'X', 'T', '3')) {
            h->squishFlags = squish::kDxt3;
        } else if (h->fourCC == FourCC('D', 'X', 'T', '4') || h->fourCC == FourCC('D', 'X', 'T', '5')) {
            h->squishFlags = squish::kDxt5;
        } else {
            return false;  // DX10 headers, ATI formats, float formats: not used by the game
        }
        h->bodyBytes = ((uint64_t{h->width} + 3) / 4) * ((uint64_t{h->height} + 3) / 4) * blockBytes;
        return true;
    }
    if (h->pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA)) {
        if (h->bitCount != 8 && h->bitCount != 16 && h->bitCount != 24 && h->bitCount != 32) {
            return false;
        }
        h->bodyBytes = pixelCount * (h->bitCount / 8);
        return true;
    }
    return false;
}

bool DecodeDds(const uint8_t* data, size_t size, PlatImage* image) {
    DdsHeader h;
    if (!ReadDdsHeader(data, size, &h)) return false;
    const uint32_t width = h.width, height = h.height, pfFlags = h.pfFlags, bitCount = h.bitCount;
    const uint32_t rMask = h.rMask, gMask = h.gMask, bMask = h.bMask, aMask = h.aMask;
    const uint32_t largest = static_cast<uint32_t>(PlatLargestTextureSide());
    if (width > largest || height > largest) return false;
    const uint8_t* body = data + DDS_HEADER_BYTES;
    const uint64_t bodyBytes = size - DDS_HEADER_BYTES;
    if (h.bodyBytes > bodyBytes) return false;
    const uint64_t pixelCount = static_cast<uint64_t>(width) * height;

    std::unique_ptr<uint32_t[]> out;
    if (h.squishFlags != 0) {
        const int flags = h.squishFlags;
        const uint64_t blockBytes = flags == squish::kDxt1 ? 8 : 16;
        out.reset(new (std::nothrow) uint32_t[pixelCount]);
        if (!out) return false;
        // Block by block on this thread: squish's whole-image call runs an
        // OpenMP team whose idle threads spin on other cores.
        const uint8_t* block = body;
        for (uint32_t by = 0; by < height; by += 4) {
            for (uint32_t bx = 0; bx < width; bx += 4, block += blockBytes) {
                uint8_t rgba[16 * 4];
                squish::Decompress(rgba, block, flags);
                for (uint32_t y = by; y < by + 4 && y < height; ++y) {
                    for (uint32_t x = bx; x < bx + 4 && x < width; ++x) {
                        const uint8_t* p = &rgba[((y - by) * 4 + (x - bx)) * 4];
                        out[static_cast<uint64_t>(y) * width + x] =
                            static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                            static_cast<uint32_t>(p[1]) << 8 | p[2];
                    }
                }
            }
        }
    } else {
        const uint32_t bytesPerPixel = bitCount / 8;
        const bool hasAlpha = (pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0 && aMask != 0;
        const bool luminance = (pfFlags & DDPF_LUMINANCE) != 0;
        // Luminance is grey: its one mask serves all three colours.
        const Channel r(rMask), g(luminance ? rMask : gMask), b(luminance ? rMask : bMask),
            a(hasAlpha ? aMask : 0);
        // An alpha-only surface is white with that alpha.
        const uint32_t absent = (pfFlags & (DDPF_RGB | DDPF_LUMINANCE)) ? 0u : 255u;
        out.reset(new (std::nothrow) uint32_t[pixelCount]);
        if (!out) return false;
        if (!ConvertCommonLayout(body, pixelCount, bitCount, luminance, r, g, b, a, out.get())) {
            const uint8_t* p = body;
            for (uint64_t i = 0; i < pixelCount; ++i, p += bytesPerPixel) {
                uint32_t pixel = 0;
                for (uint32_t k = 0; k < bytesPerPixel; ++k) pixel |= static_cast<uint32_t>(p[k]) << (8 * k);
                out[i] = a.Get(pixel, 255) << 24 | r.Get(pixel, absent) << 16 |
                         g.Get(pixel, absent) << 8 | b.Get(pixel, absent);
            }
        }
    }

    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pixels = out.release();
    return true;
}

// ---------------------------------------------------------------------------
// BMP, PNG, JPG and TGA, through SDL_image.

void InitImageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}

bool SurfaceToImage(SDL_Surface* surface, PlatImage* image) {
    if (!surface) return false;
    bool ok = false;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    const int largest = PlatLargestTextureSide();
    if (argb && argb->w > 0 && argb->h > 0 && argb->w <= largest && argb->h <= largest) {
        const size_t w = static_cast<size_t>(argb->w), h = static_cast<size_t>(argb->h);
        image->pixels = new (std::nothrow) uint32_t[w * h];
        if (image->pixels && SDL_LockSurface(argb) == 0) {
            for (size_t y = 0; y < h; ++y) {
                std::memcpy(image->pixels + y * w,
                            static_cast<const uint8_t*>(argb->pixels) + y * static_cast<size_t>(argb->pitch),
                            w * 4);
            }
            SDL_UnlockSurface(argb);
            image->width = argb->w;
            image->height = argb->h;
            ok = true;
        } else {
            delete[] image->pixels;
            image->pixels = nullptr;
        }
    }
    if (argb) SDL_FreeSurface(argb);
    return ok;
}


// The sides a JPEG's first frame header gives, false when there is none.
bool JpegSides(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
    size_t at = 2;  // past the start-of-image marker
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return false;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const size_t length = SdlReadBe16(data + at + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                           marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > size) return false;
            *height = SdlReadBe16(data + at + 5);
            *width = SdlReadBe16(data + at + 7);
            return true;
        }
        if (length < 2) return false;
        at += 2 + length;
    }
    return false;
}

// Every chunk from the signature to IEND lies inside the data. libpng reading
// a chunk that runs past the end of a memory stream can loop on it for ever.
bool PngChunksInside(const uint8_t* data, size_t size) {
    size_t at = 8;  // the signature
    while (at + 12 <= size) {
        const uint64_t length = SdlReadBe32(data + at);
        if (length > size - at - 12) return false;
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 12 + static_cast<size_t>(length);
        if (end) return true;
    }
    return false;
}

// What a picture's header says: the decoder its bytes go to and its sides.
struct PictureHeader {
    const char* type = nullptr;  // "DDS", or SDL_image's "PNG", "BMP", "JPG", "TGA"
    uint32_t width = 0, height = 0;
};

// Reads the header from the first `size` bytes of a file `fileSize` long.
// False for a header no decoder takes, and for sides that could not have come
// from the file's bytes: SDL_image allocates the whole surface from the header
// before it reads a pixel, so a few bytes claiming 65535 x 65535 would ask for
// 16 GiB. The factors are generous upper bounds of each format's compression.
bool ReadPictureHeader(const uint8_t* data, size_t size, uint64_t fileSize, PictureHeader* header) {
    if (!data || size == 0 || fileSize < size) return false;
    if (size >= 4 && SdlReadLe32(data) == DDS_MAGIC) {
        DdsHeader dds;
        if (!ReadDdsHeader(data, size, &dds) || dds.bodyBytes > fileSize - DDS_HEADER_BYTES) {
            return false;
        }
        *header = {"DDS", dds.width, dds.height};
        return true;
    }
    if (size > static_cast<size_t>(INT32_MAX)) return false;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return false;
    // TGA has no magic: it is what a file is when it is none of the others.
    const char* type = IMG_isPNG(rw) ? "PNG" : IMG_isBMP(rw) ? "BMP" : IMG_isJPG(rw) ? "JPG" : "TGA";
    SDL_RWclose(rw);
    uint32_t width = 0, height = 0;
    uint64_t pixelsPerByte = 0;
    if (std::strcmp(type, "PNG") == 0) {
        if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
        width = SdlReadBe32(data + 16);
        height = SdlReadBe32(data + 20);
        pixelsPerByte = 1032;  // deflate's best ratio, a byte a pixel
    } else if (std::strcmp(type, "BMP") == 0) {
        if (size < 26) return false;
        const bool os2 = SdlReadLe32(data + 14) == 12;  // 16-bit sides in the oldest header
        const int32_t w = os2 ? static_cast<int32_t>(SdlReadLe16(data + 18))
                              : static_cast<int32_t>(SdlReadLe32(data + 18));
        const int32_t h = os2 ? static_cast<int32_t>(SdlReadLe16(data + 20))
                              : static_cast<int32_t>(SdlReadLe32(data + 22));
        if (w == INT32_MIN || h == INT32_MIN) return false;
        width = static_cast<uint32_t>(w < 0 ? -w : w);
        height = static_cast<uint32_t>(h < 0 ? -h : h);  // negative: rows from the top
        pixelsPerByte = 128;  // run-length packets of up to 255 pixels in two bytes
    } else if (std::strcmp(type, "JPG") == 0) {
        if (!JpegSides(data, size, &width, &height)) return false;
        pixelsPerByte = 1024;
    } else {
        if (size < 18) return false;
        width = SdlReadLe16(data + 12);
        height = SdlReadLe16(data + 14);
        pixelsPerByte = 128;  // run-length packets of up to 128 pixels
    }
    if (width == 0 || height == 0) return false;
    if (static_cast<uint64_t>(width) * height > pixelsPerByte * fileSize + 65536) return false;
    *header = {type, width, height};
    return true;
}

bool FitsLargestTexture(const PictureHeader& header) {
    const uint32_t largest = static_cast<uint32_t>(PlatLargestTextureSide());
    return header.width <= largest && header.height <= largest;
}

// Only the formats the game's files come in: SDL_image would otherwise also
// take SVG, XCF, XPM and a dozen more, each a parser open to outside bytes.
bool DecodeWithImageLibrary(const uint8_t* data, size_t size, PlatImage* image) {
    PictureHeader header;
    if (!ReadPictureHeader(data, size, size, &header) || !FitsLargestTexture(header)) return false;
    if (std::strcmp(header.type, "PNG") == 0 && !PngChunksInside(data, size)) return false;
    InitImageLibrary();
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return false;
    return SurfaceToImage(IMG_LoadTyped_RW(rw, 1, header.type), image);
}

bool DecodeAny(const uint8_t* data, size_t size, PlatImage* image) {
    if (!data || size == 0) return false;
    if (size >= 4 && SdlReadLe32(data) == DDS_MAGIC) return DecodeDds(data, size, image);
    return DecodeWithImageLibrary(data, size, image);
}

}  // namespace

bool SdlReadWholeFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>* bytes) {
    PlatFile* file = PlatOpenFileRead(path);  // maps the game's path; refuses folders
    if (!file) return false;
    uint64_t size = 0;
    bool ok = PlatGetFileSize(file, &size) && size <= maxBytes && size <= SIZE_MAX;
    if (ok) {
        bytes->resize(static_cast<size_t>(size));
        size_t filled = 0;
        while (ok && filled < bytes->size()) {
            size_t got = 0;
            ok = PlatReadFile(file, bytes->data() + filled, bytes->size() - filled, &got) && got > 0;
            filled += got;
        }
    }
    PlatCloseFile(file);
    return ok;
}

bool PlatDecodeImageMemory(const uint8_t* data, size_t size, PlatImage* image) {
    if (!image) return false;
    *image = PlatImage{};
    return DecodeAny(data, size, image);
}

// Reads a picture file's first bytes, enough for any header but a JPEG's
// whose frame header comes after large metadata: then the whole file.
static constexpr size_t PICTURE_HEADER_BYTES = 64 * 1024;

namespace {

// An open picture file and the bytes read from its start so far.
struct PictureFile {
    PlatFile* file = nullptr;
    uint64_t size = 0;
    std::vector<uint8_t> bytes;

    ~PictureFile() { PlatCloseFile(file); }
    // Reads on until `count` bytes (at most the file's size) are in.
    bool ReadTo(uint64_t count) {
        if (count > size) count = size;
        if (count > SIZE_MAX) return false;
        size_t filled = bytes.size();
        bytes.resize(static_cast<size_t>(count));
        while (filled < bytes.size()) {
            size_t got = 0;
            if (!PlatReadFile(file, bytes.data() + filled, bytes.size() - filled, &got) || got == 0) {
                return false;
            }
            filled += got;
        }
        return true;
    }
};

// Opens the file and reads as much of it as its header needs: the first
// bytes, or the whole file for a JPEG. False when it cannot be read.
bool ReadStartOfFile(const char* path, PictureFile* picture) {
    if (!path) return false;
    picture->file = PlatOpenFileRead(path);  // maps the game's path; refuses folders
    if (!picture->file || !PlatGetFileSize(picture->file, &picture->size) ||
        !picture->ReadTo(PICTURE_HEADER_BYTES)) {
        return false;
    }
    const std::vector<uint8_t>& b = picture->bytes;
    const bool jpeg = b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8;
    return !jpeg || picture->ReadTo(picture->size);
}

// The file's header; false when it cannot be read or no decoder takes it.
bool ReadHeaderOfFile(const char* path, PictureFile* picture, PictureHeader* header) {
    if (!ReadStartOfFile(path, picture)) return false;
    return ReadPictureHeader(picture->bytes.data(), picture->bytes.size(), picture->size, header);
}

}  // namespace

static void StoreSides(const PictureHeader& header, int* width, int* height) {
    if (width) *width = static_cast<int>(header.width > INT32_MAX ? INT32_MAX : header.width);
    if (height) *height = static_cast<int>(header.height > INT32_MAX ? INT32_MAX : header.height);
}

bool PlatReadPictureSizeMemory(const uint8_t* data, size_t size, uint64_t fileSize, int* width,
                               int* height) {
    PictureHeader header;
    if (!ReadPictureHeader(data, size, fileSize, &header)) return false;
    StoreSides(header, width, height);
    return true;
}

bool PlatReadPictureSize(const char* path, int* width, int* height) {
    PictureFile picture;
    return ReadStartOfFile(path, &picture) &&
           PlatReadPictureSizeMemory(picture.bytes.data(), picture.bytes.size(), picture.size,
                                     width, height);
}

// A picture file read whole and decoded: what every load from a file goes
// through. The header first: a picture larger than the device takes is
// refused before the rest of the file is even read. False (the image empty)
// when it cannot be read or decoded.
static bool ReadAndDecode(const char* path, std::vector<uint8_t>* bytes, PlatImage* image) {
    *image = PlatImage{};
    PictureFile picture;
    PictureHeader header;
    if (!ReadHeaderOfFile(path, &picture, &header) || !FitsLargestTexture(header)) return false;
    if (!picture.ReadTo(picture.size)) return false;
    *bytes = std::move(picture.bytes);
    return PlatDecodeImageMemory(bytes->data(), bytes->size(), image);
}

void PlatFreeImage(PlatImage* image) {
    if (!image) return;
    delete[] image->pixels;
    *image = PlatImage{};
}

// ---------------------------------------------------------------------------
// Textures.

PlatTexture* PlatCreateTextureFromFile(const char* path) {
    if (!path) return nullptr;
    std::vector<uint8_t> bytes;
    PlatImage image;
    // Decoded once here, so that a file that cannot be drawn fails its load.
    if (!ReadAndDecode(path, &bytes, &image)) return nullptr;
    auto* texture = new (std::nothrow) PlatTexture{};
    if (texture) {
        texture->width = image.width;
        texture->height = image.height;
        texture->file = std::move(bytes);
    }
    PlatFreeImage(&image);
    return texture;
}

PlatTexture* PlatCreateTextureFromPixels(const uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0 || static_cast<uint32_t>(width) > MAX_IMAGE_SIDE ||
        static_cast<uint32_t>(height) > MAX_IMAGE_SIDE) {
        return nullptr;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* texture = new (std::nothrow) PlatTexture{};
    if (!texture) return nullptr;
    texture->pixels.reset(new (std::nothrow) uint32_t[count]);
    if (!texture->pixels) {
        delete texture;
        return nullptr;
    }
    std::memcpy(texture->pixels.get(), pixels, count * 4);
    texture->width = width;
    texture->height = height;
    return texture;
}

// The SDL textures of the uploads, which died with their renderer when its
// device has gone.
static void DropUploads(PlatTexture* texture) {
    const bool alive = SdlGenerationAlive(texture->generation);
    if (texture->sdl && alive) SDL_DestroyTexture(texture->sdl);
    texture->sdl = nullptr;
    for (SizedCopy& copy : texture->sized) {
        if (copy.sdl && alive) SDL_DestroyTexture(copy.sdl);
        copy = SizedCopy{};
    }
}

// A texture never drawn can be released on any thread; one that was drawn
// belongs to the main thread like its upload.
void PlatReleaseTexture(PlatTexture* texture) {
    if (!texture) return;
    DropUploads(texture);
    delete texture;
}

namespace {

// All-or-nothing alpha: with blend mode BLEND this is the alpha test
// (GREATEREQUAL ref; a ref of 0 lets every texel through).
uint32_t Thresholded(uint32_t p, uint32_t ref) {
    return (p >> 24) >= ref ? (p | 0xFF000000u) : (p & 0x00FFFFFFu);
}

// The texture's texels, thresholded at ref: width * height, rows from the top.
// Decoded from the file's bytes for this upload and freed after it.
struct Texels {
    std::unique_ptr<uint32_t[]> pixels;
    int width = 0, height = 0;

    bool Make(const PlatTexture* texture, uint32_t ref) {
        const size_t count =
            static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height);
        if (texture->pixels) {
            pixels.reset(new (std::nothrow) uint32_t[count]);
            if (!pixels) return false;
            for (size_t i = 0; i < count; ++i) pixels[i] = Thresholded(texture->pixels[i], ref);
        } else {
            PlatImage image;
            if (!PlatDecodeImageMemory(texture->file.data(), texture->file.size(), &image)) return false;
            pixels.reset(image.pixels);
            // The bytes are the ones that decoded at the load: the same size.
            if (image.width != texture->width || image.height != texture->height) return false;
            for (size_t i = 0; i < count; ++i) pixels[i] = Thresholded(pixels[i], ref);
        }
        width = texture->width;
        height = texture->height;
        return true;
    }
};

bool IsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// A texture for these pixels (rows of pitch bytes): on the software renderer a
// streaming texture is the very surface it draws from, so the pixels are
// written straight into it; elsewhere a static texture is filled from them.
// `fill` writes width x height texels into the rows it is given.
template <typename Fill>
SDL_Texture* MakeTexture(SDL_Renderer* renderer, int width, int height, Fill fill) {
    const bool software = IsSoftware(renderer);
    SDL_Texture* sdl = SDL_CreateTexture(
        renderer, SDL_PIXELFORMAT_ARGB8888,
        software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, width, height);
    if (!sdl) return nullptr;
    SDL_SetTextureScaleMode(sdl, SDL_ScaleModeNearest);
    bool filled = false;
    if (software) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(sdl, nullptr, &pixels, &pitch) == 0) {
            filled = fill(static_cast<uint8_t*>(pixels), pitch);
            SDL_UnlockTexture(sdl);
        }
    } else {
        std::unique_ptr<uint32_t[]> staging(
            new (std::nothrow) uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]);
        filled = staging && fill(reinterpret_cast<uint8_t*>(staging.get()), width * 4) &&
                 SDL_UpdateTexture(sdl, nullptr, staging.get(), width * 4) == 0;
    }
    if (!filled) {
        SDL_DestroyTexture(sdl);
        return nullptr;
    }
    return sdl;
}

// The uploads belong to this device and this threshold; anything made for
// another is dropped first.
bool UploadsFor(PlatTexture* texture, PlatDevice* device, uint32_t alphaRef) {
    if (!SdlDeviceRenderer(device)) return false;
    const uint64_t generation = SdlDeviceGeneration(device);
    if (texture->generation != generation || texture->uploadedRef != alphaRef) {
        DropUploads(texture);
        texture->generation = generation;
        texture->uploadedRef = alphaRef;
    }
    return true;
}

}  // namespace

SDL_Texture* SdlTextureFor(PlatTexture* texture, PlatDevice* device, uint32_t alphaRef) {
    if (!texture || !UploadsFor(texture, device, alphaRef)) return nullptr;
    if (texture->sdl) return texture->sdl;
    Texels texels;
    if (!texels.Make(texture, alphaRef)) return nullptr;
    texture->sdl = MakeTexture(SdlDeviceRenderer(device), texels.width, texels.height,
                               [&](uint8_t* rows, int pitch) {
                                   for (int y = 0; y < texels.height; ++y) {
                                       std::memcpy(rows + static_cast<size_t>(y) * pitch,
                                                   texels.pixels.get() + static_cast<size_t>(y) * texels.width,
                                                   static_cast<size_t>(texels.width) * 4);
                                   }
                                   return true;
                               });
    return texture->sdl;
}

// The copy is the picture scaled by SDL's own nearest scaler, the one its
// software renderer scales a copy with (SDL_BlitScaled of the whole picture
// onto the whole copy), and mirrored after the scaling as that renderer
// mirrors: so it holds the very pixels a scaled draw of this size would put
// on screen.
SDL_Texture* SdlSizedTextureFor(PlatTexture* texture, PlatDevice* device, uint32_t alphaRef,
                                int width, int height, bool mirrored) {
    if (!texture || width <= 0 || height <= 0 || static_cast<uint32_t>(width) > MAX_IMAGE_SIDE ||
        static_cast<uint32_t>(height) > MAX_IMAGE_SIDE || !UploadsFor(texture, device, alphaRef)) {
        return nullptr;
    }
    SizedCopy* slot = &texture->sized[0];
    for (SizedCopy& copy : texture->sized) {
        if (copy.sdl && copy.width == width && copy.height == height && copy.mirrored == mirrored) {
            copy.lastUse = ++texture->uses;
            return copy.sdl;
        }
        if (slot->sdl && (!copy.sdl || copy.lastUse < slot->lastUse)) slot = &copy;
    }

    Texels texels;
    if (!texels.Make(texture, alphaRef)) return nullptr;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        texels.pixels.get(), texels.width, texels.height, 32, texels.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (!picture) return nullptr;
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_Texture* sdl = MakeTexture(SdlDeviceRenderer(device), width, height, [&](uint8_t* rows, int pitch) {
        SDL_Surface* to =
            SDL_CreateRGBSurfaceWithFormatFrom(rows, width, height, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
        if (!to) return false;
        const bool scaled = SDL_BlitScaled(picture, nullptr, to, nullptr) == 0;
        SDL_FreeSurface(to);
        if (scaled && mirrored) {
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * pitch);
                for (int l = 0, r = width - 1; l < r; ++l, --r) std::swap(row[l], row[r]);
            }
        }
        return scaled;
    });
    SDL_FreeSurface(picture);
    if (!sdl) return nullptr;
    if (slot->sdl) SDL_DestroyTexture(slot->sdl);
    *slot = SizedCopy{sdl, width, height, mirrored, ++texture->uses};
    return sdl;
}
