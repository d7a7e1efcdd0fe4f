// The replay file's writer and its strict reader (layout in replay_file.h).
#include "replay/replay_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr char MAGIC[8] = {'Q', 'S', 'K', 'Y', 'R', 'E', 'P', 'L'};
// No tag is 0, because ReadRecords uses 0 as the last tag to mean that no record has been read
// yet. The values are stored in files, so changing one makes existing replays unreadable.
constexpr uint8_t TAG_STEPS = 1;
constexpr uint8_t TAG_HASH = 2;
constexpr uint8_t TAG_OVERRIDE = 3;
constexpr uint8_t TAG_END = 4;
constexpr uint8_t TAG_START = 5;
constexpr int INPUT_FIELDS = 6;  // buttons, mouse x, mouse y of each player

// Fields 0 to 2 belong to the first player and 3 to 5 to the second, two little-endian bytes each:
// field 4 is player[1], bytes 2 and 3.
uint16_t Field(const ReplayInputs& inputs, int field) {
    const uint8_t* p = inputs.player[field / 3] + 2 * (field % 3);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void SetField(ReplayInputs* inputs, int field, uint16_t value) {
    uint8_t* p = inputs->player[field / 3] + 2 * (field % 3);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// --- Writing ------------------------------------------------------------------

void Put8(std::vector<uint8_t>* out, uint8_t value) { out->push_back(value); }

// Goes by shifts, so the file is the same whatever the machine's byte order. Only the low `bytes`
// bytes of the value are kept.
void PutLittle(std::vector<uint8_t>* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Unsigned LEB128: seven bits a byte, lowest first, the top bit set while more follow. 300 becomes
// AC 02. The loop runs once even for 0, which is written as a single 00 byte.
void PutCount(std::vector<uint8_t>* out, uint32_t value) {
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out->push_back(byte);
    } while (value != 0);
}

// Names longer than a reader takes are cut, so that every file written reads.
void PutName(std::vector<uint8_t>* out, const std::string& name) {
    // The cap of 64 also keeps the length within the one byte written for it.
    const size_t n = std::min(name.size(), REPLAY_MAX_NAME);
    Put8(out, static_cast<uint8_t>(n));
    out->insert(out->end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
}

// Writes the open run as a steps record holding only the fields that differ from the run written
// before it. If only the second player's mouse x changed, to 5, and was held for 10 steps, the
// bytes are 01 10 05 00 0A. With no open run it does nothing, so callers need not check first.
void CloseRun(ReplayWriter* writer) {
    if (writer->pendingSteps == 0) return;
    std::vector<uint8_t>& out = writer->bytes;
    uint8_t changed = 0;
    for (int f = 0; f < INPUT_FIELDS; ++f) {
        // No bit is set when a hash or an override split a run whose inputs went on unchanged.
        // ReadRecords takes such a record there, but not directly after another steps record.
        if (Field(writer->pending, f) != Field(writer->previous, f)) changed |= 1u << f;
    }
    Put8(&out, TAG_STEPS);
    Put8(&out, changed);
    for (int f = 0; f < INPUT_FIELDS; ++f) {
        if (changed & (1u << f)) PutLittle(&out, Field(writer->pending, f), 2);
    }
    PutCount(&out, writer->pendingSteps);
    // The next run is coded against this one, just as ReadRecords carries its inputs from record
    // to record. The two must move together or every later input decodes wrongly.
    writer->previous = writer->pending;
    writer->pendingSteps = 0;
}

// Callers close the open run first, so that the override lands after the steps played before it.
// The length fits one byte because AddReplayOverride lets in at most REPLAY_MAX_OVERRIDE bytes,
// which is 128.
void WriteOverride(ReplayWriter* writer) {
    if (!writer->haveOverride) return;
    Put8(&writer->bytes, TAG_OVERRIDE);
    Put8(&writer->bytes, static_cast<uint8_t>(writer->override.size()));
    writer->bytes.insert(writer->bytes.end(), writer->override.begin(), writer->override.end());
    writer->haveOverride = false;
}

// --- Reading ------------------------------------------------------------------

struct Reader {
    const uint8_t* data;
    size_t size;
    // Never passes `size`: each advance follows a successful Take for that many bytes, or the
    // magic's own size check.
    size_t at = 0;
    // Must point to a string, as Fail writes through it unchecked; ParseReplay puts in a local one
    // when its caller gave none.
    std::string* error;

    // Returns false so that a caller can refuse and leave in one statement. The position reported
    // is where reading stood, which may be just after the value at fault.
    bool Fail(const char* what) {
        char line[160];
        std::snprintf(line, sizeof line, "%s (at byte %zu)", what, at);
        *error = line;
        return false;
    }
    bool Take(size_t n, const char* what) {
        // Compares with what is left instead of adding n to `at`, so a large n cannot wrap the
        // sum. The subtraction cannot wrap either, since `at` is at most `size`.
        if (size - at < n) return Fail(what);
        return true;
    }
    bool Get8(uint8_t* value, const char* what) {
        if (!Take(1, what)) return false;
        *value = data[at++];
        return true;
    }
    bool GetLittle(uint64_t* value, int bytes, const char* what) {
        if (!Take(static_cast<size_t>(bytes), what)) return false;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(data[at + i]) << (8 * i);
        at += static_cast<size_t>(bytes);
        *value = v;
        return true;
    }
    bool Get32(uint32_t* value, const char* what) {
        uint64_t v;
        if (!GetLittle(&v, 4, what)) return false;
        *value = static_cast<uint32_t>(v);
        return true;
    }
    // An unsigned LEB128 count of at most five bytes, in its shortest form.
    bool GetCount(uint32_t* value, const char* what) {
        // Five groups of seven bits make 35, more than 32 bits hold, so the value is gathered in
        // 64 and checked against UINT32_MAX afterwards.
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t byte;
            if (!Get8(&byte, what)) return false;
            v |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80)) {
                // A last byte of 0 after others adds nothing: 80 00 would be a second spelling of
                // 0. Refusing it leaves each count one coding. A lone 00 passes here, and callers
                // that need at least 1 check that themselves.
                if (byte == 0 && i > 0) return Fail("a count is not in its shortest form");
                if (v > UINT32_MAX) return Fail("a count is too large");
                *value = static_cast<uint32_t>(v);
                return true;
            }
        }
        return Fail("a count is too long");
    }
    bool GetName(std::string* name, bool mayBeEmpty, const char* what) {
        uint8_t n;
        if (!Get8(&n, what)) return false;
        if (n > REPLAY_MAX_NAME) return Fail("a name is longer than 64 bytes");
        if (n == 0 && !mayBeEmpty) return Fail("a pack name is empty");
        if (!Take(n, what)) return false;
        const char* text = reinterpret_cast<const char*>(data + at);
        if (std::memchr(text, '\0', n)) return Fail("a name holds a zero byte");
        name->assign(text, n);
        at += n;
        return true;
    }
};

