"""The Python module nvf against the C++ library and the nvf program: loading
in every form, exact field values, editing and saving, tables, errors with
their places, and parallel conversion on threads."""
import base64
import hashlib
import json
import os
import shutil
import struct
import subprocess
import threading
import time

import pandas as pd
import pytest

import nvf

NVF = os.environ["NVF"]
SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")


def sample_bytes():
    with open(SAMPLE, "rb") as f:
        return f.read()


def export_json(path, tmp_path):
    """The document the C++ program writes for a file."""
    out = tmp_path / "export"
    out.mkdir(exist_ok=True)
    run = subprocess.run([NVF, "export", "--to", "json", "--force", "-o", str(out), str(path)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    stem = os.path.splitext(os.path.basename(path))[0]
    with open(out / (stem + ".json"), encoding="utf-8") as f:
        return json.load(f)


def json_records(doc):
    """The JSON records in file order, parents first (File.walk's order)."""
    out = []

    def visit(recs):
        for r in recs:
            out.append(r)
            visit(r.get("children", []))

    visit(doc["records"])
    return out


def single(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def assert_same_value(rec, name, stored, value):
    """value (from nvf) is what the JSON document says the field holds."""
    kind, _ = rec.field_type(name)
    where = "%s %s" % (rec.path, name)
    if isinstance(stored, str) and kind in ("Single", "Double", "DateTime"):
        stored = float(stored)  # "Infinity", "NaN"
    if kind == "Single":
        # The shortest decimal of the stored Single, as the JSON form writes it,
        # and the same 32 bits (-0 too).
        assert value == stored or (value != value and stored != stored), where
        assert struct.pack("<f", value) == struct.pack("<f", single(stored)), where
    elif kind in ("Double", "DateTime"):
        assert struct.pack("<d", value) == struct.pack("<d", float(stored)), where
    elif kind == "OwnFlags":
        assert value == int(stored, 16), where
    elif kind == "Enum":
        # The document names the identifier with its type's prefix.
        assert isinstance(value, str) and stored.endswith(value), where
        prefix = stored[: len(stored) - len(value)]
        assert prefix == "" or prefix.islower(), where
    else:
        assert type(value) is type(stored) and value == stored, where


# ---- loading ----------------------------------------------------------------------------

@pytest.fixture(scope="module")
def forms(tmp_path_factory):
    """The sample in each form, as files."""
    d = tmp_path_factory.mktemp("forms")
    f = nvf.load(SAMPLE)
    paths = {"nvf": d / "s.NVF", "asc": d / "s.ASC", "json": d / "s.json"}
    for p in paths.values():
        f.save(str(p))
    assert sorted(os.listdir(d)) == ["s.ASC", "s.NVF", "s.json"]  # no temporary file left
    return paths


@pytest.mark.parametrize("form", ["nvf", "asc", "json"])
def test_every_form_loads_to_the_same_tree(forms, form):
    original = sample_bytes()
    path = forms[form]
    with open(path, "rb") as f:
        raw = f.read()
    for f in (nvf.load(path), nvf.load(str(path)), nvf.load(raw), nvf.load(bytearray(raw))):
        assert f.to_bytes("nvf") == original
    assert nvf.load(original).to_bytes(form) == raw


def test_json_text_both_ways(forms, tmp_path):
    f = nvf.load(SAMPLE)
    text = f.to_json()
    assert text == forms["json"].read_text(encoding="utf-8")
    assert json.loads(text) == export_json(SAMPLE, tmp_path)
    assert nvf.from_json(text).to_bytes() == sample_bytes()
    assert nvf.from_json(text.encode("utf-8")).to_bytes() == sample_bytes()


# ---- the tree ----------------------------------------------------------------------------

def test_tree_navigation():
    f = nvf.load(SAMPLE)
    top = f.children
    sample = top[0]
    assert (sample.type, sample.caption, sample.name, sample.path) == ("NVA", "Sample", "Std 1", 'NVA "Std 1"')
    assert sample.parent is None
    assert [c.type for c in sample.children][:2] == ["NVAD", "NVAD"]
    peaks = f.records("NVPR")
    assert [p.fields["PeakName"] for p in peaks] == ["Glycine", "Alanine", "Glycine", "Alanine"]
    glycine = peaks[0]
    assert glycine.path == 'NVA "Std 1" > NVM > NVP > NVPR'
    assert [glycine.parent.type, glycine.parent.parent.type, glycine.parent.parent.parent.type] == ["NVP", "NVM", "NVA"]
    assert glycine.parent.parent.parent == sample
    assert len({sample, f.children[0]}) == 1  # one wrapper identity per record
    walked = f.walk()
    assert walked[0] == sample and walked[1].parent == sample
    assert len(walked) == len(json_records(json.loads(f.to_json())))


@pytest.mark.parametrize("path,expect", [
    ('NVA:"Std 1"', 'NVA "Std 1"'),
    ('NVA:SampleName="Std 1".NVPR:PeakName=Alanine', 'NVA "Std 1" > NVM > NVP > NVPR #2'),
    ('NVA:"Std 1".NVAD:DataName="Detector B"', 'NVA "Std 1" > NVAD "Detector B"'),
    ('NVSR:"Hydrolysate A"', 'NVSQ "SEQ2403" > NVSR "Hydrolysate A"'),
    ("NVA:\"No such sample\"", None),
])
def test_find_by_path(path, expect):
    found = nvf.load(SAMPLE).find(path)
    assert (found.path if found else None) == expect


def test_raw_data_is_the_stored_bytes():
    f = nvf.load(SAMPLE)
    traces = f.records("NVAD")
    for k, rec in enumerate(traces):
        points, centre, height = 150 + 50 * k, 60 + 10 * k, 900 - 300 * k
        want = b"".join(struct.pack("<H", 100 + height * 64 // (64 + (i - centre) ** 2)) for i in range(points))
        assert rec.data_kind == "raw"
        assert rec.data == want
    assert f.children[0].data is None and f.children[0].data_kind == "children"


def test_display_texts():
    f = nvf.load(SAMPLE)
    peak = f.records("NVPR")[0]
    assert peak.display("PeakName") == "Glycine"
    assert nvf.load(SAMPLE).records("NVUR")[0].display("Password") == "********"
    with pytest.raises(nvf.RecordError):
        peak.display("NoSuchField")


# ---- exact values -------------------------------------------------------------------------

def test_every_field_is_the_value_the_cpp_library_writes(tmp_path):
    f = nvf.load(SAMPLE)
    docs = json_records(export_json(SAMPLE, tmp_path))
    records = f.walk()
    assert [r.type for r in records] == [d["type"] for d in docs]
    kinds = set()
    for rec, doc in zip(records, docs):
        stored = doc.get("fields", {})
        assert rec.field_names(secrets=True) == list(stored)
        for name in rec.field_names(secrets=True):
            kinds.add(rec.field_type(name)[0])
            assert_same_value(rec, name, stored[name], rec.get(name))
    assert kinds >= {"ShortStr", "LongStr", "Integer", "Single", "DateTime", "Boolean", "Enum"}


def test_secrets_stay_out_of_fields():
    user = nvf.load(SAMPLE).records("NVUR")[0]
    assert "Password" not in user.fields and "Password" not in dict(user.fields)
    with pytest.raises(KeyError):
        user.fields["Password"]
    assert user.get("Password") == "tarvex"
    assert user.is_secret("Password") and not user.is_secret("UserName")


# A new value for each stored kind; what reading it back gives.
EDITS = [
    ("ShortStr", "Größe € 5 µl", "Größe € 5 µl"),
    ("LongStr", "first line\r\nsecond ‰ line\r\n", "first line\r\nsecond ‰ line\r\n"),
    ("Integer", -2 ** 31, -2 ** 31),
    ("Single", 0.1, 0.1),  # the decimal of the Single it stores
    ("Single", float("inf"), float("inf")),  # a finite value past the range is refused (test_module_careful)
    ("Single", -1.5e-45, -1e-45),  # the smallest Single, by its shortest decimal
    ("DateTime", 1 / 3, 1 / 3),
    ("DateTime", 5e-324, 5e-324),
    ("DateTime", 45370.437512345, 45370.437512345),
    ("Boolean", False, False),
    ("Boolean", True, True),
]


def first_field_of_kind(f, kind, avoid=()):
    for rec in f.walk():
        for name in rec.field_names():
            if rec.field_type(name)[0] == kind and name not in avoid and (kind != "ShortStr" or
                                                                          rec.field_type(name)[1] >= 20):
                return rec, name
    raise AssertionError("no field of kind " + kind)


@pytest.mark.parametrize("kind,value,expect", EDITS)
def test_edited_values_survive_a_binary_save(tmp_path, kind, value, expect):
    f = nvf.load(SAMPLE)
    rec, name = first_field_of_kind(f, kind)
    at = f.walk().index(rec)
    rec.fields[name] = value
    assert struct.pack("<d", rec.get(name)) == struct.pack("<d", expect) if isinstance(expect, float) \
        else rec.get(name) == expect
    out = tmp_path / "edited.NVF"
    f.save(str(out))
    again = nvf.load(out).walk()[at]
    got = again.get(name)
    if isinstance(expect, float):
        assert struct.pack("<d", got) == struct.pack("<d", expect)
    else:
        assert type(got) is type(expect) and got == expect
    # The C++ program reads the same value from the saved file.
    docs = json_records(export_json(out, tmp_path))
    doc = docs[at]
    assert_same_value(again, name, doc["fields"][name], got)


def test_enumerations_by_identifier_with_or_without_prefix(tmp_path):
    f = nvf.load(SAMPLE)
    filt = f.records("NVMF")[0]
    assert filt.fields["FilterType"] == "Avg"
    sample_state = f.records("NVSR")[0]
    assert sample_state.fields["SampleState"] == "Done"
    for value in ["ftAvg", "Avg"]:
        filt.set("FilterType", value)
        assert filt.get("FilterType") == "Avg"
    with pytest.raises(nvf.FieldError, match="not one of"):
        filt.set("FilterType", "NoSuchFilter")
    command = f.records("AAPL")[0]
    assert command.fields["Command"] == "Inject"
    command.fields["Command"] = "AcqStop"
    f.save(str(tmp_path / "e.NVF"))
    assert nvf.load(tmp_path / "e.NVF").records("AAPL")[0].get("Command") == "AcqStop"


@pytest.mark.parametrize("name,value,error", [
    ("PeakName", "x" * 300, "does not fit"),
    ("PeakName", "日本", "windows-1252"),
    ("PeakName", 5, "expected a str"),
    ("AreaSize", "12", "expected a number"),
    ("Index1", 2 ** 31, "out of the field's range"),
    ("Index1", 1.5, "expected an int"),
    ("InternalStandard", "yes", "expected a bool"),
])
def test_values_that_do_not_fit_are_refused(name, value, error):
    peak = nvf.load(SAMPLE).records("NVPR")[0]
    before = peak.get(name)
    with pytest.raises(nvf.FieldError, match=error):
        peak.set(name, value)
    assert peak.get(name) == before
    with pytest.raises(KeyError):
        peak.set("NoSuchField", 1)


@pytest.mark.parametrize("held,value", [(0.0, -0.0), (0.0, float("nan")), (2.5, float("nan"))])
def test_a_value_the_setter_would_leave_alone_is_refused(held, value):
    # The record's setters leave a float alone when the new value compares
    # equal (-0 over +0) or is NaN; as nvf import does, such a value is
    # refused rather than silently not stored.
    peak = nvf.load(SAMPLE).records("NVPR")[0]
    assert peak.field_type("Y1")[0] == "Single"
    peak.set("Y1", held)
    with pytest.raises(nvf.FieldError, match=r"is a value the field does not keep: it would stay"):
        peak.set("Y1", value)
    assert struct.pack("<f", peak.get("Y1")) == struct.pack("<f", held)


def test_long_short_texts_are_cut_when_asked():
    peak = nvf.load(SAMPLE).records("NVPR")[0]
    _, n = peak.field_type("PeakName")
    peak.set("PeakName", "é" * (n + 5), truncate=True)
    assert peak.get("PeakName") == "é" * n


def test_adding_and_removing_records(tmp_path):
    f = nvf.load(SAMPLE)
    peaks = f.find('NVA:"Std 1".NVP:')
    new = peaks.add("NVPR")
    new.set("PeakName", "Serine")
    new.set("X", 70.5)
    gone = f.records("LNGT")[0]
    below = f.records("LNG")[0]
    below.remove()
    for rec in (gone, below):
        with pytest.raises(nvf.RecordError, match="removed"):
            rec.fields["TextName"]
    with pytest.raises(nvf.RecordError, match="NVPR 4006") as e:
        f.records("NVPR")[0].add("NVPR")  # a record without data part
    assert ": " in e.value.message.split("NVPR 4006", 1)[1]  # the code's meaning, as the nvf program gives it
    trace = f.records("NVAD")[0]
    with pytest.raises(nvf.RecordError, match="raw data"):
        trace.add("NVPR")
    assert trace.children == () and trace.data_kind == "raw" and len(trace.data) == 300
    out = tmp_path / "changed.NVF"
    f.save(str(out))
    again = nvf.load(out)
    assert [p.fields["PeakName"] for p in again.find('NVA:"Std 1".NVP:').children] == ["Glycine", "Alanine", "Serine"]
    assert again.records("LNG") == [] and again.records("LNGT") == []
    assert len(again.walk()) == len(nvf.load(SAMPLE).walk()) + 1 - 4
    # The C++ program reads the new file.
    assert len(json_records(export_json(out, tmp_path))) == len(again.walk())


# ---- tables ----------------------------------------------------------------------------

@pytest.fixture(scope="module")
def csv_tables(tmp_path_factory):
    out = tmp_path_factory.mktemp("csv")
    run = subprocess.run([NVF, "export", "--to", "csv", "-o", str(out), SAMPLE], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return out


@pytest.mark.parametrize("record_type,csv_name", [("NVPR", "peaks"), ("NVA", "samples"), ("NVUR", "users"),
                                                  ("AAPL", None), ("NVSR", None)])
def test_table_is_the_csv_export(csv_tables, record_type, csv_name):
    got = nvf.table([SAMPLE], record_type)
    if csv_name is None:
        layouts = {os.path.splitext(n)[0] for n in os.listdir(csv_tables)}
        matches = [n for n in layouts if list(pd.read_csv(csv_tables / (n + ".csv"), nrows=0).columns)
                   == list(got.columns)]
        assert len(matches) == 1, (record_type, layouts)
        csv_name = matches[0]
    # round_trip: pandas' default float parser may miss the nearest double
    want = pd.read_csv(csv_tables / (csv_name + ".csv"), keep_default_na=False, na_values=[""],
                       float_precision="round_trip")
    assert list(got.columns) == list(want.columns)
    assert len(got) == len(want) > 0
    kinds = dict(nvf.table_columns(record_type))
    for column in got.columns:
        g, w = got[column], want[column]
        kind = kinds[column]
        if kind == "datetime":
            assert pd.api.types.is_datetime64_any_dtype(g), column
            assert list(g) == list(pd.to_datetime(w)), column
        elif kind == "text":
            # No text is NA (None), as read_csv reads an empty cell.
            assert [None if pd.isna(x) else x for x in g] == [None if pd.isna(x) else str(x) for x in w], column
            # A repeated text is one object.
            assert len({id(x) for x in g}) == len({x for x in g}), column
        elif kind == "bool":
            assert g.dtype == bool and list(g) == list(w), column
        elif kind == "key":
            # pandas' nullable integers: <NA> where the CSV cell is empty.
            assert g.dtype == "Int64", column
            assert [None if pd.isna(x) else x for x in g] == [None if pd.isna(x) else int(x) for x in w], column
        else:
            assert pd.api.types.is_numeric_dtype(g), column
            assert (kind == "int") == pd.api.types.is_integer_dtype(g), column
            assert list(g) == list(w), column
    assert "Password" not in got.columns


# A path is read record by record, a File object walks its loaded tree: the
# same frame in every form, also where record by record cannot follow (a
# parent that sorts its children has them out of order); a file that fails
# half-way gives none of its rows.
def test_table_of_a_path_is_the_table_of_its_tree(tmp_path):
    data = open(SAMPLE, "rb").read()
    (tmp_path / "s 1.NVF").write_bytes(data)
    nvf.load(SAMPLE).save(str(tmp_path / "s text.ASC"))
    run = subprocess.run([NVF, "export", "--to", "json", "-o", str(tmp_path), SAMPLE], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    def times(indent):  # else the records read take the time of their reading
        return [indent + "CreateTime=45370", indent + "ChangeTime=45370"]
    lines = ["NVA begin", "  SampleName=S"] + times("  ") + ["end", "LNG begin"] + times("  ")
    for name in ("B", "A"):
        lines += ["  LNGT begin", "    TextName=" + name] + times("    ") + ["  end"]
    (tmp_path / "sorted late.ASC").write_bytes(("\r\n".join(lines + ["end"]) + "\r\n").encode())
    paths = [str(tmp_path / n) for n in ("s 1.NVF", "s text.ASC", "sample.json", "sorted late.ASC")]
    for record_type in ("NVPR", "NVA", "LNGT"):
        for path in paths:
            with nvf.open(path) as f:
                pd.testing.assert_frame_equal(nvf.table([path], record_type), nvf.table([f], record_type))
    assert len(nvf.table([paths[-1]], "LNGT")) == 2
    # The sample's records whole, then a copy cut short: its peaks are read
    # before the error.
    (tmp_path / "cut.NVF").write_bytes(data + data[:len(data) // 2])
    (tmp_path / "s 2.NVF").write_bytes(data)
    with pytest.raises(nvf.Error):
        nvf.table([paths[0], str(tmp_path / "cut.NVF")], "NVPR")
    for errors in ("skip", "report"):
        got = nvf.table([paths[0], str(tmp_path / "cut.NVF"), str(tmp_path / "s 2.NVF")], "NVPR", errors=errors)
        want = nvf.table([paths[0], str(tmp_path / "s 2.NVF")], "NVPR")
        assert len(want) > 0
        pd.testing.assert_frame_equal(got, want)


def test_table_takes_glob_patterns(tmp_path):
    for rel in ["a/x.NVF", "a/b/y.nvf", "c/z.NVF"]:
        os.makedirs(os.path.dirname(tmp_path / rel), exist_ok=True)
        shutil.copy(SAMPLE, tmp_path / rel)
    (tmp_path / "a" / "notes.txt").write_text("no data")
    peaks = nvf.table(str(tmp_path / "a" / "**" / "*.[Nn][Vv][Ff]"), "NVPR")
    assert list(peaks["file"].unique()) == [str(tmp_path / "a" / "b" / "y.nvf"), str(tmp_path / "a" / "x.NVF")]
    # A pattern that matches folders gives their data files.
    assert nvf.data_files(str(tmp_path / "[ac]")) == nvf.data_files([tmp_path / "a", tmp_path / "c"])
    # A pattern that matches nothing is a file that cannot be read, not an
    # empty table.
    missing = str(tmp_path / "none" / "*.NVF")
    with pytest.raises(nvf.FileError):
        nvf.table(missing, "NVPR")
    reported = nvf.table([missing, tmp_path / "c"], "NVPR", errors="report")
    assert len(reported) == 4
    assert [e["file"] for e in reported.attrs["errors"]] == [missing]


def test_a_folder_converted_in_place_counts_each_file_once(tmp_path):
    shutil.copy(SAMPLE, tmp_path / "a.NVF")
    nvf.load(SAMPLE).save(str(tmp_path / "a.ASC"))
    nvf.load(SAMPLE).save(str(tmp_path / "b.asc"))
    with pytest.warns(nvf.OtherFormsWarning, match=r"1 file is passed over .*a\.ASC"):
        peaks = nvf.table(tmp_path, "NVPR")
    assert list(peaks["file"].unique()) == [str(tmp_path / "a.NVF"), str(tmp_path / "b.asc")]
    # Named, both forms are read.
    assert len(nvf.table([tmp_path / "a.NVF", tmp_path / "a.ASC"], "NVPR")) == 8


def make_tree(root, files, links):
    """Files under root ("sample", "json" for the sample as a .json document,
    or other text) and symbolic links (name -> target, relative to the
    link's folder)."""
    for rel, what in files.items():
        os.makedirs(os.path.dirname(root / rel), exist_ok=True)
        if what == "sample":
            shutil.copy(SAMPLE, root / rel)
        elif what == "json":
            nvf.load(SAMPLE).save(str(root / rel))
        else:
            (root / rel).write_text(what)
    for rel, target in links.items():
        os.makedirs(os.path.dirname(root / rel), exist_ok=True)
        os.symlink(target, root / rel)


# Trees of files and links, the operands and the files they give, as nvf
# convert finds them: links followed, a file reached twice taken once, JSON
# that is no data file's document passed over.
FOUND_CASES = {
    "links to a folder and to a file": (
        {"d/a.NVF": "sample", "other/b.NVF": "sample", "lone/c.NVF": "sample"},
        {"d/to_c.NVF": "../lone/c.NVF", "d/to_other": "../other"},
        ["d"], ["d/a.NVF", "d/to_c.NVF", "d/to_other/b.NVF"]),
    "other JSON beside data files": (
        {"d/a.NVF": "sample", "d/b.json": "json", "d/package.json": '{"name": "lab-tools", "version": "1.0.0"}'},
        {}, ["d"], ["d/a.NVF", "d/b.json"]),
    "a file given twice": ({"d/a.NVF": "sample"}, {}, ["d/a.NVF", "d/a.NVF"], ["d/a.NVF"]),
    "a folder and a link into it": (
        {"d/sub/a.NVF": "sample"}, {"e/to_sub": "../d/sub"}, ["d", "e/to_sub"], ["d/sub/a.NVF"]),
}


@pytest.mark.parametrize("files,links,operands,expected", FOUND_CASES.values(), ids=FOUND_CASES.keys())
def test_files_are_found_as_nvf_convert_finds_them(tmp_path, files, links, operands, expected):
    make_tree(tmp_path, files, links)
    operands = [str(tmp_path / o) for o in operands]
    assert nvf.data_files(operands) == [str(tmp_path / e) for e in expected]
    peaks = nvf.table(operands, "NVPR")
    assert len(peaks) == 4 * len(expected)
    assert list(peaks["file"].unique()) == [str(tmp_path / e) for e in expected]


def test_nvf_passes_over_other_json_in_a_folder(tmp_path):
    make_tree(tmp_path, FOUND_CASES["other JSON beside data files"][0], {})
    # Named, a .json is read as it is: one that is no data file's document fails.
    assert subprocess.run([NVF, "check", str(tmp_path / "d" / "package.json")],
                          capture_output=True).returncode == 1
    for args in (["check"], ["convert", "--to", "asc", "-o", str(tmp_path / "out")]):
        run = subprocess.run([NVF, *args, str(tmp_path / "d")], capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        assert "package.json" not in run.stdout + run.stderr
    assert sorted(os.listdir(tmp_path / "out")) == ["a.ASC", "b.ASC"]


@pytest.mark.parametrize("link,target,message", [
    ("gone.NVF", "nowhere.NVF", "a link that leads nowhere (to nowhere.NVF)"),
    ("loop", "..", "a link that loops back to "),
], ids=["dangling", "loop"])
def test_a_broken_link_under_a_folder_is_an_error(tmp_path, link, target, message):
    make_tree(tmp_path, {"d/a.NVF": "sample"}, {"d/sub/" + link: target})
    where = str(tmp_path / "d" / "sub" / link)
    with pytest.raises(nvf.FileError) as e:
        nvf.table(tmp_path / "d", "NVPR")
    assert e.value.file == where and str(e.value).startswith(where + ": " + message)
    with pytest.raises(nvf.FileError):
        nvf.data_files(tmp_path / "d")
    reported = nvf.table(tmp_path / "d", "NVPR", errors="report")
    assert len(reported) == 4
    assert [(x["file"], x["error"].startswith(where + ": " + message)) for x in reported.attrs["errors"]] \
        == [(where, True)]
    assert len(nvf.table(tmp_path / "d", "NVPR", errors="skip")) == 4


def test_table_over_folders_keeps_provenance(tmp_path):
    for name in ["a.NVF", "b.NVF"]:
        shutil.copy(SAMPLE, tmp_path / name)
    nvf.load(SAMPLE).save(str(tmp_path / "c.ASC"))
    peaks = nvf.table([tmp_path], "NVPR")
    assert len(peaks) == 12
    assert list(peaks["file"].unique()) == [str(tmp_path / n) for n in ["a.NVF", "b.NVF", "c.ASC"]]
    glycine = peaks[peaks["PeakName"] == "Glycine"].iloc[0]
    assert (glycine["X [min]"], glycine["Ratio [%]"], glycine["sample"]) == (1.0, 60, "Std 1")
    assert peaks.groupby("record")["AreaSize"].sum()['NVA "Std 1" > NVM > NVP > NVPR'] == 37.5
    samples = nvf.table(tmp_path / "a.NVF", "NVA")
    assert samples["DateTime"].iloc[0] == pd.Timestamp("2024-03-14T10:31:46")


def test_keys_join_replicate_injections(tmp_path):
    # The sample file with its sample twice (two injections of "Std 1"),
    # the second with another amount.
    text = nvf.load(SAMPLE).to_bytes("asc")
    lines = text.split(b"\r\n")
    first = lines[:lines.index(b"end") + 1]
    second = [b"  Amount=2.5" if line.startswith(b"  Amount=") else line for line in first]
    (tmp_path / "twice.ASC").write_bytes(b"\r\n".join(second + lines))
    peaks = nvf.table(tmp_path / "twice.ASC", "NVPR")
    samples = nvf.table(tmp_path / "twice.ASC", "NVA")
    assert list(samples["sample"]) == ["Std 1", "Std 1"]
    assert len(peaks) == 6 and peaks["key"].is_unique
    # By name a peak meets both samples; by key its own.
    assert len(peaks.merge(samples, on=["file", "sample"])) == 8
    joined = peaks.merge(samples, left_on=["file", "sample_key"], right_on=["file", "key"], suffixes=("", ".s"))
    assert len(joined) == 4  # the sequence's peaks have no sample (<NA>) and match none
    assert list(joined["Amount.s"]) == [2.5, 2.5, 1.5, 1.5]
    assert peaks["sample_key"].isna().sum() == 2
    # The record path of a row finds its record, the replicate's as well.
    f = nvf.load(tmp_path / "twice.ASC")
    for path in list(peaks["record"]) + list(samples["record"]):
        found = f.find(path)
        assert found is not None and found.path == path, path
    assert f.find('NVA "Std 1" #2 > NVM').parent == f.find('NVA "Std 1" #2')
    assert f.find('NVA "Std 1" #2').find("NVM > NVP") is None  # a record path is the whole file's
    assert f.find('NVA "Std 1" #2').find('NVA "Std 1" #2 > NVM').type == "NVM"


def test_table_without_rows_has_the_columns():
    empty = nvf.table([SAMPLE], "NVAF")
    assert len(empty) == 0
    assert list(empty.columns)[:7] == list(nvf.PROVENANCE)
    assert list(nvf.PROVENANCE) == ["file", "record", "sample", "key", "parent_key", "sample_key", "method_key"]


# ---- errors ----------------------------------------------------------------------------

def test_errors_name_their_place(tmp_path):
    data = sample_bytes()
    broken = tmp_path / "broken.NVF"
    broken.write_bytes(data[:5000])
    with pytest.raises(nvf.FormatError) as e:
        nvf.load(broken)
    assert e.value.file == str(broken)
    assert e.value.offset is not None and e.value.offset >= 0
    assert e.value.record_path and e.value.line is None
    assert str(e.value)
    with pytest.raises(nvf.FormatError) as e:
        nvf.load(data[:5000])
    assert e.value.file is None and e.value.offset is not None

    text = nvf.load(SAMPLE).to_bytes("asc").decode("cp1252")
    newline = "\r\n" if "\r\n" in text else "\n"
    lines = text.split(newline)
    lines[3] = "this line has no equals sign"
    bad = tmp_path / "bad.ASC"
    bad.write_bytes(newline.join(lines).encode("cp1252"))
    with pytest.raises(nvf.FormatError) as e:
        nvf.load(bad)
    assert e.value.line == 4 and e.value.offset is None and e.value.file == str(bad)

    with pytest.raises(nvf.FormatError) as e:
        nvf.from_json('{"format": "nvf-json", "version": 1,\n "records": [ {"type": 5} ]}')
    assert e.value.line == 2

    with pytest.raises(nvf.FileError) as e:
        nvf.load(tmp_path / "missing.NVF")
    assert isinstance(e.value, OSError) and e.value.file == str(tmp_path / "missing.NVF")
    with pytest.raises(nvf.FileError):
        nvf.load(SAMPLE).save(str(tmp_path / "no" / "such" / "dir.NVF"))

    for path, code in [('NVA:"Std 1"x', "NVF 4033"), ("NVPR:NoField=1", "NVPR 4019")]:
        with pytest.raises(nvf.RecordError, match=code) as e:
            nvf.load(SAMPLE).find(path)
        assert isinstance(e.value, nvf.Error)


# ---- threads ---------------------------------------------------------------------------

def big_file():
    """The sample with many more peaks (some MiB)."""
    f = nvf.load(SAMPLE)
    peaks = f.find('NVA:"Std 1".NVP:')
    for i in range(20000):
        p = peaks.add("NVPR")
        p.set("PeakName", "P%d" % i)
        p.set("AreaSize", i * 0.5)
    return f.to_bytes()


def test_loading_and_saving_let_other_threads_run():
    data = big_file()
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(1)
            time.sleep(0)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        # A Python thread only runs while another holds no GIL; without
        # release it would get a tick in per switch interval (5 ms) at best.
        t0 = time.perf_counter()
        for _ in range(3):
            nvf.load(data).to_bytes("asc")
        spent = time.perf_counter() - t0
    finally:
        done.set()
        counter.join()
    assert len(ticks) > 20 * spent / 0.005, (len(ticks), spent)


def test_first_contact_names_the_record_types_and_takes_their_table_names():
    types = nvf.record_types()
    by_code = {t.code: t for t in types}
    assert by_code["NVPR"] == ("NVPR", "peaks", "Peak", len(nvf.table_columns("NVPR")) - len(nvf.PROVENANCE))
    assert len({t.table for t in types}) == len(types)  # one table name each
    # The table's name as well as the code, the same table; read_table is table.
    assert nvf.read_table(SAMPLE, "peaks").equals(nvf.table(SAMPLE, "NVPR"))
    assert nvf.table_columns("samples") == nvf.table_columns("NVA")
    with pytest.raises(ValueError, match="nvf.record_types\\(\\) lists them"):
        nvf.table(SAMPLE, "peakz")
    # dir() shows the package's own names, not the modules it uses.
    assert not {"os", "io", "glob", "warnings", "Mapping"} & set(dir(nvf))
    assert set(nvf.__all__) <= set(dir(nvf))
    rec = nvf.load(SAMPLE).records("NVPR")[0]
    assert rec.fields._ipython_key_completions_() == list(rec.fields)


# ---- a raw-data line as numbers ----------------------------------------------------------

def mbf(x):
    """x as the 4 bytes of an MBF single (exponent byte last, bias 129)."""
    if x == 0:
        return bytes(4)
    (bits,) = struct.unpack("<I", struct.pack("<f", x))
    sign, exponent, mantissa = bits >> 31, (bits >> 23) & 0xFF, bits & 0x7FFFFF
    return struct.pack("<I", ((exponent + 2) << 24) | (sign << 23) | mantissa)


def with_line_data(data):
    """The sample, its first raw-data line holding data."""
    doc = json.loads(nvf.load(SAMPLE).to_json())
    line = doc["records"][0]["children"][0]
    assert line["type"] == "NVAD"
    line["data"] = base64.b64encode(data).decode()
    return nvf.from_json(json.dumps(doc))


@pytest.mark.parametrize("fmt, data, values", [
    ("Byte", bytes([0, 1, 255]), [0, 1, 255]),
    ("word", struct.pack("<HH", 1, 65535), [1, 65535]),
    ("DWord", struct.pack("<I", 4000000000), [4000000000]),
    ("int8", bytes([0xFF, 0x7F]), [-1, 127]),
    ("Int16", struct.pack("<h", -2), [-2]),
    ("int32", struct.pack("<ii", -70000, 5), [-70000, 5]),
    ("Single", struct.pack("<ff", 0.5, -2.25), [0.5, -2.25]),
    ("MSFloat4", mbf(1.0) + mbf(-0.375) + mbf(0) + mbf(1234.5), [1.0, -0.375, 0.0, 1234.5]),
])
def test_a_raw_data_line_reads_as_numbers_in_the_format_given(fmt, data, values):
    f = with_line_data(data)
    line = f.records("NVAD")[0]
    # The time axis from the sample's instrument record (0.5 s), or given.
    t, y = line.signal(fmt)
    assert list(y) == values and list(t) == [0.5 * k for k in range(len(values))]
    assert list(line.signal(fmt, interval=2).time) == [2.0 * k for k in range(len(values))]
    f.records("NVI")[0].set("SamplingInterval", 0.0)
    assert line.signal(fmt).time is None
    # An NVE record of the file gives the format by its YValueType.
    definition = f.add("NVE")
    definition.set("YValueType", next(n for n in nvf.sample_formats() if n.lower() == fmt.lower()))
    assert list(line.signal(definition).values) == values
    assert line.signal(definition).values.dtype == line.signal(fmt).values.dtype


def test_a_raw_data_line_without_a_format_says_how_to_give_one():
    f = nvf.load(SAMPLE)
    line = f.records("NVAD")[0]
    with pytest.raises(ValueError, match="give format= one of Byte, Word, DWord, Int8, Int16, Int32, Single, "
                                         "MSFloat4, or an NVE record"):
        line.signal()
    with pytest.raises(ValueError, match="'float' is no sample format"):
        line.signal("float")
    with pytest.raises(ValueError, match="its 3 bytes of raw data are no whole number of 2-byte"):
        with_line_data(b"abc").records("NVAD")[0].signal("int16")
    definition = f.add("NVE")
    with pytest.raises(ValueError, match="its YValueType is None"):
        line.signal(definition)
    with pytest.raises(ValueError, match="holds no raw data"):
        f.records("NVPR")[0].signal("int16")
