#!/bin/sh
# Measures what the game costs the machine under Xvfb: the share of one core
# (utime + stime of all its threads, from /proc/PID/stat, over the wall time)
# and the resident memory (VmRSS at the end of each phase, VmHWM the peak so
# far) in the idle main menu, in a match against the computer, and paused in
# that match; and, in turn with it, quelm-bare-loop, the cheapest SDL2 loop
# that draws the same match picture (bench/bare/bare_loop.cpp). Each phase
# lasts SECONDS; a run is one game and one bare-loop measurement, the two in
# the other order every other run, and the runs are summed up as a Markdown
# table of median (min-max). The ratio match / bare loop is taken run by run.
#
#   scripts/measure-cpu.sh [BUILD_DIR] [--seconds N] [--runs N] [--pin CPUS]
#                          [--renderer software|accelerated] [--sound] [--smoke]
#
# BUILD_DIR (default build/) must already hold quelm-skydrift,
# quelm-make-demo-content and quelm-bare-loop: nothing is built here. The
# demo content is made afresh into a temporary run folder for every run, with
# sound off as in the end-to-end tests (--sound keeps it on, on SDL's dummy
# audio driver); the bare loop draws that folder's pictures. --pin runs
# everything (Xvfb, the game, the bare loop) on those CPUs only, in taskset's
# list form (--pin 2,3). --renderer sets QUELM_RENDERER for the game and the
# bare loop alike (by default neither has it: the game's own choice, which is
# SDL's software renderer under Xvfb). --smoke: one short run, to show that
# the script works (its figures mean nothing).
# Needs Xvfb, xdotool, xwininfo, ImageMagick's import and python3-pil
# (scripts/install-deps.sh).
set -e
cd "$(dirname "$0")/.."
build=build
seconds=10
runs=5
renderer=
sound=no
pin=
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --renderer) renderer=$2; shift 2 ;;
        --sound) sound=yes; shift ;;
        --pin) pin=$2; shift 2 ;;
        --smoke) runs=1; seconds=1; shift ;;
        -h|--help) sed -n '2,27p' "$0"; exit 0 ;;
        -*) echo "measure-cpu.sh: unknown option $1" >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done
build=$(cd "$build" && pwd)
for program in quelm-skydrift quelm-make-demo-content quelm-bare-loop; do
    if [ ! -x "$build/$program" ]; then
        echo "measure-cpu.sh: $build/$program is missing; build first" >&2
        exit 1
    fi
done

QUELM_BUILD_DIR=$build MEASURE_SECONDS=$seconds MEASURE_RUNS=$runs MEASURE_RENDERER=$renderer \
MEASURE_SOUND=$sound MEASURE_PIN=$pin exec /usr/bin/python3 - <<'EOF'
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "e2e"))
import harness  # noqa: E402

SECONDS = float(os.environ["MEASURE_SECONDS"])
RUNS = int(os.environ["MEASURE_RUNS"])
RENDERER = os.environ.get("MEASURE_RENDERER", "")
SOUND = os.environ.get("MEASURE_SOUND") == "yes"
PIN = os.environ.get("MEASURE_PIN", "")
TICKS = os.sysconf("SC_CLK_TCK")
SETTLE = 1.5  # seconds after a change of phase before measuring


def check(condition, what):
    if not condition:
        raise harness.TestFailure(what)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()  # the name may hold spaces
    return (int(fields[11]) + int(fields[12])) / TICKS