bool ReadHeader(Reader& r, ReplayHeader* h) {
    // The size is tested first so that memcmp never reads past a shorter file.
    if (r.size < sizeof MAGIC || std::memcmp(r.data, MAGIC, sizeof MAGIC) != 0) {
        return r.Fail("not a replay file");
    }
    r.at = sizeof MAGIC;
    uint64_t version;
    if (!r.GetLittle(&version, 2, "the header is cut short")) return false;
    // Checked before any other field, because the layout of what follows is only known for this
    // version.
    if (version != REPLAY_FORMAT_VERSION) {
        char line[96];
        std::snprintf(line, sizeof line, "replay format version %u is not %u, the one this build reads",
                      static_cast<unsigned>(version), static_cast<unsigned>(REPLAY_FORMAT_VERSION));
        return r.Fail(line);
    }
    const char* cut = "the header is cut short";
    uint8_t mode;
    uint64_t seed;
    if (!r.Get32(&h->rulesVersion, cut) || !r.Get8(&mode, cut)) return false;
    // The range is checked on the raw byte, before the cast, so the header never holds a mode
    // outside the enum.
    if (mode < static_cast<uint8_t>(ReplayMode::Local) ||
        mode > static_cast<uint8_t>(ReplayMode::SharedClient)) {
        return r.Fail("the match mode is unknown");
    }
    h->mode = static_cast<ReplayMode>(mode);
    uint32_t playMode;
    if (!r.Get32(&playMode, cut) || !r.GetLittle(&seed, 8, cut) || !r.Get32(&h->gravityBits, cut) ||
        !r.Get32(&h->airControlBits, cut) || !r.Get8(&h->mouseFighter, cut)) {
        return false;
    }
    if (h->mouseFighter > 2) return r.Fail("the mouse's fighter is unknown");
    uint8_t shared;
    if (!r.Get8(&shared, cut)) return false;
    if (shared > 1) return r.Fail("the shared pack flag is neither 0 nor 1");
    h->sharedPack = shared != 0;
    // BeginReplay writes the signed value as its 32 bits, and this turns them back: -1 travels as
    // FF FF FF FF.
    h->playMode = static_cast<int32_t>(playMode);
    h->seed = seed;
    for (ReplayPack& pack : h->packs) {
        if (!r.GetName(&pack.name, false, cut) || !r.GetLittle(&pack.simHash, 8, cut)) return false;
    }
    for (int p = 0; p < 2; ++p) {
        if (!r.GetName(&h->playerNames[p], true, cut) || !r.Take(REPLAY_BINDINGS, cut)) return false;
        std::memcpy(h->bindings[p], r.data + r.at, REPLAY_BINDINGS);
        r.at += REPLAY_BINDINGS;
    }
    return true;
}

