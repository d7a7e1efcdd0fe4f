// Pause and resume, the window procedure, and the error box that may pause
// around itself. Resuming re-bases the frame clock and the match times that
// count from it; they stay in the records that own them.
#include "shell/pause.h"

#include "graphics/graphics.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/match_steps.h"

int paused = 0;

void SetPaused(int flag) {
    paused = flag;
    // The match stops at a paused step; the first step after it starts the
    // match clock over (spawn and clip times with it).
    PauseMatchRun();
    if (flag != 0) return;
    const float t = static_cast<float>(ClockSeconds(true));
    match.currentTime = t;
    match.previousTime = t;
}

intptr_t WindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_DESTROY:
            PlatPostQuitMessage(0);
            return 0;
        case WM_PAINT:
            // The picture on screen was lost or scaled: whatever is shown next
            // is drawn anew, even a menu that did not change.
            graphics.repaint = true;
            // A paused match shows nothing next: the window would keep a
            // strip of nothing, or the old picture in one corner. The last
            // frame goes up again, stretched over the window as it is now.
            if (paused && graphics.matchFrameShown && PlatTestCooperativeLevel(graphics.device) == 0) {
                PresentLastFrame();
            }
            break;
        case WM_ACTIVATE:
            SetPaused(wParam == WA_INACTIVE ? 1 : 0);
            return 0;
        case WM_SYSCOMMAND: {
            // Neither the screen saver nor monitor power saving while we play.
            const uintptr_t command = wParam & ~static_cast<uintptr_t>(0xF);
            if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;
            break;
        }
        default:
            break;
    }
    return PlatDefWindowProc(window, message, wParam, lParam);
}

void ShowError(ErrorCode code, PlatWindow* owner, const char* caption, int pause) {
    // A code from nowhere would read outside the table: show the unknown error.
    if (code < 0 || code >= ERROR_MESSAGE_COUNT) code = ERROR_UNKNOWN;
    if (pause) SetPaused(1);
    PlatMessageBox(owner, errorMessages[code], caption != nullptr ? caption : "ERROR", MB_OK);
    if (pause) SetPaused(0);
}
