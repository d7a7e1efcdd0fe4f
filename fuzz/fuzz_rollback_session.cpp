// A hostile peer against one rollback session on the match's own step: the
// bytes are a script of what the peer sends (inputs, checksums, DESYNC,
// STATE, END) between this side's ticks. Checks what the session sends back
// after every message.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "match/sim.h"
#include "network/net_trace.h"
#include "network/rollback_session.h"
#include "network/sim_rollback_game.h"

namespace {

// A failed check traps, which ends the process at once, so the fuzzer keeps the script that led
// there.
void Check(bool holds) {
    if (!holds) __builtin_trap();
}

// Hands out the script front to back. Past the end it gives zero bytes instead of failing, so a
// message cut short is still built whole and no caller has to test the size left.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    // Lowest byte first: 0x34 then 0x12 gives 0x1234. At most 8 bytes may be asked for, since a
    // ninth would shift by 64 bits.
    uint64_t Take(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(at < size ? data[at++] : 0) << (8 * i);
        return v;
    }
    SimInput Input() {
        uint8_t bytes[SIM_INPUT_BYTES];
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(Take(1));
        return ReadSimInput(bytes);
    }
};

}  // namespace

// Four bytes set up the run: two for the game, one for the player, one for the session's last
// argument (0 to 9). Each later pass takes at least its choice byte, so the loop ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    SimConfig config;
    config.gravity = 2.45f;
    config.airControl = 0.5f;
    config.playMode = PLAYMODE_LOCAL;
    config.rules = SIM_RULES_SHARED;
    SimRollbackGame game(config, in.Take(2));
    int player = static_cast<int>(in.Take(1) & 1);
    RollbackSession session(game, player, static_cast<int>(in.Take(1) % 10));
    uint32_t lastFrame = 0;
    while (in.More()) {
        switch (in.Take(1) % 7) {
        case 0: {
            session.AdvanceFrame(in.Input());
            break;
        }
        case 1: {
            RbInputMsg msg;
            // Frames near this side's own, mostly, so that some are taken.
            uint32_t base = session.CurrentFrame();
            // The top bit of one byte chooses between four raw bytes and a near frame, base - 16
            // to base + 31. With base 100 that is 84 to 131; with base 5 the lowest wraps round to
            // 4294967285, which tests huge frame numbers too.
            msg.firstFrame = (in.Take(1) & 0x80) ? static_cast<uint32_t>(in.Take(4)) : base - 16 + static_cast<uint32_t>(in.Take(1) % 48);
            msg.ackFrame = (in.Take(1) & 0x80) ? static_cast<uint32_t>(in.Take(4)) : base + static_cast<uint32_t>(in.Take(1) % 16) - 8;
            msg.frameAdvantage = static_cast<int8_t>(in.Take(1));
            msg.count = static_cast<uint8_t>(in.Take(1) % 40);
            // Filled to the end whatever count says, as count is drawn separately and may be
            // anything from 0 to 39.
            for (int i = 0; i < ROLLBACK_MAX_INPUTS; ++i) msg.inputs[i] = in.Input();
            session.ReceiveInput(msg);
            break;
        }
        case 2: {
            RbChecksumMsg msg;
            msg.frame = static_cast<uint32_t>(in.Take(1)) * ROLLBACK_CHECK_INTERVAL;
            msg.hash = in.Take(8);
            session.ReceiveChecksum(msg);
            break;
        }
        case 3: {
            RbDesyncMsg msg{static_cast<uint32_t>(in.Take(4)), in.Take(8)};
            // A true result means the peer is owed a state, so one must be there to make, and at
            // full size.
            if (session.ReceiveDesync(msg)) {
                RbStateMsg state;
                Check(session.MakeState(state));
                Check(state.canonicalState.size() == SimStateBytes());
            }
            break;
        }
        case 4: {
            RbStateMsg msg;
            msg.frame = session.CurrentFrame() - 20 + static_cast<uint32_t>(in.Take(1) % 40);
            if (in.Take(1) & 1) {
                // A true state with a few bytes changed.
                std::vector<uint8_t> own;
                game.WriteState(own);
                msg.canonicalState = own;
                // Up to three bytes are changed. The right side of the assignment is evaluated
                // first, so the script holds the XOR byte before the two bytes of its position.
                // The empty test guards the modulo.
                for (int i = static_cast<int>(in.Take(1) % 4); i > 0 && !own.empty(); --i)
                    msg.canonicalState[in.Take(2) % own.size()] ^= static_cast<uint8_t>(in.Take(1));
            } else {
                // 0 to 2047 arbitrary bytes, so empty states and wrong sizes are sent as well.
                msg.canonicalState.resize(in.Take(2) % 2048);
                for (uint8_t& b : msg.canonicalState) b = static_cast<uint8_t>(in.Take(1));
            }
            session.ReceiveState(msg);
            break;
        }
        case 5: {
            RbEndMsg msg{static_cast<uint32_t>(in.Take(4)), static_cast<uint8_t>(in.Take(1))};
            session.ReceiveEnd(msg);
            break;
        }
        case 6: {
            session.Settle();
            break;
        }
        }
        // What goes back to the peer holds together.
        RbInputMsg out;
        session.MakeInputMsg(out);
        Check(out.count <= ROLLBACK_MAX_INPUTS);
        // Taken until none is left, so every checksum waiting after this message is tested.
        RbChecksumMsg check;
        while (session.TakeChecksum(check)) Check(check.frame % ROLLBACK_CHECK_INTERVAL == 0);
        RbDesyncMsg desync;
        session.TakeDesync(desync);
        RbEndMsg end;
        if (session.OutcomeConfirmed(end)) Check(end.winner == 1 || end.winner == 2);
        double stretch = session.TickStretch();
        Check(stretch >= 0.0 && stretch <= 0.125);
        Check(session.CurrentFrame() >= lastFrame);  // never a frame given back
        lastFrame = session.CurrentFrame();
        NetTraceLine line;
        FillNetTraceLine(session, line);
        char text[NET_TRACE_LINE_SIZE];
        Check(FormatNetTraceLine(line, text, sizeof text) > 0);
        Check(game.TakeFreshEvents().size() <= SimRollbackGame::MAX_FRESH_EVENTS);
    }
    return 0;
}
