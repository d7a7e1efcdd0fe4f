// Connection setup over real loopback sockets: the start operations' host name
// forms, both handshakes against a raw peer played by the test, a hostile
// client that the server must drop, and CloseNetwork ending a pending accept
// or connect.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "characters/characters.h"
#include "match/match_state.h"
#include "network/network.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/pause.h"
#include "shell/errors.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int WAIT_MS = 4000;  // longest any step of a handshake may take here

// A character with one default clip and no sound or textures.
const char* const kCharacterFile =
    "1\nATTACK=0\nDEATH=0\nDAMAGE=0\nTAUNT=0\n"
    "STAND { FILE=\"stand\" AMOUNT=1 LOOPTIMES=INF SPEED=0.1 PHYSICS 0 0 1 1 0 0 1 1 }\n";

// A TCP socket on 127.0.0.1 bound to a free port. Not listening, it refuses
// connections; listening, it plays the server.
struct LoopbackPort {
    int fd = -1;
    uint16_t port = 0;
    LoopbackPort() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        socklen_t length = sizeof(sa);
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
        port = ntohs(sa.sin_port);
    }
    ~LoopbackPort() {
        if (fd >= 0) close(fd);
    }
};

// A free port for the game's server to take (released again at once).
uint16_t FreePort() {
    LoopbackPort probe;
    return probe.port;
}

int ConnectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads exactly n bytes, or fewer when the peer closes or WAIT_MS pass.
Bytes ReadBytes(int fd, size_t n) {
    Bytes got;
    auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (got.size() < n && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        uint8_t buffer[2048];
        ssize_t r = recv(fd, buffer, std::min(sizeof(buffer), n - got.size()), 0);
        if (r <= 0) break;
        got.insert(got.end(), buffer, buffer + r);
    }
    return got;
}

// True when the peer closed (or reset) the connection within WAIT_MS;
// whatever it sent before is read and dropped.
bool PeerDropsUs(int fd) {
    auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        uint8_t buffer[2048];
        ssize_t r = recv(fd, buffer, sizeof(buffer), 0);
        if (r <= 0) return true;
    }
    return false;
}

void SendBytes(int fd, const Bytes& bytes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

Bytes Hello(const char* name, const char* character) {
    uint8_t out[HELLO_BUFFER_SIZE];
    int length = BuildHelloMessage(out, HELLO_BUFFER_SIZE, name, character, nullptr, nullptr, nullptr);
    return Bytes(out, out + length);
}

Bytes Position(uint32_t clip, float x, float y) {
    uint8_t out[POSITION_MESSAGE_SIZE];
    BuildPositionMessage(out, clip, x, y);
    return Bytes(out, out + POSITION_MESSAGE_SIZE);
}

bool WaitForConnectionDone() {
    for (int i = 0; i < WAIT_MS / 10; ++i) {
        if (connectionDone.load(std::memory_order_acquire)) return true;
        PlatSleep(10);
    }
    return false;
}

// A run folder with the character "Ken", the network state at its start-up
// values and fighter 2 waiting with the placeholder.
class NetworkConnection : public ::testing::Test {
protected:
    void SetUp() override { StartCase(); }
    // A fresh run folder and network state (the cases of one test each get one).
    void StartCase() {
        ASSERT_TRUE(folder_.Enter("quelm-net"));
        std::filesystem::create_directories(std::filesystem::path("Characters") / "Ken");
        std::ofstream(std::filesystem::path("Characters") / "Ken" / "player.ini") << kCharacterFile;

        SetNetworkStartupValues();
        fighter1 = Fighter{};
        fighter2 = Fighter{};
        fighter2.facingLeft = true;
        GivePlaceholderCharacter(&fighter2);
        match.fighter2Active = false;
        StartClock();
        paused = 0;
        settings.playSound = 0;
        settings.player1Character = "Ken";
        settings.hasPlayerName = true;
        settings.playerName = "me";
        settings.localPort = FreePort();
    }
    void TearDown() override { EndCase(); }
    void EndCase() {
        CloseNetwork();
        // A character the handshake loaded.
        ReleaseCharacter(&peerLink.character);
        match.fighter2Active = false;
        for (int fd : opened_) close(fd);
        opened_.clear();
        folder_.Leave();
    }
    int Keep(int fd) {
        if (fd >= 0) opened_.push_back(fd);
        return fd;
    }

    RunFolder folder_;
    std::vector<int> opened_;
};

}  // namespace

