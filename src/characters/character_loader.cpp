// Character description files: sounds, clips, boxes and textures.
//
// "player.ini" is free text read with the settings reader's skip-forward
// scanners: a clip count, four NAME=n sound entries, then the clip blocks.
// The file comes from content makers and from remote peers, so every scan is
// bounded by the data (inside a block, by the block), and a clip the game
// could not play is refused rather than left for the match to trip over.
#include "characters/characters.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "match/match_state.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "shell/errors.h"
#include "sound/sound.h"

void (*characterPathHook)(const char* path) = nullptr;

namespace {

constexpr ErrorCode ERROR_PLAYER_UNREADABLE = 13;
constexpr ErrorCode ERROR_PLAYER_CORRUPTED = 15;

constexpr size_t NAME_LIMIT = 63;     // characters of a sound NAME or a FILE name
constexpr size_t PATH_SIZE = 1024;    // bytes of a built path, NUL included
constexpr uint32_t FRAME_LIMIT = 4096;  // more frames than any real clip has

// Keyword indices of the four sound lists.
constexpr int KEYWORD_ATTACK = 52;
constexpr int KEYWORD_DEATH = 53;
constexpr int KEYWORD_DAMAGE = 54;
constexpr int KEYWORD_TAUNT = 55;

// Every file the loader opens goes through here, so a watcher sees them all.
// False when the path does not fit: a cut path would name another file.
bool BuildPath(char* out, const char* format, const char* name, const char* base, int number) {
    int written = number < 0 ? std::snprintf(out, PATH_SIZE, format, name, base)
                             : std::snprintf(out, PATH_SIZE, format, name, base, number);
    if (written < 0 || static_cast<size_t>(written) >= PATH_SIZE) return false;
    if (characterPathHook) characterPathHook(out);
    return true;
}

bool StartsWith(const uint8_t* at, size_t remaining, const char* word) {
    size_t length = std::strlen(word);
    return remaining >= length && std::memcmp(at, word, length) == 0;
}

// A sound list as it is being loaded; kept in the record only on success.
struct SoundList {
    std::vector<PlatSegment*> segments;
};

// Everything a load produces, published into the fighter only when the whole
// file was good, so a failed load never leaves half a character behind (the
// connection thread may be loading while the main thread draws).
struct LoadedCharacter {
    SoundList attack, death, damage, taunt;
    AnimationClip* clips[CLIP_COUNT] = {};
    std::vector<AnimationClip*> created;  // every clip made, replaced ones included
    uint32_t flags = 0;
};

void FreeClip(AnimationClip* clip) {
    for (PlatTexture* texture : clip->textures) PlatReleaseTexture(texture);
    delete clip;
}

void DiscardLoaded(LoadedCharacter* loaded) {
    for (AnimationClip* clip : loaded->created) FreeClip(clip);
    loaded->created.clear();
    for (SoundList* list : {&loaded->attack, &loaded->death, &loaded->damage, &loaded->taunt}) {
        for (PlatSegment* segment : list->segments) PlatReleaseSegment(segment);
        list->segments.clear();
    }
}

// Loads the n files of one sound entry. False on the first one that fails.
bool LoadSoundFiles(const char* name, const char* soundName, uint32_t count, SoundList* list) {
    char path[PATH_SIZE];
    for (uint32_t i = 1; i <= count; ++i) {
        bool built = count == 1 ? BuildPath(path, "Characters\\%s\\%s.wav", name, soundName, -1)
                                : BuildPath(path, "Characters\\%s\\%s_%i.wav", name, soundName,
                                            static_cast<int>(i));
        if (!built) return false;
        PlatSegment* segment = LoadCharacterSound(path);
        if (!segment) return false;
        list->segments.push_back(segment);
    }
    return true;
}

// The sound section with sound on. Returns the offset after it, or 0 on error.
size_t ReadSoundSection(const char* name, const uint8_t* data, size_t size, size_t at,
                        LoadedCharacter* loaded) {
    for (int entry = 0; entry < 4; ++entry) {
        while (at < size && !IsLetter(data[at])) ++at;
        size_t start = at;
        while (at < size && data[at] != '=') ++at;
        if (at >= size) return 0;
        size_t length = at - start;
        if (length > NAME_LIMIT) length = NAME_LIMIT;
        char soundName[NAME_LIMIT + 1];
        std::memcpy(soundName, data + start, length);
        soundName[length] = '\0';
        int keyword = FindKeyword(soundName, length);
        if (keyword < 0) return 0;
        ++at;  // the "="

        int32_t value = 0;
        size_t used = ReadInteger(data + at, size - at, &value);
        at += used;
        uint32_t count = static_cast<uint32_t>(value);

        SoundList discarded;
        SoundList* list = &discarded;
        if (keyword == KEYWORD_ATTACK) list = &loaded->attack;
        if (keyword == KEYWORD_DEATH) list = &loaded->death;
        if (keyword == KEYWORD_DAMAGE) list = &loaded->damage;
        if (keyword == KEYWORD_TAUNT) list = &loaded->taunt;
        // An entry given twice keeps its last files, like any later assignment.
        if (list != &discarded) {
            for (PlatSegment* segment : list->segments) PlatReleaseSegment(segment);
            list->segments.clear();
        }
        bool ok = LoadSoundFiles(name, soundName, count, list);
        for (PlatSegment* segment : discarded.segments) PlatReleaseSegment(segment);
        if (!ok) return 0;
    }
    return at;
}

// The sound section with sound off: only its four "=" are counted. Returns the
// offset after it, or 0 when the data holds fewer than four.
size_t SkipSoundSection(const uint8_t* data, size_t size, size_t at) {
    int seen = 0;
    while (at < size && seen < 4) {
        if (data[at] == '=') ++seen;
        ++at;
    }
    if (seen < 4) return 0;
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

// Parses the inside of one block, data[begin, end). False when the clip it
// describes cannot be played; the FILE name goes into fileName.
bool ParseBlock(const uint8_t* data, size_t begin, size_t end, AnimationClip* clip,
                std::string* fileName) {
    size_t at = begin;
    bool physicsRead = false;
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
                if (quoted.size() > NAME_LIMIT) quoted.resize(NAME_LIMIT);
                *fileName = quoted;
                at += used;
                if (at < end) ++at;  // the closing quote
            }
        } else if (StartsWithIgnoringCase(word, left, "AMOUNT")) {
            at += 6;
            int32_t value = 0;
            size_t used = ReadInteger(data + at, end - at, &value);
            if (used) {
                clip->frameCount = static_cast<uint32_t>(value);
                at += used;
            }
        } else if (StartsWithIgnoringCase(word, left, "LOOPTIMES")) {
            at += 9;
            if (at < end) ++at;  // exactly one separator, whatever it is
            if (StartsWithIgnoringCase(data + at, end - at, "INF")) {
                clip->loopCount = 0xFFFFFFFFu;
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
                at += used;
            }
        } else if (StartsWithIgnoringCase(word, left, "PHYSICS")) {
            at += 7;
            // Boxes need the frame count first, and a count the data could not
            // hold is a broken file, not a reason to allocate gigabytes.
            if (clip->frameCount == 0 || clip->frameCount > FRAME_LIMIT) return false;
            std::vector<float> values(static_cast<size_t>(clip->frameCount) * 8);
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
            physicsRead = true;
        } else {
            // Not a key: pass over the whole word, not just its first byte,
            // so "XFILE" is not read as FILE.
            while (at < end && IsNameChar(data[at])) ++at;
        }
    }
    // Every frame needs boxes: an AMOUNT after PHYSICS that changed the count
    // leaves frames without them.
    if (!physicsRead || clip->frameCount == 0 || clip->frameCount > FRAME_LIMIT) return false;
    return clip->boxes.size() == clip->frameCount;
}

