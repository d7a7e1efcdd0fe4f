// The canonical little-endian forms of an input and a state, and their hashes.
// One list of fields (VisitState) serves the writer, the reader and the size,
// so the three cannot disagree.
#include <cmath>
#include <cstring>

#include "characters/characters.h"
#include "match/sim.h"

namespace {

// Appends each value low byte first, whatever the machine's own byte order. With a null target it
// stores nothing and only counts, which is how CanonicalSize measures the form.
class Writer {
public:
    explicit Writer(uint8_t* out) : out_(out) {}
    void U8(const uint8_t& v) { Put(v, 1); }
    void U32(const uint32_t& v) { Put(v, 4); }
    void I32(const int32_t& v) { Put(static_cast<uint32_t>(v), 4); }
    void U64(const uint64_t& v) { Put(v, 8); }
    void F32(const float& v) {
        // The bit pattern is copied, not the value converted, so a float comes back exactly and
        // -0.0 stays distinct from 0.0.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Put(bits, 4);
    }
    size_t Size() const { return size_; }

private:
    void Put(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            if (out_ != nullptr) out_[size_] = static_cast<uint8_t>(v >> (8 * i));
            ++size_;
        }
    }
    uint8_t* out_;
    size_t size_ = 0;
};

// Mirrors Writer's calls but takes its fields by non-const reference to fill them. It does no
// bounds check, so the caller must first make sure that the buffer holds the whole form.
class Reader {
public:
    explicit Reader(const uint8_t* in) : in_(in) {}
    void U8(uint8_t& v) { v = static_cast<uint8_t>(Get(1)); }
    void U32(uint32_t& v) { v = static_cast<uint32_t>(Get(4)); }
    void I32(int32_t& v) { v = static_cast<int32_t>(static_cast<uint32_t>(Get(4))); }
    void U64(uint64_t& v) { v = Get(8); }
    void F32(float& v) {
        const uint32_t bits = static_cast<uint32_t>(Get(4));
        std::memcpy(&v, &bits, 4);
    }

private:
    uint64_t Get(int bytes) {
        uint64_t v = 0;
        // Widened before the shift, because U64 shifts by up to 56 bits, more than an int can
        // take. The bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 300.
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in_[at_++]) << (8 * i);
        return v;
    }
    const uint8_t* in_;
    size_t at_ = 0;
};

// The order here is the byte layout, 47 bytes a fighter. Swapping two fields of the same width
// keeps the size, so older bytes would still pass the size check but land in the wrong fields. The
// reserved byte is left out.
template <class V, class F>
void VisitFighter(V& v, F& f) {
    v.F32(f.positionX), v.F32(f.positionY), v.F32(f.velocityX), v.F32(f.velocityY);
    v.F32(f.health), v.U32(f.clipIndex), v.F32(f.clipStartTime), v.U8(f.facingLeft);
    v.U8(f.hasBox), v.U8(f.boxMirrored), v.U32(f.boxClip), v.U32(f.boxFrame);
    v.I32(f.shownClip), v.U32(f.shownFrame);
}

// S is deduced as const for writing and as mutable for reading. The total is 2 * 47 for the
// fighters, 32 * 12 for the obstacles and 46 for the rest: 524 bytes. A new state field must be
// added here, or it is neither saved nor hashed.
template <class V, class S>
void VisitState(V& v, S& s) {
    for (auto& f : s.fighters) VisitFighter(v, f);
    for (auto& o : s.obstacles) v.F32(o.positionX), v.F32(o.positionY), v.F32(o.halfSize);
    v.F32(s.currentTime), v.F32(s.previousTime), v.F32(s.lastSpawnTime), v.F32(s.spawnInterval);
    v.F32(s.backgroundScroll), v.F32(s.decisionTimer), v.I32(s.aiChoice), v.U32(s.frame);
    v.U64(s.rng);
    v.U8(s.packMirrored[0]), v.U8(s.packMirrored[1]), v.U8(s.fighter2Active);
    v.U8(s.fighter1HitsCostHealth), v.U8(s.fighter2HitsCostHealth), v.U8(s.paused);
}

size_t CanonicalSize() {
    Writer counter(nullptr);
    const SimState blank;
    VisitState(counter, blank);
    return counter.Size();
}

bool Flag(uint8_t v) { return v <= 1; }

// Arbitrary bytes can decode to NaN or infinity, so each float is tested before the indices and
// flags.
bool FighterValid(const SimFighter& f) {
    const float fields[] = {f.positionX, f.positionY, f.velocityX, f.velocityY, f.health, f.clipStartTime};
    for (float x : fields)
        if (!std::isfinite(x)) return false;
    // -1 is accepted for shownClip alone, as its "nothing yet" value; clipIndex and boxClip must
    // name a clip even when hasBox is 0.
    return f.clipIndex < CLIP_COUNT && Flag(f.facingLeft) && Flag(f.hasBox) && Flag(f.boxMirrored) &&
           f.boxClip < CLIP_COUNT && f.shownClip >= -1 && f.shownClip < CLIP_COUNT;
}

