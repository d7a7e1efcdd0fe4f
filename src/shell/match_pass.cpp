// The pass every match loop is made of: the local match, a network game's
// wait for its peer and its play over the connection.
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "shell/clock.h"
#include "shell/match_steps.h"
#include "shell/pause.h"
#include "shell/shell.h"

MatchPass RunMatchPass(const MatchPassSteps& steps) {
    const Pumped pumped = PumpMessage();
    if (pumped == Pumped::Quit) return MatchPass::Quit;
    if (pumped == Pumped::Message) return MatchPass::Message;
    if (steps.testDevice && PlatTestCooperativeLevel(graphics.device) != 0) {
        SetPaused(1);
        return MatchPass::DeviceLost;
    }
    if (steps.pollInput) PollInput();
    if (steps.afterInput && !steps.afterInput()) return MatchPass::Stopped;
    // What the peer's records did to fighter 2 goes into the match now,
    // whether or not a step is due this pass.
    SyncMatchRun();
    if (paused) {
        if (steps.whilePaused) steps.whilePaused();
        return MatchPass::Paused;
    }
    match.previousTime = match.currentTime;
    match.currentTime = static_cast<float>(ClockSeconds(false));
    if (steps.beforeDraw) steps.beforeDraw();
    DrawFrame();
    return MatchPass::Drawn;
}
