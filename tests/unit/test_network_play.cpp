// The network play loop's decisions on the stub platform: when a silent peer
// counts as lost (only one that speaks the note, and not while it says it is
// paused), whose figure fighter 2's health is, and where fighter 2 is drawn
// between the positions that arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "../run_folder.h"
#include "characters/characters.h"
#include "match/match_state.h"
#include "network/network.h"
#include "network/rollback_records.h"
#include "network/remote_motion.h"
#include "platform/stub/stub.h"
#include "replay/match_replay.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/shell.h"
#include "shown_boxes.h"
#include "wire_bytes.h"
#include "test_match_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace wire_bytes;

Bytes NoteMessage(const std::string& text) { return Message({TextRecord(RECORD_TEXT, text)}); }

Bytes Concat(const Bytes& a, const Bytes& b) { return wire_bytes::Concat({a, b}); }

// ---------------------------------------------------------------------------
// The whole program as a server on the stub: the menu's Start Game, a peer
// accepted at once whose messages are scripted read by read, and the QUIT key
// after a given number of play passes. Every counter read moves the clock on
// by 10 ms, so a pass lasts a few tens of milliseconds.

constexpr int64_t FREQUENCY = 1000000;
constexpr int64_t COUNT_STEP = 10000;
constexpr uint8_t KEY_RETURN = 28;
constexpr uint8_t KEY_RBRACKET = 27;  // the QUIT key below

const char* const kSettings =
    "PLAYSOUND=no\r\nPLAYER1=\"Ken\"\r\nPLAYER2=\"Ken\"\r\nBACKGROUND=\"sky.bmp\"\r\n"
    "SCREEN_SIZE=640x480\r\nPLAYMODE=server\r\nLOCALPORT=4040\r\nGRAVITY=0.000000\r\n"
    "QUIT=RBRACKET\r\n";
const char* const kKen =
    "1 ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=0\n"
    "STAND { FILE=\"stand\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }\n";

// One read of the peer's socket.
struct Read {
    StubReceive::Kind kind;
    Bytes bytes;
};
Read Data(Bytes bytes) { return {StubReceive::Data, std::move(bytes)}; }
Read Empty() { return {StubReceive::WouldBlock, {}}; }
Read Closed() { return {StubReceive::Closed, {}}; }

// What the logs say about one run.
struct RunRecord {
    double lastDataAt = -1;  // counter seconds of the last read that brought bytes
    double boxAt = -1;       // counter seconds when the first box came up
    double endAt = 0;        // counter seconds of the last read of the counter
};

class NetworkPlayLoop : public testing::Test {
protected:
    void SetUp() override { StartCase(); }
    // A fresh run folder with a server's settings and a fresh stub.
    void StartCase(const std::string& settingsExtra = "") {
        folder_.Leave();
        ASSERT_TRUE(folder_.Enter("quelm-network-play"));
        StubReset();
        Write("quelm.ini", kSettings + settingsExtra);
        Write("sky.bmp", "a picture");
        Write("Media/roundsmooth.dds", "a picture");
        Write("Characters/Ken/player.ini", kKen);
        Write("Characters/Ken/stand.dds", "a picture");
        Stub().frequency = FREQUENCY;
        Stub().countStep = COUNT_STEP;
    }
    void TearDown() override { folder_.Leave(); }

    static void Write(const std::string& path, const std::string& text) {
        const fs::path parent = fs::path(path).parent_path();
        if (!parent.empty()) fs::create_directories(parent);
        std::ofstream(path, std::ios::binary) << text;
    }

    // The peer's hello, read alone by the connection thread; then the reads
    // the play loop meets; then quitting after `passes` keyboard reads, or
    // after the given key states, one per pass.
    RunRecord Play(const std::vector<Read>& reads, int passes,
                   const std::vector<std::array<uint8_t, 256>>& keys = {}) {
        return PlayAfter({Data(Hello()), Empty()}, reads, passes, keys);
    }
    static Bytes Hello() {
        return Message({TextRecord(RECORD_NAME, "peer"), TextRecord(RECORD_CHARACTER, "Ken")});
    }
    // As Play, with the reads the connection thread meets given as well.
    RunRecord PlayAfter(const std::vector<Read>& handshake, const std::vector<Read>& reads, int passes,
                        const std::vector<std::array<uint8_t, 256>>& keys = {}) {
        StubPushAccept();
        for (const Read& r : handshake) {
            if (r.kind == StubReceive::Data)
                StubPushReceive(r.bytes);
            else
                StubPushReceive(r.kind);
        }
        for (const Read& r : reads) {
            if (r.kind == StubReceive::Data)
                StubPushReceive(r.bytes);
            else
                StubPushReceive(r.kind);
        }
        std::array<uint8_t, 256> none{};
        std::array<uint8_t, 256> start{};
        start[KEY_RETURN] = 0x80;
        Stub().keyReads.push_back(start);  // the menu's first pass: Start Game
        for (const auto& k : keys) Stub().keyReads.push_back(k);
        for (int i = 0; i < passes; ++i) Stub().keyReads.push_back(none);
        Stub().keys[KEY_RBRACKET] = 0x80;
        EXPECT_EQ(WinMain(), 0);
        return Record();
    }

    // Reads the times off the stub's calls: the game's clock is the last
    // counter read before each.
    static RunRecord Record() {
        RunRecord r;
        double now = 0;
        for (const StubCall& call : Stub().calls) {
            if (call.op == "QueryPerformanceCounter" && !call.failed) {
                now = static_cast<double>(call.value) / FREQUENCY;
            } else if (call.op == "Recv" && call.value > 0) {
                r.lastDataAt = now;
            } else if (call.op == "MessageBox" && r.boxAt < 0) {
                r.boxAt = now;
            }
        }
        r.endAt = now;
        return r;
    }

    RunFolder folder_;
};

