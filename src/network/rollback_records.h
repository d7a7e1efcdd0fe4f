// The bytes of the shared match's records: record type 64 of the wire
// protocol, inside the same messages (16-bit length, 16-bit record count) as
// every other record.
//
//   offset 0: 64 (RECORD_ROLLBACK)
//   offset 1: record length, 16 bits = 4 + payload
//   offset 3: kind (RbKind)
//   offset 4: payload, little-endian, by kind:
//     INPUT     first frame u32, ack frame u32, frame advantage i8, count u8 (0..32),
//               count inputs of 6 bytes (SimInput's canonical form)
//     CHECKSUM  frame u32, hash u64
//     PING/PONG id u32, sent ns u64
//     START     frame u32, input delay u8 (0..8)
//     END       frame u32, winner u8 (1 or 2)
//     DESYNC    frame u32, local hash u64
//     STATE     frame u32, total size u16, offset u16, bytes: one piece of the
//               canonical state; the pieces come in order in one message each
//
// A reader of the plain exchange steps over the record by its length. The
// decoder here refuses a record whose length disagrees with its kind by a
// single byte: a peer that sends one is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/rollback_messages.h"

enum class RbKind : uint8_t {
    Input = 1,
    Checksum = 2,
    Ping = 3,
    Pong = 4,
    Start = 5,
    End = 6,
    Desync = 7,
    State = 8,
};

constexpr int RB_RECORD_HEADER = 4;  // type, length, kind
constexpr int RB_INPUT_FIXED = 10;   // payload of INPUT before its inputs
constexpr int RB_MAX_INPUT_RECORD = RB_RECORD_HEADER + RB_INPUT_FIXED +
                                    ROLLBACK_MAX_INPUTS * static_cast<int>(SIM_INPUT_BYTES);
constexpr int RB_STATE_FIXED = 8;    // payload of STATE before its bytes
constexpr int RB_STATE_PIECE = 512;  // bytes of state in one STATE record at most
constexpr size_t RB_STATE_LIMIT = 16384;  // a canonical state larger than this is refused

// One piece of a STATE; `bytes` points into the decoded record.
struct RbStatePiece {
    uint32_t frame = 0;
    uint16_t total = 0;
    uint16_t offset = 0;
    uint16_t size = 0;
    const uint8_t* bytes = nullptr;
};

// One decoded record: `kind` says which member holds it.
struct RbRecord {
    RbKind kind = RbKind::Input;
    RbInputMsg input;
    RbChecksumMsg checksum;
    RbPingMsg ping;  // PING and PONG
    RbStartMsg start;
    RbEndMsg end;
    RbDesyncMsg desync;
    RbStatePiece state;
};

// The record at `record`, of which `available` bytes lie in the message:
// its length, or 0 for a record that is not a well-formed type 64 record
// (cut short, a length that disagrees with its kind, an unknown kind, more
// than 32 inputs, a winner other than 1 or 2, a piece outside its state).
int DecodeRbRecord(const uint8_t* record, int available, RbRecord* out);

// Each encoder writes one record; its length, 0 when it does not fit in
// `capacity` or the message is not one an honest side sends.
int EncodeRbInput(const RbInputMsg& msg, uint8_t* out, int capacity);
int EncodeRbChecksum(const RbChecksumMsg& msg, uint8_t* out, int capacity);
int EncodeRbPing(const RbPingMsg& msg, bool pong, uint8_t* out, int capacity);
int EncodeRbStart(const RbStartMsg& msg, uint8_t* out, int capacity);
int EncodeRbEnd(const RbEndMsg& msg, uint8_t* out, int capacity);
int EncodeRbDesync(const RbDesyncMsg& msg, uint8_t* out, int capacity);
int EncodeRbStatePiece(const RbStatePiece& piece, uint8_t* out, int capacity);

