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
// which the pack checker prints; the game never asks for them.
#include "characters/characters.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/settings.h"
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

// Keyword indices of the four sound lists.
constexpr int KEYWORD_ATTACK = 52;
constexpr int KEYWORD_DEATH = 53;
constexpr int KEYWORD_DAMAGE = 54;
constexpr int KEYWORD_TAUNT = 55;
const char* const SOUND_WORDS[SOUND_KIND_COUNT] = {"ATTACK", "DEATH", "DAMAGE", "TAUNT"};

const char* const CLIP_NAMES[CLIP_COUNT] = {"the default clip (0)", "ATTACK (1)", "ATTACKHIGH (2)",
                                            "ATTACKMED (3)", "ATTACKLOW (4)", "DAMAGE (5)"};

// The notes of one load; every call is a no-op when nobody asked for notes.
struct Notes {
    CharacterNotes* to;

    [[gnu::format(PRINTF_FORMAT, 3, 4)]] void Add(bool error, const char* format, ...) const {
        if (to == nullptr) return;
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        to->notes.push_back({error, text});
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

// Loads the n files of one sound entry. False on the first one that fails.
bool LoadSoundFiles(const char* name, const char* soundName, uint32_t count, SoundList* list,
                    const Notes& notes) {
    char path[PATH_SIZE];
    for (uint32_t i = 1; i <= count; ++i) {
        bool built = count == 1
                         ? BuildPath(path, notes, "Characters\\%s\\%s.wav", name, soundName, -1)
                         : BuildPath(path, notes, "Characters\\%s\\%s_%i.wav", name, soundName,
                                     static_cast<int>(i));
        if (!built) return false;
        PlatSegment* segment = LoadCharacterSound(path);
        if (!segment) {
            notes.Add(true,
                      "sound file %s is missing or not a wave file the game can play: with sound "
                      "on, the character does not load",
                      Shown(path).c_str());
            return false;
        }
        list->segments.push_back(segment);
    }
    return true;
}

// Without sound the loader only counts four "=": say so when the first block
// holds some of them.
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
        notes.Add(true,
                  "fewer than four sound entries (NAME=n) before the first block: the loader "
                  "needs exactly four (ATTACK, DEATH, DAMAGE, TAUNT; write =0 for none); "
                  "without sound it takes the first four \"=\" wherever they stand and reads "
                  "the clips from the wrong place");
    }
}

// The sound section as read with sound on. With `load` off (the game runs
// without sound) the entries are only read for the notes. Returns the offset
// after it, or 0 on error.
size_t ReadSoundSection(const char* name, const uint8_t* data, size_t size, size_t at,
                        LoadedCharacter* loaded, bool load, const Notes& notes) {
    bool seen[SOUND_KIND_COUNT] = {};
    for (int entry = 0; entry < SOUND_ENTRY_COUNT; ++entry) {
        while (at < size && !IsLetter(data[at])) ++at;
        size_t start = at;
        while (at < size && data[at] != '=') ++at;
        if (at >= size) {
            notes.Add(true, "sound entry %d has no \"=\" before the end of the file", entry + 1);
            return 0;
        }
        size_t length = at - start;
        if (length > NAME_LIMIT) length = NAME_LIMIT;
        char soundName[NAME_LIMIT + 1];
        std::memcpy(soundName, data + start, length);
        soundName[length] = '\0';
        int keyword = FindKeyword(soundName, length);
        if (keyword < 0) {
            notes.Add(true,
                      "sound entry %d: \"%s\" is not a word the loader knows (nothing may stand "
                      "between the name and \"=\"): with sound on, the character does not load",
                      entry + 1, Excerpt(data, start, at).c_str());
            return 0;
        }
        ++at;  // the "="

        int32_t value = 0;
        size_t used = ReadInteger(data + at, size - at, &value);
        if (!used) notes.Add(false, "sound entry %s has no count after \"=\"", soundName);
        if (used && data[at] == '-') notes.Add(false, "sound entry %s: the minus sign is ignored", soundName);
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
            notes.Add(false,
                      "sound entry %s: its files are loaded and thrown away; the lists are "
                      "ATTACK, DEATH, DAMAGE and TAUNT",
                      soundName);
        } else {
            if (seen[kind]) {
                notes.Add(false, "sound entry %s is given twice: the second replaces the first",
                          SOUND_WORDS[kind]);
            }
            seen[kind] = true;
            list = &loaded->sounds[kind];
            // An entry given twice keeps its last files, like any later assignment.
            ReleaseList(list);
        }
        if (!load) continue;
        bool ok = LoadSoundFiles(name, soundName, count, list, notes);
        ReleaseList(&discarded);
        if (!ok) return 0;
    }
    for (int kind = 0; kind < SOUND_KIND_COUNT; ++kind) {
        if (!seen[kind]) notes.Add(false, "no %s sound entry", SOUND_WORDS[kind]);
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
    // The with-sound reader skips blanks before the count, so this does too:
    // "TAUNT= 0" must leave the same place for the first header either way.
    size_t digits = at;
    while (digits < size && (data[digits] == ' ' || data[digits] == '\t')) ++digits;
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
    bool file = false, amount = false, loops = false, speed = false, physics = false;
};

