// Files for the game's relative paths, through the wide Win32 calls.
//
// The game names files the Windows way already ("Characters\Ken\player.ini"),
// and Windows file systems match names ignoring case, so a path needs no
// search here: "/" from tools and tests becomes "\", the text becomes UTF-16,
// and the system does the rest.
//
// A file is saved whole (the settings): the new text goes to a file beside
// the one it replaces, written through to the disk, and takes its place in one
// step, ReplaceFileW where there is an old file (it keeps the old file's
// attributes and security) and MoveFileExW where there is none. The rules are
// the Linux save's: a file reached through a symbolic link is replaced where
// the link points, and the link stays; a read-only file, or something that is
// no file, is never replaced.
#include <cstring>
#include <string>

#include "platform/platform_tools.h"
#include "platform/win32/win32_internal.h"

// After our own headers: the Windows headers define some of the same
// names (E_FAIL, WM_QUIT, MB_OK) as macros.
#include <windows.h>

struct PlatFile {
    HANDLE handle;           // open for reading, or for writing a replacement
    std::wstring temporary;  // a replacement: the new file being written; else empty
    std::wstring target;     // a replacement: the file it is to take the place of
};

namespace {

// Longest single ReadFile or WriteFile: its count is 32 bits.
constexpr size_t IO_CHUNK = 1u << 30;

std::string MapPath(const char* path) {
    std::string mapped(path ? path : "");
    for (char& c : mapped) {
        if (c == '/') c = '\\';
    }
    return mapped;
}

std::wstring WidePath(const char* path) { return Win32Widen(MapPath(path).c_str()); }

// The file a path really names: the final target of a symbolic link, or the
// path itself when it is none (or does not exist).
std::wstring FinalTarget(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return path;
    }
    HANDLE handle = CreateFileW(path.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;  // a dangling link: the move replaces it
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, &target[0], static_cast<DWORD>(target.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= target.size()) {
        target.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(handle, &target[0], static_cast<DWORD>(target.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(handle);
    if (length == 0 || length >= target.size()) return path;
    target.resize(length);
    return target;
}

}  // namespace

bool PlatResolvePath(const char* path, char* out, size_t outSize) {
    if (!path || !out || outSize == 0) return false;
    const std::string mapped = MapPath(path);
    if (mapped.size() + 1 > outSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, mapped.c_str(), mapped.size() + 1);
    return true;
}

PlatFile* PlatOpenFileRead(const char* path) {
    if (!path || !*path) return nullptr;
    HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Only files on a disk are read: a content name that is a device ("CON",
    // "NUL", "COM1") or a pipe would block or never end.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return nullptr;
    }
    return new PlatFile{handle, std::wstring(), std::wstring()};
}

bool PlatGetFileSize(PlatFile* file, uint64_t* size) {
    if (!file || !size) return false;
    LARGE_INTEGER value;
    if (!GetFileSizeEx(file->handle, &value) || value.QuadPart < 0) return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool PlatReadFile(PlatFile* file, void* buffer, size_t size, size_t* got) {
    if (got) *got = 0;
    if (!file || (!buffer && size > 0)) return false;
    DWORD read = 0;
    const DWORD want = static_cast<DWORD>(size < IO_CHUNK ? size : IO_CHUNK);
    if (!ReadFile(file->handle, buffer, want, &read, nullptr)) return false;
    if (got) *got = read;
    return true;
}

bool PlatWriteFile(PlatFile* file, const void* data, size_t size) {
    if (!file || (!data && size > 0)) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(size < IO_CHUNK ? size : IO_CHUNK);
        if (!WriteFile(file->handle, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

bool PlatCloseFile(PlatFile* file) {
    if (!file) return false;
    const bool ok = CloseHandle(file->handle) != 0;
    if (!file->temporary.empty()) DeleteFileW(file->temporary.c_str());
    delete file;
    return ok;
}

PlatFile* PlatCreateReplacement(const char* path) {
    if (!path || !*path) return nullptr;
    std::wstring target = FinalTarget(WidePath(path));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return nullptr;  // no folder, no access, a bad name
    } else {
        // The player made it read-only: it is theirs to keep as it is. A
        // folder, a device or a link that leads nowhere is no settings file.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY |
                          FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) {
            return nullptr;
        }
    }
    // One name for the new file, so that one left by a save that was cut
    // short is taken again rather than piling up.
    std::wstring temporary = target + L".new";
    DeleteFileW(temporary.c_str());
    // Write-through: the bytes reach the disk before the file is moved into
    // place, not just the cache.
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    return new PlatFile{handle, std::move(temporary), std::move(target)};
}

bool PlatCommitReplacement(PlatFile* file) {
    if (!file) return false;
    if (file->temporary.empty()) {  // no replacement: nothing to put in place
        PlatCloseFile(file);
        return false;
    }
    bool ok = FlushFileBuffers(file->handle) != 0;
    ok = CloseHandle(file->handle) != 0 && ok;
    const wchar_t* from = file->temporary.c_str();
    const wchar_t* to = file->target.c_str();
    if (ok) {
        const bool exists = GetFileAttributesW(to) != INVALID_FILE_ATTRIBUTES;
        // ReplaceFileW fails before touching either file where it cannot work
        // (another volume, a file system without it); a move that replaces
        // still does it in one step on the same volume.
        ok = (exists && ReplaceFileW(to, from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                     nullptr)) ||
             MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!ok) DeleteFileW(from);
    delete file;
    return ok;
}

PlatFile* PlatCreateNewFile(const char* path) {
    if (!path || !*path) return nullptr;
    // CREATE_NEW fails on any existing name; a link is not followed to make one.
    HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    return new PlatFile{handle, std::wstring(), std::wstring()};
}

bool PlatCreateFolder(const char* path) {
    if (!path || !*path) return false;
    const std::wstring wide = WidePath(path);
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PlatListFolder(const char* path, PlatFolderVisit visit, void* arg) {
    if (!path || !*path || !visit) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((WidePath(path) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                      FILE_ATTRIBUTE_DEVICE)) {
            continue;
        }
        const std::string name = Win32Narrow(found.cFileName);
        if (!name.empty()) visit(name.c_str(), arg);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

bool PlatDeleteFile(const char* path) {
    if (!path || !*path) return false;
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        return false;
    }
    return DeleteFileW(wide.c_str()) != 0;
}