TEST_F(NetworkPlayLoop, OnlyANoteSpeakingPeerThatIsNotPausedIsLostToSilence) {
    const Bytes position = PositionMessage(0.25f, 0.0f);
    const Bytes note = NoteMessage("QS1 health=90 over=0 paused=0");
    const Bytes pausedNote = NoteMessage("QS1 health=90 over=0 paused=1");
    // A note-speaking peer that answers for a while (one message a pass,
    // several seconds in all) and then falls silent.
    std::vector<Read> chatty;
    for (int i = 0; i < 150; ++i) {
        chatty.push_back(Data(Concat(position, note)));
        chatty.push_back(Empty());
    }
    struct Case {
        const char* what;
        std::vector<Read> reads;
        bool lost;
    };
    const Case cases[] = {
        {"a note, then silence", {Data(Concat(position, note))}, true},
        {"position and note in separate reads", {Data(position), Empty(), Data(note)}, true},
        {"answers for seconds, then silence", chatty, true},
        {"a note that says paused, then silence", {Data(Concat(position, pausedNote))}, false},
        {"a peer that never sends a note", {Data(position)}, false},
        {"a peer that sends other texts", {Data(Concat(position, NoteMessage("hi there")))}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        // Enough passes to hear the whole script and to be silent for well
        // over 3 s of the counter afterwards.
        const RunRecord run = Play(c.reads, static_cast<int>(c.reads.size()) + 1200);
        ASSERT_GT(run.lastDataAt, 0);
        ASSERT_GT(run.endAt - run.lastDataAt, 6.0) << "the silence lasted long enough";
        if (c.lost) {
            EXPECT_EQ(ShownBoxes(), "FATAL NETWORK ERROR: Could not receive data from the remote host\n");
            const double silence = run.boxAt - run.lastDataAt;
            EXPECT_GT(silence, 3.0);
            EXPECT_LT(silence, 3.5) << "the loss is seen within a pass or so of the limit";
            // The fall-back: a local match, fighter 2 local again.
            EXPECT_EQ(settings.playMode, PLAYMODE_NONE);
            EXPECT_TRUE(match.fighter2HitsCostHealth);
        } else {
            EXPECT_EQ(ShownBoxes(), "");
            EXPECT_EQ(settings.playMode, PLAYMODE_SERVER);
        }
        EXPECT_EQ(Stub().quits, std::vector<int>{0});
        EXPECT_TRUE(Stub().misuse.empty()) << Stub().misuse.front();
    }
}

// The mode and outcome of every replay the run left in "Replays", sorted;
// each one must play again to all its hashes on the folder's pack.
using Recorded = std::vector<std::pair<ReplayMode, ReplayOutcome>>;
Recorded RecordedMatches() {
    Recorded recorded;
    for (const auto& entry : fs::directory_iterator("Replays")) {
        const std::string name = entry.path().filename().string();
        if (name == "last.qsr") continue;
        Replay replay;
        std::string error;
        EXPECT_TRUE(ReadReplayFile(("Replays\\" + name).c_str(), &replay, &error)) << error;
        recorded.emplace_back(replay.header.mode, replay.outcome);
        Character one, two;
        EXPECT_TRUE(LoadCharacter("Ken", &one, 0));
        EXPECT_TRUE(LoadCharacter("Ken", &two, 0));
        ReplayPlayback playback;
        const SimConfig config = ReplayConfig(replay.header, &one, replay.header.sharedPack ? &one : &two);
        bool played = StartPlayback(&playback, replay, config, &error);
        while (played && playback.step < replay.steps) played = StepPlayback(&playback, nullptr, &error);
        EXPECT_TRUE(played) << name << ": " << error;
        ReleaseCharacter(&one);
        ReleaseCharacter(&two);
    }
    std::sort(recorded.begin(), recorded.end());
    return recorded;
}

TEST_F(NetworkPlayLoop, AHelloThatCameBeforeAFailedReceiveStillCompletesTheHandshake) {
    // Whatever whole messages the hello poll read before the failure count:
    // the handshake succeeds, and the play loop's first receive then finds
    // the connection gone. Without a whole hello first, the handshake fails.
    const Bytes hello = Hello();
    const Bytes malformed = {0x02, 0x00, 0x00, 0x00};
    const std::string lost = "FATAL NETWORK ERROR: Could not receive data from the remote host\n";
    const std::string failed = "ERROR: Could not connect with the remote host\n";
    struct Case {
        const char* what;
        std::vector<Read> handshake;
        std::string boxes;
    };
    const Case cases[] = {
        {"hello, then the close in the next read", {Data(hello), Closed()}, lost},
        {"hello, then a receive error", {Data(hello), Read{StubReceive::Error, {}}, Closed()}, lost},
        {"hello and a malformed message in one read", {Data(Concat(hello, malformed))}, lost},
        {"hello in two reads, then the close",
         {Data(Bytes(hello.begin(), hello.begin() + 5)), Data(Bytes(hello.begin() + 5, hello.end())),
          Closed()},
         lost},
        {"half a hello, then the close", {Data(Bytes(hello.begin(), hello.begin() + 5)), Closed()}, failed},
        {"a malformed message, then a hello", {Data(Concat(malformed, hello))}, failed},
        {"the close alone", {Closed()}, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        PlayAfter(c.handshake, {}, 20);
        EXPECT_EQ(ShownBoxes(), c.boxes);
        // Only a handshake that succeeded answers the peer with this side's hello.
        const Bytes sent = StubSentBytes();
        EXPECT_EQ(!sent.empty(), c.boxes == lost);
        EXPECT_EQ(Stub().quits, std::vector<int>{0});
        EXPECT_TRUE(Stub().misuse.empty()) << Stub().misuse.front();
        // A link lost before any step of play over it leaves the local
        // match alone recorded, as does a handshake that failed.
        EXPECT_EQ(RecordedMatches(), Recorded({{ReplayMode::Local, ReplayOutcome::Quit}}));
    }
}

TEST_F(NetworkPlayLoop, APeerWithoutNotesIsAnsweredOncePerPositionAndLostOnlyWhenItCloses) {
    const RunRecord run =
        Play({Data(PositionMessage(0.25f, 0.5f)), Empty(), Data(PositionMessage(0.5f, 0.5f)), Empty(),
              Closed()},
             40);
    EXPECT_EQ(ShownBoxes(), "FATAL NETWORK ERROR: Could not receive data from the remote host\n");
    EXPECT_GT(run.boxAt, run.lastDataAt);
    EXPECT_EQ(settings.playMode, PLAYMODE_NONE);
    // The match over the link is recorded up to its loss (the local match
    // after it too, once it has played a step).
    const Recorded recorded = RecordedMatches();
    EXPECT_NE(std::find(recorded.begin(), recorded.end(),
                        std::make_pair(ReplayMode::NetworkServer, ReplayOutcome::ConnectionLost)),
              recorded.end());
    // Fighter 2 stays where the last position put it (mirrored).
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.5f);
    EXPECT_FLOAT_EQ(fighter2.positionY, 0.5f);

    // What went out: the server's hello (no player name: the character
    // record alone), then for each position one position
    // message (15 bytes, clip and place of fighter 1), each followed by the
    // note that such a peer stores as text.
    const Bytes sent = StubSentBytes();
    size_t at = 0;
    std::vector<int> lengths;
    while (at + 4 <= sent.size()) {
        const int length = sent[at] | (sent[at + 1] << 8);
        ASSERT_GE(length, 4);
        lengths.push_back(length);
        at += static_cast<size_t>(length);
    }
    EXPECT_EQ(at, sent.size());
    const int note = 4 + 3 + static_cast<int>(std::strlen("QS1 health=100 over=0 paused=0"));
    EXPECT_EQ(lengths, (std::vector<int>{4 + 3 + 3, 15, note, 15, note}));
}

// The lengths of the messages sent, one after another.
std::vector<int> SentLengths() {
    const Bytes sent = StubSentBytes();
    std::vector<int> lengths;
    for (size_t at = 0; at + 4 <= sent.size();) {
        const int length = sent[at] | (sent[at + 1] << 8);
        if (length < 4) break;
        lengths.push_back(length);
        at += static_cast<size_t>(length);
    }
    return lengths;
}

TEST_F(NetworkPlayLoop, ResumingRestartsAnExchangeThatStalledWhilePaused) {
    // The peer's position comes while this side is paused (PAUSE is NUMPAD2,
    // code 80): it is taken in, and not answered then. After the resume this
    // side sends one position, and the exchange goes on from there.
    std::array<uint8_t, 256> none{}, pause{};
    pause[80] = 0x80;
    const std::vector<std::array<uint8_t, 256>> keys = {none, pause, none, none, pause, none};
    const std::vector<Read> reads = {Empty(), Empty(), Data(PositionMessage(0.25f, 0.0f)), Empty(),
                                     Empty(), Empty(), Empty()};
    Play(reads, 4, keys);
    EXPECT_EQ(ShownBoxes(), "");
    int positions = 0;
    for (int length : SentLengths()) positions += length == POSITION_MESSAGE_SIZE;
    EXPECT_EQ(positions, 1) << "one position after the resume, none while paused";
}

TEST_F(NetworkPlayLoop, ThePeersAnswerTimesTheRoundTripOfThisSidesPosition) {
    // Each position is answered at once; the peer's answer comes three
    // passes later. Half of that trip is how old a position is on arrival,
    // which the drawn place makes up for: an answer sent before the arrival
    // was taken would time a trip of nothing.
    std::vector<Read> reads;
    for (int i = 0; i < 8; ++i) {
        reads.push_back(Data(PositionMessage(0.1f * static_cast<float>(i), 0.0f)));
        reads.push_back(Empty());
        reads.push_back(Empty());
    }
    Play(reads, static_cast<int>(reads.size()) + 4);
    EXPECT_EQ(ShownBoxes(), "");
    EXPECT_EQ(remoteMotion.arrivals, 8);
    EXPECT_GT(remoteMotion.interval, 0.0f);
    EXPECT_NEAR(remoteMotion.latency, remoteMotion.interval / 2, remoteMotion.interval / 4);
}

TEST_F(NetworkPlayLoop, ANetworkMatchIsRecordedWithWhatThePeerDidAndPlaysAgain) {
    std::vector<Read> reads;
    for (int i = 0; i < 6; ++i) {
        reads.push_back(Data(Concat(PositionMessage(0.1f * static_cast<float>(i), -0.2f),
                                    NoteMessage("QS1 health=" + std::to_string(100 - 10 * i) +
                                                " over=0 paused=0"))));
        reads.push_back(Empty());
        reads.push_back(Empty());
    }
    Play(reads, static_cast<int>(reads.size()) + 40);
    EXPECT_EQ(ShownBoxes(), "");

    Replay replay;
    std::string error;
    ASSERT_TRUE(ReadReplayFile(LAST_REPLAY, &replay, &error)) << error;
    EXPECT_EQ(replay.header.mode, ReplayMode::NetworkServer);
    EXPECT_EQ(replay.header.packs[1].name, "Ken");
    EXPECT_FALSE(replay.header.sharedPack);  // the peer's Ken is a load of its own
    EXPECT_EQ(replay.outcome, ReplayOutcome::Quit);
    // Each position and figure the peer sent; the first came with its
    // character, where the record starts.
    EXPECT_GE(replay.overrides.size(), 5u);
    ASSERT_GT(replay.steps, 0u);

    // Played again on packs loaded as the tool loads them.
    Character one, two;
    ASSERT_TRUE(LoadCharacter("Ken", &one, 0));
    ASSERT_TRUE(LoadCharacter("Ken", &two, 0));
    ReplayPlayback playback;
    ASSERT_TRUE(StartPlayback(&playback, replay, ReplayConfig(replay.header, &one, &two), &error)) << error;
    while (playback.step < replay.steps) ASSERT_TRUE(StepPlayback(&playback, nullptr, &error)) << error;
    EXPECT_FLOAT_EQ(playback.state.fighters[1].health, 50.0f);
    EXPECT_FLOAT_EQ(playback.state.fighters[1].positionX, -0.5f);
    ReleaseCharacter(&one);
    ReleaseCharacter(&two);
}

TEST_F(NetworkPlayLoop, ThePeersFallIsThisSidesWinAtOnce) {
    // The peer's own fighter fell there: here fighter 2 has the peer's figure,
    // and the box names this side's player 1, with no wait and no FATAL box
    // when the peer goes.
    Play({Data(Concat(PositionMessage(0.25f, 0.0f), NoteMessage("QS1 health=0 over=1 paused=0"))),
          Closed()},
         20);
    EXPECT_EQ(ShownBoxes(), "GAME OVER: Player 1 Wins!\n");
    EXPECT_EQ(fighter2.health, 0.0f);
}

TEST_F(NetworkPlayLoop, AServerWaitingForItsClientCannotLoseBeforeAnyoneJoined) {
    // Nobody connects: the game waits, frames run, obstacles rise through
    // fighter 1's column and are drawn, and still cost it nothing.
    StartCase("GRAVITY=2.450000\r\n");
    std::thread stop([] {
        // The wait reads no keys: end it the way a closed window does, once
        // the game's clock has gone far enough. The clock, not the wall's:
        // a loaded machine runs fewer frames in the same time. The deadline
        // only keeps a broken loop from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            if (StubCount() > 25 * FREQUENCY) break;
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        StubPushSignal();
    });
    std::array<uint8_t, 256> start{};
    start[KEY_RETURN] = 0x80;
    Stub().keyReads.push_back(start);
    EXPECT_EQ(WinMain(), 0);
    stop.join();
    EXPECT_GT(match.currentTime, 20.0f) << "long enough for many obstacles";
    EXPECT_EQ(fighter1.health, 100.0f);
    int obstaclesDrawn = 0;
    for (const StubDraw& draw : Stub().draws) obstaclesDrawn += draw.texture == "Media\\roundsmooth.dds";
    EXPECT_GT(obstaclesDrawn, 0);
    EXPECT_EQ(ShownBoxes(), "");
}

// ---------------------------------------------------------------------------
// Fighter 2's health once the peer reports it.

class NetworkPlayHealth : public match_test::MatchTest {
protected:
    void StartCase() override {
        MatchTest::StartCase();
        peerLink = PeerLink{};
        SetReceivingOnConnectionThread(false);
        settings.playMode = PLAYMODE_SERVER;
        StartRun();
    }
    static bool Feed(const Bytes& bytes) {
        std::memcpy(peerLink.receiveBuffer + peerLink.receiveBufferFill, bytes.data(), bytes.size());
        peerLink.receiveBufferFill += static_cast<int>(bytes.size());
        uint32_t seen = 0;
        int arrived = 0;
        return ProcessReceiveBuffer(&seen, &arrived);
    }
    // An obstacle lies where fighter 2 is about to be.
    static void HitFighter2() {
        SyncMatchRun();  // what the notes did, as each pass takes it in
        SimFighter& f2 = Sim(1);
        f2.positionX = 0.3f;
        f2.positionY = 0.0f;
        f2.velocityX = -18.0f;
        f2.velocityY = 0.0f;
        matchRun.state.obstacles[0] = SimObstacle{0.0f, 0.0f, OBSTACLE_HALF_SIZE};
        Pass(SIM_STEP_SECONDS);
    }
};

TEST_F(NetworkPlayHealth, OnceANoteArrivedItsFigureIsFighter2sHealthWhateverHitsItHere) {
    struct Case {
        const char* what;
        std::vector<std::string> textsBefore;  // texts received before the hit
        std::vector<std::string> textsAfter;   // and after it
        float health;
    };
    const Case cases[] = {
        {"no note: the local hit counts", {}, {}, 90.0f},
        {"texts that are no note: the hit counts", {"hello", "QS1 health=20 over=0"}, {}, 90.0f},
        {"a note, then a hit", {"QS1 health=80 over=0 paused=0"}, {}, 80.0f},
        {"a note at full health, then a hit", {"QS1 health=100 over=0 paused=0"}, {}, 100.0f},
        {"a hit, then a note", {}, {"QS1 health=75 over=0 paused=0"}, 75.0f},
        {"a note, a hit, a malformed note", {"QS1 health=60 over=0 paused=0"}, {"QS1 health=5"}, 60.0f},
        {"the newest note wins", {"QS1 health=60 over=0 paused=0", "QS1 health=-10 over=1 paused=0"},
         {}, -10.0f},
        // Health never rises: a note above 100 or above the peer's last
        // figure is no note at all.
        {"a note above 100: the hits count", {"QS1 health=101 over=0 paused=0"}, {}, 90.0f},
        {"the largest health on the wire: the hits count", {"QS1 health=99999 over=0 paused=0"}, {}, 90.0f},
        {"a rising note is ignored", {"QS1 health=60 over=0 paused=0", "QS1 health=80 over=0 paused=0"},
         {}, 60.0f},
        {"back to full after a fall is ignored, a lower figure taken",
         {"QS1 health=60 over=0 paused=0", "QS1 health=100 over=0 paused=0"},
         {"QS1 health=40 over=0 paused=0"}, 40.0f},
        {"a fallen fighter stays fallen", {"QS1 health=-10 over=1 paused=0"}, {"QS1 health=0 over=1 paused=0"},
         -10.0f},
        // The local hit is this side's view; the peer's own first figure wins.
        {"a hit, then a first note at full health", {}, {"QS1 health=100 over=0 paused=0"}, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        for (const std::string& text : c.textsBefore) ASSERT_TRUE(Feed(NoteMessage(text)));
        HitFighter2();
        EXPECT_EQ(fighter2.clipIndex, static_cast<uint32_t>(CLIP_DAMAGE)) << "the hit still strikes";
        EXPECT_EQ(match.obstacles[0].positionX, FREE_SLOT) << "and spends the obstacle";
        for (const std::string& text : c.textsAfter) ASSERT_TRUE(Feed(NoteMessage(text)));
        // A second hit changes nothing a note set.
        match_test::SetFrame(match.currentTime + 0.01f, 0.01f);
        fighter2.clipIndex = CLIP_DEFAULT;
        HitFighter2();
        const float expected = peerLink.speaksNotes ? c.health : c.health - 10.0f;
        EXPECT_EQ(fighter2.health, expected);
    }
}

// ---------------------------------------------------------------------------
// Where fighter 2 is drawn: inside the walls always, and where the peer put
// it once its positions stop changing.

struct Arrival {
    float x, y;
};

class NetworkPlayMotion : public testing::Test {
protected:
    void SetUp() override { StartCase(); }
    // The match and fighter 2 at their start, the drawn place on (0.5, 0).
    void StartCase() {
        match = Match{};
        fighter2 = Fighter{};
        StartRemoteMotion(0.5f, 0.0f, 0.0f);
    }
    void TearDown() override { StopRemoteMotion(); }

    // 60 frames a second; this side sends each third frame and the answer
    // arrives three frames later, as in a steady exchange.
    void Frame(const Arrival* arrival) {
        now_ += 1.0f / 60.0f;
        if (arrival) {
            fighter2.positionX = arrival->x;
            fighter2.positionY = arrival->y;
            RemoteMotionArrived(arrival->x, arrival->y, now_);
        }
        if (frame_++ % 3 == 0) RemoteMotionSent(now_);
        StepRemoteMotion(now_, false);
        const DrawnPlace place = Fighter2DrawnPlace();
        EXPECT_TRUE(place.x >= -1.0f && place.x <= 1.0f) << "x " << place.x << " at " << now_;
        EXPECT_TRUE(place.y >= -1.0f && place.y <= 1.0f) << "y " << place.y << " at " << now_;
    }
    // The arrivals one each `every` frames, then `still` frames with the
    // last one repeated.
    void Run(const std::vector<Arrival>& arrivals, int every, int still) {
        for (const Arrival& a : arrivals) {
            Frame(&a);
            for (int i = 1; i < every; ++i) Frame(nullptr);
        }
        const Arrival last = arrivals.back();
        for (int i = 0; i < still; ++i) Frame(i % every == 0 ? &last : nullptr);
    }
    float now_ = 0;
    int frame_ = 0;
};

TEST_F(NetworkPlayMotion, TheDrawnPlaceStaysInsideTheWallsAndSettlesOnTheLastPosition) {
    auto line = [](float x0, float y0, float dx, float dy, int n) {
        std::vector<Arrival> a;
        for (int i = 0; i < n; ++i) a.push_back({x0 + dx * i, y0 + dy * i});
        return a;
    };
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
        int every;  // frames between arrivals
        Arrival settled;  // where the drawn place ends
    };
    const Case cases[] = {
        {"standing still", line(0.5f, 0.0f, 0, 0, 10), 3, {0.5f, 0.0f}},
        {"running right into the wall", line(0.0f, 0.0f, 0.1f, 0, 10), 3, {0.9f, 0.0f}},
        {"running left and down to the corner", line(0.0f, 0.0f, -0.11f, -0.11f, 10), 3, {-0.99f, -0.99f}},
        {"at the wall, then still", line(1.0f, 1.0f, 0, 0, 5), 3, {1.0f, 1.0f}},
        {"jumping across the field", {{-0.9f, 0}, {0.9f, 0}, {-0.9f, 0}, {0.9f, 0.5f}}, 3, {0.9f, 0.5f}},
        {"a stalled exchange, then a move", {{0, 0}, {0.05f, 0}, {0.6f, -0.4f}}, 40, {0.6f, -0.4f}},
        {"fast arrivals", line(-0.5f, 0.2f, 0.02f, 0, 40), 1, {0.28f, 0.2f}},
        // A peer's place outside the field is drawn at the wall.
        {"beyond the walls", {{0.9f, 0}, {3.0f, -5.0f}}, 3, {1.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        Run(c.arrivals, c.every, 240);
        const DrawnPlace place = Fighter2DrawnPlace();
        EXPECT_NEAR(place.x, c.settled.x, 1e-3f);
        EXPECT_NEAR(place.y, c.settled.y, 1e-3f);
    }
}

TEST_F(NetworkPlayMotion, NumbersThatAreNoPlaceNeverLeaveTheWalls) {
    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
    };
    const Case cases[] = {
        {"not a number", {{0.2f, 0}, {nan, nan}, {0.3f, 0.1f}}},
        {"infinite, then a place", {{0.2f, 0}, {inf, -inf}, {0.3f, 0.1f}}},
        {"the largest float", {{0.2f, 0}, {3.4e38f, -3.4e38f}, {-3.4e38f, 3.4e38f}, {0.3f, 0.1f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        Run(c.arrivals, 3, 240);
        // A real place after the nonsense: drawn there again.
        const DrawnPlace place = Fighter2DrawnPlace();
        EXPECT_NEAR(place.x, 0.3f, 1e-3f);
        EXPECT_NEAR(place.y, 0.1f, 1e-3f);
    }
}

// ---------------------------------------------------------------------------
// The drawn place against where the peer's fighter really is: a peer whose
// fighter follows a known path sends its place every `every` frames, and
// each arrives `age` frames later (a steady exchange at 60 frames a second).

struct Exchange {
    const char* what;
    int every;  // frames between two positions
    int age;    // frames a position travels
};
const Exchange kExchanges[] = {{"a quick exchange", 3, 2}, {"a 200 ms round trip", 14, 7}};

using Path = std::function<Arrival(float)>;  // the true place at a time

class RemoteMotionPath : public testing::Test {
protected:
    void SetUp() override {
        match = Match{};
        fighter2 = Fighter{};
    }
    void TearDown() override { StopRemoteMotion(); }

    // Starts as the play loop does, fighter 2 standing at (0.5, 0).
    void Start(const Exchange& exchange) {
        exchange_ = exchange;
        frame_ = 0;
        clock_ = 0;
        StartRemoteMotion(0.5f, 0.0f, 0.0f);
    }
    // One frame of this side: an arrival when one is due, then the step.
    // Returns the drawn place; *arrived tells whether a position came.
    DrawnPlace Frame(const Path& path, bool* arrived = nullptr) {
        ++frame_;
        clock_ += 1.0f / 60.0f;
        const bool due = frame_ % exchange_.every == 0 && !hold_;  // a paused peer sends nothing
        if (due) {
            const Arrival a = path(Time() - exchange_.age / 60.0f);
            RemoteMotionArrived(a.x, a.y, clock_);
            RemoteMotionSent(clock_);  // answered at once
        }
        if (arrived) *arrived = due;
        StepRemoteMotion(clock_, hold_);
        return Fighter2DrawnPlace();
    }
    void Frames(const Path& path, int n) {
        for (int i = 0; i < n; ++i) Frame(path);
    }
    // This side pauses: nothing is stepped, and the clock starts over at the
    // resume, after which this side sends its position.
    void PauseHere(float seconds) {
        paused_ += seconds;
        frame_ += static_cast<int>(seconds * 60);
        clock_ = 0.001f;
        RemoteMotionSent(clock_);
    }
    // The time on the peer's side, which no pause of this side stops.
    float Time() const { return frame_ / 60.0f; }

    Exchange exchange_{};
    int frame_ = 0;
    float clock_ = 0;   // this side's match clock
    float paused_ = 0;
    bool hold_ = false;  // the peer says it is paused
};

TEST_F(RemoteMotionPath, AFirstPositionIsDrawnWhereItSays) {
    struct Case {
        const char* what;
        Arrival first;
        Arrival drawn;
    };
    const Case cases[] = {
        {"0.75 away", {-0.1f, 0.45f}, {-0.1f, 0.45f}},
        {"0.3 away", {0.2f, 0.0f}, {0.2f, 0.0f}},
        {"just off", {0.51f, 0.0f}, {0.51f, 0.0f}},
        {"beyond the walls", {3.0f, -5.0f}, {1.0f, -1.0f}},
    };
    for (const Exchange& exchange : kExchanges) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(exchange.what) + ", " + c.what);
            Start(exchange);
            const Path still = [&](float) { return c.first; };
            bool arrived = false;
            DrawnPlace place{};
            while (!arrived) place = Frame(still, &arrived);
            EXPECT_EQ(place.x, c.drawn.x);
            EXPECT_EQ(place.y, c.drawn.y);
            // And it stays there: a fighter that stands is drawn standing.
            float moved = 0;
            for (int i = 0; i < 60; ++i) {
                place = Frame(still);
                moved = std::fmax(moved, std::hypot(place.x - c.drawn.x, place.y - c.drawn.y));
            }
            EXPECT_EQ(moved, 0.0f);
        }
    }
}

TEST_F(RemoteMotionPath, AfterAPauseTheDrawnPlaceStartsAtTheReceivedOne) {
    // The fighter runs right at 0.6 units/s, turning back at the walls.
    const Path running = [](float t) {
        float x = std::fmod(-0.9f + 0.6f * t + 100.0f * 3.6f, 3.6f);  // 0 .. 3.6
        x = x < 1.8f ? -0.9f + x : 2.7f - x;
        return Arrival{x, 0.1f};
    };
    struct Case {
        const char* what;
        bool ownPause;   // this side pauses (else the peer says it is paused)
        float seconds;   // how long
    };
    const Case cases[] = {
        {"this side paused for a second", true, 1.0f},
        {"this side paused for a tenth of a second", true, 0.1f},
        {"the peer paused for a second", false, 1.0f},
    };
    for (const Exchange& exchange : kExchanges) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(exchange.what) + ", " + c.what);
            Start(exchange);
            Frames(running, 90);
            // The peer's fighter stands while the peer is paused; while this
            // side is, it runs on unseen.
            Path path = running;
            if (c.ownPause) {
                PauseHere(c.seconds);
            } else {
                const float from = Time(), to = Time() + c.seconds;
                path = [=](float t) { return running(t < from ? t : (t < to ? from : t - c.seconds)); };
                const DrawnPlace before = Frame(path);
                hold_ = true;
                float moved = 0;
                for (int i = 0; i < c.seconds * 60; ++i) {
                    const DrawnPlace place = Frame(path);
                    moved = std::fmax(moved, std::hypot(place.x - before.x, place.y - before.y));
                }
                EXPECT_EQ(moved, 0.0f) << "held where it was drawn";
                hold_ = false;
            }
            bool arrived = false;
            DrawnPlace place{};
            while (!arrived) place = Frame(path, &arrived);
            const Arrival received = path(Time() - exchange.age / 60.0f);
            EXPECT_EQ(place.x, received.x);
            EXPECT_EQ(place.y, received.y);
            // From there it follows the fighter, never further off than the
            // fighter runs in two of its exchanges (a dead reckoning that
            // took the pause for motion ran off by far more).
            float off = 0;
            for (int i = 0; i < 60; ++i) {
                place = Frame(path);
                const Arrival truth = path(Time());
                off = std::fmax(off, std::hypot(place.x - truth.x, place.y - truth.y));
            }
            EXPECT_LT(off, 0.6f * 2 * (exchange.every + exchange.age) / 60.0f);
        }
    }
}

