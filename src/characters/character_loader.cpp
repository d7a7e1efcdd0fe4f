// Character description files: sounds, clips, boxes and textures.
//
// "player.ini" is free text read with the settings reader's skip-forward
// scanners: a clip count, four NAME=n sound entries, then the clip blocks.
// The file comes from content makers and from remote peers, so every scan is
// bounded by the data (inside a block, by the block), and a clip the game
// could not play is refused rather than left for the match to trip over.
//
// The reader is lenient by design: it passes over much that a pack maker
// would want to hear about. What it passes over goes into the optional notes,
// which the pack tools print; the game never asks for them. A note marked as
// an error is the one reason the load failed, written where the load fails,
// so the tools' verdict and their notes can never disagree.
#include "characters/characters.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/text_scan.h"
#include "shell/errors.h"
#include "sound/sound.h"

// The format checks follow the printf the program calls: on Windows mingw's
// own (C99 formats such as %zu), which GCC knows as gnu_printf there.
#ifdef __MINGW_PRINTF_FORMAT
#define PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define PRINTF_FORMAT printf
#endif

Roster roster;

namespace {

constexpr size_t NAME_LIMIT = CHARACTER_NAME_LIMIT;
constexpr size_t PATH_SIZE = CHARACTER_PATH_SIZE;
constexpr uint32_t FRAME_LIMIT = CHARACTER_FRAME_LIMIT;
constexpr size_t WHOLE_PACK = SIZE_MAX;  // a note about no one place in the file

// Keyword indices of the four sound lists.
constexpr int KEYWORD_ATTACK = 52;
constexpr int KEYWORD_DEATH = 53;
constexpr int KEYWORD_DAMAGE = 54;
constexpr int KEYWORD_TAUNT = 55;
const char* const SOUND_WORDS[SOUND_KIND_COUNT] = {"ATTACK", "DEATH", "DAMAGE", "TAUNT"};

// A clip as the notes name it: "the default clip (0)", "ATTACK (1)"...
struct ClipName {
    explicit ClipName(int clip) {
        std::snprintf(text, sizeof text, "%s (%d)", clip == CLIP_DEFAULT ? "the default clip" : CLIP_WORDS[clip],
                      clip);
    }
    const char* c_str() const { return text; }
    char text[32];
};

// The keys of a block, in the order the loader tests them.
enum BlockKey { KEY_FILE, KEY_AMOUNT, KEY_LOOPTIMES, KEY_SPEED, KEY_PHYSICS, KEY_COUNT };
const char* const BLOCK_KEYS[KEY_COUNT] = {"FILE", "AMOUNT", "LOOPTIMES", "SPEED", "PHYSICS"};

// The edits (a letter changed, added, dropped, or two swapped) between two
// words, ASCII case ignored.
size_t EditDistance(const std::string& a, const char* b) {
    const size_t n = a.size(), m = std::strlen(b);
    std::vector<size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j) previous[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const bool same = FoldCase(static_cast<uint8_t>(a[i - 1])) == static_cast<uint8_t>(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && FoldCase(static_cast<uint8_t>(a[i - 1])) == static_cast<uint8_t>(b[j - 2]) &&
                FoldCase(static_cast<uint8_t>(a[i - 2])) == static_cast<uint8_t>(b[j - 1])) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

// The upper-case word among `words` that `word` is most likely a slip of, or
// null when none is close: one edit for words of up to four letters, two for
// longer ones.
const char* Meant(const std::string& word, const char* const* words, size_t count) {
    if (word.empty() || word.size() > 24) return nullptr;
    const size_t allowed = word.size() <= 4 ? 1 : 2;
    const char* best = nullptr;
    size_t bestDistance = allowed + 1;
    for (size_t i = 0; i < count; ++i) {
        const size_t distance = EditDistance(word, words[i]);
        if (distance < bestDistance) {
            best = words[i];
            bestDistance = distance;
        }
    }
    return best;
}

// "; did you mean X?" for a note, or nothing.
std::string DidYouMean(const char* meant) {
    return meant ? std::string("; did you mean ") + meant + "?" : std::string();
}

// The notes of one load; every call is a no-op when nobody asked for notes.
struct Notes {
    explicit Notes(CharacterNotes* record, const uint8_t* file = nullptr, size_t fileSize = 0)
        : to(record), data(file), size(fileSize) {}

    CharacterNotes* to;
    const uint8_t* data;  // the description file, for line numbers
    size_t size;
    // A slip that makes the loader read the rest of the file from the wrong
    // place: every later note follows from it.
    mutable int blanket = -1;
    mutable std::vector<size_t> lineStarts;

    bool On() const { return to != nullptr; }

    uint32_t LineOf(size_t at) const {
        if (at == WHOLE_PACK || data == nullptr) return 0;
        if (lineStarts.empty()) {
            lineStarts.push_back(0);
            for (size_t i = 0; i < size; ++i) {
                // "\r\n", "\n" and a lone "\r" each end a line.
                if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= size || data[i + 1] != '\n'))) {
                    lineStarts.push_back(i + 1);
                }
            }
        }
        const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), at);
        return static_cast<uint32_t>(after - lineStarts.begin());
    }

    // Adds a note about the byte at `at` that follows from note `cause` (-1:
    // none but the blanket one); returns its index, -1 when nobody asked.
    [[gnu::format(PRINTF_FORMAT, 5, 6)]] int Add(bool error, size_t at, int cause, const char* format,
                                          ...) const {
        if (to == nullptr) return -1;
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        to->notes.push_back({error, text, LineOf(at), cause >= 0 ? cause : blanket});
        return static_cast<int>(to->notes.size()) - 1;
    }
    // From here on everything follows from note `index` (the first such slip holds).
    void Blanket(int index) const {
        if (blanket < 0) blanket = index;
    }
};

// A short, printable excerpt of the file for notes.
std::string Excerpt(const uint8_t* data, size_t from, size_t to, size_t limit = 24) {
    std::string out;
    for (size_t i = from; i < to && out.size() < limit; ++i) {
        uint8_t c = data[i];
        out += c == '\r' || c == '\n' || c == '\t' ? ' '
                                                   : (c < 0x20 || c >= 0x7F ? '?' : char(c));
    }
    if (to - from > limit) out += "...";
    return out;
}

