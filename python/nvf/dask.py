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
import os
import warnings

import dask
import dask.bag as db
import dask.dataframe as dd
import pandas as pd
from dask.dataframe.core import _concat

import nvf

__all__ = ["expand", "read_table", "convert", "convert_one", "plan"]


def _found(paths_or_globs, errors="raise", forms=()):
    """(path, named) for each file, as nvf.data_files finds them: named for a
    path given as it is (or a pattern that matched nothing), not for one a
    folder or a pattern gave (those are data files only). A link under a
    folder that leads nowhere or loops back raises its nvf.FileError unless
    errors is "skip". Of the files found, only those of the forms named."""
    return nvf._files(paths_or_globs, errors, forms)[0]


def _found_below(paths_or_globs, forms=()):
    """(path, below) for each file: below its path under the folder it was
    found in (a folder operand's, or the folder a pattern starts in), or
    its file name for a file given as it is."""
    found, _errors, belows = nvf._files(paths_or_globs, "raise", forms)
    return [(f, below) for (f, _named), below in zip(found, belows)]


def expand(paths_or_globs):
    """Paths, folders and glob patterns ("**" included) as a list of files:
    a path as it is; the data files (.NVF, .ASC, .json) of a folder or a
    pattern, sorted, as nvf.data_files finds them; the given order kept
    otherwise."""
    return [f for f, _named in _found(paths_or_globs)]


def _groups(files, partition_bytes, files_per_partition):
    """Files in groups of about partition_bytes each (a larger file alone)
    and of at most files_per_partition files."""
    group, size = [], 0
    for f in files:
        try:
            n = os.path.getsize(f)
        except OSError:
            n = 0
        if group and (size + n > partition_bytes or len(group) >= files_per_partition):
            yield group
            group, size = [], 0
        group.append(f)
        size += n
    if group:
        yield group


# The warnings a worker met, carried back with its result (a warning issued
# in a worker process never reaches the client by itself).
_WARNINGS = "nvf.warnings"


def _caught(work, *args, **kwargs):
    """work's result and the warnings it issued, as (category, text)."""
    with warnings.catch_warnings(record=True) as met:
        warnings.simplefilter("always")
        result = work(*args, **kwargs)
    return result, [(w.category, str(w.message)) for w in met]


def _reissue(met):
    """Issues on the client the warnings a worker met."""
    for category, text in met:
        warnings.warn(text, category, stacklevel=3)


def _part(files, record_type, errors, scaled, number):
    """One partition: its rows indexed from number << 32, so that the index
    is unique across partitions; the warnings met in its attrs."""
    frame, met = _caught(nvf.table, files, record_type, errors=errors, scaled=scaled)
    frame.index = pd.RangeIndex(number << 32, (number << 32) + len(frame))
    if met:
        frame.attrs[_WARNINGS] = met
    return frame


def _concat_reissuing(parts):
    """The partitions computed, as one frame: the warnings they carry issued
    here, on the client."""
    for part in parts:
        _reissue(part.attrs.pop(_WARNINGS, ()))
    return _concat(parts)


class _Table(dd.DataFrame):
    """The table of read_table: computed, it issues on the client the
    warnings (nvf.DateWarning) that the workers met."""

    def __dask_postcompute__(self):
        return _concat_reissuing, ()