TEST_F(RemoteMotionPath, AJumpIsNeverOvershotByMoreThanItsLength) {
    struct Case {
        const char* what;
        Arrival jump;        // added to the place at once
        Arrival velocity;    // units/s, before and after
        float allowed;       // the largest overshoot, as a share of the jump
    };
    const Case cases[] = {
        // A small jump is as a tap: it may be followed, but not past its length.
        {"a small jump from a stand", {0.05f, 0}, {0, 0}, 1.0f},
        {"a small jump up while running right", {0, 0.05f}, {0.3f, 0}, 1.0f},
        // No tap moves a fighter so far in a step: drawn going there and stopping.
        {"a jump of 0.3 from a stand", {0.3f, 0}, {0, 0}, 0.03f},
        {"a jump of 0.3 back and down", {-0.2f, -0.22f}, {0, 0}, 0.03f},
        {"a jump of 0.6 from a stand", {-0.6f, 0}, {0, 0}, 0.03f},
        {"a jump of 0.3 along the run", {0.3f, 0}, {0.2f, 0}, 0.03f},
    };
    for (const Exchange& exchange : kExchanges) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(exchange.what) + ", " + c.what);
            Start(exchange);
            const float at = 1.5f;
            const Path path = [&](float t) {
                const Arrival base{-0.3f + c.velocity.x * t, 0.1f + c.velocity.y * t};
                return t < at ? base : Arrival{base.x + c.jump.x, base.y + c.jump.y};
            };
            while (Time() < at) Frame(path);
            const float length = std::hypot(c.jump.x, c.jump.y);
            float overshoot = 0;
            for (int i = 0; i < 90; ++i) {
                const DrawnPlace place = Frame(path);
                const Arrival truth = path(Time());
                overshoot = std::fmax(overshoot, ((place.x - truth.x) * c.jump.x + (place.y - truth.y) * c.jump.y) / length);
            }
            EXPECT_LE(overshoot, c.allowed * length);
            const DrawnPlace place = Frame(path);
            const Arrival truth = path(Time());
            EXPECT_LT(std::hypot(place.x - truth.x, place.y - truth.y), 0.02f) << "caught up with it";
        }
    }
}

}  // namespace

