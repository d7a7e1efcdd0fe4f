// TCP over IPv4 on Winsock 2, the interface the game was designed for.
//
// The contract wakes a thread blocked in accept or connect with
// PlatShutdownSocket and closes the socket only after that thread was joined.
// Winsock's shutdown() does not wake a blocked accept (only closesocket
// does), so accept and connect wait in select() in short slices and look at a
// shut-down mark between them, as the Linux backend's connect does.

#include <array>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

// After our own headers: the Windows headers define some of the same
// names (E_FAIL, WM_QUIT, MB_OK) as macros.
#include <winsock2.h>
#include <ws2tcpip.h>

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace {

// WSAGetLastError of the last failed PlatRecv on this thread.
thread_local int lastRecvError = 0;

std::mutex startLock;
int startCount = 0;  // PlatSocketStartup calls not yet matched by a cleanup

// Sockets that were shut down and not yet closed; the game has at most two.
constexpr int SHUT_SLOTS = 16;
std::mutex shutLock;
std::array<SOCKET, SHUT_SLOTS> shutSockets = [] {
    std::array<SOCKET, SHUT_SLOTS> slots{};
    slots.fill(INVALID_SOCKET);
    return slots;
}();

void MarkShut(SOCKET s) {
    std::lock_guard<std::mutex> hold(shutLock);
    for (SOCKET& slot : shutSockets) {
        if (slot == s) return;
    }
    for (SOCKET& slot : shutSockets) {
        if (slot == INVALID_SOCKET) {
            slot = s;
            return;
        }
    }
}

void ForgetShut(SOCKET s) {
    std::lock_guard<std::mutex> hold(shutLock);
    for (SOCKET& slot : shutSockets) {
        if (slot == s) slot = INVALID_SOCKET;
    }
}

bool IsShut(SOCKET s) {
    std::lock_guard<std::mutex> hold(shutLock);
    for (SOCKET slot : shutSockets) {
        if (slot == s) return true;
    }
    return false;
}

bool Valid(PlatSocket socket) { return socket != PLAT_INVALID_SOCKET && socket >= 0; }
SOCKET AsSocket(PlatSocket socket) { return static_cast<SOCKET>(socket); }

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

bool SetBlocking(SOCKET s, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

// How long a connect may wait for an answer, in milliseconds: what Windows
// itself waits for a silent host with its default retries.
constexpr int CONNECT_LIMIT_MS = 21000;
// One wait of select(), in milliseconds, between looks at the shut-down mark.
constexpr long WAIT_SLICE_MS = 100;

// Waits one slice for the socket to be readable (accept) or writable or
// failed (connect): 1 ready, 0 not yet, -1 an error.
int WaitSlice(SOCKET s, bool forWrite) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval slice{0, WAIT_SLICE_MS * 1000};
    const int n = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr,
                         forWrite ? &failed : nullptr, &slice);
    if (n == SOCKET_ERROR) return -1;
    if (n == 0) return 0;
    if (forWrite && FD_ISSET(s, &failed)) return -1;
    return 1;
}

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
    std::lock_guard<std::mutex> hold(startLock);
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
        WSACleanup();
        return false;
    }
    ++startCount;
    return true;
}

void PlatSocketCleanup() {
    std::lock_guard<std::mutex> hold(startLock);
    if (startCount == 0) return;
    --startCount;
    WSACleanup();
}

PlatSocket PlatSocketTcp() {
    // Not inherited by a child process (Winsock sockets are by default).
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return PLAT_INVALID_SOCKET;
    ForgetShut(s);
    return static_cast<PlatSocket>(s);
}

bool PlatBind(PlatSocket socket, uint16_t port) {
    if (!Valid(socket)) return false;
    // No SO_REUSEADDR: on Windows it would let a second program take a port
    // someone already listens on. A listener may bind over connections that
    // linger in TIME_WAIT without it.
    sockaddr_in sa = MakeAddress(INADDR_ANY, port);
    return ::bind(AsSocket(socket), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

bool PlatListen(PlatSocket socket, int backlog) {
    if (!Valid(socket)) return false;
    return ::listen(AsSocket(socket), backlog) == 0;
}

PlatSocket PlatAccept(PlatSocket socket, uint32_t* peerAddress, uint16_t* peerPort) {
    if (!Valid(socket)) return PLAT_INVALID_SOCKET;
    SOCKET s = AsSocket(socket);
    for (;;) {
        if (IsShut(s)) return PLAT_INVALID_SOCKET;
        const int ready = WaitSlice(s, false);
        if (ready < 0) return PLAT_INVALID_SOCKET;
        if (ready == 0) continue;
        sockaddr_in sa;
        int length = sizeof(sa);
        std::memset(&sa, 0, sizeof(sa));
        SOCKET peer = ::accept(s, reinterpret_cast<sockaddr*>(&sa), &length);
        if (peer == INVALID_SOCKET) {
            // A peer that gave up between select and accept: wait for the next.
            const int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK || error == WSAECONNRESET) continue;
            return PLAT_INVALID_SOCKET;
        }
        if (IsShut(s)) {
            closesocket(peer);
            return PLAT_INVALID_SOCKET;
        }
        SetBlocking(peer, true);  // as a freshly accepted socket is
        ForgetShut(peer);
        if (peerAddress) *peerAddress = ntohl(sa.sin_addr.s_addr);
        if (peerPort) *peerPort = ntohs(sa.sin_port);
        return static_cast<PlatSocket>(peer);
    }
}

bool PlatConnect(PlatSocket socket, uint32_t address, uint16_t port) {
    if (!Valid(socket)) return false;
    SOCKET s = AsSocket(socket);
    if (IsShut(s) || !SetBlocking(s, false)) return false;
    sockaddr_in sa = MakeAddress(address, port);
    bool connected = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) {
        connected = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(CONNECT_LIMIT_MS);
        while (!IsShut(s) && std::chrono::steady_clock::now() < deadline) {
            const int ready = WaitSlice(s, true);
            if (ready < 0) break;
            if (ready == 0) continue;
            int error = 0;
            int length = sizeof(error);
            if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
                error != 0) {
                break;
            }
            sockaddr_in peer;
            int peerLength = sizeof(peer);
            connected = getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
                        !IsShut(s);
            break;
        }
    }
    SetBlocking(s, true);  // as a freshly connected Winsock socket is
    return connected;
}

