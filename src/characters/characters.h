// Characters: the description file with its clips, boxes, textures and sounds,
// and clip playback.
#pragma once

#include <cstddef>
#include <cstdint>

struct Fighter;
struct AnimationClip;

// A name from the settings or a peer that can safely name a folder under
// "Characters": not empty, no "/", "\", "..", ":" or control byte.
bool IsSafeCharacterName(const char* name);

// Loads "Characters\<name>\player.ini" into the fighter. False with lastError
// 13 (not readable or an unsafe name) or 15 (corrupted, or a clip the game
// cannot play). With withSound off no sound is loaded.
bool LoadCharacter(const char* name, Fighter* fighter, int withSound);

// Fresh clip owned for the rest of the run.
AnimationClip* NewClip();

// Picks the frame of the current clip at time t; returns the clip index.
uint32_t AdvanceClip(Fighter* fighter, float t);
// Turns held attack keys and mouse buttons into a clip; picks an ATTACK sound.
void RequestAction(Fighter* fighter);
// Sets clipIndex to `clip` when the fighter's character has it; otherwise the
// fighter stays in its current clip.
void SetClipIfPresent(Fighter* fighter, uint32_t clip);

// The parse of a description file already in memory (what LoadCharacter does
// after reading "player.ini"); `name` still names the folder of the textures
// and sounds. Same results and error codes as LoadCharacter.
bool ParseCharacterData(const char* name, const uint8_t* data, size_t size, Fighter* fighter,
                        int withSound);

// Which clip the header word at `at` selects (header words are compared with
// case), with its clip flag. -1: a word the file may not hold.
int ClipOfHeader(const uint8_t* at, size_t remaining, uint32_t* flag);

// Called with every path the loader is about to open (tools and tests watch
// which files a description file names). Null: nobody is watching.
extern void (*characterPathHook)(const char* path);

// Frees what a successful load gave the fighter (clips, textures, sound lists)
// and empties those fields. For tools, tests and harnesses that load many
// times; the game keeps its characters for the whole run and never calls it.
// Not for a fighter whose clips are shared with another record.
void ReleaseCharacter(Fighter* fighter);