// Reads records until the end record or the end of the data, enforcing the order the writer keeps.
// Steps only grow, so runs, hashes and overrides come out sorted by step, which the binary
// searches of ReplayInputsAt and ReplayOverrideAt depend on.
bool ReadRecords(Reader& r, Replay* replay) {
    ReplayInputs inputs;
    uint8_t lastTag = 0;
    bool overrideAtStep = false;  // an override already stands before the next step
    while (r.at < r.size) {
        uint8_t tag;
        // The result needs no check: the loop condition has just shown that a byte is left.
        r.Get8(&tag, "");
        const uint32_t steps = replay->steps;
        // Hashes are stored in step order, so looking at the last one is enough.
        const bool hashedHere = !replay->hashes.empty() && replay->hashes.back().step == steps;
        switch (tag) {
            case TAG_STEPS: {
                // Step 0 counts as a multiple too, so a hash must come before the first steps
                // record.
                if (steps % REPLAY_HASH_INTERVAL == 0 && !hashedHere) {
                    return r.Fail("a state hash is missing before these steps");
                }
                uint8_t changed;
                if (!r.Get8(&changed, "a steps record is cut short")) return false;
                // Only bits 0 to 5 name fields; bit 6 or 7 leaves something after the shift.
                if (changed >> INPUT_FIELDS) return r.Fail("a steps record changes unknown fields");
                // Two such records in a row are one run cut in two. After a hash or an override
                // the same inputs may go on, since those records force a new run.
                if (changed == 0 && lastTag == TAG_STEPS) {
                    return r.Fail("a steps record repeats the inputs before it");
                }
                for (int f = 0; f < INPUT_FIELDS; ++f) {
                    if (!(changed & (1u << f))) continue;
                    uint64_t value;
                    if (!r.GetLittle(&value, 2, "a steps record is cut short")) return false;
                    // Fields 0 and 3 are the buttons; the mouse fields may hold any 16-bit value.
                    if (f % 3 == 0 && (value & ~uint64_t{REPLAY_BUTTON_MASK})) {
                        return r.Fail("an input sets buttons no step reads");
                    }
                    // A field marked as changed must differ from the run before, or from zero in
                    // the first run, so that a run has only one coding.
                    if (value == Field(inputs, f)) return r.Fail("a steps record changes a field to its value");
                    SetField(&inputs, f, static_cast<uint16_t>(value));
                }
                uint32_t count;
                if (!r.GetCount(&count, "a steps record is cut short")) return false;
                if (count == 0) return r.Fail("a steps record holds no step");
                // At step 130 the remainder is 10, so 50 steps are left until the hash at 180. On
                // a multiple such as 120 a full 60 are allowed.
                const uint32_t untilHash = REPLAY_HASH_INTERVAL - steps % REPLAY_HASH_INTERVAL;
                if (count > untilHash) return r.Fail("a run of steps passes a state hash");
                // This check keeps `steps` at or below the maximum, so the subtraction cannot
                // wrap.
                if (count > REPLAY_MAX_STEPS - steps) return r.Fail("the match is longer than four hours");
                replay->runs.push_back({steps, inputs});
                replay->steps = steps + count;
                overrideAtStep = false;
                break;
            }
            case TAG_HASH: {
                uint32_t step;
                uint64_t hash;
                if (!r.GetCount(&step, "a hash record is cut short") ||
                    !r.GetLittle(&hash, 8, "a hash record is cut short")) {
                    return false;
                }
                // The stored step repeats what the steps records already add up to. It must match
                // that sum, fall on the interval, and be the first hash there.
                if (step != steps || step % REPLAY_HASH_INTERVAL != 0 || hashedHere) {
                    return r.Fail("a state hash is out of place");
                }
                replay->hashes.push_back({step, hash});
                break;
            }
            case TAG_OVERRIDE: {
                if (overrideAtStep) return r.Fail("two overrides stand before one step");
                ReplayOverride o;
                // It acts on the state after `steps` steps, before the next one is played. A steps
                // record must come between two overrides, so no two share a step.
                o.step = steps;
                uint8_t n;
                if (!r.Get8(&n, "an override record is cut short")) return false;
                if (n == 0 || n > REPLAY_MAX_OVERRIDE) return r.Fail("an override's length is out of range");
                if (!r.Take(n, "an override record is cut short")) return false;
                o.bytes.assign(r.data + r.at, r.data + r.at + n);
                r.at += n;
                replay->overrides.push_back(o);
                overrideAtStep = true;
                break;
            }
            case TAG_END: {
                uint8_t outcome;
                uint32_t count;
                if (!r.Get8(&outcome, "the end record is cut short") ||
                    !r.GetCount(&count, "the end record is cut short")) {
                    return false;
                }
                if (outcome < static_cast<uint8_t>(ReplayOutcome::Fighter1Won) ||
                    outcome > static_cast<uint8_t>(ReplayOutcome::ConnectionLost)) {
                    return r.Fail("the outcome is unknown");
                }
                // Checks the total against the runs read, which catches a file whose records were
                // dropped or doubled.
                if (count != steps) return r.Fail("the end record counts other steps than the file holds");
                if (steps % REPLAY_HASH_INTERVAL == 0 && !hashedHere) {
                    return r.Fail("a state hash is missing at the end");
                }
                if (r.at != r.size) return r.Fail("bytes follow the end of the match");
                replay->outcome = static_cast<ReplayOutcome>(outcome);
                return true;
            }
            case TAG_START: {
                // Any earlier record, even a hash, rules this one out; that also refuses a second
                // start record.
                if (lastTag != 0) return r.Fail("the start state is not the first record");
                uint64_t n;
                if (!r.GetLittle(&n, 2, "the start state is cut short")) return false;
                // Length 0 is refused because an empty `start` in the Replay means that the file
                // has none.
                if (n == 0 || n > REPLAY_MAX_START) return r.Fail("the start state's length is out of range");
                if (!r.Take(static_cast<size_t>(n), "the start state is cut short")) return false;
                replay->start.assign(r.data + r.at, r.data + r.at + n);
                r.at += static_cast<size_t>(n);
                break;
            }
            default:
                // Steps back onto the tag, so the message gives the position of the record itself.
                --r.at;
                return r.Fail("a record of unknown kind");
        }
        lastTag = tag;
    }
    // Data that ends without an end record is accepted, and the outcome keeps its default,
    // Unfinished. A cut inside a record has already failed above.
    return true;
}

}  // namespace

