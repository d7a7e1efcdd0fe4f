// What the pack tools share, so that they can never disagree: finding the
// packs their arguments name, loading one with the game's own loader in every
// way the game may load it, and wording what the loader said.
//
//   <character-folder>                     one pack
//   <run-folder|Characters-folder> <name>...
//
// A character folder holds player.ini (or stands in a Characters folder,
// which makes a missing player.ini the loader's to report). A run folder
// holds Characters; a Characters folder holds the packs, whatever it is
// called. Names are matched ignoring case, as the game matches them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "characters/characters.h"

// Exit statuses both tools give.
constexpr int PACK_PLAYABLE = 0;
constexpr int PACK_REFUSED = 1;
constexpr int PACK_USAGE = 2;

// Where the packs are.
struct PackPlace {
    PackPlace() = default;
    PackPlace(const PackPlace&) = delete;
    PackPlace& operator=(const PackPlace&) = delete;
    ~PackPlace();  // removes the temporary run folder, if one was made

    std::filesystem::path run;        // the folder the loader runs in: it holds Characters
    std::vector<std::string> names;   // the packs, as folder names under Characters
    // A run folder of our own, made when the packs' folder is not called
    // Characters: it holds only a link "Characters" to that folder.
    std::filesystem::path temporary;
};

// Finds the packs the arguments name (at most maxNames after a folder). On a
// usage error says why on standard error, after "<tool>: ", and gives false.
bool FindPacks(const char* tool, const std::vector<std::string>& args, size_t maxNames,
               PackPlace* place);
// Makes the run folder the working directory, as the game's; false after
// saying why.
bool EnterRunFolder(const char* tool, const PackPlace& place);

// Opens sound for the loads, on SDL's dummy driver unless SDL_AUDIODRIVER
// names another: false when no audio device opens (sounds then go unchecked).
bool StartPackSound();
void StopPackSound();

// One printed line of a report.
struct PackLine {
    enum Kind { WARNING, ERROR, VERDICT_PLAYABLE, VERDICT_REFUSED };
    Kind kind;
    bool followOn;     // folded under the line before it that is none
    uint32_t line;     // the line of player.ini it is about, 0 for none
    std::string said;  // "warning: ...", "error: ..." or the verdict, without the place
    std::string text;  // the whole line, as printed
};

// What the game's loader made of one pack.
struct PackReport {
    PackReport() = default;
    PackReport(const PackReport&) = delete;
    PackReport& operator=(const PackReport&) = delete;
    ~PackReport();  // releases the character

    std::string name;
    // The loader's verdict: it accepted the pack in every way it was loaded.
    bool playable = false;
    bool soundChecked = false;       // loaded with sound too, as PLAYSOUND=yes loads it
    // The character as loaded (with sound when it was checked), or null when
    // no load accepted it.
    Character* character = nullptr;
    CharacterNotes notes;            // the notes of that load
    std::vector<PackLine> lines;     // the notes, each slip with its effects under it, then the verdict
    int warnings = 0;                // slips, a slip and its effects counted once
};

// Loads the pack in the run folder (the working directory) with sound when
// `withSound`, and always without, as the game loads it with PLAYSOUND on or
// off, and words the result.
void CheckPack(const std::string& name, bool withSound, PackReport* report);
// Prints the report's lines on standard output.
void PrintReport(const PackReport& report);
