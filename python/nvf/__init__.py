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
import ast
import glob
import inspect
import io
import os
import warnings
import weakref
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
    "Fields", "Scaled", "DateWarning", "OtherFormsWarning", "load", "open", "from_json", "table", "read_table", "table_columns",
    "data_files", "to_sqlite", "record_types", "RecordType", "PROVENANCE", "Signal", "sample_formats",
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

    ``source`` is a path (str or os.PathLike) or bytes in memory, each read
    in the form its first bytes tell: text when they start with a record's
    head line ("NVA begin"), JSON when they start with "{", binary when
    with a record's identifier; a file whose first bytes tell none of these
    is read in the form its extension names (.ASC text, .json JSON,
    anything else binary), bytes as binary. Raises FormatError (with file, offset, line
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


def _signature_of(impl):
    """The signature pybind11 writes as the first line of a function's
    docstring ("get(self: nvf._nvf.Record, name: str) -> object"), as an
    inspect.Signature, and the docstring without that line."""
    head, _, rest = (impl.__doc__ or "").partition("\n")
    name, _, tail = head.partition("(")
    params_text, _, result = tail.rpartition(") -> ")
    params, depth, start = [], 0, 0
    for i, ch in enumerate(params_text + ","):
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            part = params_text[start:i].strip()
            start = i + 1
            if not part or part in ("*", "/"):
                continue
            declared, has_default, default = part.partition(" = ")
            pname, _, annotation = declared.partition(": ")
            value = inspect.Parameter.empty
            if has_default:
                try:
                    value = ast.literal_eval(default)
                except (ValueError, SyntaxError):
                    value = default
            params.append(inspect.Parameter(pname.strip(), inspect.Parameter.POSITIONAL_OR_KEYWORD, default=value,
                                            annotation=annotation.strip() or inspect.Parameter.empty))
    return inspect.Signature(params, return_annotation=result.strip() or inspect.Signature.empty), rest.strip()


def _give_signatures(cls, names):
    """Each method of the extension's class as a Python function of the same
    name, signature and docstring, so that inspect.signature and help show
    its parameters."""
    for name in names:
        impl = cls.__dict__[name]
        signature, doc = _signature_of(impl)

        def method(self, *args, _impl=impl, **kwargs):
            return _impl(self, *args, **kwargs)

        method.__name__ = name
        method.__qualname__ = "%s.%s" % (cls.__name__, name)
        method.__module__ = "nvf"
        method.__doc__ = doc or None
        method.__signature__ = signature.replace(parameters=[
            p.replace(annotation=p.annotation.replace("nvf._nvf.", "nvf."))
            if isinstance(p.annotation, str) else p for p in signature.parameters.values()])
        setattr(cls, name, method)


_give_signatures(Record, ("field_names", "get", "set", "field_type", "is_secret", "display", "unit", "add",
                          "remove", "find"))
_give_signatures(File, ("__init__", "walk", "records", "find", "add", "to_json", "to_bytes"))


def from_json(text):
    """A file from a JSON document (str or bytes), the form of
    ``File.to_json()`` and ``nvf export --to json``."""
    return _nvf.from_json(text)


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
    """The stored fields by name (a mapping; assignment sets a field), each
    value in the unit ``rec.unit(name)`` names (X in seconds)."""
    return Fields(self)


Record.fields = property(_fields)


class Scaled(Fields):
    """A record's fields in the units of the tables: a scaled number (X, in
    seconds as stored) in its display unit (minutes), as ``nvf.table``
    gives it under "X [min]"; other values as in ``fields``.

    ``scaled[name] = value`` takes a value in that unit and stores it in the
    field's own, so a table's value written back leaves the table as it
    was: ``rec.scaled["X"] = row["X [min]"]``. ``scaled.unit(name)`` is the
    unit ("min"), the one in the table's header.
    """

    __slots__ = ()

    def __getitem__(self, name):
        if self._record.is_secret(name):
            raise KeyError(name)
        return self._record._scaled_get(name)

    def __setitem__(self, name, value):
        self._record._scaled_set(name, value)

    def unit(self, name):
        """The unit of the value ``scaled[name]`` ('min' for X); '' without one."""
        return self._record._scaled_unit(name)

    def __repr__(self):
        return "Scaled({%s})" % ", ".join("%r: %r" % kv for kv in self.items())


def _scaled(self):
    """The fields in the units of the tables (see nvf.Scaled)."""
    return Scaled(self)


Record.scaled = property(_scaled)


# The File object of each loaded tree that records are pickled with: records
# of one file pickled together (a list of peaks) carry one copy of it.
_PICKLED_FILES = weakref.WeakValueDictionary()


def _record_at(file, path):
    """A record of an unpickled file, by its path."""
    return file.root if path is None else file.find(path)


def _reduce_record(self):
    """A record pickles with its file: it comes back as the record of the
    same path in a detached copy of that file (fields, path, parent and
    children as they were; an edit changes the copy, not the original).
    Records pickled together share one copy."""
    if self.type == "NVF":
        path = None
    else:
        path = self.path  # raises RecordError for a removed record
    file = _PICKLED_FILES.get(self._file_id)
    if file is None:
        file = self._file
        _PICKLED_FILES[self._file_id] = file
    return (_record_at, (file, path))


Record.__reduce__ = _reduce_record


class Signal(tuple):
    """A raw-data line as numbers: ``time`` (seconds from the first sample,
    a float64 array; None without a sampling interval) and ``values`` (a
    numpy array of the line's samples); ``t, y = rec.signal("int32")``."""

    __slots__ = ()
    _fields = ("time", "values")

    def __new__(cls, time, values):
        return tuple.__new__(cls, (time, values))

    time = property(lambda self: self[0])
    values = property(lambda self: self[1])

    def __repr__(self):
        return "Signal(time=%r, values=%r)" % self


# The numpy type of each sample format of an export/import definition
# (NVE's XValueType and YValueType; the enumeration's own names, letter case
# ignored): little-endian; "msfloat4" is the MBF single of early BASIC.
_SAMPLE_DTYPES = {"byte": "<u1", "word": "<u2", "dword": "<u4", "int8": "<i1", "int16": "<i2", "int32": "<i4",
                  "single": "<f4", "msfloat4": "<u4"}


def sample_formats():
    """The sample formats ``Record.signal`` reads: the names of NVE's
    YValueType, none left out ("Byte" ... "MSFloat4")."""
    probe = File().add("NVE")
    names = []
    for k in range(1, 256):
        try:
            probe.set("YValueType", k)
        except FieldError:
            break
        names.append(probe.fields["YValueType"])
    return names


def _mbf_single(words):
    """MBF singles (exponent in the high byte, bias 129; sign, then the 23
    bits of the mantissa below it; 0 for exponent 0) as float64, exactly."""
    import numpy as np

    exponent = (words >> 24).astype(np.int64)
    mantissa = (words & 0x7FFFFF).astype(np.float64) / float(1 << 23) + 1.0
    sign = np.where(words & 0x800000, -1.0, 1.0)
    return np.where(exponent == 0, 0.0, sign * np.ldexp(mantissa, exponent - 129))


def _sampling_interval(rec):
    """The sampling interval (s) of the instrument record beside a raw-data
    line (its sample's NVI), None where none is set."""
    parent = rec.parent
    if parent is None:
        return None
    intervals = {c.fields["SamplingInterval"] for c in parent.children if c.type == "NVI"}
    intervals.discard(0.0)
    if len(intervals) > 1:
        raise ValueError("%s: the sample's instrument records give several sampling intervals (%s): "
                         "give interval= in seconds" % (rec.path, ", ".join(map(repr, sorted(intervals)))))
    return intervals.pop() if intervals else None


def _signal(self, format=None, interval=None):  # noqa: A002 - the name of the definition's field
    """The raw data of a raw-data line (NVAD, NVAF) as numbers, a
    ``Signal(time, values)``.

    The file does not say how its raw data are laid out: ``format`` says it,
    one of the sample formats of an export/import definition (Byte, Word,
    DWord, Int8, Int16, Int32, Single, MSFloat4, letter case ignored; all
    little-endian, MSFloat4 the MBF single), or an NVE record of the file,
    whose YValueType gives it. ``values`` is an array of the matching numpy
    type (float64 for MSFloat4, exact). ``time`` is in seconds, from
    ``interval`` or else from the SamplingInterval of the sample's
    instrument record (NVI) where it is set; None without either.
    """
    import numpy as np

    if self.data_kind != "raw":
        raise ValueError("%s: a %s holds no raw data (signal() reads NVAD and NVAF)" % (self.path, self.type))
    if format is None:
        raise ValueError("%s: the file does not say how its raw data are laid out: give format= one of %s, "
                         "or an NVE record (Exp./Imp.Def.) of the file whose YValueType names one"
                         % (self.path, ", ".join(sample_formats())))
    if isinstance(format, Record):
        if format.type != "NVE":
            raise ValueError("format= takes an NVE record (Exp./Imp.Def.), not a %s" % format.type)
        given = format.fields["YValueType"]
        if given.lower() not in _SAMPLE_DTYPES:
            raise ValueError("%s: its YValueType is %s, no sample format: give format= one of %s"
                             % (format.path, given, ", ".join(sample_formats())))
        format = given
    name = str(format).lower()
    if name not in _SAMPLE_DTYPES:
        raise ValueError("%r is no sample format: one of %s" % (format, ", ".join(sample_formats())))
    dtype = np.dtype(_SAMPLE_DTYPES[name])
    data = self.data
    if len(data) % dtype.itemsize:
        raise ValueError("%s: its %d bytes of raw data are no whole number of %d-byte %s samples"
                         % (self.path, len(data), dtype.itemsize, format))
    values = np.frombuffer(data, dtype=dtype)
    if name == "msfloat4":
        values = _mbf_single(values)
    if interval is None:
        interval = _sampling_interval(self)
    elif not interval > 0:
        raise ValueError("interval is a number of seconds above 0, not %r" % (interval,))
    time = None if interval is None else np.arange(len(values), dtype=np.float64) * float(interval)
    return Signal(time, values)


Record.signal = _signal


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
    # path below it; with each, its path below the folder it was found in
    # (a pattern's: below the folder the pattern starts in, so that
    # "*/x.NVF" gives a/x.NVF and b/x.NVF, as nvf convert -o keeps them).
    got, i, out, belows = found["sources"], 0, [], []
    for kept, ops, pattern in slots:
        if kept is not None:
            out.append(kept if isinstance(kept, tuple) else (kept, True))
            belows.append(os.path.basename(kept[0]) if isinstance(kept, tuple) else "")
        base = os.fsencode(_pattern_base(pattern)) if pattern is not None else None
        for op in ops:
            below = op.rstrip(b"/") + b"/"
            while i < len(got) and (got[i][0] == op or got[i][0].startswith(below)):
                path, named, under = got[i]
                if base is not None:
                    at = os.path.relpath(op, base)
                    under = at if path == op else os.path.join(at, under)
                out.append((os.fsdecode(path), named))
                belows.append(os.fsdecode(under))
                i += 1
        if pattern is not None and all(op in found["not_data"] for op in ops):
            out.append((pattern, True))
            belows.append(os.path.basename(pattern))
    for path, named, under in got[i:]:
        out.append((os.fsdecode(path), named))
        belows.append(os.fsdecode(under))
    return out, found["errors"], belows


def _pattern_base(pattern):
    """The folder a glob pattern starts in: its parts before the first with
    a wildcard ("archive" of "archive/**/*.NVF", "." of "*/x.NVF")."""
    parts = []
    head = pattern
    while head:
        head, tail = os.path.split(head)
        if not tail:  # the root
            parts.append(head)
            break
        parts.append(tail)
    fixed = []
    for part in reversed(parts):
        if glob.has_magic(part):
            break
        fixed.append(part)
    return os.path.join(*fixed) if fixed else os.curdir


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
    files, _errors, _belows = _files(sources)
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
    # The columns in the dict's order; naming them again (columns=) makes
    # pandas copy every column of a type into one block first, which at
    # least doubles the memory the frame takes while it is made.
    frame = pd.DataFrame(series, copy=False)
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
    ``scaled=False`` a scaled field is the stored value, headed by its name,
    its unit the stored one (``attrs["units"]["X"]`` is "s"): the values of
    ``rec.fields``, as ``rec.scaled`` gives those of the scaled table.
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
    found, search_errors, _belows = _files(sources, errors)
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
