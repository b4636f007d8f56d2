"""The Python module nvf where a careless tool loses or spoils data, and where
it should behave as pandas, h5py and pathlib do: data of records read while
another thread saves, values the setters must refuse, saves that would not
read back, dates that are no dates, error texts and places, numpy values,
paths and file objects, the File object's protocol."""
import errno
import io
import json
import os
import pathlib
import pickle
import threading
import time
import warnings

import numpy as np
import pandas as pd
import pytest

import nvf

SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")


def sample():
    return nvf.load(SAMPLE)


# ---- reads against a save on another thread ------------------------------------------------

def test_reading_data_never_disturbs_a_save_on_another_thread():
    """Reading a record's data part moves the data stream's position; a save
    on another thread reads the same stream. For a few seconds, threads read
    the data parts while another dumps the file: every dump and every data
    part read is the file's."""
    f = sample()
    traces = f.records("NVAD")
    want = f.to_bytes()
    parts = [rec.data for rec in traces]
    stop = time.monotonic() + 4.0
    failures = []
    dumps = [0]

    def reader():
        try:
            while time.monotonic() < stop and not failures:
                for rec, part in zip(traces, parts):
                    if rec.data != part:
                        failures.append("a data part read during a dump")
        except Exception as e:  # noqa: BLE001 - reported below
            failures.append(repr(e))

    def saver():
        try:
            while time.monotonic() < stop and not failures:
                got = f.to_bytes()
                dumps[0] += 1
                if got != want:
                    failures.append("dump %d" % dumps[0])
        except Exception as e:  # noqa: BLE001 - reported below
            failures.append(repr(e))

    threads = [threading.Thread(target=reader) for _ in range(2)] + [threading.Thread(target=saver)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, "%s differs from the file (%d dumps)" % (failures[0], dumps[0])
    assert dumps[0] > 10


# ---- setters --------------------------------------------------------------------------------

@pytest.mark.parametrize("type_,name,value,error", [
    ("NVPR", "AreaSize", 1e39, "out of the range of a Single"),
    ("NVPR", "AreaSize", -1e39, "out of the range of a Single"),
    ("NVPR", "AreaSize", 10 ** 400, "out of the field's range"),
    ("NVPR", "InternalStandard", 5, "no Boolean"),
    ("NVPR", "InternalStandard", 2 ** 64, "no Boolean"),
    ("NVPR", "InternalStandard", 1.0, "expected a bool"),
    ("NVI", "TemperatureUnit", 200, "out of the field's range \\(0 to 2\\)"),
    ("NVI", "TemperatureUnit", 3, "out of the field's range"),
    ("NVI", "TemperatureUnit", -1, "out of the field's range"),
    ("NVPR", "Index1", 2 ** 64, "out of the field's range"),
    ("NVPR", "Index1", -(2 ** 70), "out of the field's range"),
    ("NVPR", "Index1", np.float64(2.0), "expected an int"),
    ("NVPR", "Index1", True, "expected an int"),
    ("NVPR", "AreaSize", np.bool_(True), "expected a number"),
    ("NVPR", "AreaSize", "1.5", "expected a number"),
])
def test_values_out_of_a_field_are_a_field_error_with_its_place(type_, name, value, error):
    f = sample()
    rec = f.records(type_)[0]
    before = rec.get(name)
    with pytest.raises(nvf.FieldError, match=error) as e:
        rec.set(name, value)
    assert e.value.record_path == rec.path
    assert name in str(e.value) and rec.path in str(e.value)
    assert rec.get(name) == before


@pytest.mark.parametrize("type_,name,value,expect", [
    ("NVPR", "Index1", np.int64(7), 7),
    ("NVPR", "Index1", np.int32(-3), -3),
    ("NVPR", "Index1", np.uint8(200), 200),
    ("NVPR", "AreaSize", np.float32(2.5), 2.5),
    ("NVPR", "AreaSize", np.float64(0.125), 0.125),
    ("NVPR", "AreaSize", np.int64(12), 12.0),
    ("NVPR", "AreaSize", float("inf"), float("inf")),
    ("NVPR", "InternalStandard", np.bool_(True), True),
    ("NVPR", "InternalStandard", 0, False),
    ("NVI", "TemperatureUnit", np.int64(2), "Kelvin"),
    ("NVI", "TemperatureUnit", 0, "Celsius"),
])
def test_python_and_numpy_scalars_are_taken(type_, name, value, expect):
    rec = sample().records(type_)[0]
    rec.set(name, value)
    got = rec.get(name)
    assert got == expect and type(got) is type(expect)


def test_values_from_a_dataframe_write_back():
    f = sample()
    peaks = f.records("NVPR")
    frame = pd.DataFrame({"Index1": [p.get("Index1") + 1 for p in peaks],
                          "AreaSize": [p.get("AreaSize") * 2 for p in peaks],
                          "InternalStandard": [not p.get("InternalStandard") for p in peaks]})
    for p, (_, row) in zip(peaks, frame.iterrows()):
        for name in frame.columns:
            p.fields[name] = frame[name].iloc[peaks.index(p)]
    for i, p in enumerate(peaks):
        assert p.get("Index1") == frame["Index1"][i]
        assert p.get("InternalStandard") == frame["InternalStandard"][i]


# ---- saves that read back -----------------------------------------------------------------

@pytest.mark.parametrize("value,refused", [
    ("a\nb", True),
    ("a\r\nb", True),
    ("a\rb", True),
    ("Std begin", True),
    ("x" * 200, False),
])
def test_a_text_the_text_form_cannot_carry_is_refused_before_writing(tmp_path, value, refused):
    f = sample()
    peak = f.records("NVPR")[0]
    peak.set("PeakName", value, truncate=True)
    out = tmp_path / "x.ASC"
    out.write_bytes(b"before")
    if not refused:
        f.save(out)
        assert nvf.load(out).records("NVPR")[0].get("PeakName") == peak.get("PeakName")
        return
    with pytest.raises(nvf.FieldError, match="text form") as e:
        f.save(out)
    assert e.value.record_path == peak.path and "PeakName" in str(e.value)
    assert out.read_bytes() == b"before"
    assert sorted(os.listdir(tmp_path)) == ["x.ASC"]
    with pytest.raises(nvf.FieldError):
        f.to_bytes("asc")
    # The binary form and JSON carry it exactly.
    for name in ("x.NVF", "x.json"):
        f.save(tmp_path / name)
        assert nvf.load(tmp_path / name).records("NVPR")[0].get("PeakName") == value


def test_a_multi_line_field_keeps_cr_lf_lines_only(tmp_path):
    f = sample()
    rec, name = f.records("NVSR")[0], "Protocol"
    rec.set(name, "first\r\nsecond")
    f.save(tmp_path / "ok.ASC")
    assert nvf.load(tmp_path / "ok.ASC").walk()[f.walk().index(rec)].get(name) == "first\r\nsecond"
    # A line is cut at 255 characters with its indent and name: 250 do not fit.
    for bad in ["first\nsecond", "first\r\n", "l" * 300, "l" * 250, "first\r\n" + "l" * 250,
                "first\r\n  end ", "a begin\r\nb"]:
        rec.set(name, bad)
        with pytest.raises(nvf.FieldError, match="text form"):
            f.to_bytes("asc")


def test_records_nest_no_deeper_than_the_format_reads(tmp_path):
    f = nvf.File()
    rec = f.add("NVSQ")
    depth = 1
    with pytest.raises(nvf.RecordError, match="64 levels") as e:
        while depth < 70:
            rec = rec.add("NVSQ")
            depth += 1
    assert depth == 64
    assert len(rec.path.split(" > ")) == 64
    f.save(tmp_path / "deep.NVF")
    assert len(nvf.load(tmp_path / "deep.NVF").walk()) == 64
    assert nvf.from_json(f.to_json()).walk()[-1].path == rec.path


def test_the_save_docstring_tells_the_rounding_of_the_text_form():
    assert "4 significant digits" in " ".join(nvf.File.save.__doc__.split())


# ---- errors -------------------------------------------------------------------------------

def test_errors_carry_the_path_as_given_and_their_place_in_the_text(tmp_path):
    folder = tmp_path / "Proben_µ_é"
    folder.mkdir()
    broken = folder / "Probe_ü.NVF"
    broken.write_bytes(sample().to_bytes()[:5000])
    with pytest.raises(nvf.FormatError) as e:
        nvf.load(broken)
    err = e.value
    assert err.file == str(broken)
    text = str(err)
    assert text.startswith(str(broken) + ": ") and err.message in text
    assert "offset 0x%X" % err.offset in text and err.record_path in text
    # A Dask worker sends it pickled: the texts and the place survive.
    again = pickle.loads(pickle.dumps(err))
    assert (str(again), again.file, again.offset, again.record_path) == (text, err.file, err.offset, err.record_path)

    missing = folder / "missing_ß.NVF"
    for source in (missing, str(missing)):
        with pytest.raises(FileNotFoundError) as e:
            nvf.load(source)
        assert isinstance(e.value, nvf.FileError) and isinstance(e.value, nvf.Error)
        assert e.value.errno == errno.ENOENT and e.value.filename == str(missing) == e.value.file
        assert str(missing) in str(e.value)


def test_a_file_name_that_is_not_utf8_is_found_and_loaded(tmp_path):
    folder = os.fsencode(tmp_path)
    with open(os.path.join(folder, b"caf\xe9.NVF"), "wb") as f, open(SAMPLE, "rb") as s:
        f.write(s.read())
    name = os.fsdecode(os.path.join(folder, b"caf\xe9.NVF"))
    assert nvf.data_files(tmp_path) == [name]
    assert len(nvf.load(name).records("NVPR")) == 4
    assert len(nvf.table(tmp_path, "NVPR")) == 4
    assert len(nvf.table(str(tmp_path / "*.NVF"), "NVPR")) == 4


def test_a_path_that_does_not_parse_raises_from_find():
    f = sample()
    for path in ['NVA:"Std 1"x', 'NVA:"unclosed', "NVPR:NoField=1"]:
        with pytest.raises(nvf.RecordError):
            f.find(path)
        with pytest.raises(nvf.RecordError):
            f.children[0].find(path)


# ---- paths and file objects ---------------------------------------------------------------

def test_paths_and_binary_file_objects(tmp_path):
    f = sample()
    want = f.to_bytes()
    out = tmp_path / "a.NVF"
    f.save(out)  # a pathlib.Path
    assert out.read_bytes() == want and f.file_name == str(out)
    f.save(str(tmp_path / "b.json"))
    assert f.file_name == str(tmp_path / "b.json")
    assert nvf.load(pathlib.Path(tmp_path / "b.json")).to_bytes() == want

    buf = io.BytesIO()
    f.save(buf)
    assert buf.getvalue() == want
    buf = io.BytesIO()
    f.save(buf, form="asc")
    assert buf.getvalue() == f.to_bytes("asc")
    assert nvf.load(io.BytesIO(buf.getvalue())).to_bytes() == want
    with open(out, "rb") as handle:
        assert nvf.load(handle).to_bytes() == want
    with open(tmp_path / "c.NVF", "wb") as handle:
        f.save(handle)
    assert (tmp_path / "c.NVF").read_bytes() == want
    with open(out, "r") as handle, pytest.raises(TypeError, match="binary"):
        nvf.load(handle)


@pytest.mark.parametrize("name,form,error", [
    ("x.csv", None, "not .CSV"),
    ("x", None, "without extension"),
    ("x.ASC", "nvf", "names the form 'asc'"),
])
def test_a_save_to_a_name_of_another_form_is_refused(tmp_path, name, form, error):
    with pytest.raises(nvf.FieldError, match=error) as e:
        sample().save(tmp_path / name, form=form)
    # An nvf.Error like every refusal of the module, and a ValueError as before.
    assert isinstance(e.value, nvf.Error) and isinstance(e.value, ValueError)
    assert e.value.file == str(tmp_path / name) and str(e.value) == e.value.file + ": " + e.value.message
    assert os.listdir(tmp_path) == []


# ---- the File object ----------------------------------------------------------------------

def test_file_protocol():
    assert nvf.__version__ and isinstance(nvf.__version__, str)
    with nvf.open(SAMPLE) as f:
        assert len(f) == len(f.children) and list(f) == list(f.children)
        assert repr(f) == "<nvf.File %r, %d top records>" % (SAMPLE, len(f))
    new = nvf.File()
    assert len(new) == 0 and list(new) == [] and new.file_name == ""
    assert "no file" in repr(new)
    new.add("NVA").set("SampleName", "Fresh")
    assert new.to_bytes() and [r.name for r in new] == ["Fresh"]


def test_a_file_pickles_with_every_value():
    f = sample()
    f.records("NVPR")[0].set("AreaSize", 1.25)
    again = pickle.loads(pickle.dumps(f))
    assert again.to_bytes() == f.to_bytes() and again.to_json() == f.to_json()
    assert again.file_name == f.file_name == SAMPLE


def test_a_record_carries_its_header_values_and_units():
    f = sample()
    doc = json.loads(f.to_json())["records"][0]
    head = f.children[0].header
    assert head["tag"] == doc["tag"] and head["flags"] == int(doc["flags"], 16)
    assert head["created"] == doc["createTime"] and head["changed"] == doc["changeTime"]
    assert head["options"] == doc["options"] and head["name"] == doc["name"]
    peak = f.records("NVPR")[0]
    assert peak.unit("X") == "s" and peak.unit("PeakName") == ""


# A field's value and unit in rec.fields (as stored) and in rec.scaled (as
# the tables show it): (type, field, stored unit, table unit, table value
# written, stored value it gives).
UNIT_CASES = [
    ("NVPR", "X", "s", "min", 1.0, 60.0),
    ("NVPR", "Ratio", "1", "%", 60.0, 0.6),
    ("NVPR", "Y1", "AU", "AU", 0.25, 0.25),
    ("NVPR", "PeakName", "", "", "Alanine", "Alanine"),
    ("AAA", "P1_PRESS_L", "bar", "MPa", 2.5, 25.0),
    ("AAA", "P1_FLOW", "ul/min", "ml/min", 0.3, 300.0),
]


@pytest.mark.parametrize("rtype, name, stored_unit, table_unit, shown, stored", UNIT_CASES)
def test_fields_and_scaled_values_each_agree_with_their_unit(rtype, name, stored_unit, table_unit, shown, stored):
    rec = nvf.File().add(rtype)
    assert rec.unit(name) == stored_unit and rec.scaled.unit(name) == table_unit
    rec.scaled[name] = shown
    assert rec.fields[name] == stored and rec.scaled[name] == shown
    rec.fields[name] = stored
    assert rec.scaled[name] == shown


def test_a_table_value_written_back_leaves_the_table_as_it_was(tmp_path):
    """The README's promise: values from a table write back. Every scaled
    column of the peaks, written back through rec.scaled, gives the same
    table; through rec.fields it would store minutes as seconds."""
    f = sample()
    before = nvf.table(f, "NVPR")
    peaks = f.records("NVPR")
    rec0 = peaks[0]
    names = [n for n in rec0.fields if rec0.scaled.unit(n) != rec0.unit(n)]
    assert {"X", "Width", "Ratio"} <= set(names)
    for (_, row), rec in zip(before.iterrows(), peaks):
        for n in names:
            rec.scaled[n] = row["%s [%s]" % (n, rec.scaled.unit(n))]
    after = nvf.table(f, "NVPR")
    pd.testing.assert_frame_equal(after.drop(columns="file"), before.drop(columns="file"))
    again = nvf.load(f.to_bytes())
    assert again.to_bytes() == sample().to_bytes()


def test_an_integer_stored_in_steps_takes_only_whole_steps():
    # Scaled fields stored as whole numbers refuse a value between two steps.
    rec = nvf.File().add("AAA")
    ints = [n for n in rec.fields if rec.field_type(n)[0] == "Integer" and rec.scaled.unit(n) != rec.unit(n)]
    for n in ints:
        with pytest.raises(nvf.FieldError, match="no whole number"):
            rec.scaled[n] = 0.123456


# ---- tables -------------------------------------------------------------------------------

def test_tables_are_conventional_frames(tmp_path):
    f = sample()
    peaks = nvf.table([SAMPLE, f], "NVPR")
    # Provenance as texts: groups are the ones there are (a category would
    # give every combination of file and sample), a repeated text one object.
    for column in ("file", "record", "sample"):
        assert peaks[column].dtype == object
        assert len({id(x) for x in peaks[column]}) == peaks[column].nunique(dropna=False)
    assert list(peaks["file"].unique()) == [SAMPLE]
    other = tmp_path / "other.NVF"
    g = sample()
    g.records("NVA")[0].fields["SampleName"] = "Other"
    g.save(str(other))
    both = nvf.table([SAMPLE, str(other)], "NVPR")
    sizes = both.groupby(["file", "sample"]).size()
    assert set(sizes.index) == {k for k in zip(both["file"], both["sample"]) if k[1] is not None}
    assert (sizes > 0).all()
    assert peaks.attrs["units"]["X [min]"] == "min" and "PeakName" not in peaks.attrs["units"]
    assert peaks["GroupName"].isna().any() and not (peaks["GroupName"] == "").any()
    # The stored values, unscaled: X in seconds as stored, under its name,
    # its unit the stored one; every column with a unit keeps one.
    raw = nvf.table(f, "NVPR", scaled=False)
    assert list(raw["X"]) == [p.get("X") for p in f.records("NVPR")]
    assert "X [min]" not in raw.columns and raw.attrs["units"]["X"] == "s"
    assert raw.attrs["units"]["Ratio"] == "1" and raw.attrs["units"]["Y1 [AU]"] == "AU"
    assert len(raw.attrs["units"]) == len(peaks.attrs["units"])
    assert list(raw["PeakName"]) == list(peaks["PeakName"][:len(raw)])


@pytest.mark.parametrize("name, data, says", [
    ("empty.NVF", b"", "the file is empty: it holds no records"),
    ("empty.ASC", b"", "the file is empty: it holds no records"),
    ("hello.NVF", b"hello\n", "it holds no records: its 6 bytes are no record"),
])
def test_a_file_without_records_fails_where_it_is_read(tmp_path, name, data, says):
    path = tmp_path / name
    path.write_bytes(data)
    with pytest.raises(nvf.FormatError) as e:
        nvf.load(path)
    assert e.value.message == says and e.value.file == str(path)
    with pytest.raises(nvf.FormatError):
        nvf.load(data)
    frame = nvf.table([path, SAMPLE], "NVPR", errors="report")
    assert len(frame) == 4
    assert [(x["file"], says in x["error"]) for x in frame.attrs["errors"]] == [(str(path), True)]


def test_a_broken_file_fails_a_table_only_when_asked(tmp_path):
    good = tmp_path / "good.NVF"
    sample().save(good)
    (tmp_path / "broken.NVF").write_bytes(sample().to_bytes()[:3000])
    (tmp_path / "settings.json").write_text('{"theme": "dark"}')
    with pytest.raises(nvf.FormatError) as e:
        nvf.table(tmp_path, "NVPR")
    assert e.value.file == str(tmp_path / "broken.NVF")
    skipped = nvf.table(tmp_path, "NVPR", errors="skip")
    assert list(skipped["file"].unique()) == [str(good)] and len(skipped) == 4
    report = nvf.table(tmp_path, "NVPR", errors="report")
    assert len(report) == 4
    (error,) = report.attrs["errors"]
    assert error["file"] == str(tmp_path / "broken.NVF") and "offset" in error["error"]
    with pytest.raises(ValueError):
        nvf.table(tmp_path, "NVPR", errors="ignore")


def dated(tmp_path, type_, field, values):
    """A file of one record per value of its date field."""
    f = nvf.File()
    for i, v in enumerate(values):
        rec = f.add(type_)
        if type_ == "NVA":
            rec.set("SampleName", "S%d" % i)
        rec.set(field, v)
    path = tmp_path / "dated.NVF"
    f.save(path)
    return path


@pytest.mark.parametrize("type_,field,value,expect", [
    ("NVTE", "Completed", 45365.4387268519, pd.Timestamp("2024-03-14T10:31:46")),
    ("NVTE", "Completed", 0.0, pd.NaT),                # unset
    ("NVTE", "Completed", -109572.0, None),            # 1600-01-01: beyond datetime64[ns]
    ("NVTE", "Completed", 146100.0, None),             # 2300-01-01
    ("NVTE", "Completed", 1e7, None),                  # beyond year 9999
    ("NVTE", "Completed", float("inf"), None),
    ("NVA", "DateTime", 1483625463, pd.Timestamp("2024-03-14T10:31:46")),  # packed
    ("NVA", "DateTime", 0, pd.NaT),
    ("NVA", "DateTime", 2020, None),                   # no packed date and time
    ("NVA", "DateTime", 20240314, None),
    ("NVA", "DateTime", -1, None),
])
def test_dates_that_are_no_dates_are_nat_with_one_warning(tmp_path, type_, field, value, expect):
    path = dated(tmp_path, type_, field, [value, value])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = nvf.table(path, type_)[field]
    assert pd.api.types.is_datetime64_ns_dtype(got)
    if expect is None:
        assert got.isna().all()
        (w,) = caught
        assert issubclass(w.category, nvf.DateWarning)
        text = str(w.message)
        first = 'NVA "S0"' if type_ == "NVA" else ": NVTE: "
        assert str(path) in text and first in text and field in text and "2 values" in text
    elif expect is pd.NaT:
        assert got.isna().all() and not caught
    else:
        assert list(got) == [expect, expect] and not caught


@pytest.mark.parametrize("value", [
    __import__("datetime").datetime(2024, 3, 14, 10, 31, 46),
    pd.Timestamp("2024-03-14T10:31:46"),
    np.datetime64("2024-03-14T10:31:46"),
], ids=["datetime", "Timestamp", "datetime64"])
def test_dates_are_written_from_datetime_values(value):
    f = nvf.File()
    sample, todo = f.add("NVA"), f.add("NVTE")
    sample.set("DateTime", value)            # a packed date and time
    todo.fields["Completed"] = value          # a TDateTime
    for type_, field in (("NVA", "DateTime"), ("NVTE", "Completed")):
        (got,) = nvf.table(nvf.load(f.to_bytes()), type_)[field]
        assert got == pd.Timestamp("2024-03-14T10:31:46"), (type_, field)


@pytest.mark.parametrize("field,value,error", [
    ("DateTime", __import__("datetime").datetime(2024, 3, 14, 10, 31, 45), "no packed date and time"),   # odd second
    ("DateTime", __import__("datetime").datetime(1975, 1, 1), "no packed date and time"),
    ("DateTime", __import__("datetime").datetime(2024, 3, 14, tzinfo=__import__("datetime").timezone.utc),
     "has a time zone"),
    ("DateTime", np.datetime64("NaT"), "no date and time"),
])
def test_dates_a_field_cannot_hold_are_refused(field, value, error):
    rec = nvf.File().add("NVA")
    with pytest.raises(nvf.FieldError, match=error):
        rec.set(field, value)
    assert rec.get(field) == 0


def test_the_database_and_the_table_agree_cell_by_cell(tmp_path):
    """One typed value per field: what nvf.table holds is what the database
    holds, None, NaN and NaT where it has NULL (an empty text, a date that
    is unset or is no date)."""
    import sqlite3
    f = nvf.File()
    for i, (packed, when, name) in enumerate([(2020, float("inf"), ""), (0, 0.0, "S1"),
                                               (1483625463, 45365.4387268519, "S2")]):
        rec = f.add("NVA")
        rec.set("SampleName", name)   # "" is an empty text
        rec.set("DateTime", packed)   # 2020: no packed date and time
        rec.set("CalibrationStandard", i == 1)
        rec.add("NVTE").set("Completed", when)  # inf: no date
    path = tmp_path / "agree.NVF"
    f.save(path)
    db = tmp_path / "agree.sqlite"
    nvf.to_sqlite([path], db)
    con = sqlite3.connect(db)
    for type_ in ("NVA", "NVTE"):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", nvf.DateWarning)
            table = nvf.table(path, type_)
        name = {t.code: t.table for t in nvf.record_types()}[type_]
        cur = con.execute('SELECT * FROM "%s" ORDER BY key' % name)
        columns = [d[0] for d in cur.description]
        rows = cur.fetchall()
        assert len(rows) == len(table) == 3
        for column in table.columns:
            if column in ("file", "record", "sample"):
                continue
            k = columns.index(column)
            for i, got in enumerate(table[column]):
                want = rows[i][k]
                where = (type_, column, i, got, want)
                if want is None:
                    assert got is None or pd.isna(got), where
                elif isinstance(got, pd.Timestamp):
                    assert got == pd.Timestamp(want), where
                elif isinstance(got, (bool, np.bool_)):
                    assert want == int(got), where
                else:
                    assert got == want, where
    con.close()


def test_find_takes_every_path_a_record_gives_and_only_a_malformed_one_raises():
    f = sample()
    twin = f.add("NVA")  # a replicate of the sample's name: its path carries its number
    twin.fields["SampleName"] = f.records("NVA")[0].fields["SampleName"]
    twin.add("NVM")
    assert twin.path == 'NVA "Std 1" #%d' % len(f.records("NVA"))
    for rec in f.walk():
        assert f.find(rec.path) == rec, rec.path
    for path in ['NVA "Std 1" #9', 'NVA "Std 9" > NVM', 'NVA "Std 1" #2 > NVM > NVP > NVPR #3', "NVQQ"]:
        assert f.find(path) is None, path
    for path in ['NVA "Std 1" >', "", 'NVA "a" > ']:
        with pytest.raises(nvf.RecordError, match="4032"):
            f.find(path)


def test_the_docstrings_examples_run():
    """The examples in the module's docstrings, run from the source folder."""
    import doctest

    parser, runner = doctest.DocTestParser(), doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    seen = 0
    here = os.getcwd()
    os.chdir(os.environ["NV_SOURCE_DIR"])
    try:
        for owner in (nvf, nvf.File, nvf.Record, nvf.Fields):
            for name in dir(owner):
                doc = getattr(getattr(owner, name, None), "__doc__", None)
                if not doc or ">>>" not in doc:
                    continue
                test = parser.get_doctest(doc, {"nvf": nvf}, "%s.%s" % (owner.__name__, name), None, 0)
                runner.run(test)
                seen += 1
    finally:
        os.chdir(here)
    assert seen > 0
    assert runner.failures == 0


# ---- a file's form by its content ----------------------------------------------------------

@pytest.mark.parametrize("form", ["nvf", "asc", "json"])
@pytest.mark.parametrize("ext", [".NVF", ".ASC", ".json", ".dat"])
def test_a_path_loads_in_the_form_of_its_content_whatever_its_extension(tmp_path, form, ext):
    """As bytes and file objects are told by their first bytes, so is a path:
    a text file named .NVF loaded as text (it failed with "Invalid RecID")."""
    f = sample()
    path = tmp_path / ("data file" + ext)
    path.write_bytes(f.to_bytes(form))
    want = nvf.load(f.to_bytes(form)).to_json()
    assert nvf.load(path).to_json() == want
    assert len(nvf.table(path, "NVPR")) == len(f.records("NVPR"))


@pytest.mark.parametrize("name, data, error", [
    # Broken from the first byte: read in the form the name gives, so the
    # error is that form's own.
    ("broken.ASC", b"no head line here\r\n", "line"),
    ("broken.json", b"[1, 2]", "line"),
    ("broken.NVF", b"\x01\x02\x03\x04\x05\x06", "message"),
])
def test_a_file_broken_from_its_first_byte_fails_in_its_named_form(tmp_path, name, data, error):
    path = tmp_path / name
    path.write_bytes(data)
    with pytest.raises(nvf.FormatError) as raised:
        nvf.load(path)
    assert getattr(raised.value, error) is not None, str(raised.value)
    if name.endswith(".NVF"):
        assert raised.value.message == "it holds no records: its 6 bytes are no record"
