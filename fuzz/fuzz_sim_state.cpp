// Any bytes as a saved match state followed by steps' inputs: the reader must
// refuse what is no state without reading outside the bytes, and a state it
// accepts must write back to the very same bytes and step on without a fault,
// whatever clip, frame or box it names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "characters/characters.h"
#include "match/sim.h"

namespace {

// Two small packs: one with every clip of three frames, one with a lone
// default clip of one frame and no mirrored boxes.
struct Packs {
    AnimationClip clips[CLIP_COUNT];
    AnimationClip lone;
    Character full, small;
    Packs() {
        const FrameBox box{0.5f, 0.25f, 1.0f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f};
        for (int c = 0; c < CLIP_COUNT; ++c) {
            clips[c].frameCount = 3;
            clips[c].loopCount = c == CLIP_DEFAULT ? LOOP_FOREVER : 1;
            clips[c].frameTime = 0.05f;
            clips[c].boxes.assign(3, box);
            clips[c].mirroredBoxes.assign(3, box);
            full.clips[c] = &clips[c];
        }
        full.clipFlags = FLAG_ATTACK | FLAG_ATTACKHIGH | FLAG_ATTACKMED | FLAG_ATTACKLOW | FLAG_DAMAGE;
        lone.frameCount = 1;
        lone.loopCount = LOOP_FOREVER;
        lone.frameTime = 1.0f;
        lone.boxes.assign(1, box);
        small.clips[CLIP_DEFAULT] = &lone;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Packs packs;
    const size_t stateBytes = SimStateBytes();
    if (size < stateBytes) {
        SimState state;
        if (ReadSimState(data, size, state)) std::abort();  // too short can be no state
        return 0;
    }
    SimState state;
    if (!ReadSimState(data, stateBytes, state)) return 0;
    std::vector<uint8_t> again(stateBytes);
    WriteSimState(state, again.data());
    if (std::memcmp(again.data(), data, stateBytes) != 0) std::abort();

    SimConfig config;
    config.gravity = 2.45f;
    config.airControl = 0.5f;
    config.playMode = (data[0] & 1) ? PLAYMODE_COMPUTER : PLAYMODE_LOCAL;
    config.packs[0] = &packs.full;
    config.packs[1] = (data[1] & 1) ? &packs.small : &packs.full;
    config.mouseFighter = data[2] % 3;
    for (size_t at = stateBytes; at + 2 * SIM_INPUT_BYTES <= size; at += 2 * SIM_INPUT_BYTES) {
        const SimInput inputs[2] = {ReadSimInput(data + at), ReadSimInput(data + at + SIM_INPUT_BYTES)};
        SimEvents events;
        StepSim(state, config, inputs, &events);
        ComputerInput(state, config);
        HashSimState(state);
    }
    return 0;
}
