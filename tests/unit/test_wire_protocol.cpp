// The wire protocol: message bytes, the receiver's cutting of the stream into
// messages, malformed messages from a hostile peer, and the sender's retries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "match/match_state.h"
#include "network/connection_handoff.h"
#include "network/network.h"
#include "platform/stub/stub.h"
#include "wire_bytes.h"
#include "shell/clock.h"
#include "shell/pause.h"
#include "shell/errors.h"

namespace {

using namespace wire_bytes;

// Checks the messages both ways: builders are compared with expected hex text, and hand-built
// bytes are run through the receiver. WireReceive copies bytes straight into
// peerLink.receiveBuffer and calls ProcessReceiveBuffer, then looks at the globals it changes:
// fighter2, peerLink, paused, handoff and match. WireSocket puts a stub socket underneath, so that
// ReceiveMessages and the send functions run against scripted reads and send results. Because that
// state is global, StartCase must put it back before a case begins, and the stub has to be reset
// before anything is scripted on it.
std::string Hex(const uint8_t* bytes, size_t n) {
    std::string s;
    // Room for a space, two hex digits and the terminating null; the first byte is printed without
    // the space, so the text has none at its start.
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof(b), i ? " %02X" : "%02X", bytes[i]);
        s += b;
    }
    return s;
}

// The clips are never filled in: these tests need only non-null pointers for the character's clip
// slots. At namespace scope they outlive the fixtures that point to them.
AnimationClip defaultClip;
AnimationClip attackClip;

// Fighter 2 with an empty receive state and a character that has clips 0
// and 1 only (clip 2 missing); the counter driven by hand so that pause and
// resume are repeatable.
class WireReceive : public ::testing::Test {
protected:
    void SetUp() override { StartCase(); }
    // The stub, the clock and fighter 2's receive state back at their start.
    void StartCase() {
        StubReset();
        // The counter gets its values before StartClock, so the clock starts from these numbers
        // and not from what StubReset leaves.
        Stub().frequency = 1000;
        Stub().count = 5000;
        StartClock();
        // A fresh Fighter has lost its character, so the pointer is set again below, once
        // character_ has its two clips.
        fighter2 = Fighter{};
        character_ = Character{};
        character_.clips[CLIP_DEFAULT] = &defaultClip;
        character_.clips[CLIP_ATTACK] = &attackClip;
        fighter2.character = &character_;
        peerLink = PeerLink{};
        paused = 0;
        // -1 differs from both pause values, 0 and 1, so a value the receiver stores here can be
        // told from none.
        handoff.pendingPause.store(-1);
        SetReceivingOnConnectionThread(false);
    }
    // Tests without this fixture do not reset the flag, so one that turned it on must not leave it
    // on.
    void TearDown() override { SetReceivingOnConnectionThread(false); }
    // fighter2.character points into the fixture object, so that pointer is good only while the
    // test runs.
    Character character_;

    // Appends bytes as one read would and runs the receiver over them.
    bool Feed(const Bytes& bytes) {
        // Precondition: what earlier feeds left over plus the new bytes fits in the receive
        // buffer.
        EXPECT_LE(peerLink.receiveBufferFill + static_cast<int>(bytes.size()), RECEIVE_BUFFER_SIZE);
        // New bytes go behind the leftover ones, so a message cut in two by one feed is completed
        // by the next. The fill has to grow before the receiver runs, since it marks where valid
        // bytes end.
        std::memcpy(peerLink.receiveBuffer + peerLink.receiveBufferFill, bytes.data(), bytes.size());
        peerLink.receiveBufferFill += static_cast<int>(bytes.size());
        return ProcessReceiveBuffer(&seen, &arrived);
    }

    // Both start at zero in each test, because gtest builds a new fixture object for it. StartCase
    // leaves them alone, so a test that calls it in a loop keeps their values.
    uint32_t seen = 0;
    int arrived = 0;
};

}  // namespace

