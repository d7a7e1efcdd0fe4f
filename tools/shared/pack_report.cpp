// The pack tools' one way to find, load and judge a character pack.
#include "shared/pack_report.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/text_scan.h"
#include "shell/errors.h"
#include "sound/sound.h"

namespace {

namespace fs = std::filesystem;

bool SameIgnoringCase(const fs::path& entry, const std::string& name) {
    const std::string text = entry.filename().string();
    return EqualsIgnoringCase(text.c_str(), text.size(), name.c_str());
}

// The entry of `folder` called `name` ignoring case (the exact name first),
// or an empty path.
fs::path EntryIgnoringCase(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (fs::exists(folder / name, error)) return folder / name;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (SameIgnoringCase(entry.path(), name)) return entry.path();
    }
    return {};
}

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// The absolute form without a trailing separator, so that its last
// component is the folder's own name.
fs::path Absolute(const fs::path& given) {
    std::error_code error;
    fs::path path = fs::absolute(given, error).lexically_normal();
    if (path.filename().empty()) path = path.parent_path();
    return path;
}

// Packs in a folder not called Characters: the loader finds them through a
// run folder of our own whose Characters is a link to that folder.
bool BorrowCharacters(const char* tool, const fs::path& characters, PackPlace* place) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::random_device random;
    for (int attempt = 0; attempt < 16 && place->temporary.empty(); ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        const fs::path folder = base / (std::string("quelm-pack-") + suffix);
        if (fs::create_directory(folder, error)) place->temporary = folder;
    }
    if (place->temporary.empty()) {
        std::fprintf(stderr, "%s: no temporary folder could be made for %s\n", tool, characters.string().c_str());
        return false;
    }
    fs::create_directory_symlink(characters, place->temporary / "Characters", error);
    if (error) {
        std::fprintf(stderr, "%s: %s: %s\n", tool, characters.string().c_str(), error.message().c_str());
        return false;
    }
    place->run = place->temporary;
    return true;
}

// The run folder for packs that stand in `characters`.
bool RunFolderOf(const char* tool, const fs::path& characters, PackPlace* place) {
    if (SameIgnoringCase(characters, "Characters")) {
        place->run = characters.parent_path();
        return true;
    }
    return BorrowCharacters(tool, characters, place);
}

bool Refuse(const char* tool, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", tool, text.c_str());
    return false;
}

// "Ken/player.ini" as the pack maker finds it on disk (in its real case).
std::string DescriptionFileOf(const std::string& name) {
    const std::string gamePath = "Characters\\" + name + "\\player.ini";
    char real[CHARACTER_PATH_SIZE * 2];
    if (PlatResolvePath(gamePath.c_str(), real, sizeof real)) {
        const fs::path path = real;
        return (path.parent_path().filename() / path.filename()).string();
    }
    return name + "/player.ini";
}

// The notes as printed: each slip, then the notes that follow from it.
void AddNotes(const CharacterNotes& notes, const std::string& file, const std::string& lead,
              std::vector<PackLine>* lines, bool errorsOnly) {
    for (size_t root = 0; root < notes.notes.size(); ++root) {
        if (notes.notes[root].cause >= 0) continue;
        bool wanted = !errorsOnly;
        for (size_t i = root; i < notes.notes.size() && !wanted; ++i) {
            wanted = notes.notes[i].error && notes.RootOf(i) == root;
        }
        if (!wanted) continue;
        for (size_t i = root; i < notes.notes.size(); ++i) {
            if (notes.RootOf(i) != root) continue;
            const CharacterNotes::Note& note = notes.notes[i];
            std::string text = lead + (i == root ? "" : "    ") + file;
            if (note.line > 0) text += ":" + std::to_string(note.line);
            const std::string said = lead + (note.error ? "error: " : "warning: ") + note.text;
            text += ": " + said.substr(lead.size());
            lines->push_back(
                {note.error ? PackLine::ERROR : PackLine::WARNING, i != root, note.line, said, text});
        }
    }
}

std::string Refusal(ErrorCode code) {
    const char* message =
        code > 0 && code < ERROR_MESSAGE_COUNT ? errorMessages[code] : "an unknown error";
    return std::string("the game refuses it with \"") + message + "\"";
}

void Verdict(const std::string& name, PackLine::Kind kind, const std::string& said,
             std::vector<PackLine>* lines) {
    lines->push_back({kind, false, 0, said, name + ": " + said});
}

}  // namespace

PackPlace::~PackPlace() {
    if (temporary.empty()) return;
    std::error_code error;
    fs::remove_all(temporary, error);  // the link goes, not what it leads to
}

