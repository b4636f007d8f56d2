// nvf._nvf: the record library for Python. The pure-Python package nvf
// (python/nvf/__init__.py) re-exports these classes and adds the field
// mapping, folder expansion and pandas tables on top.
//
// A File owns its tree; every Record wrapper holds the File's state, so a
// record stays valid as long as any wrapper of it or of its file lives. A
// removed record's wrappers are cut loose (they raise RecordError after).
#include <pybind11/pybind11.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"
#include "records/archive/NVArchiveExport.h"
#include "records/archive/NVErrorText.h"
#include "records/archive/NVSources.h"
#include "records/codec/PropUtl.h"
#include "records/core/NVHeader.h"
#include "records/core/NVObjFields.h"
#include "records/core/NVObjPath.h"
#include "records/desc/NVErrors.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVAscCarry.h"
#include "records/io/NVConvertPlan.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVForms.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"
#include "records/types/NVRecordClasses.h"
#include "records/desc/NVRecDesc.h"
#include "records/types/NVFObju.h"
#include "support/Cp1252.h"
#include "support/Dates.h"

namespace py = pybind11;
using namespace nv;

namespace {

// ---- errors ------------------------------------------------------------------------

PyObject* ErrorType = nullptr;        // nvf.Error
PyObject* FormatErrorType = nullptr;  // a file or document that cannot be read
PyObject* RecordErrorType = nullptr;  // the record layer refused (ENVObj)
PyObject* FileErrorType = nullptr;    // a file that cannot be opened, created or renamed
PyObject* FieldErrorType = nullptr;   // a value that does not fit its field
PyObject* MissingFileType = nullptr;  // a file that is not there (FileError and FileNotFoundError)
PyObject* PermissionFileType = nullptr;  // FileError and PermissionError
PyObject* FolderFileType = nullptr;      // FileError and IsADirectoryError
PyObject* NotFolderFileType = nullptr;   // FileError and NotADirectoryError

// A library error on its way to Python, with the class it is raised as.
struct TPyFault {
  PyObject* Type;
  std::string Message;
  TErrorPlace Place;
  int Errno = 0;  // of a FileError: ENOENT for a file that is not there
};

PyObject* ClassOf(const Exception& e, bool loading) {
  // A fault of the system's (a full disk, a file the user may not write) is
  // an OSError whatever the library calls it.
  if (dynamic_cast<const EFOpenError*>(&e) || dynamic_cast<const EFCreateError*>(&e) || e.SysError())
    return FileErrorType;
  if (loading) return FormatErrorType;
  if (dynamic_cast<const EJsonError*>(&e)) return FormatErrorType;
  if (dynamic_cast<const ENVObj*>(&e)) return RecordErrorType;
  if (dynamic_cast<const EConvertError*>(&e) || dynamic_cast<const ERangeError*>(&e)) return FieldErrorType;
  return ErrorType;
}

// The class of a FileError by the system's error number, as OSError(errno,
// ...) chooses its subclass.
PyObject* FileClassOf(int err) {
  switch (err) {
    case ENOENT: return MissingFileType;
    case EACCES:
    case EPERM: return PermissionFileType;
    case EISDIR: return FolderFileType;
    case ENOTDIR: return NotFolderFileType;
    default: return FileErrorType;
  }
}

// The message as the nvf program gives it: a record-layer code with its
// meaning, a system fault with its reason.
TPyFault Fault(const Exception& e, bool loading) {
  TPyFault f{ClassOf(e, loading), ExceptionMessage(e), e.Place()};
  f.Errno = e.SysError();
  if (dynamic_cast<const EFOpenError*>(&e) && !f.Errno && !f.Place.File.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(f.Place.File, ec))) f.Errno = ENOENT;
  }
  if (f.Type == FileErrorType) f.Type = FileClassOf(f.Errno);
  return f;
}

// A path as Python gave it (the file system's encoding), never mojibake.
py::object PathText(const std::string& path) {
  PyObject* o = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

// A message: UTF-8 when it is (the module's own), else the library's
// windows-1252 text.
py::str MessageText(const std::string& m) {
  PyObject* o = PyUnicode_DecodeUTF8(m.data(), static_cast<Py_ssize_t>(m.size()), nullptr);
  if (o) return py::reinterpret_steal<py::str>(o);
  PyErr_Clear();
  return py::str(Cp1252ToUtf8(m));
}

// str(e) is "FILE: message (offset N, record P)" (what a log shows);
// e.message the library's own message, e.file ... e.record_path the place.
void RaisePy(const TPyFault& f) {
  py::object cls = py::reinterpret_borrow<py::object>(f.Type);
  const TErrorPlace& p = f.Place;
  py::object file = p.File.empty() ? py::object(py::none()) : PathText(p.File);
  std::string place = TErrorPlace{std::string(), p.Offset, p.Line, p.RecordPath}.Text();
  py::str message = MessageText(f.Message);
  py::object text = message;
  if (!place.empty()) text = text + py::str(" (" + Cp1252ToUtf8(place) + ")");
  if (!file.is_none()) text = file + py::str(": ") + text;
  py::object err = cls(text);
  err.attr("message") = message;
  err.attr("file") = file;
  err.attr("offset") = p.Offset < 0 ? py::object(py::none()) : py::object(py::int_(p.Offset));
  err.attr("line") = p.Line <= 0 ? py::object(py::none()) : py::object(py::int_(p.Line));
  err.attr("record_path") =
      p.RecordPath.empty() ? py::object(py::none()) : py::object(py::str(Cp1252ToUtf8(p.RecordPath)));
  if (PyObject_IsSubclass(f.Type, PyExc_OSError) == 1) {
    err.attr("errno") = f.Errno ? py::object(py::int_(f.Errno)) : py::object(py::none());
    err.attr("strerror") = f.Errno ? py::object(py::str(SysErrorMessage(f.Errno))) : py::object(message);
    err.attr("filename") = file;
  }
  PyErr_SetObject(f.Type, err.ptr());
}

[[noreturn]] void Raise(PyObject* type, const std::string& message) { throw TPyFault{type, message, {}}; }

// A value refused for a field of r: the message names type and field, the
// place the record's path.
[[noreturn]] void RaiseField(TNVObj& r, const std::string& name, const std::string& why) {
  TPyFault f{FieldErrorType, RecIDToStr(r.GetRecID()) + "." + name + ": " + why, {}};
  f.Place.RecordPath = RecordPathText(r);
  throw f;
}

// Runs f without the GIL; a library error becomes the fault it is raised as.
template <class F>
void Unlocked(bool loading, F f) {
  std::unique_ptr<TPyFault> fault;
  {
    py::gil_scoped_release release;
    try {
      f();
    } catch (const Exception& e) {
      fault = std::make_unique<TPyFault>(Fault(e, loading));
    } catch (const std::bad_alloc&) {
      fault = std::make_unique<TPyFault>(TPyFault{nullptr, "", {}, 0});
    }
  }
  if (fault && !fault->Type) throw std::bad_alloc();
  if (fault) throw *fault;
}

// Work that ends when asked: it looks at stop between its steps and then
// throws TStopped (or returns).
struct TStopped {};
inline void StopIfAsked(const std::atomic<bool>& stop) {
  if (stop.load(std::memory_order_relaxed)) throw TStopped{};
}

// Runs work(stop) without the GIL on a thread of its own while this thread
// looks at Python's signals every 50 ms, so that Ctrl-C is taken while the
// work goes on: a signal handler that raises (KeyboardInterrupt) sets stop,
// the work ends at its next look, and the handler's exception is raised
// here once it has. Otherwise as Unlocked.
template <class F>
void Interruptible(bool loading, F work) {
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::unique_ptr<TPyFault> fault;
  bool outOfMemory = false;
  std::exception_ptr other;
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  {
    py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        work(stop);
      } catch (const TStopped&) {
      } catch (const Exception& e) {
        fault = std::make_unique<TPyFault>(Fault(e, loading));
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      } catch (...) {
        other = std::current_exception();
      }
      std::lock_guard<std::mutex> g(lock);
      done = true;
      ended.notify_all();
    });
    std::unique_lock<std::mutex> g(lock);
    while (!ended.wait_for(g, std::chrono::milliseconds(50), [&] { return done; })) {
      if (stop) continue;
      g.unlock();
      {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
          PyErr_Fetch(&type, &value, &trace);
          stop = true;
        }
      }
      g.lock();
    }
    g.unlock();
    worker.join();
  }
  if (type) {
    PyErr_Restore(type, value, trace);
    throw py::error_already_set();
  }
  if (outOfMemory) throw std::bad_alloc();
  if (other) std::rethrow_exception(other);
  if (fault) throw *fault;
}

// ---- texts ---------------------------------------------------------------------------

py::str Utf8(const std::string& bytes) { return py::str(Cp1252ToUtf8(bytes)); }

// ---- files and records -----------------------------------------------------------------

struct TFileState;

// One record as Python sees it; Obj becomes null when the record is removed.
struct THandle {
  TNVObj* Obj;
};

