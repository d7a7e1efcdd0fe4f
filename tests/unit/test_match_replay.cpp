// Matches journalled into "Replays" on the stub's real files, and played
// again: every hash holds, a changed input or a changed pack is found, the
// folder keeps the latest twenty of its own names, and a file that cannot be
// written costs one trace line and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "../golden/journal_script.h"
#include "match/sim.h"
#include "platform/stub/stub.h"
#include "replay/match_replay.h"

namespace fs = std::filesystem;
using journal::Held;
using journal::Pack;
using journal::ScriptedPlayer;

namespace {

// Tests share one config and the global replayRecorder. Play steps a match and records it as it
// goes, the test reads the file back with ReadReplayFile, and Verify steps the recording again
// until a check fails or its last step is reached. File paths are relative, so the folder entered
// in SetUp has to stay entered until the recorder has let go of its file.
class MatchReplay : public testing::Test {
protected:
    void SetUp() override {
        StubReset();
        // The recorder is global, so it starts from a fresh value here instead of what the
        // previous test left in it.
        replayRecorder = ReplayRecorder{};
        ASSERT_TRUE(folder.Enter("quelm-replay"));
        config.gravity = 2.45f;
        config.airControl = 0.5f;
        config.playMode = PLAYMODE_COMPUTER;
        config.packs[0] = &full.character;
        config.packs[1] = &part.character;
        const KeyBindings one = {30, 31, 32, 33, 34, 35, 36, 37, 38};
        // Key 35 is also the sixth key of the first set, so one physical key is bound for both
        // players.
        const KeyBindings two = {35, 40, 41, 42, 43, 44, 45, 46, 47};  // shares one key
        config.keys[0] = one;
        config.keys[1] = two;
    }
    void TearDown() override {
        // A test may stop without ending its recording, which leaves the file open. It has to be
        // closed before the recorder is overwritten, or the handle would be lost, and before the
        // folder is left.
        if (replayRecorder.file) PlatCloseFile(replayRecorder.file);
        replayRecorder = ReplayRecorder{};
        folder.Leave();
    }

    ReplayHeader Header(uint64_t seed) {
        const std::string packs[2] = {"Full", "Part"};
        const std::string players[2] = {"Ann", "Computer"};
        return MakeReplayHeader(config, seed, ReplayMode::Computer, packs, players);
    }

    // A whole match as the shell plays one: scripted fighter 1, the
    // computer's fighter 2, now and then a change from outside, journalled.
    std::vector<SimInput> Play(uint64_t seed, int steps, const std::string& stamp) {
        SimState state;
        ResetSim(state, config, seed);
        BeginReplayRecording(Header(seed), state, stamp);
        ScriptedPlayer player(seed, true);
        std::vector<SimInput> played;
        // Kept outside the loop, so fields that are not set below stay at their defaults in every
        // override.
        SimOverride change;
        for (int s = 0; s < steps; ++s) {
            // The first override comes before step 149, then one before every 150th step after it.
            // A run of 1000 steps has six: 149, 299, 449, 599, 749 and 899. The flag alternates, 0
            // at 149 and 1 at 299, so successive overrides differ in more than the fighter.
            if (s % 150 == 149) {
                change.fighter2 = state.fighters[1];
                change.fighter2.positionX = -state.fighters[1].positionX;
                change.fighter2HitsCostHealth = s % 300 == 149 ? 0 : 1;
                ApplySimOverride(state, config, change);
                // Recorded before the step it precedes, in the same order as it was applied.
                // Recorded after RecordReplayStep, it would belong to the next step and the
                // playback would drift from the match.
                RecordReplayOverride(change);
            }
            const Held held = player.Next();
            SimInput inputs[2];
            inputs[0].buttons = static_cast<uint16_t>(held.bindings | (held.damageKey ? SIM_BUTTON_DAMAGE : 0));
            inputs[0].mouseDx = held.mouseDx;
            inputs[0].mouseDy = held.mouseDy;
            // The computer chooses from the state, so this has to follow the override and come
            // before StepSim moves the state on.
            inputs[1] = ComputerInput(state, config);
            StepSim(state, config, inputs, nullptr);
            // Takes the inputs that went into the step together with the state that came out of
            // it, so it can only follow StepSim.
            RecordReplayStep(inputs, state);
            played.push_back(inputs[0]);
        }
        EndReplayRecording(ReplayOutcome::Quit);
        return played;
    }

