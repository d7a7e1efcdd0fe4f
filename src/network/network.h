// Network play: the wire protocol, the connection thread and the match loop.
#pragma once

#include <atomic>
#include <cstdint>

#include "characters/characters.h"
#include "network/peer_note.h"
#include "match/sim.h"
#include "network/rollback_agreement.h"
#include "platform/platform.h"

// Record types (bit values).
constexpr uint8_t RECORD_NAME = 1;
constexpr uint8_t RECORD_ACTION = 2;
constexpr uint8_t RECORD_TEXT = 4;
constexpr uint8_t RECORD_POSITION = 8;
constexpr uint8_t RECORD_CHARACTER = 16;
constexpr uint8_t RECORD_PAUSE = 32;
// The shared match's records (rollback_records.h): a type byte, a 16-bit
// record length (3 + n) and n bytes, so every reader steps over them.
constexpr uint8_t RECORD_ROLLBACK = 64;
constexpr int MAX_MESSAGE_SIZE = 1024;
constexpr int POSITION_MESSAGE_SIZE = 15;
constexpr int RECEIVE_BUFFER_SIZE = 1024;
constexpr int PEER_NAME_SIZE = 64;
constexpr int PEER_NAME_KEEP = 62;  // characters kept of a peer's name or character name
constexpr int HELLO_BUFFER_SIZE = 1024;

// What this side has heard from the peer. Wiped at start-up; written by the
// connection thread until connectionDone, by the main thread after it.
struct PeerLink {
    int32_t receivedTextLength = 0;                  // bytes held in receivedText
    int32_t receiveBufferFill = 0;                   // bytes waiting in receiveBuffer
    char peerName[PEER_NAME_SIZE] = {};              // remote player's name, NUL-terminated
    char peerCharacter[PEER_NAME_SIZE] = {};         // remote character name, NUL-terminated
    uint8_t receivedText[RECEIVE_BUFFER_SIZE] = {};  // free text from the peer
    uint8_t receiveBuffer[RECEIVE_BUFFER_SIZE] = {}; // bytes not yet a whole message
    bool malformed = false;  // the peer sent a malformed message: nothing more is taken
    // The peer's character, loaded by the connection thread; fighter 2 plays
    // it once the handshake is complete. Freed at shutdown.
    Character character;
    // The peer's latest note, read as it arrives (receivedText fills up and
    // then keeps nothing). Main thread only.
    bool speaksNotes = false;  // a note has been taken
    PeerNote note;             // the last note taken
    // Health never rises in a match: the peer's figure for its own fighter
    // is taken only downward from the last one taken (points), and notes
    // that claim more are refused and counted.
    int32_t noteHealth = PEER_NOTE_FULL_HEALTH;
    int32_t notesRefused = 0;
    // The last agreement text (rollback_agreement.h) the peer sent, kept
    // apart from its other texts; -1 none. A longer one than the limit is
    // no agreement text and is not kept.
    int32_t agreementTextLength = -1;
    uint8_t agreementText[AGREEMENT_TEXT_LIMIT] = {};
};
extern PeerLink peerLink;

// The connection's sockets. Wiped at start-up; while the connection thread
// lives only it writes them (under its lock), CloseNetwork closes them.
struct Network {
    PlatSocket listenSocket = PLAT_INVALID_SOCKET;
    PlatSocket peerSocket = PLAT_INVALID_SOCKET;
    uint32_t peerAddress = 0;  // IPv4, host order
    uint16_t peerPort = 0;
    bool socketsStarted = false;
    // The shared match's side channel (both sides), when agreed.
    PlatSocket datagramSocket = PLAT_INVALID_SOCKET;
};
extern Network network;
// Set by the connection thread as its last act (release); the main thread
// looks at the handshake's outcome only after seeing it (acquire). Cleared at
// start-up and by each start operation before its thread is made.
extern std::atomic<int> connectionDone;

bool SendHello(const char* name, const char* character, const char* text, const uint8_t* action,
               const float* position);
// The position message followed by a message holding the note, in one send.
// With `before`, a message of that one text goes first, in the same send.
bool SendPositionAndNote(uint32_t clipIndex, float positionX, float positionY, const PeerNote& note,
                         const char* before = nullptr);
// A message holding the note alone (pauses, the end of the match).
bool SendNote(const PeerNote& note);
// A message of one text record holding the note; its length, 0 when it does not fit.
int BuildNoteMessage(uint8_t* out, int capacity, const PeerNote& note);
// What this side tells the peer about itself right now.
PeerNote OwnNote();
bool SendAll(const uint8_t* bytes, int length, PlatSocket socket, int furtherSends);
// False when the connection is lost (or the peer sent a malformed message).
// Takes every whole message already waiting (at most MAX_READS_PER_RECEIVE
// reads of the buffer), so a backlog is gone in one call and fighter 2 stands
// at the newest position.
bool ReceiveMessages(uint32_t* recordsSeen, int* positionArrived);
constexpr int MAX_READS_PER_RECEIVE = 64;
// Cuts the bytes in the receive buffer into messages and applies them; false
// for a malformed message. ReceiveMessages calls it after each read.
bool ProcessReceiveBuffer(uint32_t* recordsSeen, int* positionArrived);
// Builds the 15-byte position message.
void BuildPositionMessage(uint8_t out[POSITION_MESSAGE_SIZE], uint32_t clipIndex, float x, float y);
// Builds a hello message; returns its length (0 when it does not fit).
int BuildHelloMessage(uint8_t* out, int capacity, const char* name, const char* character,
                      const char* text, const uint8_t* action, const float* position);

bool StartServer();
bool StartClient(const char* hostName, uint16_t port);
// Closes the sockets (ending a pending accept or connect) and joins the thread.
void CloseNetwork();
void RunNetworkMatch();
// The frame update found a winner. In a network game the peer learns it now,
// before this side's box holds the game, so that both boxes come together.
void ReportMatchOutcome();
// Whether the GAME OVER boxes may show now: always but in a network game
// whose peer speaks the note, where a side whose own fighter fell first
// waits (a second at most) for the peer's word on its own.
bool MatchOutcomeSettled();
// Start-up values of the network state (sockets none, flags clear).
void SetNetworkStartupValues();

// The connection thread marks its receiving with this: there, records that
// belong to the main thread (pause, fighter 2's clip and position) are not
// applied to the match; a pause is kept for CompleteHandshake instead.
void SetReceivingOnConnectionThread(bool on);
// Main thread, once connectionDone is seen: hands the peer's character to
// fighter 2 and sets fighter2Active when the handshake succeeded, applies a
// pause record the thread met, and (client) sends the first position.
void CompleteHandshake();
// The hellos agreed on the shared match (after connectionDone): true with
// the server's terms, which both sides play by.
bool SharedMatchAgreed(RbAccept* terms);
// The shared match (shared_match.cpp) until WM_QUIT, the GAME OVER box, or
// a lost link (then the local fall-back). server: this side plays fighter 1.
// The side channel, when the agreement gave one (network.datagramSocket),
// carries the inputs beside TCP.
void RunSharedMatch(const SimConfig& config, const RbAccept& terms, bool server);
