"""nvf as a careful command-line program: the progress line of a large file
on a terminal (run under a pseudo-terminal) and never elsewhere, and the
manners every subcommand shares (folders, --version, short usage errors,
-o DIR made when missing, "-" for standard input, one --to)."""
import csv
import json
import os
import pty
import re
import select
import signal
import subprocess
import time

import pytest

NVF = os.environ["NVF"]
NVMKBENCH = os.environ["NVMKBENCH"]
SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")

# One drawing of the progress line: "\r[####....] 0/1 files, 9.25 MiB, ...\033[K".
DRAWING = re.compile(rb"\r\[([#.]{20})\] (\d+)/(\d+) files, ([0-9.]+) (B|KiB|MiB|GiB)([^\r\n\x1b]*)\x1b\[K")
ERASE = b"\r\x1b[K"
UNIT = {b"B": 1, b"KiB": 1 << 10, b"MiB": 1 << 20, b"GiB": 1 << 30}


@pytest.fixture(scope="module")
def big(tmp_path_factory):
    """A data file large enough to be read for a moment (about 7 MB), and
    its JSON form."""
    d = tmp_path_factory.mktemp("big")
    nvf = d / "big.NVF"
    subprocess.run([NVMKBENCH, "peaks", "40000", str(nvf)], check=True, capture_output=True)
    run = subprocess.run([NVF, "export", "--to", "json", str(nvf)], capture_output=True)
    assert run.returncode == 0, run.stderr
    return nvf


def on_terminal(argv, stdout, interrupt_after_drawing=False, stdin=subprocess.DEVNULL):
    """Runs argv with standard error (and standard output when stdout is
    None) on a pseudo-terminal; returns the exit status, what the terminal
    showed and the seconds it took. With interrupt_after_drawing, SIGINT
    follows the first drawing of the progress line."""
    master, slave = pty.openpty()
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=stdin, stdout=slave if stdout is None else stdout, stderr=slave)
    os.close(slave)
    shown = b""
    interrupted = False
    while True:
        ready, _, _ = select.select([master], [], [], 60)
        assert ready, "the program hangs"
        try:
            data = os.read(master, 65536)
        except OSError:  # the terminal's other end is closed
            break
        if not data:
            break
        shown += data
        if interrupt_after_drawing and not interrupted and DRAWING.search(shown):
            proc.send_signal(signal.SIGINT)
            interrupted = True
    status = proc.wait()
    os.close(master)
    return status, shown, time.monotonic() - start


def drawings(shown):
    """The drawings of the progress line: (files done, files, bytes done)."""
    return [(int(m.group(2)), int(m.group(3)), float(m.group(4)) * UNIT[m.group(5)]) for m in DRAWING.finditer(shown)]


def erased_after_last_drawing(shown):
    """Whether the last drawing is followed by its erasure."""
    last = list(DRAWING.finditer(shown))[-1]
    return shown[last.end():].startswith(ERASE)


def text_lines(shown):
    """The lines a person reads at the end: each drawing and its erasure
    taken out, the terminal's line ends as written."""
    return DRAWING.sub(b"", shown).replace(ERASE, b"").replace(b"\r\n", b"\n").decode()


# Each command of one large file with its outputs in OUT (made by the run).
LARGE_FILE_RUNS = {
    "convert": lambda big, out: ["convert", "-o", out, str(big)],
    "export json": lambda big, out: ["export", "--to", "json", "-o", out, str(big)],
    "export csv": lambda big, out: ["export", "--to", "csv", "-o", out, str(big)],
    "import": lambda big, out: ["import", "-o", out, str(big.with_suffix(".json"))],
    "report": lambda big, out: ["report", "-o", out, str(big)],
}


def without_warnings(text):
    """text without the lines that warn of a file (a conversion into .ASC
    tells the values that the text form does not carry)."""
    return "".join(line for line in text.splitlines(keepends=True) if ": warning: " not in line)


