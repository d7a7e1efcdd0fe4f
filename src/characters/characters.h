// Characters: the description file with its clips, boxes, textures and sounds,
// and clip playback.
#pragma once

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
