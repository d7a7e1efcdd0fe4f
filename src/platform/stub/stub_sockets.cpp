// Sockets: numbers, and the answers the test scripted.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/stub/stub_internal.h"

using namespace stub;

namespace {

// PlatLastSocketWouldBlock answers for the calling thread, as errno does.
thread_local bool lastRecvWouldBlock = false;

bool Open(PlatSocket socket) { return Pretend().openSockets.count(socket) != 0; }

// A socket that was shut down stays in the open set until it is closed, so both sets have to be
// checked.
bool Gone(PlatSocket socket) { return !Open(socket) || Pretend().shutSockets.count(socket); }

// inet_addr's reading of dotted text: one to four numbers, each decimal,
// octal (leading 0) or hexadecimal (0x); the last fills the remaining bytes;
// white space may follow.
bool ParseInetAddress(const char* text, uint32_t* address) {
    unsigned long long parts[4] = {};
    int count = 0;
    const char* p = text;
    for (;;) {
        // strtoull would accept leading white space or a sign; demanding a digit first refuses
        // those, as well as empty text and empty parts such as "1..2".
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        errno = 0;
        // Base 0 lets the prefix choose the radix: "010" gives 8 and "0x10" gives 16.
        unsigned long long value = std::strtoull(p, &end, 0);
        if (errno != 0 || value > 0xFFFFFFFFull) return false;
        p = end;
        if (*p == '.') {
            // A part followed by a dot stands for one byte, and a dot after the fourth part is
            // refused.
            if (count >= 3 || value > 0xFF) return false;
            parts[count++] = value;
            ++p;
            continue;
        }
        if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\f' &&
            *p != '\v') {
            return false;
        }
        parts[count++] = value;
        break;
    }
    // Indexed by how many parts come before the last one, as the last fills what they leave. For
    // "10.1.2" two parts precede it, so it may reach 0xFFFF, and the result is 10 << 24 | 1 << 16
    // | 2, or 0x0A010002.
    static const unsigned long long limits[4] = {0xFFFFFFFFull, 0xFFFFFFull, 0xFFFFull, 0xFFull};
    if (parts[count - 1] > limits[count - 1]) return false;
    uint32_t result = 0;
    for (int i = 0; i < count - 1; ++i) result |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
    *address = result | static_cast<uint32_t>(parts[count - 1]);
    return true;
}

}  // namespace

// Adds to one queue shared by all sockets. Nobody needs waking, because PlatRecv doesn't wait for
// data.
void StubPushReceive(std::vector<uint8_t> bytes) {
    Lock lock(Mutex());
    Pretend().receives.push_back(StubReceive{StubReceive::Data, std::move(bytes)});
}

void StubPushReceive(StubReceive::Kind kind) {
    Lock lock(Mutex());
    Pretend().receives.push_back(StubReceive{kind, {}});
}

void StubPushAccept(StubAccept accept) {
    {
        Lock lock(Mutex());
        Pretend().accepts.push_back(accept);
    }
    // Wakes a PlatAccept blocked on an empty queue; the lock is released first so the woken thread
    // can take it at once.
    SocketChanged().notify_all();
}

std::vector<uint8_t> StubSentBytes() {
    Lock lock(Mutex());
    std::vector<uint8_t> bytes;
    // Joins the sends in call order. Each holds just the bytes PlatSend accepted, so a short send
    // adds its part and a failed one adds nothing.
    for (const StubSend& send : Record().sends) bytes.insert(bytes.end(), send.bytes.begin(), send.bytes.end());
    return bytes;
}

bool PlatSocketStartup() {
    Call call("SocketStartup");
    return call.Returns(!call.scripted());
}

void PlatSocketCleanup() { Call call("SocketCleanup"); }

PlatSocket PlatSocketTcp() {
    Call call("SocketTcp");
    if (!call.Returns(!call.scripted())) return PLAT_INVALID_SOCKET;
    // Numbers only go up between resets, so a closed socket's number is not handed out again and a
    // late use of it is still noticed.
    const PlatSocket socket = Pretend().nextSocket++;
    Pretend().openSockets.insert(socket);
    return socket;
}

bool PlatBind(PlatSocket socket, uint16_t) {
    Call call("Bind");
    return call.Returns(!call.scripted() && Open(socket));
}

bool PlatListen(PlatSocket socket, int) {
    Call call("Listen");
    return call.Returns(!call.scripted() && Open(socket));
}

