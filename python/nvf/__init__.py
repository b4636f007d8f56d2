"""The chromatography data files (.NVF binary, .ASC text, .json) in Python.

    import nvf
    f = nvf.load("samples/sample.NVF")
    for peak in f.records("NVPR"):
        print(peak.path, peak.fields["PeakName"], peak.fields["X"])
    nvf.table(["samples/sample.NVF"], "NVPR")   # a pandas DataFrame

Records are views of the loaded tree: each holds its file, so a record stays
usable while the program keeps it. Field values are exact: a Single or Double
as the float of its stored bits, Integer as int, Boolean as bool, texts
decoded from windows-1252, enumerations as their identifier without the
type's prefix. A secret field (a user's Password) is left out of ``fields``;
``rec.get("Password")`` gives it as stored, ``rec.set`` changes it.

Loading and saving release the GIL: separate files load and save in parallel
on several threads.
"""
import os
from collections.abc import Mapping

from ._nvf import (  # noqa: F401
    Error,
    FieldError,
    File,
    FileError,
    FormatError,
    Record,
    RecordError,
    from_json,
)
from . import _nvf

__all__ = [
    "Error", "FieldError", "File", "FileError", "FormatError", "Record", "RecordError", "Fields",
    "load", "from_json", "table", "table_columns", "data_files", "to_sqlite",
]

# Extensions of the files that load() and table() read, upper-cased.
DATA_EXTENSIONS = (".NVF", ".ASC", ".JSON")


def load(source):
    """Loads a data file.

    ``source`` is a path (str or os.PathLike), whose extension gives the form
    (.ASC text, .json JSON, anything else binary), or bytes in memory: text
    when they start with a record's head line ("NVA begin"), JSON when they
    start with "{", else binary. Raises FormatError (with file, offset, line
    and record_path) for a file that cannot be read, FileError when it cannot
    be opened.
    """
    if isinstance(source, (bytes, bytearray, memoryview)):
        return _nvf._load_bytes(bytes(source))
    return _nvf._load_path(os.fspath(source))


class Fields(Mapping):
    """A record's stored fields by name, in property order (secrets left out).

    ``fields[name] = value`` sets a field like ``Record.set(name, value)``.
    """

    __slots__ = ("_record",)

    def __init__(self, record):
        self._record = record

    def __getitem__(self, name):
        if self._record.is_secret(name):
            raise KeyError(name)
        return self._record.get(name)

    def __setitem__(self, name, value):
        self._record.set(name, value)

    def __iter__(self):
        return iter(self._record.field_names())

    def __len__(self):
        return len(self._record.field_names())

    def __repr__(self):
        return "Fields({%s})" % ", ".join("%r: %r" % kv for kv in self.items())


def _fields(self):
    """The stored fields by name (a mapping; assignment sets a field)."""
    return Fields(self)


Record.fields = property(_fields)


def data_files(sources):
    """The data files of paths and folders, in the order given; a folder
    gives its .NVF, .ASC and .json files (below it too), sorted by path."""
    if isinstance(sources, (str, os.PathLike)):
        sources = [sources]
    out = []
    for src in sources:
        src = os.fspath(src)
        if os.path.isdir(src):
            found = []
            for dirpath, _dirs, files in os.walk(src):
                for name in files:
                    if os.path.splitext(name)[1].upper() in DATA_EXTENSIONS:
                        found.append(os.path.join(dirpath, name))
            out.extend(sorted(found))
        else:
            out.append(src)
    return out


def table_columns(record_type):
    """The columns of a record type's table: (header, kind) pairs, kind one
    of "text", "int", "float", "bool", "datetime"."""
    return [tuple(c) for c in _nvf._layout(record_type)]


_DTYPES = {"text": "object", "int": "int64", "float": "float64", "bool": "bool", "datetime": "datetime64[ns]"}


def _frame(columns, data):
    import pandas as pd

    series = {}
    for (header, kind), values in zip(columns, data):
        if kind == "datetime":
            # ISO 8601 texts, None where unset (NaT).
            series[header] = pd.to_datetime(pd.Series(values, dtype="object"))
        else:
            series[header] = pd.Series(values, dtype=_DTYPES[kind])
    return pd.DataFrame(series, columns=[h for h, _ in columns])


def table(sources, record_type):
    """One record type's table over files and folders, as a pandas DataFrame.

    The columns are those of ``nvf export --to csv``: the provenance columns
    file, record and sample, then every stored field (secrets left out) with
    its unit in the header ("X [min]") and its value scaled to it. Numbers are
    int64 or float64, Booleans bool, dates datetime64, texts str.
    """
    columns, data = _nvf._table(data_files(sources), record_type)
    return _frame([tuple(c) for c in columns], data)


def to_sqlite(sources, database, *, prune=False, force=False, timeout=60.0):
    """Puts data files into a SQLite database, or brings it up to date.

    The same as ``nvf export --to sqlite -o DATABASE SOURCES...``: sources
    are files and folders (a folder gives its .NVF, .ASC and .json files,
    below it too). A new database is written into a temporary file and put
    in place when complete; an existing archive database is updated in
    place, one transaction per file (added, replaced when its content
    changed, unchanged files left alone; with ``prune`` the files that are
    gone are removed). ``force`` replaces a file that is no archive
    database, or makes an archive's tables anew. ``timeout`` is how many
    seconds to wait for another run's transaction.

    Returns a dict of counts ("added", "replaced", "unchanged", "failed",
    "removed") and "errors", a list of (file, message) of the files that
    failed (they are in the table files with their message). Raises Error
    (FileError when a file cannot be created) when the database itself
    cannot be made or written.
    """
    if isinstance(sources, (str, os.PathLike)):
        sources = [sources]
    return _nvf._to_sqlite([os.fspath(s) for s in sources], os.fspath(database), bool(prune), bool(force),
                           float(timeout))
