// The Windows program's entry: the Unicode entry point wWinMain finds the game
// folder, makes it the working directory and hands control to the game's own
// WinMain (as src/main.cpp does on Linux, where the launcher script chooses
// the folder). The game's WinMain cannot be the entry point itself, with the
// folder chosen first, as both would carry the one name the C run-time calls.
//
// The game reads everything from its working directory. Where that is:
// - a zip install keeps the game folder beside the program: the program's own
//   folder holds "quelm.ini";
// - an installed game (Program Files is not the player's to write) keeps the
//   demo content in "content" beside the program, and each user plays in
//   %LOCALAPPDATA%\Quelm Skydrift, filled from it on the first start; files
//   already there are never overwritten, so settings and edited characters
//   survive a new install, which only fills in files that are missing;
// - anywhere else (a build folder) the working directory stays as it was
//   given.

#include <string>

#include "platform/win32/win32_internal.h"

// After our own headers: the Windows headers define some of the same
// names (E_FAIL, WM_QUIT, MB_OK) as macros.
#include <windows.h>
#include <shlobj.h>

namespace {

constexpr const wchar_t* GAME_FOLDER_NAME = L"Quelm Skydrift";

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Copies what `from` holds into `to`, leaving every file that is already
// there as it is. Links are not followed: the content is plain files.
bool CopyMissing(const std::wstring& from, const std::wstring& to) {
    if (!IsFolder(to) && !CreateDirectoryW(to.c_str(), nullptr)) return false;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((from + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        const std::wstring source = from + L"\\" + name;
        const std::wstring target = to + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = CopyMissing(source, target) && ok;
        } else if (!IsFile(target) && !IsFolder(target)) {
            // The installed files are read-only for users; the copy is theirs.
            ok = CopyFileW(source.c_str(), target.c_str(), TRUE) != 0 && ok;
            SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return ok;
}

void DeleteTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                DeleteTree(path);
            } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(path.c_str());
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// The user's game folder, filled from the installed content; empty when it
// cannot be had.
std::wstring UserGameFolder(const std::wstring& content) {
    PWSTR base = nullptr;
    std::wstring localData;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base)) &&
        base) {
        localData = base;
    }
    CoTaskMemFree(base);
    if (localData.empty()) return std::wstring();
    const std::wstring folder = localData + L"\\" + GAME_FOLDER_NAME;
    if (IsFolder(folder)) {
        // Content added by a newer install fills gaps only; a gap that cannot
        // be filled leaves the rest playable.
        CopyMissing(content, folder);
        return folder;
    }
    // A folder that appears whole or not at all: a first start cut short
    // leaves no half-copied game folder behind.
    const std::wstring staging =
        localData + L"\\." + GAME_FOLDER_NAME + L"." + std::to_wstring(GetCurrentProcessId());
    DeleteTree(staging);
    if (!CopyMissing(content, staging)) {
        DeleteTree(staging);
        return std::wstring();
    }
    if (!MoveFileExW(staging.c_str(), folder.c_str(), 0)) {
        // Another start made it meanwhile: theirs stays, ours goes.
        DeleteTree(staging);
        if (!IsFolder(folder)) return std::wstring();
    }
    return folder;
}

// False only when the installed game's folder could not be made.
bool EnterGameFolder() {
    const std::wstring program = ProgramFolder();
    if (program.empty()) return true;
    if (IsFile(program + L"\\quelm.ini")) return SetCurrentDirectoryW(program.c_str()) != 0;
    const std::wstring content = program + L"\\content";
    if (!IsFile(content + L"\\quelm.ini")) return true;
    const std::wstring folder = UserGameFolder(content);
    return !folder.empty() && SetCurrentDirectoryW(folder.c_str()) != 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    if (!EnterGameFolder()) {
        MessageBoxW(nullptr, L"Your game folder could not be made under %LOCALAPPDATA%.",
                    L"Quelm Skydrift", MB_OK | MB_ICONERROR);
        return 0;
    }
    return Win32RunGame();
}
