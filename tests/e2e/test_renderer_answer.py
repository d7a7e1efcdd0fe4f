"""The answer to "who draws GL here?" is kept for the display in the user's
cache folder, so that only the first start on a display waits for the probe.

Under Xvfb GL is Mesa's llvmpipe, drawn by the processor: the game takes SDL's
software renderer and loads no GL driver itself (the probe is a child that
exits). A kept answer is used as it is, without asking again, and one older
than a week is asked again."""

import glob
import os
import tempfile
import time

import harness
from harness import check

WEEK = 7 * 24 * 3600


def title_drawn(session):
    shot = session.client_shot()
    return harness.count_colour(shot, (0, 0, shot.width, shot.height),
                                harness.TITLE_COLOUR, 8) > 20


def answers(cache):
    """The answers kept, by their last word: {"processor": path, ...}."""
    found = glob.glob(os.path.join(cache, "quelm-skydrift", "renderer-*"))
    return {os.path.basename(path).rsplit("-", 1)[1]: path for path in found}


def gl_loaded(pid):
    with open("/proc/%d/maps" % pid) as f:
        maps = f.read()
    return "libGLX" in maps or "_dri.so" in maps


def start_and_look(session, cache):
    """Starts the game with this cache folder; whether it loaded GL by the time
    its menu was drawn."""
    os.environ["QUELM_E2E_CACHE_HOME"] = cache
    try:
        game = session.start_game()
    finally:
        os.environ.pop("QUELM_E2E_CACHE_HOME", None)
    session.wait_for_window()
    session.settled_window()
    check(harness.wait_until(lambda: title_drawn(session), 15), "the menu is drawn")
    loaded = gl_loaded(game.pid)
    session.key("Escape")
    check(session.wait_exit(10) == 0, "Escape on the main menu ends the game")
    return loaded


def test():
    folder = harness.make_run_folder()
    cache = tempfile.mkdtemp(prefix="quelm-cache-")
    try:
        harness.quiet_local_settings(folder)
        os.environ.pop("QUELM_RENDERER", None)
        with harness.Session(folder) as session:
            loaded = start_and_look(session, cache)
            kept = answers(cache)
            check(list(kept) == ["processor"],
                  "the first start asks and keeps 'processor' for Xvfb (kept: %s)" % sorted(kept))
            check(not loaded, "the game draws with the software renderer and loads no GL driver")

            # A kept answer is taken as it is: told "gpu", the game makes the
            # accelerated renderer (and so loads GL) without asking again.
            gpu = kept["processor"][:-len("processor")] + "gpu"
            os.rename(kept["processor"], gpu)
            loaded = start_and_look(session, cache)
            check(loaded, "a kept 'gpu' makes the game take the accelerated renderer")
            check(list(answers(cache)) == ["gpu"], "nothing was asked again: the answer stays")

            # A week later the display is asked about again.
            old = time.time() - WEEK - 3600
            os.utime(gpu, (old, old))
            loaded = start_and_look(session, cache)
            check(list(answers(cache)) == ["processor"],
                  "an answer older than a week is replaced by a new one (kept: %s)"
                  % sorted(answers(cache)))
            check(not loaded, "and the new answer is used at once")
    finally:
        harness.remove_folder(folder)
        harness.remove_folder(cache)


if __name__ == "__main__":
    harness.main(test)
