// The shared match's record codec.
#include "network/rollback_records.h"

#include <cstring>

#include "network/network.h"

namespace {

// Turns the messages of a shared match into bytes and back, with lengths, frame numbers and hashes
// stored lowest byte first. The encoders let Begin write the record header and then fill in the
// payload, and RbMessageBuilder gathers records behind a message header of length and count. On
// the way in, RbStreamReader finds whole messages in its buffer and passes rollback records to
// DecodeRbRecord, which refuses a size that does not fit the kind. Inputs can also travel alone in
// a datagram, and a full state is cut into pieces that RbStateAssembler joins again.
constexpr int MESSAGE_HEADER = 4;

// Keeps only the low sixteen bits, so callers bound the value first. Shifting makes the layout
// independent of the machine's byte order: 0x0104 is stored as 04, then 01.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get16(const uint8_t* at) { return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8); }
uint32_t Get32(const uint8_t* at) {
    uint32_t v = 0;
    // Each byte is widened before the shift, so a high bit in the last one does not land in the
    // sign of an int.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
    return v;
}
uint64_t Get64(const uint8_t* at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
    return v;
}

// Writes the record header for `payload` bytes; null when it does not fit.
uint8_t* Begin(RbKind kind, int payload, uint8_t* out, int capacity) {
    // The stored length counts the record header too. The last test below leaves room for the
    // message header, so a record that passes fits in a message of its own.
    const int length = RB_RECORD_HEADER + payload;
    if (out == nullptr || capacity < length || length > MAX_MESSAGE_SIZE - MESSAGE_HEADER) return nullptr;
    out[0] = RECORD_ROLLBACK;
    Put16(out + 1, static_cast<uint32_t>(length));
    out[3] = static_cast<uint8_t>(kind);
    return out + RB_RECORD_HEADER;
}

// Checksum, ping, pong and desync share this payload: four bytes of frame or id, then eight of
// hash or clock.
int FrameAndHash(RbKind kind, uint32_t frame, uint64_t hash, uint8_t* out, int capacity) {
    uint8_t* p = Begin(kind, 12, out, capacity);
    if (p == nullptr) return 0;
    Put32(p, frame);
    Put64(p + 4, hash);
    return RB_RECORD_HEADER + 12;
}

// The payload size a kind must have, given what the fixed part says; -1 for
// an unknown kind.
int PayloadSize(RbKind kind, const uint8_t* payload, int available) {
    switch (kind) {
        case RbKind::Input:
            // When the fixed part is cut short, the answer is larger than what is available. The
            // caller's comparison then fails, and the count at byte 9 is not read.
            if (available < RB_INPUT_FIXED) return RB_INPUT_FIXED;
            return RB_INPUT_FIXED + payload[9] * static_cast<int>(SIM_INPUT_BYTES);
        case RbKind::Checksum:
        case RbKind::Ping:
        case RbKind::Pong:
        case RbKind::Desync: return 12;
        case RbKind::Start: return 5;
        case RbKind::End: return 5;
        case RbKind::State:
            if (available < RB_STATE_FIXED) return RB_STATE_FIXED;
            // This equals what is available, so any length that covers the fixed part passes here;
            // DecodeRbRecord checks the piece itself.
            return RB_STATE_FIXED + (available - RB_STATE_FIXED);
    }
    return -1;
}

}  // namespace