    // Plays the replay to its end; the reason it stopped, "" when it ran whole.
    std::string Verify(const Replay& replay, const SimConfig& with) {
        ReplayPlayback playback;
        std::string error;
        if (!StartPlayback(&playback, replay, with, &error)) return error;
        while (playback.step < replay.steps) {
            if (!StepPlayback(&playback, nullptr, &error)) return error;
        }
        return "";
    }

    // Directory order is unspecified, so the names are sorted to let tests rely on positions.
    static std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator("Replays")) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    RunFolder folder;
    // The config holds pointers to the characters inside these two packs, so they must outlive
    // every use of it.
    Pack full{journal::FullShapes(), 0.0f};
    Pack part{journal::PartShapes(), 0.1f};
    SimConfig config;
};

}  // namespace

// A shared match plays under the shared rules: each player's mouse and
// damage key are that player's own. Its replay says so, and plays again
// under them whichever side recorded it; under one machine's rules the
// client's mouse would do nothing and the first hash would differ.
TEST_F(MatchReplay, ASharedMatchPlaysAgainUnderTheSharedRules) {
    config.playMode = PLAYMODE_LOCAL;
    config.rules = SIM_RULES_SHARED;
    for (ReplayMode mode : {ReplayMode::SharedServer, ReplayMode::SharedClient}) {
        SCOPED_TRACE(static_cast<int>(mode));
        SimState state;
        ResetSim(state, config, 5);
        const std::string packs[2] = {"Full", "Part"};
        const std::string players[2] = {"Ann", "Bo"};
        BeginReplayRecording(MakeReplayHeader(config, 5, mode, packs, players), state, "20270104-130000");
        for (int s = 0; s < 2 * static_cast<int>(REPLAY_HASH_INTERVAL); ++s) {
            // Player 1's inputs stay at their defaults, so only player 2's mouse and damage key
            // can tell the two sets of rules apart. The mouse runs from -3 to 3 across and from -2
            // to 2 down, in cycles of 7 and 5 steps.
            SimInput inputs[2];
            inputs[1].mouseDx = static_cast<int16_t>(s % 7 - 3);
            inputs[1].mouseDy = static_cast<int16_t>(s % 5 - 2);
            if (s % 40 == 10) inputs[1].buttons = SIM_BUTTON_DAMAGE;
            StepSim(state, config, inputs, nullptr);
            RecordReplayStep(inputs, state);
        }
        EndReplayRecording(ReplayOutcome::Quit);
        Replay replay;
        std::string error;
        // Both modes record under the same stamp, so the second dated file gets a suffix.
        // LAST_REPLAY is the match just ended in either pass.
        ASSERT_TRUE(ReadReplayFile(LAST_REPLAY, &replay, &error)) << error;
        EXPECT_EQ(replay.header.mode, mode);
        const SimConfig again = ReplayConfig(replay.header, &full.character, &part.character);
        EXPECT_EQ(again.rules, SIM_RULES_SHARED);
        EXPECT_EQ(Verify(replay, again), "");
        SimConfig oneMachine = again;
        oneMachine.rules = SIM_RULES_ONE_MACHINE;
        EXPECT_EQ(Verify(replay, oneMachine), "the state after step 60 differs from the recording's");
    }
}