TEST(WireBuild, HelloAndPositionMatchTheExamplesByteForByte) {
    uint8_t hello[HELLO_BUFFER_SIZE];
    // The 16 bytes are a 4-byte header (length 16, two records) and two 6-byte records. A text
    // record's own length counts its type and length bytes too: 3 + 3 letters = 6.
    int length = BuildHelloMessage(hello, HELLO_BUFFER_SIZE, "abc", "Ken", nullptr, nullptr, nullptr);
    ASSERT_EQ(length, 16);
    EXPECT_EQ(Hex(hello, 16), "10 00 02 00 01 06 00 61 62 63 10 06 00 4B 65 6E");

    uint8_t position[POSITION_MESSAGE_SIZE];
    BuildPositionMessage(position, 0, -0.5f, 0.0f);
    // 15 bytes: 4 of header, 2 for the action and 9 for the position. -0.5 is 0xBF000000, sent low
    // byte first as 00 00 00 BF. The builder sends x as given; the mirroring happens on receipt.
    EXPECT_EQ(Hex(position, POSITION_MESSAGE_SIZE), "0F 00 02 00 02 00 08 00 00 00 BF 00 00 00 00");

    // Only the clip index's low byte travels.
    BuildPositionMessage(position, 0x105, 0.25f, -1.0f);
    // Clip 0x105 goes out as 05. 0.25 is 0x3E800000 and -1 is 0xBF800000.
    EXPECT_EQ(Hex(position, POSITION_MESSAGE_SIZE), "0F 00 02 00 02 05 08 00 00 80 3E 00 00 80 BF");
}

TEST(WireBuild, HelloRecordsComeInTheirFixedOrderAndOnlyWhenGiven) {
    uint8_t out[HELLO_BUFFER_SIZE];
    // No player name: just the character record.
    int length = BuildHelloMessage(out, HELLO_BUFFER_SIZE, nullptr, "Ken", nullptr, nullptr, nullptr);
    EXPECT_EQ(Hex(out, static_cast<size_t>(length)), "0A 00 01 00 10 06 00 4B 65 6E");
    // An empty name is still a record.
    length = BuildHelloMessage(out, HELLO_BUFFER_SIZE, "", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Hex(out, static_cast<size_t>(length)), "07 00 01 00 01 03 00");

    // Action and position are passed by pointer so that null can mean absent, which leaves action
    // 0 free to be sent as a real value.
    const uint8_t action = 3;
    const float position[2] = {1.0f, -2.0f};
    length = BuildHelloMessage(out, HELLO_BUFFER_SIZE, "n", "c", "t", &action, position);
    // The order is name 01, character 10, text 04, action 02, position 08, which is not the order
    // of the type numbers. The length is 4 + 4 + 4 + 4 + 2 + 9 = 27, or 0x1B.
    EXPECT_EQ(Hex(out, static_cast<size_t>(length)),
              "1B 00 05 00 01 04 00 6E 10 04 00 63 04 04 00 74 02 03 08 00 00 80 3F 00 00 00 C0");
}

TEST(WireBuild, HelloOfNameAndCharacterFitsUpTo1014BytesTogether) {
    uint8_t out[HELLO_BUFFER_SIZE];
    // 1014 is what remains of 1024 after the 4-byte header and two 3-byte record headers. 1000 +
    // 14 letters fill the message exactly; one letter more gives 0, not a shortened message.
    const std::string name(1000, 'n');
    EXPECT_EQ(BuildHelloMessage(out, HELLO_BUFFER_SIZE, name.c_str(), std::string(14, 'c').c_str(),
                                nullptr, nullptr, nullptr),
              1024);
    EXPECT_EQ(BuildHelloMessage(out, HELLO_BUFFER_SIZE, name.c_str(), std::string(15, 'c').c_str(),
                                nullptr, nullptr, nullptr),
              0);
    // This name is longer than a 16-bit length field can express, and it too is refused as a
    // whole.
    EXPECT_EQ(BuildHelloMessage(out, HELLO_BUFFER_SIZE, std::string(70000, 'n').c_str(), nullptr,
                                nullptr, nullptr, nullptr),
              0);
}

TEST_F(WireReceive, TwoMessagesInOneReadAreAppliedInOrder) {
    ASSERT_TRUE(Feed(Concat({Message({ActionRecord(1), PositionRecord(0.1f, 0.2f)}),
                             Message({ActionRecord(0), PositionRecord(0.3f, 0.4f)})})));
    // The second message's 0.3 arrives mirrored as -0.3, and its clip 0 replaces the first
    // message's clip 1.
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.3f);
    EXPECT_FLOAT_EQ(fighter2.positionY, 0.4f);
    EXPECT_EQ(fighter2.clipIndex, 0u);
    // Two messages came in and the value is 1: it is a flag, not a count.
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(seen, uint32_t{RECORD_ACTION | RECORD_POSITION});
    EXPECT_EQ(peerLink.receiveBufferFill, 0);
}