bool PlatSetNonBlocking(PlatSocket socket) {
    if (!Valid(socket)) return false;
    return SetBlocking(AsSocket(socket), false);
}

PlatSocket PlatOpenDatagram(uint16_t port, uint16_t* boundPort) {
    SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return PLAT_INVALID_SOCKET;
    sockaddr_in sa = MakeAddress(INADDR_ANY, port);
    sockaddr_in bound{};
    int length = sizeof bound;
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || !SetBlocking(s, false)) {
        closesocket(s);
        return PLAT_INVALID_SOCKET;
    }
    // A datagram the peer's port refused must not fail the next receive.
    DWORD off = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &off, sizeof off, nullptr, 0, &returned, nullptr, nullptr);
    ForgetShut(s);
    if (boundPort) *boundPort = ntohs(bound.sin_port);
    return static_cast<PlatSocket>(s);
}

int PlatSendDatagram(PlatSocket socket, uint32_t address, uint16_t port, const void* data, int size) {
    if (!Valid(socket) || size < 0 || (size > 0 && data == nullptr)) return PLAT_SOCKET_ERROR;
    sockaddr_in sa = MakeAddress(address, port);
    const int sent = ::sendto(AsSocket(socket), static_cast<const char*>(data), size, 0,
                              reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return sent == SOCKET_ERROR ? PLAT_SOCKET_ERROR : sent;
}

int PlatReceiveDatagram(PlatSocket socket, void* buffer, int size, uint32_t* address, uint16_t* port) {
    if (!Valid(socket) || size < 0 || (size > 0 && buffer == nullptr)) return PLAT_SOCKET_ERROR;
    sockaddr_in from{};
    int length = sizeof from;
    const int got = ::recvfrom(AsSocket(socket), static_cast<char*>(buffer), size, 0,
                               reinterpret_cast<sockaddr*>(&from), &length);
    // A datagram larger than the buffer is cut (WSAEMSGSIZE): no record of ours is that long.
    if (got == SOCKET_ERROR || length < static_cast<int>(sizeof from) || from.sin_family != AF_INET)
        return PLAT_SOCKET_ERROR;
    if (address) *address = ntohl(from.sin_addr.s_addr);
    if (port) *port = ntohs(from.sin_port);
    return got;
}

bool PlatSetNoDelay(PlatSocket socket) {
    if (!Valid(socket)) return false;
    const BOOL on = TRUE;
    return ::setsockopt(AsSocket(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                        sizeof on) == 0;
}

int PlatSend(PlatSocket socket, const void* data, int size) {
    if (!Valid(socket) || size < 0 || (size > 0 && data == nullptr)) return PLAT_SOCKET_ERROR;
    const int sent = ::send(AsSocket(socket), static_cast<const char*>(data), size, 0);
    return sent == SOCKET_ERROR ? PLAT_SOCKET_ERROR : sent;
}

int PlatRecv(PlatSocket socket, void* buffer, int size) {
    if (!Valid(socket) || size < 0 || (size > 0 && buffer == nullptr)) {
        lastRecvError = WSAENOTSOCK;
        return PLAT_SOCKET_ERROR;
    }
    const int got = ::recv(AsSocket(socket), static_cast<char*>(buffer), size, 0);
    if (got == SOCKET_ERROR) {
        lastRecvError = WSAGetLastError();
        return PLAT_SOCKET_ERROR;
    }
    lastRecvError = 0;
    return got;
}

bool PlatLastSocketWouldBlock() { return lastRecvError == WSAEWOULDBLOCK; }

void PlatShutdownSocket(PlatSocket socket) {
    if (!Valid(socket)) return;
    MarkShut(AsSocket(socket));
    ::shutdown(AsSocket(socket), SD_BOTH);
}

void PlatCloseSocket(PlatSocket socket) {
    if (!Valid(socket)) return;
    ForgetShut(AsSocket(socket));
    closesocket(AsSocket(socket));
}

uint32_t PlatInetAddr(const char* text) {
    if (text == nullptr) return PLAT_INADDR_NONE;
    const unsigned long address = ::inet_addr(text);
    if (address == INADDR_NONE) return PLAT_INADDR_NONE;
    return ntohl(address);
}

bool PlatResolveHost(const char* name, uint32_t* address) {
    if (name == nullptr || address == nullptr) return false;
    if (name[0] == '\0') {
        // As on Linux: a player who leaves SERVERNAME empty means the server
        // on this machine (getaddrinfo would refuse the empty name).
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