TEST_F(MatchReplay, AJournalledMatchPlaysAgainToEveryHash) {
    Play(11, 1000, "20270104-120000");
    EXPECT_TRUE(Stub().traces.empty());
    Replay replay;
    std::string error;
    ASSERT_TRUE(ReadReplayFile("Replays\\match-20270104-120000.qsr", &replay, &error)) << error;
    EXPECT_EQ(replay.steps, 1000u);
    EXPECT_EQ(replay.outcome, ReplayOutcome::Quit);
    // One hash for each whole interval and one more: with 60 steps between hashes, 1000 / 60 + 1 =
    // 17.
    EXPECT_EQ(replay.hashes.size(), 1000u / REPLAY_HASH_INTERVAL + 1);
    EXPECT_EQ(replay.overrides.size(), 6u);
    EXPECT_EQ(replay.header.packs[1].simHash, HashPackSimData(part.character));
    EXPECT_EQ(Verify(replay, ReplayConfig(replay.header, &full.character, &part.character)), "");

    // "last" is the same match.
    Replay last;
    ASSERT_TRUE(ReadReplayFile(LAST_REPLAY, &last, &error)) << error;
    EXPECT_EQ(last.steps, replay.steps);
    EXPECT_EQ(last.hashes.back().hash, replay.hashes.back().hash);

    // A pack whose data differs, or one input changed, is found at the
    // first hash after it.
    EXPECT_EQ(Verify(replay, ReplayConfig(replay.header, &full.character, &full.character)),
              "the state after step 60 differs from the recording's");
    Replay changed = replay;
    // A run is a stretch of steps with the same inputs, so flipping a bit in one changes every
    // step it covers. Starting past step 400 shows that the earlier hashes still hold.
    const auto run = std::find_if(changed.runs.begin(), changed.runs.end(),
                                  [](const ReplayRun& r) { return r.firstStep > 400; });
    ASSERT_NE(run, changed.runs.end());
    run->inputs.player[0][0] ^= 0x20;  // right held, or not
    // Steps count from 0, and the hash after step 420 covers steps 0 to 419. A run starting at 419
    // gives 419 / 60 + 1 = 7, so 420. One starting at 420 is first seen by the hash after 480.
    const uint32_t at = run->firstStep;
    const std::string expect = "the state after step " +
                               std::to_string((at / REPLAY_HASH_INTERVAL + 1) * REPLAY_HASH_INTERVAL) +
                               " differs from the recording's";
    EXPECT_EQ(Verify(changed, ReplayConfig(replay.header, &full.character, &part.character)), expect);

    // The match starts from the state recorded, checked by the first hash.
    ASSERT_EQ(replay.start.size(), SimStateBytes());
    Replay moved = replay;
    // The value stays an ordinary number, so the start state is accepted and only its hash gives
    // the change away.
    moved.start[0] ^= 0x01;  // fighter 1's place, a bit of it
    EXPECT_EQ(Verify(moved, ReplayConfig(moved.header, &full.character, &part.character)),
              "the match starts from another state than the recording's");
    Replay wild = replay;
    // Four bytes of 0xFF are a NaN float in either byte order. The expected message differs from
    // the one above because this state is refused for its contents, not for its hash.
    std::fill(wild.start.begin(), wild.start.begin() + 4, 0xFF);  // not a number
    EXPECT_EQ(Verify(wild, ReplayConfig(wild.header, &full.character, &part.character)),
              "the start state is not one this build's step can take");
}

TEST_F(MatchReplay, TheFileOfAMatchStillPlayingReadsUpToItsLastSecond) {
    SimState state;
    ResetSim(state, config, 5);
    BeginReplayRecording(Header(5), state, "20270104-120000");
    // Hashes fall after steps 60 and 120, so the last 30 of the 150 steps have none and are
    // dropped on reading. The input changes at step 70, so the second run is cut short at 120 and
    // must still play back.
    for (int s = 0; s < 150; ++s) {
        SimInput inputs[2];
        inputs[0].buttons = static_cast<uint16_t>(s < 70 ? SIM_BUTTON_RIGHT : SIM_BUTTON_UP);
        StepSim(state, config, inputs, nullptr);
        RecordReplayStep(inputs, state);
    }
    // No end: as a crash leaves it.
    Replay replay;
    std::string error;
    // The recorder still holds the file open here; TearDown closes it.
    ASSERT_TRUE(ReadReplayFile("Replays\\match-20270104-120000.qsr", &replay, &error)) << error;
    EXPECT_EQ(replay.outcome, ReplayOutcome::Unfinished);
    EXPECT_EQ(replay.steps, 120u);
    EXPECT_EQ(Verify(replay, ReplayConfig(replay.header, &full.character, &part.character)), "");
}

