#include "records/tables/NVTables.h"

#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <set>

#include "records/codec/PropUtl.h"
#include "records/core/NVObjFields.h"
#include "records/core/NVObjPath.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVFormCodecs.h"
#include "records/io/NVIOState.h"
#include "records/io/NVRecordImage.h"
#include "records/types/NVFObju.h"
#include "records/types/NVRecordClasses.h"
#include "support/Cp1252.h"
#include "support/Dates.h"

namespace nv {

// A sample: an analysed one (NVA) or one of a sequence (NVSR).
static bool IsSample(TRecID id) { return id == MakeRecID("NVA") || id == MakeRecID("NVSR"); }
// A method: the analysis method of a sample or a sequence.
static bool IsMethod(TRecID id) { return id == MakeRecID("NVM"); }

// ---- record paths --------------------------------------------------------------------

std::string SampleNameOf(TNVObj& r) {
  for (TNVObj* p = &r; p; p = p->Parent())
    if (IsSample(p->GetRecID())) return RecordName(*p);
  return std::string();
}

// ---- layouts -------------------------------------------------------------------------

// "Baseline record" -> "baseline_records"; a caption that is plural already,
// or names data, stays as it is (plural is then true).
static std::string Slug(const std::string& caption, bool& plural) {
  std::string s;
  for (char ch : caption) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c))
      s += static_cast<char>(std::tolower(c));
    else if (!s.empty() && s.back() != '_')
      s += '_';
  }
  while (!s.empty() && s.back() == '_') s.pop_back();
  if (s.empty()) return "records";
  plural = s.back() == 's' || (s.size() >= 4 && s.compare(s.size() - 4, 4, "data") == 0);
  if (plural) return s;
  if (s.size() >= 2 && s.back() == 'y' && std::string("aeiou").find(s[s.size() - 2]) == std::string::npos)
    return s.substr(0, s.size() - 1) + "ies";  // property -> properties
  return s + "s";
}

