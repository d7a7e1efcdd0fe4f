// The shared match's records: each kind reads back what was written, a
// record cut anywhere or with a length or count no honest side writes is
// refused, the pieces of a state join only in order, and the reader of the
// plain exchange steps over the records by their length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "match/match_state.h"
#include "network/network.h"
#include "network/rollback_records.h"
#include "wire_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One of each kind, with values at the edges of their fields.
std::vector<Bytes> OneOfEach() {
    // The next test picks these out by index, so the order counts: full INPUT, bare
    // acknowledgement, checksum, ping, pong, start, end, desync, state piece. A new record belongs
    // at the end.
    std::vector<Bytes> all;
    uint8_t buffer[1024];
    RbInputMsg input;
    // 32 inputs from here run past the top of 32 bits to frame 0x0000000F, so the codec must
    // neither refuse nor alter a range that wraps.
    input.firstFrame = 0xFFFFFFF0u;
    input.ackFrame = RB_NO_FRAME;
    input.frameAdvantage = -128;
    input.count = ROLLBACK_MAX_INPUTS;
    for (int i = 0; i < input.count; ++i) {
        // Counting down from 0x7FFF keeps bit 15 clear; the decoder refuses a record that has it
        // set. The inputs all differ, so reading one in another's place would show.
        input.inputs[i].buttons = static_cast<uint16_t>(0x7FFF - i);
        input.inputs[i].mouseDx = static_cast<int16_t>(-32768 + i);
        input.inputs[i].mouseDy = static_cast<int16_t>(32767 - i);
    }
    // The encoder fills buffer while the arguments are worked out, before the vector copies the
    // range, so one buffer can serve all the records. An encoder that refused would return 0 and
    // leave an empty vector, which the loop at the end catches.
    all.emplace_back(buffer, buffer + EncodeRbInput(input, buffer, sizeof buffer));
    RbInputMsg none;  // no inputs: an acknowledgement alone
    none.ackFrame = 7;
    all.emplace_back(buffer, buffer + EncodeRbInput(none, buffer, sizeof buffer));
    all.emplace_back(buffer, buffer + EncodeRbChecksum({30, 0xFFFFFFFFFFFFFFFFull}, buffer, sizeof buffer));
    all.emplace_back(buffer, buffer + EncodeRbPing({1, 123456789012345ull}, false, buffer, sizeof buffer));
    all.emplace_back(buffer, buffer + EncodeRbPing({2, 0}, true, buffer, sizeof buffer));
    all.emplace_back(buffer, buffer + EncodeRbStart({0, 8}, buffer, sizeof buffer));
    all.emplace_back(buffer, buffer + EncodeRbEnd({4000, 2}, buffer, sizeof buffer));
    all.emplace_back(buffer, buffer + EncodeRbDesync({60, 0x0123456789abcdefull}, buffer, sizeof buffer));
    const uint8_t piece[3] = {9, 8, 7};
    RbStatePiece s;
    s.frame = 90;
    // The piece stops exactly at the end of its state, 7 + 3 = 10, the furthest a piece may reach.
    s.total = 10;
    s.offset = 7;
    s.size = 3;
    s.bytes = piece;
    all.emplace_back(buffer, buffer + EncodeRbStatePiece(s, buffer, sizeof buffer));
    for (const Bytes& b : all) EXPECT_GE(b.size(), static_cast<size_t>(RB_RECORD_HEADER));
    return all;
}

