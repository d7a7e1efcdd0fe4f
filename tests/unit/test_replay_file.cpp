// The replay file: what the writer streams reads back step for step, a file
// cut anywhere is refused or read as a match cut short, and the reader
// refuses every malformed record with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace {

// The negative playMode, the hash of all ones and the empty name make a lost sign, a narrowed
// field or a mishandled zero length show up in ExpectSameHeader. HeaderBytes starts from the same
// header, and the refusal test patches it at fixed offsets, so a field added before the first
// pack's name moves those offsets.
ReplayHeader SampleHeader() {
    ReplayHeader h;
    h.rulesVersion = 7;
    h.mode = ReplayMode::NetworkClient;
    h.playMode = -1;
    h.seed = 0x0123456789ABCDEFull;
    h.gravityBits = 0x3DCCCCCDu;     // 0.1f
    h.airControlBits = 0x80000001u;  // a negative denormal: bits, not a value
    h.mouseFighter = 2;
    h.sharedPack = true;
    h.packs[0] = {"Ken", 0x1111222233334444ull};
    h.packs[1] = {"Strider", 0xFFFFFFFFFFFFFFFFull};
    h.playerNames[0] = "";
    h.playerNames[1] = "Zoë";
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < REPLAY_BINDINGS; ++i) h.bindings[p][i] = static_cast<uint8_t>(p * 100 + i * 7);
    return h;
}

// Builds the canonical bytes of one step: for each player, buttons at 0, dx at 2 and dy at 4, two
// bytes each, low byte first. Player 1's dy and player 2's dx are not set here and keep what
// ReplayInputs starts with, so comparisons count on that start being fixed.
ReplayInputs Inputs(uint16_t buttons1, int16_t dx1, uint16_t buttons2 = 0, int16_t dy2 = 0) {
    ReplayInputs in;
    auto put = [](uint8_t* p, uint16_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    };
    put(in.player[0], buttons1);
    put(in.player[0] + 2, static_cast<uint16_t>(dx1));
    put(in.player[1], buttons2);
    put(in.player[1] + 4, static_cast<uint16_t>(dy2));
    return in;
}

// A deterministic stand-in for the state's hash after `step` steps.
uint64_t FakeHash(uint32_t step) { return 0x9E3779B97F4A7C15ull * (step + 1); }

// Steps the writer like a match: the hash when due, then the step.
void Step(ReplayWriter* w, const ReplayInputs& in) {
    // The writer's count of steps is also the number of the step about to be added, so the hash
    // describes the state before that step. The reader refuses steps whose hash has not come
    // first.
    if (ReplayHashDue(*w)) AddReplayHash(w, FakeHash(w->steps));
    AddReplayStep(w, in);
}

void Finish(ReplayWriter* w, ReplayOutcome outcome) {
    // A match that ends right on a hash step still owes that hash, since no further Step call will
    // add it. With 60 steps between hashes, 600 steps give hashes at 0, 60 and so on to 600,
    // eleven in all; without the last one the reader reports it missing.
    if (ReplayHashDue(*w)) AddReplayHash(w, FakeHash(w->steps));
    FinishReplay(w, outcome);
}

// A match whose inputs change in every way the format codes: held keys,
// mouse motion, a run of 200 steps, and fighter 2 overridden now and then.
struct Played {
    std::vector<ReplayInputs> inputs;
    std::vector<ReplayOverride> overrides;
    ReplayWriter writer;
};

const std::vector<uint8_t> START_STATE = {1, 2, 3, 0, 255};