namespace {

// A client's hello with the shared match's offer beside its name and character.
Bytes OfferingHello(const std::string& offer) {
    return Message({TextRecord(RECORD_NAME, "peer"), TextRecord(RECORD_CHARACTER, "Ken"),
                    TextRecord(RECORD_TEXT, offer)});
}

const char* const kOffer =
    "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=0 char=0000000000000001 nonce=0000000000000002";

}  // namespace

TEST_F(NetworkPlayLoop, AServerAnswersAnOfferItCannotShareAsAPlainHello) {
    // Whatever the client offers, and whether netplay.ini wants the shared
    // match or not: the same bytes go out as to a plain hello, and the plain
    // exchange runs.
    const std::vector<Read> reads = {Data(PositionMessage(0.25f, 0.5f)), Empty(), Empty()};
    Play(reads, 10);
    const Bytes plain = StubSentBytes();
    ASSERT_FALSE(plain.empty());
    const struct {
        const char* what;
        Bytes hello;
        const char* netplay;
    } cases[] = {
        {"an offer", OfferingHello(kOffer), nullptr},
        {"an offer, ROLLBACK=no here", OfferingHello(kOffer), "ROLLBACK=no\r\n"},
        {"a spoilt offer", OfferingHello(std::string(kOffer) + " extra"), nullptr},
        {"a text that only starts like one", OfferingHello("QSR1"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        if (c.netplay) Write("netplay.ini", c.netplay);
        PlayAfter({Data(c.hello), Empty()}, reads, 10);
        EXPECT_EQ(ShownBoxes(), "");
        EXPECT_EQ(StubSentBytes(), plain);
        EXPECT_FLOAT_EQ(fighter2.positionX, -0.25f);
        bool noDelay = false;
        for (const StubCall& call : Stub().calls) noDelay |= call.op == "SetNoDelay";
        EXPECT_FALSE(noDelay) << "the plain exchange keeps the socket as it was";
    }
}

TEST_F(NetworkPlayLoop, ANetplayFileWithAWordItDoesNotKnowStopsTheStart) {
    Write("netplay.ini", "ROLLBACK=yes\r\nDELAY=2\r\n");
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(ShownBoxes(),
              "netplay.ini: netplay.ini, line 2: unknown word \"DELAY\" (the keys are ROLLBACK, "
              "INPUTDELAY and UDP)\n");
    EXPECT_TRUE(StubSentBytes().empty());
}

namespace {

// The server's hello as it went out, and the text of its accept ("" for none).
std::string AcceptSent() {
    const Bytes sent = StubSentBytes();
    if (sent.size() < 4) return "";
    const size_t length = sent[0] | (sent[1] << 8);
    const int count = sent[2] | (sent[3] << 8);
    size_t at = 4;
    for (int i = 0; i < count && at + 3 <= length; ++i) {
        const size_t size = sent[at + 1] | (sent[at + 2] << 8);
        if (sent[at] == RECORD_TEXT) return std::string(sent.begin() + at + 3, sent.begin() + at + size);
        at += size;
    }
    return "";
}

// An offer from a client holding this Ken, as the server loads it here.
std::string OfferForKen() {
    Character ken;
    EXPECT_TRUE(LoadCharacter("Ken", &ken, false));
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(HashPackSimData(ken)));
    ReleaseCharacter(&ken);
    return "QSR1 offer rules=" + std::to_string(SIM_RULES_VERSION) +
           " hz=60 delay=3 window=8 udp=0 char=" + hash + " nonce=0000000000000002";
}

bool Called(const char* op) {
    for (const StubCall& call : Stub().calls)
        if (call.op == op) return true;
    return false;
}

}  // namespace

TEST_F(NetworkPlayLoop, AServerAcceptsAnOfferForTheSamePackAndTakesTheClientsWord) {
    // The client refuses after all: its QSR1 no and its first position come
    // together, and the server answers the position as the plain exchange does.
    const std::string offer = OfferForKen();
    const Bytes refusal = Concat(NoteMessage("QSR1 no reason=pack"), PositionMessage(0.25f, 0.5f));
    PlayAfter({Data(OfferingHello(offer)), Empty(), Data(refusal)}, {Empty(), Empty()}, 10);
    EXPECT_EQ(ShownBoxes(), "");
    RbAccept accept;
    const std::string text = AcceptSent();
    ASSERT_TRUE(ParseRbAccept(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &accept)) << text;
    EXPECT_EQ(accept.delay, 3u) << "the larger of both delays";
    EXPECT_EQ(accept.udpPort, 0) << "no side channel was offered";
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.25f);
    const std::vector<int> lengths = SentLengths();
    ASSERT_GE(lengths.size(), 2u);
    EXPECT_EQ(lengths[1], POSITION_MESSAGE_SIZE) << "the client's first position is answered at once";
    EXPECT_FALSE(Called("SetNoDelay"));
    bool traced = false;
    for (const StubTrace& t : Stub().traces) traced |= t.text == "shared match refused by the client: pack";
    EXPECT_TRUE(traced);
}