// Returns the record's length, or 0 when it is refused. A refused record may leave out partly
// filled, so look at the result first. For a state piece, out points into the record's own bytes
// and is good only while that buffer is unchanged.
int DecodeRbRecord(const uint8_t* record, int available, RbRecord* out) {
    if (record == nullptr || out == nullptr || available < RB_RECORD_HEADER) return 0;
    if (record[0] != RECORD_ROLLBACK) return 0;
    const int length = static_cast<int>(Get16(record + 1));
    // The length comes from the peer, so it is held to the bytes at hand before the payload is
    // touched.
    if (length < RB_RECORD_HEADER || length > available) return 0;
    // The cast accepts any byte; a kind that PayloadSize does not know gives -1 and is refused
    // below.
    const RbKind kind = static_cast<RbKind>(record[3]);
    const uint8_t* p = record + RB_RECORD_HEADER;
    const int payload = length - RB_RECORD_HEADER;
    const int wanted = PayloadSize(kind, p, payload);
    if (wanted < 0 || wanted != payload) return 0;
    out->kind = kind;
    switch (kind) {
        case RbKind::Input: {
            const uint8_t count = p[9];
            // Tested before the loop because inputs has room for no more. The size check has
            // already shown that the record holds count inputs.
            if (count > ROLLBACK_MAX_INPUTS) return 0;
            RbInputMsg& m = out->input;
            m.firstFrame = Get32(p);
            m.ackFrame = Get32(p + 4);
            m.frameAdvantage = static_cast<int8_t>(p[8]);
            m.count = count;
            for (int i = 0; i < count; ++i) {
                const uint8_t* at = p + RB_INPUT_FIXED + i * static_cast<int>(SIM_INPUT_BYTES);
                m.inputs[i] = ReadSimInput(at);
                // Bits the step ignores are zero on the wire: a peer that
                // sets them is not this game.
                if ((m.inputs[i].buttons & ~static_cast<uint16_t>(0x7FFF)) != 0) return 0;
            }
            return length;
        }
        case RbKind::Checksum:
            out->checksum.frame = Get32(p);
            out->checksum.hash = Get64(p + 4);
            return length;
        case RbKind::Ping:
        case RbKind::Pong:
            out->ping.id = Get32(p);
            out->ping.sentNs = Get64(p + 4);
            return length;
        case RbKind::Start:
            out->start.frame = Get32(p);
            out->start.delay = p[4];
            return p[4] <= RB_MAX_START_DELAY ? length : 0;
        case RbKind::End:
            out->end.frame = Get32(p);
            out->end.winner = p[4];
            return (p[4] == 1 || p[4] == 2) ? length : 0;
        case RbKind::Desync:
            out->desync.frame = Get32(p);
            out->desync.localHash = Get64(p + 4);
            return length;
        case RbKind::State: {
            RbStatePiece& s = out->state;
            s.frame = Get32(p);
            s.total = static_cast<uint16_t>(Get16(p + 4));
            s.offset = static_cast<uint16_t>(Get16(p + 6));
            // Cannot go below zero: PayloadSize has made sure that the fixed part is there.
            s.size = static_cast<uint16_t>(payload - RB_STATE_FIXED);
            s.bytes = p + RB_STATE_FIXED;
            // An empty piece, or one past its state's end, says nothing true.
            if (s.size == 0 || s.size > RB_STATE_PIECE || s.total > RB_STATE_LIMIT ||
                static_cast<uint32_t>(s.offset) + s.size > s.total)
                return 0;
            return length;
        }
    }
    return 0;
}

int EncodeRbInput(const RbInputMsg& msg, uint8_t* out, int capacity) {
    // The count is checked before the loop so that it never reads past the message's array.
    if (msg.count > ROLLBACK_MAX_INPUTS) return 0;
    const int payload = RB_INPUT_FIXED + msg.count * static_cast<int>(SIM_INPUT_BYTES);
    uint8_t* p = Begin(RbKind::Input, payload, out, capacity);
    if (p == nullptr) return 0;
    Put32(p, msg.firstFrame);
    Put32(p + 4, msg.ackFrame);
    // The sign survives the trip: -2 is sent as 0xFE, and the decoder's cast to int8_t makes it -2
    // again.
    p[8] = static_cast<uint8_t>(msg.frameAdvantage);
    p[9] = msg.count;
    for (int i = 0; i < msg.count; ++i)
        WriteSimInput(msg.inputs[i], p + RB_INPUT_FIXED + i * static_cast<int>(SIM_INPUT_BYTES));
    return RB_RECORD_HEADER + payload;
}

int EncodeRbChecksum(const RbChecksumMsg& msg, uint8_t* out, int capacity) {
    return FrameAndHash(RbKind::Checksum, msg.frame, msg.hash, out, capacity);
}

int EncodeRbPing(const RbPingMsg& msg, bool pong, uint8_t* out, int capacity) {
    return FrameAndHash(pong ? RbKind::Pong : RbKind::Ping, msg.id, msg.sentNs, out, capacity);
}

int EncodeRbStart(const RbStartMsg& msg, uint8_t* out, int capacity) {
    // The same bound as in the decoder, so a start the peer would refuse is not sent.
    if (msg.delay > RB_MAX_START_DELAY) return 0;
    uint8_t* p = Begin(RbKind::Start, 5, out, capacity);
    if (p == nullptr) return 0;
    Put32(p, msg.frame);
    p[4] = msg.delay;
    return RB_RECORD_HEADER + 5;
}

int EncodeRbEnd(const RbEndMsg& msg, uint8_t* out, int capacity) {
    // A winner of 0, the default in RbEndMsg, is refused, so a message left unfilled is not sent.
    if (msg.winner != 1 && msg.winner != 2) return 0;
    uint8_t* p = Begin(RbKind::End, 5, out, capacity);
    if (p == nullptr) return 0;
    Put32(p, msg.frame);
    p[4] = msg.winner;
    return RB_RECORD_HEADER + 5;
}

int EncodeRbDesync(const RbDesyncMsg& msg, uint8_t* out, int capacity) {
    return FrameAndHash(RbKind::Desync, msg.frame, msg.localHash, out, capacity);
}

