// The peer note: a short text record sent beside every position, by which the
// two games agree on each side's own health, on the end of the match and on
// pauses. A peer that does not know it stores it as free text and reads
// nothing of it.
//
//   QS1 health=80 over=0 paused=0
//
// "QS" and a version number, then space-separated key=value fields. Version 1
// defines health (a whole number, the sender's fighter 1, rounded up so that
// the sign of the real health is kept), over (0 or 1: the sender's match has
// a winner) and paused (0 or 1). A later version may add fields; fields a
// reader does not know are passed over, a missing or malformed one makes the
// text no note at all.
#pragma once

#include <cstdint>

constexpr int PEER_NOTE_VERSION = 1;
constexpr int PEER_NOTE_MAX_TEXT = 96;       // longest note this side accepts or writes
constexpr int32_t PEER_NOTE_HEALTH_LIMIT = 99999;  // a health's magnitude on the wire
constexpr int32_t PEER_NOTE_FULL_HEALTH = 100;     // a fighter's health at the match start

struct PeerNote {
    int32_t health = 0;
    bool over = false;
    bool paused = false;
};

// Writes the note's text (no terminator counted) into out; returns its length,
// 0 when capacity is too small.
int FormatPeerNote(const PeerNote& note, char* out, int capacity);
// The whole health the note carries for a fighter's float health.
int32_t NoteHealth(float health);
// True when text[0 .. length) is a well-formed note of version 1 or later;
// only then is *note written. Reads nothing outside the given bytes.
bool ParsePeerNote(const uint8_t* text, int length, PeerNote* note);
