// nvf._nvf: the record library for Python. The pure-Python package nvf
// (python/nvf/__init__.py) re-exports these classes and adds the field
// mapping, folder expansion and pandas tables on top.
//
// A File owns its tree; every Record wrapper holds the File's state, so a
// record stays valid as long as any wrapper of it or of its file lives. A
// removed record's wrappers are cut loose (they raise RecordError after).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "nvf/Sqlite.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "records/codec/PropUtl.h"
#include "records/core/NVObjFields.h"
#include "records/core/NVObjPath.h"
#include "records/desc/NVErrors.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"
#include "records/types/NVFObju.h"
#include "support/Cp1252.h"

namespace py = pybind11;
using namespace nv;

namespace {

// ---- errors ------------------------------------------------------------------------

PyObject* ErrorType = nullptr;        // nvf.Error
PyObject* FormatErrorType = nullptr;  // a file or document that cannot be read
PyObject* RecordErrorType = nullptr;  // the record layer refused (ENVObj)
PyObject* FileErrorType = nullptr;    // a file that cannot be opened, created or renamed
PyObject* FieldErrorType = nullptr;   // a value that does not fit its field

// A library error on its way to Python, with the class it is raised as.
struct TPyFault {
  PyObject* Type;
  std::string Message;
  TErrorPlace Place;
};

PyObject* ClassOf(const Exception& e, bool loading) {
  if (dynamic_cast<const EFOpenError*>(&e) || dynamic_cast<const EFCreateError*>(&e)) return FileErrorType;
  if (loading) return FormatErrorType;
  if (dynamic_cast<const EJsonError*>(&e)) return FormatErrorType;
  if (dynamic_cast<const ENVObj*>(&e)) return RecordErrorType;
  if (dynamic_cast<const EConvertError*>(&e) || dynamic_cast<const ERangeError*>(&e)) return FieldErrorType;
  return ErrorType;
}

TPyFault Fault(const Exception& e, bool loading) { return {ClassOf(e, loading), e.Message(), e.Place()}; }

void RaisePy(const TPyFault& f) {
  py::object cls = py::reinterpret_borrow<py::object>(f.Type);
  py::object err = cls(py::str(f.Message));
  const TErrorPlace& p = f.Place;
  err.attr("file") = p.File.empty() ? py::object(py::none()) : py::object(py::str(Cp1252ToUtf8(p.File)));
  err.attr("offset") = p.Offset < 0 ? py::object(py::none()) : py::object(py::int_(p.Offset));
  err.attr("line") = p.Line <= 0 ? py::object(py::none()) : py::object(py::int_(p.Line));
  err.attr("record_path") =
      p.RecordPath.empty() ? py::object(py::none()) : py::object(py::str(Cp1252ToUtf8(p.RecordPath)));
  PyErr_SetObject(f.Type, err.ptr());
}

[[noreturn]] void Raise(PyObject* type, const std::string& message) { throw TPyFault{type, message, {}}; }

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
      fault = std::make_unique<TPyFault>(TPyFault{nullptr, "", {}});
    }
  }
  if (fault && !fault->Type) throw std::bad_alloc();
  if (fault) throw *fault;
}

// ---- texts ---------------------------------------------------------------------------

py::str Utf8(const std::string& bytes) { return py::str(Cp1252ToUtf8(bytes)); }

std::string FileBytes(const std::string& text, const std::string& what) {
  std::string out;
  size_t bad = 0;
  if (!Utf8ToCp1252(text, out, bad))
    Raise(FieldErrorType, what + ": the character at " + std::to_string(bad) + " has no windows-1252 byte");
  return out;
}

