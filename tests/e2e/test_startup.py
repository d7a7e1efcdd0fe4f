"""Start-up without a usable settings file, and without a display: the box
text goes to standard error and the program ends with exit code 0."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402


def run_in(folder):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env["SDL_VIDEODRIVER"] = "dummy"
    env["SDL_AUDIODRIVER"] = "dummy"
    return subprocess.run([harness.binary("quelm-skydrift")], cwd=folder, env=env,
                          capture_output=True, timeout=30)


def test():
    cases = [
        ("no quelm.ini", None, "quelm.ini: The file could not be opened"),
        ("a comment line", b"; hello",
         'quelm.ini: The configuration file is corrupted ("quelm.ini")'),
        ("a character-file word", b"BACKGROUND=\"background.bmp\"\r\nTAUNT=1",
         'quelm.ini: The configuration file is corrupted ("quelm.ini")'),
    ]
    for what, content, expected in cases:
        folder = harness.make_run_folder(with_content=False)
        try:
            if content is not None:
                with open(os.path.join(folder, "quelm.ini"), "wb") as f:
                    f.write(content)
            result = run_in(folder)
            stderr = result.stderr.decode("latin-1")
            lines = [line.rstrip("\r") for line in stderr.splitlines()]
            check(result.returncode == 0, "%s: exit code 0 (got %d)" % (what, result.returncode))
            check(expected in lines, "%s: stderr holds %r (got %r)" % (what, expected, stderr))
            check(os.listdir(folder) == ([] if content is None else ["quelm.ini"]),
                  "%s: nothing written to the folder" % what)
        finally:
            harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
