// Sound: one performance, the background segment, the characters' segments.
#pragma once

struct PlatSegment;

// The sound objects of the run. Wiped at start-up; made by the start-up
// sequence (the performance also before a match whose characters load
// their sounds, when sound was switched on in the menu), released
// in ReleaseAll. Main thread only: the connection thread loads the peer's
// sounds on the performance (LoadCharacterSound) but touches no field here.
struct Sound {
    bool performance = false;                  // the audio device is open
    PlatSegment* backgroundSegment = nullptr;  // "Media\<BGSOUND>", or null
};
extern Sound sound;

// The performance; false when it cannot be made.
bool StartSound();
// Loads "Media\<name>" (the BGSOUND setting) into backgroundSegment; false
// when it cannot, or when the name would lead out of "Media".
bool LoadBackgroundSound(const char* name);
// Downloads and plays the background once as the primary segment.
bool PlayBackgroundSound();
// Loads and downloads a character's wave file; null on either failure.
PlatSegment* LoadCharacterSound(const char* path);
// Plays a segment mixed over the background; the result is ignored.
void PlaySecondarySound(PlatSegment* segment);
// Stop, close down and release (the first steps of ReleaseAll).
void ReleaseSound();
