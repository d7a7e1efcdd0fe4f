// The text scanners that the settings and character readers share: the
// character classes, the keyword table and its lookup, the whole-file read,
// the skip-forward scanners and the rule for names that come from outside.
//
// Every scanner is bounded by the bytes it is given: the data is never
// terminated, and outside files may end anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// --- Character classes and case ------------------------------------------------
constexpr bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsNameChar(uint8_t c) { return IsLetter(c) || IsDigit(c); }
// The ASCII upper-case form of a byte: the one case folding of the game.
constexpr uint8_t FoldCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }
// Whether the `length` bytes at `data` begin with `word`, ASCII case ignored.
bool StartsWithIgnoringCase(const uint8_t* data, size_t length, const char* word);
// Whether two texts are equal ignoring ASCII case.
bool EqualsIgnoringCase(const char* a, size_t aLength, const char* b);

// Offset of the first byte at or after `data` that `wanted` accepts, or `remaining`.
template <typename Predicate>
size_t SkipUntil(const uint8_t* data, size_t remaining, Predicate wanted) {
    size_t i = 0;
    while (i < remaining && !wanted(data[i])) ++i;
    return i;
}

// Length of the run at `data` of bytes that `member` accepts.
template <typename Predicate>
size_t RunLength(const uint8_t* data, size_t remaining, Predicate member) {
    size_t i = 0;
    while (i < remaining && member(data[i])) ++i;
    return i;
}

// --- Keywords ------------------------------------------------------------------
// The words of the settings and character files: the settings keys first, in
// the order of the settings key table, then the key and sound words.
constexpr int KEYWORD_COUNT = 56;
inline constexpr const char* KeywordTable[KEYWORD_COUNT] = {
    "BACKGROUND",         "BGSOUND",           "BITSPERPIXEL",      "PLAYER1",
    "PLAYER2",            "AIRCONTROL",        "FULLSCREEN",        "GRAVITY",
    "PAUSE",              "PLAYER1_ATTACKHIGH", "PLAYER1_ATTACKLOW", "PLAYER1_ATTACKMED",
    "PLAYER1_ATTACK",     "PLAYER1_TAUNT",     "PLAYER1_RIGHT",     "PLAYER1_LEFT",
    "PLAYER1_DOWN",       "PLAYER1_UP",        "PLAYER2_ATTACKHIGH", "PLAYER2_ATTACKLOW",
    "PLAYER2_ATTACKMED",  "PLAYER2_ATTACK",    "PLAYER2_TAUNT",     "PLAYER2_RIGHT",
    "PLAYER2_LEFT",       "PLAYER2_DOWN",      "PLAYER2_UP",        "QUIT",
    "LOCALPORT",          "PLAYSOUND",         "PLAYERNAME",        "PLAYMODE",
    "REFRESHRATE",        "SCREEN_SIZE",       "SCREEN_START",      "SERVERNAME",
    "SHIFT",              "LSHIFT",            "RSHIFT",            "CONTROL",
    "LCONTROL",           "RCONTROL",          "LALT",              "RALT",
    "TAB",                "ENTER",             "CAPS",              "SPACE",
    "LEFT",               "RIGHT",             "UP",                "DOWN",
    "ATTACK",             "DEATH",             "DAMAGE",            "TAUNT",
};
// Index of the keyword equal to the word ignoring ASCII case, or -1.
int FindKeyword(const char* word, size_t length);

// --- Files and names -----------------------------------------------------------
// A whole file; empty data with ok for a file of size 0.
struct FileData {
    uint8_t* bytes = nullptr;
    size_t size = 0;
};
bool ReadWholeFile(const char* path, FileData* data);
void FreeFileData(FileData* data);

// A name from outside (the settings, a peer) that stays inside the folder it
// is looked up in: not empty, no control byte, no ":", no component "..",
// not starting at the root. With `folders` off it may not name a subfolder
// either (no "/" or "\").
bool IsSafeContentName(const char* name, bool folders);

// --- Scanners ------------------------------------------------------------------
// Limits of the working buffers.
constexpr size_t QUOTED_TEXT_LIMIT = 511;
constexpr size_t DIGIT_RUN_LIMIT = 511;

// Each scanner reads from `data` with `remaining` bytes to the end and returns
// the offset where reading resumes, or 0 when it found nothing (target untouched).
size_t ReadQuotedCopy(const uint8_t* data, size_t remaining, std::string* target);
size_t ReadInteger(const uint8_t* data, size_t remaining, int32_t* target);
size_t ReadNumber(const uint8_t* data, size_t remaining, float* target);