// A game path as a pack maker finds it on disk.
std::string Shown(const char* gamePath) {
    std::string out = gamePath;
    for (char& c : out) c = c == '\\' ? '/' : c;
    return out;
}

// Every file the loader opens is built here, so the notes list them all.
// False when the path does not fit: a cut path would name another file.
bool BuildPath(char* out, const Notes& notes, const char* format, const char* name,
               const char* base, int number) {
    int written = number < 0 ? std::snprintf(out, PATH_SIZE, format, name, base)
                             : std::snprintf(out, PATH_SIZE, format, name, base, number);
    if (written < 0 || static_cast<size_t>(written) >= PATH_SIZE) return false;
    if (notes.to != nullptr) notes.to->opened.push_back(out);
    return true;
}

bool StartsWith(const uint8_t* at, size_t remaining, const char* word) {
    size_t length = std::strlen(word);
    return remaining >= length && std::memcmp(at, word, length) == 0;
}

// Where a number the number scanner would read from `at` begins (the first
// digit or point before `end`), or `end`.
size_t NumberStart(const uint8_t* data, size_t at, size_t end) {
    while (at < end && !IsDigit(data[at]) && data[at] != '.') ++at;
    return at;
}

// The end of the run of name characters at `at`.
size_t WordEnd(const uint8_t* data, size_t at, size_t end) {
    while (at < end && IsNameChar(data[at])) ++at;
    return at;
}

// Everything a load produces, published into the record only when the whole
// file was good, so a failed load never leaves half a character behind (the
// connection thread may be loading while the main thread draws).
struct LoadedCharacter {
    SoundList sounds[SOUND_KIND_COUNT];
    AnimationClip* clips[CLIP_COUNT] = {};
    std::vector<AnimationClip*> created;  // every clip made, replaced ones included
    uint32_t flags = 0;
};

void FreeClip(AnimationClip* clip) {
    for (PlatTexture* texture : clip->textures) PlatReleaseTexture(texture);
    delete clip;
}

void ReleaseList(SoundList* list) {
    for (PlatSegment* segment : list->segments) PlatReleaseSegment(segment);
    list->segments.clear();
}

void DiscardLoaded(LoadedCharacter* loaded) {
    for (AnimationClip* clip : loaded->created) FreeClip(clip);
    loaded->created.clear();
    for (SoundList& list : loaded->sounds) ReleaseList(&list);
}

// Loads the n files of one sound entry. False on the first one that fails,
// with the note that refuses the pack.
bool LoadSoundFiles(const char* name, const char* soundName, uint32_t count, SoundList* list,
                    size_t entryAt, const Notes& notes) {
    char path[PATH_SIZE];
    for (uint32_t i = 1; i <= count; ++i) {
        bool built = count == 1
                         ? BuildPath(path, notes, "Characters\\%s\\%s.wav", name, soundName, -1)
                         : BuildPath(path, notes, "Characters\\%s\\%s_%i.wav", name, soundName,
                                     static_cast<int>(i));
        if (!built) {
            notes.Add(true, entryAt, -1, "sound entry %s: the path of its file %u is too long",
                      soundName, i);
            return false;
        }
        PlatSegment* segment = LoadCharacterSound(path);
        if (!segment) {
            notes.Add(true, entryAt, -1,
                      "sound file %s is missing or not a wave file the game can play: with sound "
                      "on, the game refuses the pack",
                      Shown(path).c_str());
            return false;
        }
        list->segments.push_back(segment);
    }
    return true;
}

// Without sound the loader only counts four "=": when the first block holds
// some of them, the clips are read from the wrong place, and every later note
// follows from this one.
void NoteShortSoundSection(const uint8_t* data, size_t size, size_t at, const Notes& notes) {
    size_t firstBrace = 0;
    while (firstBrace < size && data[firstBrace] != '{') ++firstBrace;
    int equals = 0;
    size_t fourth = size;
    for (size_t i = at; i < size; ++i) {
        if (data[i] == '=' && ++equals == SOUND_ENTRY_COUNT) {
            fourth = i;
            break;
        }
    }
    if (fourth >= firstBrace) {
        notes.Blanket(notes.Add(
            false, at < size ? at : WHOLE_PACK, -1,
            "fewer than four sound entries (NAME=n) before the first block: the loader needs "
            "exactly four (ATTACK, DEATH, DAMAGE, TAUNT; write =0 for none); with sound on the "
            "fourth name runs into the blocks, and without sound the loader takes the first four "
            "\"=\" wherever they stand and reads the clips from the wrong place"));
    }
}