TEST_F(NetworkPlayLoop, AClientsGoStartsTheSharedMatchAndItsSilenceEndsIt) {
    // After QSR1 go the socket sends at once (TCP_NODELAY), the server
    // probes the round trip with a record of its own; a client that then
    // says nothing for 3 s is a lost connection, and the match goes on here.
    const std::string offer = OfferForKen();
    PlayAfter({Data(OfferingHello(offer)), Empty(), Data(NoteMessage("QSR1 go"))}, {}, 400);
    EXPECT_TRUE(Called("SetNoDelay"));
    const Bytes sent = StubSentBytes();
    const size_t hello = sent[0] | (sent[1] << 8);
    ASSERT_GT(sent.size(), hello + 4 + 4);
    EXPECT_EQ(sent[hello + 4], RECORD_ROLLBACK) << "a record of the shared match follows the hello";
    EXPECT_EQ(ShownBoxes(), "FATAL NETWORK ERROR: Could not receive data from the remote host\n");
}

namespace {

// One message of the shared match holding one record made by `encode`.
template <typename Encode>
Bytes RbMessage(Encode encode) {
    uint8_t record[RB_MAX_INPUT_RECORD];
    const int n = encode(record, static_cast<int>(sizeof record));
    return Message({Bytes(record, record + n)});
}

// What a client that holds no input yet says every pass: its (empty) inputs.
Bytes KeepAlive() {
    return RbMessage([](uint8_t* at, int room) { return EncodeRbInput(RbInputMsg{}, at, room); });
}

// The records the server sent after its hello, by kind, and the state its
// STATE pieces carried (empty when none came whole).
struct SentRecords {
    std::vector<RbKind> kinds;
    std::vector<uint8_t> state;
    uint32_t stateFrame = 0;
};
SentRecords RecordsSent() {
    SentRecords out;
    const Bytes sent = StubSentBytes();
    const size_t hello = sent[0] | (sent[1] << 8);
    RbStreamReader reader;
    RbStateAssembler assembler;
    reader.Feed(sent.data() + hello, sent.size() - hello, [&](const RbRecord& r) {
        out.kinds.push_back(r.kind);
        RbStateMsg state;
        if (r.kind == RbKind::State && assembler.Add(r.state) && assembler.TakeComplete(&state)) {
            out.state = state.canonicalState;
            out.stateFrame = state.frame;
        }
        return true;
    });
    return out;
}

bool Traced(const std::string& start) {
    for (const StubTrace& t : Stub().traces)
        if (t.text.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

TEST_F(NetworkPlayLoop, AClientsMismatchIsMendedOnceFromTheServersStateAndASecondEndsTheMatch) {
    // A client that keeps talking, says its state at frame 0 hashes otherwise
    // than the server's, and asks for the server's state; in the second case
    // it disagrees again at once. The first mismatch is traced and its state
    // kept, a STATE goes out that the step can take, and the match goes on
    // until the client falls silent; the second is a lost connection there
    // and then: the FATAL NETWORK ERROR box and the local match.
    const RbChecksumMsg wrong{0, 1};
    const Bytes checksum = RbMessage([&](uint8_t* at, int room) { return EncodeRbChecksum(wrong, at, room); });
    const Bytes desync =
        RbMessage([&](uint8_t* at, int room) { return EncodeRbDesync(RbDesyncMsg{0, 1}, at, room); });
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "a second mismatch" : "one mismatch");
        StartCase();
        std::vector<Read> reads;
        for (int pass = 0; pass < 250; ++pass) {
            reads.push_back(Data(KeepAlive()));
            if (pass == 80) reads.push_back(Data(checksum));
            if (pass == 90) reads.push_back(Data(desync));
            if (again && pass == 120) reads.push_back(Data(checksum));
            reads.push_back(Empty());
        }
        testing::internal::CaptureStderr();
        const RunRecord run =
            PlayAfter({Data(OfferingHello(OfferForKen())), Empty(), Data(NoteMessage("QSR1 go"))}, reads, 1200);
        // The local match goes on from the shared match's state, and its
        // journal from there.
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("does not replay"), std::string::npos);
        EXPECT_TRUE(Traced("desync at frame 0: this side's hash "));
        EXPECT_TRUE(fs::exists("Replays/desync-server-0.state"));
        const SentRecords sent = RecordsSent();
        ASSERT_FALSE(sent.state.empty()) << "the server's STATE";
        SimState state;
        EXPECT_TRUE(ReadSimState(sent.state.data(), sent.state.size(), state));
        EXPECT_EQ(sent.stateFrame, 0u) << "no client input came: frame 0 is all that is confirmed";
        EXPECT_EQ(ShownBoxes(), "FATAL NETWORK ERROR: Could not receive data from the remote host\n");
        if (again) {
            EXPECT_LT(run.boxAt - run.lastDataAt, 0.5) << "lost at the second mismatch";
        } else {
            // The match went on to the end of the client's talk, and was
            // lost only to its silence after.
            EXPECT_GE(run.boxAt - run.lastDataAt, 3.0);
            const auto state = std::find(sent.kinds.begin(), sent.kinds.end(), RbKind::State);
            EXPECT_GT(std::count(state, sent.kinds.end(), RbKind::Input), 100) << "ticks after the resync";
        }
    }
}

