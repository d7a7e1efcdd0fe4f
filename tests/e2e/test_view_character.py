"""quelm-view-character on the demo content: the contact sheet (no display at
all) holds one row per clip and facing and one cell per frame, the fighter's
pixels mirrored in the mirrored rows, the box outlines on the edges the
pack's player.ini gives and each frame's file name along the cell's foot; a
pack the game refuses exits 1 with the loader's words, a missing folder 2. The window opens under Xvfb, B takes the boxes
away, the arrows step through clips and frames, and Escape quits (with 1 for
a refused pack)."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

BODY = (0x00, 0xFF, 0x00)
ATTACK = (0xFF, 0x00, 0xFF)
BACKDROP = (0x38, 0x3C, 0x44)
DIM = (0xA0, 0xA4, 0xAC)  # the file names
STRIDER_BLUE = (40, 80, 200)

# The sheet's layout, as tools/view_character.cpp lays it out.
GRID, LABEL, CELL, MARGIN, QUAD = 2, 216, 168, 20, 128
CELL_FONT = 13
PANEL_LEFT = 340  # the window's notes start here; the fighter stands left of it

CLIP_ORDER = ["STAND", "ATTACK", "ATTACKHIGH", "ATTACKMED", "ATTACKLOW", "DAMAGE"]


def headless_env():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    return env


def viewer(*args, env=None):
    return subprocess.run([harness.binary("quelm-view-character")] + list(args),
                          capture_output=True, text=True, timeout=60,
                          env=env or headless_env())


def read_pack(path):
    """{clip index: [(body x1 y1 x2 y2, attack x1 y1 x2 y2) per frame]} from a
    player.ini the demo generator wrote (upper-case headers, 8 numbers a line)."""
    clips, current, in_physics = {}, None, False
    with open(path, encoding="latin-1") as f:
        for raw in f:
            line = raw.strip()
            if line in CLIP_ORDER:
                current = CLIP_ORDER.index(line)
                clips[current] = []
                in_physics = False
            elif line.startswith("PHYSICS="):
                in_physics = True
            elif line == "}":
                in_physics = False
            elif in_physics and line:
                v = [float(x) for x in line.split()]
                clips[current].append((v[0:4], v[4:8]))
    return clips


def cell_origin(row, column):
    return (2 * GRID + LABEL + column * (CELL + GRID), GRID + row * (CELL + GRID))


def colour_near(image, x, y, colour, reach=2):
    """The colour within `reach` pixels of (x, y)."""
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            if harness.near(image.getpixel((x + dx, y + dy)), colour, 8):
                return True
    return False


def edges_drawn(image, origin, box, mirrored, colour):
    """Whether the outline shows at the middle of each of the box's four edges."""
    x1, y1, x2, y2 = box
    if mirrored:
        x1, x2 = 1 - x1, 1 - x2
    left, right = sorted((x1, x2))
    bottom, top = sorted((y1, y2))
    ox, oy = origin[0] + MARGIN, origin[1] + MARGIN
    px = lambda u: round(ox + u * QUAD)          # noqa: E731
    py = lambda v: round(oy + (1 - v) * QUAD)    # noqa: E731 (y up in play units)
    mx, my = px((left + right) / 2), py((bottom + top) / 2)
    return all(colour_near(image, x, y, colour) for x, y in
               ((px(left), my), (px(right), my), (mx, py(bottom)), (mx, py(top))))


def sprite_pixels(image, origin, mirrored):
    """The quad's pixels that are neither backdrop nor outline, in facing-right order."""
    ox, oy = origin[0] + MARGIN, origin[1] + MARGIN
    quad = image.crop((ox, oy, ox + QUAD, oy + QUAD))
    if mirrored:
        quad = quad.transpose(0)  # FLIP_LEFT_RIGHT
    return quad


