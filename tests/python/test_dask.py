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


def test_convert_reports_every_file(folder, client, tmp_path):
    import nvf.dask

    out = tmp_path / "asc"
    report = nvf.dask.convert(str(folder / "*"), to="asc", outdir=str(out))
    assert len(report) == GOOD + BROKEN
    assert list(report["source"]) == sorted(str(p) for p in folder.iterdir())
    ok = report[report["status"] == "ok"]
    bad = report[report["status"] == "error"]
    assert len(ok) == GOOD
    assert sorted(os.path.basename(s) for s in bad["source"]) == ["broken%d.NVF" % i for i in range(BROKEN)]
    assert all(m and "offset" in m for m in bad["message"])
    assert bad["output"].isna().all()
    assert sorted(os.listdir(out)) == sorted("run%03d.ASC" % i for i in range(GOOD))
    # Each output is its source in the text form.
    for src, dst in list(zip(ok["source"], ok["output"]))[::37]:
        assert nvf.load(dst).to_bytes("asc") == nvf.load(src).to_bytes("asc")