// The sound section as read with sound on. With `load` off (the game runs
// without sound) the entries are only read for the notes, and what would make
// the game refuse the pack with sound on is a warning. Returns the offset
// after the section, or 0 when it fails.
size_t ReadSoundSection(const char* name, const uint8_t* data, size_t size, size_t at,
                        LoadedCharacter* loaded, bool load, const Notes& notes) {
    const char* const refused = load ? "" : " (with sound on, the game refuses the pack for this)";
    bool seen[SOUND_KIND_COUNT] = {};
    const size_t sectionAt = at;
    for (int entry = 0; entry < SOUND_ENTRY_COUNT; ++entry) {
        while (at < size && !IsLetter(data[at])) ++at;
        const size_t start = at;
        while (at < size && data[at] != '=') ++at;
        if (at >= size) {
            notes.Add(load, start < size ? start : WHOLE_PACK, -1,
                      "sound entry %d has no \"=\" before the end of the file%s", entry + 1, refused);
            return 0;
        }
        size_t length = at - start;
        if (length > NAME_LIMIT) length = NAME_LIMIT;
        char soundName[NAME_LIMIT + 1];
        std::memcpy(soundName, data + start, length);
        soundName[length] = '\0';
        int keyword = FindKeyword(soundName, length);
        if (keyword < 0) {
            const std::string written(soundName, length);
            notes.Add(load, start, -1,
                      "sound entry %d: \"%s\" is not a word the loader knows (nothing may stand "
                      "between the name and \"=\")%s%s",
                      entry + 1, Excerpt(data, start, at).c_str(),
                      DidYouMean(Meant(written, SOUND_WORDS, SOUND_KIND_COUNT)).c_str(), refused);
            return 0;
        }
        ++at;  // the "="

        int32_t value = 0;
        size_t digits = at;
        while (digits < size && !IsDigit(data[digits])) ++digits;
        size_t used = ReadInteger(data + at, size - at, &value);
        if (!used) {
            notes.Add(false, start, -1, "sound entry %s has no count after \"=\"", soundName);
        } else {
            // The count belongs to another entry when a word or an "=" stands before it.
            bool adjoining = true;
            for (size_t i = at; i < digits; ++i) adjoining = adjoining && !IsLetter(data[i]) && data[i] != '=';
            if (!adjoining) {
                notes.Blanket(notes.Add(false, start, -1,
                                        "sound entry %s has no count after \"=\": the loader takes "
                                        "the next number in the file, on line %u, and reads on "
                                        "from there",
                                        soundName, notes.LineOf(digits)));
            } else if (data[at] == '-') {
                notes.Add(false, start, -1, "sound entry %s: the minus sign is ignored", soundName);
            }
        }
        at += used;
        uint32_t count = static_cast<uint32_t>(value);

        SoundList discarded;
        SoundList* list = &discarded;
        int kind = keyword == KEYWORD_ATTACK   ? SOUND_ATTACK
                   : keyword == KEYWORD_DEATH  ? SOUND_DEATH
                   : keyword == KEYWORD_DAMAGE ? SOUND_DAMAGE
                   : keyword == KEYWORD_TAUNT  ? SOUND_TAUNT
                                               : -1;
        if (kind < 0) {
            notes.Add(false, start, -1,
                      "sound entry %s: its files are loaded and thrown away; the lists are "
                      "ATTACK, DEATH, DAMAGE and TAUNT",
                      soundName);
        } else {
            if (seen[kind]) {
                notes.Add(false, start, -1,
                          "sound entry %s is given twice: the second replaces the first",
                          SOUND_WORDS[kind]);
            }
            seen[kind] = true;
            list = &loaded->sounds[kind];
            // An entry given twice keeps its last files, like any later assignment.
            ReleaseList(list);
        }
        if (!load) continue;
        bool ok = LoadSoundFiles(name, soundName, count, list, start, notes);
        ReleaseList(&discarded);
        if (!ok) return 0;
    }
    for (int kind = 0; kind < SOUND_KIND_COUNT; ++kind) {
        if (!seen[kind]) {
            notes.Add(false, sectionAt < size ? sectionAt : WHOLE_PACK, -1, "no %s sound entry",
                      SOUND_WORDS[kind]);
        }
    }
    return at;
}

// The sound section with sound off: only its four "=" are counted. Returns the
// offset after it, or 0 when the data holds fewer than four.
size_t SkipSoundSection(const uint8_t* data, size_t size, size_t at) {
    int seen = 0;
    while (at < size && seen < SOUND_ENTRY_COUNT) {
        if (data[at] == '=') ++seen;
        ++at;
    }
    if (seen < SOUND_ENTRY_COUNT) return 0;
    // The with-sound reader skips blanks and a minus sign before the count, so
    // this does too: "TAUNT= 0" and "TAUNT=-0" must leave the same place for
    // the first header either way.
    size_t digits = at;
    while (digits < size && (data[digits] == ' ' || data[digits] == '\t' || data[digits] == '-')) {
        ++digits;
    }
    if (digits < size && IsDigit(data[digits])) {
        while (digits < size && IsDigit(data[digits])) ++digits;
        at = digits;
    }
    return at;
}

FrameBox MirrorBox(const FrameBox& box) {
    FrameBox mirrored;
    mirrored.bodyX1 = 1.0f - box.bodyX2;
    mirrored.bodyY1 = box.bodyY1;
    mirrored.bodyX2 = 1.0f - box.bodyX1;
    mirrored.bodyY2 = box.bodyY2;
    mirrored.attackX1 = 1.0f - box.attackX1;
    mirrored.attackY1 = box.attackY1;
    mirrored.attackX2 = 1.0f - box.attackX2;
    mirrored.attackY2 = box.attackY2;
    return mirrored;
}

// How many numbers stand from `at` up to the next word or the end of the block.
size_t CountNumbers(const uint8_t* data, size_t at, size_t end) {
    size_t numbers = 0;
    while (at < end) {
        uint8_t c = data[at];
        if (IsLetter(c)) break;
        if (IsDigit(c) || c == '.') {
            float ignored;
            size_t used = ReadNumber(data + at, end - at, &ignored);
            ++numbers;
            at += used ? used : 1;
        } else {
            ++at;
        }
    }
    return numbers;
}

// What one block said, for the notes made after it.
struct BlockSeen {
    bool key[KEY_COUNT] = {};
    size_t keyAt[KEY_COUNT] = {};  // where each key last stood
    // A slip that stood for a key (a misspelt word, a key swallowed by
    // PHYSICS): the notes on that key's absence follow from it.
    int keyCause[KEY_COUNT] = {-1, -1, -1, -1, -1};
    int speedCause = -1;           // a decimal comma behind a SPEED of 0
    uint32_t physicsFrames = 0;    // AMOUNT when PHYSICS was read
};

void NoteMinusSigns(const uint8_t* data, size_t begin, size_t end, const char* where,
                    const Notes& notes) {
    if (!notes.On()) return;
    size_t first = end, count = 0;
    for (size_t i = begin; i + 1 < end; ++i) {
        if (data[i] == '-' && (IsDigit(data[i + 1]) || data[i + 1] == '.')) {
            if (count++ == 0) first = i;
        }
    }
    if (count == 0) return;
    size_t stop = first + 1;
    while (stop < end && (IsDigit(data[stop]) || data[stop] == '.')) ++stop;
    const std::string written = Excerpt(data, first, stop);
    char more[64] = "";
    if (count > 1) std::snprintf(more, sizeof more, "; %zu more minus signs in the block", count - 1);
    notes.Add(false, first, -1, "block %s: %s is read as %s (numbers have no sign%s)", where,
              written.c_str(), written.c_str() + 1, more);
}