def read_table(paths_or_globs, record_type, partition_bytes=64 << 20, files_per_partition=None, errors="raise",
               scaled=True):
    """One record type's table over many files as a dask DataFrame: the
    rows of nvf.table in the order of the files, in partitions of about
    partition_bytes of input and at most files_per_partition files each
    (default: the files spread over 4 partitions per worker thread of the
    current Client, or per core without one). The index is unique across
    partitions (partition k counts from k << 32). errors: "raise" (a file
    that cannot be read fails the computation with its nvf.Error) or "skip"
    (such files are passed over); nvf.table(..., errors="report") lists
    them. A warning a worker meets (nvf.DateWarning) is issued on the
    client when the table is computed (``.compute()``)."""
    if errors not in ("raise", "skip"):
        raise ValueError("errors is one of 'raise', 'skip' (nvf.table(..., errors='report') lists the files)")
    files = [f for f, _named in _found(paths_or_globs, errors)]
    meta = dd.utils.clear_known_categories(nvf._empty_table(record_type, scaled))
    if not files:
        return dd.from_pandas(meta, npartitions=1)
    if files_per_partition is None:
        files_per_partition = max(1, -(-len(files) // (4 * _threads())))
    groups = list(_groups(files, partition_bytes, files_per_partition))
    parts = [dask.delayed(_part)(group, record_type, errors, scaled, k) for k, group in enumerate(groups)]
    frame = dd.from_delayed(parts, meta=meta, verify_meta=False)
    return _Table(frame.dask, frame._name, frame._meta, frame.divisions)


def _threads():
    """The worker threads of the current Client, or the cores without one."""
    try:
        from distributed import get_client

        return max(1, sum(get_client().nthreads().values()))
    except (ImportError, ValueError):
        return os.cpu_count() or 1


_FORMS = ("asc", "nvf", "json")
_COLUMNS = ["source", "output", "status", "message"]


def _check_forms(to, from_):
    if to is not None and to not in _FORMS:
        raise ValueError("to is one of 'asc', 'nvf', 'json'")
    if from_ is not None and from_ not in _FORMS:
        raise ValueError("from_ is one of 'asc', 'nvf', 'json'")


def plan(files, to="asc", outdir=None, from_=None):
    """The conversion plan of files (the one nvf convert follows): for each
    file (source, output, refusal), refusal "" for a file to convert, else
    why nothing of it may be written: a file of the form it would become,
    one not of the form from_, two sources of one output, a file that is
    both a source and the output of another. to None converts each file
    into the other one of nvf and asc (json into nvf). Outputs go beside
    their sources, or into outdir under their file names (convert keeps
    the folders below a folder or a pattern's start there)."""
    _check_forms(to, from_)
    return _plan([(os.fspath(f), os.path.basename(os.fspath(f))) for f in files], to, outdir, from_)


def _plan(sources, to, outdir, from_):
    """plan() of (path, path below its folder) pairs."""
    out = nvf._nvf._plan_convert(sources, to or "", os.fspath(outdir) if outdir is not None else "", from_ or "")
    return [(f, dest, refusal) for (f, _below), (dest, _form, refusal) in zip(sources, out)]


def _run(source, output, refusal, force, update):
    """Carries out one planned conversion; its report row."""
    def row(status, message="", written=None):
        return {"source": source, "output": written, "status": status, "message": message}

    if refusal:
        return row("error", refusal)
    if update:
        newer = nvf._nvf._output_is_newer(source, output)
        if newer:
            return row("skipped", newer)
    if not force and os.path.lexists(output):
        return row("error", "%s already exists; force=True replaces it" % output)
    try:
        nvf.load(source).save(output)
    except (nvf.Error, OSError, ValueError) as e:
        return row("error", _describe(e))
    return row("ok", written=output)


def _run_job(job, force, update):
    """One conversion on a worker: its row, the warnings met in it."""
    row, met = _caught(_run, *job, force, update)
    row[_WARNINGS] = met
    return row


def convert_one(source, to="asc", outdir=None, force=False, update=False, from_=None):
    """Converts one file into the form `to` ("asc", "nvf", "json") beside it
    or into outdir; returns its report row (source, output, status, message),
    status "ok", "skipped" (update=True and the output is up to date) or "error"
    with the error's message and place. An existing output is replaced only
    with force=True."""
    (src, dest, refusal), = plan([source], to, outdir, from_)
    return _run(src, dest, refusal, force, update)


def _describe(e):
    """An error as one text: nvf's errors carry file and place in str(e)."""
    return str(e)


def convert(paths_or_globs, to="asc", outdir=None, npartitions=None, force=False, update=False, from_=None):
    """Converts many files on the current Dask scheduler (a distributed
    Client when one is active), as nvf convert does: the plan (see plan())
    is made first, so that nothing is written for two sources of one output
    or for a file that is both a source and an output; these are error rows.
    An existing output is replaced only with force=True; with update=True a
    file whose output is not older than it is skipped. Returns the report as a pandas
    DataFrame with one row per file (source, output, status "ok", "skipped"
    or "error", message) in the order of the files; a file that fails is
    reported and the others go on. With outdir, a file found in a folder
    or by a pattern keeps its folders below the folder, or below the
    folder the pattern starts in (``"archive/*/x.NVF"`` puts a/x.ASC and
    b/x.ASC under outdir), as ``nvf convert -o`` does.
    """
    _check_forms(to, from_)
    # As nvf convert: a file that a folder or a pattern gives is a source
    # when of the form from_, else when not of the form to.
    forms = [from_] if from_ else [f for f in _FORMS if f != to]
    # With outdir, each file goes under the folders below its operand (a
    # folder's, or the folder a pattern starts in), as nvf convert -o puts it.
    sources = _found_below(paths_or_globs, forms)
    if not sources:
        return pd.DataFrame(columns=_COLUMNS)
    jobs = _plan(sources, to, outdir, from_)
    if outdir is not None:
        for folder in sorted({os.path.dirname(d) for _s, d, refusal in jobs if not refusal}):
            os.makedirs(folder, exist_ok=True)
    if npartitions is None:
        npartitions = min(len(jobs), max(1, len(jobs) // 8))
    bag = db.from_sequence(jobs, npartitions=npartitions)
    rows = bag.map(_run_job, force=force, update=update).compute()
    for row in rows:
        _reissue(row.pop(_WARNINGS, ()))
    return pd.DataFrame(rows, columns=_COLUMNS)
