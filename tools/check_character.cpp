// quelm-check-character: tells a content maker, in plain words and with file
// names, what the game's lenient character loader would do with a pack
// without saying so, and whether the game can play it at all.
//
//   quelm-check-character <run-folder> <name>...
//   quelm-check-character <Characters-folder> <name>...
//   quelm-check-character <character-folder>
//
// The verdict comes from the game's own loader (with sound, on SDL's dummy
// audio driver unless SDL_AUDIODRIVER says otherwise); the warnings from a
// separate pass over the text that follows the same reading rules.
// Exit status: 0 playable (warnings allowed), 1 not playable, 2 usage.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/settings.h"
#include "shell/errors.h"
#include "sound/sound.h"

namespace {

namespace fs = std::filesystem;

struct Report {
    std::string name;
    int warnings = 0;
    int errors = 0;

    void Say(const char* kind, const char* format, va_list args) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        std::printf("%s: %s: %s\n", name.c_str(), kind, text);
    }
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        Say("warning", format, args);
        va_end(args);
        ++warnings;
    }
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        Say("error", format, args);
        va_end(args);
        ++errors;
    }
};

// A short, printable excerpt of the file for messages.
std::string Excerpt(const uint8_t* data, size_t from, size_t to, size_t limit = 24) {
    std::string out;
    for (size_t i = from; i < to && out.size() < limit; ++i) {
        uint8_t c = data[i];
        out += c == '\r' || c == '\n' || c == '\t' ? ' ' : (c < 0x20 || c >= 0x7F ? '?' : char(c));
    }
    if (to - from > limit) out += "...";
    return out;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    return StartsWithIgnoringCase(reinterpret_cast<const uint8_t*>(a.data()), a.size(), b);
}

const char* const CLIP_NAMES[CLIP_COUNT] = {"the default clip (0)", "ATTACK (1)", "ATTACKHIGH (2)",
                                            "ATTACKMED (3)", "ATTACKLOW (4)", "DAMAGE (5)"};

std::string GamePath(const std::string& character, const std::string& file) {
    return "Characters\\" + character + "\\" + file;
}

std::string Shown(const std::string& gamePath) {
    char resolved[1024];
    if (PlatResolvePath(gamePath.c_str(), resolved, sizeof resolved)) return resolved;
    std::string out = gamePath;
    for (char& c : out) c = c == '\\' ? '/' : c;
    return out;
}

// The clip a header word selects, decided by the loader itself (-1: refused).
int ClipOfHeader(const std::string& word) {
    uint32_t flag = 0;
    return ::ClipOfHeader(reinterpret_cast<const uint8_t*>(word.data()), word.size(), &flag);
}

struct ClipSeen {
    bool defined = false;
    std::string header;
    uint32_t frames = 0;
    uint32_t loops = 0;
    float speed = 0;
};

void CheckSoundFiles(Report& report, const std::string& character, const std::string& soundName,
                     uint32_t count) {
    if (count > 64) {
        report.Warn("sound entry %s=%u asks for %u files", soundName.c_str(), count, count);
    }
    for (uint32_t i = 1; i <= count && i <= 64; ++i) {
        std::string file = count == 1 ? soundName + ".wav" : soundName + "_" + std::to_string(i) + ".wav";
        std::string path = GamePath(character, file);
        PlatSegment* segment = PlatLoadSegment(path.c_str());
        if (!segment) {
            report.Error("sound file %s is missing or not a wave file the game can play: with sound "
                         "on, the character does not load",
                         Shown(path).c_str());
        }
        PlatReleaseSegment(segment);
    }
}

