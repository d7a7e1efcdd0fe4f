// Journalling matches into "Replays" and playing them again (match_replay.h).
#include "replay/match_replay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/platform.h"

// Turns a running match into a byte journal and steps a simulation through such a journal again,
// checking it on the way. Recording runs begin, then for each step an optional override followed
// by the step, then end; all of it works on this one global recorder, whose writer keeps the whole
// journal in memory while the dated file receives the part not yet written. Playback keeps its own
// state in ReplayPlayback, applies the override and inputs stored for a step, and compares state
// hashes with the recorded ones. Both sides share the override coding, so a change there must keep
// writer and reader alike.
ReplayRecorder replayRecorder;

namespace {

// --- Override coding -------------------------------------------------------------
// A SimOverride in a fixed canonical form; an override record holds the
// bits of which bytes differ from the override before, then those bytes.
constexpr size_t OVERRIDE_FORM = 51;
// One bit per form byte, rounded up: (51 + 7) / 8 = 7 mask bytes, or 56 bits, of which the last
// five have no form byte.
constexpr size_t OVERRIDE_MASK = (OVERRIDE_FORM + 7) / 8;
static_assert(OVERRIDE_MASK + OVERRIDE_FORM <= REPLAY_MAX_OVERRIDE, "a whole override fits a record");

// Puts values down least significant byte first, whatever the machine's order: 0x01020304 becomes
// 04 03 02 01. It checks no bounds, so the buffer must hold all that VisitOverride sends. The
// methods take references only to match FormReader's call for call.
struct FormWriter {
    uint8_t* out;
    size_t at = 0;
    void U8(const uint8_t& v) { out[at++] = v; }
    void U32(const uint32_t& v) {
        for (int i = 0; i < 4; ++i) out[at++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void I32(const int32_t& v) { U32(static_cast<uint32_t>(v)); }
    void F32(const float& v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
};

// The mirror of FormWriter: the same method names, but each fills its argument, so one visitor
// serves both directions.
struct FormReader {
    const uint8_t* in;
    size_t at = 0;
    void U8(uint8_t& v) { v = in[at++]; }
    void U32(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at++]) << (8 * i);
    }
    void I32(int32_t& v) {
        uint32_t u;
        U32(u);
        v = static_cast<int32_t>(u);
    }
    void F32(float& v) {
        uint32_t bits;
        U32(bits);
        std::memcpy(&v, &bits, 4);
    }
};

// The one list of an override's fields, walked by writer and reader alike, so the two cannot
// disagree on order.
template <class V, class O>
void VisitOverride(V& v, O& o) {
    auto& f = o.fighter2;
    // The order is the record format: moving a field makes recorded overrides decode wrongly. The
    // widths must add up to OVERRIDE_FORM: eleven four-byte fields and seven single bytes, 44 + 7
    // = 51. A new field needs that constant raised too, or the writer runs past its buffer.
    v.F32(f.positionX), v.F32(f.positionY), v.F32(f.velocityX), v.F32(f.velocityY);
    v.F32(f.health), v.U32(f.clipIndex), v.F32(f.clipStartTime), v.U8(f.facingLeft);
    v.U8(f.hasBox), v.U8(f.boxMirrored), v.U32(f.boxClip), v.U32(f.boxFrame);
    v.I32(f.shownClip), v.U32(f.shownFrame);
    v.U8(o.fighter2Active), v.U8(o.fighter1HitsCostHealth), v.U8(o.fighter2HitsCostHealth);
    v.U8(o.packMirrored2);
}

void OverrideForm(const SimOverride& o, uint8_t out[OVERRIDE_FORM]) {
    FormWriter w{out};
    VisitOverride(w, o);
}

SimOverride OverrideFromForm(const uint8_t in[OVERRIDE_FORM]) {
    SimOverride o;
    FormReader r{in};
    VisitOverride(r, o);
    return o;
}

// --- Files -------------------------------------------------------------------------

void Trace(const char* what, const std::string& path) {
    const std::string line = std::string(what) + " " + path + ": the match is not recorded";
    PlatTrace("REPLAY", line.c_str());
}

// Ends the recording's file after a failure: the one line, and nothing more.
void Fail(const char* what) {
    ReplayRecorder& j = replayRecorder;
    // Only the first failure is reported. Before MakeFile has chosen a name the path is empty, and
    // the folder is named instead.
    if (!j.failed) Trace(what, j.path.empty() ? std::string(REPLAY_FOLDER) : j.path);
    j.failed = true;
    if (j.file) PlatCloseFile(j.file);
    j.file = nullptr;
}

// The dated file, made at the first write: a recording that ends before
// it touches no file.
bool MakeFile() {
    ReplayRecorder& j = replayRecorder;
    if (!PlatCreateFolder(REPLAY_FOLDER)) {
        Fail("cannot make the folder");
        return false;
    }
    // The first try has no suffix, later ones "-2" to "-9", the same range DatedName accepts; a
    // wider range here would make files that KeepTheLatest never deletes.
    for (int attempt = 1; attempt <= 9 && !j.file; ++attempt) {
        j.path = std::string(REPLAY_FOLDER) + "\\match-" + j.stamp +
                 (attempt > 1 ? "-" + std::to_string(attempt) : std::string()) + ".qsr";
        j.file = PlatCreateNewFile(j.path.c_str());
    }
    if (!j.file) {
        // The loop left the path at "-9"; the report names the plain file instead.
        j.path = std::string(REPLAY_FOLDER) + "\\match-" + j.stamp + ".qsr";
        Fail("cannot make");
        return false;
    }
    return true;
}

void KeepTheLatest();

// Appends the bytes from j.written on and moves the mark only after a successful write. With 300
// bytes in the writer and 200 written, the last 100 go out. A failure sets j.failed, which turns
// later calls into no-ops.
void WriteOut() {
    ReplayRecorder& j = replayRecorder;
    if (j.failed || j.written >= j.writer.bytes.size()) return;
    if (!j.file) {
        // MakeFile has already reported through Fail when it returns false.
        if (!MakeFile()) return;
        KeepTheLatest();
    }
    if (!PlatWriteFile(j.file, j.writer.bytes.data() + j.written, j.writer.bytes.size() - j.written)) {
        Fail("cannot write");
        return;
    }
    j.written = j.writer.bytes.size();
}

// A dated name of ours: "match-" 8 digits "-" 6 digits, an optional "-2" ..
// "-9", ".qsr". *order sorts them oldest first.
bool DatedName(const char* name, std::string* order) {
    const size_t n = std::strlen(name);
    const char* shape = "match-dddddddd-dddddd";
    const size_t fixed = std::strlen(shape);
    // The fixed part is 21 characters, so only lengths 25 (".qsr") and 27 ("-2.qsr") pass; this
    // also keeps the indexing below inside the name.
    if (n != fixed + 4 && n != fixed + 6) return false;
    for (size_t i = 0; i < fixed; ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (shape[i] == 'd' ? !digit : name[i] != shape[i]) return false;
    }
    // A plain name counts as the first of its second. Sorting raw names would put "-2.qsr" before
    // ".qsr", since '-' comes before '.'.
    char suffix = '1';
    size_t at = fixed;
    if (n == fixed + 6) {
        if (name[at] != '-' || name[at + 1] < '2' || name[at + 1] > '9') return false;
        suffix = name[at + 1];
        at += 2;
    }
    if (std::strcmp(name + at, ".qsr") != 0) return false;
    *order = std::string(name, fixed) + suffix;
    return true;
}

// Deletes the oldest dated files beyond REPLAYS_KEPT. Names that DatedName refuses are never
// collected, so other files in the folder stay.
void KeepTheLatest() {
    std::vector<std::pair<std::string, std::string>> dated;  // order, name
    auto visit = [](const char* name, void* arg) {
        std::string order;
        if (DatedName(name, &order)) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(arg)->emplace_back(order, name);
        }
    };
    if (!PlatListFolder(REPLAY_FOLDER, visit, &dated)) return;
    std::sort(dated.begin(), dated.end());
    const size_t kept = static_cast<size_t>(REPLAYS_KEPT);
    // Written as a sum because dated.size() - kept would wrap around when there are fewer files
    // than the limit.
    for (size_t i = 0; i + kept < dated.size(); ++i) {
        const std::string path = std::string(REPLAY_FOLDER) + "\\" + dated[i].second;
        PlatDeleteFile(path.c_str());
    }
}

// Floats travel as their exact bits, so playback computes with the very same gravity and air
// control; a decimal text could round them.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

ReplayInputs InputsOf(const SimInput inputs[2]) {
    ReplayInputs in;
    for (int p = 0; p < 2; ++p) WriteSimInput(inputs[p], in.player[p]);
    return in;
}

}  // namespace

