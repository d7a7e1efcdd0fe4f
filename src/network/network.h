// Network play: the wire protocol, the connection thread and the match loop.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

struct Fighter;

// Record types (bit values).
constexpr uint8_t RECORD_NAME = 1;
constexpr uint8_t RECORD_ACTION = 2;
constexpr uint8_t RECORD_TEXT = 4;
constexpr uint8_t RECORD_POSITION = 8;
constexpr uint8_t RECORD_CHARACTER = 16;
constexpr uint8_t RECORD_PAUSE = 32;
constexpr int MAX_MESSAGE_SIZE = 1024;
constexpr int POSITION_MESSAGE_SIZE = 15;

extern PlatSocket listenSocket;
extern PlatSocket peerSocket;
extern uint32_t peerAddress;  // IPv4, host order
extern uint16_t peerPort;
extern int socketsStarted;
extern std::atomic<int> connectionDone;  // release by the thread, acquire by the loop
// A pause record met on the connection thread, for the main thread to apply:
// -1 none, else the value.
extern std::atomic<int> pendingPauseRecord;

bool SendHello(const char* name, const char* character, const char* text, const uint8_t* action,
               const float* position);
bool SendPosition(uint32_t clipIndex, float positionX, float positionY);
bool SendAll(const uint8_t* bytes, int length, PlatSocket socket, int furtherSends);
// SendAll over a given send call (PlatSend in the game; a scripted one in tests).
using SendFunction = int (*)(PlatSocket socket, const void* data, int size);
bool SendAllVia(SendFunction send, const uint8_t* bytes, int length, PlatSocket socket,
                int furtherSends);
// False when the connection is lost (or the peer sent a malformed message).
bool ReceiveMessages(uint32_t* recordsSeen, int* positionArrived);
// Cuts the bytes in fighter 2's receive buffer into messages and applies them;
// false for a malformed message. ReceiveMessages calls it after each read.
bool ProcessReceiveBuffer(uint32_t* recordsSeen, int* positionArrived);
// Builds the 15-byte position message.
void BuildPositionMessage(uint8_t out[POSITION_MESSAGE_SIZE], uint32_t clipIndex, float x, float y);
// Builds a hello message; returns its length (0 when it does not fit).
int BuildHelloMessage(uint8_t* out, int capacity, const char* name, const char* character,
                      const char* text, const uint8_t* action, const float* position);

bool StartServer();
bool StartClient(const char* hostName, uint16_t port);
void ServerThread(void*);
void ClientThread(void*);
// Closes the sockets (ending a pending accept or connect) and joins the thread.
void CloseNetwork();
void RunNetworkMatch();
// Whether the connection thread runs on this side (main thread must not
// release the device or sound while it does).
bool ConnectionThreadRunning();
// Start-up values of the network state (sockets none, flags clear).
void SetNetworkStartupValues();

// The connection thread marks its receiving with this: there, records that
// belong to the main thread (pause, fighter 2's clip and position) are not
// applied to the match; a pause goes to pendingPauseRecord instead.
void SetReceivingOnConnectionThread(bool on);
// Main thread, once connectionDone is seen: puts the peer's character in
// fighter 2 and sets fighter2Active when the handshake succeeded, applies a
// pause record the thread met, and (client) sends the first position.
void CompleteHandshake();

constexpr int HELLO_BUFFER_SIZE = 1024;
constexpr int PEER_NAME_KEEP = 62;  // characters kept of a peer's name or character name