// The sound section as read with sound on. Returns where the blocks begin.
size_t LintSounds(Report& report, const std::string& character, const uint8_t* data, size_t size,
                  size_t at) {
    size_t firstBrace = 0;
    while (firstBrace < size && data[firstBrace] != '{') ++firstBrace;
    // Without sound the loader only counts four "=" signs.
    int equals = 0;
    size_t fourth = size;
    for (size_t i = at; i < size; ++i) {
        if (data[i] == '=' && ++equals == 4) {
            fourth = i;
            break;
        }
    }
    if (fourth >= firstBrace) {
        report.Error("fewer than four sound entries (NAME=n) before the first block: the loader "
                     "needs exactly four (ATTACK, DEATH, DAMAGE, TAUNT; write =0 for none); "
                     "without sound it takes the first four \"=\" wherever they stand and reads "
                     "the clips from the wrong place");
    }
    const char* lists[] = {"ATTACK", "DEATH", "DAMAGE", "TAUNT"};
    bool seen[4] = {};
    size_t end = at;
    for (int entry = 0; entry < 4; ++entry) {
        while (end < size && !IsLetter(data[end])) ++end;
        size_t start = end;
        while (end < size && data[end] != '=') ++end;
        if (end >= size) {
            report.Error("sound entry %d has no \"=\" before the end of the file", entry + 1);
            return fourth < size ? fourth + 1 : size;
        }
        std::string soundName(reinterpret_cast<const char*>(data + start), std::min<size_t>(end - start, 63));
        int keyword = FindKeyword(soundName.c_str(), soundName.size());
        if (keyword < 0) {
            report.Error("sound entry %d: \"%s\" is not a word the loader knows (nothing may stand "
                         "between the name and \"=\"): with sound on, the character does not load",
                         entry + 1, Excerpt(data, start, end).c_str());
            // Most often the section is short and this is the first block:
            // go on from here so the blocks are checked too.
            return start;
        } else {
            int which = -1;
            for (int k = 0; k < 4; ++k) which = EqualsNoCase(soundName, lists[k]) ? k : which;
            if (which < 0) {
                report.Warn("sound entry %s: its files are loaded and thrown away; the lists are "
                            "ATTACK, DEATH, DAMAGE and TAUNT",
                            soundName.c_str());
            } else if (seen[which]) {
                report.Warn("sound entry %s is given twice: the second replaces the first", lists[which]);
            } else {
                seen[which] = true;
            }
        }
        ++end;
        int32_t count = 0;
        size_t used = ReadInteger(data + end, size - end, &count);
        if (!used) report.Warn("sound entry %s has no count after \"=\"", soundName.c_str());
        if (used && data[end] == '-') report.Warn("sound entry %s: the minus sign is ignored", soundName.c_str());
        end += used;
        if (keyword >= 0) CheckSoundFiles(report, character, soundName, uint32_t(count));
    }
    for (int k = 0; k < 4; ++k) {
        if (!seen[k]) report.Warn("no %s sound entry", lists[k]);
    }
    return end;
}