struct TFileState {
  std::unique_ptr<TNVFObj> Root;
  std::unordered_map<TNVObj*, std::weak_ptr<THandle>> Handles;
  std::mutex Lock;  // a save on one thread against edits on another

  // A large tree takes a while to free: other threads run meanwhile.
  ~TFileState() {
    if (Root && PyGILState_Check()) {
      py::gil_scoped_release release;
      Root.reset();
    }
  }
};

class PyRecord;

class PyFile {
 public:
  std::shared_ptr<TFileState> State;
  explicit PyFile(std::shared_ptr<TFileState> s) : State(std::move(s)) {}
  TNVFObj& Root() const { return *State->Root; }
};

class PyRecord {
 public:
  std::shared_ptr<TFileState> State;
  std::shared_ptr<THandle> Handle;

  TNVObj& Obj() const {
    if (!Handle->Obj) Raise(RecordErrorType, "the record was removed from its file");
    return *Handle->Obj;
  }
};

PyRecord Wrap(const std::shared_ptr<TFileState>& s, TNVObj* obj) {
  auto& slot = s->Handles[obj];
  std::shared_ptr<THandle> h = slot.lock();
  if (!h) {
    std::weak_ptr<TFileState> weak = s;
    h = std::shared_ptr<THandle>(new THandle{obj}, [weak](THandle* p) {
      if (auto st = weak.lock()) {
        auto it = st->Handles.find(p->Obj);
        if (it != st->Handles.end() && it->second.expired()) st->Handles.erase(it);
      }
      delete p;
    });
    slot = h;
  }
  return PyRecord{s, h};
}

// The record that path names from r: a search path (FindObj: at or below
// r), else a record path as the tables and error places write it
// (FindRecordPath); nullptr when neither names one. A path that is neither
// a search path nor of a record path's form raises the search path's error.
TNVObj* FindPath(TNVObj& r, const std::string& path) {
  TNVObj* found = nullptr;
  try {
    if (FindObj(r, path, 0, found)) return found;
  } catch (const Exception& e) {
    if (TNVObj* named = FindRecordPath(r, path)) return named;
    if (IsRecordPath(path)) return nullptr;
    throw Fault(e, false);
  }
  return FindRecordPath(r, path);
}

py::object WrapOrNone(const std::shared_ptr<TFileState>& s, TNVObj* obj) {
  if (!obj) return py::none();
  return py::cast(Wrap(s, obj));
}

std::shared_ptr<TFileState> NewState() {
  auto s = std::make_shared<TFileState>();
  s->Root = TNVFObj::Create(nullptr);
  return s;
}

// The size of a file just read (for the message of one without records).
int64_t FileSizeOf(const std::string& path) {
  std::error_code ec;
  auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

PyFile LoadPath(const std::string& path) {
  auto s = NewState();
  // The form by the file's first bytes (as bytes in memory are told), by
  // the name's extension where they do not tell it.
  // Ctrl-C ends the load at its next read.
  Interruptible(true, [&](const std::atomic<bool>& stop) {
    try {
      LoadFromFileByContent(*s->Root, path, [&stop] { StopIfAsked(stop); });
      RequireRecords(*s->Root, FileSizeOf(path));
    } catch (Exception& e) {
      if (e.Place().File.empty()) e.Place().File = path;
      throw;
    }
  });
  return PyFile(s);
}

PyFile LoadFromBytes(const py::bytes& data) {
  auto s = NewState();
  char* buf = nullptr;
  Py_ssize_t len = 0;
  PyBytes_AsStringAndSize(data.ptr(), &buf, &len);
  std::string_view view(buf, static_cast<size_t>(len));
  // The bytes object is immutable and held by the caller: read it in place.
  // Ctrl-C ends the load at its next read.
  Interruptible(true, [&](const std::atomic<bool>& stop) {
    nv::LoadBytes(*s->Root, view, FormOfBytes(view), [&stop] { StopIfAsked(stop); });
    RequireRecords(*s->Root, static_cast<int64_t>(view.size()));
  });
  return PyFile(s);
}

PyFile FromJson(const py::object& text) {
  std::string doc = text.cast<std::string>();  // str as UTF-8, bytes as they are
  auto s = NewState();
  Unlocked(true, [&] { LoadJson(*s->Root, doc); });
  return PyFile(s);
}

void Walk(TNVObj& r, std::vector<TNVObj*>& out) {
  for (TNVObj* c : r.Children()) {
    out.push_back(c);
    Walk(*c, out);
  }
}

// Refuses the first text of root's tree that the text form would not give
// back as it is: the tree's records written as .ASC and read back.
void CheckAscCarries(TNVObj& root, const std::atomic<bool>& stop) {
  ForEachAscLoss(root, *TNVFObj::Create(nullptr), [](const TAscLossAt& loss) {
    const char* why = nullptr;
    switch (loss.Kind) {
      case TAscLoss::LineBreak: why = "a line break in a field of one line"; break;
      case TAscLoss::LineEnds: why = "a line break other than CR LF"; break;
      case TAscLoss::BlockKeyword: why = "a line that reads as a block line (\" begin\" in it, or \"end\" alone)"; break;
      case TAscLoss::LineLength: why = "a line longer than the text form's 255 characters"; break;
      case TAscLoss::TrailingBreak: why = "a line break at the end"; break;
      case TAscLoss::Value: why = "a text that reads back otherwise"; break;
      default: break;  // numbers, header words and records not stored are no texts
    }
    if (why && loss.Rec && loss.Prop >= 0 && loss.Props[loss.Prop].Kind() == TValueKind::Text)
      RaiseField(*loss.Rec, loss.Props[loss.Prop].Name,
                 std::string(why) + ": the text form (.ASC) cannot carry it; save as .NVF or .json");
  }, [&stop] { StopIfAsked(stop); });
}

// Saves in form ("nvf", "asc", "json"), the form path's extension names
// (the package's File.save makes sure of that).
void Save(PyFile& f, const std::string& path, const std::string& form) {
  TNVForm to = TNVForm::Binary;
  if (!FormNamed(form, to)) throw py::value_error("form is one of 'nvf', 'asc', 'json'");
  bool renamed = true;
  // The library's safe write, in the form the name's extension gives, as
  // open(path, "wb") would: through a link, never over a file the user may
  // not write; the file's name changes only once it is saved.
  // Ctrl-C ends the save at its next write: the temporary file goes, the
  // destination stays as it was.
  Interruptible(false, [&](const std::atomic<bool>& stop) {
    std::lock_guard<std::mutex> guard(f.State->Lock);
    if (to == TNVForm::Asc) CheckAscCarries(f.Root(), stop);
    const std::string before = f.Root().GetFileName();
    try {
      renamed = SaveToFile(f.Root(), path, {.Replace = true, .Naming = TTempNaming::Hidden, .AsOpened = true},
                           [&stop] { StopIfAsked(stop); });
    } catch (...) {
      f.Root().SetFileName(before);
      throw;
    }
    f.Root().SetFileName(path);
  });
  if (!renamed) Raise(FileErrorType, "the file was written but could not be renamed to " + path);
}

py::bytes ToBytes(PyFile& f, const std::string& form) {
  std::string text;
  TNVForm to = TNVForm::Binary;
  if (!FormNamed(form, to)) throw py::value_error("form is one of 'nvf', 'asc', 'json'");
  Interruptible(false, [&](const std::atomic<bool>& stop) {
    std::lock_guard<std::mutex> guard(f.State->Lock);
    if (to == TNVForm::Asc) CheckAscCarries(f.Root(), stop);
    TMemoryStream out;
    TCheckedStream checked(out, [&stop] { StopIfAsked(stop); });
    SaveTree(f.Root(), checked, to);
    text = out.ToString();
  });
  return py::bytes(text);
}

std::string ToJson(PyFile& f) {
  std::string text;
  Unlocked(false, [&] {
    std::lock_guard<std::mutex> guard(f.State->Lock);
    TMemoryStream out;
    SaveJson(f.Root(), out);
    text = out.ToString();
  });
  return text;
}

// A record type by its code ("NVPR") or its table's name ("peaks").
TRecID RecIDOf(const std::string& type) {
  if (TRecID id = RecIDOfTableName(type)) return id;
  if (type.empty() || type.size() > 4)
    throw py::value_error("a record type is its code of one to four letters (\"NVPR\") or its table's name "
                          "(\"peaks\"; nvf.record_types() lists them), not " + py::repr(py::str(type)).cast<std::string>());
  return MakeRecID(type.c_str());
}

TTableLayout ProbeLayout(TRecID id);

// Every record type: code, table name, caption, the field columns of its
// table.
py::list RecordTypes() {
  py::list out;
  for (const TNVRecordClass& c : RecordClasses()) {
    const TNVRecDesc* d = c.RecDesc;
    const size_t columns = ProbeLayout(c.RecID).Columns.size();
    out.append(py::make_tuple(RecIDToStr(c.RecID), TableNameOf(c.RecID),
                              py::str(Cp1252ToUtf8(d && d->Caption ? d->Caption : "")),
                              columns > kProvenanceColumns ? columns - kProvenanceColumns : 0));
  }
  return out;
}

// ---- fields ------------------------------------------------------------------------------

int StoredIndex(TNVObj& r, const std::string& name) {
  const TPropList& props = r.GetPropList();
  for (int i = FirstFieldIndex; i < props.Count(); ++i)
    if (props[i].Name == name && props[i].Type != TFieldType::Event) return i;
  throw py::key_error(name);
}

std::vector<std::string> FieldNames(TNVObj& r, bool secrets) {
  std::vector<std::string> names;
  const TPropList& props = r.GetPropList();
  for (int i = FirstFieldIndex; i < props.Count(); ++i)
    if (props[i].Type != TFieldType::Event && (secrets || !r.IsSecretProp(i))) names.push_back(props[i].Name);
  return names;
}

py::object GetField(TNVObj& r, const std::string& name) {
  int i = StoredIndex(r, name);
  const TNVPropInfo& p = r.GetPropList()[i];
  switch (p.Type) {
    case TFieldType::Integer: return py::int_(static_cast<int32_t>(r.GetOrdProp(p)));
    case TFieldType::OwnFlags: return py::int_(static_cast<uint32_t>(r.GetOrdProp(p)));
    case TFieldType::Boolean: {
      int v = static_cast<uint8_t>(r.GetOrdProp(p));
      if (v == 0 || v == 1) return py::bool_(v == 1);
      return py::int_(v);
    }
    case TFieldType::Enum: {
      int v = static_cast<uint8_t>(r.GetOrdProp(p));
      if (!p.EnumType || v >= p.EnumType->Count) return py::int_(v);
      const TNVField* f = r.Field(i);
      return py::str(f ? EnumText(*f, v) : std::string(p.EnumType->Names[v]));
    }
    case TFieldType::Single: return py::float_(SingleValue(static_cast<float>(r.GetFloatProp(p))));
    case TFieldType::Double:
    case TFieldType::DateTime: return py::float_(static_cast<double>(r.GetFloatProp(p)));
    case TFieldType::ShortStr:
    case TFieldType::LongStr: return Utf8(r.GetStrProp(p));
    case TFieldType::Event: break;
  }
  return py::none();
}

// Values as the setters take them: Python's own and numpy's scalars (a
// value taken from a DataFrame), never a text for a number.
bool IsBoolValue(const py::handle& v) {
  if (py::isinstance<py::bool_>(v)) return true;
  std::string type = py::str(py::type::handle_of(v).attr("__name__"));
  return type == "bool_" || type == "bool";
}

bool IsTextValue(const py::handle& v) { return PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr()); }

