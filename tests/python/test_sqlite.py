"""nvf export --to sqlite and nvf.to_sqlite: the archive as a SQLite database.

Checked with the sqlite3 command line and Python's sqlite3 and pandas: the
database is whole (integrity and foreign keys), every table holds the rows
and values of the CSV export, the queries of docs/tables.md give its numbers, and the
database stays right when files change, when a run is killed and when two
runs share it.
"""
import fcntl
import hashlib
import math
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import time

import pandas as pd
import pytest

NVF = os.environ["NVF"]
SOURCE_DIR = os.environ["NV_SOURCE_DIR"]
MKBENCH = os.environ["NVMKBENCH"]
SAMPLE = os.path.join(SOURCE_DIR, "samples", "sample.NVF")


def python_module():
    """The module nvf of the build (on PYTHONPATH when it was built)."""
    if not os.environ.get("PYTHONPATH"):
        pytest.skip("the Python module nvf is not built")
    import nvf as module
    return module


def nvf(*args, check=None):
    run = subprocess.run([NVF, *map(str, args)], capture_output=True, text=True)
    if check is not None:
        assert run.returncode == check, run.stderr
    return run


def export(db, *paths, check=0, options=()):
    return nvf("export", "--to", "sqlite", "-o", db, *options, *paths, check=check)


