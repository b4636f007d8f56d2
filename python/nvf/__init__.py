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
import glob
import io
import os
import warnings
from collections.abc import Mapping

from ._nvf import (  # noqa: F401
    Error,
    FieldError,
    File,
    FileError,
    FileIsADirectoryError,
    FileNotADirectoryError,
    FilePermissionError,
    FormatError,
    MissingFileError,
    Record,
    RecordError,
    from_json,
)
from . import _nvf

# str(e) of every nvf.Error is its text with file and place, also for the
# FileError family (OSError would show "[Errno None] ...").
FileError.__str__ = Exception.__str__


def _rebuild_error(cls, args, state):
    e = cls(*args)
    for name, value in state.items():
        setattr(e, name, value)
    return e


def _reduce_error(self):
    """An error pickles with its place and, for a FileError, errno, strerror
    and filename (a result from another process keeps them)."""
    state = dict(self.__dict__)
    if isinstance(self, OSError):
        state.update(errno=self.errno, strerror=self.strerror, filename=self.filename)
    return (_rebuild_error, (type(self), self.args, state))


Error.__reduce__ = _reduce_error

__all__ = [
    "Error", "FieldError", "File", "FileError", "FileIsADirectoryError", "FileNotADirectoryError", "FilePermissionError",
    "FormatError", "MissingFileError", "Record", "RecordError",
    "Fields", "DateWarning", "OtherFormsWarning", "load", "open", "from_json", "table", "read_table", "table_columns",
    "data_files", "to_sqlite", "record_types", "RecordType", "PROVENANCE",
]


def __dir__():
    """The public names (the modules the package uses stay out of sight)."""
    return sorted(__all__ + ["__version__"])

__version__ = "1.0.0"

# The columns that begin every table: where each row's record stands. "key"
# is the record's number in its file (file order, from 1); "parent_key",
# "sample_key" and "method_key" are the keys of its parent and of the
# nearest sample and method at or above it (<NA> for none). Rows of one file
# join by them: peaks.merge(samples, left_on=["file", "sample_key"],
# right_on=["file", "key"]) gives each peak its own sample, whatever the
# samples' names.
PROVENANCE = tuple(h for h, _ in _nvf._layout("NVPR")[:7])

# Extensions of the files that load() and table() read, upper-cased.
DATA_EXTENSIONS = (".NVF", ".ASC", ".JSON")

# The form each extension names (File.save, File.to_bytes).
_FORM_OF_EXTENSION = {".NVF": "nvf", ".ASC": "asc", ".JSON": "json"}


def load(source):
    """Loads a data file.

    ``source`` is a path (str or os.PathLike), whose extension gives the form
    (.ASC text, .json JSON, anything else binary), or bytes in memory: text
    when they start with a record's head line ("NVA begin"), JSON when they
    start with "{", else binary. Raises FormatError (with file, offset, line
    and record_path) for a file that cannot be read, FileError when it cannot
    be opened (MissingFileError, also a FileNotFoundError, when it is not
    there). A binary file object (``BytesIO``, ``open(p, "rb")``) is read
    from its position to its end, its form told by its bytes.
    """
    if isinstance(source, (bytes, bytearray, memoryview)):
        return _nvf._load_bytes(bytes(source))
    if hasattr(source, "read"):
        if isinstance(source, io.TextIOBase):
            raise TypeError("load() takes a binary file object (opened with 'rb'), not one of text")
        return _nvf._load_bytes(bytes(source.read()))
    return _nvf._load_path(os.fsencode(source))  # any name the file system holds


def open(source):  # noqa: A001 - nvf.open, as open() and h5py.File
    """``with nvf.open(path) as f:`` -- a file loaded as ``load`` does; a File
    is its own context manager (nothing stays open after loading)."""
    return load(source)


def _enter(self):
    return self


def _exit(self, *exc):
    return False


File.__enter__ = _enter
File.__exit__ = _exit


def _save(self, target, form=None):
    """Writes the file.

    ``target`` is a path (str or os.PathLike) whose extension names the form
    (.NVF binary, .ASC text, .json JSON; any other is refused), written
    through a temporary file that replaces the path when complete; or a
    binary file object, written in ``form`` ("nvf" unless given). ``form``
    given with a path must be the extension's. Afterwards ``file_name`` is
    the path.

    The text form (.ASC) writes each Single, Double and date to 4
    significant digits (as nvf2asc does), so a value read back from it may
    differ from the one saved; .NVF and .json keep every value exactly. A
    text that the text form cannot carry (a line break in a field of one
    line, a line too long) raises FieldError before anything is written.
    """
    if hasattr(target, "write") and not isinstance(target, (str, bytes, os.PathLike)):
        target.write(self.to_bytes(form or "nvf"))
        return
    path = os.fspath(target)
    text = os.fsdecode(path)
    ext = os.path.splitext(text)[1].upper()
    named = _FORM_OF_EXTENSION.get(ext)
    if named is None:
        raise _refused(text, "a data file is saved as .NVF, .ASC or .json, not %s"
                       % (ext or "a name without extension"))
    if form is not None and form != named:
        raise _refused(text, "the extension %s names the form %r, not %r" % (ext, named, form))
    self._save(text, named)