// Reads PHYSICS's numbers from `at` into the clip's boxes. False, with the
// note that refuses the pack, when the block holds too few.
bool ReadPhysics(const uint8_t* data, size_t* atInOut, size_t end, size_t keyAt, AnimationClip* clip,
                 const char* where, BlockSeen* seen, const Notes& notes) {
    size_t at = *atInOut;
    const size_t wanted = static_cast<size_t>(clip->frameCount) * 8;
    std::vector<float> values(wanted);
    // What the numbers passed over on the way, for the notes.
    size_t read = 0;
    bool strayNoted = false, keyNoted = false;
    size_t commaAt = end;          // the first "0,5": a decimal comma, or a separator
    bool commaSurelyDecimal = false;
    for (float& value : values) {
        const size_t start = NumberStart(data, at, end);
        if (start >= end) break;
        if (notes.On() && !keyNoted) {
            // A word among the numbers: the scanner skips it and reads on.
            for (size_t i = at; i < start; ++i) {
                if (!IsLetter(data[i])) continue;
                const size_t stop = WordEnd(data, i, end);
                int key = -1;
                for (int k = 0; k < KEY_COUNT && key < 0; ++k) {
                    if (StartsWithIgnoringCase(data + i, end - i, BLOCK_KEYS[k])) key = k;
                }
                if (key >= 0) {
                    seen->keyCause[key] = notes.Add(
                        false, i, -1,
                        "block %s: PHYSICS has %zu of its %zu numbers before %s: the loader reads "
                        "on past the word and takes %s's value as a box, so %s is lost",
                        where, read, wanted, BLOCK_KEYS[key], BLOCK_KEYS[key], BLOCK_KEYS[key]);
                    keyNoted = true;
                    break;
                }
                if (!strayNoted) {
                    size_t from = i;  // with the number it is glued to, if any
                    while (from > keyAt && (IsDigit(data[from - 1]) || data[from - 1] == '.')) --from;
                    notes.Add(false, i, -1,
                              "block %s: \"%s\" stands among the PHYSICS numbers: the letters are "
                              "skipped and the numbers read on after them",
                              where, Excerpt(data, from, stop).c_str());
                    strayNoted = true;
                }
                i = stop;
            }
        }
        if (commaAt == end && start >= 2 && data[start - 1] == ',' && IsDigit(data[start - 2])) {
            commaAt = start - 1;
        }
        size_t used = ReadNumber(data + start, end - start, &value);
        if (commaAt == start - 1 && value > 1.0f) commaSurelyDecimal = true;
        at = start + used;
        ++read;
    }
    const size_t extra = read == wanted ? CountNumbers(data, at, end) : 0;
    int cause = -1;
    // A comma between digits separates numbers too; it was meant as a decimal
    // point when it makes numbers no box holds (0,75 gives 75) or too many.
    if (commaAt != end && (commaSurelyDecimal || extra > 0)) {
        size_t from = commaAt;
        while (from > 0 && IsDigit(data[from - 1])) --from;
        size_t to = commaAt + 1;
        while (to < end && (IsDigit(data[to]) || data[to] == '.')) ++to;
        const std::string written = Excerpt(data, from, to);
        std::string point = written;
        std::replace(point.begin(), point.end(), ',', '.');
        cause = notes.Add(false, commaAt, -1,
                          "block %s: %s is read as two numbers: the comma is not a decimal point "
                          "(write %s)",
                          where, written.c_str(), point.c_str());
    }
    if (read < wanted) {
        notes.Add(true, keyAt, cause,
                  "block %s: AMOUNT=%u needs %zu PHYSICS numbers (8 per frame: body box, then "
                  "attack box), the block has %zu after PHYSICS",
                  where, clip->frameCount, wanted, read);
        return false;
    }
    if (extra > 0) {
        notes.Add(false, keyAt, cause,
                  "block %s: AMOUNT=%u needs %zu PHYSICS numbers, the block has %zu; the extra ones "
                  "are ignored",
                  where, clip->frameCount, wanted, wanted + extra);
    }
    clip->boxes.resize(clip->frameCount);
    clip->mirroredBoxes.resize(clip->frameCount);
    for (uint32_t frame = 0; frame < clip->frameCount; ++frame) {
        const float* v = &values[static_cast<size_t>(frame) * 8];
        FrameBox& box = clip->boxes[frame];
        box.bodyX1 = v[0];
        box.bodyY1 = v[1];
        box.bodyX2 = v[2];
        box.bodyY2 = v[3];
        box.attackX1 = v[4];
        box.attackY1 = v[5];
        box.attackX2 = v[6];
        box.attackY2 = v[7];
        clip->mirroredBoxes[frame] = MirrorBox(box);
    }
    seen->physicsFrames = clip->frameCount;
    *atInOut = at;
    return true;
}