// Records what ReplayConfig needs to rebuild the configuration, except the packs: these are kept
// as names and hashes, with hash 0 for an absent pack.
ReplayHeader MakeReplayHeader(const SimConfig& config, uint64_t seed, ReplayMode mode,
                              const std::string packNames[2], const std::string playerNames[2]) {
    ReplayHeader h;
    h.rulesVersion = SIM_RULES_VERSION;
    h.mode = mode;
    h.playMode = config.playMode;
    h.seed = seed;
    h.gravityBits = FloatBits(config.gravity);
    h.airControlBits = FloatBits(config.airControl);
    // A value above 2 is stored as 0.
    h.mouseFighter = config.mouseFighter <= 2 ? config.mouseFighter : 0;
    h.sharedPack = config.packs[0] != nullptr && config.packs[0] == config.packs[1];
    for (int p = 0; p < 2; ++p) {
        h.packs[p].name = packNames[p];
        h.packs[p].simHash = config.packs[p] ? HashPackSimData(*config.packs[p]) : 0;
        h.playerNames[p] = playerNames[p];
        std::memcpy(h.bindings[p], &config.keys[p], REPLAY_BINDINGS);
    }
    static_assert(sizeof(KeyBindings) == REPLAY_BINDINGS, "nine one-byte codes");
    return h;
}

