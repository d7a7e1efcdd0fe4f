// Sound: one performance, the background segment, the characters' segments.
#pragma once

struct PlatSegment;

extern bool musicLoader;       // the loader exists
extern bool musicPerformance;  // the performance exists
extern PlatSegment* backgroundSegment;

// Loader and performance; false when either cannot be made.
bool StartSound();
// Loads "Media\<BGSOUND>" into backgroundSegment; false when it cannot.
bool LoadBackgroundSound();
// Downloads and plays the background once as the primary segment.
bool PlayBackgroundSound();
// Loads and downloads a character's wave file; null on either failure.
PlatSegment* LoadCharacterSound(const char* path);
// Plays a segment mixed over the background; the result is ignored.
void PlaySecondarySound(PlatSegment* segment);
// Stop, close down and release (the first steps of ReleaseAll).
void ReleaseSound();
// Counts secondary plays, for tests and the soak.
extern unsigned long secondarySoundsPlayed;
extern PlatSegment* lastSecondarySound;
// Start-up values: no sound objects.
void SetSoundStartupValues();