// Parses the inside of one block, data[begin, end), headed at headerAt. False,
// with the note that refuses the pack, when the clip it describes cannot be
// played; the FILE name goes into fileName.
bool ParseBlock(const uint8_t* data, size_t begin, size_t end, size_t headerAt, AnimationClip* clip,
                std::string* fileName, const char* where, BlockSeen* seen, const Notes& notes) {
    NoteMinusSigns(data, begin, end, where, notes);
    size_t at = begin;
    while (at < end) {
        while (at < end && !IsNameChar(data[at])) ++at;
        if (at >= end) break;
        const uint8_t* word = data + at;
        const size_t keyAt = at;
        size_t left = end - at;
        int key = -1;
        for (int k = 0; k < KEY_COUNT && key < 0; ++k) {
            if (StartsWithIgnoringCase(word, left, BLOCK_KEYS[k])) key = k;
        }
        if (key >= 0) {
            seen->keyAt[key] = keyAt;
            at += std::strlen(BLOCK_KEYS[key]);
        }
        if (key == KEY_FILE) {
            std::string quoted;
            size_t used = ReadQuotedCopy(data + at, end - at, &quoted);
            if (used) {
                if (at + used >= end)
                    notes.Add(false, keyAt, -1, "block %s: FILE's quote is not closed inside the block",
                              where);
                if (quoted.size() > NAME_LIMIT) {
                    notes.Add(false, keyAt, -1, "block %s: FILE name is cut to its first %zu characters",
                              where, NAME_LIMIT);
                    quoted.resize(NAME_LIMIT);
                }
                *fileName = quoted;
                seen->key[KEY_FILE] = true;
                at += used;
                if (at < end) ++at;  // the closing quote
            } else {
                notes.Add(false, keyAt, -1, "block %s: FILE has no quoted name", where);
            }
        } else if (key == KEY_AMOUNT) {
            int32_t value = 0;
            size_t used = ReadInteger(data + at, end - at, &value);
            if (used) {
                clip->frameCount = static_cast<uint32_t>(value);
                seen->key[KEY_AMOUNT] = true;
                at += used;
            } else {
                notes.Add(false, keyAt, -1, "block %s: AMOUNT has no number", where);
            }
        } else if (key == KEY_LOOPTIMES) {
            if (at < end && data[at] != '=') {
                notes.Add(false, keyAt, -1,
                          "block %s: LOOPTIMES is followed by '%s' instead of \"=\": that byte is "
                          "taken as the separator (INF would not be recognised after it)",
                          where, Excerpt(data, at, at + 1).c_str());
            }
            if (at < end) ++at;  // exactly one separator, whatever it is
            seen->key[KEY_LOOPTIMES] = true;
            if (StartsWithIgnoringCase(data + at, end - at, "INF")) {
                clip->loopCount = LOOP_FOREVER;
                at += 3;
            } else {
                int32_t value = 0;
                size_t used = ReadInteger(data + at, end - at, &value);
                if (used) {
                    clip->loopCount = static_cast<uint32_t>(value);
                    at += used;
                }
            }
        } else if (key == KEY_SPEED) {
            float value = 0.0f;
            const size_t start = NumberStart(data, at, end);
            size_t used = ReadNumber(data + at, end - at, &value);
            if (used) {
                clip->frameTime = value;
                seen->key[KEY_SPEED] = true;
                at += used;
                // "0,1": the number ends at the comma and the digits after it
                // are passed over as a word.
                if (at + 1 < end && data[at] == ',' && IsDigit(data[at + 1])) {
                    size_t to = at + 1;
                    while (to < end && (IsDigit(data[to]) || data[to] == '.')) ++to;
                    std::string written = Excerpt(data, start, to);
                    std::string point = written;
                    std::replace(point.begin(), point.end(), ',', '.');
                    seen->speedCause = notes.Add(
                        false, keyAt, -1,
                        "block %s: SPEED=%s reads as %g: the comma is not a decimal point (write "
                        "SPEED=%s)",
                        where, written.c_str(), static_cast<double>(value), point.c_str());
                }
            } else {
                notes.Add(false, keyAt, -1, "block %s: SPEED has no number", where);
            }
        } else if (key == KEY_PHYSICS) {
            // Boxes need the frame count first, and a count the data could not
            // hold is a broken file, not a reason to allocate gigabytes.
            if (clip->frameCount == 0 || clip->frameCount > FRAME_LIMIT) {
                if (clip->frameCount == 0) {
                    notes.Add(true, keyAt, seen->keyCause[KEY_AMOUNT],
                              "block %s: PHYSICS comes before any AMOUNT (or AMOUNT is 0)", where);
                } else {
                    notes.Add(true, seen->keyAt[KEY_AMOUNT], -1,
                              "block %s: AMOUNT=%u is more frames than the loader accepts (%u)",
                              where, clip->frameCount, FRAME_LIMIT);
                }
                return false;
            }
            if (!ReadPhysics(data, &at, end, keyAt, clip, where, seen, notes)) return false;
            seen->key[KEY_PHYSICS] = true;
        } else {
            // Not a key: pass over the whole word, not just its first byte,
            // so "XFILE" is not read as FILE.
            const size_t stop = WordEnd(data, at, end);
            if (!IsDigit(word[0])) {
                const std::string written(reinterpret_cast<const char*>(word), stop - at);
                const char* meant = Meant(written, BLOCK_KEYS, KEY_COUNT);
                const int index = notes.Add(
                    false, keyAt, -1,
                    "block %s: \"%s\" is not one of FILE, AMOUNT, LOOPTIMES, SPEED, PHYSICS and is "
                    "skipped%s",
                    where, Excerpt(data, at, stop).c_str(), DidYouMean(meant).c_str());
                for (int k = 0; k < KEY_COUNT && meant; ++k) {
                    if (meant == BLOCK_KEYS[k] && seen->keyCause[k] < 0) seen->keyCause[k] = index;
                }
            }
            at = stop;
        }
    }
    // What makes the clip unplayable, first cause first: the one refusal.
    if (clip->frameCount == 0) {
        notes.Add(true, headerAt, seen->keyCause[KEY_AMOUNT],
                  "block %s has no frames (AMOUNT missing or 0)", where);
        return false;
    }
    if (clip->frameCount > FRAME_LIMIT) {
        notes.Add(true, seen->keyAt[KEY_AMOUNT], -1,
                  "block %s: AMOUNT=%u is more frames than the loader accepts (%u)", where,
                  clip->frameCount, FRAME_LIMIT);
        return false;
    }
    if (!seen->key[KEY_PHYSICS]) {
        notes.Add(true, headerAt, seen->keyCause[KEY_PHYSICS],
                  "block %s has no PHYSICS: its frames have no boxes", where);
        return false;
    }
    // An AMOUNT after PHYSICS that changed the count leaves frames without boxes.
    if (clip->boxes.size() != clip->frameCount) {
        notes.Add(true, seen->keyAt[KEY_AMOUNT], -1,
                  "block %s: AMOUNT changes from %u to %u after PHYSICS, so frames lack boxes",
                  where, seen->physicsFrames, clip->frameCount);
        return false;
    }
    if (!seen->key[KEY_SPEED] || clip->frameTime <= 0) {
        notes.Add(false, seen->key[KEY_SPEED] ? seen->keyAt[KEY_SPEED] : headerAt,
                  seen->speedCause >= 0 ? seen->speedCause : seen->keyCause[KEY_SPEED],
                  "block %s: SPEED is missing or 0, so the clip is over as soon as it starts", where);
    }
    if (!seen->key[KEY_LOOPTIMES] || clip->loopCount == 0) {
        notes.Add(false, seen->key[KEY_LOOPTIMES] ? seen->keyAt[KEY_LOOPTIMES] : headerAt,
                  seen->keyCause[KEY_LOOPTIMES],
                  "block %s: LOOPTIMES is missing or 0, so the clip ends at once", where);
    }
    if (!seen->key[KEY_FILE]) {
        notes.Add(false, headerAt, seen->keyCause[KEY_FILE],
                  "block %s has no FILE: its frames have no textures", where);
    }
    return true;
}

