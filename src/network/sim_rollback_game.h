// The match's own step as a rollback session drives it: one SimState, the
// ring of kept states, and the events of the steps taken for the first time
// (a step taken again to correct a guess is silent: its sounds were played
// or were never due).
#pragma once

#include <cstdint>
#include <vector>

#include "match/sim.h"
#include "network/rollback_session.h"

class SimRollbackGame : public RollbackGame {
public:
    // The match from its start (ResetSim with this seed). config is copied;
    // the packs it points at must outlive the game.
    SimRollbackGame(const SimConfig& config, uint64_t seed);

    void Save(uint32_t frame) override;
    void Load(uint32_t frame) override;
    void Step(const SimInput inputs[2], bool firstTime) override;
    uint64_t Hash() override { return HashSimState(state); }
    // Fighter 2 down: fighter 1 wins (its box comes first when both are).
    uint8_t Winner() override;
    void WriteState(std::vector<uint8_t>& out) override;
    bool ReadState(const std::vector<uint8_t>& in) override;

    // What the screen shows: the newest state, guesses and all.
    const SimState& State() const { return state; }
    const SimConfig& Config() const { return config; }
    // The events of first-time steps since the last call, oldest first. At
    // most MAX_FRESH_EVENTS are kept: a caller that stopped taking them loses
    // the oldest, never memory.
    std::vector<SimEvents> TakeFreshEvents();
    static constexpr size_t MAX_FRESH_EVENTS = 64;

private:
    SimConfig config;
    SimState state;
    SimState kept[ROLLBACK_SNAPSHOTS];
    uint32_t keptFrame[ROLLBACK_SNAPSHOTS];
    std::vector<SimEvents> fresh;
};
