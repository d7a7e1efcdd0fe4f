"""Frame pacing of the real program: the idle menu and a match, with the OpenGL
renderer and with the software renderer, run near the display's 60 Hz (never
uncapped, never starved) and leave most of a core free. The bounds are loose
on purpose: the figures themselves come from frame_pacing.py."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frame_pacing  # noqa: E402
import harness  # noqa: E402
from harness import check  # noqa: E402

MIN_FPS, MAX_FPS = 40.0, 75.0
MAX_CPU = 0.60  # of one core


def test():
    for (renderer, phase), r in frame_pacing.measure_all(seconds=3.0).items():
        what = "%s renderer, %s" % (renderer, phase)
        check(MIN_FPS <= r["fps"] <= MAX_FPS,
              "%s: %.1f frames per second is paced near the refresh rate" % (what, r["fps"]))
        check(r["cpu"] < MAX_CPU,
              "%s: the game uses %.0f %% of a core, under %.0f %%"
              % (what, 100 * r["cpu"], 100 * MAX_CPU))


if __name__ == "__main__":
    harness.main(test)
