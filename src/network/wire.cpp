// The wire protocol: building, sending and receiving messages.
//
// A message is a 4-byte header (16-bit length of the whole message, 16-bit
// record count) and its records, little-endian, packed byte for byte. The
// receiver trusts nothing it reads: every length is checked against the
// message and the buffer before a byte is touched, and a message that
// contradicts itself drops the connection.
#include <cstdio>
#include <cstring>

#include "characters/characters.h"
#include "match/match_state.h"
#include "network/connection_handoff.h"
#include "network/network.h"
#include "shell/pause.h"
#include "shell/errors.h"

namespace {

constexpr int HEADER_SIZE = 4;         // length, record count
constexpr int TEXT_RECORD_HEADER = 3;  // type, record length
constexpr int ACTION_RECORD_SIZE = 2;  // type, clip index
constexpr int POSITION_RECORD_SIZE = 9;  // type, x, y
constexpr int PAUSE_RECORD_SIZE = 2;   // type, value
constexpr int MIN_RECORD_SIZE = 2;     // the smallest record of the six
constexpr int HELLO_FURTHER_SENDS = 10;
constexpr int POSITION_FURTHER_SENDS = 5;

static_assert(POSITION_MESSAGE_SIZE == HEADER_SIZE + ACTION_RECORD_SIZE + POSITION_RECORD_SIZE,
              "a position message is a header, an action record and a position record");
static_assert(sizeof(float) == 4, "positions travel as 32-bit IEEE floats");
static_assert(MAX_MESSAGE_SIZE == RECEIVE_BUFFER_SIZE, "a whole message fits the receive buffer");
static_assert(HELLO_BUFFER_SIZE <= MAX_MESSAGE_SIZE, "a hello is one message");
static_assert(MAX_MESSAGE_SIZE <= 32767, "message lengths fit the signed 16-bit field");
static_assert(PEER_NAME_KEEP < PEER_NAME_SIZE, "room for the terminating zero");

// Set by the connection thread around its receiving; each thread has its own,
// false from the thread's start.
thread_local bool receivingOnConnectionThread = false;

void PutInt16(uint8_t* at, int value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

int GetInt16(const uint8_t* at) {
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

void PutFloat(uint8_t* at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

float GetFloat(const uint8_t* at) {
    uint32_t bits = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                    (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Appends a record of text; false when it does not fit in capacity.
bool AppendTextRecord(uint8_t* out, int capacity, int* length, uint8_t type, const char* text) {
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(capacity) || static_cast<int>(n) + TEXT_RECORD_HEADER > capacity - *length)
        return false;
    uint8_t* at = out + *length;
    at[0] = type;
    PutInt16(at + 1, TEXT_RECORD_HEADER + static_cast<int>(n));
    std::memcpy(at + TEXT_RECORD_HEADER, text, n);
    *length += TEXT_RECORD_HEADER + static_cast<int>(n);
    return true;
}

void CopyPeerText(char* target, const uint8_t* text, int n) {
    if (n > PEER_NAME_KEEP) n = PEER_NAME_KEEP;
    std::memcpy(target, text, static_cast<size_t>(n));
    target[n] = '\0';
}

// A note that claims more health than the peer's fighter can have: the
// first is traced with its figures, the rest are counted (CloseNetwork
// traces the count).
void RefuseNote(const PeerNote& note) {
    if (++peerLink.notesRefused > 1) return;
    char line[160];
    std::snprintf(line, sizeof line,
                  "peer note refused: health %d above %d (health never rises in a match; "
                  "further refusals are counted)",
                  static_cast<int>(note.health), static_cast<int>(peerLink.noteHealth));
    PlatTrace("NETWORK", line);
}

// A note from the peer: its own health is fighter 2's here, and hits here
// no longer cost fighter 2 any. Other texts are only stored.
void TakeNote(const uint8_t* text, int n) {
    PeerNote note;
    if (!ParsePeerNote(text, n, &note)) return;
    // The peer decides its own fighter's health, but only downward: a note
    // above 100, or above its last figure, is a peer that will not lose,
    // and is ignored whole.
    if (note.health > PEER_NOTE_FULL_HEALTH || note.health > peerLink.noteHealth) {
        RefuseNote(note);
        return;
    }
    peerLink.noteHealth = note.health;
    peerLink.speaksNotes = true;
    peerLink.note = note;
    fighter2.health = static_cast<float>(note.health);
    match.fighter2HitsCostHealth = false;
}

// Applies the records of one whole message lying at buffer[0 .. length).
// False when a record contradicts the message.
bool ApplyRecords(const uint8_t* message, int length, int count, uint32_t* recordsSeen,
                  int* positionArrived) {
    int at = HEADER_SIZE;
    for (int i = 0; i < count; ++i) {
        if (at >= length) return false;  // more records counted than the message holds
        const uint8_t* record = message + at;
        int left = length - at;
        uint8_t type = record[0];
        uint32_t bit = 0;
        switch (type) {
            case RECORD_NAME:
            case RECORD_TEXT:
            case RECORD_CHARACTER: {
                if (left < TEXT_RECORD_HEADER) return false;
                int recordLength = GetInt16(record + 1);
                if (recordLength < TEXT_RECORD_HEADER || recordLength > left) return false;
                int n = recordLength - TEXT_RECORD_HEADER;
                const uint8_t* text = record + TEXT_RECORD_HEADER;
                if (type == RECORD_NAME) {
                    CopyPeerText(peerLink.peerName, text, n);
                } else if (type == RECORD_CHARACTER) {
                    CopyPeerText(peerLink.peerCharacter, text, n);
                } else {
                    int held = peerLink.receivedTextLength;
                    if (held >= 0 && held <= RECEIVE_BUFFER_SIZE &&
                        recordLength < RECEIVE_BUFFER_SIZE - held) {
                        std::memcpy(peerLink.receivedText + held, text, static_cast<size_t>(n));
                        peerLink.receivedTextLength = held + n;
                    }
                    if (IsAgreementText(text, static_cast<size_t>(n))) {
                        if (static_cast<size_t>(n) <= AGREEMENT_TEXT_LIMIT) {
                            std::memcpy(peerLink.agreementText, text, static_cast<size_t>(n));
                            peerLink.agreementTextLength = n;
                        }
                    } else if (!receivingOnConnectionThread) {
                        TakeNote(text, n);
                    }
                }
                bit = type;
                at += recordLength;
                break;
            }
            case RECORD_ACTION: {
                if (left < ACTION_RECORD_SIZE) return false;
                int clip = static_cast<int8_t>(record[1]);
                // Fighter 2 belongs to the main thread's frames while the
                // handshake runs; a hello never carries a clip anyway.
                if (!receivingOnConnectionThread && clip >= 0 && clip < CLIP_COUNT)
                    SetClipIfPresent(&fighter2, static_cast<uint32_t>(clip));
                bit = RECORD_ACTION;
                at += ACTION_RECORD_SIZE;
                break;
            }
            case RECORD_POSITION: {
                if (left < POSITION_RECORD_SIZE) return false;
                if (!receivingOnConnectionThread) {
                    fighter2.positionX = -GetFloat(record + 1);
                    fighter2.positionY = GetFloat(record + 5);
                } else {
                    handoff.positionPending = true;
                    handoff.pendingPositionX = -GetFloat(record + 1);
                    handoff.pendingPositionY = GetFloat(record + 5);
                }
                if (positionArrived) *positionArrived = 1;
                bit = RECORD_POSITION;
                at += POSITION_RECORD_SIZE;
                break;
            }
            case RECORD_PAUSE: {
                if (left < PAUSE_RECORD_SIZE) return false;
                int value = static_cast<int8_t>(record[1]) != 0 ? 1 : 0;
                if (receivingOnConnectionThread)
                    handoff.pendingPause.store(value);
                else
                    SetPaused(value);
                at += PAUSE_RECORD_SIZE;
                break;
            }
            case RECORD_ROLLBACK: {
                // The shared match's own reader takes these; here they are
                // stepped over by their length.
                if (left < TEXT_RECORD_HEADER) return false;
                const int recordLength = GetInt16(record + 1);
                if (recordLength < TEXT_RECORD_HEADER || recordLength > left) return false;
                at += recordLength;
                break;
            }
            default:
                // An unknown record ends its message's records; the message
                // length still finds the next message.
                return true;
        }
        if (recordsSeen) *recordsSeen |= bit;
    }
    return true;
}

}  // namespace

void SetReceivingOnConnectionThread(bool on) {
    receivingOnConnectionThread = on;
}

int BuildHelloMessage(uint8_t* out, int capacity, const char* name, const char* character,
                      const char* text, const uint8_t* action, const float* position) {
    if (out == nullptr || capacity < HEADER_SIZE || capacity > MAX_MESSAGE_SIZE) return 0;
    int length = HEADER_SIZE;
    int count = 0;
    if (name) {
        if (!AppendTextRecord(out, capacity, &length, RECORD_NAME, name)) return 0;
        ++count;
    }
    if (character) {
        if (!AppendTextRecord(out, capacity, &length, RECORD_CHARACTER, character)) return 0;
        ++count;
    }
    if (text) {
        if (!AppendTextRecord(out, capacity, &length, RECORD_TEXT, text)) return 0;
        ++count;
    }
    if (action) {
        if (capacity - length < ACTION_RECORD_SIZE) return 0;
        out[length] = RECORD_ACTION;
        out[length + 1] = *action;
        length += ACTION_RECORD_SIZE;
        ++count;
    }
    if (position) {
        if (capacity - length < POSITION_RECORD_SIZE) return 0;
        out[length] = RECORD_POSITION;
        PutFloat(out + length + 1, position[0]);
        PutFloat(out + length + 5, position[1]);
        length += POSITION_RECORD_SIZE;
        ++count;
    }
    PutInt16(out, length);
    PutInt16(out + 2, count);
    return length;
}

bool SendHello(const char* name, const char* character, const char* text, const uint8_t* action,
               const float* position) {
    netError = ERROR_NONE;
    uint8_t buffer[HELLO_BUFFER_SIZE];
    int length = BuildHelloMessage(buffer, HELLO_BUFFER_SIZE, name, character, text, action, position);
    if (length == 0) {
        // Too long for one message: nothing is sent rather than a cut message.
        netError = ERROR_PARTIAL_SEND;
        return false;
    }
    return SendAll(buffer, length, network.peerSocket, HELLO_FURTHER_SENDS);
}

void BuildPositionMessage(uint8_t out[POSITION_MESSAGE_SIZE], uint32_t clipIndex, float x, float y) {
    // An action and a position record always fit: the static_assert above.
    const uint8_t action = static_cast<uint8_t>(clipIndex & 0xFF);
    const float position[2] = {x, y};
    BuildHelloMessage(out, POSITION_MESSAGE_SIZE, nullptr, nullptr, nullptr, &action, position);
}

int BuildNoteMessage(uint8_t* out, int capacity, const PeerNote& note) {
    char text[PEER_NOTE_MAX_TEXT + 1];
    if (FormatPeerNote(note, text, sizeof text) == 0) return 0;
    return BuildHelloMessage(out, capacity, nullptr, nullptr, text, nullptr, nullptr);
}

bool SendNote(const PeerNote& note) {
    uint8_t message[HEADER_SIZE + TEXT_RECORD_HEADER + PEER_NOTE_MAX_TEXT];
    const int length = BuildNoteMessage(message, sizeof message, note);
    if (length == 0) return false;
    return SendAll(message, length, network.peerSocket, POSITION_FURTHER_SENDS);
}

bool SendPositionAndNote(uint32_t clipIndex, float positionX, float positionY, const PeerNote& note,
                         const char* before) {
    // One send for all: the note travels with the position it belongs to.
    uint8_t all[HEADER_SIZE + TEXT_RECORD_HEADER + AGREEMENT_TEXT_LIMIT + POSITION_MESSAGE_SIZE +
                HEADER_SIZE + TEXT_RECORD_HEADER + PEER_NOTE_MAX_TEXT];
    int length = 0;
    if (before != nullptr) {
        length = BuildHelloMessage(all, HEADER_SIZE + TEXT_RECORD_HEADER + AGREEMENT_TEXT_LIMIT, nullptr,
                                   nullptr, before, nullptr, nullptr);
        if (length == 0) return false;
    }
    BuildPositionMessage(all + length, clipIndex, positionX, positionY);
    length += POSITION_MESSAGE_SIZE;
    const int noteLength = BuildNoteMessage(all + length, static_cast<int>(sizeof all) - length, note);
    return SendAll(all, length + noteLength, network.peerSocket, POSITION_FURTHER_SENDS);
}

bool SendAll(const uint8_t* bytes, int length, PlatSocket socket, int furtherSends) {
    netError = ERROR_NONE;
    if (bytes == nullptr || length < 0) {
        netError = ERROR_SEND;
        return false;
    }
    int sent = PlatSend(socket, bytes, length);
    if (sent == PLAT_SOCKET_ERROR || sent < 0 || sent > length) {
        netError = ERROR_SEND;
        return false;
    }
    while (sent < length) {
        if (furtherSends <= 0) return false;
        --furtherSends;
        int more = PlatSend(socket, bytes + sent, length - sent);
        if (more == PLAT_SOCKET_ERROR || more < 0 || more > length - sent) {
            netError = ERROR_SEND;
            return false;
        }
        sent += more;
    }
    return true;
}

bool ProcessReceiveBuffer(uint32_t* recordsSeen, int* positionArrived) {
    uint8_t* buffer = peerLink.receiveBuffer;
    int fill = peerLink.receiveBufferFill;
    if (peerLink.malformed) return false;
    if (fill < 0 || fill > RECEIVE_BUFFER_SIZE) {
        peerLink.receiveBufferFill = 0;
        peerLink.malformed = true;
        return false;
    }
    int p = 0;
    bool wellFormed = true;
    while (fill - p >= 2) {
        int length = GetInt16(buffer + p);
        // Known as soon as the length field is in: such a message could
        // never be completed, or would never move the reader on.
        if (length < HEADER_SIZE || length > MAX_MESSAGE_SIZE) {
            wellFormed = false;
            break;
        }
        if (length > fill - p) break;
        int count = GetInt16(buffer + p + 2);
        if (count < 0 || count * MIN_RECORD_SIZE > length - HEADER_SIZE ||
            !ApplyRecords(buffer + p, length, count, recordsSeen, positionArrived)) {
            wellFormed = false;
            break;
        }
        p += length;
    }
    // The messages before a malformed one have been applied and go like any
    // others; after it nothing is read again (the connection thread's poll
    // and the play loop share this state).
    if (p > 0) std::memmove(buffer, buffer + p, static_cast<size_t>(fill - p));
    peerLink.receiveBufferFill = fill - p;
    if (!wellFormed) peerLink.malformed = true;
    return wellFormed;
}

bool ReceiveMessages(uint32_t* recordsSeen, int* positionArrived) {
    // Reading until the socket is empty: one read a frame let a burst (a
    // flood, or TCP delivering a backlog) queue up for tens of seconds. The
    // bound keeps a peer that sends faster than we read from holding a frame.
    if (peerLink.malformed) return false;
    for (int read = 0; read < MAX_READS_PER_RECEIVE; ++read) {
        const int fill = peerLink.receiveBufferFill;
        if (fill < 0 || fill >= RECEIVE_BUFFER_SIZE) return false;
        const int room = RECEIVE_BUFFER_SIZE - fill;
        const int got = PlatRecv(network.peerSocket, peerLink.receiveBuffer + fill, room);
        if (got == PLAT_SOCKET_ERROR) return PlatLastSocketWouldBlock();
        if (got <= 0 || got > room) return false;
        peerLink.receiveBufferFill = fill + got;
        if (!ProcessReceiveBuffer(recordsSeen, positionArrived)) return false;
    }
    return true;
}
