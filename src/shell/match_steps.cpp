// The running match: the steps the frame clock makes due and what the game
// does about each one.
#include "shell/match_steps.h"

#include <cmath>
#include <cstdio>

#include "characters/characters.h"
#include "input/input.h"
#include "match/match_state.h"
#include "network/network.h"
#include "platform/platform.h"
#include "replay/match_replay.h"
#include "settings/settings.h"
#include "sound/sound.h"

MatchRun matchRun;

namespace {

constexpr uint8_t DAMAGE_TEST_KEY = 37;  // K
// A frame clock this close to a whole number of steps counts as that many:
// a display at 60 Hz gives one step each frame, not now none and now two.
constexpr double STEP_SNAP_SECONDS = 0.002;

// A character the simulation can play, or null for none (fighter 2's
// stand-in before it has one).
const Character* PackOf(const Fighter& fighter) {
    if (fighter.character == nullptr || IsPlaceholderCharacter(fighter.character)) return nullptr;
    return fighter.character;
}

SimConfig ConfigNow() {
    SimConfig config;
    config.gravity = settings.gravity;
    config.airControl = settings.airControl;
    config.playMode = settings.playMode;
    config.packs[0] = PackOf(fighter1);
    config.packs[1] = PackOf(fighter2);
    switch (match.mouseFighter) {
        case MouseFighter::None: config.mouseFighter = 0; break;
        case MouseFighter::Fighter1: config.mouseFighter = 1; break;
        case MouseFighter::Fighter2: config.mouseFighter = 2; break;
    }
    config.keys[0] = fighter1.keys;
    config.keys[1] = fighter2.keys;
    return config;
}

bool SameConfig(const SimConfig& a, const SimConfig& b) {
    return a.gravity == b.gravity && a.airControl == b.airControl && a.playMode == b.playMode &&
           a.packs[0] == b.packs[0] && a.packs[1] == b.packs[1] && a.mouseFighter == b.mouseFighter &&
           a.rules == b.rules &&
           a.keys[0] == b.keys[0] && a.keys[1] == b.keys[1];
}

int PackSlot(const SimConfig& config, int fighter) {
    return fighter == 1 && config.packs[1] != config.packs[0] ? 1 : 0;
}

void Publish() {
    const SimState& s = matchRun.state;
    ShowSimFighter(s.fighters[0], matchRun.config.packs[0], &fighter1);
    ShowSimFighter(s.fighters[1], matchRun.config.packs[1], &fighter2);
    for (int i = 0; i < OBSTACLE_SLOTS; ++i) {
        match.obstacles[i].positionX = s.obstacles[i].positionX;
        match.obstacles[i].positionY = s.obstacles[i].positionY;
        match.obstacles[i].halfSize = s.obstacles[i].halfSize;
    }
    match.lastSpawnTime = s.lastSpawnTime;
    match.spawnInterval = s.spawnInterval;
    match.backgroundScroll = s.backgroundScroll;
    match.decisionTimer = s.decisionTimer;
    match.aiChoice = s.aiChoice;
    match.fighter2Active = s.fighter2Active != 0;
    match.fighter1HitsCostHealth = s.fighter1HitsCostHealth != 0;
    match.fighter2HitsCostHealth = s.fighter2HitsCostHealth != 0;
    matchRun.shown = {fighter2.positionX, fighter2.positionY, fighter2.health, fighter2.clipIndex,
                      match.fighter2Active, match.fighter1HitsCostHealth, match.fighter2HitsCostHealth};
}

uint64_t NextCosmetic() {
    uint64_t z = (matchRun.cosmetic += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The last sound a fighter asked for that it has; attacks and taunts only
// with sound on.
void PlayRequested(const SimEvents& events, int index, const Fighter& fighter) {
    for (int n = events.soundCount[index]; n-- > 0;) {
        const SoundKind kind = static_cast<SoundKind>(events.sounds[index][n]);
        if (kind >= SOUND_KIND_COUNT) continue;
        if ((kind == SOUND_ATTACK || kind == SOUND_TAUNT) && settings.playSound == 0) continue;
        const SoundList& list = SoundsOf(fighter, kind);
        if (list.Empty()) continue;
        const uint32_t pick = list.Count() == 1 ? 0 : static_cast<uint32_t>(NextCosmetic() % list.Count());
        PlaySecondarySound(list.segments[pick]);
        return;
    }
}

// The match's replay, from its first step of play on a config that holds
// from there: a local match from its start, a network one once the peer's
// character has come. A change of config (a lost link, a network game that
// became a local match) ends it, and the next step of play starts another.
void BeginReplayWhenDue(const SimInput inputs[2]) {
    const SimConfig& config = matchRun.config;
    if (!replayRecorder.wanted || replayRecorder.active || config.packs[1] == nullptr ||
        (inputs[0].buttons & SIM_BUTTON_PAUSE) != 0) {
        return;
    }
    // Fighter 2 plays the peer's character in a network match; in a local
    // one (also where a network game could not start) fighter 1's or its own.
    const bool peer = config.packs[1] == &peerLink.character;
    ReplayMode mode = config.playMode == PLAYMODE_COMPUTER ? ReplayMode::Computer : ReplayMode::Local;
    if (peer) mode = config.playMode == PLAYMODE_CLIENT ? ReplayMode::NetworkClient : ReplayMode::NetworkServer;
    const std::string packs[2] = {settings.player1Character,
                                  peer ? std::string(peerLink.peerCharacter)
                                  : config.packs[1] == config.packs[0] ? settings.player1Character
                                                                       : settings.player2Character};
    const std::string players[2] = {settings.playerName, peer ? std::string(peerLink.peerName) : ""};
    BeginReplayRecording(MakeReplayHeader(config, matchRun.seed, mode, packs, players), matchRun.state,
                         ReplayStampNow());
}

void AnnounceWinner(const char* text) {
    PlatMessageBox(nullptr, text, "GAME OVER", MB_OK);
    PlatPostQuitMessage(0);
}

int16_t TakeMouse(int32_t* owed) {
    const int32_t taken = *owed < -32768 ? -32768 : (*owed > 32767 ? 32767 : *owed);
    *owed -= taken;
    return static_cast<int16_t>(taken);
}

// Both players' input for the next step, as the keyboard and mouse are now. A
// key is held for every binding it has, whoever's.
void ReadInputs(SimInput inputs[2]) {
    inputs[0].buttons = BindingBits(fighter1.keys);
    inputs[1].buttons = BindingBits(fighter2.keys);
    if (input.keyState[DAMAGE_TEST_KEY] != 0) inputs[0].buttons |= SIM_BUTTON_DAMAGE;
    const uint8_t* buttons = input.mouseState.rgbButtons;
    if (((buttons[0] | buttons[1] | buttons[2]) & 0x80) != 0) inputs[0].buttons |= SIM_BUTTON_MOUSE;
    if (buttons[0]) inputs[0].buttons |= SIM_BUTTON_MOUSE_LEFT;
    if (buttons[1]) inputs[0].buttons |= SIM_BUTTON_MOUSE_RIGHT;
    if (buttons[2]) inputs[0].buttons |= SIM_BUTTON_MOUSE_MIDDLE;
    inputs[0].mouseDx = TakeMouse(&matchRun.mouseDx);
    inputs[0].mouseDy = TakeMouse(&matchRun.mouseDy);
    // The computer's keys in the journal, as a player's would be; the step
    // holds them itself all the same.
    inputs[1].buttons |= ComputerInput(matchRun.state, matchRun.config).buttons;
}

void JournalStep(const SimInput inputs[2]) {
    MatchJournal& journal = matchRun.journal;
    uint8_t bytes[2 * SIM_INPUT_BYTES];
    WriteSimInput(inputs[0], bytes);
    WriteSimInput(inputs[1], bytes + SIM_INPUT_BYTES);
    journal.inputs.insert(journal.inputs.end(), bytes, bytes + sizeof bytes);
    if (matchRun.state.frame % SIM_HZ == 0) journal.hashes.push_back(HashSimState(matchRun.state));
}

uint64_t PackHash(const Character* pack) { return pack != nullptr ? HashPackSimData(*pack) : 0; }

// One step (a paused one, or on the keyboard and mouse as they are now) and
// what the game does about it; false once the winner's box was shown (the
// quit is on its way: no further step this pass).
bool RunStep(bool paused) {
    // What changed outside since the last step goes in first, before the
    // step's input is read from it and the state is shown again over it.
    SyncMatchRun();
    SimInput inputs[2];
    if (paused) {
        inputs[0].buttons = SIM_BUTTON_PAUSE;
    } else {
        ReadInputs(inputs);
    }
    BeginReplayWhenDue(inputs);
    SimEvents events;
    StepSim(matchRun.state, matchRun.config, inputs, &events);
    JournalStep(inputs);
    RecordReplayStep(inputs, matchRun.state);
    Publish();
    bool announced = false;
    // A network peer hears of the end before the box holds this side; both
    // boxes wait until the two sides agree on who fell.
    if (events.decided) {
        ReportMatchOutcome();
        if (MatchOutcomeSettled()) {
            if (fighter2.health <= 0.0f) AnnounceWinner("Player 1 Wins!");
            if (fighter1.health <= 0.0f) AnnounceWinner("Player 2 Wins!");
            announced = fighter1.health <= 0.0f || fighter2.health <= 0.0f;
            if (announced) {
                EndReplayRecording(fighter2.health <= 0.0f ? ReplayOutcome::Fighter1Won
                                                        : ReplayOutcome::Fighter2Won);
            }
        }
    }
    PlayRequested(events, 0, fighter1);
    if (match.fighter2Active) PlayRequested(events, 1, fighter2);
    return !announced;
}

}  // namespace

uint16_t BindingBits(const KeyBindings& keys) {
    const uint8_t* codes = &keys.attackHigh;
    uint16_t bits = 0;
    for (int b = 0; b < BINDING_COUNT; ++b)
        if (input.keyState[codes[b]] != 0) bits |= static_cast<uint16_t>(1u << b);
    return bits;
}

void ShowSimFighter(const SimFighter& s, const Character* pack, Fighter* f) {
    f->positionX = s.positionX;
    f->positionY = s.positionY;
    f->velocityX = s.velocityX;
    f->velocityY = s.velocityY;
    f->health = s.health;
    f->clipIndex = s.clipIndex;
    f->clipStartTime = s.clipStartTime;
    f->facingLeft = s.facingLeft != 0;
    if (pack == nullptr) return;  // the stand-in keeps its own frame
    f->shownClip = s.shownClip;
    f->shownFrame = s.shownFrame;
    // Before its first step a fighter (at the match start, or given a
    // character) is drawn standing: its default clip's first frame.
    if (s.shownClip < 0 && pack->clips[CLIP_DEFAULT] != nullptr) {
        f->shownClip = CLIP_DEFAULT;
        f->shownFrame = 0;
    }
    f->currentBox = nullptr;
    const AnimationClip* clip = s.hasBox && s.boxClip < CLIP_COUNT ? pack->clips[s.boxClip] : nullptr;
    if (clip != nullptr) {
        const std::vector<FrameBox>& boxes = s.boxMirrored ? clip->mirroredBoxes : clip->boxes;
        if (s.boxFrame < boxes.size()) f->currentBox = &boxes[s.boxFrame];
    }
}

void StartMatchRun() {
    if (matchRun.started) {
        SyncMatchRun();
        return;
    }
    const uint64_t seed = matchRun.seed;
    matchRun = MatchRun{};
    matchRun.seed = seed;
    matchRun.started = true;
    matchRun.config = ConfigNow();
    ResetSim(matchRun.state, matchRun.config, seed);
    matchRun.state.fighter2Active = match.fighter2Active ? 1 : 0;
    matchRun.state.fighter1HitsCostHealth = match.fighter1HitsCostHealth ? 1 : 0;
    matchRun.state.fighter2HitsCostHealth = match.fighter2HitsCostHealth ? 1 : 0;
    matchRun.cosmetic = seed ^ 0xA0761D6478BD642Full;
    RebaseMatchJournal();
    Publish();
}

void RebaseMatchJournal() {
    MatchJournal& journal = matchRun.journal;
    journal = MatchJournal{};
    journal.start.resize(SimStateBytes());
    WriteSimState(matchRun.state, journal.start.data());
    journal.config = matchRun.config;
    journal.packHashes[0] = PackHash(matchRun.config.packs[0]);
    journal.packHashes[1] = PackHash(matchRun.config.packs[1]);
}

void SyncMatchRun() {
    if (!matchRun.started) return;
    const SimConfig now = ConfigNow();
    const bool newPack = now.packs[1] != matchRun.config.packs[1];
    const bool newConfig = !SameConfig(now, matchRun.config);
    if (newConfig) {
        EndReplayRecording(ReplayOutcome::Unfinished);
        matchRun.config = now;
    }

    SimState& s = matchRun.state;
    SimOverride change;
    change.fighter2 = s.fighters[1];
    change.fighter2Active = s.fighter2Active;
    change.fighter1HitsCostHealth = s.fighter1HitsCostHealth;
    change.fighter2HitsCostHealth = s.fighter2HitsCostHealth;
    change.packMirrored2 = s.packMirrored[PackSlot(matchRun.config, 1)];
    bool changed = false;
    SimFighter& f2 = change.fighter2;
    if (newPack) {
        // Given a character: its default clip, timed from 0, the boxes of its facing.
        const Character* pack = now.packs[1];
        if (pack != nullptr && (f2.clipIndex >= CLIP_COUNT || pack->clips[f2.clipIndex] == nullptr))
            f2.clipIndex = CLIP_DEFAULT;
        f2.clipStartTime = 0.0f;
        f2.shownClip = -1;
        f2.shownFrame = 0;
        const AnimationClip* rest = pack != nullptr ? pack->clips[CLIP_DEFAULT] : nullptr;
        const bool left = fighter2.facingLeft;
        f2.hasBox = rest != nullptr && !(left ? rest->mirroredBoxes : rest->boxes).empty() ? 1 : 0;
        f2.boxClip = 0;
        f2.boxFrame = 0;
        f2.boxMirrored = f2.hasBox && left ? 1 : 0;
        change.packMirrored2 = left ? 1 : 0;
        changed = true;
    }
    const MatchRun::Shown& shown = matchRun.shown;
    const auto take = [&](auto& into, auto value, auto wasShown) {
        if (value == wasShown) return;
        into = value;
        changed = true;
    };
    take(f2.positionX, fighter2.positionX, shown.positionX);
    take(f2.positionY, fighter2.positionY, shown.positionY);
    take(f2.health, fighter2.health, shown.health);
    take(f2.clipIndex, fighter2.clipIndex, shown.clipIndex);
    const auto flag = [](bool b) { return static_cast<uint8_t>(b ? 1 : 0); };
    take(change.fighter2Active, flag(match.fighter2Active), flag(shown.fighter2Active));
    take(change.fighter1HitsCostHealth, flag(match.fighter1HitsCostHealth), flag(shown.fighter1HitsCostHealth));
    take(change.fighter2HitsCostHealth, flag(match.fighter2HitsCostHealth), flag(shown.fighter2HitsCostHealth));
    if (changed || newConfig)
        matchRun.journal.changes.push_back({s.frame, matchRun.config, changed, change});
    if (!changed) return;
    ApplySimOverride(s, matchRun.config, change);
    ++matchRun.overrides;
    RecordReplayOverride(change);
    Publish();
}

int64_t ReplayJournal(const MatchJournal& journal) {
    SimState state;
    if (!ReadSimState(journal.start.data(), journal.start.size(), state)) return 0;
    SimConfig config = journal.config;
    size_t change = 0, hash = 0;
    const size_t steps = journal.inputs.size() / (2 * SIM_INPUT_BYTES);
    for (size_t step = 0; step <= steps; ++step) {
        for (; change < journal.changes.size() && journal.changes[change].step <= state.frame; ++change) {
            const MatchJournal::Change& c = journal.changes[change];
            config = c.config;
            if (c.overrides) ApplySimOverride(state, config, c.change);
        }
        if (step == steps) break;
        const uint8_t* bytes = journal.inputs.data() + step * 2 * SIM_INPUT_BYTES;
        const SimInput inputs[2] = {ReadSimInput(bytes), ReadSimInput(bytes + SIM_INPUT_BYTES)};
        StepSim(state, config, inputs, nullptr);
        if (state.frame % SIM_HZ != 0) continue;
        if (hash >= journal.hashes.size() || journal.hashes[hash++] != HashSimState(state))
            return static_cast<int64_t>(state.frame);
    }
    return -1;
}

void CheckMatchJournal() {
    if (!matchRun.started) return;
    const int64_t step = ReplayJournal(matchRun.journal);
    if (step >= 0)
        std::fprintf(stderr, "quelm-skydrift: the match does not replay from its journal (step %lld)\n",
                     static_cast<long long>(step));
}

void UpdateFrame() {
    if (!matchRun.started) StartMatchRun();
    matchRun.mouseDx += input.mouseState.lX;
    matchRun.mouseDy += input.mouseState.lY;
    const double passed = static_cast<double>(match.currentTime) - static_cast<double>(match.previousTime);
    if (passed > 0.0) matchRun.owed += passed;
    const double step = 1.0 / SIM_HZ;
    int due = static_cast<int>(std::floor(matchRun.owed / step));
    if (matchRun.owed - due * step > step - STEP_SNAP_SECONDS) ++due;
    if (due > MAX_STEPS_PER_PASS) {
        due = MAX_STEPS_PER_PASS;
        matchRun.owed = due * step;  // the rest of a stall is let go
    }
    for (int n = 0; n < due; ++n) {
        // A step taken a little early is owed back by the next frames.
        matchRun.owed -= step;
        if (!RunStep(false)) break;
    }
}

void PauseMatchRun() {
    matchRun.owed = 0.0;
    if (!matchRun.started || matchRun.state.paused) return;
    RunStep(true);
}
