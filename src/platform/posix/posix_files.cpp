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
    int fd;  // POSIX descriptor, open for reading or writing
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
    return new PlatFile{fd};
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

PlatFile* PlatCreateFileWrite(const char* path) {
    if (!path || !*path) return nullptr;
    std::string mapped = MapPath(path);
    int fd = open(mapped.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return new PlatFile{fd};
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

bool PlatFlushFile(PlatFile* file) {
    if (!file) return false;
    return fsync(file->fd) == 0;
}

bool PlatCloseFile(PlatFile* file) {
    if (!file) return false;
    // A failed close can mean lost written data (NFS, quotas): report it.
    bool ok = close(file->fd) == 0;
    delete file;
    return ok;
}

bool PlatReplaceFile(const char* from, const char* to) {
    if (!from || !to || !*from || !*to) return false;
    std::string source = MapPath(from);
    std::string target = MapPath(to);
    return rename(source.c_str(), target.c_str()) == 0;
}

bool PlatDeleteFile(const char* path) {
    if (!path || !*path) return false;
    std::string mapped = MapPath(path);
    return unlink(mapped.c_str()) == 0;
}