// One block's inside, data[begin, end).
void LintBlock(Report& report, const std::string& character, const uint8_t* data, size_t begin,
               size_t end, const std::string& header, int clip, ClipSeen* seen) {
    const char* where = header.c_str();
    for (size_t i = begin; i + 1 < end; ++i) {
        if (data[i] == '-' && (IsDigit(data[i + 1]) || data[i + 1] == '.')) {
            size_t stop = i + 1;
            while (stop < end && (IsDigit(data[stop]) || data[stop] == '.')) ++stop;
            std::string written = Excerpt(data, i, stop);
            report.Warn("block %s: %s is read as %s (numbers have no sign)", where, written.c_str(),
                        written.c_str() + 1);
        }
    }
    std::string file;
    bool haveFile = false, haveAmount = false, haveLoops = false, haveSpeed = false, havePhysics = false;
    uint32_t frames = 0, loops = 0;
    float speed = 0;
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
            if (!used) {
                report.Warn("block %s: FILE has no quoted name", where);
                continue;
            }
            if (at + used >= end) report.Warn("block %s: FILE's quote is not closed inside the block", where);
            if (quoted.size() > 63) {
                report.Warn("block %s: FILE name is cut to its first 63 characters", where);
                quoted.resize(63);
            }
            file = quoted;
            haveFile = true;
            at += used + 1;
        } else if (StartsWithIgnoringCase(word, left, "AMOUNT")) {
            at += 6;
            int32_t value = 0;
            size_t used = ReadInteger(data + at, end - at, &value);
            if (!used) {
                report.Warn("block %s: AMOUNT has no number", where);
                continue;
            }
            if (havePhysics && uint32_t(value) != frames) {
                report.Error("block %s: AMOUNT changes after PHYSICS; frames would lack boxes", where);
            }
            frames = uint32_t(value);
            haveAmount = true;
            at += used;
        } else if (StartsWithIgnoringCase(word, left, "LOOPTIMES")) {
            at += 9;
            if (at < end && data[at] != '=') {
                report.Warn("block %s: LOOPTIMES is followed by '%s' instead of \"=\": that byte is "
                            "taken as the separator (INF would not be recognised after it)",
                            where, Excerpt(data, at, at + 1).c_str());
            }
            if (at < end) ++at;
            if (StartsWithIgnoringCase(data + at, end - at, "INF")) {
                loops = 0xFFFFFFFFu;
                at += 3;
            } else {
                int32_t value = 0;
                size_t used = ReadInteger(data + at, end - at, &value);
                if (used) {
                    loops = uint32_t(value);
                    at += used;
                }
            }
            haveLoops = true;
        } else if (StartsWithIgnoringCase(word, left, "SPEED")) {
            at += 5;
            size_t used = ReadNumber(data + at, end - at, &speed);
            if (used) {
                haveSpeed = true;
                at += used;
            } else {
                report.Warn("block %s: SPEED has no number", where);
            }
        } else if (StartsWithIgnoringCase(word, left, "PHYSICS")) {
            at += 7;
            if (!haveAmount || frames == 0) {
                report.Error("block %s: PHYSICS comes before any AMOUNT (or AMOUNT is 0)", where);
            }
            // The numbers run until the next word or the end of the block.
            size_t numbers = 0, scan = at;
            while (scan < end) {
                uint8_t c = data[scan];
                if (IsLetter(c)) break;
                if (IsDigit(c) || c == '.') {
                    float ignored;
                    size_t used = ReadNumber(data + scan, end - scan, &ignored);
                    ++numbers;
                    scan += used ? used : 1;
                } else {
                    ++scan;
                }
            }
            size_t wanted = size_t(frames) * 8;
            if (haveAmount && frames && numbers < wanted) {
                report.Error("block %s: AMOUNT=%u needs %zu PHYSICS numbers (8 per frame: body "
                             "box, then attack box), the block has %zu: the loader refuses it",
                             where, frames, wanted, numbers);
            } else if (haveAmount && frames && numbers > wanted) {
                report.Warn("block %s: AMOUNT=%u needs %zu PHYSICS numbers, the block has %zu; the "
                            "extra ones are ignored",
                            where, frames, wanted, numbers);
            }
            havePhysics = true;
            at = scan;
        } else {
            size_t stop = at;
            while (stop < end && IsNameChar(data[stop])) ++stop;
            if (!IsDigit(word[0])) {
                report.Warn("block %s: \"%s\" is not one of FILE, AMOUNT, LOOPTIMES, SPEED, PHYSICS "
                            "and is skipped",
                            where, Excerpt(data, at, stop).c_str());
            }
            at = stop;
        }
    }
    if (!haveAmount || frames == 0) report.Error("block %s has no frames (AMOUNT missing or 0)", where);
    if (frames > 4096) report.Error("block %s: AMOUNT=%u is more frames than the loader accepts", where, frames);
    if (!havePhysics) report.Error("block %s has no PHYSICS: its frames have no boxes", where);
    if (!haveSpeed || speed <= 0) {
        report.Warn("block %s: SPEED is missing or 0, so the clip is over as soon as it starts", where);
    }
    if (!haveLoops || loops == 0) {
        report.Warn("block %s: LOOPTIMES is missing or 0, so the clip ends at once", where);
    }
    if (!haveFile) report.Warn("block %s has no FILE: its frames have no textures", where);
    if (haveFile && frames > 0 && frames <= 4096) {
        for (uint32_t i = 1; i <= frames; ++i) {
            std::string name = frames == 1 ? file + ".dds" : file + "_" + std::to_string(i) + ".dds";
            std::string path = GamePath(character, name);
            PlatImage image;
            if (!PlatDecodeImageFile(path.c_str(), &image)) {
                report.Warn("texture %s is missing or cannot be decoded: frame %u of %s is drawn empty",
                            Shown(path).c_str(), i, CLIP_NAMES[clip]);
            }
            PlatFreeImage(&image);
        }
    }
    seen->frames = frames;
    seen->loops = loops;
    seen->speed = speed;
}