// Feeds the writer and keeps the expected inputs and overrides beside it. It all follows from the
// step number, so the same arguments give the same file. An override goes in ahead of the Step
// call, because the writer ties it to the step that comes next.
Played PlayMatch(uint32_t steps, ReplayOutcome outcome) {
    Played m;
    BeginReplay(&m.writer, SampleHeader(), START_STATE.data(), START_STATE.size());
    for (uint32_t s = 0; s < steps; ++s) {
        // The steps are 5, 102, 199, 296, 393, 490 and so on. Steps 393 and 490 lie inside the
        // long hold, so there an override splits a stretch of unchanged inputs.
        if (s % 97 == 5) {
            // An override of a length that grows with the step, up to the largest.
            ReplayOverride o;
            o.step = s;
            for (uint32_t i = 0; i < 1 + s % REPLAY_MAX_OVERRIDE; ++i) o.bytes.push_back(static_cast<uint8_t>(s + i));
            if (s == 5) o.bytes.assign(REPLAY_MAX_OVERRIDE, 0xAB);
            AddReplayOverride(&m.writer, o.bytes.data(), o.bytes.size());
            m.overrides.push_back(o);
        }
        ReplayInputs in;
        // A run may not pass a hash, so these 200 steps can't be one run: the hashes at 360, 420
        // and 480 cut them.
        if (s >= 300 && s < 500) {
            in = Inputs(0x0020, 0);  // a long hold
        } else {
            in = Inputs(static_cast<uint16_t>((s / 7) & 0x0FFF), static_cast<int16_t>(s % 11 == 0 ? -3 : 0),
                        static_cast<uint16_t>((s / 13) & 0x3FF), static_cast<int16_t>(s % 17 == 0 ? 32767 : 0));
        }
        m.inputs.push_back(in);
        Step(&m.writer, in);
    }
    Finish(&m.writer, outcome);
    return m;
}

bool Parse(const std::vector<uint8_t>& bytes, Replay* replay, std::string* error) {
    return ParseReplay(bytes.data(), bytes.size(), replay, error);
}

void ExpectSameHeader(const ReplayHeader& a, const ReplayHeader& b) {
    EXPECT_EQ(a.rulesVersion, b.rulesVersion);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.playMode, b.playMode);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.gravityBits, b.gravityBits);
    EXPECT_EQ(a.airControlBits, b.airControlBits);
    EXPECT_EQ(a.mouseFighter, b.mouseFighter);
    EXPECT_EQ(a.sharedPack, b.sharedPack);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(a.packs[p].name, b.packs[p].name);
        EXPECT_EQ(a.packs[p].simHash, b.packs[p].simHash);
        EXPECT_EQ(a.playerNames[p], b.playerNames[p]);
        // EXPECT_EQ on the arrays would compare their addresses, so the bytes are compared here.
        EXPECT_EQ(0, std::memcmp(a.bindings[p], b.bindings[p], REPLAY_BINDINGS));
    }
}

}  // namespace

TEST(ReplayFile, ReadsBackEveryStepHashOverrideAndOutcome) {
    struct Case {
        uint32_t steps;
        ReplayOutcome outcome;
    };
    // Ends between hashes, on a hash step, with no step at all, and cut short.
    for (const Case c : {Case{1000, ReplayOutcome::Fighter2Won}, Case{600, ReplayOutcome::ConnectionLost},
                         Case{0, ReplayOutcome::Quit}, Case{777, ReplayOutcome::Unfinished}}) {
        SCOPED_TRACE(c.steps);
        const Played m = PlayMatch(c.steps, c.outcome);
        Replay r;
        std::string error;
        ASSERT_TRUE(Parse(m.writer.bytes, &r, &error)) << error;
        ExpectSameHeader(r.header, SampleHeader());
        EXPECT_EQ(r.start, START_STATE);
        EXPECT_EQ(r.outcome, c.outcome);
        ASSERT_EQ(r.steps, c.steps);
        for (uint32_t s = 0; s < c.steps; ++s) ASSERT_EQ(ReplayInputsAt(r, s), m.inputs[s]) << "step " << s;
        // One hash at step 0 and one per full interval: with 60 steps between hashes, 1000 steps
        // give 17, 600 give 11, 777 give 13 and a match without steps gives 1.
        ASSERT_EQ(r.hashes.size(), c.steps / REPLAY_HASH_INTERVAL + 1);
        for (size_t i = 0; i < r.hashes.size(); ++i) {
            EXPECT_EQ(r.hashes[i].step, i * REPLAY_HASH_INTERVAL);
            EXPECT_EQ(r.hashes[i].hash, FakeHash(r.hashes[i].step));
        }
        EXPECT_EQ(r.overrides, m.overrides);
        for (uint32_t s = 0; s < c.steps; ++s) {
            const ReplayOverride* o = ReplayOverrideAt(r, s);
            EXPECT_EQ(o != nullptr, s % 97 == 5) << "step " << s;
        }
    }
}