TEST_F(WireReceive, SplitMessageIsAppliedOnlyOnceWhole) {
    Bytes m = Message({ActionRecord(1), PositionRecord(0.25f, -0.5f)});
    // Seven bytes are the header, the whole action record and the type byte of the position
    // record. The receiver must keep them all and apply nothing yet, although one record is
    // already complete.
    ASSERT_TRUE(Feed(Bytes(m.begin(), m.begin() + 7)));
    EXPECT_EQ(peerLink.receiveBufferFill, 7);
    EXPECT_EQ(arrived, 0);
    EXPECT_EQ(seen, 0u);
    EXPECT_FLOAT_EQ(fighter2.positionX, 0.0f);

    ASSERT_TRUE(Feed(Bytes(m.begin() + 7, m.end())));
    EXPECT_EQ(peerLink.receiveBufferFill, 0);
    EXPECT_EQ(arrived, 1);
    // The mirrored x.
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.25f);
    EXPECT_FLOAT_EQ(fighter2.positionY, -0.5f);
    EXPECT_EQ(fighter2.clipIndex, 1u);
}

TEST_F(WireReceive, ReadEndingOneByteIntoTheNextLengthKeepsThatByteAlone) {
    Bytes first = Message({PositionRecord(0.5f, 0.5f)});
    Bytes second = Message({PositionRecord(-0.75f, 0.0f)});
    // What lies beyond the fill must not be read: a stale 0xFF there would
    // make the kept byte look like a negative length.
    std::memset(peerLink.receiveBuffer, 0xFF, RECEIVE_BUFFER_SIZE);
    // The first message is 13 bytes long, so this read holds 14. The last one is 0x0D, half of the
    // next length; joined with a stale 0xFF it would read as 0xFF0D, a negative number.
    Bytes read = first;
    read.push_back(second[0]);
    ASSERT_TRUE(Feed(read));
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.5f);
    ASSERT_EQ(peerLink.receiveBufferFill, 1);
    // The kept byte has moved to the front of the buffer, where the next read continues behind it.
    EXPECT_EQ(peerLink.receiveBuffer[0], second[0]);

    ASSERT_TRUE(Feed(Bytes(second.begin() + 1, second.end())));
    EXPECT_FLOAT_EQ(fighter2.positionX, 0.75f);
    EXPECT_EQ(peerLink.receiveBufferFill, 0);
}

TEST_F(WireReceive, PeerNamesKeepAtMost62Characters) {
    const std::string five = "Ryu_5";
    const std::string eighty(80, 'x');
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_NAME, five), TextRecord(RECORD_CHARACTER, eighty)})));
    EXPECT_STREQ(peerLink.peerName, "Ryu_5");
    // An overlong name is cut to 62 characters and still accepted; it does not count as malformed.
    EXPECT_EQ(std::string(peerLink.peerCharacter), std::string(62, 'x'));
    EXPECT_EQ(seen, uint32_t{RECORD_NAME | RECORD_CHARACTER});

    // A later, shorter name replaces the longer one whole.
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_NAME, eighty), TextRecord(RECORD_NAME, "ab")})));
    // Two name records in one message are both applied, so the last one wins. None of the earlier
    // x characters may show behind the "ab".
    EXPECT_STREQ(peerLink.peerName, "ab");
}

TEST_F(WireReceive, TextIsAppendedWhileItFitsAndSteppedOverOnceItDoesNot) {
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_TEXT, "hello "), TextRecord(RECORD_TEXT, "there")})));
    EXPECT_EQ(peerLink.receivedTextLength, 11);
    // Compared by length, since the stored text is counted and the test does not rely on a
    // terminator.
    EXPECT_EQ(std::memcmp(peerLink.receivedText, "hello there", 11), 0);

    // 1009 more bytes fill the text to 1020; the next text no longer fits and
    // the position behind it is still applied.
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_TEXT, std::string(1009, 'a'))})));
    EXPECT_EQ(peerLink.receivedTextLength, 1020);
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_TEXT, "zz"), PositionRecord(0.5f, 0.0f)})));
    EXPECT_EQ(peerLink.receivedTextLength, 1020);
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.5f);
    EXPECT_EQ(seen & RECORD_TEXT, uint32_t{RECORD_TEXT});
}