TEST_F(NetworkConnection, ServerNameFormsTakeTheirPathsAndCodes) {
    LoopbackPort refusing;  // the client threads' connects fail at once
    struct Case {
        const char* name;
        bool started;
        ErrorCode error;
        uint32_t address;
    } cases[] = {
        {"127.0.0.1", true, 0, 0x7F000001},
        {"localhost", true, 0, 0x7F000001},
        {"127.0.0", true, 0, 0x7F000000},  // two dots: a name, which the resolver reads as 127.0.0.0
        {"255.255.255.255", false, 21, 0},
        {"256.1.1.1", false, 21, 0},
        {"127.0.0.1a.invalid", false, 22, 0},  // letters: a name, and this one never resolves
        {"quelm.invalid", false, 22, 0},
        {"", true, 0, 0x7F000001},  // no name: this machine
    };
    for (const Case& c : cases) {
        SetNetworkStartupValues();
        netError = 99;
        EXPECT_EQ(StartClient(c.name, refusing.port), c.started) << c.name;
        EXPECT_EQ(netError, c.error) << c.name;
        if (c.started) {
            EXPECT_EQ(network.peerAddress, c.address) << c.name;
            EXPECT_EQ(network.peerPort, refusing.port) << c.name;
        }
        CloseNetwork();
        EXPECT_EQ(network.peerSocket, PLAT_INVALID_SOCKET) << c.name;
        EXPECT_FALSE(network.socketsStarted) << c.name;
    }
}

TEST_F(NetworkConnection, ServerBindFailsWhilePortIsTaken) {
    LoopbackPort taken;
    ASSERT_EQ(listen(taken.fd, 1), 0);
    settings.localPort = taken.port;
    EXPECT_FALSE(StartServer());
    EXPECT_EQ(netError, 18);
    EXPECT_EQ(connectionDone.load(), 0);  // no thread was started to finish
}

TEST_F(NetworkConnection, ServerHandshakeLoadsTheClientsCharacterAndThenPlays) {
    ASSERT_TRUE(StartServer());
    int client = Keep(ConnectTo(settings.localPort));
    ASSERT_GE(client, 0);
    // The client's hello carries a pause as well: met on the connection
    // thread, it must reach the game only through the main thread.
    Bytes hello = Hello("cli", "Ken");
    hello.insert(hello.end(), {RECORD_PAUSE, 1});
    hello[0] = static_cast<uint8_t>(hello.size());
    hello[2] = 3;
    SendBytes(client, hello);
    EXPECT_EQ(ReadBytes(client, Hello("me", "Ken").size()), Hello("me", "Ken"));

    ASSERT_TRUE(WaitForConnectionDone());
    EXPECT_EQ(paused, 0);
    CompleteHandshake();
    EXPECT_EQ(paused, 1);
    ASSERT_TRUE(match.fighter2Active);
    EXPECT_STREQ(peerLink.peerName, "cli");
    EXPECT_EQ(fighter2.character, &peerLink.character);
    ASSERT_NE(ClipOf(fighter2, 0), nullptr);
    EXPECT_EQ(fighter2.currentBox, ClipOf(fighter2, 0)->mirroredBoxes.data());
    EXPECT_EQ(network.listenSocket, PLAT_INVALID_SOCKET);

    // No second peer: the listening socket is gone.
    EXPECT_LT(Keep(ConnectTo(settings.localPort)), 0);

    // The play exchange: a position in, fighter 1's out.
    SendBytes(client, Position(0, 0.25f, -0.5f));
    int arrived = 0;
    for (int i = 0; i < 200 && !arrived; ++i) {
        ASSERT_TRUE(ReceiveMessages(nullptr, &arrived));
        if (!arrived) PlatSleep(10);
    }
    ASSERT_EQ(arrived, 1);
    EXPECT_FLOAT_EQ(fighter2.positionX, -0.25f);
    EXPECT_FLOAT_EQ(fighter2.positionY, -0.5f);
    ASSERT_TRUE(SendPositionAndNote(0, -0.5f, 0.0f, OwnNote()));
    EXPECT_EQ(ReadBytes(client, POSITION_MESSAGE_SIZE), Position(0, -0.5f, 0.0f));

    CloseNetwork();
    EXPECT_TRUE(PeerDropsUs(client));
}