// The caller supplies the packs, and the config only points to them, so they must outlive its use.
// The rules are not stored but follow from the mode: both shared modes give the shared rules.
SimConfig ReplayConfig(const ReplayHeader& header, const Character* pack1, const Character* pack2) {
    SimConfig config;
    config.gravity = BitsFloat(header.gravityBits);
    config.airControl = BitsFloat(header.airControlBits);
    config.playMode = header.playMode;
    config.mouseFighter = header.mouseFighter;
    config.rules = header.mode == ReplayMode::SharedServer || header.mode == ReplayMode::SharedClient
                       ? SIM_RULES_SHARED
                       : SIM_RULES_ONE_MACHINE;
    config.packs[0] = pack1;
    config.packs[1] = pack2;
    for (int p = 0; p < 2; ++p) std::memcpy(&config.keys[p], header.bindings[p], REPLAY_BINDINGS);
    return config;
}

// Returns the record's length, from 7 bytes (nothing changed) to 58 (everything). If only health
// goes from 100.0 to 90.0, form byte 18 turns from C8 to B4: mask byte 2 gets the value 4, and B4
// follows the mask, 8 bytes in all.
size_t EncodeSimOverride(const SimOverride& change, const SimOverride& before,
                         uint8_t out[REPLAY_MAX_OVERRIDE]) {
    uint8_t now[OVERRIDE_FORM], then[OVERRIDE_FORM];
    OverrideForm(change, now);
    OverrideForm(before, then);
    std::memset(out, 0, OVERRIDE_MASK);
    size_t n = OVERRIDE_MASK;
    for (size_t i = 0; i < OVERRIDE_FORM; ++i) {
        // Bytes are compared, not numbers, so a change from 0.0 to -0.0 is kept, and an unchanged
        // NaN counts as equal.
        if (now[i] == then[i]) continue;
        out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        out[n++] = now[i];
    }
    return n;
}

// Lays the changed bytes over the form of the override before, which must be the one the encoder
// used. On failure *change is left untouched.
bool DecodeSimOverride(const uint8_t* bytes, size_t size, const SimOverride& before, SimOverride* change) {
    if (!bytes || size < OVERRIDE_MASK) return false;
    uint8_t form[OVERRIDE_FORM];
    OverrideForm(before, form);
    size_t n = OVERRIDE_MASK;
    for (size_t i = 0; i < OVERRIDE_MASK * 8; ++i) {
        if (!(bytes[i / 8] & (1u << (i % 8)))) continue;
        // Refuses a set bit among the five spare ones, and a mask that promises more bytes than
        // the record has.
        if (i >= OVERRIDE_FORM || n >= size) return false;
        form[i] = bytes[n++];
    }
    // Bytes left over mean that mask and data disagree.
    if (n != size) return false;
    *change = OverrideFromForm(form);
    return true;
}

std::string ReplayStampNow() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    // The fallback still has the shape DatedName expects, and sorts as the oldest.
    char stamp[32] = "00000000-000000";
    if (local) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
    return stamp;
}

void BeginReplayRecording(const ReplayHeader& header, const SimState& start, const std::string& stamp) {
    ReplayRecorder& j = replayRecorder;
    if (j.file) PlatCloseFile(j.file);
    // The reset below clears everything, lastOverride included, so the first override is coded
    // against a default one, as playback decodes it; only this setting is carried across.
    const bool wanted = j.wanted;
    j = ReplayRecorder{};
    j.wanted = wanted;
    j.active = true;
    j.stamp = stamp;
    std::vector<uint8_t> form(SimStateBytes());
    WriteSimState(start, form.data());
    BeginReplay(&j.writer, header, form.data(), form.size());
    // This is the hash for step 0, which StartPlayback checks before anything moves.
    AddReplayHash(&j.writer, HashSimState(start));
}

// Must be called before RecordReplayStep of the step it affects, because playback applies an
// override ahead of the step with the same index.
void RecordReplayOverride(const SimOverride& change) {
    ReplayRecorder& j = replayRecorder;
    if (!j.active || j.failed) return;
    uint8_t bytes[REPLAY_MAX_OVERRIDE];
    const size_t n = EncodeSimOverride(change, j.lastOverride, bytes);
    AddReplayOverride(&j.writer, bytes, n);
    j.lastOverride = change;
}

