"""Measures what loading a picture-bomb pack costs: the peak resident memory
(the kernel's high-water mark of the process, ru_maxrss) and the wall time of
quelm-check-character on a pack whose frames are 16384 x 16384 PNG files of
about 800 KB each (one frame, and five), and on the demo's Strider for
scale.

    /usr/bin/python3 tools/measure_picture_bomb.py [--runs N] BUILD_DIR [BUILD_DIR...]

Several build folders (an older one, this one) are measured interleaved, run
by run, and each figure is the median of N runs (default 3). The pictures
are written here with zlib: a plain colour, so that deflate packs 768 MiB of
pixels into well under a megabyte, as a hostile pack would.
"""

import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SIDE = 16384


def write_png(path, side):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    packer = zlib.compressobj(6)
    row = b"\0" + bytes((48, 80, 192)) * side  # filter byte, then RGB
    body = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", body))
        out.write(chunk(b"IEND", b""))


def write_pack(folder, name, frames, picture):
    pack = os.path.join(folder, "Characters", name)
    os.makedirs(pack)
    physics = "\n".join(["  0.3 0.1 0.7 0.9  0 0 0 0"] * frames)
    with open(os.path.join(pack, "player.ini"), "w") as out:
        out.write("1\nATTACK=0\nDEATH=0\nDAMAGE=0\nTAUNT=0\nSTAND\n{\n"
                  '  FILE="bomb"\n  AMOUNT=%d\n  LOOPTIMES=1\n  SPEED=0.1\n  PHYSICS=\n%s\n}\n'
                  % (frames, physics))
    for frame in range(1, frames + 1):
        target = "bomb.dds" if frames == 1 else "bomb_%d.dds" % frame
        shutil.copyfile(picture, os.path.join(pack, target))


def run_once(checker, folder, name):
    """(peak RSS in MiB, seconds, exit status) of one checker run."""
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    start = time.monotonic()
    process = subprocess.Popen([checker, folder, name], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    return usage.ru_maxrss / 1024.0, seconds, os.waitstatus_to_exitcode(status)


def main(argv):
    runs = 3
    builds = []
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--runs":
            runs = int(args.pop(0))
        elif arg in ("-h", "--help"):
            print(__doc__)
            return 0
        else:
            builds.append(arg)
    if not builds:
        print(__doc__, file=sys.stderr)
        return 2
    checkers = [os.path.join(os.path.abspath(b), "quelm-check-character") for b in builds]
    folder = tempfile.mkdtemp(prefix="quelm-bomb-")
    try:
        picture = os.path.join(folder, "bomb.png")
        write_png(picture, SIDE)
        subprocess.run([os.path.join(os.path.abspath(builds[-1]), "quelm-make-demo-content"), folder],
                       check=True, stdout=subprocess.DEVNULL)
        write_pack(folder, "Bomb1", 1, picture)
        write_pack(folder, "Bomb5", 5, picture)
        packs = [("Strider (demo)", "Strider"), ("1 frame of %dx%d" % (SIDE, SIDE), "Bomb1"),
                 ("5 such frames", "Bomb5")]
        figures = {}
        for _ in range(runs):
            for label, name in packs:
                for build, checker in zip(builds, checkers):
                    figures.setdefault((label, build), []).append(run_once(checker, folder, name))
        print("picture: %s, %d bytes; median of %d runs" % (os.path.basename(picture),
                                                            os.path.getsize(picture), runs))
        print("| pack | build | peak RSS (MiB) | time (s) | exit |")
        print("|---|---|---:|---:|---:|")
        for label, _ in packs:
            for build in builds:
                rows = figures[(label, build)]
                print("| %s | %s | %.0f | %.2f | %s |" % (
                    label, build, statistics.median(r[0] for r in rows),
                    statistics.median(r[1] for r in rows),
                    "/".join(sorted({str(r[2]) for r in rows}))))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