TEST_F(NetworkConnection, ClientHandshakeEndsWithTheFirstPosition) {
    LoopbackPort server;
    ASSERT_EQ(listen(server.fd, 1), 0);
    settings.hasPlayerName = false;  // a hello without a name record
    fighter1.clipIndex = 0;
    fighter1.positionX = -0.5f;
    fighter1.positionY = 0.25f;
    ASSERT_TRUE(StartClient("127.0.0.1", server.port));

    pollfd p{server.fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, WAIT_MS), 1);
    int peer = Keep(accept(server.fd, nullptr, nullptr));
    ASSERT_GE(peer, 0);
    // The hello: the character record, then the offer of the shared match
    // as a text record, which a plain server only stores.
    const Bytes plain = Hello(nullptr, "Ken");
    const Bytes header = ReadBytes(peer, 4);
    ASSERT_EQ(header.size(), 4u);
    const int length = header[0] | (header[1] << 8);
    EXPECT_EQ(header[2], 2);  // two records
    const Bytes rest = ReadBytes(peer, static_cast<size_t>(length) - 4);
    ASSERT_GT(rest.size(), plain.size() - 4 + 3);
    EXPECT_TRUE(std::equal(plain.begin() + 4, plain.end(), rest.begin()));
    const size_t text = plain.size() - 4;
    EXPECT_EQ(rest[text], RECORD_TEXT);
    EXPECT_EQ(static_cast<size_t>(rest[text + 1] | (rest[text + 2] << 8)), rest.size() - text);
    RbOffer offer;
    EXPECT_TRUE(ParseRbOffer(rest.data() + text + 3, rest.size() - text - 3, &offer));
    EXPECT_EQ(offer.charHash, HashPackSimData(roster.player1));
    SendBytes(peer, Hello("srv", "Ken"));

    ASSERT_TRUE(WaitForConnectionDone());
    CompleteHandshake();
    EXPECT_TRUE(match.fighter2Active);
    EXPECT_STREQ(peerLink.peerName, "srv");
    // A plain server's hello: the first position as always, nothing before it.
    EXPECT_EQ(ReadBytes(peer, POSITION_MESSAGE_SIZE), Position(0, -0.5f, 0.25f));
}

TEST_F(NetworkConnection, AHelloTheOfferWouldTakePastTheMessageLimitGoesWithoutIt) {
    // A name that leaves room for the hello, not for the offer beside it.
    LoopbackPort server;
    ASSERT_EQ(listen(server.fd, 1), 0);
    settings.hasPlayerName = true;
    settings.playerName = std::string(950, 'n');
    ASSERT_TRUE(StartClient("127.0.0.1", server.port));
    pollfd p{server.fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, WAIT_MS), 1);
    int peer = Keep(accept(server.fd, nullptr, nullptr));
    ASSERT_GE(peer, 0);
    const Bytes plain = Hello(settings.playerName.c_str(), "Ken");
    ASSERT_LE(plain.size(), static_cast<size_t>(MAX_MESSAGE_SIZE));
    EXPECT_EQ(ReadBytes(peer, plain.size()), plain);
    SendBytes(peer, Hello("srv", "Ken"));
    ASSERT_TRUE(WaitForConnectionDone());
    CompleteHandshake();
    EXPECT_TRUE(match.fighter2Active);
    EXPECT_EQ(ReadBytes(peer, POSITION_MESSAGE_SIZE), Position(0, fighter1.positionX, fighter1.positionY));
}

TEST_F(NetworkConnection, ClientWithNobodyListeningFails) {
    LoopbackPort refusing;
    ASSERT_TRUE(StartClient("127.0.0.1", refusing.port));
    ASSERT_TRUE(WaitForConnectionDone());
    CompleteHandshake();
    EXPECT_FALSE(match.fighter2Active);
    EXPECT_EQ(network.peerSocket, PLAT_INVALID_SOCKET);
}