TEST(ReplayFile, OfOverridesBeforeOneStepTheLastStands) {
    ReplayWriter w;
    BeginReplay(&w, SampleHeader());
    Step(&w, Inputs(1, 0));
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {9};
    const std::vector<uint8_t> tooLong(REPLAY_MAX_OVERRIDE + 1, 7);
    AddReplayOverride(&w, first, sizeof first);
    AddReplayOverride(&w, second, sizeof second);
    AddReplayOverride(&w, tooLong.data(), tooLong.size());  // dropped: no reader would take it
    // An empty override is dropped too and does not clear the one already waiting: the result is
    // still the single byte 9.
    AddReplayOverride(&w, second, 0);
    Step(&w, Inputs(1, 0));  // the same inputs on both sides of the override
    Finish(&w, ReplayOutcome::Quit);

    Replay r;
    std::string error;
    ASSERT_TRUE(Parse(w.bytes, &r, &error)) << error;
    ASSERT_EQ(r.overrides.size(), 1u);
    EXPECT_EQ(r.overrides[0].step, 1u);
    EXPECT_EQ(r.overrides[0].bytes, std::vector<uint8_t>{9});
    // Equal inputs would otherwise just lengthen the run. The override has to end it, or its place
    // before step 1 would be lost.
    EXPECT_EQ(ReplayInputsAt(r, 1), Inputs(1, 0));
    EXPECT_EQ(r.steps, 2u);
}

TEST(ReplayFile, ButtonsNoStepReadsAreNotWritten) {
    ReplayWriter w;
    BeginReplay(&w, SampleHeader());
    Step(&w, Inputs(0xF123, 0, 0xFFFF));
    Finish(&w, ReplayOutcome::Quit);
    Replay r;
    std::string error;
    ASSERT_TRUE(Parse(w.bytes, &r, &error)) << error;
    // Bit 15 is cleared: 0xF123 becomes 0x7123 and 0xFFFF becomes 0x7FFF. Left in, it would make
    // the reader refuse the file.
    EXPECT_EQ(ReplayInputsAt(r, 0), Inputs(0x7123, 0, 0x7FFF));
}

// Whatever the writer has put out at any moment is a readable replay (a
// crash loses only the steps held back), and a cut anywhere else is refused:
// never a crash, never a match that claims to be whole.
TEST(ReplayFile, ACutFileIsRefusedOrReadAsCutShort) {
    Played m = PlayMatch(250, ReplayOutcome::Fighter1Won);
    const std::vector<uint8_t>& whole = m.writer.bytes;
    size_t readable = 0;
    for (size_t n = 0; n < whole.size(); ++n) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        Replay r;
        std::string error;
        if (!Parse(cut, &r, &error)) {
            EXPECT_FALSE(error.empty()) << n;
            continue;
        }
        ++readable;
        // The end record carries the outcome and comes last, so no shorter file can hold it whole.
        EXPECT_EQ(r.outcome, ReplayOutcome::Unfinished) << n;
        ASSERT_LE(r.steps, 250u);
        for (uint32_t s = 0; s < r.steps; ++s) ASSERT_EQ(ReplayInputsAt(r, s), m.inputs[s]) << n;
    }
    // Without this the loop would also pass if the reader refused all the cuts.
    EXPECT_GT(readable, 10u);

    // Mid-match: the bytes so far read, and lack at most the open run.
    ReplayWriter w;
    BeginReplay(&w, SampleHeader());
    for (uint32_t s = 0; s < 400; ++s) {
        Step(&w, m.inputs[s % 250]);
        Replay r;
        std::string error;
        ASSERT_TRUE(Parse(w.bytes, &r, &error)) << s << ": " << error;
        // A hash closes the open run, so no more than one interval of steps is held back from the
        // bytes.
        EXPECT_LE(w.steps - r.steps, REPLAY_HASH_INTERVAL);
    }
}

