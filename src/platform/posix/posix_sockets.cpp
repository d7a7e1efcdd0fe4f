// TCP over IPv4 on POSIX sockets, in the shape of the few Winsock calls the
// game makes.
//
// Linux does not wake a thread blocked in connect() when another thread closes
// the descriptor, so connect runs non-blocking and waits in poll(), which
// shutdown() does wake. A socket shut down before its connect even started is
// remembered, so that connect gives up at once instead of starting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace {

// errno of the last failed PlatRecv on this thread.
thread_local int lastRecvErrno = 0;

// Descriptors that were shut down and not yet closed. A handful is plenty:
// the game has at most two sockets open.
constexpr int SHUT_SLOTS = 16;
std::mutex shutLock;
// Descriptors, -1 for a free slot; filled before any code runs.
std::array<int, SHUT_SLOTS> shutFds = [] {
    std::array<int, SHUT_SLOTS> slots{};
    slots.fill(-1);
    return slots;
}();

void MarkShut(int fd) {
    std::lock_guard<std::mutex> hold(shutLock);
    for (int& slot : shutFds) {
        if (slot == fd) return;
    }
    for (int& slot : shutFds) {
        if (slot == -1) {
            slot = fd;
            return;
        }
    }
}

void ForgetShut(int fd) {
    std::lock_guard<std::mutex> hold(shutLock);
    for (int& slot : shutFds) {
        if (slot == fd) slot = -1;
    }
}

bool IsShut(int fd) {
    std::lock_guard<std::mutex> hold(shutLock);
    for (int slot : shutFds) {
        if (slot == fd) return true;
    }
    return false;
}

bool ValidFd(PlatSocket socket) {
    return socket >= 0 && socket <= 0x7FFFFFFF;
}

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

// How long a connect may wait for an answer before it counts as failed, in
// milliseconds; about what a Windows connect waits for a silent host.
constexpr int CONNECT_LIMIT_MS = 21000;
// One wait of poll(), in milliseconds: the connect also looks at the shutdown
// mark between waits, should a wake-up ever be missed.
constexpr int CONNECT_SLICE_MS = 100;

// Names under the reserved top-level domain "invalid" never resolve; they are
// answered at once, without asking a name server.
bool IsReservedInvalidName(const char* name) {
    size_t length = std::strlen(name);
    while (length > 0 && name[length - 1] == '.') --length;
    const char* tld = "invalid";
    const size_t tldLength = 7;
    if (length < tldLength) return false;
    const char* tail = name + length - tldLength;
    if (length > tldLength && tail[-1] != '.') return false;
    for (size_t i = 0; i < tldLength; ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tld[i]) return false;
    }
    return true;
}

}  // namespace

bool PlatSocketStartup() {
    return true;
}

void PlatSocketCleanup() {}

PlatSocket PlatSocketTcp() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return PLAT_INVALID_SOCKET;
    ForgetShut(fd);
    return fd;
}

bool PlatBind(PlatSocket socket, uint16_t port) {
    if (!ValidFd(socket)) return false;
    int fd = static_cast<int>(socket);
    // Lets a new server take the port while an old connection on it lingers in
    // TIME_WAIT; binding still fails while another socket listens on it.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in sa = MakeAddress(INADDR_ANY, port);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

bool PlatListen(PlatSocket socket, int backlog) {
    if (!ValidFd(socket)) return false;
    return ::listen(static_cast<int>(socket), backlog) == 0;
}

PlatSocket PlatAccept(PlatSocket socket, uint32_t* peerAddress, uint16_t* peerPort) {
    if (!ValidFd(socket)) return PLAT_INVALID_SOCKET;
    int fd = static_cast<int>(socket);
    if (IsShut(fd)) return PLAT_INVALID_SOCKET;
    sockaddr_in sa;
    for (int attempt = 0; attempt < 100; ++attempt) {
        socklen_t length = sizeof(sa);
        std::memset(&sa, 0, sizeof(sa));
        int peer = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_CLOEXEC);
        if (peer >= 0) {
            ForgetShut(peer);
            if (peerAddress) *peerAddress = ntohl(sa.sin_addr.s_addr);
            if (peerPort) *peerPort = ntohs(sa.sin_port);
            return peer;
        }
        // A signal is no reason to give up; anything else (the listening
        // socket shut down or closed) is.
        if (errno != EINTR || IsShut(fd)) break;
    }
    return PLAT_INVALID_SOCKET;
}