File.save = _save


def _refused(path, message):
    """A save refused for its name or form: a FieldError (an nvf.Error, and a
    ValueError) with the path in file and str(e) as "PATH: message"."""
    e = FieldError("%s: %s" % (path, message))
    e.message, e.file, e.offset, e.line, e.record_path = message, path, None, None, None
    return e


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

    def _ipython_key_completions_(self):
        return list(self)


def _fields(self):
    """The stored fields by name (a mapping; assignment sets a field)."""
    return Fields(self)


Record.fields = property(_fields)


class OtherFormsWarning(UserWarning):
    """Files passed over for the same file in another form beside them."""


def _files(sources, errors="raise", forms=()):
    """The files of paths, folders and glob patterns as nvf convert finds
    them (the library's search), in the order given: a list of (path,
    named), named for a path given as it is (a File object stays as it is),
    and the errors of the search (nvf.FileError: links under a folder that
    lead nowhere or loop back, folders that cannot be read), the first
    raised when errors is "raise". A pattern's matches are files found in a
    folder; a pattern that matches no folder and no data file, like a path
    that is not there, is kept as it is, named, so that reading it fails as
    a missing file does. Of the files found, only those of the forms named
    ("nvf", "asc", "json"; all when none) are taken, as nvf convert takes
    them. Files passed over for another form of them beside them are named
    by one OtherFormsWarning."""
    if isinstance(sources, (str, bytes, os.PathLike, File)):
        sources = [sources]
    # Each source: (as it stays, or None; its operands' bytes; the pattern)
    slots, operands = [], []
    for src in sources:
        if isinstance(src, File):
            slots.append((src, [], None))
            continue
        src = os.fspath(src)
        text = os.fsdecode(src)
        if not os.path.lexists(src) and glob.has_magic(text):
            matches = [(os.fsencode(m), True) for m in sorted(glob.glob(text, recursive=True))]
            if matches:
                slots.append((None, [m for m, _ in matches], text))
                operands.extend(matches)
                continue
        if not os.path.lexists(src):
            slots.append(((text, True), [], None))
            continue
        slots.append((None, [os.fsencode(src)], None))
        operands.append((os.fsencode(src), False))
    found = _nvf._sources(operands, set(forms))
    if found["errors"] and errors == "raise":
        raise found["errors"][0]
    if found["other_forms_line"]:
        warnings.warn(found["other_forms_line"], OtherFormsWarning, stacklevel=3)
    # The sources come in the order of the operands, each the operand or a
    # path below it.
    got, i, out = found["sources"], 0, []
    for kept, ops, pattern in slots:
        if kept is not None:
            out.append(kept if isinstance(kept, tuple) else (kept, True))
        for op in ops:
            below = op.rstrip(b"/") + b"/"
            while i < len(got) and (got[i][0] == op or got[i][0].startswith(below)):
                out.append((os.fsdecode(got[i][0]), got[i][1]))
                i += 1
        if pattern is not None and all(op in found["not_data"] for op in ops):
            out.append((pattern, True))
    out.extend((os.fsdecode(p), named) for p, named in got[i:])
    return out, found["errors"]


def data_files(sources):
    """The data files of paths, folders and glob patterns, as nvf convert
    finds them: a path as it is; a folder's .NVF, .ASC and .json files
    (below it too, links followed), sorted by path, a .json file there that
    is no data file's document passed over; the data files a pattern
    ("archive/**/*.NVF") matches, sorted. A file reached twice is listed
    once. A path or pattern that gives no file stays as it is (it then
    fails to load as a missing file). A file that a
    folder holds in several forms (a folder converted in place: x.NVF beside
    x.ASC) is one file, read in its binary form, else as JSON, else as text;
    one OtherFormsWarning names those passed over. A link under a folder
    that leads nowhere or loops back, or a folder that cannot be read,
    raises nvf.FileError."""
    files, _errors = _files(sources)
    return [f for f, _named in files]


class RecordType(tuple):
    """A record type: ``code`` ("NVPR"), ``table`` (its table's name,
    "peaks"), ``caption`` and ``fields`` (the field columns of its table)."""

    __slots__ = ()
    _fields = ("code", "table", "caption", "fields")

    def __new__(cls, code, table, caption, fields):
        return tuple.__new__(cls, (code, table, caption, fields))

    code = property(lambda self: self[0])
    table = property(lambda self: self[1])
    caption = property(lambda self: self[2])
    fields = property(lambda self: self[3])

    def __repr__(self):
        return "RecordType(code=%r, table=%r, caption=%r, fields=%r)" % self


def record_types():
    """Every record type the files may hold, as RecordType(code, table,
    caption, fields), in the library's order. ``table()`` and
    ``table_columns()`` take the code or the table's name."""
    return [RecordType(*t) for t in _nvf._record_types()]


