"""Installing like a Debian game: the layout under a prefix, the desktop entry
and the icon; the installed launcher making each user a game folder of their
own on first start, and a second install leaving that folder's settings alone
while filling in content the user lost."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

GAME = "quelm-skydrift"


def install(prefix):
    result = subprocess.run(["cmake", "--install", harness.build_dir(), "--prefix", prefix],
                            capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "cmake --install into %s (%s)" % (prefix, result.stderr.strip()))


def executable(path):
    return os.path.isfile(path) and os.stat(path).st_mode & stat.S_IXUSR


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


def check_layout(prefix):
    launcher = os.path.join(prefix, "games", GAME)
    check(executable(launcher), "the launcher is an executable under games/")
    check(executable(os.path.join(prefix, "lib", "games", GAME, GAME)),
          "the program is under lib/games/%s/" % GAME)
    check(executable(os.path.join(prefix, "games", "quelm-check-character")),
          "the character checker is under games/")
    share = os.path.join(prefix, "share", "games", GAME)
    for name in ("quelm.ini", "background.bmp", os.path.join("Characters", "Strider", "player.ini"),
                 os.path.join("Characters", "Ken", "player.ini"),
                 os.path.join("Media", "strider.wav")):
        check(os.path.isfile(os.path.join(share, name)), "the demo content has %s" % name)
    check(not any(n.startswith(GAME + ".") for n in os.listdir(share)),
          "the icons are not part of the game's content")

    desktop = os.path.join(prefix, "share", "applications", GAME + ".desktop")
    check(os.path.isfile(desktop), "the desktop entry is in share/applications/")
    entry = desktop_entry(desktop)
    check(entry.get("Type") == "Application" and entry.get("Categories") == "Game;ActionGame;",
          "the entry is an application in Game;ActionGame; (%s)" % entry.get("Categories"))
    check(entry.get("Icon") == GAME, "the entry's icon is named %s" % GAME)
    check(entry.get("Exec") == launcher,
          "the entry starts the installed launcher (Exec=%s)" % entry.get("Exec"))
    validator = shutil.which("desktop-file-validate")
    if validator:
        result = harness.run([validator, desktop], timeout=20)
        check(result.returncode == 0 and not result.stdout.strip(),
              "desktop-file-validate accepts the entry: %s" % result.stdout.strip())
    else:
        print("note: desktop-file-validate is missing; the entry was only read", flush=True)

    icon = os.path.join(prefix, "share", "icons", "hicolor", "64x64", "apps", GAME + ".png")
    result = harness.run(["identify", "-format", "%m %wx%h", icon], timeout=20)
    check(result.returncode == 0 and result.stdout.strip() == "PNG 64x64",
          "the icon is a 64x64 PNG in the hicolor theme (%s)" % result.stdout.strip())
    return launcher


class LauncherSession(harness.Session):
    """A session that starts the installed launcher with a home of its own."""

    def start_launcher(self, launcher, home, data_home=None):
        for f in (getattr(self, "stdout_file", None), getattr(self, "stderr_file", None)):
            if f is not None:
                f.close()
        self.window = None
        self.stdout_file = open(self.stdout_path, "wb")
        self.stderr_file = open(self.stderr_path, "wb")
        env = self.env()
        env["HOME"] = home
        env.pop("XDG_DATA_HOME", None)
        if data_home is not None:
            env["XDG_DATA_HOME"] = data_home
        # A working folder of its own proves the launcher goes to the game folder.
        self.game = subprocess.Popen([launcher], cwd=self.folder, env=env,
                                     stdout=self.stdout_file, stderr=self.stderr_file)
        return self.game


def menu_shown(session):
    def shot_with_title():
        shot = session.client_shot()
        box = (0, 0, shot.width, shot.height)
        return shot if harness.count_colour(shot, box, harness.TITLE_COLOUR, 8) > 20 else None
    return harness.wait_until(shot_with_title, timeout=15) is not None


def play_and_quit(session, launcher, home, data_home, what):
    session.start_launcher(launcher, home, data_home)
    session.wait_for_window()
    check(menu_shown(session), "%s: the menu appears with its title colour" % what)
    session.key("Escape")
    code = session.wait_exit(10)
    check(code == 0, "%s: Escape on the main menu ends the program (exit %s)" % (what, code))


def test():
    work = tempfile.mkdtemp(prefix="quelm-install-")
    try:
        prefix = os.path.join(work, "prefix")
        home = os.path.join(work, "home")
        data_home = os.path.join(work, "data")
        elsewhere = os.path.join(work, "elsewhere")
        for d in (home, elsewhere):
            os.makedirs(d)

        install(prefix)
        launcher = check_layout(prefix)
        share = os.path.join(prefix, "share", "games", GAME)
        folder = os.path.join(data_home, GAME)

        with LauncherSession(elsewhere) as session:
            play_and_quit(session, launcher, home, data_home, "first start")
            check(os.path.isdir(folder), "the first start made $XDG_DATA_HOME/%s" % GAME)
            with open(os.path.join(share, "quelm.ini"), "rb") as f:
                installed_ini = f.read()
            check(harness.read_ini_bytes(folder) == installed_ini,
                  "the user's quelm.ini starts as the installed one")
            check(os.path.isfile(os.path.join(folder, "Characters", "Strider", "player.ini")),
                  "the user's folder holds the characters")
            check(not os.listdir(elsewhere) or
                  set(os.listdir(elsewhere)) <= {"game-stderr.txt", "game-stdout.txt"},
                  "the game wrote nothing into the folder it was started from")

            # The player's own choices, and a file of the content lost meanwhile.
            harness.set_ini(folder, PLAYERNAME='"Installer Test"', GRAVITY="3.000000")
            edited_ini = harness.read_ini_bytes(folder)
            lost = os.path.join(folder, "Media", "strider.wav")
            os.remove(lost)

            install(prefix)
            play_and_quit(session, launcher, home, data_home, "start after reinstalling")
            check(harness.read_ini_bytes(folder) == edited_ini,
                  "the user's edited quelm.ini survived the second install and start")
            check(os.path.isfile(lost), "a content file the user lost is filled in again")
            leftovers = [n for n in os.listdir(data_home) if n != GAME]
            check(not leftovers, "no staging folders are left beside it (%s)" % leftovers)

            # Without XDG_DATA_HOME the folder lives under ~/.local/share. The
            # start goes through a symbolic link, as from a user's ~/bin: the
            # launcher must still find the prefix it was installed into.
            link = os.path.join(work, "bin", GAME)
            os.makedirs(os.path.dirname(link))
            os.symlink(launcher, link)
            play_and_quit(session, link, home, None,
                          "start through a link, without XDG_DATA_HOME")
            check(os.path.isfile(os.path.join(home, ".local", "share", GAME, "quelm.ini")),
                  "without XDG_DATA_HOME the game folder is ~/.local/share/%s" % GAME)
    finally:
        harness.remove_folder(work)


if __name__ == "__main__":
    harness.main(test)