bool PlatConnect(PlatSocket socket, uint32_t address, uint16_t port) {
    if (!ValidFd(socket)) return false;
    int fd = static_cast<int>(socket);
    if (IsShut(fd)) return false;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;

    sockaddr_in sa = MakeAddress(address, port);
    bool connected = false;
    int result = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    if (result == 0) {
        connected = true;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CONNECT_LIMIT_MS);
        for (int slice = 0; slice <= CONNECT_LIMIT_MS / CONNECT_SLICE_MS; ++slice) {
            if (IsShut(fd) || std::chrono::steady_clock::now() >= deadline) break;
            pollfd p{fd, POLLOUT, 0};
            int ready = ::poll(&p, 1, CONNECT_SLICE_MS);
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            int error = 0;
            socklen_t length = sizeof(error);
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) break;
            // A shut-down connect can wake poll without an error; only a peer
            // address proves the connection exists.
            sockaddr_in peer;
            socklen_t peerLength = sizeof(peer);
            connected = getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && !IsShut(fd);
            break;
        }
    }
    // Back to blocking, as a freshly connected Winsock socket is.
    fcntl(fd, F_SETFL, flags);
    return connected;
}

bool PlatSetNonBlocking(PlatSocket socket) {
    if (!ValidFd(socket)) return false;
    int fd = static_cast<int>(socket);
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

PlatSocket PlatOpenDatagram(uint16_t port, uint16_t* boundPort) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return PLAT_INVALID_SOCKET;
    sockaddr_in sa = MakeAddress(INADDR_ANY, port);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::close(fd);
        return PLAT_INVALID_SOCKET;
    }
    ForgetShut(fd);
    if (boundPort) *boundPort = ntohs(bound.sin_port);
    return fd;
}

int PlatSendDatagram(PlatSocket socket, uint32_t address, uint16_t port, const void* data, int size) {
    if (!ValidFd(socket) || size < 0 || (size > 0 && data == nullptr)) return PLAT_SOCKET_ERROR;
    sockaddr_in sa = MakeAddress(address, port);
    const ssize_t sent = ::sendto(static_cast<int>(socket), data, static_cast<size_t>(size),
                                  MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return sent < 0 ? PLAT_SOCKET_ERROR : static_cast<int>(sent);
}

int PlatReceiveDatagram(PlatSocket socket, void* buffer, int size, uint32_t* address, uint16_t* port) {
    if (!ValidFd(socket) || size < 0 || (size > 0 && buffer == nullptr)) return PLAT_SOCKET_ERROR;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(static_cast<int>(socket), buffer, static_cast<size_t>(size), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0 || length < static_cast<socklen_t>(sizeof from) || from.sin_family != AF_INET)
        return PLAT_SOCKET_ERROR;
    if (address) *address = ntohl(from.sin_addr.s_addr);
    if (port) *port = ntohs(from.sin_port);
    return static_cast<int>(got);
}

bool PlatSetNoDelay(PlatSocket socket) {
    if (!ValidFd(socket)) return false;
    const int on = 1;
    return setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

int PlatSend(PlatSocket socket, const void* data, int size) {
    if (!ValidFd(socket) || size < 0 || (size > 0 && data == nullptr)) return PLAT_SOCKET_ERROR;
    ssize_t sent = ::send(static_cast<int>(socket), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (sent < 0) return PLAT_SOCKET_ERROR;
    return static_cast<int>(sent);
}

int PlatRecv(PlatSocket socket, void* buffer, int size) {
    if (!ValidFd(socket) || size < 0 || (size > 0 && buffer == nullptr)) {
        lastRecvErrno = EBADF;
        return PLAT_SOCKET_ERROR;
    }
    ssize_t got;
    int attempt = 0;
    do {
        got = ::recv(static_cast<int>(socket), buffer, static_cast<size_t>(size), 0);
    } while (got < 0 && errno == EINTR && ++attempt < 100);
    if (got < 0) {
        lastRecvErrno = errno;
        return PLAT_SOCKET_ERROR;
    }
    lastRecvErrno = 0;
    return static_cast<int>(got);
}

bool PlatLastSocketWouldBlock() {
    return lastRecvErrno == EAGAIN || lastRecvErrno == EWOULDBLOCK;
}

void PlatShutdownSocket(PlatSocket socket) {
    if (!ValidFd(socket)) return;
    int fd = static_cast<int>(socket);
    MarkShut(fd);
    ::shutdown(fd, SHUT_RDWR);
}

void PlatCloseSocket(PlatSocket socket) {
    if (!ValidFd(socket)) return;
    int fd = static_cast<int>(socket);
    ForgetShut(fd);
    ::close(fd);
}

uint32_t PlatInetAddr(const char* text) {
    if (text == nullptr) return PLAT_INADDR_NONE;
    in_addr_t address = ::inet_addr(text);
    if (address == INADDR_NONE) return PLAT_INADDR_NONE;
    return ntohl(address);
}

bool PlatResolveHost(const char* name, uint32_t* address) {
    if (name == nullptr || address == nullptr) return false;
    if (name[0] == '\0') {
        // Kept: an empty name is this machine (getaddrinfo refuses it); a
        // player who leaves SERVERNAME empty means the server on the same
        // machine.
        *address = INADDR_LOOPBACK;
        return true;
    }
    if (IsReservedInvalidName(name)) return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool ok = false;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr &&
            entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in sa;
            std::memcpy(&sa, entry->ai_addr, sizeof(sa));
            *address = ntohl(sa.sin_addr.s_addr);
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}
