/*
 * Holds one live match state that a session saves, restores and steps again. Snapshots sit in a
 * ring indexed by frame modulo ROLLBACK_SNAPSHOTS, each tagged with its frame. First-time steps
 * also queue their events until TakeFreshEvents empties the queue.
 */
#include "network/sim_rollback_game.h"

#include <algorithm>

SimRollbackGame::SimRollbackGame(const SimConfig& config, uint64_t seed) : config(config) {
    ResetSim(state, this->config, seed);
    // Marks the slots as unsaved, so that an early Load(0) finds no match.
    std::fill(std::begin(keptFrame), std::end(keptFrame), 0xFFFFFFFFu);
}

void SimRollbackGame::Save(uint32_t frame) {
    kept[frame % ROLLBACK_SNAPSHOTS] = state;
    keptFrame[frame % ROLLBACK_SNAPSHOTS] = frame;
}

void SimRollbackGame::Load(uint32_t frame) {
    // The session loads only what it kept; a slot holding another frame is
    // left alone rather than taken for this one.
    if (keptFrame[frame % ROLLBACK_SNAPSHOTS] == frame) state = kept[frame % ROLLBACK_SNAPSHOTS];
}

void SimRollbackGame::Step(const SimInput inputs[2], bool firstTime) {
    if (!firstTime) {
        StepSim(state, config, inputs, nullptr);
        return;
    }
    SimEvents events;
    StepSim(state, config, inputs, &events);
    // Makes room first: the 65th untaken step drops the first.
    if (fresh.size() >= MAX_FRESH_EVENTS) fresh.erase(fresh.begin());
    fresh.push_back(events);
}

uint8_t SimRollbackGame::Winner() {
    if (state.fighters[1].health <= 0.0f) return 1;
    if (state.fighters[0].health <= 0.0f) return 2;
    return 0;
}

void SimRollbackGame::WriteState(std::vector<uint8_t>& out) {
    out.resize(SimStateBytes());
    WriteSimState(state, out.data());
}

bool SimRollbackGame::ReadState(const std::vector<uint8_t>& in) {
    // Read aside, so refused bytes leave the live state untouched; the ring is not changed either
    // way.
    SimState taken;
    if (!ReadSimState(in.data(), in.size(), taken)) return false;
    state = taken;
    return true;
}

std::vector<SimEvents> SimRollbackGame::TakeFreshEvents() {
    std::vector<SimEvents> taken;
    taken.swap(fresh);
    return taken;
}