int EncodeRbStatePiece(const RbStatePiece& piece, uint8_t* out, int capacity) {
    // The same limits as in the decoder. The sum is taken in 32 bits: offset 65,000 plus size
    // 1,000 is compared as 66,000 and does not wrap.
    if (piece.bytes == nullptr || piece.size == 0 || piece.size > RB_STATE_PIECE ||
        piece.total > RB_STATE_LIMIT || static_cast<uint32_t>(piece.offset) + piece.size > piece.total)
        return 0;
    uint8_t* p = Begin(RbKind::State, RB_STATE_FIXED + piece.size, out, capacity);
    if (p == nullptr) return 0;
    Put32(p, piece.frame);
    Put16(p + 4, piece.total);
    Put16(p + 6, piece.offset);
    std::memcpy(p + RB_STATE_FIXED, piece.bytes, piece.size);
    return RB_RECORD_HEADER + RB_STATE_FIXED + piece.size;
}

// Returns 1 for a whole message, 0 when more bytes are needed and -1 when the header cannot be
// right. end and count are set only with 1.
int RbStreamReader::WholeMessage(int at, int* end, int* count) const {
    if (fill_ - at < 2) return 0;
    const int length = static_cast<int16_t>(Get16(buffer_ + at));
    // Tested before asking whether the bytes are all here, so a bad length is reported at once
    // instead of being waited for. A length with its top bit set reads as negative and fails too.
    if (length < MESSAGE_HEADER || length > MAX_MESSAGE_SIZE) return -1;
    if (fill_ - at < length) return 0;
    // A message of 10 bytes has 6 after its header, so it can claim at most 3 records.
    const int records = static_cast<int16_t>(Get16(buffer_ + at + 2));
    // Every record takes two bytes at least.
    if (records < 0 || records > (length - MESSAGE_HEADER) / 2) return -1;
    *end = at + length;
    *count = records;
    return 1;
}

// Returns the length of a decoded rollback record, 0 for a sound record of another known type,
// which the caller steps over using SteppedLength, and -1 for anything else.
int RbStreamReader::RecordAt(int p, int end, RbRecord* record) const {
    const int left = end - p;
    if (left < 1) return -1;
    const uint8_t type = buffer_[p];
    if (type == RECORD_NAME || type == RECORD_TEXT || type == RECORD_CHARACTER) {
        if (left < 3) return -1;
        // This length counts the type byte and its own two bytes, so 3 is an empty record.
        const int length = static_cast<int16_t>(Get16(buffer_ + p + 1));
        return length >= 3 && length <= left ? 0 : -1;
    }
    if (type != RECORD_ROLLBACK) return -1;
    const int length = DecodeRbRecord(buffer_ + p, left, record);
    return length > 0 ? length : -1;
}

// Checks nothing itself: call it only where RecordAt has just returned 0 for the same place.
int RbStreamReader::SteppedLength(int p) const {
    return static_cast<int16_t>(Get16(buffer_ + p + 1));
}

// Moves the unread rest to the front; going upwards is right because each byte moves to a lower
// place. A state piece decoded from this buffer must be used before this call, since its bytes
// point in here. bytes must not exceed fill_.
void RbStreamReader::Drop(int bytes) {
    if (bytes <= 0) return;
    for (int i = bytes; i < fill_; ++i) buffer_[i - bytes] = buffer_[i];
    fill_ -= bytes;
}

// Records start after the message header, whose place is kept free until Finish fills it.
void RbMessageBuilder::Clear() {
    length_ = MESSAGE_HEADER;
    count_ = 0;
}

// Gives the place for the next record without claiming it. The record counts only once Commit is
// called with the length written there.
uint8_t* RbMessageBuilder::Reserve(int bytes) {
    if (bytes < 0 || bytes > CAPACITY - length_) return nullptr;
    return buffer_ + length_;
}

bool RbMessageBuilder::Commit(int length) {
    // An encoder's 0 is refused here, so a record that did not fit is neither added nor counted.
    if (length <= 0 || length > CAPACITY - length_) return false;
    length_ += length;
    ++count_;
    return true;
}

// Writes the header over the space kept for it. The result points into the builder, so it must be
// used or copied while the builder lives and before it is changed.
const uint8_t* RbMessageBuilder::Finish(int* length) {
    Put16(buffer_, static_cast<uint32_t>(length_));
    Put16(buffer_ + 2, static_cast<uint32_t>(count_));
    if (length) *length = length_;
    return buffer_;
}

