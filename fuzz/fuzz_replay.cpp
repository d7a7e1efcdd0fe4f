// Feeds bytes to the replay reader. A file it takes must be whole in itself:
// runs in step order inside the step count, hashes on their interval, and
// written again by the writer it reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "replay/replay_file.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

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
    return 0;
}