// A clip read, waiting for its textures until the whole file has been.
struct ReadClip {
    int index;              // the clip it is
    AnimationClip* clip;
    std::string fileName;   // FILE, possibly empty
    size_t headerAt;        // where its block starts
    size_t fileAt;          // where its FILE stands (its header without one)
    int speedCause;         // the slip behind a SPEED of 0, or -1
};

// Loads the textures of the clips kept, the headers first: a picture larger
// than the device takes leaves its slot empty, and a pack whose pictures
// would decode to more than CHARACTER_PICTURE_BUDGET is refused before one
// is decoded. The budget counts every picture some device takes, so that the
// verdict does not depend on the display it is checked on.
bool LoadTextures(const char* name, const std::vector<ReadClip>& clips, const Notes& notes) {
    struct Picture {
        AnimationClip* clip;
        uint32_t frame;
        std::string path;
        size_t fileAt;
        int index;
    };
    std::vector<Picture> pictures;
    uint64_t bytes = 0;
    size_t overAt = WHOLE_PACK;  // the FILE whose picture passed the budget
    std::string largestPath;
    int largestWidth = 0, largestHeight = 0;
    const int largest = PlatLargestTextureSide();
    char path[PATH_SIZE];
    for (const ReadClip& read : clips) {
        AnimationClip* clip = read.clip;
        clip->textures.assign(clip->frameCount, nullptr);
        if (notes.On()) notes.to->frameFiles[read.index].assign(clip->frameCount, std::string());
        for (uint32_t frame = 0; frame < clip->frameCount; ++frame) {
            // Kept: a block without FILE still looks for "<name>\.dds" (or
            // "_1.dds", ...).
            const bool built =
                clip->frameCount == 1
                    ? BuildPath(path, notes, "Characters\\%s\\%s.dds", name, read.fileName.c_str(), -1)
                    : BuildPath(path, notes, "Characters\\%s\\%s_%i.dds", name,
                                read.fileName.c_str(), static_cast<int>(frame + 1));
            if (built && notes.On() && !read.fileName.empty()) {
                notes.to->frameFiles[read.index][frame] = path;
            }
            int width = 0, height = 0;
            if (!built || !PlatReadPictureSize(path, &width, &height)) {
                if (!read.fileName.empty()) {
                    notes.Add(false, read.fileAt, -1,
                              "texture %s is missing or cannot be decoded: frame %u of %s is drawn "
                              "empty",
                              built ? Shown(path).c_str() : read.fileName.c_str(), frame + 1,
                              ClipName(read.index).c_str());
                }
                continue;
            }
            if (width <= PLAT_TEXTURE_SIDE_LIMIT && height <= PLAT_TEXTURE_SIDE_LIMIT) {
                bytes += static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
                if (bytes > CHARACTER_PICTURE_BUDGET && overAt == WHOLE_PACK) overAt = read.fileAt;
                if (static_cast<uint64_t>(width) * height >
                    static_cast<uint64_t>(largestWidth) * largestHeight) {
                    largestPath = path;
                    largestWidth = width;
                    largestHeight = height;
                }
            }
            if (width > largest || height > largest) {
                notes.Add(false, read.fileAt, -1,
                          "texture %s is %dx%d, larger than the largest texture the display takes "
                          "(%d pixels a side): frame %u of %s is drawn empty",
                          Shown(path).c_str(), width, height, largest, frame + 1,
                          ClipName(read.index).c_str());
                continue;
            }
            pictures.push_back({clip, frame, path, read.fileAt, read.index});
        }
    }
    if (bytes > CHARACTER_PICTURE_BUDGET) {
        notes.Add(true, overAt, -1,
                  "the pack's pictures would take %llu MiB decoded on a display that takes them "
                  "all, more than the %llu MiB one character may take (the largest is %s, %dx%d)",
                  static_cast<unsigned long long>((bytes + (1u << 20) - 1) >> 20),
                  static_cast<unsigned long long>(CHARACTER_PICTURE_BUDGET >> 20),
                  Shown(largestPath.c_str()).c_str(), largestWidth, largestHeight);
        return false;
    }
    for (const Picture& picture : pictures) {
        picture.clip->textures[picture.frame] = PlatCreateTextureFromFile(picture.path.c_str());
        if (picture.clip->textures[picture.frame] == nullptr) {
            notes.Add(false, picture.fileAt, -1,
                      "texture %s cannot be decoded: frame %u of %s is drawn empty",
                      Shown(picture.path.c_str()).c_str(), picture.frame + 1,
                      ClipName(picture.index).c_str());
        }
    }
    return true;
}

// Timing slips that make a clip invisible, and missing attack clips. `meant`
// holds, for each clip, the note of a header slip that stood for it.
void NoteClipSet(const LoadedCharacter& loaded, const std::vector<ReadClip>& clips,
                 const int* meant, const Notes& notes) {
    if (!notes.On()) return;
    auto has = [&](int clip) { return loaded.clips[clip] != nullptr; };
    if (!has(CLIP_ATTACK) && !has(CLIP_ATTACKMED)) {
        notes.Add(false, WHOLE_PACK, meant[CLIP_ATTACK] >= 0 ? meant[CLIP_ATTACK] : meant[CLIP_ATTACKMED],
                  "neither ATTACK nor ATTACKMED: the attack key does nothing");
    } else if (!has(CLIP_ATTACK)) {
        notes.Add(false, WHOLE_PACK, meant[CLIP_ATTACK],
                  "no ATTACK clip: the attack key plays ATTACKMED; ATTACKLOW, ATTACKMED or "
                  "ATTACKHIGH keys without their own clip do nothing");
    }
    for (int clip : {CLIP_ATTACKHIGH, CLIP_ATTACKMED, CLIP_ATTACKLOW}) {
        if (!has(clip) && has(CLIP_ATTACK))
            notes.Add(false, WHOLE_PACK, meant[clip], "no %s clip: its key plays ATTACK instead",
                      ClipName(clip).c_str());
    }
    if (!has(CLIP_DAMAGE))
        notes.Add(false, WHOLE_PACK, meant[CLIP_DAMAGE], "no DAMAGE clip: a hit shows no reaction");

    // Attacks are timed from the default clip's last restart, which happens
    // only when its passes end.
    auto readOf = [&](int index) -> const ReadClip* {
        for (const ReadClip& read : clips) {
            if (read.index == index) return &read;
        }
        return nullptr;
    };
    const AnimationClip* rest = loaded.clips[CLIP_DEFAULT];
    const ReadClip* restRead = readOf(CLIP_DEFAULT);
    if (rest == nullptr || restRead == nullptr) return;
    if (rest->loopCount == LOOP_FOREVER) {
        notes.Add(false, restRead->headerAt, -1,
                  "the default clip has LOOPTIMES=INF: it never restarts, and since the other "
                  "clips are timed from its last restart they end as soon as they begin once the "
                  "match is a few seconds old; give it a short finite pass (e.g. LOOPTIMES=1)");
        return;
    }
    const double restPass = double(rest->frameCount) * rest->frameTime;
    for (int index = 1; index < CLIP_COUNT; ++index) {
        const AnimationClip* c = loaded.clips[index];
        const ReadClip* read = readOf(index);
        if (c != nullptr && read != nullptr && c->loopCount != LOOP_FOREVER &&
            double(c->loopCount) * c->frameCount * c->frameTime < restPass) {
            notes.Add(false, read->headerAt, read->speedCause,
                      "%s is shorter than one pass of the default clip (%.2f s): requested late "
                      "in that pass it is never shown",
                      ClipName(index).c_str(), restPass);
        }
    }
}

