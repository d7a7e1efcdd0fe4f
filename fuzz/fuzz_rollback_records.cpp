// Feeds a peer's bytes to the shared match's record decoder, record after
// record as a message holds them, and every STATE piece to the assembler; and
// the same bytes to the stream reader and the datagram reader.
// Whatever decodes must encode back to the very same bytes, and the
// assembler never holds more than a state's limit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/rollback_records.h"

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

int Reencode(const RbRecord& r, uint8_t* out, int capacity) {
    switch (r.kind) {
        case RbKind::Input: return EncodeRbInput(r.input, out, capacity);
        case RbKind::Checksum: return EncodeRbChecksum(r.checksum, out, capacity);
        case RbKind::Ping: return EncodeRbPing(r.ping, false, out, capacity);
        case RbKind::Pong: return EncodeRbPing(r.ping, true, out, capacity);
        case RbKind::Start: return EncodeRbStart(r.start, out, capacity);
        case RbKind::End: return EncodeRbEnd(r.end, out, capacity);
        case RbKind::Desync: return EncodeRbDesync(r.desync, out, capacity);
        case RbKind::State: return EncodeRbStatePiece(r.state, out, capacity);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    {
        // As a datagram of the side channel (token 0, what a zeroed token gives).
        RbInputMsg inputs;
        if (ReadRbDatagram(data, size, 0, &inputs)) {
            uint8_t again[RB_DATAGRAM_LIMIT];
            const int n = BuildRbDatagram(0, inputs, again, sizeof again);
            Check(n > 0 && static_cast<size_t>(n) == size && std::memcmp(again, data, size) == 0);
        }
    }
    {
        // As a stream of messages, in reads of 1 to 64 bytes.
        RbStreamReader reader;
        size_t at = 0;
        int records = 0;
        while (at < size) {
            const size_t n = 1 + (data[at] & 63);
            const size_t take = n < size - at ? n : size - at;
            if (!reader.Feed(data + at, take, [&](const RbRecord& r) {
                    Check(r.kind >= RbKind::Input && r.kind <= RbKind::State);
                    ++records;
                    return true;
                }))
                break;
            at += take;
        }
        Check(records <= static_cast<int>(size) / 4);
    }
    RbStateAssembler assembler;
    size_t at = 0;
    while (at < size) {
        const int available = size - at > 1020 ? 1020 : static_cast<int>(size - at);
        RbRecord record;
        const int length = DecodeRbRecord(data + at, available, &record);
        Check(length >= 0 && length <= available);
        if (length == 0) {
            ++at;  // not a record here: try the next byte
            continue;
        }
        uint8_t again[1024];
        const int n = Reencode(record, again, sizeof again);
        Check(n == length && std::memcmp(again, data + at, static_cast<size_t>(n)) == 0);
        if (record.kind == RbKind::State) {
            assembler.Add(record.state);
            RbStateMsg state;
            if (assembler.TakeComplete(&state)) {
                Check(!state.canonicalState.empty() && state.canonicalState.size() <= RB_STATE_LIMIT);
                std::vector<uint8_t> messages;
                Check(AppendRbStateMessages(state, &messages));
            }
        }
        at += static_cast<size_t>(length);
    }
    return 0;
}