// The table names of all record types, fixed whatever a file holds: a
// type's caption made plural ("peaks"). Where two types come to the same
// name, a type with fields of its own keeps it before one without, then one
// whose caption names a single record (a peak rather than the list of
// peaks), then the first in the type list; the others add their type code
// ("samples_nvsr").
static const std::map<TRecID, std::string>& TableNames() {
  static const std::map<TRecID, std::string> names = [] {
    struct TEntry {
      TRecID ID;
      std::string Base;
      int Rank;  // lower keeps the name
    };
    std::vector<TEntry> entries;
    for (const TNVRecordClass& c : RecordClasses()) {
      bool plural = false;
      std::string base = Slug(c.RecDesc && c.RecDesc->Caption ? c.RecDesc->Caption : RecIDToStr(c.RecID), plural);
      bool fields = c.RecDesc && c.RecDesc->FieldCount > 0;
      entries.push_back({c.RecID, base, (fields ? 0 : 2) + (plural ? 1 : 0)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Rank < b.Rank; });
    std::map<TRecID, std::string> out;
    std::set<std::string> taken;
    for (const TEntry& e : entries) {
      std::string name = e.Base;
      if (!taken.insert(name).second) {
        std::string code = RecIDToStr(e.ID);
        for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        name += "_" + code;
        taken.insert(name);
      }
      out[e.ID] = name;
    }
    return out;
  }();
  return names;
}

std::string TableNameOf(TRecID id) {
  auto known = TableNames().find(id);
  return known == TableNames().end() ? std::string() : known->second;
}

TRecID RecIDOfTableName(std::string_view name) {
  for (const auto& [id, table] : TableNames())
    if (table == name) return id;
  return 0;
}

static TTableLayout BuildLayout(TNVObj& r) {
  TTableLayout l;
  l.RecID = r.GetRecID();
  auto known = TableNames().find(l.RecID);
  if (known != TableNames().end()) {
    l.Name = known->second;
  } else {
    bool plural = false;
    l.Name = Slug(r.Desc() ? r.Desc()->Caption() : RecIDToStr(l.RecID), plural);
  }
  l.Columns = {{"file"}, {"record"}, {"sample"}, {"key", TCellKind::Number}, {"parent_key", TCellKind::Number},
               {"sample_key", TCellKind::Number}, {"method_key", TCellKind::Number}};
  TNVObjDesc* desc = r.Desc();
  if (!desc) return l;
  for (const TNVField& f : desc->FieldTable()) {
    if (!f.HasValue() || f.Secret()) continue;
    TTableColumn c;
    c.Header = f.Name();
    c.PropIndex = f.PropIndex;
    c.Field = &f;
    if (*f.Unit()) c.Header += std::string(" [") + f.Unit() + "]";
    c.Kind = CellKindOf(f);
    l.Columns.push_back(c);
  }
  return l;
}

const TTableLayout& TableLayout(TNVObj& r) {
  static std::mutex lock;
  static std::map<TRecID, std::unique_ptr<TTableLayout>> layouts;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = layouts[r.GetRecID()];
  if (!slot) slot = std::make_unique<TTableLayout>(BuildLayout(r));
  return *slot;
}

bool HasTable(TNVObj& r) { return TableLayout(r).Columns.size() > kProvenanceColumns; }

// ---- rows ----------------------------------------------------------------------------

void AppendCellText(std::string& out, const TFieldValue& v) {
  using T = TFieldValue::TType;
  switch (v.Type) {
    case T::None: return;
    case T::Bool: out += v.Int ? "true" : "false"; return;
    case T::Int: AppendIntText(out, static_cast<int32_t>(v.Int)); return;
    case T::Real: AppendShortestText(out, v.Real); return;
    case T::Single: AppendShortestText(out, static_cast<float>(v.Real)); return;
    case T::Text: AppendCp1252AsUtf8(out, v.Text); return;
    case T::Date: out += IsoDateTimeText(v.Date, false); return;
    case T::NoDate:
      // A packed date that is none shows its number; a TDateTime, nothing.
      if (v.Packed) AppendIntText(out, static_cast<int32_t>(v.Int));
      return;
  }
}

namespace {

// The cell of column c of a record with values v, appended to out: the one
// rule for every cell of a table, whatever holds the record.
template <class V>
void AppendCell(std::string& out, const V& v, const TTableColumn& c) {
  AppendCellText(out, FieldValue(*c.Field, v, true));
}

// A key's cell: empty for none.
void AppendKeyCell(std::string& out, int64_t key) {
  if (key > 0) AppendIntText(out, key);
}

// The CSV line of a record's row: the provenance cells, then the cells of
// its layout's field columns. fileField: the file's cell as a CSV field
// already (the same for every row of a file).
template <class V>
void AppendCsvLine(std::string& out, const V& v, const TTableLayout& l, std::string_view fileField,
                   const TRowPlace& place) {
  out += fileField;
  out += ',';
  AppendCsvField(out, place.Path);
  out += ',';
  AppendCsvField(out, place.Sample);
  for (int64_t key : {place.Key, place.ParentKey, place.SampleKey, place.MethodKey}) {
    out += ',';
    AppendKeyCell(out, key);
  }
  for (size_t i = kProvenanceColumns; i < l.Columns.size(); ++i) {
    out += ',';
    size_t at = out.size();
    AppendCell(out, v, l.Columns[i]);
    // Numbers, truth values and dates hold no comma, quote or line break.
    if (l.Columns[i].Kind == TCellKind::Text) QuoteCsvFieldAt(out, at);
  }
  out += "\r\n";
}

}  // namespace

// The CSV line of a row given by its values (either holder).
void AppendCsvRowOf(std::string& out, const TRowValues& v, const TTableLayout& l, std::string_view fileField,
                     const TRowPlace& place) {
  if (const TNVRecordImage* im = v.Image()) AppendCsvLine(out, *im, l, fileField, place);
  else AppendCsvLine(out, *v.Object(), l, fileField, place);
}

TFieldValue TableValue(TNVObj& r, const TTableColumn& c, bool scaled) {
  return FieldValue(*c.Field, r, scaled);
}

TFieldValue TRowValues::Value(const TTableColumn& c, bool scaled) const {
  return FImage ? FieldValue(*c.Field, *FImage, scaled) : FieldValue(*c.Field, *FObj, scaled);
}

std::string TableCell(TNVObj& r, const TTableColumn& c) {
  std::string cell;
  AppendCell(cell, r, c);
  return cell;
}

std::vector<std::string> TableRow(TNVObj& r, const std::string& file, const TRowPlace& place) {
  const TTableLayout& l = TableLayout(r);
  std::vector<std::string> row;
  row.reserve(l.Columns.size());
  row.push_back(file);
  row.push_back(place.Path);
  row.push_back(place.Sample);
  for (int64_t key : {place.Key, place.ParentKey, place.SampleKey, place.MethodKey}) {
    row.emplace_back();
    AppendKeyCell(row.back(), key);
  }
  for (size_t i = kProvenanceColumns; i < l.Columns.size(); ++i) row.push_back(TableCell(r, l.Columns[i]));
  return row;
}

void QuoteCsvFieldAt(std::string& out, size_t at) {
  size_t i = at;
  for (; i < out.size(); ++i) {
    char c = out[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') break;
  }
  if (i == out.size()) return;
  size_t quotes = 0;
  for (; i < out.size(); ++i) quotes += out[i] == '"';
  // In double quotes, each of its quotes doubled, from the end backwards.
  size_t end = out.size();
  out.resize(end + quotes + 2);
  size_t to = out.size();
  out[--to] = '"';
  for (size_t i = end; i-- > at;) {
    out[--to] = out[i];
    if (out[i] == '"') out[--to] = '"';
  }
  out[--to] = '"';
}

void AppendCsvField(std::string& out, std::string_view field) {
  size_t at = out.size();
  out += field;
  QuoteCsvFieldAt(out, at);
}

std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    any = true;
    if (quoted) {
      if (c != '"') field += c;
      else if (i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      field += c;
    }
  }
  if (any) {  // a record without its line break
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

void AppendCsvRow(std::string& out, TNVObj& r, const std::string& file, const TRowPlace& place) {
  std::string fileField;
  AppendCsvField(fileField, file);
  AppendCsvLine(out, r, TableLayout(r), fileField, place);
}

using TRecordVisit = std::function<void(TNVObj& r, const TRowPlace& place)>;

namespace {

// The place of a record with key key and path step step, named name (the
// file's bytes), under a parent at place parent.
void ChildPlace(TRecID id, const std::string& step, const std::string& name, int64_t key, const TRowPlace& parent,
                TRowPlace& child) {
  child.Path.assign(parent.Path);
  if (!parent.Path.empty()) child.Path += " > ";
  AppendCp1252AsUtf8(child.Path, step);
  if (IsSample(id)) {
    child.Sample.clear();
    AppendCp1252AsUtf8(child.Sample, name);
  } else {
    child.Sample.assign(parent.Sample);
  }
  child.Key = key;
  child.ParentKey = parent.Key;
  child.SampleKey = IsSample(id) ? key : parent.SampleKey;
  child.MethodKey = IsMethod(id) ? key : parent.MethodKey;
}

}  // namespace

// keys: the last key given in the file.
static void WalkRecords(TNVObj& parent, const TRowPlace& place, int64_t& keys, const TRecordVisit& visit) {
  TSiblingSteps seen;
  TRowPlace child;
  for (TNVObj* c : parent.Children()) {
    TRecID id = c->GetRecID();
    const std::string name = RecordName(*c);
    const std::string step = seen.Step(id, name);
    if (!SaveWrites(*c)) continue;
    ChildPlace(id, step, name, ++keys, place, child);
    if (HasTable(*c)) visit(*c, child);
    if (c->GetDataKind() == TDataKind::Children) {
      // The place is the next sibling's once the walk comes back.
      TRowPlace p = std::move(child);
      WalkRecords(*c, p, keys, visit);
    }
  }
}

void ForEachTableRecord(TNVObj& root, const TRecordVisit& record) {
  int64_t keys = 0;
  WalkRecords(root, TRowPlace{}, keys, record);
}

void ForEachTableRecordRow(TNVObj& root, const TTableRecordVisit& visit) {
  ForEachTableRecord(root, [&](TNVObj& r, const TRowPlace& place) { visit(TableLayout(r), TRowValues(r), place); });
}

namespace detail {

void WalkRows(TNVObj& root, const std::string& file,
              const std::function<void(const TTableLayout&, std::vector<std::string>&)>& row) {
  ForEachTableRecord(root, [&](TNVObj& r, const TRowPlace& place) {
    std::vector<std::string> cells = TableRow(r, file, place);
    row(TableLayout(r), cells);
  });
}

}  // namespace detail

// ---- record by record ----------------------------------------------------------------

namespace {

// Thrown where the rows of the file cannot be given as it goes.
struct TCannotFollow {};

// Gives each record's row as the reader hands it on: the walk of
// WalkRecords over the records as they are read. A record's row is complete
// when its header and fields are (RecordStarted), before its children, as
// the walk gives it; a record with children stays an object until it ends,
// the others go by as images.
class TTableRowSink : public TNVRecordSink {
 public:
  TTableRowSink(TNVObj& root, const TTableRecordVisit& visit) : FClasses(root), FVisit(visit) {
    FOpen.push_back(TLevel{&root, true, {}, {}, {}});
  }

  int64_t TopRecords() const { return FTop; }

  void RecordStarted(TNVObj& r) override {
    TLevel& parent = FOpen.back();
    if (FOpen.size() == 1) ++FTop;
    TRecID id = r.GetRecID();
    TLevel level{&r, parent.Walked && SaveWrites(r), {}, {}, {}};
    if (!parent.Walked) {  // nothing below it is in the tables
      FOpen.push_back(std::move(level));
      return;
    }
    const std::string name = RecordName(r);
    const std::string step = parent.Seen.Step(id, name);
    if (level.Walked) {
      ChildPlace(id, step, name, ++FKeys, parent.Place, level.Place);
      const TTableLayout& l = TableLayout(r);
      if (l.Columns.size() > kProvenanceColumns) FVisit(l, TRowValues(r), level.Place);
    }
    FOpen.push_back(std::move(level));
  }

  void RawData(TNVObj&, const uint8_t*, size_t) override {}

  void RecordEnded(TNVObj& r) override {
    FOpen.pop_back();
    TLevel& parent = FOpen.back();
    if (!parent.Order.Keeps(*parent.Obj, r)) throw TCannotFollow{};
    // As the record-by-record conversion: a named record stays while its
    // parent is open.
    if (r.GetName().empty()) r.Destroy();
  }

  [[noreturn]] void CannotFollow(const char*) override { throw TCannotFollow{}; }

  // As the conversion (TWritingSink): the parent's rules (TNVKeyOrder).
  const TNVImageClass* ImageClassFor(TRecID id) override {
    const TLevel& parent = FOpen.back();
    const TImageTable* t = TableOf(id);
    return parent.Order.ImageClass(*parent.Obj, t ? t->Class : nullptr);
  }

  void ImageStarted(const TNVRecordImage& im) override {
    TLevel& parent = FOpen.back();
    if (FOpen.size() == 1) ++FTop;
    if (!parent.Walked) return;
    const TImageTable& t = *TableOf(im.RecID());
    im.GetName(FName);  // an image class the rows take has its name
    const std::string step = parent.Seen.Step(im.RecID(), FName);
    if (!SaveWrites(im.Flags())) return;
    const int64_t key = ++FKeys;
    if (!t.Layout) return;
    ChildPlace(im.RecID(), step, FName, key, parent.Place, FPlace);
    FVisit(*t.Layout, TRowValues(im), FPlace);
  }

  void ImageEnded(const TNVRecordImage&) override {}

 private:
  struct TLevel {
    TNVObj* Obj;
    bool Walked;  // the record's row and those of its children are in the tables
    TRowPlace Place;
    TSiblingSteps Seen;
    TNVKeyOrder Order;
  };

  // What the rows of an image class need: its layout (null when it has no
  // table).
  struct TImageTable {
    const TNVImageClass* Class = nullptr;
    const TTableLayout* Layout = nullptr;
  };

  // The image table of records of type id; null where they need their
  // objects: no image class, or a name the image cannot give as RecordName
  // does (TNVImageClass::Named).
  const TImageTable* TableOf(TRecID id) {
    auto it = FTables.find(id);
    if (it != FTables.end()) return it->second ? &*it->second : nullptr;
    std::optional<TImageTable> t;
    if (const TNVImageClass* c = FClasses.Find(id)) {
      if (c->Named) {
        const TTableLayout& l = TableLayout(*c->Prototype);
        t = TImageTable{c, l.Columns.size() > kProvenanceColumns ? &l : nullptr};
      }
    }
    auto& slot = FTables.emplace(id, t).first->second;
    return slot ? &*slot : nullptr;
  }

  TNVImageClasses FClasses;
  const TTableRecordVisit& FVisit;
  std::vector<TLevel> FOpen;
  std::unordered_map<TRecID, std::optional<TImageTable>> FTables;
  std::string FName;
  TRowPlace FPlace;
  int64_t FTop = 0;
  int64_t FKeys = 0;  // the last key given
};

}  // namespace

TTableRecordsRead ReadTableRecords(TNVObj& root, TStream& in, TNVForm form, const TTableRecordVisit& visit) {
  TTableRecordsRead read;
  const TJsonRecordReader json = form == TNVForm::Json ? JsonRecordReader() : nullptr;
  if (root.GetRecID() != NVFID || (form == TNVForm::Json && !json)) {
    read.Followed = false;
    return read;
  }
  root.ClearChildren();
  try {
    TTableRowSink sink(root, visit);
    {
      TUpdateBracket bracket(&root);
      if (json) json(root, in, sink);
      else ReadBlocks(root, in, form, &sink);
    }
    read.TopRecords = sink.TopRecords();
  } catch (const TCannotFollow&) {
    read.Followed = false;
  } catch (...) {
    root.ClearChildren();
    root.SetModified(false);
    throw;
  }
  root.ClearChildren();
  root.SetModified(false);
  return read;
}

int64_t ForEachTableRecordOfFile(const TOpenSource& open, TNVForm form, const TTableRecordVisit& visit,
                                 const std::function<void()>& restart) {
  bool given = false, refused = false;  // refused: visit threw (its own error, no reason to read the tree)
  const TTableRecordVisit give = [&](const TTableLayout& l, const TRowValues& v, const TRowPlace& place) {
    given = true;
    try {
      visit(l, v, place);
    } catch (...) {
      refused = true;
      throw;
    }
  };
  TTableRecordsRead read;
  try {
    std::unique_ptr<TNVFObj> root = TNVFObj::Create(nullptr);
    open([&](TStream& in) { read = ReadTableRecords(*root, in, form, give); });
  } catch (...) {
    if (refused) throw;
    read.Followed = false;
  }
  if (read.Followed) return read.TopRecords;
  if (given) restart();
  std::unique_ptr<TNVFObj> root = TNVFObj::Create(nullptr);
  open([&](TStream& in) { LoadTree(*root, in, form); });
  ForEachTableRecordRow(*root, visit);
  return root->GetChildCount();
}

TCsvRowsRead AppendCsvRowsOfFile(TNVObj& root, TStream& in, TNVForm form, const std::string& file,
                                 const TCsvRowsOf& rows) {
  std::string fileField;
  AppendCsvField(fileField, file);
  const TTableRecordsRead read =
      ReadTableRecords(root, in, form, [&](const TTableLayout& l, const TRowValues& v, const TRowPlace& place) {
        AppendCsvRowOf(rows(l), v, l, fileField, place);
      });
  return TCsvRowsRead{read.Followed, read.TopRecords};
}

}  // namespace nv