// Resets the writer whole, so one writer can serve match after match. The fields must go out in
// exactly the order ReadHeader takes them, as nothing in the header marks where a field begins.
void BeginReplay(ReplayWriter* writer, const ReplayHeader& h, const uint8_t* start, size_t startSize) {
    *writer = ReplayWriter{};
    std::vector<uint8_t>& out = writer->bytes;
    out.insert(out.end(), MAGIC, MAGIC + sizeof MAGIC);
    PutLittle(&out, REPLAY_FORMAT_VERSION, 2);
    PutLittle(&out, h.rulesVersion, 4);
    Put8(&out, static_cast<uint8_t>(h.mode));
    PutLittle(&out, static_cast<uint32_t>(h.playMode), 4);
    PutLittle(&out, h.seed, 8);
    PutLittle(&out, h.gravityBits, 4);
    PutLittle(&out, h.airControlBits, 4);
    Put8(&out, h.mouseFighter);
    Put8(&out, h.sharedPack ? 1 : 0);
    for (const ReplayPack& pack : h.packs) {
        // A pack always has a name; an empty one would make the file unreadable.
        PutName(&out, pack.name.empty() ? std::string("?") : pack.name);
        PutLittle(&out, pack.simHash, 8);
    }
    for (int p = 0; p < 2; ++p) {
        PutName(&out, h.playerNames[p]);
        out.insert(out.end(), h.bindings[p], h.bindings[p] + REPLAY_BINDINGS);
    }
    if (start && startSize > 0 && startSize <= REPLAY_MAX_START) {
        Put8(&out, TAG_START);
        PutLittle(&out, startSize, 2);
        out.insert(out.end(), start, start + startSize);
    }
}