def memory_mib(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["VmHWM"]


def measure(pid):
    """CPU share of one core over SECONDS, then the memory figures."""
    cpu0, wall0 = cpu_seconds(pid), time.monotonic()
    time.sleep(SECONDS)
    cpu1, wall1 = cpu_seconds(pid), time.monotonic()
    rss, hwm = memory_mib(pid)
    return {"cpu": 100 * (cpu1 - cpu0) / (wall1 - wall0), "rss": rss, "hwm": hwm}


class Session(harness.Session):
    def env(self):
        env = super().env()
        env.pop("QUELM_RENDERER", None)
        if RENDERER:
            env["QUELM_RENDERER"] = RENDERER
        return env


def title_drawn(session):
    shot = session.client_shot()
    return harness.count_colour(shot, (0, 0, shot.width, shot.height),
                                harness.TITLE_COLOUR, 8) > 20


def in_match(session):
    shot = session.client_shot()
    w = shot.width
    return (harness.count_colour(shot, (0, 0, w, shot.height), harness.TITLE_COLOUR, 8) == 0 and
            harness.count_colour(shot, (0, 0, w // 3, 40), harness.HEALTH_COLOUR, 8) > 20)


def game_figures(folder):
    figures = {}
    with Session(folder) as session:
        game = session.start_game()
        session.wait_for_window()
        check(harness.wait_until(lambda: title_drawn(session), 15), "the menu is drawn")
        time.sleep(SETTLE)
        figures["menu"] = measure(game.pid)
        session.key("Return")  # Start Game: the computer plays fighter 2
        check(harness.wait_until(lambda: in_match(session), 10), "the match is drawn")
        time.sleep(SETTLE)
        figures["match"] = measure(game.pid)
        check(in_match(session), "the match went on through the measurement")
        session.key("p")  # the demo quelm.ini's PAUSE key
        time.sleep(SETTLE)
        figures["paused"] = measure(game.pid)
        check(game.poll() is None, "the game ran through the measurement")
        session.key("Escape")
        session.wait_exit(10)
    return figures


def bare_figures(folder):
    figures = {}
    with Session(folder) as session:
        bare = subprocess.Popen([harness.binary("quelm-bare-loop"), "0", folder], env=session.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            figures["renderer"] = bare.stdout.readline().split()[-1]
            time.sleep(SETTLE)
            check(bare.poll() is None, "the bare loop runs")
            figures["bare"] = measure(bare.pid)
        finally:
            bare.terminate()
            bare.wait(10)
    return figures


def one_run(index):
    figures = {}
    folder = harness.make_run_folder()
    try:
        harness.set_ini(folder, PLAYSOUND="yes" if SOUND else "no", PLAYMODE="")
        turns = [game_figures, bare_figures]
        if index % 2:
            turns.reverse()  # neither side always runs on what the other left behind
        for turn in turns:
            figures.update(turn(folder))
    finally:
        harness.remove_folder(folder)
    return figures


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def summary(values, form):
    text = form % median(values)
    if len(values) == 1:
        return text
    return "%s (%s-%s)" % (text, form % min(values), form % max(values))


if PIN:
    cpus = set()
    for part in PIN.split(","):
        lo, _, hi = part.partition("-")
        cpus.update(range(int(lo), int(hi or lo) + 1))
    os.sched_setaffinity(0, cpus)  # Xvfb, the game and the bare loop inherit it

results = []
for i in range(RUNS):
    results.append(one_run(i))
    print("run %d of %d done" % (i + 1, RUNS), file=sys.stderr, flush=True)

print("QUELM_RENDERER=%s, %d runs of %g s per phase, interleaved, sound %s, %s, "
      "bare loop renderer: %s"
      % (RENDERER or "(unset)", RUNS, SECONDS, "on" if SOUND else "off",
         "pinned to CPUs " + PIN if PIN else "not pinned",
         ", ".join(sorted({r["renderer"] for r in results}))))
print()
print("| phase | CPU, % of a core | VmRSS, MiB | VmHWM, MiB |")
print("| --- | --- | --- | --- |")
for phase, name in (("menu", "menu (idle)"), ("match", "match (computer)"),
                    ("paused", "match, paused"), ("bare", "quelm-bare-loop")):
    rows = [r[phase] for r in results]
    print("| %s | %s | %s | %s |" % (name, summary([r["cpu"] for r in rows], "%.1f"),
                                     summary([r["rss"] for r in rows], "%.1f"),
                                     summary([r["hwm"] for r in rows], "%.1f")))
ratios = [r["match"]["cpu"] / r["bare"]["cpu"] for r in results if r["bare"]["cpu"] > 0]
if ratios:
    print()
    print("match / bare loop: median %.2f; run by run: %s"
          % (median(ratios), ", ".join("%.2f" % x for x in ratios)))
EOF