void NoteMinusSigns(const uint8_t* data, size_t begin, size_t end, const char* where,
                    const Notes& notes) {
    if (notes.to == nullptr) return;
    for (size_t i = begin; i + 1 < end; ++i) {
        if (data[i] == '-' && (IsDigit(data[i + 1]) || data[i + 1] == '.')) {
            size_t stop = i + 1;
            while (stop < end && (IsDigit(data[stop]) || data[stop] == '.')) ++stop;
            std::string written = Excerpt(data, i, stop);
            notes.Add(false, "block %s: %s is read as %s (numbers have no sign)", where,
                      written.c_str(), written.c_str() + 1);
        }
    }
}

// Parses the inside of one block, data[begin, end). False when the clip it
// describes cannot be played; the FILE name goes into fileName.
bool ParseBlock(const uint8_t* data, size_t begin, size_t end, AnimationClip* clip,
                std::string* fileName, const char* where, BlockSeen* seen, const Notes& notes) {
    NoteMinusSigns(data, begin, end, where, notes);
    size_t at = begin;
    while (at < end) {
        while (at < end && !IsNameChar(data[at])) ++at;
        if (at >= end) break;
        const uint8_t* word = data + at;
        size_t left = end - at;
        if (StartsWithIgnoringCase(word, left, "FILE")) {
            at += 4;
            std::string quoted;
            size_t used = ReadQuotedCopy(data + at, end - at, &quoted);
            if (used) {
                if (at + used >= end)
                    notes.Add(false, "block %s: FILE's quote is not closed inside the block", where);
                if (quoted.size() > NAME_LIMIT) {
                    notes.Add(false, "block %s: FILE name is cut to its first %zu characters", where,
                              NAME_LIMIT);
                    quoted.resize(NAME_LIMIT);
                }
                *fileName = quoted;
                seen->file = true;
                at += used;
                if (at < end) ++at;  // the closing quote
            } else {
                notes.Add(false, "block %s: FILE has no quoted name", where);
            }
        } else if (StartsWithIgnoringCase(word, left, "AMOUNT")) {
            at += 6;
            int32_t value = 0;
            size_t used = ReadInteger(data + at, end - at, &value);
            if (used) {
                if (seen->physics && static_cast<uint32_t>(value) != clip->frameCount)
                    notes.Add(true, "block %s: AMOUNT changes after PHYSICS; frames would lack boxes",
                              where);
                clip->frameCount = static_cast<uint32_t>(value);
                seen->amount = true;
                at += used;
            } else {
                notes.Add(false, "block %s: AMOUNT has no number", where);
            }
        } else if (StartsWithIgnoringCase(word, left, "LOOPTIMES")) {
            at += 9;
            if (at < end && data[at] != '=') {
                notes.Add(false,
                          "block %s: LOOPTIMES is followed by '%s' instead of \"=\": that byte is "
                          "taken as the separator (INF would not be recognised after it)",
                          where, Excerpt(data, at, at + 1).c_str());
            }
            if (at < end) ++at;  // exactly one separator, whatever it is
            seen->loops = true;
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
        } else if (StartsWithIgnoringCase(word, left, "SPEED")) {
            at += 5;
            float value = 0.0f;
            size_t used = ReadNumber(data + at, end - at, &value);
            if (used) {
                clip->frameTime = value;
                seen->speed = true;
                at += used;
            } else {
                notes.Add(false, "block %s: SPEED has no number", where);
            }
        } else if (StartsWithIgnoringCase(word, left, "PHYSICS")) {
            at += 7;
            // Boxes need the frame count first, and a count the data could not
            // hold is a broken file, not a reason to allocate gigabytes.
            if (clip->frameCount == 0 || clip->frameCount > FRAME_LIMIT) {
                notes.Add(true,
                          clip->frameCount == 0
                              ? "block %s: PHYSICS comes before any AMOUNT (or AMOUNT is 0)"
                              : "block %s: AMOUNT is more frames than the loader accepts",
                          where);
                return false;
            }
            const size_t wanted = static_cast<size_t>(clip->frameCount) * 8;
            if (notes.to != nullptr) {
                const size_t numbers = CountNumbers(data, at, end);
                if (numbers < wanted)
                    notes.Add(true,
                              "block %s: AMOUNT=%u needs %zu PHYSICS numbers (8 per frame: body "
                              "box, then attack box), the block has %zu: the loader refuses it",
                              where, clip->frameCount, wanted, numbers);
                else if (numbers > wanted)
                    notes.Add(false,
                              "block %s: AMOUNT=%u needs %zu PHYSICS numbers, the block has %zu; "
                              "the extra ones are ignored",
                              where, clip->frameCount, wanted, numbers);
            }
            std::vector<float> values(wanted);
            for (float& value : values) {
                size_t used = ReadNumber(data + at, end - at, &value);
                if (!used) return false;
                at += used;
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
            seen->physics = true;
        } else {
            // Not a key: pass over the whole word, not just its first byte,
            // so "XFILE" is not read as FILE.
            size_t stop = at;
            while (stop < end && IsNameChar(data[stop])) ++stop;
            if (!IsDigit(word[0])) {
                notes.Add(false,
                          "block %s: \"%s\" is not one of FILE, AMOUNT, LOOPTIMES, SPEED, PHYSICS "
                          "and is skipped",
                          where, Excerpt(data, at, stop).c_str());
            }
            at = stop;
        }
    }
    if (!seen->amount || clip->frameCount == 0)
        notes.Add(true, "block %s has no frames (AMOUNT missing or 0)", where);
    if (!seen->physics && clip->frameCount != 0)
        notes.Add(true, "block %s has no PHYSICS: its frames have no boxes", where);
    if (!seen->speed || clip->frameTime <= 0)
        notes.Add(false, "block %s: SPEED is missing or 0, so the clip is over as soon as it starts",
                  where);
    if (!seen->loops || clip->loopCount == 0)
        notes.Add(false, "block %s: LOOPTIMES is missing or 0, so the clip ends at once", where);
    if (!seen->file) notes.Add(false, "block %s has no FILE: its frames have no textures", where);
    // Every frame needs boxes: an AMOUNT after PHYSICS that changed the count
    // leaves frames without them.
    if (!seen->physics || clip->frameCount == 0 || clip->frameCount > FRAME_LIMIT) return false;
    return clip->boxes.size() == clip->frameCount;
}

void LoadTextures(const char* name, const std::string& fileName, AnimationClip* clip, int index,
                  const Notes& notes) {
    clip->textures.assign(clip->frameCount, nullptr);
    char path[PATH_SIZE];
    for (uint32_t frame = 0; frame < clip->frameCount; ++frame) {
        bool built =
            clip->frameCount == 1
                ? BuildPath(path, notes, "Characters\\%s\\%s.dds", name, fileName.c_str(), -1)
                : BuildPath(path, notes, "Characters\\%s\\%s_%i.dds", name, fileName.c_str(),
                            static_cast<int>(frame + 1));
        if (built) clip->textures[frame] = PlatCreateTextureFromFile(path);
        if (clip->textures[frame] == nullptr && !fileName.empty()) {
            notes.Add(false, "texture %s is missing or cannot be decoded: frame %u of %s is drawn empty",
                      built ? Shown(path).c_str() : fileName.c_str(), frame + 1, CLIP_NAMES[index]);
        }
    }
}

// Timing slips that make a clip invisible, and missing attack clips.
void NoteClipSet(const LoadedCharacter& loaded, const Notes& notes) {
    if (notes.to == nullptr) return;
    auto has = [&](int clip) { return loaded.clips[clip] != nullptr; };
    if (!has(CLIP_ATTACK) && !has(CLIP_ATTACKMED)) {
        notes.Add(false, "neither ATTACK nor ATTACKMED: the attack key does nothing");
    } else if (!has(CLIP_ATTACK)) {
        notes.Add(false,
                  "no ATTACK clip: the attack key plays ATTACKMED; ATTACKLOW, ATTACKMED or "
                  "ATTACKHIGH keys without their own clip do nothing");
    }
    for (int clip : {CLIP_ATTACKHIGH, CLIP_ATTACKMED, CLIP_ATTACKLOW}) {
        if (!has(clip) && has(CLIP_ATTACK))
            notes.Add(false, "no %s clip: its key plays ATTACK instead", CLIP_NAMES[clip]);
    }
    if (!has(CLIP_DAMAGE)) notes.Add(false, "no DAMAGE clip: a hit shows no reaction");

    // Attacks are timed from the default clip's last restart, which happens
    // only when its passes end.
    const AnimationClip* rest = loaded.clips[CLIP_DEFAULT];
    if (rest == nullptr) return;
    if (rest->loopCount == LOOP_FOREVER) {
        notes.Add(false,
                  "the default clip has LOOPTIMES=INF: it never restarts, and since the other "
                  "clips are timed from its last restart they end as soon as they begin once the "
                  "match is a few seconds old; give it a short finite pass (e.g. LOOPTIMES=1)");
        return;
    }
    const double restPass = double(rest->frameCount) * rest->frameTime;
    for (int index = 1; index < CLIP_COUNT; ++index) {
        const AnimationClip* c = loaded.clips[index];
        if (c != nullptr && c->loopCount != LOOP_FOREVER &&
            double(c->loopCount) * c->frameCount * c->frameTime < restPass) {
            notes.Add(false,
                      "%s is shorter than one pass of the default clip (%.2f s): requested late "
                      "in that pass it is never shown",
                      CLIP_NAMES[index], restPass);
        }
    }
}

// Which clip the header word at `at` selects (header words are compared with
// case), with its clip flag. -1: a word the file may not hold.
int ClipOfHeader(const uint8_t* at, size_t remaining, uint32_t* flag) {
    *flag = 0;
    if (StartsWith(at, remaining, "ATTACK")) {
        const uint8_t* rest = at + 6;
        size_t restLength = remaining - 6;
        if (restLength == 0 || !IsLetter(rest[0])) {
            *flag = FLAG_ATTACK;
            return CLIP_ATTACK;
        }
        if (StartsWith(rest, restLength, "LOW")) {
            *flag = FLAG_ATTACKLOW;
            return CLIP_ATTACKLOW;
        }
        if (StartsWith(rest, restLength, "MED")) {
            *flag = FLAG_ATTACKMED;
            return CLIP_ATTACKMED;
        }
        if (StartsWith(rest, restLength, "HIGH")) {
            *flag = FLAG_ATTACKHIGH;
            return CLIP_ATTACKHIGH;
        }
        return -1;
    }
    if (StartsWith(at, remaining, "DAMAGE")) {
        *flag = FLAG_DAMAGE;
        return CLIP_DAMAGE;
    }
    return CLIP_DEFAULT;
}

bool ParseClips(const char* name, const uint8_t* data, size_t size, size_t at, int32_t clipCount,
                LoadedCharacter* loaded, const Notes& notes) {
    uint32_t blocks = static_cast<uint32_t>(clipCount);
    std::string headers[CLIP_COUNT];
    uint32_t block = 0;
    for (; block < blocks; ++block) {
        while (at < size && !IsNameChar(data[at])) ++at;
        // The count promised more blocks than the file holds: what was read stands.
        if (at >= size) break;
        size_t stop = at;
        while (stop < size && IsNameChar(data[stop])) ++stop;
        const std::string header(reinterpret_cast<const char*>(data + at), stop - at);
        uint32_t flag = 0;
        int index = ClipOfHeader(data + at, size - at, &flag);
        if (index < 0) {
            notes.Add(true,
                      "header \"%s\": after ATTACK only LOW, MED or HIGH may follow; the loader "
                      "refuses the file",
                      header.c_str());
            return false;
        }
        if (index == CLIP_DEFAULT && notes.to != nullptr) {
            std::string upper = header;
            for (char& c : upper) c = static_cast<char>(FoldCase(static_cast<uint8_t>(c)));
            uint32_t ignored = 0;
            int meant = ClipOfHeader(reinterpret_cast<const uint8_t*>(upper.data()), upper.size(),
                                     &ignored);
            if (meant > 0) {
                notes.Add(false,
                          "header \"%s\" selects the default clip 0, not %s: header words are "
                          "compared with case",
                          header.c_str(), CLIP_NAMES[meant]);
            }
        }
        if (loaded->clips[index] != nullptr) {
            notes.Add(false, "block \"%s\" replaces block \"%s\" as %s", header.c_str(),
                      headers[index].c_str(), CLIP_NAMES[index]);
        }
        headers[index] = header;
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
            notes.Add(true, "block \"%s\" is cut off: no %s before the end of the file",
                      header.c_str(), open >= size ? "\"{\"" : "\"}\"");
            return false;
        }

        std::string fileName;
        BlockSeen seen;
        if (!ParseBlock(data, open + 1, close, clip, &fileName, header.c_str(), &seen, notes))
            return false;
        LoadTextures(name, fileName, clip, index, notes);
        at = close + 1;
    }
    if (notes.to != nullptr) {
        notes.to->blocksRead = block;
        while (at < size && !IsNameChar(data[at])) ++at;
        if (block == blocks && at < size) {
            size_t stop = at;
            while (stop < size && IsNameChar(data[stop])) ++stop;
            notes.Add(false,
                      "the file says %d blocks but holds more; \"%s\" and everything after it is "
                      "ignored",
                      clipCount, Excerpt(data, at, stop).c_str());
        } else if (block < blocks) {
            notes.Add(false, "the file says %d blocks but holds %u", clipCount, block);
        }
    }
    if (loaded->clips[CLIP_DEFAULT] == nullptr) {
        notes.Add(true,
                  "no default clip: some block must have a header other than ATTACK..., DAMAGE...");
        return false;
    }
    NoteClipSet(*loaded, notes);
    return true;
}

}  // namespace


