"""A save killed at any moment leaves "quelm.ini" whole: byte for byte the file
that was there before the save or the one the save writes, never a mix, a
truncated file or none. quelm-save-loop saves two texts in turn until it is
killed with SIGKILL at a random moment; this happens many times over."""

import os
import random
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

KILLS = 200


def read(path):
    with open(path, "rb") as f:
        return f.read()


def test():
    folder = harness.make_run_folder()
    try:
        tool = harness.binary("quelm-save-loop")
        ini = harness.ini_path(folder)
        rng = random.Random(int(os.environ.get("QUELM_SAVE_KILL_SEED", "0")) or None)
        seen = {}
        for kill in range(KILLS):
            before = read(ini)
            proc = subprocess.Popen([tool, folder], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            # Each start loads what the last kill left: a broken file fails here too.
            ready = proc.stdout.readline()
            if ready != b"ready\n":
                proc.kill()
                out, err = proc.communicate(timeout=10)
                check(False, "kill %d: the save loop starts (got %r, %r)" % (kill, ready, err))
            # From before the first save to well into the loop.
            time.sleep(rng.uniform(0.0, 0.03))
            proc.send_signal(signal.SIGKILL)
            proc.wait(timeout=10)
            proc.stdout.close()
            proc.stderr.close()
            after = read(ini)
            texts = {"the file before": before, "text a": read(os.path.join(folder, "expected-a")),
                     "text b": read(os.path.join(folder, "expected-b"))}
            which = [name for name, text in texts.items() if after == text]
            if not which:
                check(False, "kill %d: quelm.ini is one whole text (got %d bytes: %r)"
                      % (kill, len(after), after[-60:]))
            seen[which[-1]] = seen.get(which[-1], 0) + 1
        print("after %d kills quelm.ini was: %s" % (KILLS, seen), flush=True)
        check(True, "%d kills at random moments each left quelm.ini whole" % KILLS)
        # The kills did land during the saves, not all before or after them.
        check(len(seen) >= 2, "the kills met more than one saved text (%s)" % seen)
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
