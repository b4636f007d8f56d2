"""nvf.dask on a local cluster of two worker processes: a table over a few
hundred files equals the serial one, and a conversion reports broken files
without stopping the others."""
import os

import pandas as pd
import pytest

import nvf

SAMPLE = os.path.join(os.environ["NV_SOURCE_DIR"], "samples", "sample.NVF")
GOOD, BROKEN = 240, 6


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    """Variations of the sample (sample name, peak areas), some as text
    files, and some broken files of every form."""
    d = tmp_path_factory.mktemp("archive")
    base = nvf.load(SAMPLE)
    for i in range(GOOD):
        sample = base.children[0]
        sample.set("SampleName", "Run %03d" % i)
        for k, peak in enumerate(base.records("NVPR")):
            peak.set("AreaSize", i + k * 0.25)
        base.save(str(d / ("run%03d.%s" % (i, "ASC" if i % 10 == 0 else "NVF"))))
    data = base.to_bytes()
    for i in range(BROKEN):
        (d / ("broken%d.NVF" % i)).write_bytes(data[: 1000 + 997 * i])
    return d


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    # The workers import nvf from where this process does.
    here = os.path.dirname(os.path.dirname(nvf.__file__))
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in [here, os.environ.get("PYTHONPATH")] if p)
    cluster = distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                       dashboard_address=None, silence_logs=40)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def test_read_table_equals_the_serial_table(folder, client):
    import nvf.dask

    files = sorted(str(p) for p in folder.iterdir() if p.name.startswith("run"))
    frame = nvf.dask.read_table(str(folder / "run*"), "NVPR", partition_bytes=200_000)
    assert frame.npartitions > 2
    got = frame.compute().reset_index(drop=True)
    want = nvf.table(files, "NVPR")
    pd.testing.assert_frame_equal(got, want)
    assert len(got) == 4 * GOOD
    # Whole-archive questions go to the cluster.
    areas = frame.groupby("sample")["AreaSize"].sum().compute()
    assert areas["Run 007"] == want[want["sample"] == "Run 007"]["AreaSize"].sum()


def test_a_broken_file_fails_the_table_with_its_error(folder, client):
    import nvf.dask

    with pytest.raises(nvf.FormatError):
        nvf.dask.read_table(str(folder / "broken0.NVF"), "NVPR").compute()


def test_a_pattern_that_matches_nothing_fails_the_table(folder, client):
    import nvf.dask

    with pytest.raises(nvf.FileError):
        nvf.dask.read_table(str(folder / "nothing*"), "NVPR").compute()
    assert len(nvf.dask.read_table(str(folder / "nothing*"), "NVPR", errors="skip").compute()) == 0