void LoadTextures(const char* name, const std::string& fileName, AnimationClip* clip) {
    clip->textures.assign(clip->frameCount, nullptr);
    char path[PATH_SIZE];
    for (uint32_t frame = 0; frame < clip->frameCount; ++frame) {
        bool built = clip->frameCount == 1
                         ? BuildPath(path, "Characters\\%s\\%s.dds", name, fileName.c_str(), -1)
                         : BuildPath(path, "Characters\\%s\\%s_%i.dds", name, fileName.c_str(),
                                     static_cast<int>(frame + 1));
        if (built) clip->textures[frame] = PlatCreateTextureFromFile(path);
    }
}

bool ParseClips(const char* name, const uint8_t* data, size_t size, size_t at, int32_t clipCount,
                LoadedCharacter* loaded) {
    uint32_t blocks = static_cast<uint32_t>(clipCount);
    for (uint32_t block = 0; block < blocks; ++block) {
        while (at < size && !IsNameChar(data[at])) ++at;
        // The count promised more blocks than the file holds: what was read stands.
        if (at >= size) break;
        uint32_t flag = 0;
        int index = ClipOfHeader(data + at, size - at, &flag);
        if (index < 0) return false;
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
        if (close >= size) return false;

        std::string fileName;
        if (!ParseBlock(data, open + 1, close, clip, &fileName)) return false;
        LoadTextures(name, fileName, clip);
        at = close + 1;
    }
    return loaded->clips[CLIP_DEFAULT] != nullptr;
}