// An integer value (int, numpy integers; no bool, no float): false when
// value is none; overflow when it does not fit in 64 bits.
bool IntOf(const py::handle& v, long long& out, bool& overflow) {
  overflow = false;
  if (IsBoolValue(v) || IsTextValue(v) || PyFloat_Check(v.ptr())) return false;
  if (!PyLong_Check(v.ptr()) && !PyIndex_Check(v.ptr())) return false;
  py::object i = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
  if (!i) {
    PyErr_Clear();
    return false;
  }
  int of = 0;
  out = PyLong_AsLongLongAndOverflow(i.ptr(), &of);
  if (of) overflow = true;
  return true;
}

// A number (int, float, numpy numbers; no bool, no text): false when value
// is none; overflow for an int beyond a double.
bool NumberOf(const py::handle& v, double& out, bool& overflow) {
  overflow = false;
  if (IsBoolValue(v) || IsTextValue(v)) return false;
  PyObject* o = v.ptr();
  if (PyLong_Check(o) || (!PyFloat_Check(o) && PyIndex_Check(o))) {
    py::object i = py::reinterpret_steal<py::object>(PyNumber_Index(o));
    if (!i) {
      PyErr_Clear();
      return false;
    }
    out = PyLong_AsDouble(i.ptr());
    if (out == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      overflow = true;
    }
    return true;
  }
  if (!PyFloat_Check(o) && !py::hasattr(v, "__float__")) return false;
  out = PyFloat_AsDouble(o);
  if (out == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  return true;
}

// The civil time of a datetime.datetime (pandas' Timestamp is one) or a
// numpy datetime64; false for any other value. A time with a zone is
// refused: the files keep local times.
bool CivilOfDateValue(const py::object& value, TCivilTime& t, const std::function<void(const std::string&)>& bad) {
  py::object v = value;
  if (py::hasattr(v, "dtype") && py::str(py::type::handle_of(v).attr("__name__")).cast<std::string>() == "datetime64") {
    v = v.attr("astype")("datetime64[us]").attr("item")();
    if (v.is_none() || !py::isinstance(v, py::module_::import("datetime").attr("datetime")))
      bad(py::repr(value).cast<std::string>() + " is no date and time that a file holds");
  }
  if (!py::isinstance(v, py::module_::import("datetime").attr("datetime"))) return false;
  if (!v.attr("tzinfo").is_none())
    bad(py::repr(value).cast<std::string>() +
        " has a time zone; the files keep local times (give it without one, dt.replace(tzinfo=None))");
  t.Year = v.attr("year").cast<int>();
  t.Month = v.attr("month").cast<int>();
  t.Day = v.attr("day").cast<int>();
  t.Hour = v.attr("hour").cast<int>();
  t.Minute = v.attr("minute").cast<int>();
  t.Second = v.attr("second").cast<int>();
  t.Milli = v.attr("microsecond").cast<int>() / 1000;
  return true;
}

void SetField(PyRecord& rec, const std::string& name, const py::object& value, bool truncate) {
  TNVObj& r = rec.Obj();
  int i = StoredIndex(r, name);
  const TNVPropInfo& p = r.GetPropList()[i];
  auto bad = [&](const std::string& why) { RaiseField(r, name, why); };
  auto shown = [&] { return py::repr(value).cast<std::string>(); };
  // A date field takes a date and time as well as its stored number.
  if (const TNVField* f = r.Field(i); f && f->Date != TDateKind::None) {
    TCivilTime t;
    if (CivilOfDateValue(value, t, bad)) {
      if (f->Date == TDateKind::DateTime) {
        SetField(rec, name, py::float_(DateTimeFromCivil(t)), truncate);
        return;
      }
      const int32_t packed = PackedDateFromCivil(t);
      TCivilTime back;
      if (packed == 0 || !CivilFromPackedDate(packed, back) || back != t)
        bad(shown() + " is no packed date and time (the years 1980 to 2099, in two-second steps)");
      SetField(rec, name, py::int_(packed), truncate);
      return;
    }
  }
  std::lock_guard<std::mutex> guard(rec.State->Lock);
  try {
    switch (p.Type) {
      case TFieldType::Integer:
      case TFieldType::OwnFlags: {
        long long v = 0;
        bool overflow = false;
        if (!IntOf(value, v, overflow)) bad("expected an int, not " + shown());
        long long lo = p.Type == TFieldType::OwnFlags ? 0 : INT32_MIN;
        long long hi = p.Type == TFieldType::OwnFlags ? UINT32_MAX : INT32_MAX;
        if (overflow || v < lo || v > hi) bad(shown() + " is out of the field's range");
        r.SetOrdProp(p, static_cast<int32_t>(static_cast<uint32_t>(v)));
        break;
      }
      case TFieldType::Boolean: {
        long long v = 0;
        bool overflow = false;
        if (IsBoolValue(value)) v = value.cast<bool>() ? 1 : 0;
        else if (!IntOf(value, v, overflow)) bad("expected a bool, not " + shown());
        else if (overflow || (v != 0 && v != 1)) bad(shown() + " is no Boolean (True, False, 1 or 0)");
        r.SetOrdProp(p, v);
        break;
      }
      case TFieldType::Enum: {
        int count = p.EnumType ? p.EnumType->Count : 256;
        if (py::isinstance<py::str>(value)) {
          std::string ident = value.cast<std::string>();
          if (p.EnumType) {
            const TNVField* f = r.Field(i);
            for (int k = 0; k < p.EnumType->Count; ++k) {
              if (ident == p.EnumType->Names[k] || (f && ident == EnumText(*f, k))) {
                r.SetOrdProp(p, k);
                return;
              }
            }
          }
          bad("'" + ident + "' is not one of the field's identifiers");
        }
        long long v = 0;
        bool overflow = false;
        if (!IntOf(value, v, overflow)) bad("expected an identifier, not " + shown());
        if (overflow || v < 0 || v >= count)
          bad(shown() + " is out of the field's range (0 to " + std::to_string(count - 1) + ")");
        r.SetOrdProp(p, v);
        break;
      }
      case TFieldType::Single:
      case TFieldType::Double:
      case TFieldType::DateTime: {
        double v = 0;
        bool overflow = false;
        if (!NumberOf(value, v, overflow)) bad("expected a number, not " + shown());
        if (overflow) bad(shown() + " is out of the field's range");
        if (p.Type == TFieldType::Single && std::isfinite(v) && std::isinf(static_cast<float>(v)))
          bad(shown() + " is out of the range of a Single (about 3.4e38)");
        r.SetFloatProp(p, v);
        // As nvf import: a value the setter leaves alone is refused.
        const long double now = r.GetFloatProp(p);
        if (!(p.Type == TFieldType::Single ? KeepsWritten(now, static_cast<float>(v)) : KeepsWritten(now, v)))
          bad(NotKeptText(shown(), py::repr(py::float_(static_cast<double>(now))).cast<std::string>()));
        break;
      }
      case TFieldType::ShortStr:
      case TFieldType::LongStr: {
        if (!py::isinstance<py::str>(value)) bad("expected a str, not " + shown());
        std::string bytes;
        size_t at = 0;
        if (!Utf8ToCp1252(value.cast<std::string>(), bytes, at))
          bad("the character at " + std::to_string(at) + " has no windows-1252 byte");
        if (p.Type == TFieldType::ShortStr && bytes.size() > static_cast<size_t>(p.MaxLength)) {
          if (!truncate)
            bad("a text of " + std::to_string(bytes.size()) + " characters does not fit in String[" +
                std::to_string(p.MaxLength) + "] (truncate=True cuts it)");
          bytes.resize(static_cast<size_t>(p.MaxLength));
        }
        r.SetStrProp(p, bytes);
        break;
      }
      case TFieldType::Event: break;
    }
  } catch (const Exception& e) {
    TPyFault f = Fault(e, false);
    if (f.Place.RecordPath.empty()) f.Place.RecordPath = RecordPathText(r);
    throw f;
  }
}

// A stored field's entry in the field table (its unit and scaling).
const TNVField& FieldOf(TNVObj& r, const std::string& name) {
  int i = StoredIndex(r, name);
  const TNVField* f = r.Field(i);
  if (!f) throw py::key_error(name);
  return *f;
}

// The unit a field's value is shown in; "" without one.
std::string UnitOf(const TNVField* f) { return f && f->Unit() ? f->Unit() : ""; }

// A field's value as the tables give it: a scaled number in its display
// unit, any other value as stored.
py::object GetScaled(PyRecord& rec, const std::string& name) {
  TNVObj& r = rec.Obj();
  const TNVField& f = FieldOf(r, name);
  if (!f.Scaled()) return GetField(r, name);
  const TNVPropInfo& p = *f.Prop;
  double v = f.Kind() == TValueKind::Int ? static_cast<int32_t>(r.GetOrdProp(p)) : static_cast<double>(r.GetFloatProp(p));
  return py::float_(DisplayValue(f, v));
}

// Sets a field from a value in the unit the tables show it in: the table's
// value written back leaves the table as it was.
void SetScaled(PyRecord& rec, const std::string& name, const py::object& value, bool truncate) {
  TNVObj& r = rec.Obj();
  const TNVField& f = FieldOf(r, name);
  if (!f.Scaled()) return SetField(rec, name, value, truncate);
  double v = 0;
  bool overflow = false;
  if (!NumberOf(value, v, overflow)) RaiseField(r, name, "expected a number, not " + py::repr(value).cast<std::string>());
  if (overflow) RaiseField(r, name, py::repr(value).cast<std::string>() + " is out of the field's range");
  double stored = StoredFromDisplay(f, v);
  if (f.Kind() == TValueKind::Int) {
    // A whole number of the stored unit, within the rounding of the scaling.
    double whole = std::nearbyint(stored);
    if (!std::isfinite(stored) || std::fabs(stored - whole) > 1e-9 * std::max(1.0, std::fabs(stored)))
      RaiseField(r, name, py::repr(value).cast<std::string>() + " " + UnitOf(&f) + " is no whole number of " +
                              StoredUnit(f));
    if (whole < INT32_MIN || whole > INT32_MAX)
      RaiseField(r, name, py::repr(value).cast<std::string>() + " is out of the field's range");
    return SetField(rec, name, py::int_(static_cast<long long>(whole)), truncate);
  }
  SetField(rec, name, py::float_(stored), truncate);
}

std::string DisplayText(TNVObj& r, const std::string& name) {
  try {
    return Cp1252ToUtf8(r.FieldByName(name).DisplayText());
  } catch (const Exception& e) {
    throw Fault(e, false);
  }
}

// The text a record is named by: its name field (never a secret), else its
// component name; UTF-8.
std::string NameOf(TNVObj& r) {
  std::string text = nv::RecordName(r);
  if (text.empty()) text = r.GetName();
  return Cp1252ToUtf8(text);
}

// The raw data part, read under the file's lock: reading moves the data
// stream's position, which a save on another thread reads from too.
py::object DataOf(PyRecord& rec) {
  TNVObj& r = rec.Obj();
  std::string bytes;
  bool raw = false;
  Unlocked(false, [&] {
    std::lock_guard<std::mutex> guard(rec.State->Lock);
    if (r.GetDataKind() != TDataKind::Raw) return;
    raw = true;
    TStream& s = r.GetDataStream();
    int64_t pos = s.GetPosition();
    bytes.resize(static_cast<size_t>(s.GetSize()));
    s.SetPosition(0);
    s.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(pos);
  });
  if (!raw) return py::none();
  return py::bytes(bytes);
}

void Remove(PyRecord& rec) {
  TNVObj& r = rec.Obj();
  if (r.GetRecID() == NVFID) Raise(RecordErrorType, "the file object cannot be removed");
  std::vector<TNVObj*> gone{&r};
  Walk(r, gone);
  {
    std::lock_guard<std::mutex> guard(rec.State->Lock);
    try {
      r.Destroy();
    } catch (const Exception& e) {
      throw Fault(e, false);
    }
  }
  for (TNVObj* o : gone) {
    auto it = rec.State->Handles.find(o);
    if (it == rec.State->Handles.end()) continue;
    if (auto h = it->second.lock()) h->Obj = nullptr;
    rec.State->Handles.erase(it);
  }
}

PyRecord Add(PyRecord& rec, const std::string& type) {
  TNVObj& r = rec.Obj();
  TRecID id = RecIDOf(type);
  // The library would turn a raw data part into one of records; a record
  // whose data part holds raw data keeps it.
  if (r.GetDataKind() == TDataKind::Raw)
    Raise(RecordErrorType, RecIDToStr(r.GetRecID()) + " holds raw data, not records: cannot add " + type);
  if (r.Depth() + 1 > kMaxNesting)
    Raise(RecordErrorType, RecordPathText(r) + ": records nest at most " + std::to_string(kMaxNesting) +
                               " levels deep: cannot add " + type);
  TNVObj* child = nullptr;
  {
    std::lock_guard<std::mutex> guard(rec.State->Lock);
    try {
      child = r.CreateChild(id);
    } catch (const Exception& e) {
      throw Fault(e, false);
    }
  }
  return Wrap(rec.State, child);
}

// ---- tables ----------------------------------------------------------------------------

// The columns of a table as Python builds them: header and kind ("text",
// "int", "key", "float", "bool", "datetime").
std::vector<std::pair<std::string, std::string>> ColumnsOf(const TTableLayout& l) {
  std::vector<std::pair<std::string, std::string>> cols;
  for (const TTableColumn& c : l.Columns) {
    std::string kind;
    switch (c.Kind) {
      case TCellKind::Text: kind = "text"; break;
      case TCellKind::Bool: kind = "bool"; break;
      case TCellKind::DateTime: kind = "datetime"; break;
      case TCellKind::Number:
        kind = !c.Field ? "key" : !c.Field->Scaled() && c.Field->Kind() == TValueKind::Int ? "int" : "float";
        break;
    }
    cols.emplace_back(c.Header, kind);
  }
  return cols;
}

// The table columns of a record type, from a record made for the purpose in
// a file of its own.
std::vector<std::pair<std::string, std::string>> ProbeColumns(TRecID id) {
  auto file = TNVFObj::Create(nullptr);
  try {
    std::unique_ptr<TNVObj> r = file->CreateObj(file.get(), id);
    return ColumnsOf(TableLayout(*r));
  } catch (const Exception& e) {
    throw Fault(e, false);
  }
}

py::list Layout(const std::string& type) {
  py::list out;
  for (auto& [h, k] : ProbeColumns(RecIDOf(type))) out.append(py::make_tuple(h, k));
  return out;
}

// ---- table columns ---------------------------------------------------------------------

// The layout of a record type, from a record made for the purpose.
TTableLayout ProbeLayout(TRecID id) {
  auto file = TNVFObj::Create(nullptr);
  try {
    std::unique_ptr<TNVObj> r = file->CreateObj(file.get(), id);
    return TableLayout(*r);
  } catch (const Exception& e) {
    throw Fault(e, false);
  }
}

// A civil time as nanoseconds since 1970 (numpy's datetime64[ns]); false
// outside that type's range (whole years 1678 to 2261).
bool CivilNanoseconds(const TCivilTime& t, int64_t& ns) {
  if (t.Year < 1678 || t.Year > 2261) return false;
  int64_t days = DaysFromCivil(t.Year, t.Month, t.Day);
  ns = (((days * 24 + t.Hour) * 60 + t.Minute) * 60 + t.Second) * 1000000000LL + t.Milli * 1000000LL;
  return true;
}

// Key: a record's key (TRowPlace), 0 for none (<NA>).
enum class TColKind { Category, Text, Int, Key, Float, Bool, Date };

// One column being filled without the GIL.
struct TColumnOut {
  std::string Header, Unit;
  TColKind Kind = TColKind::Text;
  TTableColumn Col;
  bool FromCell = false;  // the value is the library's cell text (texts)
  bool Scale = false;     // a number in its display unit
  std::vector<std::string> Text;
  std::vector<uint8_t> Missing;  // of a text column: no text
  std::vector<int64_t> Int;      // Int, and Date as nanoseconds
  std::vector<double> Float;
  std::vector<uint8_t> Bool;
  std::vector<int32_t> Codes;    // Category
  std::deque<std::string> Categories;  // stays where it is: Seen views it
  std::unordered_map<std::string_view, int32_t> Seen;
  size_t Rows() const {
    switch (Kind) {
      case TColKind::Category: return Codes.size();
      case TColKind::Text: return Text.size();
      case TColKind::Int:
      case TColKind::Key:
      case TColKind::Date: return Int.size();
      case TColKind::Float: return Float.size();
      case TColKind::Bool: return Bool.size();
    }
    return 0;
  }
  void AddCategory(const std::string& v) {
    if (v.empty()) {  // no sample above the record: NA
      Codes.push_back(-1);
      return;
    }
    auto it = Seen.find(std::string_view(v));
    if (it == Seen.end()) {
      Categories.push_back(v);
      it = Seen.emplace(std::string_view(Categories.back()), static_cast<int32_t>(Categories.size() - 1)).first;
    }
    Codes.push_back(it->second);
  }
  // The first n rows only (a file's rows taken back). Categories seen stay.
  void Truncate(size_t n) {
    Text.resize(std::min(Text.size(), n));
    Missing.resize(std::min(Missing.size(), n));
    Int.resize(std::min(Int.size(), n));
    Float.resize(std::min(Float.size(), n));
    Bool.resize(std::min(Bool.size(), n));
    Codes.resize(std::min(Codes.size(), n));
  }
  // Room for n more rows.
  void Reserve(size_t n) {
    switch (Kind) {
      case TColKind::Category: Codes.reserve(Codes.size() + n); break;
      case TColKind::Text:
        Text.reserve(Text.size() + n);
        Missing.reserve(Missing.size() + n);
        break;
      case TColKind::Int:
      case TColKind::Key:
      case TColKind::Date: Int.reserve(Int.size() + n); break;
      case TColKind::Float: Float.reserve(Float.size() + n); break;
      case TColKind::Bool: Bool.reserve(Bool.size() + n); break;
    }
  }
};

std::vector<TColumnOut> ColumnsFor(const TTableLayout& l, bool scaled) {
  std::vector<TColumnOut> out(l.Columns.size());
  for (size_t c = 0; c < l.Columns.size(); ++c) {
    TColumnOut& o = out[c];
    const TTableColumn& col = l.Columns[c];
    o.Col = col;
    o.Header = col.Header;
    if (c < kFirstKeyColumn) {
      o.Kind = TColKind::Category;
      continue;
    }
    if (c < kProvenanceColumns) {
      o.Kind = TColKind::Key;
      continue;
    }
    const TNVField& f = *col.Field;
    bool scale = scaled && f.Scaled();
    if (!scaled && f.Scaled()) {  // the stored value, under its name, in the unit it is stored in
      o.Header = f.Name();
      o.Unit = StoredUnit(f);
    } else {
      o.Unit = UnitOf(&f);
    }
    switch (col.Kind) {
      case TCellKind::Text: o.Kind = TColKind::Text; o.FromCell = true; break;
      case TCellKind::Bool: o.Kind = TColKind::Bool; break;
      case TCellKind::DateTime: o.Kind = TColKind::Date; break;
      case TCellKind::Number:
        o.Kind = !scale && f.Kind() == TValueKind::Int ? TColKind::Int : TColKind::Float;
        o.Scale = scale;
        break;
    }
  }
  return out;
}

// A value of the table that is no date, for the one warning.
struct TBadDate {
  std::string File, Record, Field, Value;
};

// The nanoseconds of a date column's value: false (NaT) when it has none,
// with bad filled when the stored value is no date or out of datetime64[ns].
bool DateOf(const TFieldValue& v, int64_t& ns, std::string& bad) {
  switch (v.Type) {
    case TFieldValue::TType::Date:
      if (CivilNanoseconds(v.Date, ns)) return true;
      bad = IsoDateTimeText(v.Date, false) + " (outside the years 1678 to 2261 of datetime64[ns])";
      return false;
    case TFieldValue::TType::NoDate:
      bad = v.Packed ? "packed " + std::to_string(v.Int) : ShortestText(v.Real) + " days";
      return false;
    default: return false;
  }
}

// One record's row into the columns.
void AddRow(const TRowValues& r, std::vector<TColumnOut>& cols, const std::string& file, const TRowPlace& place,
            std::vector<TBadDate>& bad, size_t& badCount) {
  cols[0].AddCategory(file);
  cols[1].AddCategory(place.Path);
  cols[2].AddCategory(place.Sample);
  size_t k = kFirstKeyColumn;
  for (int64_t key : {place.Key, place.ParentKey, place.SampleKey, place.MethodKey}) cols[k++].Int.push_back(key);
  for (size_t c = kProvenanceColumns; c < cols.size(); ++c) {
    TColumnOut& o = cols[c];
    // The field's one typed value, as the CSV cell prints it and the
    // database binds it (stored, not scaled, where the column is not).
    const TFieldValue v = r.Value(o.Col, o.Scale);
    switch (o.Kind) {
      case TColKind::Category:
      case TColKind::Key: break;
      case TColKind::Text: {
        std::string text;
        AppendCellText(text, v);
        o.Missing.push_back(v.Type == TFieldValue::TType::None);
        o.Text.push_back(std::move(text));
        break;
      }
      case TColKind::Bool: o.Bool.push_back(v.Int ? 1 : 0); break;
      case TColKind::Int: o.Int.push_back(v.Int); break;
      case TColKind::Float: o.Float.push_back(v.Type == TFieldValue::TType::Int ? static_cast<double>(v.Int) : v.Real); break;
      case TColKind::Date: {
        int64_t ns = INT64_MIN;  // NaT
        std::string why;
        if (!DateOf(v, ns, why)) ns = INT64_MIN;
        if (!why.empty()) {
          if (bad.empty()) bad.push_back({file, place.Path, o.Col.Field->Name(), why});
          ++badCount;
        }
        o.Int.push_back(ns);
        break;
      }
    }
  }
}

// The records of type id below r.
size_t CountOf(TNVObj& r, TRecID id) {
  size_t n = 0;
  for (TNVObj* c : r.Children()) {
    if (c->GetRecID() == id) ++n;
    if (c->GetDataKind() == TDataKind::Children) n += CountOf(*c, id);
  }
  return n;
}

template <class T>
py::array NumpyOf(std::vector<T>&& v) {
  auto* owned = new std::vector<T>(std::move(v));
  py::capsule free(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), free);
}

