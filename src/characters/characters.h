// Characters: what a character pack loads (clips, boxes, textures, sounds),
// the loader that reads it, and clip playback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Fighter;
struct PlatSegment;
struct PlatTexture;

// Boxes of one frame, fractions of the fighter quad (0 left/bottom, 1 right/top).
struct FrameBox {
    float attackX1, attackY1, attackX2, attackY2;  // where this frame's strike reaches
    float bodyX1, bodyY1, bodyX2, bodyY2;          // where this frame can be hit
};
static_assert(sizeof(FrameBox) == 32, "eight floats");

// One action of a character.
struct AnimationClip {
    uint32_t frameCount = 0;              // AMOUNT
    uint32_t loopCount = 0;               // LOOPTIMES; INF is LOOP_FOREVER
    float frameTime = 0.0f;               // SPEED, seconds per frame
    std::vector<FrameBox> boxes;          // as written (facing right)
    std::vector<FrameBox> mirroredBoxes;  // mirrored left to right (facing left)
    // boxes or mirroredBoxes, whichever the facing rule chose last; null until
    // chosen.
    // Kept: it belongs to the clip, so two fighters sharing a character share
    // it too, and the orientation written last holds for both.
    FrameBox* activeBoxes = nullptr;
    std::vector<PlatTexture*> textures;   // one slot per frame; null when it failed to load
};

constexpr uint32_t LOOP_FOREVER = 0xFFFFFFFFu;

// Clip indices and the flag bit each one sets in Character::clipFlags.
constexpr int CLIP_DEFAULT = 0;
constexpr int CLIP_ATTACK = 1;
constexpr int CLIP_ATTACKHIGH = 2;
constexpr int CLIP_ATTACKMED = 3;
constexpr int CLIP_ATTACKLOW = 4;
constexpr int CLIP_DAMAGE = 5;
constexpr int CLIP_COUNT = 6;
constexpr uint32_t FLAG_ATTACK = 1;
constexpr uint32_t FLAG_ATTACKHIGH = 2;
constexpr uint32_t FLAG_ATTACKMED = 4;
constexpr uint32_t FLAG_ATTACKLOW = 8;
constexpr uint32_t FLAG_DAMAGE = 16;
// The flag bit of a clip other than the default one.
constexpr uint32_t ClipFlag(int clip) { return 1u << (clip - 1); }
static_assert(ClipFlag(CLIP_ATTACKLOW) == FLAG_ATTACKLOW && ClipFlag(CLIP_DAMAGE) == FLAG_DAMAGE,
              "each clip's flag is one bit, by clip index");
// The header word a pack names each clip with, by clip index: the one list
// of clip names the loader, the pack tools and the demo content go by. The
// default clip's block may have any header that is no other clip's; STAND is
// the one the demo packs give it.
inline constexpr const char* CLIP_WORDS[CLIP_COUNT] = {"STAND",     "ATTACK",    "ATTACKHIGH",
                                                       "ATTACKMED", "ATTACKLOW", "DAMAGE"};

// The four sound kinds of a character, in the order the lists are kept.
enum SoundKind { SOUND_ATTACK, SOUND_DEATH, SOUND_DAMAGE, SOUND_TAUNT, SOUND_KIND_COUNT };

// The sounds of one kind; empty with sound off or when the pack gives none.
struct SoundList {
    std::vector<PlatSegment*> segments;

    bool Empty() const { return segments.empty(); }
    uint32_t Count() const { return static_cast<uint32_t>(segments.size()); }
};

// Everything a character pack loads. Loaded once and kept until shutdown
// frees it (ReleaseCharacter); both fighters point at the same record when the
// players chose the same character.
struct Character {
    AnimationClip* clips[CLIP_COUNT] = {};  // null where the pack has no such clip
    uint32_t clipFlags = 0;                 // FLAG_* of the clips the pack defines
    SoundList sounds[SOUND_KIND_COUNT];     // by SoundKind
};

// The characters this run loaded from the settings. Wiped at start-up; freed
// by shutdown. Main thread only (the connection thread loads a peer's
// character into the peer link, never here).
struct Roster {
    Character player1;  // PLAYER1, loaded at start-up
    Character player2;  // PLAYER2, loaded when a local match starts with another character
};
extern Roster roster;