TEST_F(MatchReplay, OverridesCodeOnlyWhatChanged) {
    SimOverride before;
    SimOverride moved = before;
    moved.fighter2.positionX = 0.25f;
    SimOverride everything;
    everything.fighter2 = SimFighter{1, 2, 3, 4, 5, 3, 7, 1, 1, 1, 0, 2, 1, 4, 1};
    everything.fighter2Active = 1;
    everything.fighter1HitsCostHealth = 0;
    everything.fighter2HitsCostHealth = 0;
    everything.packMirrored2 = 1;
    struct Case {
        const char* what;
        SimOverride change;
        size_t most;  // bytes at most
    };
    // The code is a 7-byte mask with one bit for each byte of the form, followed by the bytes that
    // differ. Nothing changed leaves the mask alone, 7 bytes; one float adds at most 4, making 11.
    for (const Case& c : {Case{"nothing", before, 7}, Case{"a position", moved, 11},
                          Case{"everything", everything, REPLAY_MAX_OVERRIDE}}) {
        uint8_t bytes[REPLAY_MAX_OVERRIDE];
        const size_t n = EncodeSimOverride(c.change, before, bytes);
        EXPECT_LE(n, c.most) << c.what;
        SimOverride back;
        ASSERT_TRUE(DecodeSimOverride(bytes, n, before, &back)) << c.what;
        uint8_t again[REPLAY_MAX_OVERRIDE];
        // Coding the decoded override against the one it came from compares them byte by byte: an
        // empty mask means the round trip lost nothing.
        EXPECT_EQ(EncodeSimOverride(back, c.change, again), 7u) << c.what;  // no byte differs
        // One byte short, one too many: no override.
        EXPECT_FALSE(DecodeSimOverride(bytes, n - 1, before, &back)) << c.what;
        bytes[n] = 0;
        EXPECT_FALSE(DecodeSimOverride(bytes, n + 1, before, &back)) << c.what;
    }
    // Bit 7 of mask byte 6 is 6 * 8 + 7 = 55, while the last byte of the form is number 50.
    const uint8_t pastTheForm[7] = {0, 0, 0, 0, 0, 0, 0x80};  // bit 55 of a 51-byte form
    SimOverride back;
    EXPECT_FALSE(DecodeSimOverride(pastTheForm, sizeof pastTheForm, before, &back));
}

TEST_F(MatchReplay, AnOverrideTheStepCannotTakeStopsThePlayback) {
    // 200 steps hold exactly one override, the one before step 149, which is the step the message
    // names.
    Play(3, 200, "20270104-120000");
    Replay replay;
    std::string error;
    ASSERT_TRUE(ReadReplayFile(LAST_REPLAY, &replay, &error)) << error;
    ASSERT_FALSE(replay.overrides.empty());
    // The first override's clip index made 200: no clip has it.
    SimOverride wild;
    wild.fighter2.clipIndex = 200;
    uint8_t bytes[REPLAY_MAX_OVERRIDE];
    // An override is coded against the one before it. The first has none, so a default one stands
    // in.
    const size_t n = EncodeSimOverride(wild, SimOverride{}, bytes);
    replay.overrides[0].bytes.assign(bytes, bytes + n);
    EXPECT_EQ(Verify(replay, ReplayConfig(replay.header, &full.character, &part.character)),
              "the override before step 149 is malformed");
}