bool ReplayHashDue(const ReplayWriter& writer) {
    // True at once after BeginReplay, as 0 is a multiple of the interval. `hashed` tells a hash
    // taken at step 0 from none taken at all, since hashedStep is 0 in both cases.
    return !writer.finished && !writer.full && writer.steps % REPLAY_HASH_INTERVAL == 0 &&
           !(writer.hashed && writer.hashedStep == writer.steps);
}

void AddReplayHash(ReplayWriter* writer, uint64_t hash) {
    if (!ReplayHashDue(*writer)) return;
    // The held-back steps must be in the file before the hash that covers them: the reader
    // compares the hash's step with the steps it has read so far.
    CloseRun(writer);
    WriteOverride(writer);  // none can wait here, but keep the order of the file
    Put8(&writer->bytes, TAG_HASH);
    PutCount(&writer->bytes, writer->steps);
    PutLittle(&writer->bytes, hash, 8);
    writer->hashed = true;
    writer->hashedStep = writer->steps;
}

void AddReplayOverride(ReplayWriter* writer, const uint8_t* bytes, size_t size) {
    if (writer->finished || writer->full || !bytes || size == 0 || size > REPLAY_MAX_OVERRIDE) return;
    // Only kept here; AddReplayStep writes it with the step it acts before. A later call before
    // that step replaces it.
    writer->override.assign(bytes, bytes + size);
    writer->haveOverride = true;
}

void AddReplayStep(ReplayWriter* writer, const ReplayInputs& given) {
    if (writer->finished || writer->full) return;
    if (writer->steps >= REPLAY_MAX_STEPS || ReplayHashDue(*writer)) {
        // Past the cap, or a hash the caller did not give: the file ends
        // here rather than becoming one no reader takes.
        writer->full = true;
        return;
    }
    ReplayInputs inputs = given;
    // Byte 1 is the high byte of the buttons and 0x7FFF >> 8 is 0x7F, so only bit 15 is cleared;
    // the low byte's mask is all ones. It is done before the comparison below, so that bit alone
    // never splits a run.
    for (auto& player : inputs.player) player[1] &= REPLAY_BUTTON_MASK >> 8;
    // Steps already held were played without this override, so they go out first and this step
    // opens a new run behind it.
    if (writer->haveOverride) {
        CloseRun(writer);
        WriteOverride(writer);
    }
    if (writer->pendingSteps > 0 && !(inputs == writer->pending)) CloseRun(writer);
    writer->pending = inputs;
    ++writer->pendingSteps;
    ++writer->steps;
}