TEST_F(WireReceive, UnknownRecordSkipsTheRestOfItsMessageOnly) {
    Bytes unknown{128, 1, 2, 3};
    ASSERT_TRUE(Feed(Concat({Message({unknown, PositionRecord(0.9f, 0.9f)}),
                             Message({PositionRecord(0.1f, -0.1f)})})));
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.1f);
    EXPECT_FLOAT_EQ(fighter2.positionY, -0.1f);
    EXPECT_EQ(peerLink.receiveBufferFill, 0);
}

TEST_F(WireReceive, PauseRecordPausesAndTheRecordsAfterItStillApply) {
    ASSERT_TRUE(Feed(Message({PauseRecord(1), PositionRecord(0.5f, 0.25f)})));
    EXPECT_EQ(paused, 1);
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.5f);
    EXPECT_EQ(seen, uint32_t{RECORD_POSITION});  // a pause sets no bit

    ASSERT_TRUE(Feed(Message({PauseRecord(0)})));
    EXPECT_EQ(paused, 0);
    // Any non-zero value pauses.
    ASSERT_TRUE(Feed(Message({PauseRecord(-1)})));
    EXPECT_EQ(paused, 1);
}

TEST_F(WireReceive, ActionRecordOnlySelectsAClipTheCharacterHas) {
    struct Case {
        int8_t clip;
        uint32_t expected;
    } cases[] = {
        {1, 1},     // present
        {2, 0},     // ATTACKHIGH missing from this character
        {5, 0},     // DAMAGE missing
        {6, 0},     // beyond the six clips
        {-1, 0},    // sign-extended, never an index
        {127, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clip " << int{c.clip});
        fighter2.clipIndex = 0;
        ASSERT_TRUE(Feed(Message({ActionRecord(c.clip)})));
        EXPECT_EQ(fighter2.clipIndex, c.expected);
    }
}

TEST_F(WireReceive, OnTheConnectionThreadTheMatchStateIsLeftToTheMainThread) {
    SetReceivingOnConnectionThread(true);
    // A start value other than zero shows that the position was really left alone; applied, the
    // record would have made it -0.2.
    fighter2.positionX = 0.5f;
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_CHARACTER, "Ken"), PauseRecord(1), ActionRecord(1),
                              PositionRecord(0.2f, 0.2f)})));
    EXPECT_STREQ(peerLink.peerCharacter, "Ken");
    EXPECT_EQ(paused, 0);
    // The pause is parked in the handoff for the main thread, while the peer's character name is
    // written directly. The action and position are not applied, yet their bits in seen are still
    // set.
    EXPECT_EQ(handoff.pendingPause.load(), 1);
    EXPECT_EQ(fighter2.clipIndex, 0u);
    EXPECT_FLOAT_EQ(fighter2.positionX, 0.5f);
    EXPECT_EQ(seen, uint32_t{RECORD_CHARACTER | RECORD_ACTION | RECORD_POSITION});
}

