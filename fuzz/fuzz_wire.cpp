// Feeds bytes from a peer to the receiver in reads of varying size, keeping
// fighter 2's receive state between reads as ReceiveMessages does. Checks the
// receive state's invariants after every read.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "characters/characters.h"
#include "match/match_state.h"
#include "network/connection_handoff.h"
#include "network/network.h"
#include "network/peer_note.h"
#include "platform/platform.h"
#include "shell/clock.h"
#include "shell/pause.h"

namespace {

AnimationClip defaultClip;
AnimationClip mediumClip;
Character character;

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

bool Terminated(const char* text, size_t size) {
    return std::memchr(text, '\0', size) != nullptr;
}

}  // namespace

// Not written: a refused peer note traces a line, which for every input that
// makes one would bury the fuzzer's log. Defined here, the platform's own is
// not linked in.
void PlatTrace(const char*, const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        StartClock();
        character.clips[CLIP_DEFAULT] = &defaultClip;
        character.clips[CLIP_ATTACKMED] = &mediumClip;
        ready = true;
    }
    fighter2 = Fighter{};
    fighter2.character = &character;
    fighter2.health = 100.0f;
    peerLink = PeerLink{};
    paused = 0;
    handoff.pendingPause.store(-1);
    if (size < 1) return 0;
    {
        // The peer note's reader on the raw bytes, as a record's text.
        PeerNote note;
        const int n = size > 4096 ? 4096 : static_cast<int>(size);
        if (ParsePeerNote(data, n, &note)) Check(note.health >= -PEER_NOTE_HEALTH_LIMIT && note.health <= PEER_NOTE_HEALTH_LIMIT);
    }

    // The first byte picks the thread the receiver believes it runs on.
    SetReceivingOnConnectionThread((data[0] & 1) != 0);
    size_t at = 1;
    uint32_t seen = 0;
    int arrived = 0;
    float health = fighter2.health;
    for (int read = 0; at < size && read < 100000; ++read) {
        // Each read starts with its length byte: 1 to 256 bytes follow.
        size_t want = static_cast<size_t>(data[at++]) + 1;
        size_t room = static_cast<size_t>(RECEIVE_BUFFER_SIZE - peerLink.receiveBufferFill);
        Check(room > 0);  // a read always has room: no message can wedge the buffer
        size_t n = want;
        if (n > room) n = room;
        if (n > size - at) n = size - at;
        std::memcpy(peerLink.receiveBuffer + peerLink.receiveBufferFill, data + at, n);
        peerLink.receiveBufferFill += static_cast<int32_t>(n);
        at += n;
        if (peerLink.receiveBufferFill < 2) continue;
        if (!ProcessReceiveBuffer(&seen, &arrived)) break;  // the connection is dropped
        Check(peerLink.receiveBufferFill >= 0 && peerLink.receiveBufferFill < RECEIVE_BUFFER_SIZE);
        Check(peerLink.receivedTextLength >= 0 && peerLink.receivedTextLength <= 1020);
        Check(Terminated(peerLink.peerName, PEER_NAME_SIZE));
        Check(Terminated(peerLink.peerCharacter, PEER_NAME_SIZE));
        Check(fighter2.clipIndex == CLIP_DEFAULT || fighter2.clipIndex == CLIP_ATTACKMED);
        Check(fighter2.health <= health);  // whatever the peer claims, health never rises
        health = fighter2.health;
        Check((seen & ~uint32_t{RECORD_NAME | RECORD_ACTION | RECORD_TEXT | RECORD_POSITION |
                                 RECORD_CHARACTER}) == 0);
    }
    SetReceivingOnConnectionThread(false);
    return 0;
}
