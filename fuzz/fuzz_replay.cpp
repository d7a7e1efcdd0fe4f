// Feeds bytes to the replay reader. A file it takes must be whole in itself:
// runs in step order inside the step count, hashes on their interval, and
// written again by the writer it reads back the same. Then it is played on
// two small packs, as quelm-play-replay plays one: whatever start state and
// overrides it holds, the playback refuses them or steps on without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "characters/characters.h"
#include "match/sim.h"
#include "replay/match_replay.h"
#include "replay/replay_file.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

// Every clip of two frames, and a lone default clip without mirrored boxes.
struct Packs {
    AnimationClip clips[CLIP_COUNT];
    AnimationClip lone;
    Character full, small;
    Packs() {
        const FrameBox box{0.5f, 0.25f, 1.0f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f};
        for (int c = 0; c < CLIP_COUNT; ++c) {
            clips[c].frameCount = 2;
            clips[c].loopCount = c == CLIP_DEFAULT ? LOOP_FOREVER : 1;
            clips[c].frameTime = 0.05f;
            clips[c].boxes.assign(2, box);
            clips[c].mirroredBoxes.assign(2, box);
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

// Steps played of one input at most: enough to meet its overrides and hashes.
constexpr uint32_t PLAYED_STEPS = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Replay replay;
    std::string error;
    if (!ParseReplay(data, size, &replay, &error)) {
        Check(!error.empty());
        return 0;
    }
    Check(replay.steps <= REPLAY_MAX_STEPS);
    Check(replay.runs.empty() == (replay.steps == 0));
    for (size_t i = 0; i < replay.runs.size(); ++i) {
        Check(replay.runs[i].firstStep < replay.steps);
        if (i > 0) Check(replay.runs[i].firstStep > replay.runs[i - 1].firstStep);
    }
    Check(!replay.hashes.empty() || replay.steps == 0);
    for (const ReplayHash& h : replay.hashes) Check(h.step % REPLAY_HASH_INTERVAL == 0 && h.step <= replay.steps);

    // Written again, step by step as a match would write it.
    ReplayWriter writer;
    BeginReplay(&writer, replay.header, replay.start.data(), replay.start.size());
    size_t nextHash = 0;
    auto hashWhenDue = [&] {
        if (nextHash < replay.hashes.size() && replay.hashes[nextHash].step == writer.steps) {
            AddReplayHash(&writer, replay.hashes[nextHash++].hash);
        }
    };
    for (uint32_t step = 0; step < replay.steps; ++step) {
        hashWhenDue();
        if (const ReplayOverride* o = ReplayOverrideAt(replay, step)) {
            AddReplayOverride(&writer, o->bytes.data(), o->bytes.size());
        }
        AddReplayStep(&writer, ReplayInputsAt(replay, step));
    }
    hashWhenDue();
    FinishReplay(&writer, replay.outcome);

    Replay again;
    Check(ParseReplay(writer.bytes.data(), writer.bytes.size(), &again, &error));
    Check(again.steps == replay.steps && again.outcome == replay.outcome && again.start == replay.start);
    Check(again.hashes.size() == replay.hashes.size());
    for (uint32_t step = 0; step < replay.steps; ++step) {
        Check(ReplayInputsAt(again, step) == ReplayInputsAt(replay, step));
        const ReplayOverride* a = ReplayOverrideAt(again, step);
        const ReplayOverride* b = ReplayOverrideAt(replay, step);
        Check((a == nullptr) == (b == nullptr) && (!a || *a == *b));
    }

    // Played without its hashes, which no mutated file keeps: what is
    // played is every start state and override the reader lets through.
    static Packs packs;
    const Character* second = replay.header.sharedPack ? &packs.full : &packs.small;
    Replay unchecked = replay;
    unchecked.hashes.clear();
    ReplayPlayback playback;
    if (!StartPlayback(&playback, unchecked, ReplayConfig(replay.header, &packs.full, second), &error)) {
        Check(!error.empty());
        return 0;
    }
    while (playback.step < unchecked.steps && playback.step < PLAYED_STEPS) {
        if (!StepPlayback(&playback, nullptr, &error)) {
            Check(!error.empty());
            break;
        }
    }
    return 0;
}