// The table of the records of one type in sources (paths, loaded one after
// the other without the GIL, or File objects): a dict with "columns"
// [(header, kind, unit)], "data" (numpy arrays; texts as lists with None
// for no text; categories as (codes, categories)), "errors" [(file,
// error)] of the files passed over, "bad_dates" (count, file, record,
// field, value) or None. errors: "raise" raises the first file's error.
py::dict TableOf(const py::list& sources, const std::string& type, const std::string& errors, bool scaled) {
  TRecID id = RecIDOf(type);
  TTableLayout layout = ProbeLayout(id);
  std::vector<TColumnOut> cols = ColumnsFor(layout, scaled);
  struct TSource {
    std::string Path;
    std::shared_ptr<TFileState> State;  // a File object
  };
  std::vector<TSource> list;
  for (const py::handle& h : sources) {
    if (py::isinstance<PyFile>(h)) {
      auto st = h.cast<PyFile&>().State;
      list.push_back({st->Root->GetFileName(), st});
    } else {
      // A path as the file system's bytes (any name), or as a str.
      list.push_back({py::isinstance<py::bytes>(h) ? h.cast<std::string>() : py::str(h).cast<std::string>(), nullptr});
    }
  }
  std::vector<std::pair<std::string, TPyFault>> failed;
  std::vector<TBadDate> bad;
  size_t badCount = 0;
  Interruptible(true, [&](const std::atomic<bool>& stop) {
    for (const TSource& src : list) {
      StopIfAsked(stop);
      auto rows = [&](TNVObj& root) {
        size_t n = CountOf(root, id);
        for (TColumnOut& c : cols) c.Reserve(n);
        size_t seen = 0;
        ForEachTableRecord(root, [&](TNVObj& r, const TRowPlace& place) {
          if ((++seen & 4095) == 0) StopIfAsked(stop);
          if (r.GetRecID() == id) AddRow(TRowValues(r), cols, src.Path, place, bad, badCount);
        });
      };
      if (src.State) {
        std::lock_guard<std::mutex> guard(src.State->Lock);
        rows(*src.State->Root);
        continue;
      }
      // A path: read record by record (through its tree where that cannot
      // follow), its rows taken back when it fails.
      std::vector<size_t> before(cols.size());
      for (size_t c = 0; c < cols.size(); ++c) before[c] = cols[c].Rows();
      const size_t badBefore = bad.size(), badCountBefore = badCount;
      auto takeBack = [&] {
        for (size_t c = 0; c < cols.size(); ++c) cols[c].Truncate(before[c]);
        bad.resize(badBefore);
        badCount = badCountBefore;
      };
      size_t seen = 0;
      const TTableRecordVisit visit = [&](const TTableLayout& l, const TRowValues& r, const TRowPlace& place) {
        if ((++seen & 4095) == 0) StopIfAsked(stop);
        if (l.RecID == id) AddRow(r, cols, src.Path, place, bad, badCount);
      };
      try {
        TNVForm form = TNVForm::Binary;
        {
          TFileStream file(src.Path, fmOpenRead);
          form = FormOfOpenFile(file, src.Path);
        }
        const TOpenSource open = [&](const std::function<void(TStream&)>& read) {
          TFileStream file(src.Path, fmOpenRead);
          TCheckedStream checked(file, [&stop] { StopIfAsked(stop); });
          read(checked);
        };
        if (ForEachTableRecordOfFile(open, form, visit, takeBack) == 0)
          throw ENoRecords(NoRecordsMessage(FileSizeOf(src.Path)));
      } catch (Exception& e) {
        takeBack();
        if (e.Place().File.empty()) e.Place().File = src.Path;
        if (errors == "raise") throw;
        failed.emplace_back(src.Path, Fault(e, true));
        continue;
      } catch (...) {
        takeBack();
        throw;
      }
    }
  });
  py::list columns, data;
  for (TColumnOut& o : cols) {
    const char* kind = "text";
    switch (o.Kind) {
      case TColKind::Category:
      case TColKind::Text: kind = "text"; break;
      case TColKind::Int: kind = "int"; break;
      case TColKind::Key: kind = "key"; break;
      case TColKind::Float: kind = "float"; break;
      case TColKind::Bool: kind = "bool"; break;
      case TColKind::Date: kind = "datetime"; break;
    }
    columns.append(py::make_tuple(o.Header, kind, o.Unit));
    switch (o.Kind) {
      case TColKind::Category: {
        // Texts, one object per distinct value: they group as texts do
        // (a category would give every combination of values, seen or not)
        // and take no more room than the rows' pointers.
        py::list cats;
        for (const std::string& c : o.Categories) cats.append(MessageText(c));
        std::deque<std::string>().swap(o.Categories);
        py::array values(py::dtype("object"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(o.Codes.size())},
                         std::vector<py::ssize_t>{});
        auto** slots = static_cast<PyObject**>(values.mutable_data());
        for (size_t i = 0; i < o.Codes.size(); ++i) {
          PyObject* v = o.Codes[i] < 0 ? Py_None : PyList_GET_ITEM(cats.ptr(), o.Codes[i]);  // -1: no sample
          Py_INCREF(v);
          Py_XDECREF(slots[i]);
          slots[i] = v;
        }
        std::vector<int32_t>().swap(o.Codes);
        data.append(values);
        break;
      }
      case TColKind::Text: {
        // An object array (None where there is no text) as pandas keeps it,
        // a text that repeats one object.
        std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(o.Text.size())};
        py::array values(py::dtype("object"), shape, std::vector<py::ssize_t>{});
        auto** slots = static_cast<PyObject**>(values.mutable_data());
        std::unordered_map<std::string_view, PyObject*> seen;
        for (size_t i = 0; i < o.Text.size(); ++i) {
          PyObject* v = Py_None;
          if (!o.Missing[i]) {
            auto [at, fresh] = seen.emplace(o.Text[i], nullptr);
            if (fresh) {
              at->second = PyUnicode_DecodeUTF8(o.Text[i].data(), static_cast<Py_ssize_t>(o.Text[i].size()), "replace");
              if (!at->second) throw py::error_already_set();
              v = at->second;  // the array's reference
            } else {
              v = at->second;
              Py_INCREF(v);
            }
          } else {
            Py_INCREF(v);
          }
          Py_XDECREF(slots[i]);
          slots[i] = v;
        }
        seen.clear();
        std::vector<std::string>().swap(o.Text);
        data.append(values);
        break;
      }
      case TColKind::Int:
      case TColKind::Key:
      case TColKind::Date: data.append(NumpyOf(std::move(o.Int))); break;
      case TColKind::Float: data.append(NumpyOf(std::move(o.Float))); break;
      case TColKind::Bool: data.append(NumpyOf(std::move(o.Bool))); break;
    }
  }
  py::list failures;
  for (auto& [path, fault] : failed) {
    try {
      RaisePy(fault);
      throw py::error_already_set();
    } catch (py::error_already_set& e) {
      failures.append(py::make_tuple(PathText(path), e.value()));
    }
  }
  py::dict out;
  out["columns"] = columns;
  out["data"] = data;
  out["errors"] = failures;
  out["bad_dates"] = bad.empty() ? py::object(py::none())
                                 : py::object(py::make_tuple(badCount, PathText(bad[0].File), bad[0].Record,
                                                             bad[0].Field, bad[0].Value));
  return out;
}

