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
#include <set>

#include "records/codec/PropUtl.h"
#include "records/core/NVObjFields.h"
#include "records/core/NVObjPath.h"
#include "records/desc/NVObjDesc.h"
#include "records/types/NVRecordClasses.h"
#include "support/Cp1252.h"
#include "support/Dates.h"

namespace nv {

// A sample: an analysed one (NVA) or one of a sequence (NVSR).
static bool IsSample(TRecID id) { return id == MakeRecID("NVA") || id == MakeRecID("NVSR"); }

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
  l.Columns = {{"file"}, {"record"}, {"sample"}};
  TNVObjDesc* desc = r.Desc();
  if (!desc) return l;
  for (const TNVField& f : desc->FieldTable()) {
    if (!f.HasValue() || f.Secret()) continue;
    TTableColumn c;
    c.Header = f.Name();
    c.PropIndex = f.PropIndex;
    c.Field = &f;
    if (*f.Unit()) c.Header += std::string(" [") + f.Unit() + "]";
    switch (f.Kind()) {
      case TValueKind::Int:
      case TValueKind::Float: c.Kind = f.Date != TDateKind::None ? TCellKind::DateTime : TCellKind::Number; break;
      case TValueKind::Enum: c.Kind = f.Type() == TFieldType::Boolean ? TCellKind::Bool : TCellKind::Text; break;
      case TValueKind::Text:
      case TValueKind::Event: c.Kind = TCellKind::Text; break;
    }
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

bool HasTable(TNVObj& r) { return TableLayout(r).Columns.size() > 3; }

// ---- rows ----------------------------------------------------------------------------

static std::string Cell(TNVObj& r, const TTableColumn& c) {
  const TNVField& f = *c.Field;
  const TNVPropInfo& p = *f.Prop;
  switch (c.Kind) {
    case TCellKind::Bool: return r.GetOrdProp(p) ? "true" : "false";
    case TCellKind::DateTime: {
      if (f.Date == TDateKind::DateTime) {
        double v = static_cast<double>(r.GetFloatProp(p));
        return v == 0 ? std::string() : IsoDateTimeText(v);
      }
      int32_t packed = static_cast<int32_t>(r.GetOrdProp(p));
      if (packed == 0) return std::string();
      TCivilTime t;
      return CivilFromPackedDate(packed, t) ? IsoDateTimeText(t, false) : std::to_string(packed);
    }
    case TCellKind::Number: {
      if (f.Kind() == TValueKind::Int) {
        int32_t v = static_cast<int32_t>(r.GetOrdProp(p));
        return f.Scaled() ? ShortestText(DisplayValue(f, v)) : std::to_string(v);
      }
      double v = static_cast<double>(r.GetFloatProp(p));
      if (!f.Scaled() && f.Type() == TFieldType::Single) return ShortestText(static_cast<float>(v));
      return ShortestText(DisplayValue(f, v));
    }
    case TCellKind::Text: {
      if (f.Kind() == TValueKind::Enum) return Cp1252ToUtf8(EnumText(f, r.GetOrdProp(p)));
      return Cp1252ToUtf8(r.GetStrProp(p));
    }
  }
  return std::string();
}

std::string TableCell(TNVObj& r, const TTableColumn& c) { return Cell(r, c); }

std::vector<std::string> TableRow(TNVObj& r, const std::string& file, const std::string& path,
                                  const std::string& sample) {
  const TTableLayout& l = TableLayout(r);
  std::vector<std::string> row;
  row.reserve(l.Columns.size());
  row.push_back(file);
  row.push_back(path);
  row.push_back(sample);
  for (size_t i = 3; i < l.Columns.size(); ++i) row.push_back(Cell(r, l.Columns[i]));
  return row;
}

using TRecordVisit = std::function<void(TNVObj& r, const std::string& path, const std::string& sample)>;

static void WalkRecords(TNVObj& parent, const std::string& path, const std::string& sample,
                        const TRecordVisit& visit) {
  // Records are numbered among the siblings of their type as they come.
  std::map<TRecID, int> seen;
  for (TNVObj* c : parent.Children()) {
    TRecID id = c->GetRecID();
    int n = ++seen[id];
    if (!SaveWrites(*c)) continue;
    std::string name = RecordName(*c);
    std::string step = Cp1252ToUtf8(RecordPathStep(id, name, n));
    std::string childPath = path.empty() ? step : path + " > " + step;
    std::string childSample = IsSample(id) ? Cp1252ToUtf8(name) : sample;
    if (HasTable(*c)) visit(*c, childPath, childSample);
    if (c->GetDataKind() == TDataKind::Children) WalkRecords(*c, childPath, childSample, visit);
  }
}

void ForEachTableRecord(TNVObj& root, const TRecordVisit& record) {
  WalkRecords(root, std::string(), std::string(), record);
}

namespace detail {

void WalkRows(TNVObj& parent, const std::string& file, const std::string& path, const std::string& sample,
              const std::function<void(const TTableLayout&, std::vector<std::string>&)>& row) {
  WalkRecords(parent, path, sample, [&](TNVObj& r, const std::string& p, const std::string& s) {
    std::vector<std::string> cells = TableRow(r, file, p, s);
    row(TableLayout(r), cells);
  });
}

}  // namespace detail

}  // namespace nv