def sqlite_cli(db, sql):
    run = subprocess.run(["sqlite3", "-batch", "-bail", str(db), sql], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run.stdout


def connect(db):
    con = sqlite3.connect(db)
    con.execute("PRAGMA foreign_keys=ON")
    return con


def assert_whole(db):
    assert sqlite_cli(db, "PRAGMA integrity_check") == "ok\n"
    assert sqlite_cli(db, "PRAGMA foreign_key_check") == ""
    # Each file's count of records is the number of its rows.
    con = connect(db)
    tables = [t for (t,) in con.execute("SELECT DISTINCT table_name FROM columns")]
    rows = {}
    for t in tables:
        for file_id, n in con.execute(f'SELECT file_id, count(*) FROM "{t}" GROUP BY file_id'):
            rows[file_id] = rows.get(file_id, 0) + n
    for file_id, records, status in con.execute("SELECT id, records, status FROM files"):
        assert rows.get(file_id, 0) == records, (file_id, status)
        if status == "failed":
            assert records == 0
    con.close()


def make_archive(folder, n, start=0):
    """n variations of the sample (each its own sample name and data)."""
    tmp = str(folder) + ".gen"
    subprocess.run([MKBENCH, "archive", str(n + start), SAMPLE, tmp], check=True)
    made = []
    for i in range(start, start + n):
        rel = os.path.join("%03d" % (i // 100), "s%05d.NVF" % i)
        os.makedirs(os.path.join(folder, os.path.dirname(rel)), exist_ok=True)
        shutil.move(os.path.join(tmp, rel), os.path.join(folder, rel))
        made.append(os.path.join(folder, rel))
    shutil.rmtree(tmp)
    return made


# ---- the tables against the CSV export ---------------------------------------------------------


def csv_cell_matches(text, value, sql_type, stored_type):
    """Whether a database value is the CSV export's cell text, typed: NULL
    for an empty cell (an empty text too) and for a stored date that is no
    date (its cell, an Integer's, shows the number)."""
    if sql_type == "TEXT" and stored_type in ("Integer", "DateTime") and re.fullmatch(r"-?\d+", text):
        return value is None
    if text == "" or value is None:
        return text in ("", "NaN") and value is None
    if stored_type == "Boolean":
        return isinstance(value, int) and text == ("true" if value else "false")
    if sql_type == "INTEGER":
        return isinstance(value, int) and re.fullmatch(r"-?\d+", text) is not None and int(text) == value
    if sql_type == "REAL":
        return isinstance(value, float) and float(text) == value
    return isinstance(value, str) and value == text


def compare_with_csv(db, csv_dir):
    """Every table of the database against the CSV export: a list of
    (table, csv rows, database rows, first difference or "")."""
    con = connect(db)
    report = []
    tables = [t for (t,) in con.execute("SELECT DISTINCT table_name FROM columns ORDER BY table_name")]
    for t in tables:
        info = con.execute(f'PRAGMA table_info("{t}")').fetchall()
        names = [c[1] for c in info]
        sql_types = [c[2] for c in info]
        stored = dict(con.execute("SELECT column_name, stored_type FROM columns WHERE table_name = ?", (t,)))
        rows = con.execute(f'SELECT f.path, t.* FROM "{t}" AS t JOIN files AS f ON f.id = t.file_id '
                           "ORDER BY t.file_id, t.rowid").fetchall()
        path = os.path.join(csv_dir, t + ".csv")
        if not os.path.exists(path):
            report.append((t, 0, len(rows), "" if not rows else "rows but no CSV table"))
            continue
        csv = pd.read_csv(path, dtype=str, keep_default_na=False)
        difference = ""
        if list(csv.columns) != ["file"] + names[1:]:
            difference = "columns: %r / %r" % (list(csv.columns), names)
        elif len(csv) != len(rows):
            difference = "row counts"
        else:
            for i, (cells, row) in enumerate(zip(csv.itertuples(index=False), rows)):
                path_ok = cells[0] == row[0]
                provenance_ok = cells[1] == row[2] and (cells[2] or None) == row[3]
                if not (path_ok and provenance_ok):
                    difference = "row %d: provenance %r / %r" % (i, cells[:3], row[:4])
                    break
                for k in range(3, len(names)):
                    if not csv_cell_matches(cells[k], row[k + 1], sql_types[k], stored.get(names[k])):
                        difference = "row %d, %s: CSV %r, database %r" % (i, names[k], cells[k], row[k + 1])
                        break
                if difference:
                    break
        report.append((t, len(csv), len(rows), difference))
    con.close()
    return report


@pytest.fixture(scope="module")
def generated(tmp_path_factory):
    """A folder of every form: the sample (binary, text, JSON), variations
    of it, a file of many peaks."""
    folder = tmp_path_factory.mktemp("archive") / "data"
    os.makedirs(folder)
    shutil.copy(SAMPLE, folder / "sample.NVF")
    nvf("convert", "--to", "asc", "-o", folder / "text", SAMPLE, check=0)
    nvf("export", "--to", "json", "-o", folder, SAMPLE, check=0)
    os.rename(folder / "sample.json", folder / "sample copy.json")
    subprocess.run([MKBENCH, "peaks", "3000", str(folder / "peaks.NVF")], check=True)
    make_archive(folder / "runs", 25)
    return folder


@pytest.mark.parametrize("which", ["sample", "generated archive"])
def test_every_table_equals_the_csv_export(tmp_path, generated, which):
    source = SAMPLE if which == "sample" else generated
    db = tmp_path / "archive.sqlite"
    export(db, source)
    assert_whole(db)
    paths = [p for (p,) in connect(db).execute("SELECT path FROM files ORDER BY id")]
    assert len(paths) == (1 if which == "sample" else 29)
    csv_dir = tmp_path / "csv"
    os.makedirs(csv_dir)
    nvf("export", "--to", "csv", "-o", csv_dir, *paths, check=0)
    report = compare_with_csv(db, csv_dir)
    table = "\n".join("%-28s %6d %6d  %s" % r for r in report)
    print("table                          CSV   SQLite\n" + table)
    assert [r for r in report if r[3]] == [], table
    # Every record type with rows in the CSV export has them in the database.
    assert sum(r[1] for r in report) == sum(r[2] for r in report) > 0


def test_schema_types_indexes_and_peak_view(tmp_path):
    db = tmp_path / "a.sqlite"
    export(db, SAMPLE)
    con = connect(db)
    assert con.execute("PRAGMA journal_mode").fetchone()[0] == "wal"
    (path, size, mtime, sha256, records, status, message), = con.execute(
        "SELECT path, size, mtime, sha256, records, status, message FROM files")
    assert (path, size, status, message) == (SAMPLE, os.path.getsize(SAMPLE), "loaded", None)
    assert re.fullmatch(r"[0-9a-f]{64}", sha256)
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}Z", mtime)
    assert records > 0
    # What the columns mean.
    cols = {(t, c): (u, s) for t, c, u, cap, s in con.execute("SELECT * FROM columns")}
    assert cols[("peaks", "X [min]")] == ("min", "Single")
    assert cols[("peaks", "record")] == (None, None)
    assert con.execute("SELECT typeof(\"X [min]\"), typeof(InternalStandard), typeof(sample) FROM peaks").fetchone() \
        == ("real", "integer", "text")
    assert con.execute("SELECT typeof(DateTime), DateTime FROM samples").fetchone() == ("text", "2024-03-14T10:31:46")
    # Two indexes on every table: the row's key (file_id, key), unique, and
    # sample.
    for (t,) in con.execute("SELECT DISTINCT table_name FROM columns").fetchall():
        indexed = sorted(con.execute(f"SELECT il.name, il.\"unique\", ii.seqno, ii.name FROM pragma_index_list('{t}') "
                                     "AS il, pragma_index_info(il.name) AS ii").fetchall())
        assert indexed == [(t + "_key", 1, 0, "file_id"), (t + "_key", 1, 1, "key"), (t + "_sample", 0, 0, "sample")], t
    # Each peak once, with its sample's and its method's fields.
    peaks = pd.read_sql('SELECT * FROM peak_details ORDER BY rowid', con)
    assert len(peaks) == con.execute("SELECT count(*) FROM peaks").fetchone()[0] == 4
    # Two under the sample "Std 1", two under a sequence's method (no sample).
    assert list(peaks["sample"]) == ["Std 1", "Std 1", None, None]
    assert list(peaks["sample.SampleName"]) == list(peaks["sample"])
    assert list(peaks["method.MethodFileName"]) == list(pd.read_sql(
        "SELECT m.MethodFileName FROM peaks p JOIN methods m ON m.file_id = p.file_id "
        "AND p.record LIKE m.record || ' > %' ORDER BY p.rowid", con)["MethodFileName"])
    con.close()


def test_a_file_that_fails_keeps_its_error_and_no_rows(tmp_path):
    folder = tmp_path / "in"
    os.makedirs(folder)
    shutil.copy(SAMPLE, folder / "good.NVF")
    data = open(SAMPLE, "rb").read()
    (folder / "bad.nvf").write_bytes(data[:len(data) // 2])  # letter case of the extension ignored
    (folder / "notes.txt").write_text("not a data file")
    db = tmp_path / "a.sqlite"
    run = export(db, folder, check=1)
    assert re.search(r"^nvf: .*bad\.nvf: .+", run.stderr, re.M), run.stderr
    assert_whole(db)
    files = connect(db).execute("SELECT path, status, message, records FROM files ORDER BY path").fetchall()
    assert [os.path.basename(f[0]) for f in files] == ["bad.nvf", "good.NVF"]
    bad = files[0]
    assert bad[1] == "failed" and bad[3] == 0 and "offset" in bad[2], bad
    # Again: nothing changed, the error stands.
    again = export(db, folder, check=1)
    assert "bad.nvf" in again.stderr


def test_a_file_without_records_fails_and_a_file_in_two_forms_is_one(tmp_path):
    folder = tmp_path / "in"
    os.makedirs(folder)
    shutil.copy(SAMPLE, folder / "a.NVF")
    nvf("convert", "--to", "asc", folder / "a.NVF", check=0)  # its text form beside it
    (folder / "empty.NVF").write_bytes(b"")
    db = tmp_path / "a.sqlite"
    run = export(db, folder, check=1)
    assert "nvf: %s: the file is empty: it holds no records" % (folder / "empty.NVF") in run.stderr
    assert re.search(r"^nvf: 1 file is passed over .*a\.ASC", run.stderr, re.M), run.stderr
    files = connect(db).execute("SELECT path, status, message FROM files ORDER BY path").fetchall()
    assert files == [(str(folder / "a.NVF"), "loaded", None),
                     (str(folder / "empty.NVF"), "failed", "the file is empty: it holds no records")]
    assert connect(db).execute("SELECT count(*) FROM peaks").fetchone()[0] == 4
    # A database that holds both forms from before loses the other form's
    # rows to --prune.
    (folder / "empty.NVF").unlink()
    db2 = tmp_path / "b.sqlite"
    export(db2, folder / "a.NVF", folder / "a.ASC")
    assert connect(db2).execute("SELECT count(*) FROM peaks").fetchone()[0] == 8
    run = export(db2, folder, options=("--prune",))
    assert connect(db2).execute("SELECT path FROM files").fetchall() == [(str(folder / "a.NVF"),)]
    assert connect(db2).execute("SELECT count(*) FROM peaks").fetchone()[0] == 4
    assert_whole(db2)


# ---- the examples of docs/tables.md ------------------------------------------------------------------


def readme_section():
    text = open(os.path.join(SOURCE_DIR, "docs", "tables.md"), encoding="utf-8").read()
    start = text.index("## A database of the archive")
    end = text.find("\n## ", start + 1)
    return text[start:end if end > 0 else len(text)]


def test_readme_queries_give_their_numbers(tmp_path):
    section = readme_section()
    folder = tmp_path / "samples"
    os.makedirs(folder)
    shutil.copy(SAMPLE, folder / "sample.NVF")
    db = tmp_path / "archive.sqlite"
    cwd = os.getcwd()
    os.chdir(tmp_path)
    try:
        export("archive.sqlite", "samples/")
        # sqlite3: the command after "$ sqlite3 archive.sqlite", its output below it.
        blocks = re.findall(r"```console\n(.*?)```", section, re.S)
        queries = [b for b in blocks if b.startswith("$ sqlite3") and "peak_details" in b]
        assert queries
        for block in queries:
            command, _, expected = block.partition("\n")
            sql = re.fullmatch(r'\$ sqlite3 archive\.sqlite "(.*)"', command.strip(), re.S).group(1)
            assert sqlite_cli(db, sql) == expected, sql
        # pandas: the Python block, what it prints in the comment after it.
        (code,) = re.findall(r"```python\n(.*?)```", section, re.S)
        expected = "\n".join(line[2:] for line in code.splitlines() if line.startswith("# ")) + "\n"
        program = "\n".join(line for line in code.splitlines() if not line.startswith("#"))
        run = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        assert run.stdout == expected
    finally:
        os.chdir(cwd)


# ---- up to date ----------------------------------------------------------------------------


def snapshot(db):
    """files by path, and every peak row with its rowid."""
    con = connect(db)
    files = {r[0]: r[1:] for r in con.execute("SELECT path, id, size, mtime, sha256, records, status FROM files")}
    peaks = con.execute("SELECT rowid, file_id, sample, record FROM peaks ORDER BY rowid").fetchall()
    con.close()
    return files, peaks


def test_rerun_adds_replaces_leaves_alone_and_prunes(tmp_path):
    folder = tmp_path / "data"
    a, b, c = make_archive(folder, 3)
    db = tmp_path / "a.sqlite"
    export(db, folder)
    files0, peaks0 = snapshot(db)
    assert len(files0) == 3

    # Nothing changed: nothing written.
    stamp = os.stat(db).st_mtime_ns
    export(db, folder)
    assert snapshot(db) == (files0, peaks0)
    assert os.stat(db).st_mtime_ns == stamp

    # Touched only (same bytes): the time is updated, the rows stay.
    os.utime(a, ns=(1, 1_000_000_000))
    export(db, folder)
    files1, peaks1 = snapshot(db)
    assert peaks1 == peaks0
    assert files1[a][2] == "1970-01-01T00:00:01.000000000Z" and files1[a][3] == files0[a][3]

    # b changed (another variation's bytes), d added, c removed.
    other = make_archive(tmp_path / "other", 1, start=7)[0]
    shutil.copy(other, b)
    d = os.path.join(folder, "000", "new.NVF")
    shutil.copy(other, d)
    os.remove(c)
    export(db, folder)  # without --prune c stays
    files2, _ = snapshot(db)
    assert set(files2) == {a, b, c, d}
    export(db, folder, options=["--prune"])
    assert_whole(db)
    files3, peaks3 = snapshot(db)
    assert set(files3) == {a, b, d}
    assert files3[a] == files1[a]
    assert files3[b][0] == files0[b][0] and files3[b][3] != files0[b][3]  # same id, new content
    # a's rows untouched (same rowids); b's and d's rows are those of their new content.
    assert [p for p in peaks3 if p[1] == files0[a][0]] == [p for p in peaks0 if p[1] == files0[a][0]]
    samples = dict(connect(db).execute("SELECT f.path, s.sample FROM samples s JOIN files f ON f.id = s.file_id"))
    assert samples[b] == samples[d] == "Std 1 #7"
    assert not connect(db).execute("SELECT count(*) FROM peaks WHERE file_id = ?", (files0[c][0],)).fetchone()[0]

    # The same as a database made from scratch.
    fresh = tmp_path / "fresh.sqlite"
    export(fresh, folder)
    csv_dir = tmp_path / "csv"
    os.makedirs(csv_dir)
    nvf("export", "--to", "csv", "-o", csv_dir, *sorted(files3, key=lambda p: files3[p][0]), check=0)
    assert [r for r in compare_with_csv(db, csv_dir) if r[3]] == []


# ---- one file, one row -----------------------------------------------------------------------

# The folder srcdb exported first as "srcdb" from the folder above it, then
# under another spelling: (the folder the run starts in, below tmp_path;
# the PATH; more options).
SPELLINGS = {
    "absolute": ("", "{tmp}/srcdb", []),
    "'.' from inside, with --prune": ("srcdb", ".", ["--prune"]),
    "through a symbolic link": ("", "link", []),
    "with '..' and a trailing '/'": ("srcdb", "../srcdb/", []),
    "a file by a link to it": ("", "a-link.NVF", []),
}


@pytest.mark.parametrize("case", SPELLINGS)
def test_one_file_is_one_row_however_it_is_named(tmp_path, case):
    cwd, path, options = SPELLINGS[case]
    made = make_archive(tmp_path / "srcdb", 2)
    os.symlink("srcdb", tmp_path / "link")
    os.symlink(made[0], tmp_path / "a-link.NVF")
    db = tmp_path / "db.sqlite"
    real = sorted(os.path.realpath(p) for p in made)

    def run(cwd, *args):
        return subprocess.run([NVF, "export", "--to", "sqlite", "-o", str(db), *args], cwd=tmp_path / cwd,
                              capture_output=True, text=True)

    first = run("", "srcdb")
    assert first.returncode == 0, first.stderr
    assert db_state(db)[2] == real
    again = run(cwd, *options, path.format(tmp=tmp_path))
    assert again.returncode == 0, again.stderr
    assert " 0 added, 0 refreshed, " in again.stderr and " 0 pruned, 0 failed; " in again.stderr, again.stderr
    assert db_state(db)[2] == real
    assert_whole(db)


def path_name(text):
    r"""The bytes of a name from files.path: \\ is a backslash, \xHH a byte
    that is no UTF-8, the rest UTF-8."""
    out, i = bytearray(), 0
    while i < len(text):
        if text.startswith("\\\\", i):
            out += b"\\"
            i += 2
        elif text.startswith("\\x", i) and re.fullmatch(r"[0-9A-F]{2}", text[i + 2:i + 4]):
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out += text[i].encode()
            i += 1
    return bytes(out)


def test_a_name_that_is_no_utf8_is_kept_readable_and_exact(tmp_path):
    folder = tmp_path / "names"
    os.makedirs(folder)
    names = [b"caf\xe9.NVF", b"caf\\xE9.NVF", "Messung \u00fc.NVF".encode(), b"back\\slash.NVF"]
    for n in names:
        shutil.copy(SAMPLE, os.path.join(os.fsencode(folder), n))
    db = tmp_path / "db.sqlite"
    export(db, folder)
    # Python's sqlite3 reads every path (it refuses bytes that are no UTF-8).
    con = sqlite3.connect(db)
    paths = {t: path_name(t) for (t,) in con.execute("SELECT path FROM files")}
    con.close()
    prefix = os.fsencode(os.path.realpath(folder)) + b"/"
    assert sorted(paths.values()) == sorted(prefix + n for n in names)
    assert paths[str(os.path.realpath(folder)) + "/Messung \u00fc.NVF"] == prefix + "Messung \u00fc.NVF".encode()
    assert_whole(db)
    # Read back as the same files: nothing added, nothing pruned.
    run = export(db, folder, options=["--prune"])
    assert "nvf export: 0 added, 0 refreshed, 4 unchanged, 0 pruned, 0 failed; " in run.stderr, run.stderr


# PRAGMA user_version of a database of the earlier version, which named each
# file as it was typed (its tables are those of this version).
EARLIER_VERSION = 401963198


def as_earlier_version(db, names):
    """The database as the earlier version would have left it: each file
    under the names it was typed as (names[real path]), its rows once per
    name."""
    con = sqlite3.connect(db)
    tables = [t for (t,) in con.execute("SELECT DISTINCT table_name FROM columns")]
    for file_id, path in con.execute("SELECT id, path FROM files").fetchall():
        first, *more = names[path]
        con.execute("UPDATE files SET path = ? WHERE id = ?", (first, file_id))
        for name in more:
            new_id = con.execute("INSERT INTO files(path, size, mtime, sha256, records, status, message) "
                                 "SELECT ?, size, mtime, sha256, records, status, message FROM files WHERE id = ?",
                                 (name, file_id)).lastrowid
            for t in tables:
                cols = ", ".join('"%s"' % c[1] for c in con.execute(f'PRAGMA table_info("{t}")') if c[1] != "file_id")
                con.execute(f'INSERT INTO "{t}"(file_id, {cols}) SELECT ?, {cols} FROM "{t}" WHERE file_id = ?',
                            (new_id, file_id))
    con.execute("PRAGMA user_version = %d" % EARLIER_VERSION)
    con.commit()
    con.close()


def test_a_database_of_the_earlier_version_is_brought_forward(tmp_path):
    a, gone = make_archive(tmp_path / "srcdb", 2)
    db = tmp_path / "db.sqlite"
    export(db, tmp_path / "srcdb")
    as_earlier_version(db, {os.path.realpath(a): ["srcdb/000/s00000.NVF", "./srcdb/000/s00000.NVF", a],
                            os.path.realpath(gone): ["srcdb/000/s00001.NVF"]})
    assert count_files(db) == 4
    os.remove(gone)
    run = subprocess.run([NVF, "export", "--to", "sqlite", "-o", "db.sqlite", "srcdb"], cwd=tmp_path,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stderr.splitlines()[0] == (
        "nvf: db.sqlite: an earlier version of nvf wrote it, naming each file as it was typed; each is named by "
        "its real path now (2 rows of a file also held under another name merged into its row)")
    assert "nvf export: 0 added, 0 refreshed, 1 unchanged, 0 pruned, 0 failed; " in run.stderr, run.stderr
    assert_whole(db)
    # Every file once, by its real path; the one gone is kept (no --prune).
    assert db_state(db)[2] == sorted([os.path.realpath(a), os.path.realpath(gone)])
    assert connect(db).execute("PRAGMA user_version").fetchone()[0] != EARLIER_VERSION
    run = export(db, tmp_path / "srcdb", options=["--prune"])
    assert run.stderr.startswith("nvf export: 0 added, 0 refreshed, 1 unchanged, 1 pruned, 0 failed; "), run.stderr
    assert db_state(db)[2] == [os.path.realpath(a)]


# PRAGMA user_version of a database of the version that wrote an empty text
# as '' and a packed date that is no date as its number.
VALUES_VERSION = 1765266761


def every_row(db):
    """Every row of every record table, by table, as dicts."""
    con = connect(db)
    out = {}
    for (t,) in con.execute("SELECT DISTINCT table_name FROM columns ORDER BY table_name").fetchall():
        cur = con.execute(f'SELECT * FROM "{t}" ORDER BY file_id, key')
        names = [d[0] for d in cur.description]
        out[t] = [dict(zip(names, r)) for r in cur.fetchall()]
    con.close()
    return out


def test_a_database_with_empty_texts_as_empty_strings_is_brought_forward(tmp_path):
    db = tmp_path / "db.sqlite"
    export(db, SAMPLE)
    expected = every_row(db)
    for row in expected["samples"]:
        row["DateTime"] = None
    # As that version left it: every NULL of a text column '', and a packed
    # date that is no date as its number.
    con = sqlite3.connect(db)
    emptied = 0
    for table, column in con.execute("SELECT table_name, column_name FROM columns").fetchall():
        info = {c[1]: c[2] for c in con.execute(f'PRAGMA table_info("{table}")')}
        if info.get(column) == "TEXT" and column not in ("record", "sample"):
            emptied += con.execute(f'UPDATE "{table}" SET "{column}" = \'\' WHERE "{column}" IS NULL').rowcount
    con.execute("UPDATE samples SET DateTime = '2020'")
    con.execute("PRAGMA user_version = %d" % VALUES_VERSION)
    con.commit()
    con.close()
    assert emptied > 0
    run = export(db, SAMPLE)
    assert run.stderr.splitlines()[0] == (
        "nvf: %s: an earlier version of nvf wrote it, with empty texts as '' and dates that are no dates as "
        "numbers; they are NULL now" % db)
    assert "0 added, 0 refreshed, 1 unchanged" in run.stderr
    assert_whole(db)
    assert every_row(db) == expected


def test_python_to_sqlite_warns_of_an_earlier_version_and_takes_one_form_of_a_file(tmp_path):
    nvfpy = python_module()
    (a,) = make_archive(tmp_path / "srcdb", 1)
    db = tmp_path / "db.sqlite"
    nvfpy.to_sqlite([tmp_path / "srcdb"], db)
    as_earlier_version(db, {os.path.realpath(a): [a, os.path.join(tmp_path, "srcdb", ".", "000", "s00000.NVF")]})
    # The same file in another form beside it: read once, in its binary form.
    nvf("export", "--to", "json", a, check=0)
    with pytest.warns(UserWarning, match="^%s: an earlier version of nvf wrote it, .* \\(1 row of a file also held "
                      "under another name merged into its row\\)$" % re.escape(str(db))):
        result = nvfpy.to_sqlite([tmp_path / "srcdb"], db)
    assert result == {"added": 0, "replaced": 0, "unchanged": 1, "failed": 0, "removed": 0, "errors": []}
    assert db_state(db)[2] == [os.path.realpath(a)]
    assert_whole(db)


# ---- interruptions and concurrent runs -------------------------------------------------------


def count_files(db):
    if not os.path.exists(db):  # (connect would make it)
        return 0
    try:
        con = sqlite3.connect(db, timeout=0.05)
        n = con.execute("SELECT count(*) FROM files").fetchone()[0]
        con.close()
        return n
    except sqlite3.Error:
        return 0


def test_a_run_killed_in_the_middle_is_completed_by_the_next(tmp_path):
    folder = tmp_path / "data"
    make_archive(folder, 100)
    db = tmp_path / "a.sqlite"
    export(db, folder)
    make_archive(folder, 1500, start=100)
    proc = subprocess.Popen([NVF, "export", "--to", "sqlite", "-o", str(db), str(folder)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 120
    while count_files(db) < 300 and proc.poll() is None and time.time() < deadline:
        time.sleep(0.002)
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    assert proc.returncode == -signal.SIGKILL, "the run ended before it was killed"
    done = count_files(db)
    assert 100 < done < 1600
    assert_whole(db)
    export(db, folder)
    assert_whole(db)
    assert count_files(db) == 1600
    csv_dir = tmp_path / "csv"
    os.makedirs(csv_dir)
    paths = [p for (p,) in connect(db).execute("SELECT path FROM files ORDER BY id")]
    nvf("export", "--to", "csv", "-o", csv_dir, *paths, check=0)
    assert [r for r in compare_with_csv(db, csv_dir) if r[3]] == []


def test_a_new_database_killed_while_made_is_not_there(tmp_path):
    folder = tmp_path / "data"
    make_archive(folder, 800)
    db = tmp_path / "a.sqlite"
    proc = subprocess.Popen([NVF, "export", "--to", "sqlite", "-o", str(db), str(folder)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    if proc.returncode == -signal.SIGKILL:
        assert not os.path.exists(db)  # only the temporary file, which the next run does not read
    export(db, folder)
    assert_whole(db)
    assert count_files(db) == 800


def test_a_killed_first_run_leaves_a_temporary_file_that_the_next_removes(tmp_path):
    folder = tmp_path / "data"
    make_archive(folder, 800)
    db = tmp_path / "a.sqlite"
    leftover = re.compile(r"\.a\.sqlite\.[a-z0-9]{8}\.tmp(-wal|-shm|-journal)?")
    proc = subprocess.Popen([NVF, "export", "--to", "sqlite", "-o", str(db), str(folder)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    while proc.poll() is None and time.time() < deadline and not [
            n for n in os.listdir(tmp_path) if leftover.fullmatch(n) and os.path.getsize(tmp_path / n) > 0]:
        time.sleep(0.002)
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    assert proc.returncode == -signal.SIGKILL, "the run ended before it was killed"
    left = sorted(n for n in os.listdir(tmp_path) if leftover.fullmatch(n))
    assert left
    # Names like them that are not this database's temporary files: left alone.
    alike = [".a.sqlite.abcdefg.tmp", ".a.sqlite.abcdefghi.tmp", ".a.sqlite.ABCDEFGH.tmp", ".b.sqlite.abcdefgh.tmp",
             "a.sqlite.abcdefgh.tmp", ".a.sqlite.abcdefgh.tmp.bak", ".a.sqlite.abcdefgh.tmp-old", ".a.sqlite.lock.tmp"]
    for n in alike:
        (tmp_path / n).write_bytes(b"kept")
    os.makedirs(tmp_path / ".a.sqlite.zzzzzzzz.tmp")  # a folder of such a name
    run = export(db, SAMPLE)
    said = [line for line in run.stderr.splitlines() if "interrupted run" in line]
    assert said == ["nvf: %s: removed the temporary file of an interrupted run (%s)" % (db, n) for n in left]
    assert sorted(os.listdir(tmp_path)) == sorted(["data", "a.sqlite", ".a.sqlite.zzzzzzzz.tmp"] + alike)
    assert_whole(db)


@pytest.mark.parametrize("existing", [True, False], ids=["database updated", "database made"])
def test_sigterm_ends_the_run_with_its_summary_and_a_whole_database(tmp_path, existing):
    folder = tmp_path / "data"
    make_archive(folder, 1600)
    db = tmp_path / "a.sqlite"
    before = 0
    if existing:
        export(db, folder / "000")
        before = count_files(db)
    proc = subprocess.Popen([NVF, "export", "--to", "sqlite", "-o", str(db), str(folder)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # Once the database holds some of this run's files (a new one, which
    # nobody else can read yet: once its temporary file is there).
    temporary = re.compile(r"\.a\.sqlite\.[a-z0-9]{8}\.tmp")
    deadline = time.time() + 120
    while proc.poll() is None and time.time() < deadline:
        if existing and count_files(db) >= before + 100:
            break
        if not existing and any(temporary.fullmatch(n) and os.path.getsize(tmp_path / n) > 0
                                for n in os.listdir(tmp_path)):
            break
        time.sleep(0.002)
    proc.send_signal(signal.SIGTERM)
    err = proc.communicate(timeout=120)[1]
    assert proc.returncode == 128 + signal.SIGTERM, err
    # The summary alone: no line about a file that was not done.
    m = re.fullmatch(r"nvf export: (\d+) added, 0 refreshed, (\d+) unchanged, 0 pruned, 0 failed(?:, (\d+) not started)?, "
                     r"interrupted by SIGTERM; .* in, .*; (wrote|updated) %s\n" % re.escape(str(db)), err)
    assert m, err
    added, unchanged, left = (int(g or 0) for g in m.groups()[:3])
    assert m.group(4) == ("updated" if existing else "wrote")
    assert unchanged == before and before + added + left == 1600
    if existing:
        assert added >= 100 and left > 0
    assert_whole(db)
    assert count_files(db) == before + added
    assert [n for n in os.listdir(tmp_path) if n not in ("data", "a.sqlite")] == []
    # The next run puts the rest.
    run = export(db, folder)
    assert "nvf export: %d added, 0 refreshed, %d unchanged, " % (left, before + added) in run.stderr
    assert_whole(db)


def test_a_second_run_waits_for_the_first_or_says_it_could_not(tmp_path):
    db = tmp_path / "a.sqlite"
    export(db, SAMPLE)
    lock_file = tmp_path / ".a.sqlite.lock"
    with open(lock_file, "a") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        proc = subprocess.Popen([NVF, "export", "--to", "sqlite", "-o", str(db), SAMPLE],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        assert proc.stderr.readline() == "nvf: %s: is in use by another run; waiting for it to end (up to 60 s)\n" % db
        assert proc.poll() is None
    err = proc.communicate(timeout=120)[1]
    assert proc.returncode == 0, err
    assert re.search(r"^nvf export: 0 added, 0 refreshed, 1 unchanged, 0 pruned, 0 failed; .*; updated %s$"
                     % re.escape(str(db)), err, re.M), err
    assert not lock_file.exists()
    # One that cannot wait that long.
    nvfpy = python_module()
    with open(lock_file, "a") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        with pytest.raises(nvfpy.Error) as e:
            nvfpy.to_sqlite([SAMPLE], db, timeout=0.2)
        assert "is in use by another run" in str(e.value)
        assert e.value.file == str(db)


def db_state(db):
    """The database's bytes, its check, and its rows per table."""
    assert sqlite_cli(db, "PRAGMA integrity_check") == "ok\n"
    con = connect(db)
    counts = {t: con.execute(f'SELECT count(*) FROM "{t}"').fetchone()[0]
              for (t,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    paths = sorted(p for (p,) in con.execute("SELECT path FROM files"))
    con.close()
    return hashlib.sha256(db.read_bytes()).hexdigest(), counts, paths


# Each case: the files (or folders) removed of the folders a and b (two
# files each), the PATHs of the run with --prune, more options, its exit
# status, the files left in the database (None: the database as it was,
# byte for byte), and a line of its standard error.
PRUNE_CASES = {
    "a missing PATH": (["a/0"], ["a", "missing"], [], 1, None, "nvf: {tmp}/missing: No such file or directory"),
    "a folder gone (not mounted)": (["b"], ["b"], [], 1, None, "nvf: {tmp}/b: No such file or directory"),
    "an emptied folder": (["b/0", "b/1"], ["b"], [], 0, ["a/0", "a/1"], " 0 unchanged, 2 pruned, 0 failed; "),
    "a folder not named": (["b/0"], ["a"], [], 0, ["a/0", "a/1", "b/0", "b/1"], " 2 unchanged, 0 pruned, "),
    "every file gone": (["a/0", "a/1", "b/0", "b/1"], ["a", "b"], [], 1, None,
                        "nvf: {tmp}/db.sqlite: --prune would remove every file it holds (4), as none of them is "
                        "there now; nothing was changed (use --force to remove them all)"),
    "every file gone, with --force": (["a/0", "a/1", "b/0", "b/1"], ["a", "b"], ["--force"], 0, [],
                                      "; updated {tmp}/db.sqlite"),
}


@pytest.mark.parametrize("case", PRUNE_CASES)
def test_prune_removes_only_files_under_the_paths_read(tmp_path, case):
    removed, paths, options, status, left, line = PRUNE_CASES[case]
    files = {}
    for i, name in enumerate(["a", "b"]):
        made = make_archive(tmp_path / name, 2, start=2 * i)
        files.update({"%s/%d" % (name, k): p for k, p in enumerate(made)})
    db = tmp_path / "db.sqlite"
    export(db, tmp_path / "a", tmp_path / "b")
    before = db_state(db)
    for f in removed:
        if f in files:
            os.remove(files[f])
        else:
            shutil.rmtree(tmp_path / f)
    run = export(db, *[tmp_path / p for p in paths], check=status, options=["--prune", *options])
    assert line.format(tmp=tmp_path) in run.stderr, run.stderr
    if left is None:
        assert db_state(db) == before
    else:
        assert_whole(db)
        assert db_state(db)[2] == sorted(files[f] for f in left)


def test_two_runs_at_once(tmp_path):
    folder = tmp_path / "data"
    make_archive(folder, 600)
    for new in (True, False):
        db = tmp_path / ("new.sqlite" if new else "existing.sqlite")
        if not new:
            export(db, os.path.join(folder, "000"))
        runs = [subprocess.Popen([NVF, "export", "--to", "sqlite", "-o", str(db), str(folder)],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for _ in range(2)]
        outs = [r.communicate(timeout=300) for r in runs]
        for r, (out, err) in zip(runs, outs):
            assert r.returncode == 0, err
        assert_whole(db)
        assert count_files(db) == 600
        # Each file once, its rows once.
        con = connect(db)
        assert con.execute("SELECT count(*) FROM samples").fetchone()[0] == 600
        assert con.execute("SELECT count(DISTINCT path) FROM files").fetchone()[0] == 600
        con.close()


def test_a_run_that_cannot_wait_longer_says_so(tmp_path):
    db = tmp_path / "a.sqlite"
    export(db, SAMPLE)
    holder = sqlite3.connect(db, isolation_level=None)
    holder.execute("BEGIN IMMEDIATE")
    try:
        nvfpy = python_module()
        with pytest.raises(nvfpy.Error) as e:
            nvfpy.to_sqlite([SAMPLE], db, force=True, timeout=0.2)
        assert "in use by another run" in str(e.value)
        assert e.value.file == str(db)
    finally:
        holder.execute("ROLLBACK")
        holder.close()
    assert_whole(db)


# ---- the output rules, and Python ---------------------------------------------------------------


def test_an_existing_file_that_is_no_archive_is_replaced_only_with_force(tmp_path):
    for content in [b"file,record\r\n", b"", None]:
        db = tmp_path / "a.sqlite"
        if content is None:  # a database of another program
            con = sqlite3.connect(db)
            con.execute("CREATE TABLE t(x)")
            con.commit()
            con.close()
            content = db.read_bytes()
        else:
            db.write_bytes(content)
        run = export(db, SAMPLE, check=1)
        assert run.stderr.startswith("nvf: %s: already exists and is no archive database of nvf; use --force" % db)
        assert db.read_bytes() == content
        # The module names its own argument.
        with pytest.raises(python_module().Error, match="use force=True to replace it"):
            python_module().to_sqlite([SAMPLE], db)
        assert db.read_bytes() == content
        export(db, SAMPLE, options=["--force"])
        assert_whole(db)
        assert count_files(db) == 1
        assert [n for n in os.listdir(tmp_path) if n != "a.sqlite"] == []  # no temporary file left
        os.remove(db)


def test_python_to_sqlite_is_the_same_database(tmp_path, generated):
    nvfpy = python_module()
    db = tmp_path / "py.sqlite"
    result = nvfpy.to_sqlite([generated], db)
    assert result == {"added": 29, "replaced": 0, "unchanged": 0, "failed": 0, "removed": 0, "errors": []}
    assert nvfpy.to_sqlite(generated, db)["unchanged"] == 29
    cli = tmp_path / "cli.sqlite"
    export(cli, generated)
    tables = [t for (t,) in connect(db).execute("SELECT DISTINCT table_name FROM columns")]
    for t in tables + ["files", "columns"]:
        q = f'SELECT * FROM "{t}" ORDER BY rowid'
        a = pd.read_sql(q, connect(db))
        b = pd.read_sql(q, connect(cli))
        if t == "files":
            a, b = a.drop(columns=["mtime"]), b.drop(columns=["mtime"])
        pd.testing.assert_frame_equal(a, b, obj=t)
    with pytest.raises(nvfpy.FileError, match="folder.sqlite"):
        nvfpy.to_sqlite([SAMPLE], tmp_path / "no" / "such" / "folder.sqlite")
    with pytest.raises(nvfpy.Error, match="already exists and is no archive database") as e:
        nvfpy.to_sqlite([SAMPLE], SAMPLE)
    assert e.value.file == SAMPLE


# to_sqlite in a child process, its result or the exception that ended it.
TO_SQLITE = r"""
import sys
import nvf
try:
    nvf.to_sqlite([sys.argv[1]], sys.argv[2], timeout=5)
    print("done")
except KeyboardInterrupt:
    print("interrupted")
"""


def test_ctrl_c_stops_to_sqlite_between_files_and_leaves_the_database_whole(tmp_path):
    python_module()
    src = tmp_path / "src"
    make_archive(src, 1500)
    db = tmp_path / "a.sqlite"
    export(db, SAMPLE)  # an existing database: what is put stays
    proc = subprocess.Popen([sys.executable, "-c", TO_SQLITE, str(src), str(db)], stdout=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and proc.poll() is None:
            try:
                con = sqlite3.connect("file:%s?mode=ro" % db, uri=True, timeout=5)
                n = con.execute("SELECT count(*) FROM files").fetchone()[0]
                con.close()
            except sqlite3.OperationalError:
                n = 0
            if n > 5:
                break
            time.sleep(0.02)
        proc.send_signal(signal.SIGINT)
        out, _ = proc.communicate(timeout=120)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert out.strip() == "interrupted"
    assert_whole(db)
    n = connect(db).execute("SELECT count(*) FROM files").fetchone()[0]
    assert 1 < n < 1501  # the files put before Ctrl-C, not the rest