TEST(RollbackRecords, EachKindReadsBackWhatWasWritten) {
    const std::vector<Bytes> all = OneOfEach();
    RbRecord r;
    // The decoder returns the bytes it used, or 0 for a refusal, so a good record must give its
    // own length back.
    ASSERT_EQ(DecodeRbRecord(all[0].data(), static_cast<int>(all[0].size()), &r),
              static_cast<int>(all[0].size()));
    ASSERT_EQ(r.kind, RbKind::Input);
    EXPECT_EQ(all[0].size(), static_cast<size_t>(RB_MAX_INPUT_RECORD));
    EXPECT_EQ(r.input.firstFrame, 0xFFFFFFF0u);
    EXPECT_EQ(r.input.ackFrame, RB_NO_FRAME);
    EXPECT_EQ(r.input.frameAdvantage, -128);
    ASSERT_EQ(r.input.count, ROLLBACK_MAX_INPUTS);
    EXPECT_EQ(r.input.inputs[31].buttons, 0x7FFF - 31);
    EXPECT_EQ(r.input.inputs[0].mouseDx, -32768);
    EXPECT_EQ(r.input.inputs[0].mouseDy, 32767);
    // The canonical six bytes of the first input, little-endian.
    const Bytes first(all[0].begin() + RB_RECORD_HEADER + RB_INPUT_FIXED,
                      all[0].begin() + RB_RECORD_HEADER + RB_INPUT_FIXED + 6);
    // 0x7FFF is FF 7F, -32768 is 0x8000 and so 00 80, and 32767 is FF 7F again: buttons, dx, dy.
    EXPECT_EQ(first, (Bytes{0xFF, 0x7F, 0x00, 0x80, 0xFF, 0x7F}));

    ASSERT_GT(DecodeRbRecord(all[1].data(), static_cast<int>(all[1].size()), &r), 0);
    EXPECT_EQ(r.input.count, 0);
    EXPECT_EQ(r.input.ackFrame, 7u);
    ASSERT_GT(DecodeRbRecord(all[2].data(), static_cast<int>(all[2].size()), &r), 0);
    EXPECT_EQ(r.kind, RbKind::Checksum);
    EXPECT_EQ(r.checksum.frame, 30u);
    EXPECT_EQ(r.checksum.hash, 0xFFFFFFFFFFFFFFFFull);
    ASSERT_GT(DecodeRbRecord(all[3].data(), static_cast<int>(all[3].size()), &r), 0);
    EXPECT_EQ(r.kind, RbKind::Ping);
    EXPECT_EQ(r.ping.sentNs, 123456789012345ull);
    // Ping and pong share one struct and one encoder; the kind alone tells the question from the
    // answer.
    ASSERT_GT(DecodeRbRecord(all[4].data(), static_cast<int>(all[4].size()), &r), 0);
    EXPECT_EQ(r.kind, RbKind::Pong);
    EXPECT_EQ(r.ping.id, 2u);
    ASSERT_GT(DecodeRbRecord(all[5].data(), static_cast<int>(all[5].size()), &r), 0);
    EXPECT_EQ(r.kind, RbKind::Start);
    EXPECT_EQ(r.start.delay, 8);
    ASSERT_GT(DecodeRbRecord(all[6].data(), static_cast<int>(all[6].size()), &r), 0);
    EXPECT_EQ(r.kind, RbKind::End);
    EXPECT_EQ(r.end.frame, 4000u);
    EXPECT_EQ(r.end.winner, 2);
    ASSERT_GT(DecodeRbRecord(all[7].data(), static_cast<int>(all[7].size()), &r), 0);
    EXPECT_EQ(r.kind, RbKind::Desync);
    EXPECT_EQ(r.desync.localHash, 0x0123456789abcdefull);
    ASSERT_GT(DecodeRbRecord(all[8].data(), static_cast<int>(all[8].size()), &r), 0);
    EXPECT_EQ(r.kind, RbKind::State);
    EXPECT_EQ(r.state.offset, 7);
    EXPECT_EQ(r.state.size, 3);
    EXPECT_EQ(r.state.bytes[2], 7);
}

TEST(RollbackRecords, EveryCutRecordIsRefused) {
    for (const Bytes& whole : OneOfEach()) {
        RbRecord r;
        // The message ends early: fewer bytes than the record says.
        for (size_t n = 0; n < whole.size(); ++n)
            EXPECT_EQ(DecodeRbRecord(whole.data(), static_cast<int>(n), &r), 0) << n;
        // The record says it is shorter than its kind needs.
        for (int length = 0; length < static_cast<int>(whole.size()); ++length) {
            // At least the four header bytes stay, because the length and the kind sit there even
            // when the claimed length is 0 to 3.
            Bytes cut(whole.begin(), whole.begin() + (length < 4 ? 4 : length));
            cut[1] = static_cast<uint8_t>(length);
            cut[2] = 0;
            // The state piece of 3 bytes cut to 1 or 2 still lies inside its total of 10 and is
            // valid. Cut to no bytes at all it must be refused, hence the strict comparison.
            if (whole[3] == static_cast<uint8_t>(RbKind::State) && length > RB_RECORD_HEADER + RB_STATE_FIXED)
                continue;  // a shorter piece of a state is a piece of its own
            EXPECT_EQ(DecodeRbRecord(cut.data(), static_cast<int>(cut.size()), &r), 0) << length;
        }
    }
}