// Lays out a four-byte mark, the token and then a normal message holding one input record. The
// record is encoded first, so nothing is written when it is refused.
int BuildRbDatagram(uint64_t token, const RbInputMsg& msg, uint8_t* out, int capacity) {
    if (out == nullptr || capacity < RB_DATAGRAM_HEADER + MESSAGE_HEADER) return 0;
    const int record = EncodeRbInput(msg, out + RB_DATAGRAM_HEADER + MESSAGE_HEADER,
                                     capacity - RB_DATAGRAM_HEADER - MESSAGE_HEADER);
    if (record == 0) return 0;
    std::memcpy(out, "QSU1", 4);
    Put64(out + 4, token);
    Put16(out + RB_DATAGRAM_HEADER, static_cast<uint32_t>(MESSAGE_HEADER + record));
    Put16(out + RB_DATAGRAM_HEADER + 2, 1);
    return RB_DATAGRAM_HEADER + MESSAGE_HEADER + record;
}

bool ReadRbDatagram(const uint8_t* data, size_t size, uint64_t token, RbInputMsg* out) {
    // The size is bounded before it is narrowed to int below.
    if (data == nullptr || out == nullptr || size < static_cast<size_t>(RB_DATAGRAM_HEADER + MESSAGE_HEADER) ||
        size > static_cast<size_t>(RB_DATAGRAM_LIMIT))
        return false;
    if (std::memcmp(data, "QSU1", 4) != 0 || Get64(data + 4) != token) return false;
    const uint8_t* message = data + RB_DATAGRAM_HEADER;
    const int length = static_cast<int>(size) - RB_DATAGRAM_HEADER;
    // The message must fill the datagram exactly and hold one record, so neither cut nor trailing
    // bytes are accepted.
    if (static_cast<int>(Get16(message)) != length || Get16(message + 2) != 1) return false;
    RbRecord record;
    const int taken = DecodeRbRecord(message + MESSAGE_HEADER, length - MESSAGE_HEADER, &record);
    // The record must end where the message ends, and only inputs may come this way. out is
    // written only after this test.
    if (taken != length - MESSAGE_HEADER || record.kind != RbKind::Input) return false;
    *out = record.input;
    return true;
}

bool AppendRbStateMessages(const RbStateMsg& msg, std::vector<uint8_t>* out) {
    const size_t total = msg.canonicalState.size();
    // An empty state has no piece to send, and the assembler would refuse a larger one.
    if (out == nullptr || total == 0 || total > RB_STATE_LIMIT) return false;
    // A state 10 bytes longer than two full pieces becomes three messages, the last carrying 10
    // bytes.
    for (size_t offset = 0; offset < total; offset += RB_STATE_PIECE) {
        RbStatePiece piece;
        piece.frame = msg.frame;
        piece.total = static_cast<uint16_t>(total);
        piece.offset = static_cast<uint16_t>(offset);
        piece.size = static_cast<uint16_t>(total - offset < RB_STATE_PIECE ? total - offset : RB_STATE_PIECE);
        piece.bytes = msg.canonicalState.data() + offset;
        RbMessageBuilder message;
        const int room = RB_RECORD_HEADER + RB_STATE_FIXED + RB_STATE_PIECE;
        // One test covers each step: without room, Reserve gives null, the encoder returns 0 and
        // Commit refuses it.
        if (!message.Commit(EncodeRbStatePiece(piece, message.Reserve(room), room))) return false;
        int length = 0;
        const uint8_t* bytes = message.Finish(&length);
        out->insert(out->end(), bytes, bytes + length);
    }
    return true;
}

// Takes the pieces strictly in order, each starting where the gathered bytes end. True means the
// piece was taken, not that the state is complete. The bytes are copied, so the piece's source may
// change afterwards.
bool RbStateAssembler::Add(const RbStatePiece& piece) {
    if (piece.bytes == nullptr || piece.size == 0 || piece.total == 0 || piece.total > RB_STATE_LIMIT ||
        static_cast<size_t>(piece.offset) + piece.size > piece.total)
        return false;
    if (piece.offset == 0) {
        // A first piece starts a state, whatever was gathered before.
        frame_ = piece.frame;
        total_ = piece.total;
        bytes_.clear();
        complete_ = false;
    } else if (piece.frame != frame_ || piece.total != total_ || piece.offset != bytes_.size() ||
               complete_) {
        // A gap, a repeat or a piece of another state drops everything gathered. With total_ at 0
        // no later piece can match, so gathering resumes only with a piece at offset 0.
        bytes_.clear();
        total_ = 0;
        complete_ = false;
        return false;
    }
    bytes_.insert(bytes_.end(), piece.bytes, piece.bytes + piece.size);
    // A state that fits one piece is complete at once.
    complete_ = bytes_.size() == total_;
    return true;
}

bool RbStateAssembler::TakeComplete(RbStateMsg* out) {
    // Hands a finished state out once; a second call returns false until another has been
    // gathered.
    if (!complete_ || out == nullptr) return false;
    out->frame = frame_;
    out->canonicalState = bytes_;
    bytes_.clear();
    total_ = 0;
    complete_ = false;
    return true;
}