std::string UpperExt(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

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

py::object WrapOrNone(const std::shared_ptr<TFileState>& s, TNVObj* obj) {
  if (!obj) return py::none();
  return py::cast(Wrap(s, obj));
}

std::shared_ptr<TFileState> NewState() {
  auto s = std::make_shared<TFileState>();
  s->Root = TNVFObj::Create(nullptr);
  return s;
}

PyFile LoadPath(const std::string& path) {
  auto s = NewState();
  std::string ext = UpperExt(path);
  Unlocked(true, [&] {
    if (ext == ".JSON")
      LoadJsonFile(*s->Root, path);
    else
      LoadFromFile(*s->Root, path);
  });
  return PyFile(s);
}

// The form of bytes in memory: the text form starts with a record's head
// line ("NVA begin"), JSON with "{", anything else is binary.
enum class TBytesForm { Binary, Asc, Json };

TBytesForm FormOfBytes(std::string_view b) {
  size_t i = 0;
  if (b.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  if (i < b.size() && b[i] == '{') return TBytesForm::Json;
  size_t j = i;
  while (j < b.size() && j - i < 4 && ((b[j] >= 'A' && b[j] <= 'Z') || (b[j] >= '0' && b[j] <= '9'))) ++j;
  if (j > i && b.substr(j, 6) == " begin") return TBytesForm::Asc;
  return TBytesForm::Binary;
}

PyFile LoadBytes(const py::bytes& data) {
  auto s = NewState();
  char* buf = nullptr;
  Py_ssize_t len = 0;
  PyBytes_AsStringAndSize(data.ptr(), &buf, &len);
  std::string_view view(buf, static_cast<size_t>(len));
  TBytesForm form = FormOfBytes(view);
  // The bytes object is immutable and held by the caller: read it in place.
  Unlocked(true, [&] {
    if (form == TBytesForm::Json) {
      LoadJson(*s->Root, view);
      return;
    }
    TMemoryStream in;
    in.WriteBuffer(view.data(), static_cast<int64_t>(view.size()));
    in.Seek(0, soBeginning);
    LoadTree(*s->Root, in, form == TBytesForm::Asc ? TNVForm::Asc : TNVForm::Binary);
  });
  return PyFile(s);
}

PyFile FromJson(const py::object& text) {
  std::string doc = text.cast<std::string>();  // str as UTF-8, bytes as they are
  auto s = NewState();
  Unlocked(true, [&] { LoadJson(*s->Root, doc); });
  return PyFile(s);
}

// Writes through a temporary file beside name, renamed over it when whole.
void SaveJsonFile(TNVObj& root, const std::string& name) {
  TMemoryStream out;
  SaveJson(root, out);
  std::string text = out.ToString();
  std::string tmp = name + ".TMP";
  for (int n = 1; std::filesystem::exists(tmp); ++n) tmp = name + ".TMP" + std::to_string(n);
  {
    std::ofstream f(tmp, std::ios::binary);
    if (!f) throw EFCreateError("Cannot create file \"" + tmp + "\"");
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    f.close();
    if (!f) {
      std::filesystem::remove(tmp);
      throw EWriteError("Stream write error");
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, name, ec);
  if (ec) {
    std::filesystem::remove(tmp);
    throw EFCreateError("Cannot rename \"" + tmp + "\" to \"" + name + "\": " + ec.message());
  }
}

void Save(PyFile& f, const std::string& path) {
  std::string ext = UpperExt(path);
  bool renamed = true;
  Unlocked(false, [&] {
    std::lock_guard<std::mutex> guard(f.State->Lock);
    if (ext == ".JSON")
      SaveJsonFile(f.Root(), path);
    else
      renamed = SaveToFile(f.Root(), path);
  });
  if (!renamed) Raise(FileErrorType, "the file was written but could not be renamed to " + path);
}

py::bytes ToBytes(PyFile& f, const std::string& form) {
  std::string text;
  if (form != "nvf" && form != "asc" && form != "json")
    throw py::value_error("form is one of 'nvf', 'asc', 'json'");
  Unlocked(false, [&] {
    std::lock_guard<std::mutex> guard(f.State->Lock);
    TMemoryStream out;
    if (form == "json")
      SaveJson(f.Root(), out);
    else
      SaveTree(f.Root(), out, form == "asc" ? TNVForm::Asc : TNVForm::Binary);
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

void Walk(TNVObj& r, std::vector<TNVObj*>& out) {
  for (TNVObj* c : r.Children()) {
    out.push_back(c);
    Walk(*c, out);
  }
}

TRecID RecIDOf(const std::string& type) {
  if (type.empty() || type.size() > 4) throw py::value_error("a record type is one to four letters: " + type);
  return MakeRecID(type.c_str());
}

// ---- fields ------------------------------------------------------------------------------

int StoredIndex(TNVObj& r, const std::string& name) {
  const TPropList& props = r.GetPropList();
  for (int i = FirstFieldIndex; i < props.Count(); ++i)
    if (props[i].Name == name && props[i].Type != TFieldType::Event) return i;
  throw py::key_error(name);
}

TNVObjFldDesc* FieldDescOf(TNVObj& r, int index) {
  TNVObjDesc* d = r.Desc();
  if (!d) return nullptr;
  int k = index - d->FirstFieldIndex();
  return k >= 0 && k < d->FieldCount() ? &d->FieldDesc(k) : nullptr;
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
      std::string ident = p.EnumType->Names[v];
      TNVObjFldDesc* fd = FieldDescOf(r, i);
      if (fd && fd->StripsPrefix()) {
        std::string prefix = fd->StripPrefix();
        if (ident.compare(0, prefix.size(), prefix) == 0 && ident.size() > prefix.size()) ident.erase(0, prefix.size());
      }
      return py::str(ident);
    }
    case TFieldType::Single: return py::float_(static_cast<double>(static_cast<float>(r.GetFloatProp(p))));
    case TFieldType::Double:
    case TFieldType::DateTime: return py::float_(static_cast<double>(r.GetFloatProp(p)));
    case TFieldType::ShortStr:
    case TFieldType::LongStr: return Utf8(r.GetStrProp(p));
    case TFieldType::Event: break;
  }
  return py::none();
}

void SetField(PyRecord& rec, const std::string& name, const py::object& value, bool truncate) {
  TNVObj& r = rec.Obj();
  int i = StoredIndex(r, name);
  const TNVPropInfo& p = r.GetPropList()[i];
  auto bad = [&](const std::string& why) { Raise(FieldErrorType, RecIDToStr(r.GetRecID()) + "." + name + ": " + why); };
  std::lock_guard<std::mutex> guard(rec.State->Lock);
  try {
    switch (p.Type) {
      case TFieldType::Integer:
      case TFieldType::OwnFlags: {
        if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value)) bad("expected an int");
        long long v = value.cast<long long>();
        long long lo = INT32_MIN, hi = p.Type == TFieldType::OwnFlags ? UINT32_MAX : INT32_MAX;
        if (v < lo || v > hi) bad(std::to_string(v) + " is out of the field's range");
        r.SetOrdProp(p, static_cast<int32_t>(static_cast<uint32_t>(v)));
        break;
      }
      case TFieldType::Boolean:
      case TFieldType::Enum: {
        if (py::isinstance<py::str>(value)) {
          if (p.Type == TFieldType::Boolean) bad("expected a bool");
          std::string ident = value.cast<std::string>();
          if (p.EnumType) {
            TNVObjFldDesc* fd = FieldDescOf(r, i);
            std::string prefix = fd && fd->StripsPrefix() ? fd->StripPrefix() : std::string();
            for (int k = 0; k < p.EnumType->Count; ++k) {
              std::string full = p.EnumType->Names[k];
              if (full == ident || (!prefix.empty() && full == prefix + ident)) {
                r.SetOrdProp(p, k);
                return;
              }
            }
          }
          bad("'" + ident + "' is not one of the field's identifiers");
        }
        if (!py::isinstance<py::int_>(value)) bad(p.Type == TFieldType::Boolean ? "expected a bool" : "expected an identifier");
        long long v = value.cast<long long>();
        if (v < 0 || v > 255) bad(std::to_string(v) + " is out of the field's range");
        r.SetOrdProp(p, v);
        break;
      }
      case TFieldType::Single:
      case TFieldType::Double:
      case TFieldType::DateTime: {
        if (!(py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value)) || py::isinstance<py::bool_>(value))
          bad("expected a number");
        r.SetFloatProp(p, value.cast<double>());
        break;
      }
      case TFieldType::ShortStr:
      case TFieldType::LongStr: {
        if (!py::isinstance<py::str>(value)) bad("expected a str");
        std::string bytes = FileBytes(value.cast<std::string>(), RecIDToStr(r.GetRecID()) + "." + name);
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
    throw Fault(e, false);
  }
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

py::object DataOf(TNVObj& r) {
  if (r.GetDataKind() != TDataKind::Raw) return py::none();
  TStream& s = r.GetDataStream();
  int64_t n = s.GetSize();
  PyObject* b = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(n));
  if (!b) throw py::error_already_set();
  py::bytes out = py::reinterpret_steal<py::bytes>(b);
  int64_t pos = s.GetPosition();
  s.SetPosition(0);
  s.ReadBuffer(PyBytes_AS_STRING(b), n);
  s.SetPosition(pos);
  return out;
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
// "int", "float", "bool", "datetime").
std::vector<std::pair<std::string, std::string>> ColumnsOf(TNVObj& r, const TTableLayout& l) {
  std::vector<std::pair<std::string, std::string>> cols;
  for (const TTableColumn& c : l.Columns) {
    std::string kind;
    switch (c.Kind) {
      case TCellKind::Text: kind = "text"; break;
      case TCellKind::Bool: kind = "bool"; break;
      case TCellKind::DateTime: kind = "datetime"; break;
      case TCellKind::Number:
        kind = c.Scale == 0 && r.GetPropList()[c.PropIndex].Kind() == TValueKind::Int ? "int" : "float";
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
    return ColumnsOf(*r, TableLayout(*r));
  } catch (const Exception& e) {
    throw Fault(e, false);
  }
}

py::list Layout(const std::string& type) {
  py::list out;
  for (auto& [h, k] : ProbeColumns(RecIDOf(type))) out.append(py::make_tuple(h, k));
  return out;
}

// The rows of the records of one type in the given files (loaded one after
// the other without the GIL): a tuple of the columns and one list of Python
// values per column.
py::tuple TableOf(const std::vector<std::string>& paths, const std::string& type) {
  TRecID id = RecIDOf(type);
  std::vector<std::pair<std::string, std::string>> columns = ProbeColumns(id);
  std::vector<std::vector<std::string>> cells(columns.size());  // per column
  Unlocked(true, [&] {
    for (const std::string& path : paths) {
      auto root = TNVFObj::Create(nullptr);
      try {
        if (UpperExt(path) == ".JSON")
          LoadJsonFile(*root, path);
        else
          LoadFromFile(*root, path);
      } catch (Exception& e) {
        if (e.Place().File.empty()) e.Place().File = path;
        throw;
      }
      ForEachTableRow(*root, path, [&](const TTableLayout& l, std::vector<std::string>& row) {
        if (l.RecID != id) return;
        for (size_t c = 0; c < row.size() && c < cells.size(); ++c) cells[c].push_back(std::move(row[c]));
      });
    }
  });
  py::list data;
  for (size_t c = 0; c < columns.size(); ++c) {
    const std::string& kind = columns[c].second;
    py::list col(cells[c].size());
    for (size_t i = 0; i < cells[c].size(); ++i) {
      const std::string& t = cells[c][i];
      py::object v;
      if (kind == "int")
        v = py::int_(std::strtoll(t.c_str(), nullptr, 10));
      else if (kind == "float")
        v = py::float_(t.empty() ? NAN : std::strtod(t.c_str(), nullptr));
      else if (kind == "bool")
        v = py::bool_(t == "true");
      else if (kind == "datetime")
        v = t.empty() ? py::object(py::none()) : py::object(py::str(t));
      else
        v = py::str(t);
      col[i] = v;
    }
    data.append(col);
  }
  py::list cols;
  for (auto& [h, k] : columns) cols.append(py::make_tuple(h, k));
  return py::make_tuple(cols, data);
}

// ---- the archive database -----------------------------------------------------------------

// nvf export --to sqlite: what became of the files, as a dict.
py::dict ToSqlite(const std::vector<std::string>& paths, const std::string& database, bool prune, bool force,
                  double timeout) {
  if (!(timeout >= 0) || timeout > 86400) throw py::value_error("timeout is a number of seconds from 0 to 86400");
  nvtool::TSqliteOptions options;
  options.Prune = prune;
  options.Force = force;
  options.BusyTimeoutMs = static_cast<int>(timeout * 1000);
  nvtool::TSqliteSummary summary;
  Unlocked(false, [&] { summary = nvtool::ExportSqlite(paths, database, options, nullptr); });
  py::dict d;
  d["added"] = summary.Added;
  d["replaced"] = summary.Replaced;
  d["unchanged"] = summary.Unchanged;
  d["failed"] = summary.Failed;
  d["removed"] = summary.Removed;
  py::list errors;
  for (const nvtool::TErrorText& e : summary.Errors) errors.append(py::make_tuple(
        py::reinterpret_steal<py::str>(PyUnicode_DecodeFSDefaultAndSize(e.File.data(), static_cast<Py_ssize_t>(e.File.size()))),
        e.MessageWithPlace()));
  d["errors"] = errors;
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
      .def_property_readonly("data", [](PyRecord& r) { return DataOf(r.Obj()); },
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
      .def("add", &Add, py::arg("type"), "Adds a new child record of the given type and returns it.")
      .def("remove", &Remove, "Removes the record and everything below it from its file.")
      .def("find",
           [](PyRecord& r, const std::string& path) {
             TNVObj* found = nullptr;
             try {
               FindObj(r.Obj(), path, 0, found);
             } catch (const Exception& e) {
               throw Fault(e, false);
             }
             return WrapOrNone(r.State, found);
           },
           py::arg("path"), "The first record at or below this one that path names (see File.find); None if none.")
      .def("__eq__", [](PyRecord& a, py::object b) {
        return py::isinstance<PyRecord>(b) && b.cast<PyRecord&>().Handle == a.Handle;
      })
      .def("__hash__", [](PyRecord& a) { return std::hash<void*>()(a.Handle.get()); })
      .def("__repr__", [](PyRecord& r) {
        if (!r.Handle->Obj) return std::string("<nvf.Record removed>");
        return "<nvf.Record " + Cp1252ToUtf8(RecordPathText(r.Obj())) + ">";
      });

  py::class_<PyFile>(m, "File", "A loaded data file: the tree of its records.")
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
          [](PyFile& f, const std::string& path) {
            TNVObj* found = nullptr;
            try {
              FindObj(f.Root(), path, 0, found);
            } catch (const Exception& e) {
              throw Fault(e, false);
            }
            return WrapOrNone(f.State, found);
          },
          py::arg("path"),
          "The first record a path names: 'NVA:\"Std 1\".NVM.NVP.NVPR:PeakName=Glycine'; None if none.")
      .def("add",
           [](PyFile& f, const std::string& type) {
             PyRecord root = Wrap(f.State, &f.Root());
             return Add(root, type);
           },
           py::arg("type"), "Adds a new top record of the given type and returns it.")
      .def("save", &Save, py::arg("path"),
           "Writes the file in the form its extension names (.NVF, .ASC, .json) through a temporary file "
           "that replaces path when complete.")
      .def("to_json", &ToJson, "The file as one JSON document (the form of nvf export --to json).")
      .def("to_bytes", &ToBytes, py::arg("form") = "nvf", "The file's bytes in the form 'nvf', 'asc' or 'json'.")
      .def_property_readonly("file_name", [](PyFile& f) { return f.Root().GetFileName(); },
                             "The file it was last loaded from or saved to ('' for bytes).");

  m.def("_load_path", &LoadPath, py::arg("path"));
  m.def("_load_bytes", &LoadBytes, py::arg("data"));
  m.def("from_json", &FromJson, py::arg("text"), "A file from a JSON document (str or bytes).");
  m.def("_table", &TableOf, py::arg("paths"), py::arg("type"));
  m.def("_layout", &Layout, py::arg("type"));
  m.def("_to_sqlite", &ToSqlite, py::arg("paths"), py::arg("database"), py::arg("prune"), py::arg("force"),
        py::arg("timeout"));
}