bool FindPacks(const char* tool, const std::vector<std::string>& args, size_t maxNames,
               PackPlace* place) {
    if (args.empty() || args.size() > maxNames + 1) return Refuse(tool, "wrong arguments");
    std::error_code error;
    const fs::path given = args[0];
    if (!IsFolder(given)) {
        return Refuse(tool, args[0] + ": " + (fs::exists(given, error) ? "not a folder" : "no such folder"));
    }
    const fs::path folder = Absolute(given);
    if (args.size() == 1) {
        // A folder in Characters is a character's even without its
        // player.ini: that is the loader's to report.
        const fs::path parent = folder.parent_path();
        if (EntryIgnoringCase(folder, "player.ini").empty() && !SameIgnoringCase(parent, "Characters")) {
            return Refuse(tool, args[0] +
                                    " holds no player.ini; for a run or Characters folder, name "
                                    "the characters after it");
        }
        place->names = {folder.filename().string()};
        return RunFolderOf(tool, parent, place);
    }
    place->names.assign(args.begin() + 1, args.end());
    const fs::path characters = EntryIgnoringCase(folder, "Characters");
    if (IsFolder(characters)) {
        place->run = folder;  // a run folder
        return true;
    }
    if (SameIgnoringCase(folder, "Characters") || IsFolder(EntryIgnoringCase(folder, place->names[0]))) {
        return RunFolderOf(tool, folder, place);  // a Characters folder, however it is called
    }
    place->run = folder;  // nothing there: the loader says so for each name
    return true;
}

bool EnterRunFolder(const char* tool, const PackPlace& place) {
    std::error_code error;
    fs::current_path(place.run, error);
    if (error) return Refuse(tool, "cannot enter " + place.run.string() + ": " + error.message());
    return true;
}

bool StartPackSound() {
    // A tool may pick the driver: the dummy one needs no sound card.
#ifdef _WIN32
    if (!std::getenv("SDL_AUDIODRIVER")) _putenv_s("SDL_AUDIODRIVER", "dummy");
#else
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#endif
    return StartSound();
}

void StopPackSound() { ReleaseSound(); }

PackReport::~PackReport() {
    if (character == nullptr) return;
    ReleaseCharacter(character);
    delete character;
}

void CheckPack(const std::string& name, bool withSound, PackReport* report) {
    report->name = name;
    report->soundChecked = withSound;
    const std::string file = DescriptionFileOf(name);

    // As the game loads it with PLAYSOUND as set: on (when sound opens), and off.
    struct Load {
        Character* character = new Character{};
        CharacterNotes notes;
        bool ok = false;
        ErrorCode error = ERROR_NONE;
    };
    Load loads[2];
    const int modes = withSound ? 2 : 1;
    for (int mode = 0; mode < modes; ++mode) {
        Load& load = loads[mode];
        load.ok = LoadCharacter(name.c_str(), load.character, mode == 0 && withSound ? 1 : 0, &load.notes);
        load.error = lastError;
    }
    const Load& first = loads[0];  // the notes printed: the load as the pack is meant to play
    const Load& second = loads[modes - 1];
    report->playable = first.ok && second.ok;
    // The character shown: the first load that worked.
    for (Load& load : loads) {
        if (load.ok && report->character == nullptr) {
            report->character = load.character;
            report->notes = load.notes;
            load.character = nullptr;
        }
        if (load.character != nullptr) {
            ReleaseCharacter(load.character);
            delete load.character;
        }
    }

    std::vector<PackLine>& lines = report->lines;
    AddNotes(first.notes, file, "", &lines, false);
    report->warnings = first.notes.Warnings();
    if (report->playable) {
        Verdict(name, PackLine::VERDICT_PLAYABLE,
                std::string("playable") + (withSound ? "" : " (sound not checked)") + ", " +
                    std::to_string(report->warnings) + " warning(s)",
                &lines);
    } else if (first.ok) {
        // Without sound the loader finds the blocks by counting "=": the one
        // way the two loads can part.
        AddNotes(second.notes, file, "with sound off: ", &lines, true);
        Verdict(name, PackLine::VERDICT_REFUSED,
                "NOT playable with sound off (PLAYSOUND=no): " + Refusal(second.error) +
                    "; with sound on it loads",
                &lines);
    } else if (second.ok) {
        Verdict(name, PackLine::VERDICT_REFUSED,
                "NOT playable with sound on (PLAYSOUND=yes): " + Refusal(first.error) +
                    "; with sound off it loads",
                &lines);
    } else {
        Verdict(name, PackLine::VERDICT_REFUSED, "NOT playable: " + Refusal(first.error), &lines);
    }
}

void PrintReport(const PackReport& report) {
    for (const PackLine& line : report.lines) std::printf("%s\n", line.text.c_str());
    std::fflush(stdout);
}
