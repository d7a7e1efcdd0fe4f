"""The Debian package a player installs: cpack makes it from the build folder
and lintian finds no errors in it; dpkg installs it on this machine, where the
installed launcher draws the main menu for a new user; dpkg then removes every
file the package brought, while the user's own game folder stays.

The test changes the machine, so it needs root (or sudo without a password)
and refuses to run over a quelm-skydrift the machine already has."""

import fcntl
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402
from test_install import LauncherSession, desktop_entry, menu_shown  # noqa: E402

PACKAGE = "quelm-skydrift"
METAINFO = "/usr/share/metainfo/org.quelmskydrift.skydrift.metainfo.xml"
DESKTOP = "/usr/share/applications/quelm-skydrift.desktop"
SKIP = 77  # ctest's SKIP_RETURN_CODE for the end-to-end tests


def privilege():
    """The command prefix that runs dpkg as root, or None when there is none."""
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"],
                                               capture_output=True).returncode == 0:
        return ["sudo", "-n"]
    return None


def take_turns():
    """The package is the machine's, not the build folder's: test commands run
    at once on one machine (two clones, two build folders) take turns with it
    instead of finding each other's files. The lock lasts as long as the test."""
    path = os.path.join(tempfile.gettempdir(), "quelm-skydrift-package-test.lock")
    fd = os.open(path, os.O_RDONLY | os.O_CREAT | os.O_NOFOLLOW, 0o644)
    limit = harness.scaled(600)
    deadline = time.monotonic() + limit
    while True:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return fd
        except BlockingIOError:
            if time.monotonic() > deadline:
                check(False, "the package test of another test command ended within %.0f s "
                      "(%s)" % (limit, path))
            time.sleep(1)


def installed_status():
    """dpkg's status words for the package, empty when dpkg does not know it."""
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE],
                            capture_output=True, text=True, timeout=30)
    return result.stdout.strip() if result.returncode == 0 else ""


def known_to_dpkg():
    """Installed, half-installed or with its configuration left: anything dpkg keeps."""
    status = installed_status()
    return status != "" and not status.endswith("not-installed")


def dpkg(root, *args):
    """dpkg as root; waits while another package tool holds dpkg's lock."""
    deadline = time.time() + 90
    while True:
        result = subprocess.run(root + ["dpkg"] + list(args), capture_output=True, text=True,
                                timeout=120)
        if result.returncode == 0 or "lock" not in result.stderr or time.time() > deadline:
            return result
        time.sleep(2)


def make_package(out):
    config = os.path.join(harness.build_dir(), "CPackConfig.cmake")
    check(os.path.isfile(config), "the build folder has a CPack configuration (%s)" % config)
    # An output folder of its own: a package made by a parallel build or by
    # scripts/make-deb.sh is neither used nor disturbed.
    result = subprocess.run(["cpack", "--config", config, "-G", "DEB", "-B", out],
                            capture_output=True, text=True, timeout=180, cwd=out)
    check(result.returncode == 0, "cpack makes the package (%s)" % result.stderr.strip()[-2000:])
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    check(len(debs) == 1, "cpack made one .deb (%s)" % debs)
    return os.path.join(out, debs[0])


def check_package_file(deb):
    fields = {}
    for name in ("Package", "Section", "Priority", "Maintainer", "Depends", "Description"):
        fields[name] = subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True,
                                      text=True, timeout=30).stdout.strip()
    check(fields["Package"] == PACKAGE, "the package is named %s" % PACKAGE)
    check(fields["Section"] == "games" and fields["Priority"] == "optional",
          "section games, priority optional (%s, %s)" % (fields["Section"], fields["Priority"]))
    check(fields["Maintainer"] != "" and fields["Description"] != "",
          "the package has a maintainer and a description")
    depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
    for needed in ("fonts-urw-base35", "fonts-dejavu-core", "libsdl2-2.0-0", "libsdl2-ttf-2.0-0",
                   "libsdl2-mixer-2.0-0", "libsdl2-image-2.0-0", "libsquish0", "libfontconfig1"):
        check(needed in depends, "the package depends on %s" % needed)

    result = subprocess.run(["lintian", "--no-tag-display-limit", deb], capture_output=True,
                            text=True, timeout=120)
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    others = [line for line in result.stdout.splitlines() if line[:2] in ("W:", "I:")]
    if others:
        print("lintian says:\n  " + "\n  ".join(others), flush=True)
    check(not errors, "lintian reports no errors: %s" % errors)

    listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True,
                             timeout=60).stdout
    names = subprocess.run(["tar", "-t"], input=listing, capture_output=True,
                           timeout=60).stdout.decode().splitlines()
    files = [n[1:] for n in names if n.startswith("./") and not n.endswith("/")]
    check(files, "the package holds files")
    # dpkg would overwrite these without a word, and remove them with the package.
    present = [f for f in files if os.path.lexists(f)]
    check(not present, "nothing of the package is on this machine yet (%s)" % present[:5])
    return files