// ---- conversion ---------------------------------------------------------------------

// The plan of nvf.dask.convert (the one of nvf convert): for each source
// (path, path below its folder) a tuple (output, form, refusal), refusal ""
// for a file that is converted. to "" is the default form of each source.
py::list PlanConvert(const std::vector<std::pair<std::string, std::string>>& sources, const std::string& to,
                     const std::string& outDir, const std::string& only) {
  std::vector<TConversion> list;
  list.reserve(sources.size());
  for (const auto& [path, below] : sources) {
    TConversion c;
    c.Source = path;
    c.Below = below;
    c.From = FormName(FormOfFileName(path));
    c.To = to.empty() ? DefaultConversionForm(c.From) : to;
    c.Dest = ConversionOutput(path, below, c.To, outDir);
    list.push_back(std::move(c));
  }
  PlanConversions(list, only, {"from_", "from_ says which form to convert"});
  py::list out;
  for (const TConversion& c : list) out.append(py::make_tuple(PathText(c.Dest), c.To, c.Refusal));
  return out;
}

// ---- the archive database -----------------------------------------------------------------

// nvf export --to sqlite: what became of the files, as a dict.
py::dict ToSqlite(const std::vector<std::string>& paths, const std::string& database, bool prune, bool force,
                  double timeout) {
  if (!(timeout >= 0) || timeout > 86400) throw py::value_error("timeout is a number of seconds from 0 to 86400");
  nv::TSqliteOptions options;
  options.Prune = prune;
  options.Force = force;
  options.BusyTimeoutMs = static_cast<int>(timeout * 1000);
  options.ForceName = "force=True";
  options.PruneName = "prune=True";
  nv::TSqliteSummary summary;
  // Ctrl-C starts no further file: the files put so far stay, the database
  // whole (its transactions), and KeyboardInterrupt is raised.
  Interruptible(false, [&](const std::atomic<bool>& stop) {
    options.Stop = [&stop] { return stop.load(); };
    summary = nv::ExportSqlite(paths, database, options, nullptr);
  });
  // What nvf export says in a line on a database of the earlier version.
  if (!summary.BroughtForward.empty() &&
      PyErr_WarnEx(PyExc_UserWarning, (database + ": " + summary.BroughtForward).c_str(), 1) != 0)
    throw py::error_already_set();
  py::dict d;
  d["added"] = summary.Added;
  d["replaced"] = summary.Replaced;
  d["unchanged"] = summary.Unchanged;
  d["failed"] = summary.Failed;
  d["removed"] = summary.Removed;
  py::list errors;
  for (const nv::TErrorText& e : summary.Errors) errors.append(py::make_tuple(
        py::reinterpret_steal<py::str>(PyUnicode_DecodeFSDefaultAndSize(e.File.data(), static_cast<Py_ssize_t>(e.File.size()))),
        e.MessageWithPlace()));
  d["errors"] = errors;
  return d;
}