TEST_F(WireReceive, MalformedMessagesDropTheConnection) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"length 0", {0x00, 0x00, 0x00, 0x00}},
        {"length 3", {0x03, 0x00, 0x00}},
        {"length 1025, seen from its length field alone", {0x01, 0x04}},
        {"negative length", {0x00, 0x80, 0x00, 0x00}},
        {"negative record count", {0x04, 0x00, 0xFF, 0xFF}},
        {"count that cannot fit", {0x08, 0x00, 0x03, 0x00, RECORD_PAUSE, 1, RECORD_PAUSE, 1}},
        {"count beyond the records", Concat({{0x06, 0x00, 0x02, 0x00}, PauseRecord(0)})},
        {"record length 2", {0x07, 0x00, 0x01, 0x00, RECORD_NAME, 0x02, 0x00}},
        {"negative record length", {0x07, 0x00, 0x01, 0x00, RECORD_TEXT, 0x00, 0x80}},
        {"text past its message", {0x09, 0x00, 0x01, 0x00, RECORD_CHARACTER, 0x40, 0x00, 'K', 'e'}},
        {"text header cut", {0x06, 0x00, 0x01, 0x00, RECORD_NAME, 0x03}},
        {"position past its message", {0x0A, 0x00, 0x01, 0x00, RECORD_POSITION, 0, 0, 0, 0, 0}},
        {"action cut", Concat({{0x0E, 0x00, 0x02, 0x00}, PositionRecord(0, 0), {RECORD_ACTION}})},
        {"bad second message after a good one",
         Concat({Message({PositionRecord(0.5f, 0)}), {0x02, 0x00, 0x00, 0x00}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        EXPECT_FALSE(Feed(c.bytes));
    }
}

TEST_F(WireReceive, AfterAMalformedMessageNothingIsTakenAgain) {
    // The good message before it is applied once; what comes later, good or
    // not, is never applied (the hello poll and the play loop share this
    // state, so the play loop must not apply the poll's messages again).
    ASSERT_FALSE(Feed(Concat({Message({TextRecord(RECORD_TEXT, "one")}), {0x02, 0x00, 0x00, 0x00}})));
    EXPECT_EQ(peerLink.receivedTextLength, 3);
    EXPECT_FALSE(Feed(PositionMessage(0.5f, 0.5f)));
    EXPECT_EQ(peerLink.receivedTextLength, 3);
    EXPECT_EQ(arrived, 0);
    EXPECT_FLOAT_EQ(fighter2.positionX, 0.0f);
}

TEST(WireSend, SendAllRetriesOnlyTheAllowedNumberOfTimes) {
    struct Case {
        const char* what;
        std::vector<int> script;
        int further;
        bool result;
        ErrorCode error;
        size_t calls;
    } cases[] = {
        {"all at once", {15}, 5, true, 0, 1},
        {"rest on the first retry", {8, 7}, 5, true, 0, 2},
        {"exactly the allowed retries", {5, 2, 2, 2, 2, 2}, 5, true, 0, 6},
        {"retries used up while each sent something", {1, 1, 1, 1, 1, 1, 1}, 5, false, 0, 6},
        {"no retries allowed", {14}, 0, false, 0, 1},
        {"first send fails", {PLAT_SOCKET_ERROR}, 5, false, 25, 1},
        {"a retry fails", {3, PLAT_SOCKET_ERROR}, 5, false, 25, 2},
    };
    const uint8_t bytes[15] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StubReset();
        PlatSocketStartup();
        const PlatSocket socket = PlatSocketTcp();
        Stub().sendResults.assign(c.script.begin(), c.script.end());
        netError = 99;
        EXPECT_EQ(SendAll(bytes, 15, socket, c.further), c.result);
        EXPECT_EQ(netError, c.error);
        EXPECT_EQ(Stub().sends.size(), c.calls);
    }
}

namespace {

// Fighter 2 receiving on a connected socket; the test scripts what arrives.
class WireSocket : public WireReceive {
protected:
    void SetUp() override {
        // The base goes first because it resets the stub, and a socket made before that would be
        // lost with it.
        WireReceive::SetUp();
        PlatSocketStartup();
        network.peerSocket = PlatSocketTcp();
        // ReceiveMessages reads until nothing is left, so an empty socket has to answer "would
        // block" at once.
        ASSERT_TRUE(PlatSetNonBlocking(network.peerSocket));
    }
    void TearDown() override {
        // network is global and outlives the fixture, so the socket is taken out of it for the
        // tests that follow.
        network.peerSocket = PLAT_INVALID_SOCKET;
        WireReceive::TearDown();
    }
    static void Write(const Bytes& bytes) { StubPushReceive(bytes); }
};

}  // namespace

TEST_F(WireSocket, EmptySocketIsNotALostConnectionButAClosedOneIs) {
    EXPECT_TRUE(ReceiveMessages(&seen, &arrived));
    EXPECT_EQ(seen, 0u);

    Write({0x0F});  // one byte: nothing to cut yet
    EXPECT_TRUE(ReceiveMessages(&seen, &arrived));
    EXPECT_EQ(peerLink.receiveBufferFill, 1);

    StubPushReceive(StubReceive::Closed);
    EXPECT_FALSE(ReceiveMessages(&seen, &arrived));

    // With no socket at all the answer is the same as for a closed one.
    network.peerSocket = PLAT_INVALID_SOCKET;
    EXPECT_FALSE(ReceiveMessages(&seen, &arrived));
}

