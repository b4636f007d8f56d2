"""Many files on many machines, with Dask.

    from dask.distributed import Client
    import nvf.dask
    client = Client("tcp://scheduler:8786")       # or a LocalCluster
    peaks = nvf.dask.read_table("archive/**/*.NVF", "NVPR")
    peaks.groupby("sample")["AreaSize"].sum().compute()
    report = nvf.dask.convert(nvf.dask.expand("archive/**/*.NVF"), to="asc", outdir="/shared/asc")

Every worker imports nvf: install the module on each worker machine (or put
the build's python/ folder on the workers' PYTHONPATH before they start).
The files are read by the workers, so their paths must be valid there.
"""
import glob
import os

import dask
import dask.bag as db
import dask.dataframe as dd
import pandas as pd

import nvf

__all__ = ["expand", "read_table", "convert", "convert_one"]


def expand(paths_or_globs):
    """Paths, folders and glob patterns ("**" included) as a list of data
    files: patterns and folders sorted, the given order kept otherwise."""
    if isinstance(paths_or_globs, (str, os.PathLike)):
        paths_or_globs = [paths_or_globs]
    out = []
    for p in paths_or_globs:
        p = os.fspath(p)
        if glob.has_magic(p):
            out.extend(sorted(f for f in glob.glob(p, recursive=True) if os.path.isfile(f)))
        else:
            out.extend(nvf.data_files([p]))
    return out


def _groups(files, partition_bytes):
    """Files in groups of about partition_bytes each (a larger file alone)."""
    group, size = [], 0
    for f in files:
        try:
            n = os.path.getsize(f)
        except OSError:
            n = 0
        if group and size + n > partition_bytes:
            yield group
            group, size = [], 0
        group.append(f)
        size += n
    if group:
        yield group


def _meta(record_type):
    columns = nvf.table_columns(record_type)
    return nvf._frame(columns, [[] for _ in columns])


def read_table(paths_or_globs, record_type, partition_bytes=64 << 20):
    """One record type's table over many files as a dask DataFrame: the
    rows of nvf.table, one partition per file or per group of small files
    (about partition_bytes of input each), in the order of the files. A file
    that cannot be read fails the computation with its nvf.Error."""
    files = expand(paths_or_globs)
    meta = _meta(record_type)
    parts = [dask.delayed(nvf.table)(group, record_type) for group in _groups(files, partition_bytes)]
    if not parts:
        return dd.from_pandas(meta, npartitions=1)
    return dd.from_delayed(parts, meta=meta, verify_meta=False)


_SUFFIX = {"asc": ".ASC", "nvf": ".NVF", "json": ".json"}


def convert_one(source, to="asc", outdir=None):
    """Converts one file into the form `to` ("asc", "nvf", "json") beside it
    or into outdir; returns its report row (source, output, status, message),
    status "ok" or "error" with the error's message and place."""
    try:
        suffix = _SUFFIX[to.lower()]
    except KeyError:
        raise ValueError("to is one of 'asc', 'nvf', 'json'") from None
    stem = os.path.splitext(os.path.basename(source))[0]
    output = os.path.join(outdir if outdir is not None else os.path.dirname(source), stem + suffix)
    try:
        nvf.load(source).save(output)
    except (nvf.Error, OSError) as e:
        return {"source": source, "output": None, "status": "error", "message": _describe(e)}
    return {"source": source, "output": output, "status": "ok", "message": ""}


def _describe(e):
    place = []
    for attr, label in (("offset", "offset"), ("line", "line"), ("record_path", "record")):
        value = getattr(e, attr, None)
        if value is not None:
            place.append("%s %s" % (label, value))
    text = str(e)
    return "%s (%s)" % (text, ", ".join(place)) if place else text


def convert(paths_or_globs, to="asc", outdir=None, npartitions=None):
    """Converts many files on the current Dask scheduler (a distributed
    Client when one is active): a dask.bag maps convert_one over the files.
    Returns the report as a pandas DataFrame with one row per file (source,
    output, status, message) in the order of the files; a file that fails
    is reported and the others go on."""
    files = expand(paths_or_globs)
    if outdir is not None:
        os.makedirs(outdir, exist_ok=True)
    if not files:
        return pd.DataFrame(columns=["source", "output", "status", "message"])
    if npartitions is None:
        npartitions = min(len(files), max(1, len(files) // 8))
    bag = db.from_sequence(files, npartitions=npartitions)
    rows = bag.map(convert_one, to=to, outdir=outdir).compute()
    return pd.DataFrame(rows, columns=["source", "output", "status", "message"])