// Which clip the header word at `at` selects (header words are compared with
// case), with its clip flag. -1: a word the file may not hold.
int ClipOfHeader(const uint8_t* at, size_t remaining, uint32_t* flag) {
    *flag = 0;
    const size_t attack = std::strlen(CLIP_WORDS[CLIP_ATTACK]);
    if (StartsWith(at, remaining, CLIP_WORDS[CLIP_ATTACK])) {
        if (remaining == attack || !IsLetter(at[attack])) {
            *flag = FLAG_ATTACK;
            return CLIP_ATTACK;
        }
        // Kept: a header that goes on past its clip's word (ATTACKLOWER) is that clip.
        for (int clip : {CLIP_ATTACKLOW, CLIP_ATTACKMED, CLIP_ATTACKHIGH}) {
            if (StartsWith(at, remaining, CLIP_WORDS[clip])) {
                *flag = ClipFlag(clip);
                return clip;
            }
        }
        return -1;
    }
    if (StartsWith(at, remaining, CLIP_WORDS[CLIP_DAMAGE])) {
        *flag = FLAG_DAMAGE;
        return CLIP_DAMAGE;
    }
    return CLIP_DEFAULT;
}

// The clip a header that selects the default clip was meant for, when it is
// plainly another one's word in the wrong case (*caseOnly) or misspelt; 0
// otherwise.
int MeantClip(const std::string& header, bool* caseOnly) {
    std::string upper = header;
    for (char& c : upper) c = static_cast<char>(FoldCase(static_cast<uint8_t>(c)));
    uint32_t ignored = 0;
    const int exact = ClipOfHeader(reinterpret_cast<const uint8_t*>(upper.data()), upper.size(), &ignored);
    *caseOnly = exact > 0;
    if (exact != CLIP_DEFAULT) return exact > 0 ? exact : 0;
    const char* meant = Meant(header, CLIP_WORDS, CLIP_COUNT);
    for (int clip = 1; clip < CLIP_COUNT && meant; ++clip) {
        if (meant == CLIP_WORDS[clip]) return clip;
    }
    return 0;
}

bool ParseClips(const char* name, const uint8_t* data, size_t size, size_t at, int32_t clipCount,
                size_t countAt, LoadedCharacter* loaded, const Notes& notes) {
    uint32_t blocks = static_cast<uint32_t>(clipCount);
    std::string headers[CLIP_COUNT];
    int headerCause[CLIP_COUNT] = {-1, -1, -1, -1, -1, -1};  // the slip that made each clip's block
    int meant[CLIP_COUNT] = {-1, -1, -1, -1, -1, -1};        // the slip that stood for each clip
    std::vector<ReadClip> read;
    uint32_t block = 0;
    for (; block < blocks; ++block) {
        while (at < size && !IsNameChar(data[at])) ++at;
        // The count promised more blocks than the file holds: what was read stands.
        if (at >= size) break;
        const size_t headerAt = at;
        const size_t stop = WordEnd(data, at, size);
        const std::string header(reinterpret_cast<const char*>(data + at), stop - at);
        uint32_t flag = 0;
        int index = ClipOfHeader(data + at, size - at, &flag);
        if (index < 0) {
            notes.Add(true, headerAt, -1,
                      "header \"%s\": after ATTACK only LOW, MED or HIGH may follow%s",
                      header.c_str(), DidYouMean(Meant(header, CLIP_WORDS, CLIP_COUNT)).c_str());
            return false;
        }
        int cause = -1;
        if (index == CLIP_DEFAULT && notes.On()) {
            bool caseOnly = false;
            const int clip = MeantClip(header, &caseOnly);
            if (clip > 0) {
                cause = notes.Add(false, headerAt, -1,
                                  "header \"%s\" selects the default clip 0, not %s: %s%s",
                                  header.c_str(), ClipName(clip).c_str(),
                                  caseOnly ? "header words are compared with case"
                                           : "any word but ATTACK..., DAMAGE... makes the default clip",
                                  DidYouMean(CLIP_WORDS[clip]).c_str());
                if (meant[clip] < 0) meant[clip] = cause;
            }
        }
        if (loaded->clips[index] != nullptr) {
            notes.Add(false, headerAt, cause >= 0 ? cause : headerCause[index],
                      "block \"%s\" replaces block \"%s\" as %s", header.c_str(),
                      headers[index].c_str(), ClipName(index).c_str());
        }
        headers[index] = header;
        headerCause[index] = cause;
        loaded->flags |= flag;

        AnimationClip* clip = new AnimationClip();
        loaded->created.push_back(clip);
        loaded->clips[index] = clip;

        size_t open = at;
        while (open < size && data[open] != '{') ++open;
        size_t close = open;
        while (close < size && data[close] != '}') ++close;
        // A block cut off by the end of the data would leave a clip without
        // frames in the table, which no match can play.
        if (close >= size) {
            notes.Add(true, headerAt, -1, "block \"%s\" is cut off: no %s before the end of the file",
                      header.c_str(), open >= size ? "\"{\"" : "\"}\"");
            return false;
        }

        std::string fileName;
        BlockSeen seen;
        if (!ParseBlock(data, open + 1, close, headerAt, clip, &fileName, header.c_str(), &seen, notes))
            return false;
        // A later block of the same clip takes this one's place, textures and all.
        read.erase(std::remove_if(read.begin(), read.end(),
                                  [&](const ReadClip& r) { return r.index == index; }),
                   read.end());
        read.push_back({index, clip, fileName, headerAt,
                        seen.key[KEY_FILE] ? seen.keyAt[KEY_FILE] : headerAt, seen.speedCause});
        at = close + 1;
    }
    if (notes.On()) {
        while (at < size && !IsNameChar(data[at])) ++at;
        if (block == blocks && at < size) {
            const size_t stop = WordEnd(data, at, size);
            notes.Add(false, at, -1,
                      "the file says %d blocks but holds more; \"%s\" and everything after it is "
                      "ignored",
                      clipCount, Excerpt(data, at, stop).c_str());
        } else if (block < blocks) {
            notes.Add(false, countAt, -1, "the file says %d blocks but holds %u", clipCount, block);
        }
    }
    if (loaded->clips[CLIP_DEFAULT] == nullptr) {
        if (blocks == 0) {
            notes.Add(true, countAt, -1,
                      "the clip count at the head of the file is missing or 0: no block is read, "
                      "so there is no default clip");
        } else {
            notes.Add(true, WHOLE_PACK, meant[CLIP_DEFAULT],
                      "no default clip: some block must have a header other than ATTACK..., "
                      "DAMAGE...");
        }
        return false;
    }
    if (!LoadTextures(name, read, notes)) return false;
    NoteClipSet(*loaded, read, meant, notes);
    return true;
}

}  // namespace