TEST(ReplayFile, LongRunsCostAFewBytes) {
    // Ten minutes of one held key: a run per second between the hashes.
    ReplayWriter held;
    BeginReplay(&held, SampleHeader());
    // The 600 hashes, one per 60 steps, split the hold into 600 runs. At about 10 bytes for a hash
    // and 3 for a run with no changed field, that is near 8 KB; 12 bytes of input for each step
    // would be 432,000.
    for (uint32_t s = 0; s < 36000; ++s) Step(&held, Inputs(0x0100, 0));
    Finish(&held, ReplayOutcome::Fighter1Won);
    EXPECT_LT(held.bytes.size(), 16u * 1024u);

    // Ten minutes of two busy players, a key change every few steps each.
    ReplayWriter busy;
    BeginReplay(&busy, SampleHeader());
    for (uint32_t s = 0; s < 36000; ++s) {
        // Player 1 holds 0x0021 for 9 steps of every 45 and player 2 holds 0x0080 for 14 of every
        // 42. The changes drift against each other and, with the hashes, start a new run every
        // nine steps or so.
        Step(&busy, Inputs(static_cast<uint16_t>((s / 9) % 5 == 0 ? 0x0021 : 0x0040), 0,
                           static_cast<uint16_t>((s / 14) % 3 == 0 ? 0x0080 : 0x0001)));
    }
    Finish(&busy, ReplayOutcome::Fighter1Won);
    EXPECT_LT(busy.bytes.size(), 96u * 1024u);

    Replay r;
    std::string error;
    ASSERT_TRUE(Parse(held.bytes, &r, &error)) << error;
    EXPECT_EQ(r.steps, 36000u);
    EXPECT_EQ(ReplayInputsAt(r, 35999), Inputs(0x0100, 0));
}

TEST(ReplayFile, TheMatchStopsAtTheStepCap) {
    ReplayWriter w;
    BeginReplay(&w, SampleHeader());
    // The writer drops the five steps past the cap. Its end record must count the steps kept, or
    // the reader would refuse the file for counting other steps.
    for (uint32_t s = 0; s < REPLAY_MAX_STEPS + 5; ++s) Step(&w, Inputs(0, 0));
    Finish(&w, ReplayOutcome::Quit);
    Replay r;
    std::string error;
    ASSERT_TRUE(Parse(w.bytes, &r, &error)) << error;
    EXPECT_EQ(r.steps, REPLAY_MAX_STEPS);
}

// --- Refusals ------------------------------------------------------------------