void StoreList(SoundList& list, PlatSegment*** target, uint32_t* count) {
    *count = static_cast<uint32_t>(list.segments.size());
    *target = nullptr;
    if (list.segments.empty()) return;
    *target = new PlatSegment*[list.segments.size()];
    std::memcpy(*target, list.segments.data(), list.segments.size() * sizeof(PlatSegment*));
}

}  // namespace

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

bool IsSafeCharacterName(const char* name) {
    if (!name || name[0] == '\0') return false;
    for (const char* c = name; *c; ++c) {
        uint8_t byte = static_cast<uint8_t>(*c);
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' || byte == ':') return false;
        if (c[0] == '.' && c[1] == '.') return false;
    }
    return true;
}

bool ParseCharacterData(const char* name, const uint8_t* data, size_t size, Fighter* fighter,
                        int withSound) {
    lastError = 0;
    if (!IsSafeCharacterName(name)) {
        lastError = ERROR_PLAYER_UNREADABLE;
        return false;
    }
    if (!data) size = 0;

    int32_t clipCount = 0;
    size_t at = ReadInteger(data, size, &clipCount);

    LoadedCharacter loaded;
    at = withSound ? ReadSoundSection(name, data, size, at, &loaded)
                   : SkipSoundSection(data, size, at);
    bool ok = at != 0 && ParseClips(name, data, size, at, clipCount, &loaded);
    if (!ok) {
        DiscardLoaded(&loaded);
        lastError = ERROR_PLAYER_CORRUPTED;
        return false;
    }

    StoreList(loaded.attack, &fighter->attackSounds, &fighter->attackSoundCount);
    StoreList(loaded.death, &fighter->deathSounds, &fighter->deathSoundCount);
    StoreList(loaded.damage, &fighter->damageSounds, &fighter->damageSoundCount);
    StoreList(loaded.taunt, &fighter->tauntSounds, &fighter->tauntSoundCount);
    // Replaced clips (a header given twice) are never reachable; free them.
    for (AnimationClip* clip : loaded.created) {
        bool kept = false;
        for (AnimationClip* held : loaded.clips) kept = kept || held == clip;
        if (!kept) FreeClip(clip);
    }
    for (int i = 0; i < CLIP_COUNT; ++i) fighter->clips[i] = loaded.clips[i];
    fighter->clipFlags |= loaded.flags;
    fighter->clipStartTime = 0.0f;
    fighter->currentTexture = nullptr;
    fighter->currentBox = fighter->clips[CLIP_DEFAULT]->activeBoxes;
    return true;
}

bool LoadCharacter(const char* name, Fighter* fighter, int withSound) {
    lastError = 0;
    char path[PATH_SIZE];
    if (!IsSafeCharacterName(name) || !BuildPath(path, "Characters\\%s\\%s", name, "player.ini", -1)) {
        lastError = ERROR_PLAYER_UNREADABLE;
        return false;
    }
    FileData file;
    if (!ReadWholeFile(path, &file)) {
        lastError = ERROR_PLAYER_UNREADABLE;
        return false;
    }
    bool ok = ParseCharacterData(name, file.bytes, file.size, fighter, withSound);
    FreeFileData(&file);
    return ok;
}

AnimationClip* NewClip() { return new AnimationClip(); }

void ReleaseCharacter(Fighter* fighter) {
    for (int i = 0; i < CLIP_COUNT; ++i) {
        AnimationClip* clip = fighter->clips[i];
        if (!clip) continue;
        for (int j = i + 1; j < CLIP_COUNT; ++j) {
            if (fighter->clips[j] == clip) fighter->clips[j] = nullptr;
        }
        FreeClip(clip);
        fighter->clips[i] = nullptr;
    }
    PlatSegment*** lists[] = {&fighter->attackSounds, &fighter->deathSounds, &fighter->tauntSounds,
                              &fighter->damageSounds};
    uint32_t* counts[] = {&fighter->attackSoundCount, &fighter->deathSoundCount,
                          &fighter->tauntSoundCount, &fighter->damageSoundCount};
    for (int i = 0; i < 4; ++i) {
        for (uint32_t k = 0; k < *counts[i]; ++k) PlatReleaseSegment((*lists[i])[k]);
        delete[] *lists[i];
        *lists[i] = nullptr;
        *counts[i] = 0;
    }
    fighter->pendingSound = nullptr;
    fighter->clipFlags = 0;
    fighter->clipIndex = 0;
    fighter->currentBox = nullptr;
    fighter->currentTexture = nullptr;
}