TEST_F(WireSocket, OneCallTakesEveryWaitingMessageAndStandsAtTheNewest) {
    // 100 position messages wait (1500 bytes, more than the buffer): one
    // call takes them all, the partial message at the read's edge included.
    Bytes all;
    for (int i = 0; i < 100; ++i) {
        Bytes m = Message({ActionRecord(0), PositionRecord(static_cast<float>(i), 0)});
        all.insert(all.end(), m.begin(), m.end());
    }
    Write(all);
    // The first read of 1024 bytes holds 68 messages of 15 bytes and 4 bytes of the next. The
    // second brings the other 476, which with those 4 make the remaining 32 messages.
    ASSERT_TRUE(ReceiveMessages(&seen, &arrived));
    EXPECT_FLOAT_EQ(fighter2.positionX, -99.0f);
    EXPECT_EQ(peerLink.receiveBufferFill, 0);
    EXPECT_EQ(StubCalls("Recv"), 3);  // 1024 bytes, the rest, then "would block"
}

TEST_F(WireSocket, AFloodIsTakenInBoundedBitesAndACloseAfterDataStillAppliesIt) {
    Bytes flood;
    // Enough for three full calls. After the first read 4 bytes stay over each time, so later
    // reads take 1020 bytes and three calls fall a little short; the fourth empties the queue.
    while (flood.size() < 3u * MAX_READS_PER_RECEIVE * RECEIVE_BUFFER_SIZE)
        flood = Concat({flood, Message({ActionRecord(0), PositionRecord(0.5f, 0)})});
    Write(flood);
    ASSERT_TRUE(ReceiveMessages(&seen, &arrived));
    EXPECT_EQ(StubCalls("Recv"), MAX_READS_PER_RECEIVE);  // the frame goes on
    ASSERT_TRUE(ReceiveMessages(&seen, &arrived));
    ASSERT_TRUE(ReceiveMessages(&seen, &arrived));
    ASSERT_TRUE(ReceiveMessages(&seen, &arrived));
    EXPECT_EQ(peerLink.receiveBufferFill, 0);

    // The last position and then the peer's close, waiting together: the
    // position is applied, the close is reported in the same call.
    Write(Message({ActionRecord(0), PositionRecord(0.75f, 0.25f)}));
    StubPushReceive(StubReceive::Closed);
    EXPECT_FALSE(ReceiveMessages(&seen, &arrived));
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.75f);
}

TEST_F(WireSocket, PositionAndNoteGoOutTogetherAndThePositionMessageIsUnchanged) {
    PeerNote note;
    note.health = 80;
    note.paused = true;
    // note.over keeps its default and comes out as over=0 in the text.
    ASSERT_TRUE(SendPositionAndNote(CLIP_ATTACK, -0.5f, 0.0f, note));
    ASSERT_EQ(Stub().sends.size(), 1u);  // one send for both messages
    const Bytes got = StubSentBytes();
    EXPECT_EQ(Hex(got.data(), 15), "0F 00 02 00 02 01 08 00 00 00 BF 00 00 00 00");
    const std::string text = "QS1 health=80 over=0 paused=1";
    // The note is a text record in a message of its own, so a peer that does not know notes still
    // reads it as ordinary text.
    EXPECT_EQ(Bytes(got.begin() + 15, got.end()), Message({TextRecord(RECORD_TEXT, text)}));
}