namespace {

std::vector<uint8_t> HeaderBytes() {
    ReplayWriter w;
    BeginReplay(&w, SampleHeader());
    return w.bytes;
}

// The records after a good header and the hash at step 0.
std::vector<uint8_t> WithRecords(std::initializer_list<uint8_t> records, bool hashAtZero = true) {
    std::vector<uint8_t> bytes = HeaderBytes();
    if (hashAtZero) {
        // Kind 2, step 0, then the eight bytes of the hash. The reader checks the hash's place,
        // not its value, so these bytes can be arbitrary.
        const uint8_t hash[] = {2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        bytes.insert(bytes.end(), std::begin(hash), std::end(hash));
    }
    bytes.insert(bytes.end(), records);
    return bytes;
}

}  // namespace

TEST(ReplayFile, RefusesMalformedFilesWithAReason) {
    std::vector<uint8_t> badMagic = HeaderBytes();
    badMagic[0] = 'X';
    std::vector<uint8_t> newerFormat = HeaderBytes();
    // The format version starts at offset 8. The reader takes neither the version above nor the
    // one below its own.
    newerFormat[8] = 2;
    std::vector<uint8_t> olderFormat = HeaderBytes();
    olderFormat[8] = 0;
    std::vector<uint8_t> badMode = HeaderBytes();
    // One past SharedClient; a mode added after it would make this value valid, and the case would
    // have to move on.
    badMode[14] = static_cast<uint8_t>(ReplayMode::SharedClient) + 1;
    std::vector<uint8_t> badMouse = HeaderBytes();
    badMouse[35] = 3;
    std::vector<uint8_t> badShared = HeaderBytes();
    badShared[36] = 2;
    std::vector<uint8_t> longName = HeaderBytes();
    longName[37] = 65;  // the first pack's name length, after magic, version and the fixed fields

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Records are told apart by their first byte. 1 is a run: a mask of changed fields, two bytes
    // for each of them, then a step count. 2 is a hash with its step, 3 an override with its
    // length, 4 the end with outcome and step count, 5 the start state with a two-byte length. So
    // {1, 1, 5, 0, 60} sets player 1's buttons to 5 for 60 steps, the most that fit before the
    // hash at 60. Counts hold seven bits a byte, so 0x81, 0x00 spells 1 in two bytes.
    const Case cases[] = {
        {"empty", {}, "not a replay file"},
        {"other magic", badMagic, "not a replay file"},
        {"newer format", newerFormat, "format version 2"},
        {"older format", olderFormat, "format version 0"},
        {"unknown mode", badMode, "mode is unknown"},
        {"unknown mouse fighter", badMouse, "mouse's fighter is unknown"},
        {"shared pack of 2", badShared, "neither 0 nor 1"},
        {"long name", longName, "longer than 64"},
        {"steps before the first hash", WithRecords({1, 0, 1}, false), "hash is missing"},
        {"no step in a run", WithRecords({1, 1, 5, 0, 0}), "holds no step"},
        {"run across a hash", WithRecords({1, 1, 5, 0, 61}), "passes a state hash"},
        {"run up to a hash, then no hash", WithRecords({1, 1, 5, 0, 60, 1, 2, 5, 0, 1}), "hash is missing"},
        {"buttons no step reads", WithRecords({1, 1, 0, 0x80, 1}), "buttons no step reads"},
        {"a field set to its value", WithRecords({1, 2, 0, 0, 1}), "to its value"},
        {"unknown input fields", WithRecords({1, 0x40, 0, 0, 1}), "unknown fields"},
        {"a repeated run", WithRecords({1, 1, 5, 0, 1, 1, 0, 1}), "repeats the inputs"},
        {"count not in shortest form", WithRecords({1, 1, 5, 0, 0x81, 0x00}), "shortest form"},
        {"count too long", WithRecords({1, 1, 5, 0, 0x81, 0x80, 0x80, 0x80, 0x80, 0x01}), "too long"},
        {"hash out of place", WithRecords({1, 1, 5, 0, 3, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}), "out of place"},
        {"second hash at one step", WithRecords({2, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "out of place"},
        {"empty override", WithRecords({3, 0}), "length is out of range"},
        {"override too long", WithRecords({3, REPLAY_MAX_OVERRIDE + 1}), "length is out of range"},
        {"override cut short", WithRecords({3, 2, 1}), "cut short"},
        {"two overrides before a step", WithRecords({3, 1, 1, 3, 1, 2}), "two overrides"},
        {"unknown record", WithRecords({9}), "unknown kind"},
        {"start state after a hash", WithRecords({5, 1, 0, 7}), "not the first record"},
        {"empty start state", WithRecords({5, 0, 0}, false), "length is out of range"},
        {"start state cut short", WithRecords({5, 3, 0, 7}, false), "cut short"},
        {"unknown outcome", WithRecords({1, 1, 5, 0, 1, 4, 7, 1}), "outcome is unknown"},
        {"end counts other steps", WithRecords({1, 1, 5, 0, 1, 4, 1, 2}), "counts other steps"},
        {"end without its hash", WithRecords({1, 1, 5, 0, 60, 4, 1, 60}), "missing at the end"},
        {"bytes after the end", WithRecords({1, 1, 5, 0, 1, 4, 1, 1, 0}), "follow the end"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a reason left from the case before can't satisfy the search
        // below.
        Replay r;
        std::string error;
        EXPECT_FALSE(Parse(c.bytes, &r, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }

    // The same records, well formed, are taken: the refusals above are the
    // faults, not their surroundings.
    Replay r;
    std::string error;
    // Buttons 5 for one step, an override of two bytes, one more step with no field changed, then
    // the end with outcome 1 after 2 steps. The empty mask passes because the override stands
    // between the runs; right after another run it is refused as a repeat.
    EXPECT_TRUE(Parse(WithRecords({1, 1, 5, 0, 1, 3, 2, 8, 9, 1, 0, 1, 4, 1, 2}), &r, &error)) << error;
    EXPECT_EQ(r.steps, 2u);
    EXPECT_EQ(r.outcome, ReplayOutcome::Fighter1Won);
}

TEST(ReplayFile, ReadsAFileAndRefusesAMissingOne) {
    const Played m = PlayMatch(130, ReplayOutcome::Fighter1Won);
    const std::string path = ::testing::TempDir() + "replay_file_test.qsr";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(m.writer.bytes.data(), 1, m.writer.bytes.size(), f);
    std::fclose(f);
    Replay r;
    std::string error;
    ASSERT_TRUE(ReadReplayFile(path.c_str(), &r, &error)) << error;
    EXPECT_EQ(r.steps, 130u);
    std::remove(path.c_str());
    EXPECT_FALSE(ReadReplayFile(path.c_str(), &r, &error));
    EXPECT_EQ(error, "cannot open the file");
}