void LintText(Report& report, const std::string& character, const uint8_t* data, size_t size) {
    int32_t count = 0;
    size_t at = ReadInteger(data, size, &count);
    if (!at) {
        report.Error("the file does not start with the number of clip blocks");
        return;
    }
    at = LintSounds(report, character, data, size, at);

    ClipSeen clips[CLIP_COUNT];
    uint32_t blocks = 0;
    while (at < size) {
        while (at < size && !IsNameChar(data[at])) ++at;
        if (at >= size) break;
        size_t stop = at;
        while (stop < size && IsNameChar(data[stop])) ++stop;
        std::string header(reinterpret_cast<const char*>(data + at), stop - at);
        if (blocks == uint32_t(count)) {
            report.Warn("the file says %d blocks but holds more; \"%s\" and everything after it is ignored",
                        count, header.c_str());
            break;
        }
        ++blocks;
        int clip = ClipOfHeader(header);
        if (clip < 0) {
            report.Error("header \"%s\": after ATTACK only LOW, MED or HIGH may follow; the loader "
                         "refuses the file",
                         header.c_str());
            return;
        }
        if (clip == CLIP_DEFAULT) {
            std::string upper = header;
            for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            int meant = ClipOfHeader(upper);
            if (meant > 0) {
                report.Warn("header \"%s\" selects the default clip 0, not %s: header words are "
                            "compared with case",
                            header.c_str(), CLIP_NAMES[meant]);
            }
        }
        if (clips[clip].defined) {
            report.Warn("block \"%s\" replaces block \"%s\" as %s", header.c_str(), clips[clip].header.c_str(),
                        CLIP_NAMES[clip]);
        }
        clips[clip].defined = true;
        clips[clip].header = header;

        size_t open = stop;
        while (open < size && data[open] != '{') ++open;
        size_t close = open;
        while (close < size && data[close] != '}') ++close;
        if (close >= size) {
            report.Error("block \"%s\" is cut off: no %s before the end of the file", header.c_str(),
                         open >= size ? "\"{\"" : "\"}\"");
            return;
        }
        LintBlock(report, character, data, open + 1, close, header, clip, &clips[clip]);
        at = close + 1;
    }
    if (blocks < uint32_t(count)) {
        report.Warn("the file says %d blocks but holds %u", count, blocks);
    }

    if (!clips[CLIP_DEFAULT].defined) {
        report.Error("no default clip: some block must have a header other than ATTACK..., DAMAGE...");
    }
    if (!clips[CLIP_ATTACK].defined && !clips[CLIP_ATTACKMED].defined) {
        report.Warn("neither ATTACK nor ATTACKMED: the attack key does nothing");
    } else if (!clips[CLIP_ATTACK].defined) {
        report.Warn("no ATTACK clip: the attack key plays ATTACKMED; ATTACKLOW, ATTACKMED or ATTACKHIGH "
                    "keys without their own clip do nothing");
    }
    for (int clip : {CLIP_ATTACKHIGH, CLIP_ATTACKMED, CLIP_ATTACKLOW}) {
        if (!clips[clip].defined && clips[CLIP_ATTACK].defined) {
            report.Warn("no %s clip: its key plays ATTACK instead", CLIP_NAMES[clip]);
        }
    }
    if (!clips[CLIP_DAMAGE].defined) report.Warn("no DAMAGE clip: a hit shows no reaction");

    // Attacks are timed from the default clip's last restart, which happens
    // only when its passes end.
    const ClipSeen& rest = clips[CLIP_DEFAULT];
    if (rest.defined && rest.loops == 0xFFFFFFFFu) {
        report.Warn("the default clip has LOOPTIMES=INF: it never restarts, and since the other clips "
                    "are timed from its last restart they end as soon as they begin once the match "
                    "is a few seconds old; give it a short finite pass (e.g. LOOPTIMES=1)");
    } else if (rest.defined) {
        double restPass = double(rest.frames) * rest.speed;
        for (int clip = 1; clip < CLIP_COUNT; ++clip) {
            const ClipSeen& c = clips[clip];
            if (c.defined && c.loops != 0xFFFFFFFFu && double(c.loops) * c.frames * c.speed < restPass) {
                report.Warn("%s is shorter than one pass of the default clip (%.2f s): requested late "
                            "in that pass it is never shown",
                            CLIP_NAMES[clip], restPass);
            }
        }
    }
}

