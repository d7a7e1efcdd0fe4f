"""The commands of README.md and docs/*.md run as written.

A fenced block whose info string is "sh safe" is a command a reader may run
at any time: quick, and leaving nothing behind outside a temporary folder.
Each such block runs with `sh -e` in the top folder of a fresh clone of the
repository, in the state a reader is in after `sh scripts/play.sh`: the
build folder as build/ (the build under test stands in for it, since building
again would take minutes) and the demo content in run/. The home, cache and
temporary folders are the test's own and there is no display. Every block
must exit with 0 and leave the clone's files as they were.

The links between these files must lead to files of the clone, and a link to
a heading to a heading that is there: a file linked but never committed is
missing from every fresh clone."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

SKIP = 77  # ctest's SKIP_RETURN_CODE for the end-to-end tests
MARKER = "sh safe"
FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})\s*(.*?)\s*$")
LINK = re.compile(r"\]\(([^)\s]+)\)")


def source_dir():
    d = os.environ.get("QUELM_SOURCE_DIR")
    if not d:
        d = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    return d


def documents(top):
    """README.md and docs/*.md, relative to top, in reading order."""
    names = ["README.md"]
    docs = os.path.join(top, "docs")
    if os.path.isdir(docs):
        names += sorted(os.path.join("docs", n) for n in os.listdir(docs) if n.endswith(".md"))
    return [n for n in names if os.path.isfile(os.path.join(top, n))]


def fenced_blocks(text):
    """(line number, info string, body) of each fenced block. A fence may be
    indented (a block in a list item); its body loses that indentation."""
    blocks = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        indent, fence, info = opening.groups()
        body = []
        j = i + 1
        while j < len(lines):
            closing = FENCE.match(lines[j])
            if closing and closing.group(2)[0] == fence[0] and len(closing.group(2)) >= len(fence) \
                    and not closing.group(3):
                break
            line = lines[j]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            j += 1
        blocks.append((i + 1, info, "\n".join(body)))
        i = j + 1
    return blocks


def slug(heading):
    """The anchor a Markdown renderer gives a heading (GitHub's rule)."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = set()
    for _, _, body in fenced_blocks(text):
        text = text.replace(body, "")
    for line in text.split("\n"):
        if line.startswith("#"):
            found.add(slug(line.lstrip("#")))
    return found


def check_markers(name, blocks):
    """A near miss of the marker would drop its block from the run unseen."""
    near = ["line %d: %r" % (line, info) for line, info, _ in blocks
            if "safe" in info and info != MARKER]
    check(not near, "%s: every block marked safe says exactly %r (%s)"
          % (name, MARKER, "; ".join(near)))


def check_links(top, clone, name):
    """The links of the working tree's document, followed in the clone."""
    with open(os.path.join(top, name), encoding="utf-8") as f:
        text = f.read()
    for _, _, body in fenced_blocks(text):
        text = text.replace(body, "")
    path = os.path.join(clone, name)
    broken = []
    for target in LINK.findall(text):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target):
            continue  # http:, mailto: ...
        file_part, _, anchor = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part \
            else path
        if not os.path.exists(linked):
            broken.append("%s (no such file)" % target)
        elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
            broken.append("%s (no such heading)" % target)
    check(not broken, "%s: every link leads to a file and heading of a fresh clone (%s)"
          % (name, "; ".join(broken)))


def git(args, cwd, timeout=60):
    return subprocess.run(["git"] + args, cwd=cwd, capture_output=True, text=True,
                          timeout=harness.scaled(timeout))


def prepare_clone(workspace):
    clone = os.path.join(workspace, "clone")
    result = git(["clone", "--quiet", source_dir(), clone], workspace)
    check(result.returncode == 0, "a fresh clone of the repository (%s)" % result.stderr.strip())
    # The build under test stands in for the one `sh scripts/play.sh` makes.
    os.symlink(harness.build_dir(), os.path.join(clone, "build"))
    with open(os.path.join(clone, ".git", "info", "exclude"), "a", encoding="utf-8") as f:
        f.write("/build\n")
    made = subprocess.run([os.path.join("build", "quelm-make-demo-content"), "run"], cwd=clone,
                          capture_output=True, text=True, timeout=harness.scaled(60))
    check(made.returncode == 0, "the demo content in run/, as play.sh writes it (%s)"
          % made.stderr.strip())
    return clone


def reader_environment(workspace):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                 "XDG_CONFIG_HOME", "QUELM_BUILD_DIR"):
        env.pop(name, None)
    home = os.path.join(workspace, "home")
    temporary = os.path.join(workspace, "tmp")
    os.makedirs(home)
    os.makedirs(temporary)
    env.update(HOME=home, TMPDIR=temporary, LC_ALL="C.UTF-8")
    return env


def run_block(clone, env, name, line, body):
    try:
        result = subprocess.run(["sh", "-e", "-c", body], cwd=clone, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=harness.scaled(120))
    except subprocess.TimeoutExpired:
        check(False, "%s:%d: the block ends in time" % (name, line))
        return
    if result.returncode != 0:
        print("--- %s:%d\n%s\n--- stdout\n%s--- stderr\n%s" % (name, line, body, result.stdout,
                                                               result.stderr), flush=True)
    check(result.returncode == 0, "%s:%d: the block runs as written (exit %d)"
          % (name, line, result.returncode))


def test():
    top = source_dir()
    inside = git(["rev-parse", "--is-inside-work-tree"], top)
    if inside.returncode != 0 or inside.stdout.strip() != "true":
        print("SKIPPED: %s is not a git checkout, so there is nothing to clone" % top, flush=True)
        sys.exit(SKIP)

    workspace = tempfile.mkdtemp(prefix="quelm-e2e-docs-")
    try:
        clone = prepare_clone(workspace)
        env = reader_environment(workspace)
        # The documents as they stand in the working tree are the ones checked;
        # the clone shows that what they need is in the repository.
        names = documents(top)
        check("README.md" in names, "the repository has a README.md")
        run = 0
        readme_blocks = 0
        for name in names:
            with open(os.path.join(top, name), encoding="utf-8") as f:
                blocks = fenced_blocks(f.read())
            check_markers(name, blocks)
            for line, info, body in blocks:
                if info != MARKER:
                    continue
                run_block(clone, env, name, line, body)
                run += 1
                readme_blocks += name == "README.md"
            check_links(top, clone, name)
        check(readme_blocks > 0, "the README has commands marked safe to run")
        print("%d block(s) of %d file(s) ran" % (run, len(names)), flush=True)

        status = git(["status", "--porcelain"], clone)
        check(status.returncode == 0 and not status.stdout.strip(),
              "the blocks left the clone's files as they were (%s)" % status.stdout.strip())
    finally:
        shutil.rmtree(workspace, ignore_errors=True)


if __name__ == "__main__":
    harness.main(test)