TEST_F(NetworkConnection, ServerDropsAHostileOrUselessClient) {
    std::mt19937 random(12345);
    Bytes noise(4096);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    Bytes flood;
    while (flood.size() < 200000) {
        Bytes m = Position(static_cast<uint32_t>(random()), 1e30f, -1e30f);
        flood.insert(flood.end(), m.begin(), m.end());
    }
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"silent for the 25 polls", {}},
        {"length 1025", {0x01, 0x04, 0x00, 0x00}},
        {"length 2", {0x02, 0x00, 0x00, 0x00}},
        {"count that cannot fit", {0x06, 0x00, 0x7F, 0x00, 0x20, 0x01}},
        {"name running past its message", {0x08, 0x00, 0x01, 0x00, 0x01, 0xFF, 0x00, 'a'}},
        {"random bytes", noise},
        {"a flood of positions and no character", flood},
        {"unsafe character name", Hello("x", "..\\..\\Media")},
        {"character that is not there", Hello("x", "Nobody")},
    };
    bool first = true;
    for (const Case& c : cases) {
        if (!first) StartCase();
        first = false;
        ASSERT_TRUE(StartServer()) << c.what;
        int client = Keep(ConnectTo(settings.localPort));
        ASSERT_GE(client, 0) << c.what;
        // As much of it as the socket takes.
        size_t sent = 0;
        for (int i = 0; i < 1000 && sent < c.bytes.size(); ++i) {
            ssize_t r = send(client, c.bytes.data() + sent, c.bytes.size() - sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (r <= 0) break;
            sent += static_cast<size_t>(r);
        }
        EXPECT_TRUE(PeerDropsUs(client)) << c.what;
        ASSERT_TRUE(WaitForConnectionDone()) << c.what;
        CompleteHandshake();
        EXPECT_FALSE(match.fighter2Active) << c.what;
        EXPECT_EQ(network.peerSocket, PLAT_INVALID_SOCKET) << c.what;
        EndCase();
    }
}

TEST_F(NetworkConnection, AClientThatSaysHelloAndClosesAtOnceStillCompletesTheHandshake) {
    // The hello and the close reach the server's poll together or apart,
    // as the machine schedules it: either way the hello counts, and the
    // play loop is the one to find the connection gone.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            EndCase();
            StartCase();
        }
        ASSERT_TRUE(StartServer());
        int client = ConnectTo(settings.localPort);
        ASSERT_GE(client, 0);
        SendBytes(client, Hello("cli", "Ken"));
        close(client);
        ASSERT_TRUE(WaitForConnectionDone());
        CompleteHandshake();
        EXPECT_TRUE(match.fighter2Active);
        EXPECT_STREQ(peerLink.peerName, "cli");
        EXPECT_FALSE(ReceiveMessages(nullptr, nullptr));
    }
}

// CloseNetwork must not wait for a peer that never comes. The bound is far
// below what a stuck connect would take (the platform gives up after 21 s).
TEST_F(NetworkConnection, CloseNetworkEndsAPendingAcceptOrConnectAtOnce) {
    ASSERT_TRUE(StartServer());
    PlatSleep(50);
    auto start = Clock::now();
    CloseNetwork();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(connectionDone.load(), 1);
    EXPECT_EQ(network.listenSocket, PLAT_INVALID_SOCKET);

    // A listener whose accept queue is full drops further SYNs, so the
    // client's connect hangs until it is shut down.
    SetNetworkStartupValues();
    LoopbackPort full;
    ASSERT_EQ(listen(full.fd, 0), 0);
    for (int i = 0; i < 2; ++i) {
        int filler = Keep(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(full.port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(filler, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    }
    PlatSleep(50);
    ASSERT_TRUE(StartClient("127.0.0.1", full.port));
    PlatSleep(200);
    EXPECT_EQ(connectionDone.load(), 0);  // still connecting
    start = Clock::now();
    CloseNetwork();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(connectionDone.load(), 1);
    EXPECT_EQ(network.peerSocket, PLAT_INVALID_SOCKET);
}
