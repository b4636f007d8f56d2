"""The examples of README.md and docs/*.md, run as they are written.

Each page's fenced blocks run in order in a scratch folder of their own that
holds the sample file (samples/sample.NVF), a small archive made from it
(archive/2019 and archive/2020, three copies each, and archive/2019/run17.NVF,
the sample cut short, which does not load) and build/, a link to the build
tree, so that a command reads as a reader types it (./build/nvf ...):

- ```console: each line "$ COMMAND" (a line ending in "\\" goes on in the
  next) runs in bash; the lines below it up to the next "$ " are what it
  prints, standard output and standard error together. A line "..." stands
  for any lines, and "..." inside a line for any text; a duration ("0.01 s")
  matches any duration. A command that exits with a status other than 0
  shows it in a last line "[exit status N]". Lines ending in CR LF (the
  text form, CSV) compare as lines ending in LF.
- ```python: the block runs as a script (python3 FILE.py, with the build's
  module on PYTHONPATH); its last lines that start with "# " are what it
  prints.
- ```sh, ```cmake, ```cpp, ```text: shown, not run (set-up commands, file
  layouts; the C++ example runs in the test install_example).

A page's text cannot then drift from what the programs do.
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ["NV_SOURCE_DIR"])
BUILD_DIR = Path(os.environ["NV_BUILD_DIR"])
PAGES = [SOURCE_DIR / "README.md"] + sorted((SOURCE_DIR / "docs").glob("*.md"))
RUN = ("console", "python")
SHOWN = ("sh", "cmake", "cpp", "text", "")


def blocks(page):
    """(line number, language, body) of each fenced block of a page."""
    found = []
    lines = page.read_text(encoding="utf-8").split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(\w*)\s*$", lines[i])
        if m:
            start, body = i + 1, []
            i += 1
            while i < len(lines) and lines[i] != "```":
                body.append(lines[i])
                i += 1
            assert i < len(lines), f"{page.name}:{start}: the block is not closed"
            found.append((start, m.group(1), body))
        i += 1
    return found


def console_steps(body):
    """(command, expected lines) of a console block."""
    steps = []
    for line in body:
        if line.startswith("$ "):
            steps.append([line[2:], []])
        elif steps and steps[-1][0].endswith("\\") and not steps[-1][1]:
            steps[-1][0] = steps[-1][0] + "\n" + line
        else:
            assert steps, f"output before the first command: {line!r}"
            steps[-1][1].append(line)
    return steps


DURATION = re.compile(r"\b\d+(\.\d+)? s\b")


def matches(expected, actual):
    """Whether the actual lines are the expected ones, "..." standing for any
    lines (a line of its own) or any text (inside a line)."""
    pattern = []
    for line in expected:
        if line == "...":
            pattern.append(r"(?:[^\n]*\n)*?")
        else:
            parts = DURATION.sub("\0", line).split("...")
            text = ".*?".join(re.escape(p) for p in parts).replace("\\\0", "\0").replace("\0", r"\d+(?:\.\d+)? s")
            pattern.append(text + r"\n")
    return re.fullmatch("".join(pattern), "".join(l + "\n" for l in actual), re.S) is not None


def scratch(tmp_path):
    """The folder the examples of a page run in."""
    (tmp_path / "samples").mkdir()
    sample = SOURCE_DIR / "samples" / "sample.NVF"
    shutil.copy(sample, tmp_path / "samples" / "sample.NVF")
    for year, names in (("2019", ("run01", "run02", "run03")), ("2020", ("run11", "run12", "run13"))):
        (tmp_path / "archive" / year).mkdir(parents=True)
        for name in names:
            shutil.copy(sample, tmp_path / "archive" / year / f"{name}.NVF")
    (tmp_path / "archive" / "2019" / "run17.NVF").write_bytes(sample.read_bytes()[:3000])
    os.symlink(BUILD_DIR, tmp_path / "build")
    return tmp_path


def environment(folder):
    env = dict(os.environ)
    env["PYTHONPATH"] = str(BUILD_DIR / "python")
    env["PATH"] = "/usr/bin:" + env.get("PATH", "")  # python3 is the Debian interpreter, as the pages say
    env["LC_ALL"] = "C.UTF-8"
    env["SOURCE_DATE_EPOCH"] = "1735732800"  # 2025-01-01 12:00 UTC: bags of a fixed date
    env["HOME"] = str(folder)
    return env


@pytest.mark.parametrize("page", PAGES, ids=[p.name for p in PAGES])
def test_page_examples(page, tmp_path):
    folder = scratch(tmp_path)
    env = environment(folder)
    for line, language, body in blocks(page):
        where = f"{page.relative_to(SOURCE_DIR)}:{line}"
        assert language in RUN + SHOWN, f"{where}: a block of an unknown kind ({language!r})"
        if language == "console":
            for command, expected in console_steps(body):
                run = subprocess.run(["bash", "-c", command + " 2>&1"], cwd=folder, env=env,
                                     stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=120)
                actual = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
                if actual and actual[-1] == "":
                    actual.pop()
                if run.returncode:
                    actual.append(f"[exit status {run.returncode}]")
                assert matches(expected, actual), (
                    f"{where}: $ {command}\n--- shown:\n" + "\n".join(expected) + "\n--- printed:\n" + "\n".join(actual))
        elif language == "python":
            tail = []
            for text in reversed(body):
                if not text.startswith("# ") and text != "#":
                    break
                tail.insert(0, text[2:])
            script = folder / "example.py"
            script.write_text("\n".join(body) + "\n", encoding="utf-8")
            run = subprocess.run([sys.executable, str(script)], cwd=folder, env=env, capture_output=True,
                                 timeout=120)
            assert run.returncode == 0, f"{where}: the example failed:\n{run.stderr.decode()}"
            actual = run.stdout.decode("utf-8").split("\n")
            if actual and actual[-1] == "":
                actual.pop()
            assert matches(tail, actual), (
                f"{where}\n--- shown:\n" + "\n".join(tail) + "\n--- printed:\n" + "\n".join(actual))


def test_every_page_is_linked_from_the_readme():
    readme = (SOURCE_DIR / "README.md").read_text(encoding="utf-8")
    for page in PAGES[1:]:
        assert f"docs/{page.name}" in readme, f"README.md does not link docs/{page.name}"


def test_the_record_types_page_lists_every_type():
    # Its table against the module's own list: code, table and caption.
    code = ("import nvf\nfor t in nvf.record_types(): print(t.code, t.table, t.caption, t.fields, sep='|')")
    run = subprocess.run([sys.executable, "-c", code], env=environment(SOURCE_DIR), capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    types = [line.split("|") for line in run.stdout.splitlines()]
    page = (SOURCE_DIR / "docs" / "record-types.md").read_text(encoding="utf-8")
    rows = [[c.strip() for c in line.split("|")[1:-1]] for line in page.splitlines() if line.startswith("| `")]
    assert [r[0].strip("`") for r in rows] == [t[0] for t in types]
    for row, (code_, table, caption, fields) in zip(rows, types):
        assert f"`{table}`" in row[1] and row[2] == caption and row[3] == fields, row


def test_a_changed_output_is_found():
    # The comparison itself: "..." and durations stand for what varies, and
    # nothing else does.
    assert matches(["a", "...", "z"], ["a", "b", "c", "z"])
    assert matches(["a", "...", "z"], ["a", "z"])
    assert matches(["nvf: 3 ok; 1.5 KiB, 0.01 s"], ["nvf: 3 ok; 1.5 KiB, 12 s"])
    assert matches(["x ... y"], ["x anything y"])
    assert not matches(["nvf: 3 ok"], ["nvf: 4 ok"])
    assert not matches(["a"], ["a", "b"])
    assert not matches(["a", "b"], ["a"])
    assert not matches(["1,100 ok"], ["1100 ok"])