TEST_F(MatchReplay, TheFolderKeepsTheLatestOfItsOwnNames) {
    fs::create_directory("Replays");
    // The contents are no replay at all, so what is kept or removed can only be decided without
    // reading the files.
    auto touch = [](const std::string& name) { std::ofstream("Replays/" + name) << "x"; };
    for (int i = 0; i < 25; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "match-20270101-%06d.qsr", 100000 + i);
        touch(name);
    }
    // Near misses of the recorder's own names: a stamp too short, an extra extension, a suffix of
    // 1 where real ones start at 2, and a capital M. Several would sort among the oldest and be
    // the first to go if the match were loose.
    const char* foreign[] = {"notes.txt", "match-2027.qsr", "match-20270101-100000.qsr.bak",
                             "match-20270101-100000-1.qsr", "Match-20260101-100000.qsr"};
    for (const char* name : foreign) touch(name);

    Play(1, 10, "20270102-080000");
    Play(1, 10, "20270102-080000");  // the same second: a suffix
    std::vector<std::string> names = Listing();
    for (const char* name : foreign) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    std::vector<std::string> dated;
    // A dated name without a suffix is 25 characters long. The foreign name ending in -1.qsr
    // passes the prefix, length and extension tests, so the list has to exclude it.
    for (const std::string& n : names)
        if (n.rfind("match-2027010", 0) == 0 && n.size() >= 25 && n.substr(n.size() - 4) == ".qsr" &&
            std::find(std::begin(foreign), std::end(foreign), n) == std::end(foreign))
            dated.push_back(n);
    ASSERT_EQ(dated.size(), static_cast<size_t>(REPLAYS_KEPT));
    // 25 files and two recordings make 27. Keeping 20 removes 100000 to 100006.
    EXPECT_EQ(dated.front(), "match-20270101-100007.qsr");  // the oldest seven went
    // '-' sorts before '.', so the suffixed file comes ahead of the plain one although it was
    // recorded second.
    EXPECT_EQ(dated[REPLAYS_KEPT - 2], "match-20270102-080000-2.qsr");
    EXPECT_EQ(dated.back(), "match-20270102-080000.qsr");
    EXPECT_NE(std::find(names.begin(), names.end(), "last.qsr"), names.end());
}

TEST_F(MatchReplay, AFileThatCannotBeWrittenCostsOneTraceLine) {
    struct Case {
        const char* what;
        const char* failingPath;
        const char* failingCall;
        bool datedKept;
    };
    const Case cases[] = {
        {"no folder", "Replays", nullptr, false},
        {"no file", "Replays\\match-20270104-120000.qsr", nullptr, false},
        {"a write", nullptr, "WriteFile", false},
        {"no last", LAST_REPLAY, nullptr, true},
        {"last not put in place", nullptr, "CommitReplacement", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the failures and traces of the case before, so the count of one trace below
        // belongs to this case alone. The recorder is not reset, so each case also shows that a
        // failed recording does not block the next.
        StubReset();
        // An old dated file would push this recording to a suffixed name and be read below in its
        // place.
        fs::remove_all("Replays");
        if (c.failingPath) Stub().failPaths.insert(c.failingPath);
        if (c.failingPath && std::string(c.failingPath) == "Replays\\match-20270104-120000.qsr") {
            // A taken name makes the recorder try suffixes from 2 up, so those paths must fail as
            // well for the case to leave it no file.
            for (int k = 2; k <= 9; ++k)
                Stub().failPaths.insert("Replays\\match-20270104-120000-" + std::to_string(k) + ".qsr");
        }
        // WriteFile fails on its third call, once some of the file is already written;
        // CommitReplacement fails on its first.
        if (c.failingCall) Stub().failNth[c.failingCall] = {std::string(c.failingCall) == "WriteFile" ? 3 : 1};
        const std::vector<SimInput> played = Play(9, 300, "20270104-120000");
        EXPECT_EQ(played.size(), 300u);  // the match went on
        ASSERT_EQ(Stub().traces.size(), 1u);
        EXPECT_EQ(Stub().traces[0].caption, "REPLAY");
        EXPECT_NE(Stub().traces[0].text.find("the match is not recorded"), std::string::npos)
            << Stub().traces[0].text;
        Replay replay;
        std::string error;
        const bool dated = ReadReplayFile("Replays\\match-20270104-120000.qsr", &replay, &error);
        // A file cut short by a failed write may still read as an unfinished match, so reading it
        // is not enough: the outcome must be Quit for it to count as kept.
        EXPECT_EQ(dated && replay.outcome == ReplayOutcome::Quit, c.datedKept) << error;
        EXPECT_EQ(replay.steps == 300u, c.datedKept);
        EXPECT_TRUE(Stub().misuse.empty()) << Stub().misuse.front();
    }
}
