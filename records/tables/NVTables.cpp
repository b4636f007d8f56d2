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

namespace nv {

static constexpr TRecID kSampleID = MakeRecID("NVA");

// ---- texts of values ----------------------------------------------------------------

template <class T>
static std::string Shortest(T v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string ShortestText(double v) { return Shortest(v); }

// The double nearest to the shortest decimal of f (0.6f -> 0.6).
static double DecimalOf(float f) {
  if (!std::isfinite(f)) return f;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

// v to `digits` significant digits, as its shortest text.
static std::string Rounded(double v, int digits) {
  if (!std::isfinite(v)) return Shortest(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  double d = 0;
  std::from_chars(buf, buf + std::strlen(buf), d);
  return Shortest(d);
}
std::string ShortestText(float v) { return Shortest(v); }

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
static void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::string DateTimeIsoText(double days) {
  // Years 1 to 9999.
  if (!std::isfinite(days) || days < -693593 || days >= 2958466) return std::string();
  int64_t ms = std::llround(days * 86400000.0);
  int64_t day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t rest = ms - day * 86400000;
  int y, m, d;
  CivilFromDays(day - 25569, y, m, d);  // 1899-12-30 is 25569 days before 1970-01-01
  int hh = static_cast<int>(rest / 3600000), mi = static_cast<int>(rest / 60000 % 60),
      ss = static_cast<int>(rest / 1000 % 60), mmm = static_cast<int>(rest % 1000);
  char buf[40];
  if (mmm)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, m, d, hh, mi, ss, mmm);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, hh, mi, ss);
  return buf;
}

// ---- record paths --------------------------------------------------------------------

std::string SampleNameOf(TNVObj& r) {
  for (TNVObj* p = &r; p; p = p->Parent())
    if (p->GetRecID() == kSampleID) return RecordName(*p);
  return std::string();
}

// ---- layouts -------------------------------------------------------------------------

// "Inj.volume[ul]" -> "ul"; "" when the caption states no unit.
static std::string UnitOf(const char* caption) {
  std::string c = caption ? caption : "";
  size_t open = c.rfind('['), close = c.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open + 2) return std::string();
  return c.substr(open + 1, close - open - 1);
}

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
  const TPropList& props = r.GetPropList();
  for (int i = FirstFieldIndex; i < props.Count(); ++i) {
    const TNVPropInfo& p = props[i];
    if (p.Type == TFieldType::Event || r.IsSecretProp(i)) continue;
    TNVObjFldDesc* fd = nullptr;
    if (desc) {
      int k = i - desc->FirstFieldIndex();
      if (k >= 0 && k < desc->FieldCount()) fd = &desc->FieldDesc(k);
    }
    TTableColumn c;
    c.Header = p.Name;
    c.PropIndex = i;
    std::string unit = fd && fd->StaticDesc() ? UnitOf(fd->StaticDesc()->Caption) : std::string();
    if (!unit.empty()) c.Header += " [" + unit + "]";
    c.Stored = p.Type;
    c.Caption = fd && fd->StaticDesc() && fd->StaticDesc()->Caption ? fd->StaticDesc()->Caption : "";
    c.Unit = unit;
    switch (p.Kind()) {
      case TValueKind::Int: c.Kind = fd && fd->IsFileDate() ? TCellKind::DateTime : TCellKind::Number; break;
      case TValueKind::Float: c.Kind = p.Type == TFieldType::DateTime ? TCellKind::DateTime : TCellKind::Number; break;
      case TValueKind::Enum: c.Kind = p.Type == TFieldType::Boolean ? TCellKind::Bool : TCellKind::Text; break;
      case TValueKind::Text:
      case TValueKind::Event: c.Kind = TCellKind::Text; break;
    }
    if (c.Kind == TCellKind::Number && fd && fd->UserCoef() != 0) c.Scale = fd->UserCoef();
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

static std::string Cell(TNVObj& r, const TTableColumn& c, TNVObjFldDesc* fd) {
  const TNVPropInfo& p = r.GetPropList()[c.PropIndex];
  switch (c.Kind) {
    case TCellKind::Bool: return r.GetOrdProp(p) ? "true" : "false";
    case TCellKind::DateTime: {
      if (p.Kind() == TValueKind::Float) {
        double v = static_cast<double>(r.GetFloatProp(p));
        return v == 0 ? std::string() : DateTimeIsoText(v);
      }
      int32_t packed = static_cast<int32_t>(r.GetOrdProp(p));
      if (packed == 0) return std::string();
      bool valid;
      std::string text = PackedDateText(packed, valid);
      if (!valid) return std::to_string(packed);
      text[10] = 'T';
      return text;
    }
    case TCellKind::Number: {
      if (p.Kind() == TValueKind::Int) {
        int32_t v = static_cast<int32_t>(r.GetOrdProp(p));
        return c.Scale != 0 ? Rounded(v / c.Scale, 15) : std::to_string(v);
      }
      bool single = p.Type == TFieldType::Single;
      double v = static_cast<double>(r.GetFloatProp(p));
      if (c.Scale == 0) return single ? ShortestText(static_cast<float>(v)) : ShortestText(v);
      // Scaled as the decimals that a person reads (a stored 0.6 and a
      // factor 0.01 give 60, not the binary neighbours' 60.000004), to the
      // digits the stored type holds.
      if (single) v = DecimalOf(static_cast<float>(v));
      return Rounded(v / DecimalOf(static_cast<float>(c.Scale)), single ? 7 : 15);
    }
    case TCellKind::Text: {
      std::string text;
      GetPropText(r, c.PropIndex, text);
      if (p.Kind() == TValueKind::Enum && fd && fd->StripsPrefix()) {
        std::string prefix = fd->StripPrefix();
        if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
      }
      return Cp1252ToUtf8(text);
    }
  }
  return std::string();
}

std::vector<std::string> TableRow(TNVObj& r, const std::string& file, const std::string& path,
                                  const std::string& sample) {
  const TTableLayout& l = TableLayout(r);
  std::vector<std::string> row;
  row.reserve(l.Columns.size());
  row.push_back(file);
  row.push_back(path);
  row.push_back(sample);
  TNVObjDesc* desc = r.Desc();
  for (size_t i = 3; i < l.Columns.size(); ++i) {
    const TTableColumn& c = l.Columns[i];
    TNVObjFldDesc* fd = nullptr;
    if (desc) {
      int k = c.PropIndex - desc->FirstFieldIndex();
      if (k >= 0 && k < desc->FieldCount()) fd = &desc->FieldDesc(k);
    }
    row.push_back(Cell(r, c, fd));
  }
  return row;
}

namespace detail {

void WalkRows(TNVObj& parent, const std::string& file, const std::string& path, const std::string& sample,
              const std::function<void(const TTableLayout&, std::vector<std::string>&)>& row) {
  // Unnamed records are numbered among the siblings of their type, so count
  // each type once first.
  std::map<TRecID, int> count, seen;
  for (TNVObj* c : parent.Children()) ++count[c->GetRecID()];
  for (TNVObj* c : parent.Children()) {
    if (c->HasFlag(ofNotStored)) continue;
    TRecID id = c->GetRecID();
    int n = ++seen[id];
    std::string name = RecordName(*c);
    std::string step = RecIDToStr(id);
    if (!name.empty())
      step += " \"" + name + "\"";
    else if (count[id] > 1)
      step += " #" + std::to_string(n);
    std::string childPath = path.empty() ? Cp1252ToUtf8(step) : path + " > " + Cp1252ToUtf8(step);
    std::string childSample = id == kSampleID ? Cp1252ToUtf8(name) : sample;
    if (HasTable(*c)) {
      std::vector<std::string> cells = TableRow(*c, file, childPath, childSample);
      row(TableLayout(*c), cells);
    }
    if (c->GetDataKind() == TDataKind::Children) WalkRows(*c, file, childPath, childSample, row);
  }
}

}  // namespace detail

}  // namespace nv
