"""Measures the real program's frame rate and CPU use under Xvfb.

For the idle main menu (which draws nothing while its picture does not
change) and for a match against the computer, with the renderer the game
chooses (SDL's software renderer under Xvfb, whose OpenGL is llvmpipe) and
with the accelerated renderer forced (QUELM_RENDERER=accelerated). Frames are counted by the platform itself: with
QUELM_STATS_FILE set it keeps the number of presented frames and their time
span in that file. The CPU share is the game process's utime + stime (all its
threads, from /proc/<pid>/stat) over the wall time of the same window.

Run by hand for the figures:

    /usr/bin/python3 tests/e2e/frame_pacing.py [build folder] [seconds]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import TestFailure, check  # noqa: E402

# The game's own choice (SDL's software renderer under Xvfb, whose OpenGL is a
# software rasteriser) and the accelerated renderer forced.
RENDERERS = [("chosen", None), ("accelerated", "accelerated")]
PHASES = ("menu", "match")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of the whole process (every thread), in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        # The command name may hold spaces; the fields after it are fixed.
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def read_stats(path):
    """(frames, seconds) from the platform's statistics file, or None."""
    try:
        with open(path) as f:
            values = dict(line.strip().split("=", 1) for line in f if "=" in line)
        return int(values["frames"]), float(values["seconds"])
    except (OSError, KeyError, ValueError):
        return None


class MeasuredSession(harness.Session):
    def __init__(self, folder, render_driver):
        super().__init__(folder)
        self.render_driver = render_driver
        self.stats_path = os.path.join(folder, "frame-stats.txt")

    def env(self):
        env = super().env()
        env["QUELM_STATS_FILE"] = self.stats_path
        env.pop("QUELM_RENDERER", None)
        if self.render_driver:
            env["QUELM_RENDERER"] = self.render_driver
        return env


def sample(session):
    """A reading of the statistics file and the process's CPU time.

    The file is rewritten about once a second; a reading is taken right after
    a rewrite, so that its frame count and the CPU time belong together."""
    before = read_stats(session.stats_path)
    deadline = time.time() + harness.scaled(3)
    while time.time() < deadline:
        now = read_stats(session.stats_path)
        if now is not None and now != before:
            return now, cpu_seconds(session.game.pid), time.monotonic()
        time.sleep(0.005)
    raise TestFailure("the platform keeps no frame statistics in QUELM_STATS_FILE "
                      "(PlatPresent must call SdlCountPresent)")


def sample_now(session):
    """The statistics and CPU time as they are: for a picture that does not
    change, the game presents nothing and the file is not rewritten."""
    stats = read_stats(session.stats_path)
    if stats is None:
        raise TestFailure("the platform keeps no frame statistics in QUELM_STATS_FILE "
                          "(PlatPresent must call SdlCountPresent)")
    return stats, cpu_seconds(session.game.pid), time.monotonic()


def measure_window(session, seconds, idle=False):
    take = sample_now if idle else sample
    (frames0, span0), cpu0, wall0 = take(session)
    time.sleep(seconds)
    (frames1, span1), cpu1, wall1 = take(session)
    if idle:
        fps = (frames1 - frames0) / (wall1 - wall0)
    else:
        fps = (frames1 - frames0) / (span1 - span0) if span1 > span0 else 0.0
    return {"fps": fps, "cpu": (cpu1 - cpu0) / (wall1 - wall0), "frames": frames1 - frames0}


def menu_drawn(session):
    _, _, w, h = session.geometry()
    return harness.wait_until(lambda: harness.count_colour(
        session.client_shot(), (0, 0, w, h), harness.TITLE_COLOUR, 8) > 20, 15)


def health_drawn(session):
    def in_match():
        shot = session.client_shot()
        w = shot.width
        return (harness.count_colour(shot, (0, 0, w, shot.height), harness.TITLE_COLOUR, 8) == 0
                and harness.count_colour(shot, (0, 0, w // 3, 40), harness.HEALTH_COLOUR, 8) > 20)
    return harness.wait_until(in_match, 10)


def measure(render_driver, phase, seconds=4.0):
    """{"fps", "cpu", "frames"} of one phase with one renderer."""
    folder = harness.make_run_folder()
    try:
        # The computer plays fighter 2; no sound device is needed.
        harness.quiet_local_settings(folder, "")
        with MeasuredSession(folder, render_driver) as session:
            session.start_game()
            session.wait_for_window()
            check(menu_drawn(session), "the menu is drawn")
            if phase == "match":
                session.key("Return")
                check(health_drawn(session), "Start Game leads to the match")
            # Screenshots cost the game nothing, but let start-up work settle.
            time.sleep(1.0)
            check(session.game.poll() is None, "the game is still running")
            figures = measure_window(session, seconds, idle=phase == "menu")
            check(session.game.poll() is None, "the game ran through the measurement")
            session.key("Escape")
            session.wait_exit(10)
            return figures
    finally:
        harness.remove_folder(folder)


def measure_all(seconds=4.0):
    results = {}
    for name, driver in RENDERERS:
        for phase in PHASES:
            results[(name, phase)] = measure(driver, phase, seconds)
            r = results[(name, phase)]
            print("%-8s %-5s  %6.1f frames/s  %5.1f %% of a core  (%d frames)"
                  % (name, phase, r["fps"], 100 * r["cpu"], r["frames"]), flush=True)
    return results


if __name__ == "__main__":
    if len(sys.argv) > 1:
        os.environ["QUELM_BUILD_DIR"] = os.path.abspath(sys.argv[1])
    window = float(sys.argv[2]) if len(sys.argv) > 2 else 4.0
    try:
        measure_all(window)
    except TestFailure as failure:
        print("measurement failed:", failure, flush=True)
        sys.exit(1)
