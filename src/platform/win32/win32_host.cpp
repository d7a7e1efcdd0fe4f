// What the SDL half of the backend asks of a Windows host: whether dialogs can
// be shown, who draws, and which installed font file is the nearest to a
// family name (the registry's font list, in place of fontconfig).

#include <string>
#include <vector>

#include "platform/sdl/sdl_internal.h"
#include "platform/win32/win32_internal.h"

// After our own headers: the Windows headers define some of the same
// names (E_FAIL, WM_QUIT, MB_OK) as macros.
#include <windows.h>
#include <shlobj.h>

bool SdlHostHasDesktop() {
    // A service or a scheduled task runs on a window station nobody sees: a
    // box there would wait for ever for a click.
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
        return true;
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// A Windows program gets no termination signals: a log-off, a shutdown or
// Task Manager's "End task" reach it as window messages, which SDL turns into
// its quit like the close button. So nothing here catches anything, and no
// box is ever held for a signal.
void SdlCatchTerminationSignals() {}
bool SdlTakeTerminationSignal() { return false; }
bool SdlBeginBox() { return true; }
void SdlEndBox() {}

// Direct3D is the accelerated renderer here; where no GPU driver exists
// Windows draws it with its own software rasteriser (WARP), which serves the
// game well, so there is nothing to ask.
void SdlHostStartGlProbe() {}
SdlGlAnswer SdlHostGlAnswer(bool) { return SdlGlAnswer::Gpu; }

namespace {

// One face the registry lists: a family (with its style words, as "Arial
// Bold"), its file and its index in a collection.
struct ListedFace {
    std::string name;  // UTF-8, as listed
    std::string file;  // full path
    int index;         // face in a .ttc, 0 otherwise
};

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::wstring FontsFolder() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &path)) && path) folder = path;
    CoTaskMemFree(path);
    if (folder.empty()) {
        wchar_t windows[MAX_PATH];
        UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
        if (length > 0 && length < MAX_PATH) folder = std::wstring(windows) + L"\\Fonts";
    }
    return folder;
}

// The scalable faces of one registry font list (the machine's or the user's).
void ReadFontList(HKEY root, const std::wstring& fontsFolder, std::vector<ListedFace>* faces) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0,
                      KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[512];
        wchar_t data[1024];
        DWORD nameLength = 512;
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, i, name, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        std::string listed = Win32Narrow(name);
        std::string file = Win32Narrow(data);
        const std::string lowerFile = Lower(file);
        if (!EndsWith(lowerFile, ".ttf") && !EndsWith(lowerFile, ".otf") &&
            !EndsWith(lowerFile, ".ttc")) {
            continue;  // bitmap and vector fonts FreeType would not scale
        }
        // "Arial Bold (TrueType)": the part in brackets names the technology.
        const size_t bracket = listed.rfind(" (");
        if (bracket != std::string::npos) listed.resize(bracket);
        // A bare file name lives in the fonts folder; a user's font has a full path.
        const bool bare = file.find('\\') == std::string::npos && file.find(':') == std::string::npos;
        if (bare) file = Win32Narrow(fontsFolder.c_str()) + "\\" + file;
        // A collection lists its families as "Cambria & Cambria Math".
        int index = 0;
        size_t start = 0;
        for (;;) {
            const size_t amp = listed.find(" & ", start);
            faces->push_back({listed.substr(start, amp == std::string::npos ? std::string::npos
                                                                             : amp - start),
                              file, index++});
            if (amp == std::string::npos) break;
            start = amp + 3;
        }
    }
    RegCloseKey(key);
}

// What the registry says a family stands for ("MS Shell Dlg" is "Tahoma"),
// empty when it says nothing.
std::string Substitute(const std::string& family) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", 0,
                      KEY_READ, &key) != ERROR_SUCCESS) {
        return std::string();
    }
    wchar_t data[256];
    DWORD bytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    std::string found;
    if (RegQueryValueExW(key, Win32Widen(family.c_str()).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data), &bytes) == ERROR_SUCCESS &&
        type == REG_SZ) {
        data[bytes / sizeof(wchar_t)] = L'\0';
        found = Win32Narrow(data);
        const size_t comma = found.find(',');  // "Arial,0": a character set follows
        if (comma != std::string::npos) found.resize(comma);
    }
    RegCloseKey(key);
    return found;
}

// A face name for comparing: lower case, without spaces and hyphens, so that
// the full name "Nimbus Mono PS Bold" and the PostScript name
// "NimbusMonoPS-Bold" (both are found in font lists) read the same.
std::string Key(const std::string& name) {
    std::string key;
    for (char c : Lower(name)) {
        if (c != ' ' && c != '-') key.push_back(c);
    }
    return key;
}

// The listed face of the family in the wanted weight, the family's regular
// face when it has no bold one (SDL_ttf then emboldens it), or null.
const ListedFace* FindFamily(const std::vector<ListedFace>& faces, const std::string& family,
                             bool bold) {
    const std::string regular = Key(family);
    const ListedFace* plain = nullptr;
    const ListedFace* boldFace = nullptr;
    for (const ListedFace& face : faces) {
        const std::string key = Key(face.name);
        if (key == regular + "bold") boldFace = boldFace ? boldFace : &face;
        if (key == regular || key == regular + "regular" || key == regular + "roman") {
            plain = plain ? plain : &face;
        }
    }
    if (bold && boldFace) return boldFace;
    return plain ? plain : boldFace;
}

}  // namespace

bool SdlFindInstalledFace(const PlatFontDesc& desc, std::string* file, int* index) {
    std::vector<ListedFace> faces;
    const std::wstring fontsFolder = FontsFolder();
    ReadFontList(HKEY_CURRENT_USER, fontsFolder, &faces);
    ReadFontList(HKEY_LOCAL_MACHINE, fontsFolder, &faces);
    if (faces.empty()) return false;
    const bool bold = desc.weight >= 600;
    const std::string asked = desc.face ? desc.face : "";
    // The family itself, what the registry substitutes for it, the TrueType
    // faces GDI gives for the old PostScript names, and at last the faces
    // Windows falls back to itself.
    std::vector<std::string> tries{asked, Substitute(asked)};
    const std::string lowerAsked = Lower(asked);
    // URW's clones are what fontconfig gives for these names on Linux, and
    // what Wine lists from the Linux fonts beside it.
    if (lowerAsked == "courier") tries.insert(tries.end(), {"Courier New", "Nimbus Mono PS"});
    if (lowerAsked == "helvetica") tries.insert(tries.end(), {"Arial", "Nimbus Sans"});
    if (lowerAsked == "times") tries.insert(tries.end(), {"Times New Roman", "Nimbus Roman"});
    // DejaVu Sans last: fontconfig's own default, found under Wine.
    for (const char* fallback :
         {"Arial", "Segoe UI", "Tahoma", "Microsoft Sans Serif", "DejaVu Sans"}) {
        tries.push_back(fallback);
    }
    for (const std::string& family : tries) {
        if (family.empty()) continue;
        if (const ListedFace* face = FindFamily(faces, family, bold)) {
            *file = face->file;
            *index = face->index;
            return true;
        }
    }
    *file = faces.front().file;
    *index = faces.front().index;
    return true;
}