// Records gathered into one message of the wire protocol.
class RbMessageBuilder {
public:
    RbMessageBuilder() { Clear(); }
    void Clear();
    // Room for `bytes` more record bytes; the builder's buffer to write them to.
    uint8_t* Reserve(int bytes);
    // The record just written at Reserve's pointer; false for length 0.
    bool Commit(int length);
    int RecordCount() const { return count_; }
    // The whole message (header filled in) and its length.
    const uint8_t* Finish(int* length);

private:
    static constexpr int CAPACITY = 1024;
    uint8_t buffer_[CAPACITY];
    int length_ = 0;
    int count_ = 0;
};

// Cuts the peer's byte stream of a shared match into messages and their
// type-64 records. Name, text and character records are stepped over by
// their length; any other record, and any message that contradicts itself,
// breaks the stream for good (the peer is dropped).
class RbStreamReader {
public:
    // Takes `size` more bytes and hands each record of every whole message
    // to `take`, in order; false once the stream is broken, or when `take`
    // refused a record (it returns false for one).
    template <typename Take>
    bool Feed(const uint8_t* data, size_t size, Take&& take) {
        while (size > 0 && !broken_) {
            const size_t room = sizeof buffer_ - static_cast<size_t>(fill_);
            const size_t n = size < room ? size : room;
            for (size_t i = 0; i < n; ++i) buffer_[static_cast<size_t>(fill_) + i] = data[i];
            fill_ += static_cast<int>(n);
            data += n;
            size -= n;
            int at = 0;
            int end = 0;
            int count = 0;
            while (!broken_) {
                const int whole = WholeMessage(at, &end, &count);
                if (whole <= 0) {
                    broken_ = whole < 0;
                    break;
                }
                int p = at + 4;
                for (int i = 0; i < count && !broken_; ++i) {
                    RbRecord record;
                    const int length = RecordAt(p, end, &record);
                    if (length < 0) {
                        broken_ = true;
                    } else {
                        if (length > 0 && !take(static_cast<const RbRecord&>(record))) broken_ = true;
                        p += length > 0 ? length : SteppedLength(p);
                    }
                }
                if (!broken_ && p != end) broken_ = true;  // records and length disagree
                at = end;
            }
            Drop(at);
        }
        return !broken_;
    }

private:
    // 1 with the message at `at` whole (its end and record count), 0 when
    // it is not yet, -1 for a header no message has.
    int WholeMessage(int at, int* end, int* count) const;
    // The type-64 record at p decoded (its length), 0 for a text record to
    // step over (SteppedLength), -1 for anything else.
    int RecordAt(int p, int end, RbRecord* record) const;
    int SteppedLength(int p) const;
    void Drop(int bytes);

    uint8_t buffer_[1024] = {};
    int fill_ = 0;
    bool broken_ = false;
};

// A datagram of the side channel: "QSU1", the token the server's accept
// gave (u64), then one message of exactly one INPUT record. Control records
// never travel this way.
constexpr int RB_DATAGRAM_HEADER = 12;
constexpr int RB_DATAGRAM_LIMIT = RB_DATAGRAM_HEADER + 4 + RB_MAX_INPUT_RECORD;
int BuildRbDatagram(uint64_t token, const RbInputMsg& msg, uint8_t* out, int capacity);
// False for anything but such a datagram with this token.
bool ReadRbDatagram(const uint8_t* data, size_t size, uint64_t token, RbInputMsg* out);

// A STATE as whole messages of one piece each, appended to `out`.
bool AppendRbStateMessages(const RbStateMsg& msg, std::vector<uint8_t>* out);

// Gathers the pieces of one STATE. A piece that does not continue the one
// before (another frame, another total, a gap) starts over or is refused.
class RbStateAssembler {
public:
    // False for a piece that cannot belong to any state being gathered.
    bool Add(const RbStatePiece& piece);
    // True once, when the last piece came: the whole state.
    bool TakeComplete(RbStateMsg* out);

private:
    uint32_t frame_ = 0;
    size_t total_ = 0;
    std::vector<uint8_t> bytes_;
    bool complete_ = false;
};