@pytest.mark.parametrize("name", sorted(LARGE_FILE_RUNS))
def test_one_large_file_shows_its_progress_on_a_terminal_only(big, tmp_path, name):
    args = LARGE_FILE_RUNS[name](big, str(tmp_path / "out"))
    with open(tmp_path / "stdout", "wb") as stdout:
        status, shown, seconds = on_terminal([NVF] + args, stdout)
    assert status == 0, shown
    assert (tmp_path / "stdout").read_bytes() == b""  # nothing of it in the output stream
    drawn = drawings(shown)
    size = os.path.getsize(big.with_suffix(".json") if name == "import" else big)
    # The bytes move while the one file is read, then the file is done.
    assert any(done == 0 and 0 < got < size for done, _, got in drawn), shown
    assert drawn[-1][:2] == (1, 1), shown
    assert [got for _, _, got in drawn] == sorted(got for _, _, got in drawn)
    # A few drawings a second at most (the first, the last and one each
    # quarter of a second between them).
    assert len(drawn) <= 2 + seconds * 4 + 1, (len(drawn), seconds)
    # Erased at the end: the terminal is left with the summary lines only.
    assert erased_after_last_drawing(shown), shown[-200:]
    expected = "nvf convert: 1 converted, 0 skipped, 0 failed" if name == "convert" else ""
    if name == "convert":
        # Its peaks hold values of more digits than the text form keeps: a
        # line says so, as a line of its own.
        assert text_lines(shown).startswith("nvf: " + str(big) + ": warning: "), shown[-400:]
    assert without_warnings(text_lines(shown)).startswith(expected)
    assert "\r" not in text_lines(shown).replace(expected, "")

    # Standard error not a terminal: not a byte of it.
    again = subprocess.run([NVF] + LARGE_FILE_RUNS[name](big, str(tmp_path / "again")), capture_output=True)
    assert again.returncode == 0, again.stderr
    assert b"\r" not in again.stderr and b"\x1b" not in again.stderr
    assert without_warnings(again.stderr.decode()).startswith(expected)


def test_output_to_standard_output_stays_clean_and_a_terminal_output_gets_no_line(big, tmp_path):
    # The JSON goes to a file, the line to the terminal: the JSON is whole.
    with open(tmp_path / "big.json", "wb") as stdout:
        status, shown, _ = on_terminal([NVF, "export", "--to", "json", "-o", "-", str(big)], stdout)
    assert status == 0
    assert drawings(shown)
    assert json.loads((tmp_path / "big.json").read_bytes())["format"] == "nvf-json"
    # The output itself on the terminal: no line to cut into it (a file
    # that would get one, of a page small enough for the terminal).
    medium = tmp_path / "medium.NVF"
    subprocess.run([NVMKBENCH, "peaks", "5000", str(medium)], check=True, capture_output=True)
    assert os.path.getsize(medium) > 512 << 10
    for args in (["-o", "-", str(medium)], ["-"]):
        with open(medium, "rb") as stdin:
            status, shown, _ = on_terminal([NVF, "report"] + args, None, stdin=stdin)
        assert status == 0
        assert not drawings(shown) and ERASE not in shown
        # The page, whole, then the summary on a line of its own.
        page, summary = shown.rstrip().rsplit(b"\r\n", 1)
        assert page.endswith(b"</html>")
        assert summary.startswith(b"nvf report: 1 written, 0 failed; ")


def test_a_failed_file_is_told_on_a_line_of_its_own(big, tmp_path):
    broken = tmp_path / "z-broken.ASC"
    broken.write_bytes(b"XYZW begin\r\nend\r\n")
    status, shown, _ = on_terminal([NVF, "export", "--to", "json", "-o", str(tmp_path / "out"), str(big),
                                    str(broken)], subprocess.DEVNULL)
    assert status == 1
    assert drawings(shown)
    # The line was erased before the message, which starts a line.
    at = shown.index(b"nvf: " + str(broken).encode())
    assert shown[:at].endswith(ERASE)
    assert text_lines(shown).startswith("nvf: " + str(broken) + ": ")


@pytest.mark.parametrize("command", ["export", "convert"])
def test_an_interruption_erases_the_line(big, tmp_path, command):
    out = tmp_path / "out"
    args = ["export", "--to", "json"] if command == "export" else ["convert", "-j1"]
    status, shown, _ = on_terminal([NVF] + args + ["-o", str(out), str(big)], subprocess.DEVNULL,
                                   interrupt_after_drawing=True)
    assert drawings(shown)
    assert erased_after_last_drawing(shown), shown[-200:]
    # The file under way is finished, then the summary.
    assert status == 130
    assert without_warnings(text_lines(shown)).startswith(
        "nvf export: 1 written, 0 failed" if command == "export" else "nvf convert: 1 converted, 0 skipped, 0 failed")
    assert "interrupted by SIGINT" in text_lines(shown)