TEST_F(NetworkPlayLoop, NoDatagramThroughTheSideChannelLeavesTheMatchOnTcpInSilence) {
    // The client offers the side channel and the server opens it, but not
    // one datagram comes through (a network that drops them all): after 3 s
    // the server gives it up without a word to the player, and the match
    // goes on over TCP until the client falls silent.
    Stub().datagramsLost = true;
    const std::string trace = (fs::current_path() / "net-trace.txt").string();
    Stub().environment["QUELM_NET_TRACE"] = trace;
    std::string offer = OfferForKen();
    offer.replace(offer.find(" udp=0 "), 7, " udp=1 ");
    std::vector<Read> reads;
    for (int pass = 0; pass < 300; ++pass) {
        reads.push_back(Data(KeepAlive()));
        reads.push_back(Empty());
    }
    const RunRecord run =
        PlayAfter({Data(OfferingHello(offer)), Empty(), Data(NoteMessage("QSR1 go"))}, reads, 1400);
    RbAccept accept;
    const std::string text = AcceptSent();
    ASSERT_TRUE(ParseRbAccept(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &accept)) << text;
    EXPECT_EQ(accept.udpPort, 4999) << "the side channel was agreed";

    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const auto givenUp = std::find(lines.begin(), lines.end(), "# datagrams: none came through, TCP alone");
    ASSERT_NE(givenUp, lines.end());
    const auto presents = std::count_if(givenUp, lines.end(), [](const std::string& l) { return l.rfind("t=", 0) == 0; });
    EXPECT_GT(presents, 50) << "the match went on after";
    EXPECT_GE(run.boxAt - run.lastDataAt, 3.0) << "and was lost only to the client's silence";
    EXPECT_EQ(ShownBoxes(), "FATAL NETWORK ERROR: Could not receive data from the remote host\n");
}