bool IsSafeCharacterName(const char* name) { return IsSafeContentName(name, false); }

bool ParseCharacterData(const char* name, const uint8_t* data, size_t size, Character* character,
                        int withSound, CharacterNotes* notesRecord) {
    const Notes notes{notesRecord};
    lastError = ERROR_NONE;
    if (!IsSafeCharacterName(name)) {
        notes.Add(true, "\"%s\" cannot be a character name (no /, \\, .., : or control characters)",
                  name != nullptr ? name : "");
        lastError = ERROR_PLAYER_UNREADABLE;
        return false;
    }
    if (!data) size = 0;

    int32_t clipCount = 0;
    size_t at = ReadInteger(data, size, &clipCount);
    if (at == 0) notes.Add(true, "the file does not start with the number of clip blocks");
    if (notesRecord != nullptr) notesRecord->clipCountDeclared = static_cast<uint32_t>(clipCount);

    LoadedCharacter loaded;
    if (notesRecord != nullptr) NoteShortSoundSection(data, size, at, notes);
    if (withSound) {
        at = ReadSoundSection(name, data, size, at, &loaded, true, notes);
    } else {
        if (notesRecord != nullptr) ReadSoundSection(name, data, size, at, &loaded, false, notes);
        at = SkipSoundSection(data, size, at);
    }
    bool ok = at != 0 && ParseClips(name, data, size, at, clipCount, &loaded, notes);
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
    if (!IsSafeCharacterName(name) ||
        !BuildPath(path, Notes{notes}, "Characters\\%s\\%s", name, "player.ini", -1)) {
        Notes{notes}.Add(true, "\"%s\" cannot be a character name (no /, \\, .., : or control "
                               "characters)",
                         name != nullptr ? name : "");
        lastError = ERROR_PLAYER_UNREADABLE;
        return false;
    }
    FileData file;
    if (!ReadWholeFile(path, &file)) {
        Notes{notes}.Add(true, "%s cannot be opened", Shown(path).c_str());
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