# ---- the manners of every subcommand ------------------------------------------------

COMMANDS = ["export", "import", "convert", "check", "report", "archive", "verify", "help"]


def nvf(*args, stdin=None, cwd=None):
    return subprocess.run([NVF, *map(str, args)], input=stdin, capture_output=True, cwd=cwd)


@pytest.mark.parametrize("command", COMMANDS)
def test_version_and_a_short_usage_error_on_every_subcommand(command):
    for args in ([command, "--version"], [command, "x", "--version"]):
        run = nvf(*args)
        assert run.returncode == 0 and run.stderr == b""
        assert re.fullmatch(rb"nvf \d+\.\d+\.\d+\n", run.stdout), run.stdout
    # A usage error: the message, the command's synopsis and a hint; not the
    # whole help, and nothing on standard output.
    run = nvf(command, "--frob", "x") if command != "help" else nvf(command, "frob")
    err = run.stderr.decode()
    assert run.returncode == 2, err
    assert run.stdout == b""
    lines = err.splitlines()
    said = "unknown option --frob" if command != "help" else "no command frob"
    assert lines[0] == f"nvf {command}: {said}"
    assert lines[1].startswith(f"usage: nvf {command}")
    assert lines[-1] == f"See 'nvf {command} --help'."
    synopsis = nvf(command, "--help").stdout.decode().split("\n\n")[0].rstrip("\n")
    assert err == f"{lines[0]}\n{synopsis}\nSee 'nvf {command} --help'.\n"


@pytest.fixture()
def tree(tmp_path):
    """A folder of two data files, one of them in a subfolder, with their
    JSON forms in a folder of their own."""
    for rel in ["in/a.NVF", "in/sub/b.NVF"]:
        (tmp_path / rel).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / rel).write_bytes(open(SAMPLE, "rb").read())
    run = nvf("export", "--to", "json", "-o", tmp_path / "json", tmp_path / "in")
    assert run.returncode == 0, run.stderr
    return tmp_path


def listing(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())


# A folder operand and an -o DIR that is not there yet (two levels deep):
# the outputs mirror the folder.
FOLDER_RUNS = [
    (["export", "--to", "json"], "in", ["a.json", "sub/b.json"]),
    (["export", "--to", "csv"], "in", None),
    (["import"], "json", ["a.NVF", "sub/b.NVF"]),
    (["report"], "in", ["a.html", "sub/b.html"]),
    (["convert"], "in", ["a.ASC", "sub/b.ASC"]),
]


@pytest.mark.parametrize("args,operand,outputs", FOLDER_RUNS, ids=lambda v: " ".join(v) if isinstance(v, list) else None)
def test_folders_as_operands_and_an_output_folder_made_when_missing(tree, args, operand, outputs):
    out = tree / "new" / "deeper"
    run = nvf(*args, "-o", out, tree / operand)
    assert run.returncode == 0, run.stderr
    if outputs is None:  # the tables of both files
        peaks = (out / "peaks.csv").read_text().splitlines()
        assert len(peaks) == 1 + 2 * 4
        assert {line.split(",")[0] for line in peaks[1:]} == {str(tree / "in/a.NVF"), str(tree / "in/sub/b.NVF")}
    else:
        assert listing(out) == outputs


def test_archive_makes_the_folders_of_its_bag(tree):
    run = nvf("archive", "-o", tree / "new" / "deeper" / "bag", tree / "in")
    assert run.returncode == 0, run.stderr
    assert (tree / "new/deeper/bag/bagit.txt").is_file()


@pytest.fixture()
def forms(tmp_path):
    """The sample in each form: binary, text and JSON."""
    nvf("convert", "-o", tmp_path, SAMPLE)
    nvf("export", "--to", "json", "-o", tmp_path, SAMPLE)
    return {"nvf": open(SAMPLE, "rb").read(), "asc": (tmp_path / "sample.ASC").read_bytes(),
            "json": (tmp_path / "sample.json").read_bytes()}