// Blocks like a real accept until an answer is queued, the socket is shut down or closed, or
// StubReset runs. A scripted failure returns before any waiting and leaves the queue alone.
PlatSocket PlatAccept(PlatSocket socket, uint32_t* peerAddress, uint16_t* peerPort) {
    Call call("Accept");
    auto none = [&] {
        call.Returns(false);
        return PLAT_INVALID_SOCKET;
    };
    if (call.scripted()) return none();
    const uint64_t epoch = Handles().epoch;
    Machine& machine = Pretend();
    // Set before the wait, while the lock is still held, so whoever takes the lock during the wait
    // already finds the call marked as waiting.
    call.record().waits = !Gone(socket) && machine.accepts.empty();
    // The wait gives up the lock while it sleeps, which is what lets other threads push, close or
    // reset. The predicate is tested again on each wakeup, so a notification meant for another
    // socket does no harm.
    SocketChanged().wait(call.lock(), [&] {
        return Handles().epoch != epoch || Gone(socket) || !machine.accepts.empty();
    });
    // Checked first: after a reset the queue and the socket numbers belong to a new run, and this
    // call must take nothing from them.
    if (Handles().epoch != epoch) return PLAT_INVALID_SOCKET;
    // A shutdown wins over a queued answer, which stays in the queue for a later accept.
    if (Gone(socket)) return none();
    const StubAccept accept = machine.accepts.front();
    machine.accepts.pop_front();
    // An answer without a peer is used up and makes this one accept fail.
    if (!accept.peer) return none();
    const PlatSocket peer = machine.nextSocket++;
    machine.openSockets.insert(peer);
    if (peerAddress) *peerAddress = accept.address;
    if (peerPort) *peerPort = accept.port;
    return peer;
}

// No connection ever succeeds. Unless failure is scripted, the call hangs until the socket is shut
// down or closed or the stub is reset, and then returns false; with a socket already gone it
// returns at once.
bool PlatConnect(PlatSocket socket, uint32_t, uint16_t) {
    Call call("Connect");
    if (call.scripted()) return call.Returns(false);
    const uint64_t epoch = Handles().epoch;
    call.record().waits = !Gone(socket);
    SocketChanged().wait(call.lock(), [&] { return Handles().epoch != epoch || Gone(socket); });
    return call.Returns(false);
}

bool PlatSetNonBlocking(PlatSocket socket) {
    Call call("SetNonBlocking");
    return call.Returns(!call.scripted() && Open(socket));
}

PlatSocket PlatOpenDatagram(uint16_t, uint16_t* port) {
    // No datagrams on the recording platform unless asked for, and then
    // none ever arrives: a shared match stays on TCP.
    Call call("OpenDatagram");
    if (!call.Returns(!call.scripted() && Record().datagramsLost)) return PLAT_INVALID_SOCKET;
    const PlatSocket socket = Pretend().nextSocket++;
    Pretend().openSockets.insert(socket);
    if (port != nullptr) *port = 4999;
    return socket;
}

int PlatSendDatagram(PlatSocket socket, uint32_t, uint16_t, const void*, int size) {
    Call call("SendDatagram");
    // Reports the full size as sent, but the bytes are not kept, so StubSentBytes does not show
    // them.
    if (!call.Returns(!call.scripted() && Open(socket) && size >= 0)) return PLAT_SOCKET_ERROR;
    return size;
}

int PlatReceiveDatagram(PlatSocket, void*, int, uint32_t*, uint16_t*) {
    Call call("ReceiveDatagram");
    call.Returns(false);
    return PLAT_SOCKET_ERROR;
}

bool PlatSetNoDelay(PlatSocket socket) {
    Call call("SetNoDelay");
    return call.Returns(!call.scripted() && Open(socket));
}

int PlatSend(PlatSocket socket, const void* data, int size) {
    Call call("Send");
    StubState& state = Record();
    int result = PLAT_SOCKET_ERROR;
    if (!call.scripted() && Open(socket) && !Pretend().shutSockets.count(socket) && size >= 0 &&
        (data || size == 0)) {
        result = size;
        // Takes one scripted result per valid send; a refused send uses none up. For a send of 10
        // bytes, a scripted 4 accepts 4, 25 is cut to 10, and a negative value is an error. With
        // nothing scripted, all bytes are accepted.
        if (!state.sendResults.empty()) {
            const int scripted = state.sendResults.front();
            state.sendResults.pop_front();
            result = scripted < 0 ? PLAT_SOCKET_ERROR : std::min(scripted, size);
        }
    }
    // Failed sends are recorded as well, with their result and no bytes.
    StubSend send;
    send.socket = socket;
    send.size = size;
    send.result = result;
    if (result > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        send.bytes.assign(bytes, bytes + result);
    }
    state.sends.push_back(std::move(send));
    call.record().value = result;
    call.Returns(result != PLAT_SOCKET_ERROR);
    return result;
}