TEST(RollbackRecords, LengthsAndFieldsNoHonestSideWritesAreRefused) {
    uint8_t buffer[1024];
    RbInputMsg input;
    input.count = 2;
    const int n = EncodeRbInput(input, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    RbRecord r;
    struct Case {
        const char* what;
        int at;
        uint8_t value;
    };
    // The record starts with its type, a length of two bytes, low first, and its kind; the count
    // of inputs is byte 9 after that header. The length must fit the message, cover the header and
    // agree with the count: a count of 1 leaves six bytes over. 0x80 in the high byte makes a
    // signed 16-bit length negative, which must not slip under the size check.
    const Case cases[] = {
        {"another record type", 0, RECORD_TEXT},
        {"length past the message", 1, static_cast<uint8_t>(n + 1)},
        {"length below the header", 1, 3},
        {"length's high byte set (negative)", 2, 0x80},
        {"an unknown kind", 3, 9},
        {"kind 0", 3, 0},
        {"33 inputs", RB_RECORD_HEADER + 9, 33},
        {"a count that disagrees with the length", RB_RECORD_HEADER + 9, 1},
        {"bit 15 of an input's buttons", RB_RECORD_HEADER + RB_INPUT_FIXED + 1, 0x80},
    };
    for (const Case& c : cases) {
        Bytes spoilt(buffer, buffer + n);
        spoilt[c.at] = c.value;
        EXPECT_EQ(DecodeRbRecord(spoilt.data(), static_cast<int>(spoilt.size()), &r), 0) << c.what;
    }
    // 33 inputs with the length to match are still refused.
    Bytes many(buffer, buffer + RB_RECORD_HEADER + RB_INPUT_FIXED);
    // The length will match 33 inputs of 6 bytes, so the limit on the count itself has to refuse
    // the record.
    many.resize(RB_RECORD_HEADER + RB_INPUT_FIXED + 33 * 6, 0);
    many[1] = static_cast<uint8_t>(many.size() & 0xFF);
    many[2] = static_cast<uint8_t>(many.size() >> 8);
    many[RB_RECORD_HEADER + 9] = 33;
    EXPECT_EQ(DecodeRbRecord(many.data(), static_cast<int>(many.size()), &r), 0);

    for (uint8_t winner : {0, 3, 255}) {
        Bytes end(buffer, buffer + EncodeRbEnd({1, 1}, buffer, sizeof buffer));
        // The winner is the record's last byte and can be 1 or 2. The encoder refuses other values
        // too, so the bad one is put in by hand.
        end.back() = winner;
        EXPECT_EQ(DecodeRbRecord(end.data(), static_cast<int>(end.size()), &r), 0) << int(winner);
    }
    EXPECT_EQ(EncodeRbEnd({1, 0}, buffer, sizeof buffer), 0);
    // A delay past the window's reach.
    for (uint8_t delay : {9, 255}) {
        Bytes start(buffer, buffer + EncodeRbStart({0, 2}, buffer, sizeof buffer));
        // The delay is the last byte of a START record, and 9 is one past the largest allowed.
        start.back() = delay;
        EXPECT_EQ(DecodeRbRecord(start.data(), static_cast<int>(start.size()), &r), 0) << int(delay);
        EXPECT_EQ(EncodeRbStart({0, delay}, buffer, sizeof buffer), 0);
    }
    RbInputMsg tooMany;
    tooMany.count = 33;
    EXPECT_EQ(EncodeRbInput(tooMany, buffer, sizeof buffer), 0);
    // A checksum record takes 4 bytes of header, 4 of frame and 8 of hash, 16 in all, so 15 is one
    // short.
    EXPECT_EQ(EncodeRbChecksum({1, 2}, buffer, 15), 0);  // no room

    // A piece that reaches past its state, or says nothing.
    const uint8_t bytes[4] = {};
    // The fields are frame, total, offset, size and bytes. The first piece would end at 12 in a
    // state of 10, the second belongs to a state of no bytes, and the third to a state one byte
    // past the limit.
    const RbStatePiece pieces[] = {
        {1, 10, 8, 4, bytes},
        {1, 0, 0, 4, bytes},
        {1, static_cast<uint16_t>(RB_STATE_LIMIT + 1), 0, 4, bytes},
    };
    for (const RbStatePiece& p : pieces) {
        EXPECT_EQ(EncodeRbStatePiece(p, buffer, sizeof buffer), 0);
        // The encoder won't write a bad piece, so a good one, ending right at 8 + 4 = 12, is
        // encoded and its total and offset are then overwritten. The offset's high byte is already
        // 0 and needs no change.
        RbStatePiece fine{1, 12, 8, 4, bytes};
        Bytes record(buffer, buffer + EncodeRbStatePiece(fine, buffer, sizeof buffer));
        ASSERT_FALSE(record.empty());
        record[RB_RECORD_HEADER + 4] = static_cast<uint8_t>(p.total & 0xFF);
        record[RB_RECORD_HEADER + 5] = static_cast<uint8_t>(p.total >> 8);
        record[RB_RECORD_HEADER + 6] = static_cast<uint8_t>(p.offset);
        EXPECT_EQ(DecodeRbRecord(record.data(), static_cast<int>(record.size()), &r), 0);
    }
}

TEST(RollbackRecords, AStateTravelsInPiecesThatJoinOnlyInOrder) {
    RbStateMsg state;
    state.frame = 300;
    for (int i = 0; i < 1300; ++i) state.canonicalState.push_back(static_cast<uint8_t>(i * 7));
    Bytes stream;
    ASSERT_TRUE(AppendRbStateMessages(state, &stream));

    // Cut the stream into messages and their one record each.
    std::vector<RbStatePiece> pieces;
    size_t at = 0;
    while (at < stream.size()) {
        // A message begins with its length, header included, and its record count, two bytes each
        // and low first.
        const int length = stream[at] | (stream[at + 1] << 8);
        ASSERT_LE(length, MAX_MESSAGE_SIZE);
        ASSERT_EQ(stream[at + 2] | (stream[at + 3] << 8), 1);
        RbRecord r;
        ASSERT_EQ(DecodeRbRecord(stream.data() + at + 4, length - 4, &r), length - 4);
        ASSERT_EQ(r.kind, RbKind::State);
        // A piece holds a pointer to its bytes, not a copy, so stream must stay as it is until the
        // last Add below.
        pieces.push_back(r.state);
        at += static_cast<size_t>(length);
    }
    ASSERT_EQ(pieces.size(), 3u);  // 512 + 512 + 276

    RbStateAssembler assembler;
    RbStateMsg back;
    ASSERT_TRUE(assembler.Add(pieces[0]));
    EXPECT_FALSE(assembler.TakeComplete(&back));
    EXPECT_FALSE(assembler.Add(pieces[2])) << "a gap";
    EXPECT_FALSE(assembler.Add(pieces[1])) << "after a gap, only a first piece starts again";
    // The gap threw away what was joined so far. The piece at offset 0 begins again, and the whole
    // state then comes through.
    for (const RbStatePiece& p : pieces) ASSERT_TRUE(assembler.Add(p));
    ASSERT_TRUE(assembler.TakeComplete(&back));
    EXPECT_EQ(back.frame, 300u);
    EXPECT_EQ(back.canonicalState, state.canonicalState);
    EXPECT_FALSE(assembler.TakeComplete(&back)) << "once";

    // Its offset follows on from the first piece, so the frame alone makes it unfit.
    RbStatePiece other = pieces[1];
    other.frame = 301;
    ASSERT_TRUE(assembler.Add(pieces[0]));
    EXPECT_FALSE(assembler.Add(other)) << "a piece of another frame's state";

    RbStateMsg huge;
    huge.canonicalState.assign(RB_STATE_LIMIT + 1, 0);
    Bytes none;
    EXPECT_FALSE(AppendRbStateMessages(huge, &none));
    EXPECT_FALSE(AppendRbStateMessages(RbStateMsg{}, &none));
    EXPECT_TRUE(none.empty());
}

// ProcessReceiveBuffer works on the globals peerLink and fighter2, so each test starts from fresh
// ones; what an earlier test left there could change the results.
class PlainReaderMeetsRollbackRecords : public testing::Test {
protected:
    void SetUp() override {
        peerLink = PeerLink{};
        fighter2 = Fighter{};
        SetReceivingOnConnectionThread(false);
    }
    // Replaces what the receive buffer holds, so unread bytes of an earlier call are lost. The
    // caller keeps the bytes within the size of receiveBuffer.
    bool Feed(const Bytes& bytes, uint32_t* seen, int* arrived) {
        std::memcpy(peerLink.receiveBuffer, bytes.data(), bytes.size());
        peerLink.receiveBufferFill = static_cast<int32_t>(bytes.size());
        return ProcessReceiveBuffer(seen, arrived);
    }
};

TEST_F(PlainReaderMeetsRollbackRecords, StepsOverThemByTheirLengthAndReadsOn) {
    uint8_t buffer[64];
    const Bytes checksum(buffer, buffer + EncodeRbChecksum({30, 5}, buffer, sizeof buffer));
    const Bytes message =
        wire_bytes::Message({checksum, wire_bytes::PositionRecord(0.25f, -0.5f)});
    uint32_t seen = 0;
    int arrived = 0;
    ASSERT_TRUE(Feed(message, &seen, &arrived));
    EXPECT_EQ(arrived, 1);
    // The position comes after the checksum, so it is reached only if the checksum was stepped
    // over by its exact length. Its x is mirrored on arrival, 0.25 to -0.25.
    EXPECT_EQ(fighter2.positionX, -0.25f);
    EXPECT_EQ(seen, uint32_t{RECORD_POSITION});

    // One whose length reaches past its message drops the peer.
    Bytes lying = checksum;
    lying[1] = 200;
    EXPECT_FALSE(Feed(wire_bytes::Message({lying}), &seen, &arrived));
}

TEST_F(PlainReaderMeetsRollbackRecords, AgreementTextsAreKeptApartFromNotes) {
    const std::string offer =
        "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=0 char=0000000000000001 nonce=0000000000000002";
    uint32_t seen = 0;
    ASSERT_TRUE(Feed(wire_bytes::Message({wire_bytes::TextRecord(RECORD_TEXT, offer)}), &seen, nullptr));
    ASSERT_EQ(peerLink.agreementTextLength, static_cast<int32_t>(offer.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(peerLink.agreementText), offer.size()), offer);
    // Still stored as text, as any peer stores a text.
    EXPECT_EQ(peerLink.receivedTextLength, static_cast<int32_t>(offer.size()));
    // An agreement text must not count as a sign that the peer speaks notes.
    EXPECT_FALSE(peerLink.speaksNotes);

    // A text past the limit is not kept as an agreement text.
    peerLink = PeerLink{};
    const std::string longer = "QSR1 " + std::string(AGREEMENT_TEXT_LIMIT, 'x');
    ASSERT_TRUE(Feed(wire_bytes::Message({wire_bytes::TextRecord(RECORD_TEXT, longer)}), &seen, nullptr));
    // -1 is the length for no agreement text; the link was reset above, or the earlier offer would
    // still be stored. The over-long text is passed over and the connection goes on.
    EXPECT_EQ(peerLink.agreementTextLength, -1);
}

}  // namespace