# "-" reads standard input; each case: the arguments, the form given, and
# what standard output or the output folder then holds.
STDIN_RUNS = [
    # arguments, form read, form expected on standard output, or (file, form) under -o
    (["export", "--to", "json", "-"], "nvf", "json"),
    (["export", "--to", "json", "-"], "asc", "json"),
    (["export", "--to", "json", "-o", "{out}", "-"], "nvf", ("stdin.json", "json")),
    (["import", "-"], "json", "nvf"),
    (["import", "-o", "{out}", "-"], "json", ("stdin.NVF", "nvf")),
    (["convert", "-"], "nvf", "asc"),
    (["convert", "-"], "asc", "nvf"),
    (["convert", "-"], "json", "nvf"),
    (["convert", "--to", "json", "-"], "nvf", "json"),
    (["convert", "-o", "{out}", "-"], "nvf", ("stdin.ASC", "asc")),
    (["report", "-"], "nvf", "html"),
    (["report", "-o", "{out}", "-"], "asc", ("stdin.html", "html")),
    (["export", "--to", "csv", "-o", "{out}", "-"], "nvf", ("peaks.csv", "csv")),
    (["check", "-"], "nvf", ""),
    (["check", "-"], "json", ""),
]


@pytest.mark.parametrize("args,given,expected", STDIN_RUNS,
                         ids=[" ".join(a).replace("{out}", "DIR") + " < " + g for a, g, _ in STDIN_RUNS])
def test_a_dash_reads_standard_input(forms, tmp_path, args, given, expected):
    out = tmp_path / "out" / "new"
    run = nvf(*[a.replace("{out}", str(out)) for a in args], stdin=forms[given])
    assert run.returncode == 0, run.stderr
    if isinstance(expected, tuple):
        name, form = expected
        got = (out / name).read_bytes()
        assert run.stdout == b""
    else:
        form, got = expected, run.stdout
    if form in forms:
        assert got == forms[form]
    elif form == "html":
        assert got.startswith(b"<!DOCTYPE html>") and b"Std 1" in got
    elif form == "csv":
        assert got.splitlines()[1].startswith(b'-,"NVA ""Std 1""')  # the file column names it "-"
    else:
        assert got == b""
        assert run.stderr.decode().startswith("nvf check: 1 ok, 0 with findings, 0 failed")


def test_a_dash_that_is_broken_or_given_twice(tmp_path):
    broken = b"XYZW begin\r\nend\r\n"
    for args in (["check", "-"], ["convert", "-"], ["export", "--to", "json", "-"], ["report", "-"]):
        run = nvf(*args, stdin=broken)
        assert run.returncode == 1, args
        # check lists its findings on standard output, the others their errors
        # on standard error.
        said, other = (run.stdout, run.stderr) if args[0] == "check" else (run.stderr, run.stdout)
        assert said.decode().startswith("nvf: -: NVF 4003 Invalid RecID XYZW"), (args, said)
        assert b"NVF 4003" not in other and (other == b"" or args[0] in ("check", "convert")), args
    for args in (["check", "-", "-"], ["convert", "-", "-"], ["export", "--to", "csv", "-", "-"],
                 ["export", "--to", "json", "-", "-"], ["import", "-", "-"], ["report", "-", "-"]):
        run = nvf(*args, stdin=b"")
        assert run.returncode == 2, args
        assert run.stderr.decode().splitlines()[0] == f"nvf {args[0]}: - (standard input) is given twice"


def test_convert_writes_no_file_form_to_a_terminal_unless_asked(forms, tmp_path):
    (tmp_path / "in.NVF").write_bytes(forms["nvf"])
    for args, refused in ((["convert", "-"], True), (["convert", "--to", "json", "-"], False),
                          (["convert", "--force", "-"], False)):
        with open(tmp_path / "in.NVF", "rb") as stdin:
            status, shown, _ = on_terminal([NVF] + args, None, stdin=stdin)
        if refused:
            assert status == 1
            assert (b"nvf: -: standard output is a terminal: not writing an .ASC file to it "
                    b"(redirect it, or use --force)") in shown
            assert b"NVA begin" not in shown
        else:
            assert status == 0, shown
            assert b"0 failed" in shown