int PlatRecv(PlatSocket socket, void* buffer, int size) {
    Call call("Recv");
    Machine& machine = Pretend();
    // Cleared on entry, so an error or a successful read doesn't leave the answer of an earlier
    // call behind.
    lastRecvWouldBlock = false;
    int result = PLAT_SOCKET_ERROR;
    if (call.scripted() || !Open(socket) || size < 0 || (size > 0 && !buffer)) {
        result = PLAT_SOCKET_ERROR;
    } else if (machine.shutSockets.count(socket)) {
        result = 0;  // a socket shut down reads as closed
    } else if (machine.receives.empty()) {
        lastRecvWouldBlock = true;
    } else {
        StubReceive& next = machine.receives.front();
        switch (next.kind) {
            case StubReceive::Data: {
                // A chunk larger than the buffer is handed out over several calls: 10 bytes read 4
                // at a time give 4, 4 and 2, and the chunk leaves the queue once it is empty. One
                // read never joins two chunks.
                const size_t n = std::min(next.bytes.size(), static_cast<size_t>(size));
                if (n > 0) std::memcpy(buffer, next.bytes.data(), n);
                next.bytes.erase(next.bytes.begin(), next.bytes.begin() + static_cast<long>(n));
                if (next.bytes.empty()) machine.receives.pop_front();
                result = static_cast<int>(n);
                break;
            }
            case StubReceive::WouldBlock:
                machine.receives.pop_front();
                lastRecvWouldBlock = true;
                break;
            case StubReceive::Closed:
                result = 0;  // stays: the peer is gone for good
                break;
            case StubReceive::Error:
                machine.receives.pop_front();
                break;
        }
    }
    call.record().value = result;
    // Having nothing to read yet is not reported as a failure, though the caller still gets
    // PLAT_SOCKET_ERROR.
    call.Returns(result != PLAT_SOCKET_ERROR || lastRecvWouldBlock);
    return result;
}

// Tells a would-block from a real error after PlatRecv, and must be asked on the thread that made
// that call.
bool PlatLastSocketWouldBlock() {
    Call call("LastSocketWouldBlock");
    return lastRecvWouldBlock;
}

void PlatShutdownSocket(PlatSocket socket) {
    {
        // The inner scope ends the call and frees the lock before the waiting threads are
        // notified. The number stays open, so PlatCloseSocket is still due.
        Call call("ShutdownSocket");
        if (Open(socket)) Pretend().shutSockets.insert(socket);
    }
    SocketChanged().notify_all();
}

void PlatCloseSocket(PlatSocket socket) {
    {
        Call call("CloseSocket");
        if (socket == PLAT_INVALID_SOCKET) return;
        // Closing a number twice, or one never opened, is noted as misuse and otherwise does no
        // more than a normal close.
        if (!Pretend().openSockets.erase(socket)) {
            Misuse("CloseSocket with a socket not open (" + std::to_string(socket) + ")");
        }
        Pretend().shutSockets.erase(socket);
    }
    SocketChanged().notify_all();
}

uint32_t PlatInetAddr(const char* text) {
    Call call("InetAddr");
    uint32_t address = PLAT_INADDR_NONE;
    // The parser writes the address only on success; null text skips it and keeps
    // PLAT_INADDR_NONE.
    if (text && !ParseInetAddress(text, &address)) address = PLAT_INADDR_NONE;
    return address;
}

bool PlatResolveHost(const char* name, uint32_t* address) {
    Call call("ResolveHost");
    // The empty name is this machine, as is "localhost"; no other name is known.
    const bool known = name && (!*name || std::strcmp(name, "localhost") == 0);
    // The address is written only on success, so the caller's value survives a failure; a null
    // address pointer counts as one.
    if (!call.Returns(!call.scripted() && known && address)) return false;
    *address = 0x7F000001;
    return true;
}
