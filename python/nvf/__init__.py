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

__all__ = [
    "Error", "FieldError", "File", "FileError", "FormatError", "MissingFileError", "Record", "RecordError",
    "Fields", "DateWarning", "OtherFormsWarning", "load", "open", "from_json", "table", "table_columns", "data_files", "to_sqlite",
    "PROVENANCE",
]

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
    return _nvf._load_path(os.fspath(source))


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
        raise ValueError("%s: a data file is saved as .NVF, .ASC or .json, not %s"
                         % (text, ext or "a name without extension"))
    if form is not None and form != named:
        raise ValueError("%s: the extension %s names the form %r, not %r" % (text, ext, named, form))
    self._save(text, named)


File.save = _save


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


def _is_data_json(path):
    """Whether a .json file is a data file's document (its head names the
    format "nvf-json"), not some other JSON a folder holds."""
    try:
        with io.open(path, "rb") as f:
            head = f.read(4096)
    except OSError:
        return True  # its error is the table's to report
    return b'"nvf-json"' in head


def _operand(src):
    """The files of one operand as (path, named): a file as it is (named);
    the data files of a folder below it, sorted (a .json file that is no
    data file's document passed over); those a glob pattern matches ("**"
    too), sorted, and the data files of the folders it matches. A pattern
    that matches no data file is kept as it is, named, so that reading it
    fails as a missing file does (a table with errors="raise" raises)."""
    src = os.fspath(src)

    def data_file(path):
        ext = os.path.splitext(path)[1].upper()
        return ext in DATA_EXTENSIONS and (ext != ".JSON" or _is_data_json(path))

    def below(folder):
        found = []
        for dirpath, _dirs, files in os.walk(folder):
            found.extend(p for p in (os.path.join(dirpath, n) for n in files) if data_file(p))
        return sorted(found)

    if os.path.isdir(src):
        return [(f, False) for f in below(src)]
    if not os.path.lexists(src) and glob.has_magic(src):
        out = []
        for match in sorted(glob.glob(src, recursive=True)):
            if os.path.isdir(match):
                out.extend((f, False) for f in below(match))
            elif os.path.isfile(match) and data_file(match):
                out.append((match, False))
        if out:
            return out
    return [(src, True)]


# The forms of one file in the order it is read in: binary, JSON, text.
_FORM_RANK = {".NVF": 0, ".JSON": 1, ".ASC": 2}


class OtherFormsWarning(UserWarning):
    """Files passed over for the same file in another form beside them."""


def _one_form_each(found):
    """Of (path, named) pairs, one form of each file that a folder or pattern
    holds in several forms (x.NVF, x.ASC, x.json; letter case aside): the
    binary form, else the JSON, else the text form. Two files of one form
    (a.NVF, a.nvf) are two files. Returns the kept paths and those passed
    over."""
    stems = {}
    for i, (path, named) in enumerate(found):
        if named:  # a path as given, or a File
            continue
        base, ext = os.path.splitext(path)
        stems.setdefault(base.upper(), []).append((_FORM_RANK.get(ext.upper(), 3), i))
    drop = set()
    for members in stems.values():
        ranks = [r for r, _ in members]
        if len(members) > 1 and len(set(ranks)) == len(ranks):
            best = min(members)[1]
            drop.update(i for _, i in members if i != best)
    kept = [path for i, (path, _named) in enumerate(found) if i not in drop]
    return kept, [found[i][0] for i in sorted(drop)]


def data_files(sources):
    """The data files of paths, folders and glob patterns, in the order
    given: a path as it is; a folder's .NVF, .ASC and .json files (below it
    too), sorted by path, a .json file there that is no data file's document
    passed over; the data files a pattern ("archive/**/*.NVF") matches,
    sorted. A pattern that matches none stays as it is (it then fails to
    load as a missing file). A file that a folder holds in several forms (a
    folder converted in place: x.NVF beside x.ASC) is one file, read in its
    binary form, else as JSON, else as text; one OtherFormsWarning names
    those passed over."""
    if isinstance(sources, (str, os.PathLike)):
        sources = [sources]
    found = []
    for src in sources:
        found.extend(_operand(src))
    kept, passed = _one_form_each(found)
    _warn_other_forms(passed, 3)
    return kept


def _warn_other_forms(passed, stacklevel):
    if passed:
        warnings.warn("%d file%s passed over for the same file in another form beside %s (%s): a file is read "
                      "in its binary form, else as JSON, else as text"
                      % (len(passed), " is" if len(passed) == 1 else "s are", "it" if len(passed) == 1 else "them",
                         ", ".join(passed[:3]) + (", ..." if len(passed) > 3 else "")),
                      OtherFormsWarning, stacklevel=stacklevel + 1)


def table_columns(record_type):
    """The columns of a record type's table: (header, kind) pairs, kind one
    of "text", "int", "key", "float", "bool", "datetime" ("key": a record's
    key in its file, pandas' nullable Int64, <NA> for none)."""
    return [tuple(c) for c in _nvf._layout(record_type)]


_DTYPES = {"text": "object", "int": "int64", "key": "Int64", "float": "float64", "bool": "bool",
           "datetime": "datetime64[ns]", "category": "category"}


def _frame(result, what="table"):
    """A DataFrame of the module's columns (see _nvf._table)."""
    import pandas as pd

    series, units = {}, {}
    for (header, kind, unit), values in zip(result["columns"], result["data"]):
        if kind == "category":
            codes, categories = values
            column = pd.Series(pd.Categorical.from_codes(codes, categories=categories), copy=False)
        elif kind == "datetime":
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
    file, record and sample (categories), then every stored field (secrets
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
    A pattern that matches no file is such a file.
    """
    if errors not in _ERRORS:
        raise ValueError("errors is one of 'raise', 'skip', 'report'")
    if isinstance(sources, (str, os.PathLike, File)):
        sources = [sources]
    found = []
    for src in sources:
        found.extend([(src, True)] if isinstance(src, File) else _operand(src))
    paths, passed = _one_form_each(found)
    _warn_other_forms(passed, 2)
    result = _nvf._table(paths, record_type, errors, scaled)
    frame = _frame(result)
    if errors == "report":
        frame.attrs["errors"] = [{"file": f, "error": str(e)} for f, e in result["errors"]]
    return frame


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
