"""Frame pacing of the real program, with the default renderer and with the
software renderer: a match runs near the display's 60 Hz (never uncapped,
never starved) and leaves most of a core free; the idle menu, whose picture
does not change, presents next to nothing and costs next to no CPU. The bounds
are loose on purpose: the figures themselves come from frame_pacing.py and
scripts/measure-cpu.sh."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frame_pacing  # noqa: E402
import harness  # noqa: E402
from harness import check  # noqa: E402

MIN_FPS, MAX_FPS = 40.0, 75.0
MAX_CPU = 0.60  # of one core, in a match
MAX_IDLE_FPS = 2.0
MAX_IDLE_CPU = 0.08  # of one core: a loaded test machine is noisy


def test():
    for (renderer, phase), r in frame_pacing.measure_all(seconds=3.0).items():
        what = "%s renderer, %s" % (renderer, phase)
        if phase == "menu":
            check(r["fps"] <= MAX_IDLE_FPS,
                  "%s: an unchanged menu presents %.1f frames per second, at most %.0f"
                  % (what, r["fps"], MAX_IDLE_FPS))
            check(r["cpu"] < MAX_IDLE_CPU,
                  "%s: the idle menu uses %.1f %% of a core, under %.0f %%"
                  % (what, 100 * r["cpu"], 100 * MAX_IDLE_CPU))
            continue
        check(MIN_FPS <= r["fps"] <= MAX_FPS,
              "%s: %.1f frames per second is paced near the refresh rate" % (what, r["fps"]))
        check(r["cpu"] < MAX_CPU,
              "%s: the game uses %.0f %% of a core, under %.0f %%"
              % (what, 100 * r["cpu"], 100 * MAX_CPU))


if __name__ == "__main__":
    harness.main(test)