// The data files of operands as nvf convert finds them (FindSources, then
// KeepOneFormEach): operands are (path, found) with paths as the file
// system's bytes; found for a file or folder a glob pattern matched, taken
// as a file found in a folder (a file there only when a folder would give
// it); of the files found, only those of a form forms names ("nvf", "asc",
// "json"; all when empty). A dict: "sources" [(path, named, below)]
// (below: the path below the operand's folder, or the file's name), "not_data"
// [path] (the files found that are passed over as no data files of those
// forms), "errors" [FileError] (operands
// not there, links that lead nowhere or loop back, folders that cannot be
// read), "other_forms" [path] and "other_forms_line" (what nvf says of
// them, without "nvf: " and the command's option; "" for none).
py::dict Sources(const std::vector<std::pair<std::string, bool>>& operands, const std::set<std::string>& forms) {
  auto accept = [&](TNVForm f) {
    return forms.empty() || forms.count(FormName(f)) > 0;
  };
  std::vector<std::string> paths;
  std::set<std::string> found;
  py::list notData;
  for (const auto& [path, fromPattern] : operands) {
    if (fromPattern) {
      std::error_code ec;
      if (!std::filesystem::is_directory(path, ec)) {
        if (!IsDataFileName(path) || !accept(FormOfFileName(path)) ||
            (FormOfFileName(path) == TNVForm::Json && !IsDataDocument(path))) {
          notData.append(py::bytes(path));
          continue;
        }
      }
      found.insert(path);
    }
    paths.push_back(path);
  }
  TSourceSearch search;
  Unlocked(false, [&] {
    search = FindSources(paths, accept);
    for (TBatchSource& s : search.Sources)
      if (s.Named && found.count(s.Path)) s.Named = false;
    KeepOneFormEach(search);
  });
  py::list sources, errors, others;
  for (const TBatchSource& s : search.Sources)
    sources.append(py::make_tuple(py::bytes(s.Path), s.Named, py::bytes(s.Below)));
  for (const TErrorText& e : search.Errors) {
    TErrorPlace place;
    place.File = e.File;
    try {
      RaisePy(TPyFault{FileErrorType, e.Message, place});
      throw py::error_already_set();
    } catch (py::error_already_set& raised) {
      errors.append(raised.value());
    }
  }
  for (const std::string& o : search.OtherForms) others.append(py::bytes(o));
  std::string line = OtherFormsLine(search);
  const std::string head = "nvf: ", tail = "; --from chooses";
  if (line.rfind(head, 0) == 0) line.erase(0, head.size());
  if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
    line.resize(line.size() - tail.size());
  py::dict d;
  d["sources"] = sources;
  d["not_data"] = notData;
  d["errors"] = errors;
  d["other_forms"] = others;
  d["other_forms_line"] = py::str(line);
  return d;
}