@pytest.mark.parametrize("args", [["export", "--to", "json", "--to", "csv"], ["convert", "--to", "asc", "--to", "nvf"]])
def test_a_second_different_to_is_a_usage_error(tmp_path, args):
    run = nvf(*args, "-o", tmp_path / "out", SAMPLE)
    assert run.returncode == 2
    assert run.stderr.decode().splitlines()[0] == f"nvf {args[0]}: option --to given twice: {args[2]} and {args[4]}"
    assert not (tmp_path / "out").exists()
    # The same one twice is no contradiction.
    run = nvf(*args[:3], *args[1:3], "-o", tmp_path / "out", SAMPLE)
    assert run.returncode == 0, run.stderr


# ---- what killed runs leave -------------------------------------------------------

KILLED_RUNS = {
    "convert": (["convert", "-j1"], "big.ASC"),
    "export": (["export", "--to", "json"], "big.json"),
}


def start_writing(args, out):
    """Starts nvf with args and returns it with the name of its temporary
    output file in out, once bytes are written into it (the file is locked
    before its first byte)."""
    p = subprocess.Popen([NVF] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and p.poll() is None:
        temps = [n for n in os.listdir(out) if re.fullmatch(r"\.big\.(ASC|json)\.[a-z0-9]{8}\.tmp", n)] \
            if out.exists() else []
        try:
            if temps and os.path.getsize(out / temps[0]) > 0:
                return p, temps[0]
        except FileNotFoundError:
            pass
        time.sleep(0.001)
    p.kill()
    pytest.fail("the run ended before it wrote")


@pytest.mark.parametrize("command", sorted(KILLED_RUNS))
def test_the_temporary_file_of_a_killed_run_is_removed_by_the_next(big, tmp_path, command):
    args, name = KILLED_RUNS[command]
    out = tmp_path / "out"
    args = args + ["-o", str(out), str(big)]
    p, temp = start_writing(args, out)
    p.kill()
    p.wait()
    assert temp in os.listdir(out)
    r = subprocess.run([NVF] + args, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert r.stderr.splitlines()[0] == "nvf: %s: removed the temporary file of an interrupted run (%s)" % (
        out / name, temp)
    assert os.listdir(out) == [name]


def test_the_temporary_file_of_a_live_run_stays(big, tmp_path):
    out = tmp_path / "out"
    args = ["export", "--to", "json", "-o", str(out), str(big)]
    p, temp = start_writing(args, out)
    # Held still while another run writes the same output: its lock keeps
    # its file.
    p.send_signal(signal.SIGSTOP)
    try:
        r = subprocess.run([NVF] + args + ["--force"], capture_output=True, text=True)
        assert r.returncode == 0, r.stderr
        assert "interrupted run" not in r.stderr
        assert temp in os.listdir(out)
    finally:
        p.send_signal(signal.SIGCONT)
    p.wait(timeout=60)
    assert sorted(os.listdir(out)) == ["big.json"]


# The arguments of each command that writes an output per file.
WRITING_RUNS = {"export": ["export", "--to", "json"], "import": ["import"], "report": ["report"]}


def source_of(command, tmp_path):
    """The bytes of a source the command takes (the sample, or its JSON for
    import) and their extension; an empty folder src for the sources."""
    (tmp_path / "src").mkdir()
    if command == "import":
        subprocess.run([NVF, "export", "--to", "json", "-o", str(tmp_path), SAMPLE], check=True, capture_output=True)
        return (tmp_path / "sample.json").read_bytes(), ".json"
    with open(SAMPLE, "rb") as f:
        return f.read(), ".NVF"


@pytest.mark.parametrize("command", sorted(WRITING_RUNS))
def test_a_signal_ends_a_run_with_its_summary(tmp_path, command):
    # Many small files: the run is stopped among them.
    src = tmp_path / "src"
    data, ext = source_of(command, tmp_path)
    count = 400
    for i in range(count):
        (src / ("f%03d%s" % (i, ext))).write_bytes(data)
    out = tmp_path / "out"
    args = WRITING_RUNS[command]
    report = tmp_path / "report.csv"
    p = subprocess.Popen([NVF] + args + ["-j", "2", "--report", str(report), "-o", str(out), str(src)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and p.poll() is None and not (out.exists() and len(os.listdir(out)) >= 10):
        time.sleep(0.001)
    assert p.poll() is None, "the run ended before it could be interrupted"
    p.send_signal(signal.SIGTERM)
    _, err = p.communicate(timeout=60)
    assert p.returncode == 128 + signal.SIGTERM
    lines = err.decode().splitlines()
    assert len(lines) == 1, lines  # no false error about the files not done
    m = re.match(r"nvf %s: (\d+) written, 0 failed, (\d+) not started, interrupted by SIGTERM; " % command, lines[0])
    assert m, lines[0]
    written, not_started = int(m.group(1)), int(m.group(2))
    assert written + not_started == count and not_started > 0
    # What is there is whole: every output written, no temporary file.
    assert len(os.listdir(out)) == written
    assert not [n for n in os.listdir(out) if n.endswith(".tmp")]
    # The report has a row for every file: what was written, what was not started.
    with open(report, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == count
    assert sum(r["status"] == "written" for r in rows) == written
    assert all(r["message"] == "not started: interrupted by SIGTERM" for r in rows if r["status"] == "skipped")
    assert sum(r["status"] == "skipped" for r in rows) == not_started


@pytest.mark.parametrize("command", sorted(WRITING_RUNS))
def test_a_report_row_for_every_file(tmp_path, command):
    src = tmp_path / "src"
    good, ext = source_of(command, tmp_path)
    broken = good[: len(good) // 2]
    (src / ("a" + ext)).write_bytes(good)
    (src / ("b" + ext)).write_bytes(broken)
    out, report = tmp_path / "out", tmp_path / "report.csv"
    args = WRITING_RUNS[command]
    missing = str(tmp_path / ("missing" + ext))
    r = subprocess.run([NVF] + args + ["--report", str(report), "-o", str(out), str(src), missing],
                       capture_output=True, text=True)
    assert r.returncode == 1, r.stderr
    with open(report, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert list(rows[0]) == ["source", "output", "status", "message", "bytes in", "bytes out", "ms"]
    by = {row["source"]: row for row in rows}
    assert sorted(by) == sorted([missing, str(src / ("a" + ext)), str(src / ("b" + ext))])
    assert by[missing]["status"] == "failed" and by[missing]["message"] == "No such file or directory"
    a = by[str(src / ("a" + ext))]
    assert a["status"] == "written" and a["message"] == "" and int(a["bytes out"]) == os.path.getsize(a["output"])
    b = by[str(src / ("b" + ext))]
    assert b["status"] == "failed" and b["message"] and b["bytes out"] == "0"
    # A report that exists is replaced only with --force.
    r = subprocess.run([NVF] + args + ["--report", str(report), "-o", str(tmp_path / "again"), str(src)],
                       capture_output=True, text=True)
    assert r.returncode == 1 and "already exists; use --force to replace it" in r.stderr


def test_the_temporary_tables_of_a_killed_run_are_removed_by_the_next(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    # As a killed run leaves them: a table's temporary file; beside it
    # names of the same shape that are no table's.
    (out / ".peaks.csv.k3j2x1ab.tmp").write_bytes(b"file,record\r\n")
    others = [".notes.txt.k3j2x1ab.tmp", ".peaks.csv.k3j2x1a.tmp", ".peaks.csv.K3J2X1AB.tmp"]
    for name in others:
        (out / name).write_bytes(b"mine")
    # An empty one may be a live run's that is about to lock it: it stays
    # until it has been left a minute.
    (out / ".samples.csv.k3j2x1ab.tmp").write_bytes(b"")
    others.append(".samples.csv.k3j2x1ab.tmp")
    r = subprocess.run([NVF, "export", "--to", "csv", "-o", str(out), SAMPLE], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert r.stderr.splitlines()[0] == (
        "nvf: %s: removed the temporary file of an interrupted run (.peaks.csv.k3j2x1ab.tmp)" % (out / "peaks.csv"))
    assert sorted(n for n in os.listdir(out) if n.startswith(".")) == sorted(others)
