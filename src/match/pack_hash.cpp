// The hash of a pack's simulation data: what two machines must hold alike
// for one step to give one outcome on both (clip timing and boxes), not its
// pictures or sounds.
#include <cstring>

#include "characters/characters.h"
#include "match/sim.h"

namespace {

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

void Mix(uint64_t& hash, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        hash ^= (value >> (8 * i)) & 0xFFu;
        hash *= FNV_PRIME;
    }
}

void MixFloat(uint64_t& hash, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Mix(hash, bits);
}

}  // namespace

uint64_t HashPackSimData(const Character& character) {
    uint64_t hash = FNV_OFFSET;
    Mix(hash, character.clipFlags);
    for (int clip = 0; clip < CLIP_COUNT; ++clip) {
        const AnimationClip* c = character.clips[clip];
        Mix(hash, c != nullptr ? 1u : 0u);
        if (c == nullptr) continue;
        Mix(hash, c->frameCount);
        Mix(hash, c->loopCount);
        MixFloat(hash, c->frameTime);
        Mix(hash, static_cast<uint32_t>(c->boxes.size()));
        for (const FrameBox& box : c->boxes) {
            for (float value : {box.attackX1, box.attackY1, box.attackX2, box.attackY2, box.bodyX1,
                                box.bodyY1, box.bodyX2, box.bodyY2})
                MixFloat(hash, value);
        }
    }
    return hash;
}