def check_sheet(folder):
    sheet = os.path.join(folder, "strider-sheet.png")
    result = viewer("--png", sheet, os.path.join(folder, "Characters", "Strider"))
    check(result.returncode == 0, "the sheet is written without a display (exit %d: %s)"
          % (result.returncode, result.stderr.strip()))
    check("Strider: playable" in result.stdout, "the loader's verdict is printed")
    from PIL import Image
    image = Image.open(sheet).convert("RGB")

    pack = read_pack(os.path.join(folder, "Characters", "Strider", "player.ini"))
    clips = sorted(pack)
    columns = max(len(frames) for frames in pack.values())
    rows = 2 * len(clips)
    check(image.size == (2 * GRID + LABEL + columns * (CELL + GRID), GRID + rows * (CELL + GRID)),
          "%s: %d rows (clips x facings) of %d cells" % (image.size, rows, columns))

    outlines = missing = 0
    for clip_row, clip in enumerate(clips):
        for facing, mirrored in enumerate((False, True)):
            row = 2 * clip_row + facing
            for frame, (body, attack) in enumerate(pack[clip]):
                origin = cell_origin(row, frame)
                for box, colour in ((body, BODY), (attack, ATTACK)):
                    if box[0] == box[2] or box[1] == box[3]:
                        continue  # a box without area is not drawn
                    outlines += 1
                    if not edges_drawn(image, origin, box, mirrored, colour):
                        missing += 1
                        print("no outline: clip %d %s frame %d box %s"
                              % (clip, "mirrored" if mirrored else "right", frame, box))
    check(outlines > 30 and missing == 0, "every box outline lies on its player.ini edges "
          "(%d outlines, %d missing)" % (outlines, missing))

    # Every frame's file is named along the foot of its cell, below the quad.
    unnamed = []
    for clip_row, clip in enumerate(clips):
        for frame in range(len(pack[clip])):
            x, y = cell_origin(2 * clip_row, frame)
            foot = (x + 4, y + CELL - CELL_FONT - 4, x + CELL - 4, y + CELL - 2)
            if harness.count_colour(image, foot, DIM, 16) < 20:
                unnamed.append((clip, frame + 1))
    check(not unnamed, "each cell names its frame's file (unnamed: %s)" % unnamed)

    right = sprite_pixels(image, cell_origin(0, 0), False)
    mirror = sprite_pixels(image, cell_origin(1, 0), True)
    blue = harness.count_colour(right, (0, 0, QUAD, QUAD), STRIDER_BLUE, 30)
    check(blue > 300, "a cell shows the fighter's own pixels (%d blue)" % blue)
    outline = lambda p: harness.near(p, BODY, 8) or harness.near(p, ATTACK, 8)  # noqa: E731
    differing = sum(1 for p, q in zip(right.getdata(), mirror.getdata())
                    if not outline(p) and not outline(q) and not harness.near(p, q, 8))
    check(differing < 40, "the mirrored row shows the frame flipped (%d pixels differ)" % differing)
    empty = image.getpixel((cell_origin(0, columns - 1)[0] + CELL // 2,
                            cell_origin(0, 0)[1] + CELL // 2))
    check(len(pack[clips[0]]) < columns and not harness.near(empty, BACKDROP, 8),
          "cells past a short clip's last frame stay empty")


def check_bad_packs(folder):
    broken = os.path.join(folder, "Characters", "Broken")
    shutil.copytree(os.path.join(folder, "Characters", "Strider"), broken)
    os.remove(os.path.join(broken, "player.ini"))
    sheet = os.path.join(folder, "broken.png")
    cases = [
        (["--png", sheet, broken], 1, "could not be opened"),
        (["--png", sheet, folder, "Broken"], 1, "could not be opened"),
        (["--png", sheet, os.path.join(folder, "Characters", "Nobody")], 2, "no such folder"),
        (["--png", sheet, folder], 2, "usage"),
        (["--png"], 2, "usage"),
    ]
    for args, status, words in cases:
        result = viewer(*args)
        said = result.stdout + result.stderr
        check(result.returncode == status and words in said,
              "%s exits %d saying %r (got %d: %s)" % (args[2:], status, words,
                                                      result.returncode, said.strip()))
    check(not os.path.exists(sheet), "no sheet is written for a refused pack")


def box_pixels(shot):
    return harness.count_colour(shot, (0, 0, PANEL_LEFT, shot.height), BODY, 8)


def attack_pixels(shot):
    return harness.count_colour(shot, (0, 0, PANEL_LEFT, shot.height), ATTACK, 8)


def check_window(folder):
    with harness.Session(folder) as session:
        session.stdout_file = open(session.stdout_path, "wb")
        session.stderr_file = open(session.stderr_path, "wb")
        session.game = subprocess.Popen(
            [harness.binary("quelm-view-character"), os.path.join(folder, "Characters", "Strider")],
            env=session.env(), stdout=session.stdout_file, stderr=session.stderr_file)
        session.settled_window(lambda s: box_pixels(s) > 100)
        shot = harness.shot_when(session, lambda s: box_pixels(s) > 100)
        blue = harness.count_colour(shot, (0, 0, PANEL_LEFT, shot.height), STRIDER_BLUE, 30)
        check(box_pixels(shot) > 100 and blue > 300,
              "the window plays the fighter with its body box (%d box, %d blue pixels)"
              % (box_pixels(shot), blue))
        session.key("b")
        shot = harness.shot_when(session, lambda s: box_pixels(s) == 0)
        check(box_pixels(shot) == 0, "B takes the boxes away (%d box pixels left)" % box_pixels(shot))

        # Held still, ATTACK strikes from its second frame on; STAND never does.
        session.key("b")
        session.key("space")
        strikes = []
        for key, striking in (("Down", False), ("Right", True), ("Up", False)):
            session.key(key)
            strikes.append(attack_pixels(harness.shot_when(
                session, lambda s: box_pixels(s) > 100 and (attack_pixels(s) > 50) == striking)))
        check(strikes[0] == 0 and strikes[1] > 50 and strikes[2] == 0,
              "Down, Right and Up step to ATTACK's frame 1, its striking frame 2 and back to "
              "STAND (attack box pixels %s)" % strikes)
        session.key("Escape")
        status = session.wait_exit(10)
        check(status == 0, "Escape quits with exit status 0 (got %s)" % status)

        # A refused pack still gets its window, with the loader's notes.
        session.game = subprocess.Popen(
            [harness.binary("quelm-view-character"), folder, "Broken"],
            env=session.env(), stdout=session.stdout_file, stderr=session.stderr_file)
        session.settled_window(lambda s: harness.count_colour(
            s, (0, 0, s.width, s.height), BACKDROP, 8) > 1000)
        session.key("Escape")
        status = session.wait_exit(10)
        check(status == 1, "the window of a refused pack exits 1 (got %s)" % status)


def test():
    folder = harness.make_run_folder()
    try:
        check_sheet(folder)
        check_bad_packs(folder)
        check_window(folder)
    finally:
        harness.remove_folder(folder)


if __name__ == "__main__":
    harness.main(test)