int CheckOne(const std::string& character, bool withSound) {
    Report report;
    report.name = character;
    if (!IsSafeCharacterName(character.c_str())) {
        report.Error("\"%s\" cannot be a character name (no /, \\, .., : or control characters)",
                     character.c_str());
        return 1;
    }
    std::string path = GamePath(character, "player.ini");
    FileData file;
    if (!ReadWholeFile(path.c_str(), &file)) {
        report.Error("%s cannot be opened", Shown(path).c_str());
        return 1;
    }
    LintText(report, character, file.bytes, file.size);

    // The loader's verdict on the very bytes just checked; the file is read once.
    Fighter* fighter = new Fighter{};
    bool loaded = ParseCharacterData(character.c_str(), file.bytes, file.size, fighter, withSound ? 1 : 0);
    FreeFileData(&file);
    bool playable = loaded && fighter->clips[CLIP_DEFAULT];
    if (loaded) {
        for (int clip = 0; clip < CLIP_COUNT; ++clip) {
            const AnimationClip* c = fighter->clips[clip];
            if (!c) continue;
            int empty = 0;
            for (PlatTexture* texture : c->textures) empty += texture == nullptr;
            if (empty) std::printf("%s: note: %s loads with %d empty texture slot(s)\n", character.c_str(),
                                   CLIP_NAMES[clip], empty);
        }
    }
    if (playable) {
        std::printf("%s: playable%s, %d warning(s)\n", character.c_str(), withSound ? "" : " (sound not checked)",
                    report.warnings);
        ReleaseCharacter(fighter);
    } else {
        std::printf("%s: NOT playable: the game's loader says \"%s\"\n", character.c_str(),
                    lastError == 13   ? "the description file could not be opened"
                    : lastError == 15 ? "the player file is corrupted (or has a clip the game cannot play)"
                                      : "no default clip");
    }
    delete fighter;
    return playable ? 0 : 1;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: quelm-check-character <run-folder> <name>...\n"
                 "       quelm-check-character <Characters-folder> <name>...\n"
                 "       quelm-check-character <character-folder>\n"
                 "Loads each character with the game's own loader and explains what it would\n"
                 "do silently: missing textures and sounds, clips without frames or boxes, no\n"
                 "default clip, header words that select the default clip by accident, minus\n"
                 "signs that are ignored, PHYSICS numbers that do not match AMOUNT.\n"
                 "Exit status: 0 playable (warnings allowed), 1 not playable, 2 usage.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return 2;
    }
    fs::path given = argv[1];
    std::vector<std::string> names;
    fs::path run;
    std::error_code error;
    if (argc == 2) {
        if (!fs::exists(given / "player.ini", error)) {
            Usage();
            return 2;
        }
        fs::path folder = fs::absolute(given, error).lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();
        names.push_back(folder.filename().string());
        run = folder.parent_path().parent_path();
    } else {
        for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
        // A Characters folder holds the names directly; a run folder holds "Characters".
        bool charactersFolder = !fs::is_directory(given / "Characters", error) &&
                                !fs::is_directory(given / "characters", error) &&
                                fs::is_directory(given / names[0], error);
        run = charactersFolder ? fs::absolute(given, error).lexically_normal().parent_path() : given;
        if (charactersFolder && run.filename().empty()) run = run.parent_path();
    }
    fs::current_path(run, error);
    if (error) {
        std::fprintf(stderr, "quelm-check-character: cannot enter %s: %s\n", run.c_str(), error.message().c_str());
        return 2;
    }

    // A tool may pick the driver: the dummy one needs no sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    bool withSound = StartSound();
    if (!withSound) std::printf("note: no audio device could be opened; sounds are checked as files only\n");

    int result = 0;
    for (const std::string& name : names) result |= CheckOne(name, withSound);
    if (withSound) PlatSoundShutdown();
    return result;
}