PyObject* NewError(py::module_& m, const char* name, PyObject* base, const char* doc) {
  std::string full = std::string("nvf.") + name;
  PyObject* t = PyErr_NewExceptionWithDoc(full.c_str(), doc, base, nullptr);
  if (!t) throw py::error_already_set();
  m.attr(name) = py::reinterpret_borrow<py::object>(t);
  return t;
}

}  // namespace

PYBIND11_MODULE(_nvf, m) {
  m.doc() = "The record library of the .NVF / .ASC data files (see the package nvf).";
  // A save's temporary file goes when the process is ended by SIGTERM or
  // SIGHUP; SIGINT stays Python's (KeyboardInterrupt once the save is done).
  InstallInterruptCleanup(TInterruptSignals::WhereDefault);

  ErrorType = NewError(m, "Error", PyExc_Exception,
                       "An error of the record library. The message is the library's own; file, offset (byte "
                       "offset of a binary record block), line (text input) and record_path say where, or are "
                       "None.");
  FormatErrorType = NewError(m, "FormatError", ErrorType, "A file or document that cannot be read.");
  RecordErrorType = NewError(m, "RecordError", ErrorType, "The record layer refused an operation.");
  {
    PyObject* bases = PyTuple_Pack(2, ErrorType, PyExc_OSError);
    FileErrorType = NewError(m, "FileError", bases, "A file that cannot be opened, created or renamed.");
    Py_DECREF(bases);
  }
  auto fileError = [&](PyObject*& type, const char* name, PyObject* os, const char* doc) {
    PyObject* bases = PyTuple_Pack(2, FileErrorType, os);
    type = NewError(m, name, bases, doc);
    Py_DECREF(bases);
  };
  fileError(MissingFileType, "MissingFileError", PyExc_FileNotFoundError,
            "A file that is not there: a FileError and a FileNotFoundError (errno ENOENT).");
  fileError(PermissionFileType, "FilePermissionError", PyExc_PermissionError,
            "A file the user may not read or write: a FileError and a PermissionError (errno EACCES or EPERM).");
  fileError(FolderFileType, "FileIsADirectoryError", PyExc_IsADirectoryError,
            "A folder where a file was asked for: a FileError and an IsADirectoryError (errno EISDIR).");
  fileError(NotFolderFileType, "FileNotADirectoryError", PyExc_NotADirectoryError,
            "A path through a file as if it were a folder: a FileError and a NotADirectoryError (errno ENOTDIR).");
  {
    PyObject* bases = PyTuple_Pack(2, ErrorType, PyExc_ValueError);
    FieldErrorType = NewError(m, "FieldError", bases,
                              "A value that does not fit its field: type, range, length, identifier or "
                              "a character without windows-1252 byte.");
    Py_DECREF(bases);
  }
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const TPyFault& f) {
      RaisePy(f);
    } catch (const Exception& e) {
      RaisePy(Fault(e, false));
    }
  });

  py::class_<PyRecord>(m, "Record", "A record of a loaded file; valid while its file lives.")
      .def_property_readonly("type", [](PyRecord& r) { return RecIDToStr(r.Obj().GetRecID()); },
                             "The record's type code, e.g. 'NVA'.")
      .def_property_readonly(
          "caption", [](PyRecord& r) { return r.Obj().Desc() ? Utf8(r.Obj().Desc()->Caption()) : py::str(""); },
          "The caption of the record's type, e.g. 'Sample'.")
      .def_property_readonly("name", [](PyRecord& r) { return NameOf(r.Obj()); },
                             "The text the record is named by (its name field, e.g. a sample's SampleName).")
      .def_property_readonly("path", [](PyRecord& r) { return Utf8(RecordPathText(r.Obj())); },
                             "The record's path in its file: NVA \"Std 1\" > NVM > NVP > NVPR #1.")
      .def_property_readonly(
          "children",
          [](PyRecord& r) {
            py::list out;
            for (TNVObj* c : r.Obj().Children()) out.append(Wrap(r.State, c));
            return py::tuple(out);
          },
          "The child records, in file order.")
      .def_property_readonly(
          "parent",
          [](PyRecord& r) {
            TNVObj* p = r.Obj().Parent();
            return p && p->GetRecID() != NVFID ? WrapOrNone(r.State, p) : py::object(py::none());
          },
          "The parent record; None at the top of the file.")
      .def_property_readonly("data", &DataOf,
                             "The raw data part as bytes; None when the record holds children or nothing.")
      .def_property_readonly("data_kind",
                             [](PyRecord& r) {
                               switch (r.Obj().GetDataKind()) {
                                 case TDataKind::Raw: return "raw";
                                 case TDataKind::Children: return "children";
                                 default: return "none";
                               }
                             },
                             "What the data part holds: 'raw', 'children' or 'none'.")
      .def("field_names", [](PyRecord& r, bool secrets) { return FieldNames(r.Obj(), secrets); },
           py::arg("secrets") = false, "The stored fields' names in property order (secrets only when asked).")
      .def("get", [](PyRecord& r, const std::string& name) { return GetField(r.Obj(), name); }, py::arg("name"),
           "A stored field's exact value (secrets included); KeyError for an unknown name.")
      .def("set", &SetField, py::arg("name"), py::arg("value"), py::arg("truncate") = false,
           "Sets a stored field through the record's setter. A text longer than its String[n] raises "
           "FieldError unless truncate=True.")
      .def(
          "field_type",
          [](PyRecord& r, const std::string& name) {
            static const char* const kNames[] = {"ShortStr", "LongStr",  "Integer", "Single", "Double",
                                                 "DateTime", "Boolean", "Enum",    "Event",  "OwnFlags"};
            const TNVPropInfo& p = r.Obj().GetPropList()[StoredIndex(r.Obj(), name)];
            return py::make_tuple(kNames[static_cast<int>(p.Type)], p.MaxLength);
          },
          py::arg("name"),
          "How a field is stored: (type, n), type one of ShortStr (String[n]), LongStr, Integer, Single, "
          "Double, DateTime, Boolean, Enum, OwnFlags.")
      .def("is_secret", [](PyRecord& r, const std::string& name) { return r.Obj().IsSecretProp(StoredIndex(r.Obj(), name)); },
           py::arg("name"), "Whether a field holds a secret (a user's password).")
      .def("display", [](PyRecord& r, const std::string& name) { return DisplayText(r.Obj(), name); },
           py::arg("name"), "A field's display text, as nvfshow shows it.")
      .def("unit", [](PyRecord& r, const std::string& name) { return StoredUnit(FieldOf(r.Obj(), name)); },
           py::arg("name"),
           "The unit of the field's stored value, the value rec.fields and rec.get give: 's' for X "
           "(shown in minutes), '1' for a fraction shown as per cent; '' without one. "
           "rec.scaled.unit(name) is the unit the tables show.")
      .def("_scaled_unit", [](PyRecord& r, const std::string& name) { return UnitOf(&FieldOf(r.Obj(), name)); },
           py::arg("name"))
      .def("_scaled_get", &GetScaled, py::arg("name"))
      .def("_scaled_set", &SetScaled, py::arg("name"), py::arg("value"), py::arg("truncate") = false)
      .def_property_readonly(
          "header",
          [](PyRecord& r) {
            TNVObj& o = r.Obj();
            const TPropList& props = o.GetPropList();
            py::dict out;
            for (int i = 0; i < FirstFieldIndex && i < props.Count(); ++i) {
              const TNVPropInfo& p = props[i];
              std::string key = p.Name;
              if (key == "CreateTime") key = "created";
              else if (key == "ChangeTime") key = "changed";
              else for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
              switch (p.Kind()) {
                case TValueKind::Float: out[py::str(key)] = py::float_(static_cast<double>(o.GetFloatProp(p))); break;
                case TValueKind::Text: out[py::str(key)] = Utf8(o.GetStrProp(p)); break;
                default:
                  if (p.Type == TFieldType::OwnFlags)
                    out[py::str(key)] = py::int_(static_cast<uint32_t>(o.GetOrdProp(p)));
                  else
                    out[py::str(key)] = py::int_(static_cast<int32_t>(o.GetOrdProp(p)));
                  break;
              }
            }
            return out;
          },
          "The values every record carries before its fields, as JSON carries them: name, tag, flags, "
          "options, created and changed (dates as stored day numbers).")
      .def("add", &Add, py::arg("type"), "Adds a new child record of the given type and returns it.")
      .def("remove", &Remove, "Removes the record and everything below it from its file.")
      .def("find",
           [](PyRecord& r, const std::string& path) {
             TNVObj* found = FindPath(r.Obj(), path);
             // A record path names a record of the whole file: one at or below this one.
             for (TNVObj* p = found; p; p = p->Parent())
               if (p == &r.Obj()) return WrapOrNone(r.State, found);
             return py::object(py::none());
           },
           py::arg("path"), "The first record at or below this one that path names (see File.find); None if none.")
      .def_property_readonly("_file", [](PyRecord& r) { return PyFile(r.State); })
      .def_property_readonly("_file_id", [](PyRecord& r) { return reinterpret_cast<uintptr_t>(r.State.get()); })
      .def("__eq__", [](PyRecord& a, py::object b) {
        return py::isinstance<PyRecord>(b) && b.cast<PyRecord&>().Handle == a.Handle;
      })
      .def("__hash__", [](PyRecord& a) { return std::hash<void*>()(a.Handle.get()); })
      .def("__repr__", [](PyRecord& r) {
        if (!r.Handle->Obj) return std::string("<nvf.Record removed>");
        return "<nvf.Record " + Cp1252ToUtf8(RecordPathText(r.Obj())) + ">";
      });

  py::class_<PyFile>(m, "File", "A data file: the tree of its records. File() is a new empty file.")
      .def(py::init([] { return PyFile(NewState()); }))
      .def("__len__", [](PyFile& f) { return f.Root().Children().size(); }, "The number of top records.")
      .def("__iter__",
           [](PyFile& f) {
             py::list out;
             for (TNVObj* c : f.Root().Children()) out.append(Wrap(f.State, c));
             return py::iter(out);
           },
           "The top records, in file order.")
      .def("__repr__",
           [](PyFile& f) {
             std::string name = f.Root().GetFileName();
             py::object text = py::str("<nvf.File ");
             text = text + (name.empty() ? py::str("(no file)") : py::str(py::repr(PathText(name))));
             return text + py::str(", " + std::to_string(f.Root().Children().size()) + " top records>");
           })
      .def(py::pickle(
          [](PyFile& f) {
            // The binary form holds every value exactly.
            std::string bytes;
            Unlocked(false, [&] {
              std::lock_guard<std::mutex> guard(f.State->Lock);
              TMemoryStream out;
              SaveTree(f.Root(), out, TNVForm::Binary);
              bytes = out.ToString();
            });
            return py::make_tuple(py::bytes(bytes), PathText(f.Root().GetFileName()));
          },
          [](const py::tuple& t) {
            PyFile f = LoadFromBytes(t[0].cast<py::bytes>());
            f.Root().SetFileName(py::str(t[1]).cast<std::string>());
            return f;
          }))
      .def_property_readonly("root", [](PyFile& f) { return Wrap(f.State, &f.Root()); },
                             "The file object above the top records.")
      .def_property_readonly(
          "children",
          [](PyFile& f) {
            py::list out;
            for (TNVObj* c : f.Root().Children()) out.append(Wrap(f.State, c));
            return py::tuple(out);
          },
          "The top records.")
      .def(
          "walk",
          [](PyFile& f) {
            std::vector<TNVObj*> all;
            Walk(f.Root(), all);
            py::list out;
            for (TNVObj* o : all) out.append(Wrap(f.State, o));
            return out;
          },
          "Every record, parents before their children, in file order.")
      .def(
          "records",
          [](PyFile& f, const std::string& type) {
            TRecID id = RecIDOf(type);
            std::vector<TNVObj*> all;
            Walk(f.Root(), all);
            py::list out;
            for (TNVObj* o : all)
              if (o->GetRecID() == id) out.append(Wrap(f.State, o));
            return out;
          },
          py::arg("type"), "The records of one type ('NVPR'), in file order.")
      .def(
          "find",
          [](PyFile& f, const std::string& path) { return WrapOrNone(f.State, FindPath(f.Root(), path)); },
          py::arg("path"),
          "The first record a search path names (TYPE:NAME steps joined by dots, TYPE:FIELD=VALUE to match a "
          "field), or the record that a record path names, as rec.path, the tables and errors give it; None "
          "when the path names no record of the file. A path of neither form raises RecordError.\n\n"
          ">>> f = nvf.load(\"samples/sample.NVF\")\n"
          ">>> f.find('NVA:\"Std 1\".NVPR:PeakName=Alanine').path\n"
          "'NVA \"Std 1\" > NVM > NVP > NVPR #2'\n"
          ">>> f.find('NVA \"Std 1\" > NVM > NVP > NVPR #2').fields[\"PeakName\"]\n"
          "'Alanine'\n"
          ">>> all(f.find(rec.path) == rec for rec in f.walk())\n"
          "True\n"
          ">>> f.find('NVA \"Std 9\" #2 > NVM') is None\n"
          "True\n"
          ">>> f.find('NVE') is None  # a bare type: the record of that type without a name\n"
          "True\n"
          ">>> f.records('NVE')[0].path  # the first of a type, whatever its name\n"
          "'NVE \"CSV\"'\n")
      .def("add",
           [](PyFile& f, const std::string& type) {
             PyRecord root = Wrap(f.State, &f.Root());
             return Add(root, type);
           },
           py::arg("type"), "Adds a new top record of the given type and returns it.")
      .def("_save", &Save, py::arg("path"), py::arg("form"))
      .def("to_json", &ToJson, "The file as one JSON document (the form of nvf export --to json).")
      .def("to_bytes", &ToBytes, py::arg("form") = "nvf", "The file's bytes in the form 'nvf', 'asc' or 'json'.")
      .def_property_readonly("file_name", [](PyFile& f) { return PathText(f.Root().GetFileName()); },
                             "The file it was last loaded from or saved to ('' for bytes).");

  m.def("_load_path", &LoadPath, py::arg("path"));
  m.def("_load_bytes", &LoadFromBytes, py::arg("data"));
  m.def("from_json", &FromJson, py::arg("text"), "A file from a JSON document (str or bytes).");
  m.def("_table", &TableOf, py::arg("sources"), py::arg("type"), py::arg("errors") = "raise",
        py::arg("scaled") = true);
  m.def("_layout", &Layout, py::arg("type"));
  m.def("_record_types", &RecordTypes);
  m.def("_sources", &Sources, py::arg("operands"), py::arg("forms"));
  m.def("_plan_convert", &PlanConvert, py::arg("sources"), py::arg("to"), py::arg("outdir"), py::arg("only"));
  m.def("_output_is_newer", [](const std::string& source, const std::string& dest) -> py::object {
    std::string why;
    if (OutputIsNewer(source, dest, why)) return py::str(why);
    return py::none();
  }, py::arg("source"), py::arg("dest"));
  m.def("_to_sqlite", &ToSqlite, py::arg("paths"), py::arg("database"), py::arg("prune"), py::arg("force"),
        py::arg("timeout"));
}
