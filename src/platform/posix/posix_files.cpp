// Files for the game's Windows-style relative paths.
//
// Character packs are made on Windows, where "Characters\KEN\Player.INI" and
// "Characters/Ken/player.ini" are the same file. Here each component is first
// tried as written and, when absent, matched to an entry of its folder that is
// equal ignoring ASCII case, so such a pack loads unchanged.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_tools.h"

struct PlatFile {
    int fd;                 // POSIX descriptor, open for reading or writing
    std::string temporary;  // a replacement: the new file being written; else empty
    std::string target;     // a replacement: the file it is to take the place of
};

namespace {

bool EqualIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t n = a.size();
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` equal to `name` ignoring case. Several can match on a
// case-sensitive file system; the first in byte order wins so that the choice
// does not depend on the directory's internal order.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string* found) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    std::vector<std::string> matches;
    while (struct dirent* entry = readdir(dir)) {
        if (EqualIgnoringAsciiCase(name, entry->d_name)) matches.emplace_back(entry->d_name);
    }
    closedir(dir);
    if (matches.empty()) return false;
    *found = *std::min_element(matches.begin(), matches.end());
    return true;
}

// Maps a game path to a file-system path. Components that match nothing stay
// as written, so a later open fails (reading) or creates that name (writing).
std::string MapPath(const char* path) {
    std::string in(path ? path : "");
    std::replace(in.begin(), in.end(), '\\', '/');
    std::string out;
    size_t pos = 0;
    if (!in.empty() && in[0] == '/') {
        out.push_back('/');
        pos = 1;
    }
    while (pos < in.size()) {
        size_t end = in.find('/', pos);
        if (end == std::string::npos) end = in.size();
        std::string component(in, pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        const std::string folder = out;
        if (!out.empty() && out.back() != '/') out.push_back('/');
        size_t componentStart = out.size();
        out.append(component);
        if (component != "." && component != ".." && !Exists(out)) {
            std::string found;
            if (FindIgnoringCase(folder, component, &found)) {
                out.resize(componentStart);
                out.append(found);
            }
        }
    }
    return out;
}

}  // namespace

bool PlatResolvePath(const char* path, char* out, size_t outSize) {
    if (!path || !out || outSize == 0) return false;
    std::string mapped = MapPath(path);
    if (mapped.size() + 1 > outSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, mapped.c_str(), mapped.size() + 1);
    return true;
}

PlatFile* PlatOpenFileRead(const char* path) {
    if (!path || !*path) return nullptr;
    std::string mapped = MapPath(path);
    // Without O_NONBLOCK a FIFO named like a content file would block the
    // open until a writer came, for ever on the connection thread (and
    // shutdown waits for that thread). Only regular files are read.
    int fd = open(mapped.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    // Reads of a regular file never wait anyway; clear the flag all the same.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    return new PlatFile{fd, {}, {}};
}

bool PlatGetFileSize(PlatFile* file, uint64_t* size) {
    if (!file || !size) return false;
    struct stat st;
    if (fstat(file->fd, &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool PlatReadFile(PlatFile* file, void* buffer, size_t size, size_t* got) {
    if (got) *got = 0;
    if (!file || (!buffer && size > 0)) return false;
    for (;;) {
        ssize_t n = read(file->fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (got) *got = static_cast<size_t>(n);
        return true;
    }
}

bool PlatWriteFile(PlatFile* file, const void* data, size_t size) {
    if (!file || (!data && size > 0)) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(file->fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PlatCloseFile(PlatFile* file) {
    if (!file) return false;
    // A failed close can mean lost written data (NFS, quotas): report it.
    bool ok = close(file->fd) == 0;
    if (!file->temporary.empty()) unlink(file->temporary.c_str());
    delete file;
    return ok;
}

namespace {

constexpr int MAX_LINKS = 40;  // links followed in a row before it counts as a loop, as Linux does

// The folder part of a path with its last "/" ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReadLink(const std::string& path, std::string* text) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            text->assign(buffer.data(), static_cast<size_t>(n));
            return !text->empty();
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file a write through `path` reaches: symbolic links followed to their
// end, a relative one from the folder of the link. The file need not exist
// (a dangling link names the file to create). False for a loop.
bool FollowLinks(std::string path, std::string* target) {
    for (int links = 0; links <= MAX_LINKS; ++links) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = path;
            return true;
        }
        std::string next;
        if (!ReadLink(path, &next)) return false;
        path = next[0] == '/' ? next : FolderOf(path) + next;
    }
    return false;
}

// Whether the user may write `path`. Root passes every permission check, so
// the mode's write bits count as well: what nobody may write was made
// read-only on purpose, and root is refused it too.
bool MayWrite(const std::string& path, const struct stat& st, int how) {
    return (st.st_mode & 0222) != 0 && faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

// Gives the new file the owner, group and permissions of the one it replaces:
// root saving in a player's folder leaves the file the player's. An owner we
// may not give stays ours; the permissions are kept in any case.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        const bool given = fchown(fd, old.st_uid, old.st_gid) == 0 ||
                           fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
        static_cast<void>(given);
    }
    return fchmod(fd, old.st_mode & 0777) == 0;
}

// Makes a rename in `folder` lasting. A file system that cannot flush a
// folder (EINVAL) keeps its renames its own way.
bool FlushFolder(const std::string& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

}  // namespace

PlatFile* PlatCreateReplacement(const char* path) {
    if (!path || !*path) return nullptr;
    std::string target;
    if (!FollowLinks(MapPath(path), &target)) return nullptr;
    const std::string folder = FolderOf(target);
    const std::string folderPath = folder.empty() ? "." : folder;
    struct stat folderStat;
    if (stat(folderPath.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode) ||
        !MayWrite(folderPath, folderStat, W_OK | X_OK)) {
        return nullptr;
    }
    struct stat old;
    const bool exists = lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return nullptr;
    // Only a regular file is replaced: a FIFO or a device a link leads to
    // must not give way to a plain file.
    if (exists && (!S_ISREG(old.st_mode) || !MayWrite(target, old, W_OK))) return nullptr;

    // One name for the new file, so that one left by a save that was cut
    // short is taken again rather than piling up. A folder in the way fails.
    std::string temporary = target + ".new";
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        exists ? 0600 : 0644);
    if (fd < 0) return nullptr;
    if (exists && !TakeOwnerAndMode(fd, old)) {
        close(fd);
        unlink(temporary.c_str());
        return nullptr;
    }
    return new PlatFile{fd, std::move(temporary), std::move(target)};
}

bool PlatCommitReplacement(PlatFile* file) {
    if (!file) return false;
    if (file->temporary.empty()) {  // no replacement: nothing to put in place
        PlatCloseFile(file);
        return false;
    }
    bool ok = fsync(file->fd) == 0;
    ok = close(file->fd) == 0 && ok;
    ok = ok && rename(file->temporary.c_str(), file->target.c_str()) == 0;
    if (!ok) {
        unlink(file->temporary.c_str());
    } else {
        ok = FlushFolder(FolderOf(file->target));
    }
    delete file;
    return ok;
}

PlatFile* PlatCreateNewFile(const char* path) {
    if (!path || !*path) return nullptr;
    const std::string mapped = MapPath(path);
    const std::string folder = FolderOf(mapped);
    const std::string folderPath = folder.empty() ? "." : folder;
    struct stat folderStat;
    if (stat(folderPath.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode) ||
        !MayWrite(folderPath, folderStat, W_OK | X_OK)) {
        return nullptr;
    }
    // O_EXCL with O_NOFOLLOW: an existing name, a dangling link among them,
    // is never written through.
    const int fd = open(mapped.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return new PlatFile{fd, {}, {}};
}

bool PlatCreateFolder(const char* path) {
    if (!path || !*path) return false;
    const std::string mapped = MapPath(path);
    if (mkdir(mapped.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st;
    return stat(mapped.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PlatListFolder(const char* path, PlatFolderVisit visit, void* arg) {
    if (!path || !*path || !visit) return false;
    const std::string mapped = MapPath(path);
    DIR* dir = opendir(mapped.c_str());
    if (!dir) return false;
    while (struct dirent* entry = readdir(dir)) {
        struct stat st;
        const std::string full = mapped + "/" + entry->d_name;
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) visit(entry->d_name, arg);
    }
    closedir(dir);
    return true;
}

bool PlatDeleteFile(const char* path) {
    if (!path || !*path) return false;
    const std::string mapped = MapPath(path);
    struct stat st;
    if (lstat(mapped.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return unlink(mapped.c_str()) == 0;
}