void RecordReplayStep(const SimInput inputs[2], const SimState& after) {
    ReplayRecorder& j = replayRecorder;
    if (!j.active || j.failed) return;
    // The step goes in first, since ReplayHashDue looks at the writer after it; the hash then
    // belongs to the state that step produced.
    AddReplayStep(&j.writer, InputsOf(inputs));
    if (ReplayHashDue(j.writer)) {
        AddReplayHash(&j.writer, HashSimState(after));
        WriteOut();  // once a second: a crash loses at most that
    }
}

void EndReplayRecording(ReplayOutcome outcome) {
    ReplayRecorder& j = replayRecorder;
    if (!j.active) return;
    // Cleared before any exit below, so a second call does nothing.
    j.active = false;
    if (j.failed || j.writer.steps == 0) return;  // nothing was played: no replay to keep
    FinishReplay(&j.writer, outcome);
    WriteOut();
    if (j.failed) return;
    const bool closed = PlatCloseFile(j.file);
    // Cleared before the result is looked at, so that Fail does not close the handle again.
    j.file = nullptr;
    if (!closed) {
        Fail("cannot write");
        return;
    }
    // A commit takes the handle whether it works or not; a failed write
    // leaves it to be closed (which throws the new file away).
    PlatFile* last = PlatCreateReplacement(LAST_REPLAY);
    bool saved = last != nullptr && PlatWriteFile(last, j.writer.bytes.data(), j.writer.bytes.size());
    if (saved) {
        saved = PlatCommitReplacement(last);
    } else if (last) {
        PlatCloseFile(last);
    }
    if (!saved) Trace("cannot write", LAST_REPLAY);
}

// Keeps a pointer to the replay, which must outlive the playback; the config is copied. Without a
// stored start state the simulation is reset from the header's seed.
bool StartPlayback(ReplayPlayback* p, const Replay& replay, const SimConfig& config, std::string* error) {
    *p = ReplayPlayback{};
    p->replay = &replay;
    p->config = config;
    if (replay.start.empty()) {
        ResetSim(p->state, p->config, replay.header.seed);
    } else if (!ReadSimState(replay.start.data(), replay.start.size(), p->state)) {
        *error = "the start state is not one this build's step can take";
        return false;
    }
    if (!replay.hashes.empty() && replay.hashes[0].step == 0) {
        // The hash of step 0 is used up here; StepPlayback compares only after a step and would
        // never get past it.
        p->nextHash = 1;
        if (HashSimState(p->state) != replay.hashes[0].hash) {
            *error = "the match starts from another state than the recording's";
            return false;
        }
    }
    return true;
}

// Returns false both at the end and on an error; only an error writes *error, so a caller tells
// them apart by clearing it beforehand.
bool StepPlayback(ReplayPlayback* p, SimEvents* events, std::string* error) {
    const Replay& replay = *p->replay;
    if (p->step >= replay.steps) return false;
    char line[128];
    if (const ReplayOverride* o = ReplayOverrideAt(replay, p->step)) {
        SimOverride change;
        bool good = DecodeSimOverride(o->bytes.data(), o->bytes.size(), p->lastOverride, &change);
        if (good) {
            // What comes from outside must leave a state the step can take.
            SimState probe = p->state;
            ApplySimOverride(probe, p->config, change);
            std::vector<uint8_t> form(SimStateBytes());
            WriteSimState(probe, form.data());
            SimState back;
            // Writing the probe out and reading it back puts it through ReadSimState's checks;
            // p->state changes only if they pass.
            good = ReadSimState(form.data(), form.size(), back);
            if (good) {
                p->state = probe;
                p->lastOverride = change;
            }
        }
        if (!good) {
            std::snprintf(line, sizeof line, "the override before step %u is malformed",
                          static_cast<unsigned>(p->step));
            *error = line;
            return false;
        }
    }
    const ReplayInputs& in = ReplayInputsAt(replay, p->step);
    const SimInput inputs[2] = {ReadSimInput(in.player[0]), ReadSimInput(in.player[1])};
    StepSim(p->state, p->config, inputs, events);
    ++p->step;
    // The count is already raised, so a hash marked 60 is compared once the step with index 59 has
    // run.
    if (p->nextHash < replay.hashes.size() && replay.hashes[p->nextHash].step == p->step) {
        const uint64_t want = replay.hashes[p->nextHash++].hash;
        if (HashSimState(p->state) != want) {
            std::snprintf(line, sizeof line, "the state after step %u differs from the recording's",
                          static_cast<unsigned>(p->step));
            *error = line;
            return false;
        }
    }
    return true;
}