TEST_F(WireSocket, SendPositionAndNoteAndSendHelloPutTheirMessagesOnThePeerSocket) {
    ASSERT_TRUE(SendPositionAndNote(CLIP_ATTACK, -0.5f, 0.0f, PeerNote{}));
    const size_t positionAndNote = StubSentBytes().size();
    ASSERT_TRUE(SendHello("abc", "Ken", nullptr, nullptr, nullptr));
    const Bytes got = StubSentBytes();
    ASSERT_EQ(got.size(), positionAndNote + 16u);
    EXPECT_EQ(Hex(got.data(), 15), "0F 00 02 00 02 01 08 00 00 00 BF 00 00 00 00");
    EXPECT_EQ(Hex(got.data() + positionAndNote, 16), "10 00 02 00 01 06 00 61 62 63 10 06 00 4B 65 6E");
    for (const StubSend& send : Stub().sends) EXPECT_EQ(send.socket, network.peerSocket);

    // Too long for one message: nothing goes out.
    EXPECT_FALSE(SendHello(std::string(1200, 'n').c_str(), "Ken", nullptr, nullptr, nullptr));
    EXPECT_EQ(StubSentBytes().size(), positionAndNote + 16u);

    // A send the socket refuses (the peer is gone) is a send error.
    Stub().sendResults = {PLAT_SOCKET_ERROR};
    EXPECT_FALSE(SendPositionAndNote(0, 0, 0, PeerNote{}));
    EXPECT_EQ(netError, 25);
}

TEST_F(WireReceive, APeerNoteSetsFighter2sHealthEvenOnceTheTextStoreIsFull) {
    // StartCase does not reset match, so the test does it before looking at its flag.
    match = Match{};
    fighter2.health = 100;
    // A peer that follows the protocol alone sends texts that mean nothing.
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_TEXT, "hello there")})));
    EXPECT_FALSE(peerLink.speaksNotes);
    // Until a note arrives, hits on fighter 2 are counted here; afterwards the health comes from
    // the peer and they must not be counted twice.
    EXPECT_TRUE(match.fighter2HitsCostHealth);

    // Ten bytes of room are fewer than the 30 characters of the note below, so it can be read but
    // not stored.
    peerLink.receivedTextLength = RECEIVE_BUFFER_SIZE - 10;  // the store is full
    ASSERT_TRUE(Feed(Message({ActionRecord(0), PositionRecord(0.25f, 0)})));
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_TEXT, "QS1 health=-10 over=1 paused=0")})));
    EXPECT_TRUE(peerLink.speaksNotes);
    EXPECT_EQ(fighter2.health, -10.0f);
    EXPECT_TRUE(peerLink.note.over);
    EXPECT_FALSE(match.fighter2HitsCostHealth);
    EXPECT_EQ(peerLink.receivedTextLength, RECEIVE_BUFFER_SIZE - 10);
    EXPECT_EQ(seen & RECORD_TEXT, RECORD_TEXT);

    // A malformed note changes nothing that a good one set.
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_TEXT, "QS1 health=50 over=1")})));
    EXPECT_EQ(fighter2.health, -10.0f);

    // On the connection thread the match is left alone.
    SetReceivingOnConnectionThread(true);
    ASSERT_TRUE(Feed(Message({TextRecord(RECORD_TEXT, "QS1 health=70 over=0 paused=0")})));
    EXPECT_EQ(fighter2.health, -10.0f);
}

TEST_F(WireReceive, NotesThatRaiseTheHealthAreRefusedCountedAndTracedOnce) {
    match = Match{};
    fighter2.health = 100;
    const char* const texts[] = {
        "QS1 health=100 over=0 paused=0",   // taken
        "QS1 health=90 over=0 paused=0",    // taken
        "QS1 health=95 over=0 paused=1",    // refused whole: not paused either
        "QS1 health=99999 over=1 paused=0", // refused
        "QS1 health=90 over=0 paused=0",    // taken: not above the last
    };
    for (const char* text : texts) ASSERT_TRUE(Feed(Message({TextRecord(RECORD_TEXT, text)}))) << text;
    EXPECT_EQ(fighter2.health, 90.0f);
    EXPECT_FALSE(peerLink.note.paused);
    EXPECT_FALSE(peerLink.note.over);
    EXPECT_EQ(peerLink.notesRefused, 2);
    ASSERT_EQ(Stub().traces.size(), 1u);
    EXPECT_EQ(Stub().traces[0].caption, "NETWORK");
    EXPECT_EQ(Stub().traces[0].text,
              "peer note refused: health 95 above 90 (health never rises in a match; further refusals "
              "are counted)");
    CloseNetwork();
    ASSERT_EQ(Stub().traces.size(), 2u);
    EXPECT_EQ(Stub().traces[1].caption, "NETWORK");
    EXPECT_EQ(Stub().traces[1].text, "2 peer note(s) refused in all: health above 100 or rising");
}