void FinishReplay(ReplayWriter* writer, ReplayOutcome outcome) {
    if (writer->finished) return;
    // The end record counts every step added, so the open run has to be in the file before it.
    CloseRun(writer);
    // An override after the last step changes nothing that was played.
    writer->haveOverride = false;
    if (outcome != ReplayOutcome::Unfinished && !ReplayHashDue(*writer)) {
        Put8(&writer->bytes, TAG_END);
        Put8(&writer->bytes, static_cast<uint8_t>(outcome));
        PutCount(&writer->bytes, writer->steps);
    }
    writer->finished = true;
}

bool ParseReplay(const uint8_t* data, size_t size, Replay* replay, std::string* error) {
    *replay = Replay{};
    std::string ignored;
    Reader r{data, size, 0, error ? error : &ignored};
    if (size > REPLAY_MAX_FILE_BYTES) return r.Fail("the file is larger than 16 MiB");
    // Records are read only once the header is accepted, going on from where it left the reader.
    return ReadHeader(r, &replay->header) && ReadRecords(r, replay);
}

bool ReadReplayFile(const char* path, Replay* replay, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    PlatFile* file = PlatOpenFileRead(path);
    if (!file) {
        *error = "cannot open the file";
        return false;
    }
    uint64_t size = 0;
    if (!PlatGetFileSize(file, &size)) {
        PlatCloseFile(file);
        *error = "cannot read the file";
        return false;
    }
    // Checked before the buffer is made, so a huge file costs no memory.
    if (size > REPLAY_MAX_FILE_BYTES) {
        PlatCloseFile(file);
        *error = "the file is larger than 16 MiB";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t have = 0;
    bool ok = true;
    // One call may deliver only part of the file, so reading goes on until the buffer is full or
    // nothing more comes.
    while (have < bytes.size()) {
        size_t got = 0;
        if (!PlatReadFile(file, bytes.data() + have, bytes.size() - have, &got)) {
            ok = false;
            break;
        }
        if (got == 0) break;  // the file shrank under us: what was read is judged
        have += got;
    }
    PlatCloseFile(file);
    if (!ok) {
        *error = "cannot read the file";
        return false;
    }
    // Passes the bytes really read, not the size first reported. An empty file gets here too and
    // is refused as no replay file.
    return ParseReplay(bytes.data(), have, replay, error);
}

// Finds the first run starting after the step and goes one back. With runs starting at 0, 60 and
// 75, step 70 finds 75 and returns the run of 60, while step 75 returns its own. With no runs it
// returns all-zero inputs. The reference otherwise points into the replay and lasts only as long
// as its runs do.
const ReplayInputs& ReplayInputsAt(const Replay& replay, uint32_t step) {
    static const ReplayInputs none;
    auto after = std::upper_bound(replay.runs.begin(), replay.runs.end(), step,
                                  [](uint32_t s, const ReplayRun& run) { return s < run.firstStep; });
    if (after == replay.runs.begin()) return none;
    return std::prev(after)->inputs;
}

// The pointer refers into replay.overrides, so it must not outlive the replay or a change to that
// list.
const ReplayOverride* ReplayOverrideAt(const Replay& replay, uint32_t step) {
    auto at = std::lower_bound(replay.overrides.begin(), replay.overrides.end(), step,
                               [](const ReplayOverride& o, uint32_t s) { return o.step < s; });
    return at != replay.overrides.end() && at->step == step ? &*at : nullptr;
}