// Limits of a description file, shared by the loader and the pack checker.
constexpr size_t CHARACTER_NAME_LIMIT = 63;  // characters of a sound NAME or a FILE name
constexpr size_t CHARACTER_PATH_SIZE = 1024; // bytes of a built path, NUL included
constexpr uint32_t CHARACTER_FRAME_LIMIT = 4096;  // more frames than any real clip has
constexpr int SOUND_ENTRY_COUNT = 4;         // NAME=n entries before the blocks
// Bytes the decoded pictures of one character may take (4 a pixel). A fighter
// covers a quarter of the screen: a pack past this is broken or hostile, and
// loading it could exhaust the machine's memory.
constexpr uint64_t CHARACTER_PICTURE_BUDGET = 512ull << 20;

// What the loader noticed beyond its verdict: why it refused a pack, and the
// slips it passes over in silence. Only filled when a caller asks for it (the
// pack tools); the game never does.
struct CharacterNotes {
    struct Note {
        // The loader refused the pack for this. A refused load has exactly one
        // such note and an accepted load none.
        bool error;
        std::string text;  // one sentence
        uint32_t line;     // the line of player.ini it is about, from 1; 0: the pack as a whole
        int cause;         // index of the earlier note this one follows from, or -1
    };
    std::vector<Note> notes;           // in the order met; a note's cause comes before it
    std::vector<std::string> opened;   // every path the loader tried to open, in order
    // The game path of each frame's texture, by clip and frame, for the clips
    // loaded; empty where the block names no FILE.
    std::vector<std::string> frameFiles[CLIP_COUNT];

    // The note a chain of follow-on notes starts from.
    size_t RootOf(size_t index) const {
        while (notes[index].cause >= 0) index = static_cast<size_t>(notes[index].cause);
        return index;
    }
    int Errors() const {
        int n = 0;
        for (const Note& note : notes) n += note.error;
        return n;
    }
    // Slips as a pack maker counts them: a note and its follow-ons are one.
    int Warnings() const {
        int n = 0;
        for (const Note& note : notes) n += !note.error && note.cause < 0;
        return n;
    }
};

// A name from the settings or a peer that can safely name a folder under
// "Characters": not empty, no "/", "\", "..", ":" or control byte.
bool IsSafeCharacterName(const char* name);

// Loads "Characters\<name>\player.ini" into `character`, which must be empty.
// False with lastError 13 (not readable or an unsafe name) or 15 (corrupted,
// or a clip the game cannot play); a failed load leaves the record empty.
// With withSound off no sound is loaded. `notes`, when given, collects what
// the loader passed over (see CharacterNotes).
bool LoadCharacter(const char* name, Character* character, int withSound,
                   CharacterNotes* notes = nullptr);
// The parse of a description file already in memory (what LoadCharacter does
// after reading "player.ini"); `name` still names the folder of the textures
// and sounds. Same results and error codes as LoadCharacter.
bool ParseCharacterData(const char* name, const uint8_t* data, size_t size, Character* character,
                        int withSound, CharacterNotes* notes = nullptr);
// Frees what a successful load made (clips, textures, sounds) and empties the
// record. Shutdown frees the game's characters with it last, once the
// connection thread has ended and nothing draws or plays them (textures and
// segments may outlive the device and the sound performance); the pack tools
// free each load with it.
void ReleaseCharacter(Character* character);

// The fighter's clip at `index`, or null (no character, no such clip).
AnimationClip* ClipOf(const Fighter& fighter, uint32_t index);
// The fighter's character's sounds (none without a character).
const SoundList& SoundsOf(const Fighter& fighter, SoundKind kind);

// Picks the frame of the current clip at time t; returns the clip index.
uint32_t AdvanceClip(Fighter* fighter, float t);
// Sets clipIndex to `clip` when the fighter's character has it; otherwise the
// fighter stays in its current clip.
void SetClipIfPresent(Fighter* fighter, uint32_t clip);
// The texture of the frame the fighter shows, or null (nothing to draw).
PlatTexture* ShownTexture(const Fighter& fighter);