namespace {

// What a stream reader handed on, by kind, and whether it still reads.
struct Fed {
    std::vector<RbKind> kinds;
    bool alive = true;
};

// Hands the stream over in chunks of piece bytes, the last one possibly shorter, and stops at the
// first Feed that fails. piece must be above 0, or the loop would not move on. With refuseStates
// the callback answers false to a STATE record; that record is still listed, as its kind is noted
// before the answer.
Fed FeedInPieces(const Bytes& stream, size_t piece, bool refuseStates = false) {
    RbStreamReader reader;
    Fed fed;
    for (size_t at = 0; at < stream.size() && fed.alive; at += piece) {
        const size_t n = std::min(piece, stream.size() - at);
        fed.alive = reader.Feed(stream.data() + at, n, [&](const RbRecord& r) {
            fed.kinds.push_back(r.kind);
            return !(refuseStates && r.kind == RbKind::State);
        });
    }
    return fed;
}

Bytes Record(int (*encode)(const RbStartMsg&, uint8_t*, int), uint32_t frame) {
    uint8_t buffer[64];
    return Bytes(buffer, buffer + encode(RbStartMsg{frame, 2}, buffer, sizeof buffer));
}

}  // namespace

TEST(RollbackStreamReader, TakesTheRecordsOfWholeMessagesHoweverTheBytesArrive) {
    uint8_t buffer[1024];
    const Bytes start = Record(EncodeRbStart, 0);
    const Bytes checksum(buffer, buffer + EncodeRbChecksum({30, 1}, buffer, sizeof buffer));
    // A message of two records, one with a text between (stepped over), an
    // empty message, and a message of 1024 bytes: one INPUT of 32 inputs
    // and texts filling it up.
    RbInputMsg many;
    many.count = ROLLBACK_MAX_INPUTS;
    const Bytes input(buffer, buffer + EncodeRbInput(many, buffer, sizeof buffer));
    // What is left of the message after its own header of 4, the INPUT and the text record's
    // header of 3.
    const int fill = MAX_MESSAGE_SIZE - 4 - static_cast<int>(input.size()) - 3;
    const Bytes full = wire_bytes::Message({input, wire_bytes::TextRecord(RECORD_TEXT, std::string(fill, 'x'))});
    ASSERT_EQ(full.size(), static_cast<size_t>(MAX_MESSAGE_SIZE));
    const Bytes stream = wire_bytes::Concat(
        {wire_bytes::Message({start, checksum}),
         wire_bytes::Message({checksum, wire_bytes::TextRecord(RECORD_NAME, "x"), start}),
         wire_bytes::Message({}), full, wire_bytes::Message({start})});
    // Texts, names and the empty message hand on nothing, so the five messages give six records.
    const std::vector<RbKind> expected = {RbKind::Start, RbKind::Checksum, RbKind::Checksum,
                                          RbKind::Start, RbKind::Input, RbKind::Start};
    // Single bytes split the length fields, 3 and 7 cut records at shifting places, and the whole
    // stream at once brings several messages to one call.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{1024}, stream.size()}) {
        const Fed fed = FeedInPieces(stream, piece);
        EXPECT_TRUE(fed.alive) << piece;
        EXPECT_EQ(fed.kinds, expected) << piece;
    }
}