def test_small_files_spread_over_partitions_with_a_unique_index(folder, client):
    import nvf.dask

    # Some hundred small files: partitions by their number, not one of all.
    frame = nvf.dask.read_table(str(folder / "run*"), "NVPR")
    assert frame.npartitions >= 2 * sum(client.nthreads().values())
    got = frame.compute()
    assert got.index.is_unique and len(got) == 4 * GOOD
    assert nvf.dask.read_table(str(folder / "run*"), "NVPR", files_per_partition=7).npartitions == -(-GOOD // 7)


def test_broken_files_are_passed_over_when_asked(folder, client):
    import nvf.dask

    frame = nvf.dask.read_table(str(folder), "NVPR", errors="skip").compute()
    assert len(frame) == 4 * GOOD
    assert not any("broken" in f for f in frame["file"].unique())
    with pytest.raises(ValueError):
        nvf.dask.read_table(str(folder), "NVPR", errors="ignore")


def test_convert_reports_every_file(folder, client, tmp_path):
    import nvf.dask

    out = tmp_path / "asc"
    report = nvf.dask.convert(str(folder / "*"), to="asc", outdir=str(out))
    # The text files a pattern gives are no sources of a conversion to text.
    binary = sorted(str(p) for p in folder.iterdir() if p.suffix == ".NVF")
    assert len(report) == len(binary) == GOOD - GOOD // 10 + BROKEN
    assert list(report["source"]) == binary
    ok = report[report["status"] == "ok"]
    bad = report[report["status"] == "error"]
    assert len(ok) == GOOD - GOOD // 10
    assert sorted(os.path.basename(s) for s in bad["source"]) == ["broken%d.NVF" % i for i in range(BROKEN)]
    assert all(m and "offset" in m and m.startswith(s + ": ") for s, m in zip(bad["source"], bad["message"]))
    assert bad["output"].isna().all()
    assert sorted(os.listdir(out)) == sorted("run%03d.ASC" % i for i in range(GOOD) if i % 10)
    # Each output is its source in the text form.
    for src, dst in list(zip(ok["source"], ok["output"]))[::37]:
        assert nvf.load(dst).to_bytes("asc") == nvf.load(src).to_bytes("asc")


# ---- the conversion plan (the one of nvf convert) -------------------------------------------

@pytest.fixture()
def clash(tmp_path):
    """a/S1.NVF, a/S1.json, b/S1.NVF: one name in two folders, and a
    binary file beside a JSON file of its name."""
    f = nvf.load(SAMPLE)
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    paths = [tmp_path / "a" / "S1.NVF", tmp_path / "a" / "S1.json", tmp_path / "b" / "S1.NVF"]
    f.save(paths[0])
    f.records("NVPR")[0].set("AreaSize", 7.0)
    f.save(paths[1])
    f.save(paths[2])
    return tmp_path, [str(p) for p in paths]


@pytest.fixture()
def sync():
    import dask

    with dask.config.set(scheduler="sync"):
        yield


def snapshot(folder):
    return {str(p): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def test_convert_writes_nothing_of_a_clash_into_an_outdir(clash, sync):
    import nvf.dask

    root, paths = clash
    before = snapshot(root)
    report = nvf.dask.convert(paths, to="asc", outdir=str(root / "out"))
    # All three would become out/S1.ASC.
    assert list(report["status"]) == ["error"] * 3
    assert report["output"].isna().all()
    assert report["message"][0] == "its output %s would also be the output of %s, %s" % (
        root / "out" / "S1.ASC", paths[1], paths[2])
    assert snapshot(root) == before and not (root / "out").exists()
    # Without the clash, the rest is converted.
    report = nvf.dask.convert(paths[:2], to="asc", outdir=str(root / "out"), from_="json")
    assert list(report["status"]) == ["error", "ok"]
    assert report["message"][0] == "is not json (from_ json)"
    assert sorted(set(snapshot(root)) - set(before)) == [str(root / "out" / "S1.ASC")]
    assert nvf.load(root / "out" / "S1.ASC").records("NVPR")[0].get("AreaSize") == 7.0


def test_convert_never_turns_a_source_into_another_ones_output(clash, sync):
    import nvf.dask

    root, paths = clash
    before = snapshot(root)
    # a/S1.json would become a/S1.NVF, a source of the same run.
    report = nvf.dask.convert(paths[:2], to="nvf")
    assert list(report["status"]) == ["error", "error"]
    assert report["message"][0] == "is nvf already"
    assert "already exists; force=True replaces it" in report["message"][1]
    report = nvf.dask.convert(paths[:2], to=None)
    assert list(report["status"]) == ["error", "error"]
    assert "would be replaced by the output of " + paths[1] in report["message"][0]
    assert "is a source of this run too" in report["message"][1]
    assert snapshot(root) == before


def test_convert_replaces_only_with_force_and_skips_newer_outputs_with_update(clash, sync):
    import nvf.dask

    root, paths = clash
    source = paths[2]
    output = os.path.join(os.path.dirname(source), "S1.ASC")
    with open(output, "wb") as f:
        f.write(b"not to be lost")
    report = nvf.dask.convert([source], to="asc")
    assert report["status"][0] == "error" and "already exists" in report["message"][0]
    with open(output, "rb") as f:
        assert f.read() == b"not to be lost"
    # The output is not older than its source: update skips it, force or not.
    report = nvf.dask.convert([source], to="asc", update=True, force=True)
    assert report["status"][0] == "skipped" and "is up to date" in report["message"][0]
    os.utime(output, (0, 0))
    report = nvf.dask.convert([source], to="asc", update=True, force=True)
    assert report["status"][0] == "ok"
    assert nvf.load(output).to_bytes("asc") == nvf.load(source).to_bytes("asc")
    assert nvf.dask.convert_one(source, to="asc")["status"] == "error"
    assert nvf.dask.convert_one(source, to="asc", force=True)["status"] == "ok"


def test_folders_are_searched_as_nvf_searches_them(tmp_path, sync):
    import nvf.dask

    (tmp_path / "d").mkdir()
    nvf.load(SAMPLE).save(str(tmp_path / "d" / "a.NVF"))
    os.symlink("d", tmp_path / "to_d")
    # A folder reached twice (itself and a link to it) is read once.
    assert nvf.dask.expand([tmp_path / "d", tmp_path / "to_d"]) == [str(tmp_path / "d" / "a.NVF")]
    # A link in it that leads nowhere fails the table, unless skipped.
    os.symlink("nowhere.NVF", tmp_path / "d" / "gone.NVF")
    with pytest.raises(nvf.FileError, match="gone.NVF: a link that leads nowhere"):
        nvf.dask.read_table(tmp_path / "d", "NVPR")
    assert len(nvf.dask.read_table(tmp_path / "d", "NVPR", errors="skip").compute()) == 4


@pytest.mark.parametrize("operands, outputs", [
    # A pattern keeps the folders below the folder it starts in.
    (["*/S1.NVF"], ["a/S1.ASC", "b/S1.ASC"]),
    (["[ab]"], ["a/S1.ASC", "b/S1.ASC"]),
    (["**/*.NVF"], ["a/S1.ASC", "b/S1.ASC"]),
    # A folder keeps the folders below it, as nvf convert -o does.
    (["."], ["a/S1.ASC", "b/S1.ASC"]),
    (["a", "b"], None),  # a/S1.NVF and b/S1.NVF both become out/S1.ASC
])
def test_convert_into_an_outdir_keeps_the_folders_below_each_operand(clash, sync, monkeypatch, operands, outputs):
    import subprocess
    import warnings

    import nvf.dask

    root, _paths = clash
    monkeypatch.chdir(root)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", nvf.OtherFormsWarning)  # a/S1.json beside a/S1.NVF
        report = nvf.dask.convert(operands, to="asc", outdir="out")
    written = sorted(str(p.relative_to(root / "out")) for p in (root / "out").rglob("*") if p.is_file()) \
        if (root / "out").exists() else []
    if outputs is None:
        assert list(report["status"]) == ["error", "error"] and written == []
    else:
        assert list(report["status"]) == ["ok"] * len(outputs) and written == outputs
    # The command writes the same for a folder (a shell expands a pattern
    # into files, each then one operand).
    if "*" not in "".join(operands) and "[" not in "".join(operands):
        cli = subprocess.run([os.environ["NVF"], "convert", "--to", "asc", "-o", "cli", *operands],
                             capture_output=True)
        got = sorted(str(p.relative_to(root / "cli")) for p in (root / "cli").rglob("*") if p.is_file()) \
            if (root / "cli").exists() else []
        assert got == written


def test_a_warning_met_on_a_worker_reaches_the_client(client, tmp_path):
    """A date that is no date warns on the worker that reads it; the client
    that computes the table gets the warning (it was lost in the worker's
    log)."""
    import warnings

    import nvf.dask

    f = nvf.File()
    f.add("NVA").set("DateTime", 20240314)  # no packed date and time
    f.save(tmp_path / "dated.NVF")
    nvf.load(SAMPLE).save(tmp_path / "plain.NVF")
    frame = nvf.dask.read_table([tmp_path / "dated.NVF", tmp_path / "plain.NVF"], "NVA", files_per_partition=1)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = frame.compute()
    assert len(got) == 2 and got["DateTime"].isna().sum() == 1
    (w,) = [w for w in caught if issubclass(w.category, nvf.DateWarning)]
    assert "dated.NVF" in str(w.message) and "DateTime" in str(w.message)
    assert "nvf.warnings" not in got.attrs and got.attrs["units"] == nvf.table(tmp_path / "plain.NVF", "NVA").attrs["units"]