bool StateValid(const SimState& s) {
    for (const SimFighter& f : s.fighters)
        if (!FighterValid(f)) return false;
    for (const SimObstacle& o : s.obstacles)
        if (!std::isfinite(o.positionX) || !std::isfinite(o.positionY) || !std::isfinite(o.halfSize))
            return false;
    const float times[] = {s.currentTime, s.previousTime, s.lastSpawnTime, s.spawnInterval,
                           s.backgroundScroll, s.decisionTimer};
    for (float x : times)
        if (!std::isfinite(x)) return false;
    return s.aiChoice >= -1 && s.aiChoice <= 1 && Flag(s.packMirrored[0]) && Flag(s.packMirrored[1]) &&
           Flag(s.fighter2Active) && Flag(s.fighter1HitsCostHealth) && Flag(s.fighter2HitsCostHealth) &&
           Flag(s.paused);
}

// 64-bit FNV-1a.
class Hash {
public:
    void Bytes(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            value_ ^= p[i];
            value_ *= 1099511628211ull;
        }
    }
    void U32(uint32_t v) {
        // Split by shifts rather than read from memory, so the hash is the same on machines of
        // either byte order.
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        Bytes(b, 4);
    }
    void F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ull;
};

void HashBoxes(Hash& h, const std::vector<FrameBox>& boxes) {
    // The count goes in first to mark where a list ends: two plain boxes and one mirrored must not
    // hash like one plain and two mirrored.
    h.U32(static_cast<uint32_t>(boxes.size()));
    for (const FrameBox& b : boxes) {
        const float edges[] = {b.attackX1, b.attackY1, b.attackX2, b.attackY2,
                               b.bodyX1,   b.bodyY1,   b.bodyX2,   b.bodyY2};
        for (float e : edges) h.F32(e);
    }
}

}  // namespace

void WriteSimInput(const SimInput& input, uint8_t out[SIM_INPUT_BYTES]) {
    // Negative motion travels as two's complement: a mouseDx of -2 becomes 0xFFFE, stored as FE
    // FF, and ReadSimInput's cast to int16_t restores -2.
    const uint16_t words[3] = {input.buttons, static_cast<uint16_t>(input.mouseDx),
                               static_cast<uint16_t>(input.mouseDy)};
    for (int i = 0; i < 3; ++i) {
        out[2 * i] = static_cast<uint8_t>(words[i]);
        out[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

SimInput ReadSimInput(const uint8_t in[SIM_INPUT_BYTES]) {
    uint16_t words[3];
    for (int i = 0; i < 3; ++i) words[i] = static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    SimInput input;
    input.buttons = words[0];
    input.mouseDx = static_cast<int16_t>(words[1]);
    input.mouseDy = static_cast<int16_t>(words[2]);
    return input;
}

size_t SimStateBytes() {
    // Measured on the first call and kept, since the size does not depend on the values.
    static const size_t size = CanonicalSize();
    return size;
}

void WriteSimState(const SimState& state, uint8_t* out) {
    Writer writer(out);
    VisitState(writer, state);
}

bool ReadSimState(const uint8_t* in, size_t size, SimState& out) {
    if (in == nullptr || size != SimStateBytes()) return false;
    // Decoded into a local first, so a refused snapshot leaves the caller's state untouched. The
    // reserved bytes, which the form lacks, keep their zero defaults.
    SimState read;
    Reader reader(in);
    VisitState(reader, read);
    if (!StateValid(read)) return false;
    out = read;
    return true;
}

uint64_t HashSimState(const SimState& state) {
    uint8_t bytes[1024];
    // Guards the fixed buffer: if SimState outgrows it, the build stops instead of the write
    // running past the end.
    static_assert(sizeof(SimState) <= sizeof bytes, "the canonical form is no larger than the state");
    WriteSimState(state, bytes);
    Hash h;
    // Only the bytes written are hashed; the rest of the buffer is uninitialised.
    h.Bytes(bytes, SimStateBytes());
    return h.Value();
}

uint64_t HashPackSimData(const Character& character) {
    Hash h;
    h.U32(character.clipFlags);
    for (int c = 0; c < CLIP_COUNT; ++c) {
        const AnimationClip* clip = character.clips[c];
        if (clip == nullptr) {
            // An absent clip still leaves a mark, so the same clip in a different slot gives a
            // different hash.
            h.U32(0);
            continue;
        }
        h.U32(1);
        h.U32(clip->frameCount);
        h.U32(clip->loopCount);
        h.F32(clip->frameTime);
        HashBoxes(h, clip->boxes);
        HashBoxes(h, clip->mirroredBoxes);
    }
    return h.Value();
}