TEST(RollbackStreamReader, BreaksForGoodOnAnythingNoSharedMatchPeerSends) {
    const Bytes start = Record(EncodeRbStart, 0);
    Bytes lying = start;
    lying[1] = 200;  // a record past its message
    // `taken`: records handed on in all, the good message before the fault
    // and the records of the bad one before its fault; never the message after.
    struct Case {
        const char* what;
        Bytes bytes;
        size_t taken;
    };
    // Bytes 01 04 are 1025, one past the 1024 limit, and a length of 3 cannot hold the message's
    // own header of 4. FF FF is -1 as a signed 16-bit count. Records are handed on as they are
    // read, not after the whole message is checked, so the two cases with a good record ahead of
    // the fault count 2.
    const Case cases[] = {
        {"a position record", wire_bytes::Message({wire_bytes::PositionRecord(0, 0)}), 1},
        {"an unknown record type", wire_bytes::Message({Bytes{128, 0}}), 1},
        {"a record past its message", wire_bytes::Message({lying}), 1},
        {"a message length below its header", Bytes{3, 0, 0, 0}, 1},
        {"a message length past the limit", Bytes{0x01, 0x04, 0, 0}, 1},
        {"more records counted than it holds", [&] {
             Bytes m = wire_bytes::Message({start});
             // One record is there and two are counted, so the fault shows when the second is
             // looked for.
             m[2] = 2;
             return m;
         }(), 2},
        {"bytes after its records", [&] {
             Bytes m = wire_bytes::Message({start});
             m.push_back(0);
             // The length takes in the added byte; otherwise it would count as the start of the
             // next message.
             m[0] = static_cast<uint8_t>(m.size());
             return m;
         }(), 2},
        {"a negative record count", Bytes{4, 0, 0xFF, 0xFF}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last message is good. A reader that picked up the stream again after the fault would
        // hand it on, and the count would be one too high.
        const Bytes stream = wire_bytes::Concat({wire_bytes::Message({start}), c.bytes,
                                                 wire_bytes::Message({start})});
        const Fed fed = FeedInPieces(stream, 5);
        EXPECT_FALSE(fed.alive);
        EXPECT_EQ(fed.kinds.size(), c.taken);
    }
    // A record its taker refuses breaks the stream too.
    uint8_t piece[4] = {1, 2, 3, 4};
    uint8_t buffer[64];
    const Bytes state(buffer, buffer + EncodeRbStatePiece({1, 4, 0, 4, piece}, buffer, sizeof buffer));
    // Both messages fit into one chunk of 64, so the START is already in hand when the STATE is
    // refused and still must not be handed on.
    const Fed fed = FeedInPieces(wire_bytes::Concat({wire_bytes::Message({state}), wire_bytes::Message({start})}),
                                 64, true);
    EXPECT_FALSE(fed.alive);
    EXPECT_EQ(fed.kinds, std::vector<RbKind>{RbKind::State});
}

TEST(RollbackDatagram, CarriesOneInputRecordUnderTheTokenAndNothingElse) {
    RbInputMsg inputs;
    inputs.firstFrame = 40;
    inputs.ackFrame = 38;
    inputs.count = 3;
    inputs.inputs[2].buttons = SIM_BUTTON_UP;
    uint8_t bytes[RB_DATAGRAM_LIMIT];
    // The datagram is a header with the mark and the token, then an ordinary message holding one
    // INPUT record.
    const int n = BuildRbDatagram(0x1122334455667788ull, inputs, bytes, sizeof bytes);
    ASSERT_GT(n, 0);
    const Bytes good(bytes, bytes + n);
    RbInputMsg back;
    ASSERT_TRUE(ReadRbDatagram(good.data(), good.size(), 0x1122334455667788ull, &back));
    EXPECT_EQ(back.firstFrame, 40u);
    EXPECT_EQ(back.count, 3);
    EXPECT_EQ(back.inputs[2].buttons, SIM_BUTTON_UP);

    uint8_t buffer[64];
    const Bytes checksum(buffer, buffer + EncodeRbChecksum({30, 1}, buffer, sizeof buffer));
    const Bytes header(good.begin(), good.begin() + RB_DATAGRAM_HEADER);
    // Skips the message's length and count as well, leaving the bare record for
    // wire_bytes::Message to wrap again.
    const Bytes input(good.begin() + RB_DATAGRAM_HEADER + 4, good.end());
    struct Case {
        const char* what;
        Bytes bytes;
        uint64_t token;
    };
    // The first token is off by its last digit. The checksum and the pair of inputs are well
    // framed under the right header, so the rule of exactly one INPUT record is what refuses them.
    const Case cases[] = {
        {"another token", good, 0x1122334455667789ull},
        {"another mark", [&] { Bytes b = good; b[3] = '2'; return b; }(), 0x1122334455667788ull},
        {"a byte more", [&] { Bytes b = good; b.push_back(0); return b; }(), 0x1122334455667788ull},
        {"a byte less", Bytes(good.begin(), good.end() - 1), 0x1122334455667788ull},
        {"a control record", wire_bytes::Concat({header, wire_bytes::Message({checksum})}), 0x1122334455667788ull},
        {"two records", wire_bytes::Concat({header, wire_bytes::Message({input, input})}), 0x1122334455667788ull},
        {"the header alone", header, 0x1122334455667788ull},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ReadRbDatagram(c.bytes.data(), c.bytes.size(), c.token, &back)) << c.what;
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(ReadRbDatagram(good.data(), cut, 0x1122334455667788ull, &back)) << cut;
}