def table_columns(record_type):
    """The columns of a record type's table: (header, kind) pairs, kind one
    of "text", "int", "key", "float", "bool", "datetime" ("key": a record's
    key in its file, pandas' nullable Int64, <NA> for none)."""
    return [tuple(c) for c in _nvf._layout(record_type)]


_DTYPES = {"text": "object", "int": "int64", "key": "Int64", "float": "float64", "bool": "bool",
           "datetime": "datetime64[ns]"}


def _frame(result, what="table"):
    """A DataFrame of the module's columns (see _nvf._table)."""
    import pandas as pd

    series, units = {}, {}
    for (header, kind, unit), values in zip(result["columns"], result["data"]):
        if kind == "datetime":
            column = pd.Series(values.view("datetime64[ns]"), copy=False)
        elif kind == "bool":
            column = pd.Series(values.view(bool), copy=False)
        elif kind == "key":  # 0: no such record
            column = pd.Series(pd.arrays.IntegerArray(values, values == 0), copy=False)
        elif kind == "text":
            column = pd.Series(values, dtype=object, copy=False)
        else:
            column = pd.Series(values, copy=False)
        series[header] = column
        if unit:
            units[header] = unit
    frame = pd.DataFrame(series, columns=list(series), copy=False)
    frame.attrs["units"] = units
    bad = result.get("bad_dates")
    if bad:
        count, file, record, field, value = bad
        warnings.warn("%s: %s: %s: %s is no date (read as NaT)%s"
                      % (file, record, field, value,
                         "; %d values in all in this %s" % (count, what) if count > 1 else ""),
                      DateWarning, stacklevel=3)
    return frame


class DateWarning(UserWarning):
    """A stored date that is no date, or beyond what pandas holds (read as NaT)."""


_ERRORS = ("raise", "skip", "report")


def table(sources, record_type, errors="raise", scaled=True):
    """One record type's table over files, folders and File objects, as a
    pandas DataFrame.

    The columns are those of ``nvf export --to csv``: the provenance columns
    file, record and sample (texts, one object per distinct value: they
    group without made-up combinations), then every stored field (secrets
    left out) with its unit in the header ("X [min]") and its value scaled
    to it; ``df.attrs["units"]`` maps headers to units. With
    ``scaled=False`` a scaled field is the stored value, headed by its name.
    Numbers are int64 or float64, Booleans bool, texts str (None where there
    is no text), dates datetime64[ns]: a stored value that is no date, or
    one outside the years 1678 to 2261, is NaT and one DateWarning names
    file, record and field.

    ``sources`` are files, folders and glob patterns, as data_files takes
    them, and File objects.

    ``errors``: "raise" (the first file that cannot be read raises its
    nvf.Error), "skip" (such files are passed over) or "report" (passed
    over, and ``df.attrs["errors"]`` lists them as {"file", "error"}).
    A pattern that matches no file is such a file, and so is a link
    under a folder that leads nowhere or loops back (nvf.FileError).
    """
    if errors not in _ERRORS:
        raise ValueError("errors is one of 'raise', 'skip', 'report'")
    if isinstance(sources, (str, os.PathLike, File)):
        sources = [sources]
    found, search_errors = _files(sources, errors)
    paths = [p if isinstance(p, File) else os.fsencode(p) for p, _named in found]
    result = _nvf._table(paths, record_type, errors, scaled)
    frame = _frame(result)
    if errors == "report":
        frame.attrs["errors"] = ([{"file": e.file, "error": str(e)} for e in search_errors]
                                 + [{"file": f, "error": str(e)} for f, e in result["errors"]])
    return frame


read_table = table


def _empty_table(record_type, scaled=True):
    """The columns of a table without rows (dtypes included)."""
    return _frame(_nvf._table([], record_type, "raise", scaled))


def to_sqlite(sources, database, *, prune=False, force=False, timeout=60.0):
    """Puts data files into a SQLite database, or brings it up to date.

    The same as ``nvf export --to sqlite -o DATABASE SOURCES...``: sources
    are files and folders (a folder gives its .NVF, .ASC and .json files,
    below it too). A new database is written into a temporary file and put
    in place when complete; an existing archive database is updated in
    place, one transaction per file (added, replaced when its content
    changed, unchanged files left alone; with ``prune`` the files under
    the sources that are gone are removed). With ``prune``, a source that
    is not there or cannot be read leaves the database as it was (it is
    counted as failed), and a prune of every file of the database is
    refused (Error) unless ``force``. ``force`` replaces a file that is no
    archive database, or makes an archive's tables anew. One run at a time
    works on a database (a lock beside it, as the command's); ``timeout``
    is how many seconds to wait for another run. Each file is one row under
    its real path (absolute, links resolved); a database of the earlier
    version, which kept each file under the path as it was typed, is
    brought forward first, with a UserWarning that says so.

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