def check_installed(files):
    for program in ("/usr/games/quelm-skydrift", "/usr/games/quelm-check-character",
                    "/usr/lib/games/quelm-skydrift/quelm-skydrift"):
        check(os.path.isfile(program) and os.stat(program).st_mode & stat.S_IXOTH,
              "%s is installed, executable by everyone" % program)
    for program in sorted(f for f in files if f.startswith("/usr/games/")):
        page = "/usr/share/man/man6/%s.6.gz" % os.path.basename(program)
        check(page in files, "%s has its manual page %s" % (program, page))
        text = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                              timeout=30, env=dict(os.environ, MANWIDTH="80")).stdout
        check(os.path.basename(program) in text and "SYNOPSIS" in text,
              "man shows %s's page" % os.path.basename(program))
    for name in ("quelm.ini", "background.bmp", "Characters/Strider/player.ini",
                 "Characters/Ken/player.ini", "Media/strider.wav"):
        check(os.path.isfile("/usr/share/games/quelm-skydrift/" + name),
              "the demo content has %s" % name)

    with open("/usr/share/doc/quelm-skydrift/copyright", encoding="utf-8") as f:
        check(f.readline().startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                      "copyright-format/1.0/"),
              "the copyright file is machine-readable")
    entry = desktop_entry(DESKTOP)
    check(entry.get("Exec") == "/usr/games/quelm-skydrift",
          "the desktop entry starts the installed launcher (Exec=%s)" % entry.get("Exec"))
    result = harness.run(["desktop-file-validate", DESKTOP], timeout=20)
    check(result.returncode == 0 and not result.stdout.strip(),
          "desktop-file-validate accepts the entry: %s" % result.stdout.strip())
    result = harness.run(["appstreamcli", "validate", "--pedantic", "--no-net", METAINFO],
                         timeout=60)
    check(result.returncode == 0, "appstreamcli accepts the metadata: %s" % result.stdout.strip())
    with open(METAINFO, encoding="utf-8") as f:
        check('<launchable type="desktop-id">%s</launchable>' % os.path.basename(DESKTOP)
              in f.read(), "the metadata launches the installed desktop entry")
    for size in (48, 64, 128, 256):
        icon = "/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, entry.get("Icon"))
        result = harness.run(["identify", "-format", "%m %wx%h", icon], timeout=20)
        check(result.stdout.strip() == "PNG %dx%d" % (size, size),
              "the desktop entry's icon is a %d-pixel PNG (%s)" % (size, result.stdout.strip()))

    result = harness.run(["/usr/games/quelm-check-character", "/usr/share/games/quelm-skydrift",
                          "Strider", "Ken"], timeout=60)
    check(result.returncode == 0 and "Strider: playable" in result.stdout
          and "Ken: playable" in result.stdout,
          "the installed checker finds both demo characters playable (%s)"
          % result.stdout.strip()[-300:])


def play_installed(work):
    home = os.path.join(work, "home")
    data_home = os.path.join(work, "data")
    elsewhere = os.path.join(work, "elsewhere")
    for d in (home, elsewhere):
        os.makedirs(d)
    folder = os.path.join(data_home, PACKAGE)
    with LauncherSession(elsewhere) as session:
        session.start_launcher("/usr/games/quelm-skydrift", home, data_home)
        session.wait_for_window()
        check(menu_shown(session), "the installed game draws its main menu")
        session.close_window()
        code = session.wait_exit(10)
        check(code == 0, "closing the window ends the game (exit %s)" % code)
    check(os.path.isfile(os.path.join(folder, "quelm.ini")),
          "the first start made the user's game folder $XDG_DATA_HOME/%s" % PACKAGE)
    return folder


def check_removed(owned, folder):
    check(not known_to_dpkg(), "dpkg no longer knows the package (%s)" % installed_status())
    # Directories were listed too; those other packages share (/usr/games)
    # stay, so only what was a file or a folder of the package's own counts.
    left = [p for p in owned
            if os.path.lexists(p) and (not os.path.isdir(p) or PACKAGE in os.path.basename(p))]
    check(not left, "every file of the package is gone (left: %s)" % left[:10])
    check(os.path.isfile(os.path.join(folder, "quelm.ini")),
          "the user's game folder stays, with its quelm.ini")


def test():
    root = privilege()
    if root is None:
        print("SKIPPED: installing a Debian package needs root or sudo without a password",
              flush=True)
        sys.exit(SKIP)
    for tool in ("cpack", "dpkg-shlibdeps", "lintian", "appstreamcli", "desktop-file-validate"):
        check(shutil.which(tool) is not None,
              "%s is installed (sh scripts/install-deps.sh installs it)" % tool)
    take_turns()
    # A test command of a version without the lock may be half way through:
    # its package goes again within a minute; one of the user's own stays.
    harness.wait_until(lambda: not known_to_dpkg(), 60, 1.0, quiet=True)
    status = installed_status()
    check(not known_to_dpkg(),
          "no %s package is installed already (dpkg says \"%s\"): this test installs and "
          "removes the package, so remove yours first (sudo dpkg -r %s) or run the test "
          "on another machine" % (PACKAGE, status, PACKAGE))

    work = tempfile.mkdtemp(prefix="quelm-deb-")
    installed = False
    try:
        out = os.path.join(work, "package")
        os.makedirs(out)
        deb = make_package(out)
        files = check_package_file(deb)

        result = dpkg(root, "-i", deb)
        installed = known_to_dpkg()
        check(result.returncode == 0 and installed_status() == "install ok installed",
              "dpkg -i installs the package (%s)" % result.stderr.strip()[-2000:])
        owned = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True,
                               timeout=30).stdout.split("\n")
        owned = [p for p in owned if p.startswith("/")]
        check(set(files) <= set(owned), "dpkg -L lists every file of the .deb")

        check_installed(files)
        folder = play_installed(work)

        result = dpkg(root, "-r", PACKAGE)
        installed = known_to_dpkg()
        check(result.returncode == 0, "dpkg -r removes the package (%s)" % result.stderr.strip())
        check_removed(owned, folder)
    finally:
        if installed:
            # A failed check must not leave the package behind on the machine.
            dpkg(root, "--purge", PACKAGE)
        harness.remove_folder(work)


if __name__ == "__main__":
    harness.main(test)
