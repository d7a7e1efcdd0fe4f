"""Sound really plays: the program with PLAYSOUND on, run with SDL's disk audio
driver (which writes the mixed samples to a file in real time), stays silent
while nothing sounds and writes non-silent samples once a character sound
plays. The background sound is switched off (BGSOUND empty) so that only the
character's sounds can make the samples non-zero; the taunt key plays one."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402
from test_local_match import start_match  # noqa: E402


def samples(path, start=0):
    with open(path, "rb") as f:
        f.seek(start)
        return f.read()


def loudest(data):
    """Largest absolute 16-bit sample value in the data."""
    peak = 0
    for i in range(0, len(data) - 1, 2):
        v = int.from_bytes(data[i:i + 2], "little", signed=True)
        peak = max(peak, abs(v))
    return peak


def test():
    folder = harness.make_run_folder()
    raw = os.path.join(folder, "mixed.raw")
    try:
        # No obstacle reaches anyone (GRAVITY 0) and the second player is a
        # person who does nothing, so no damage or attack sound can sound by
        # itself: the taunt is the only sound of the test.
        harness.set_ini(folder, PLAYSOUND="yes", BGSOUND='""', PLAYMODE="local",
                        GRAVITY="0.000000")
        with harness.Session(folder) as session:
            plain_env = session.env

            def disk_audio_env():
                env = plain_env()
                env["SDL_AUDIODRIVER"] = "disk"
                env["SDL_DISKAUDIOFILE"] = raw
                return env

            session.env = disk_audio_env
            start_match(session)
            written = harness.wait_until(lambda: os.path.exists(raw) and
                                         os.path.getsize(raw) > 10000, 5,
                                         what="the mixed samples to be written")
            check(os.path.exists(raw), "the disk audio driver writes %s" % raw)
            quiet = samples(raw)
            check(written, "samples are written while the match runs (%d bytes)" % len(quiet))
            check(loudest(quiet) == 0, "silence while no sound plays (peak %d)" % loudest(quiet))

            mark = len(quiet)
            session.key("e", hold=0.15)
            harness.wait_until(lambda: loudest(samples(raw, mark)) > 1000, 5,
                               what="the taunt in the mixed samples")
            taunt = samples(raw, mark)
            peak = loudest(taunt)
            check(peak > 1000, "the taunt sound is in the mixed samples (peak %d)" % peak)
            print("silent before the taunt (%d bytes), peak %d after it" % (mark, peak))

            session.key("Escape", after=0)
            code = session.wait_exit(10)
            check(code == 0, "the QUIT key ends the program with 0 (got %s)" % code)
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
