// Files for the game's relative paths, through the wide Win32 calls.
//
// The game names files the Windows way already ("Characters\Ken\player.ini"),
// and Windows file systems match names ignoring case, so a path needs no
// search here: "/" from tools and tests becomes "\", the text becomes UTF-16,
// and the system does the rest.
//
// The settings are saved by writing a new file with write-through and moving
// it over the old one in one step (ReplaceFileW, which keeps the old file's
// attributes and security, or MoveFileExW where there was none). The rules
// are the Linux save's: a settings file that is a symbolic link is replaced
// where the link points, so the link stays; a read-only settings file is
// never replaced.

#include <cstring>
#include <string>

#include "platform/platform_tools.h"
#include "platform/win32/win32_internal.h"

// After our own headers: the Windows headers define some of the same
// names (E_FAIL, WM_QUIT, MB_OK) as macros.
#include <windows.h>

struct PlatFile {
    HANDLE handle;  // open for reading or writing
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
    return new PlatFile{handle};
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

PlatFile* PlatCreateFileWrite(const char* path) {
    if (!path || !*path) return nullptr;
    // Write-through: the bytes reach the disk before the file is moved into
    // place, not just the cache.
    HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    return new PlatFile{handle};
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

bool PlatFlushFile(PlatFile* file) {
    if (!file) return false;
    return FlushFileBuffers(file->handle) != 0;
}

bool PlatCloseFile(PlatFile* file) {
    if (!file) return false;
    const bool ok = CloseHandle(file->handle) != 0;
    delete file;
    return ok;
}

bool PlatReplaceFile(const char* from, const char* to) {
    if (!from || !to || !*from || !*to) return false;
    const std::wstring source = WidePath(from);
    const std::wstring target = FinalTarget(WidePath(to));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // The player made it read-only: it is theirs to keep as it is.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
        if (ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr)) {
            return true;
        }
        // ReplaceFileW failed before touching either file (another volume, a
        // file system without it): a move that replaces still does it in one
        // step on the same volume.
        if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    }
    return MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH | MOVEFILE_COPY_ALLOWED) != 0;
}

bool PlatDeleteFile(const char* path) {
    if (!path || !*path) return false;
    return DeleteFileW(WidePath(path).c_str()) != 0;
}