bool IsSafeCharacterName(const char* name) { return IsSafeContentName(name, false); }

bool ParseCharacterData(const char* name, const uint8_t* data, size_t size, Character* character,
                        int withSound, CharacterNotes* notesRecord) {
    if (!data) size = 0;
    const Notes notes(notesRecord, data, size);
    lastError = ERROR_NONE;
    if (!IsSafeCharacterName(name)) {
        notes.Add(true, WHOLE_PACK, -1,
                  "\"%s\" cannot be a character name (no /, \\, .., : or control characters)",
                  name != nullptr ? name : "");
        lastError = ERROR_PLAYER_UNREADABLE;
        return false;
    }

    int32_t clipCount = 0;
    size_t at = ReadInteger(data, size, &clipCount);
    size_t countAt = 0;
    while (countAt < size && !IsDigit(data[countAt])) ++countAt;
    if (at != 0 && notes.On()) {
        bool letters = false;
        for (size_t i = 0; i < countAt; ++i) letters = letters || IsLetter(data[i]);
        if (letters) {
            notes.Blanket(notes.Add(false, countAt, -1,
                                    "the file must start with the number of clip blocks: the loader "
                                    "takes its first number, %d on line %u, as the count and reads "
                                    "the sound entries from after it",
                                    clipCount, notes.LineOf(countAt)));
        }
    }
    if (at == 0) countAt = WHOLE_PACK;

    LoadedCharacter loaded;
    if (notes.On()) NoteShortSoundSection(data, size, at, notes);
    if (withSound) {
        at = ReadSoundSection(name, data, size, at, &loaded, true, notes);
    } else {
        if (notes.On()) ReadSoundSection(name, data, size, at, &loaded, false, notes);
        const size_t sectionAt = at;
        at = SkipSoundSection(data, size, at);
        if (at == 0) {
            notes.Add(true, sectionAt < size ? sectionAt : WHOLE_PACK, -1,
                      "fewer than four \"=\" after the clip count: without sound the loader needs "
                      "four to pass the sound section");
        }
    }
    bool ok = at != 0 && ParseClips(name, data, size, at, clipCount, countAt, &loaded, notes);
    if (!ok) {
        DiscardLoaded(&loaded);
        lastError = ERROR_PLAYER_CORRUPTED;
        return false;
    }

    for (int kind = 0; kind < SOUND_KIND_COUNT; ++kind) character->sounds[kind] = loaded.sounds[kind];
    // Replaced clips (a header given twice) are never reachable; free them.
    for (AnimationClip* clip : loaded.created) {
        bool kept = false;
        for (AnimationClip* held : loaded.clips) kept = kept || held == clip;
        if (!kept) FreeClip(clip);
    }
    for (int i = 0; i < CLIP_COUNT; ++i) character->clips[i] = loaded.clips[i];
    character->clipFlags |= loaded.flags;
    return true;
}

bool LoadCharacter(const char* name, Character* character, int withSound, CharacterNotes* notes) {
    lastError = ERROR_NONE;
    char path[PATH_SIZE];
    const Notes wholePack(notes);
    if (!IsSafeCharacterName(name) ||
        !BuildPath(path, wholePack, "Characters\\%s\\%s", name, "player.ini", -1)) {
        wholePack.Add(true, WHOLE_PACK, -1,
                      "\"%s\" cannot be a character name (no /, \\, .., : or control characters)",
                      name != nullptr ? name : "");
        lastError = ERROR_PLAYER_UNREADABLE;
        return false;
    }
    FileData file;
    if (!ReadWholeFile(path, &file)) {
        wholePack.Add(true, WHOLE_PACK, -1, "%s cannot be opened", Shown(path).c_str());
        lastError = ERROR_PLAYER_UNREADABLE;
        return false;
    }
    bool ok = ParseCharacterData(name, file.bytes, file.size, character, withSound, notes);
    FreeFileData(&file);
    return ok;
}

void ReleaseCharacter(Character* character) {
    for (int i = 0; i < CLIP_COUNT; ++i) {
        AnimationClip* clip = character->clips[i];
        if (!clip) continue;
        for (int j = i + 1; j < CLIP_COUNT; ++j) {
            if (character->clips[j] == clip) character->clips[j] = nullptr;
        }
        FreeClip(clip);
    }
    for (SoundList& list : character->sounds) ReleaseList(&list);
    *character = Character{};
}