TEST_F(NetworkPlayLoop, StartNamesTheDelayBothSidesPlay) {
    // A client on a fixed delay gets it back in START; one on auto gets
    // what the round trip calls for, and a probe never answered (this
    // client does not answer it) calls for the most.
    struct Case {
        const char* delay;
        uint8_t started;
    };
    for (const Case& c : {Case{"3", 3}, Case{"auto", 8}}) {
        SCOPED_TRACE(c.delay);
        StartCase();
        std::string offer = OfferForKen();
        offer.replace(offer.find(" delay=3 "), 9, std::string(" delay=") + c.delay + " ");
        std::vector<Read> reads;
        for (int pass = 0; pass < 60; ++pass) {
            reads.push_back(Data(KeepAlive()));
            reads.push_back(Empty());
        }
        PlayAfter({Data(OfferingHello(offer)), Empty(), Data(NoteMessage("QSR1 go"))}, reads, 300);
        const Bytes sent = StubSentBytes();
        const size_t hello = sent[0] | (sent[1] << 8);
        RbStreamReader reader;
        int starts = 0;
        reader.Feed(sent.data() + hello, sent.size() - hello, [&](const RbRecord& r) {
            if (r.kind == RbKind::Start) {
                ++starts;
                EXPECT_EQ(r.start.delay, c.started);
                EXPECT_EQ(r.start.frame, 0u);
            }
            return true;
        });
        EXPECT_EQ(starts, 1);
    }
}
