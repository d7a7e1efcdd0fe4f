"""The NSIS installer under Wine, in a Wine prefix of its own:

- installed silently (/S): the program, its DLLs, the pack checker, README,
  licence and the demo content under "content" in Program Files, a Start-menu
  entry, an entry in the list of installed programs, and replays (.qsr) opened
  by the installed replay player;
- the installed game (started as the Start-menu entry starts it, with the
  game's own renderer choice) fills the user's folder under %LOCALAPPDATA%
  from the installed content and shows its menu there;
- a second start overwrites nothing the user changed and fills in a file the
  user deleted;
- the silent uninstaller removes every installed file, the Start-menu entry,
  the replays' association and the folder, and leaves the user's folder as it
  was.
"""

import os
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_harness as wh  # noqa: E402
from wine_harness import harness, check  # noqa: E402

PROGRAM_FILES = ("drive_c", "Program Files", "Quelm Skydrift")
START_MENU = ("drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
              "Quelm Skydrift.lnk")


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def user_folder(prefix):
    users = os.path.join(prefix, "drive_c", "users")
    for user in os.listdir(users):
        candidate = os.path.join(users, user, "AppData", "Local", "Quelm Skydrift")
        if os.path.isdir(candidate):
            return candidate
    return None


def start_installed(prefix, work):
    session = wh.WineSession(work, 800, 600, prefix=prefix, renderer=None,
                             program="C:\\Program Files\\Quelm Skydrift\\quelm-skydrift.exe")
    return session


REPLAY_OPEN = "HKLM\\Software\\Classes\\QuelmSkydrift.Replay\\shell\\open\\command"
REPLAY_EXTENSION = "HKLM\\Software\\Classes\\.qsr"


def registry_value(prefix, key):
    """The default value of `key` in the prefix's 64-bit registry, or None."""
    result = wh.wine(["reg", "query", key, "/ve"], prefix=prefix, timeout=harness.scaled(60))
    if result.returncode != 0:
        return None
    for line in result.stdout.decode(errors="replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1] == "REG_SZ":
            return parts[2]
    return ""


def test():
    prefix = wh.fresh_prefix()
    work = tempfile.mkdtemp(prefix="quelm-install-")
    try:
        setup = wh.setup_package()
        check(os.path.exists(setup), "the installer exists: %s" % setup)
        result = wh.wine([setup, "/S"], prefix=prefix, timeout=300)
        check(result.returncode == 0, "the silent install ends with 0 (%s)" % result.returncode)
        installed_root = os.path.join(prefix, *PROGRAM_FILES)
        installed = files_under(installed_root)
        with zipfile.ZipFile(wh.zip_package()) as z:
            zipped = {n[len("Quelm Skydrift/"):] for n in z.namelist() if not n.endswith("/")}
        programs = {n for n in zipped if n.lower().endswith((".exe", ".dll", ".txt"))}
        content = {os.path.join("content", n) for n in zipped - programs}
        expected = {n.replace("/", os.sep) for n in programs | content} | {"uninstall.exe"}
        check(installed == expected, "Program Files holds the program and the content under "
              "content (missing %s, extra %s)" % (sorted(expected - installed)[:5],
                                                 sorted(installed - expected)[:5]))
        check(os.path.exists(os.path.join(prefix, *START_MENU)), "the Start menu has its entry")
        check(registry_value(prefix, REPLAY_EXTENSION) == "QuelmSkydrift.Replay",
              "a .qsr file is a Quelm Skydrift replay")
        opener = registry_value(prefix, REPLAY_OPEN)
        check(opener == '"C:\\Program Files\\Quelm Skydrift\\quelm-play-replay.exe" "%1"',
              "and opens in the installed replay player (%r)" % opener)

        # First start: the user's folder is made from the content.
        with start_installed(prefix, work) as session:
            session.start_game()
            wh.menu_drawn(session, 60)
            folder = user_folder(prefix)
            check(folder is not None, "the game made the user's folder under %LOCALAPPDATA%")
            check(files_under(folder) >= {c[len("content") + 1:] for c in content},
                  "it holds the installed content")
            session.key("Escape", after=0)
            check(session.wait_exit(15) == 0, "Escape on the menu ends the game")

        # The user's own changes stay; a deleted file comes back.
        ini = os.path.join(folder, "quelm.ini")
        harness.set_ini(folder, PLAYERNAME='"mine"')
        with open(ini, "rb") as f:
            changed = f.read()
        background = os.path.join(folder, "background.bmp")
        os.remove(background)
        own = os.path.join(folder, "Characters", "Mine.txt")
        with open(own, "w") as f:
            f.write("the user's own file\n")
        with start_installed(prefix, work) as session:
            session.start_game()
            wh.menu_drawn(session, 60)
            session.key("Escape", after=0)
            session.wait_exit(15)
        with open(ini, "rb") as f:
            check(f.read() == changed, "a second start leaves the user's quelm.ini as it was")
        check(os.path.exists(background), "and fills in the file the user deleted")

        before = files_under(folder)
        uninstaller = "C:\\Program Files\\Quelm Skydrift\\uninstall.exe"
        result = wh.wine([uninstaller, "/S"], prefix=prefix, timeout=120)
        check(result.returncode == 0, "the silent uninstall starts")
        # The uninstaller runs from a copy of itself, so that it can remove
        # itself: wait for the folder to go.
        gone = harness.wait_until(lambda: not os.path.exists(installed_root), 60, 0.5)
        check(gone, "the uninstaller removes every installed file and the folder (left: %s)"
              % (sorted(files_under(installed_root))[:5] if os.path.exists(installed_root) else []))
        check(not os.path.exists(os.path.join(prefix, *START_MENU)),
              "and the Start-menu entry")
        check(registry_value(prefix, REPLAY_OPEN) is None and
              registry_value(prefix, REPLAY_EXTENSION) is None,
              "and the replays' association")
        check(files_under(folder) == before and os.path.exists(own),
              "the user's folder stays as it was")
    finally:
        wh.stop_wineserver(prefix)
        time.sleep(0.5)
        wh.remove(prefix)
        wh.remove(work)


if __name__ == "__main__":
    harness.main(test)
