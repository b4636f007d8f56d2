#include "nvf/CheckFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "nvf/Common.h"
#include "records/desc/NVObjDesc.h"
#include "records/desc/NVSaveRules.h"
#include "records/io/NVAscReader.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"
#include "support/LittleEndian.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

namespace nvtool {

using namespace nv;

namespace {

// The ASC writer cuts every line here, and its reader reads no more.
constexpr size_t kAscLineMax = 255;

TErrorPlace PlaceOf(const std::string& file, int64_t offset, const std::string& recordPath) {
  TErrorPlace p;
  p.File = file;
  p.Offset = offset;
  p.RecordPath = recordPath;
  return p;
}

// Texts from the file (names, keys) may hold any byte: a message stays one
// line of UTF-8 without control characters.
std::string OneLine(const std::string& s) { return SafeText(s, TTextFrom::Mixed); }

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A record type as the file gives it, printable whatever its bytes are.
std::string TypeText(TRecID id) { return SafeText(RecIDToStr(id)); }

// Bytes as hex pairs, as the library's account of a save's changes gives them.
std::string HexText(const std::string& bytes) { return BytesText(bytes); }

std::string FlagsText(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

const char* TypeName(const TNVPropInfo& p) {
  switch (p.Type) {
    case TFieldType::ShortStr: return "String[n]";
    case TFieldType::LongStr: return "String";
    case TFieldType::Integer: return "Integer";
    case TFieldType::Single: return "Single";
    case TFieldType::Double: return "Double";
    case TFieldType::DateTime: return "TDateTime";
    case TFieldType::Boolean: return "Boolean";
    case TFieldType::Enum: return "enumeration";
    case TFieldType::Event: return "event";
    case TFieldType::OwnFlags: return "Flags";
  }
  return "?";
}

std::string FieldLabel(const TNVPropInfo& p) {
  std::string type = TypeName(p);
  if (p.Type == TFieldType::ShortStr) type = "String[" + std::to_string(p.MaxLength) + "]";
  return p.Name + " (" + type + ")";
}

bool IsMultiLineProp(TNVObj& r, int index) {
  const TNVField* f = r.Field(index);
  return f && f->MultiLine();
}

// ---- what the loader read ------------------------------------------------------------

// Bytes of r's block that the loader took: the header and the fields it
// read (the StoredLen it leaves in the record), then the data part. Holds
// until a save recomputes the stored lengths.
int64_t ReadLength(TNVObj& r) {
  int64_t n = r.GetStoredLenField();
  switch (r.GetDataKind()) {
    case TDataKind::Raw: n += r.CalcDataLen(); break;
    case TDataKind::Children:
      for (TNVObj* c : r.Children()) n += ReadLength(*c);
      break;
    case TDataKind::None: break;
  }
  return n;
}

// Header and field bytes that a save writes for r.
int64_t FullStoredLength(const TNVObj& r) {
  const TNVClassInfo& ci = r.ClassInfo();
  int64_t n = kHeaderSize + ci.StoredFixedBytes;
  for (int i : ci.StoredLongTexts) n += static_cast<int64_t>(r.GetStrPropLength(ci.Props[i]));
  return n;
}

// ---- values the ASC form cannot carry ----------------------------------------------------

enum TValueKindFinding {
  vfFloatDigits,
  vfLineBreak,
  vfLineEnds,
  vfBlockKeyword,
  vfLineLength,
  vfTrailingBreak,
  vfDataLen,
  vfHeaderFlags,
  vfNotStored,
};

const char* const kValueKinds[] = {"asc-float-digits", "asc-line-break",     "asc-line-ends", "asc-block-keyword",
                                   "asc-line-length",  "asc-trailing-break", "asc-data-len",  "asc-header-flags",
                                   "not-stored"};

// Gathers the values of one kind, record type and field into one finding:
// how many there are, and the first one's place and example.
class TValueFindings {
 public:
  explicit TValueFindings(const std::string& file) : FFile(file) {}

  // Counts one value; example gives the detail of the first one only.
  // index is the field's property index, -1 for the record as a whole or
  // for the header word named by word. Keyed by numbers: no text is built
  // for the values after the first.
  template <class F>
  void Add(TValueKindFinding kind, TNVObj& r, int index, F example, const char* word = "") {
    auto key = std::make_tuple(static_cast<int>(kind), r.GetRecID(), index);
    auto it = FIndex.find(key);
    if (it != FIndex.end()) {
      ++FGroups[it->second].Count;
      return;
    }
    FIndex.emplace(key, FGroups.size());
    TGroup g;
    g.Kind = kind;
    g.Type = TypeText(r.GetRecID());
    g.Field = index >= 0 ? r.GetPropList()[index].Name : std::string(word);
    g.Secret = index >= 0 && r.IsSecretProp(index);
    g.Example = example();
    g.Path = RecordPathText(r);
    FGroups.push_back(std::move(g));
  }

  void AppendTo(std::vector<TCheckFinding>& out) const {
    for (const TGroup& g : FGroups) {
      TCheckFinding f;
      f.Kind = kValueKinds[g.Kind];
      f.Place = PlaceOf(FFile, -1, g.Path);
      f.Field = g.Field;
      f.Count = g.Count;
      f.Message = OneLine(MessageOf(g));
      out.push_back(std::move(f));
    }
  }

 private:
  struct TGroup {
    TValueKindFinding Kind;
    std::string Type, Field, Example, Path;
    bool Secret = false;
    int64_t Count = 1;
  };

  static std::string MessageOf(const TGroup& g) {
    std::string what = g.Type + " " + g.Field + ": ";
    std::string eg = g.Example.empty() || g.Secret ? std::string() : " (first: " + g.Example + ")";
    switch (g.Kind) {
      case vfFloatDigits:
        return what + Plural(g.Count, "value does", "values do") +
               " not come back from the 4 significant digits of the ASC form" + eg;
      case vfLineBreak:
        return what + Plural(g.Count, "text holds", "texts hold") +
               " a line break, which ends its line in the ASC form (single-line field)";
      case vfLineEnds:
        return what + Plural(g.Count, "text has", "texts have") +
               " a lone LF or CR, which the ASC form gives back as CR LF (LF) or drops (CR)";
      case vfBlockKeyword:
        return what + Plural(g.Count, "text has", "texts have") +
               " a line that the ASC reader takes for a block line (\" begin\" in it, or \"end\" alone)" + eg;
      case vfLineLength:
        return what + Plural(g.Count, "value makes", "values make") + " an ASC line longer than " +
               std::to_string(kAscLineMax) + " characters, which the form cuts" + eg;
      case vfTrailingBreak:
        return what + Plural(g.Count, "multi-line text ends", "multi-line texts end") +
               " in a line break, which the ASC form drops";
      case vfDataLen:
        return g.Type + ": " + Plural(g.Count, "record without a data part has", "records without a data part have") +
               " a DataLen in the header" + eg +
               "; the binary save keeps it, the ASC form does not carry it and gives back 0";
      case vfHeaderFlags:
        return g.Type + ": " + Plural(g.Count, "record has", "records have") + " header flags other than a new record's" +
               eg + "; the ASC form holds the class's own Flags field in their place and gives back a new record's";
      case vfNotStored:
        return g.Type + ": " + Plural(g.Count, "record carries", "records carry") +
               " ofNotStored; no save writes " + (g.Count == 1 ? "it" : "them") + ", nor what is below";
    }
    return what;
  }

  std::string FFile;
  std::map<std::tuple<int, TRecID, int>, size_t> FIndex;
  std::vector<TGroup> FGroups;
};

// Whether a floating field takes its value back from its ASC text (set to
// that text), compared as the field stores it. A NaN in a record field does
// not come back: the field's setter keeps its default for an unordered value.
bool FloatComesBack(const TNVPropInfo& p, long double v, std::string& text) {
  long double mag = std::fabs(v);
  // Whole numbers of up to 4 digits are their own text.
  if (mag < 10000 && mag == std::floor(mag) && !std::signbit(v)) return true;
  text = FloatToPrecText(v, 4);
  if (text.size() > kAscLineMax) return false;
  long double back;
  if (!TextToFloat(text, back)) return false;
  auto same = [&](auto a, auto b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && p.Loc == plHeader;
    return a == b && std::signbit(a) == std::signbit(b);
  };
  if (p.Type == TFieldType::Single) return same(NarrowToSingle(v), NarrowToSingle(back));
  return same(NarrowToDouble(v), NarrowToDouble(back));
}

std::string FloatText(const TNVPropInfo& p, long double v) {
  return p.Type == TFieldType::Single ? ShortestText(NarrowToSingle(v)) : ShortestText(NarrowToDouble(v));
}

bool HasBeginKeyword(std::string_view line) { return line.find(" begin") != std::string_view::npos; }

bool IsEndLine(std::string_view line) {
  size_t a = 0, b = line.size();
  while (a < b && static_cast<unsigned char>(line[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(line[b - 1]) <= 32) --b;
  return line.substr(a, b - a) == "end";
}

// A text value as the ASC writer puts it: "NAME=value" at indent, or for a
// multi-line field one line per text line, the later ones indented to the
// value's column.
void CheckText(TNVObj& r, int index, bool multi, size_t indent, TValueFindings& out) {
  const TNVPropInfo& p = r.GetPropList()[index];
  std::string value = r.GetStrProp(p);
  size_t column = indent + std::min(p.Name.size(), kAscLineMax) + 1;
  if (!multi) {
    if (value.find_first_of("\r\n") != std::string::npos) {
      out.Add(vfLineBreak, r, index, [] { return std::string(); });
      return;
    }
    if (HasBeginKeyword(value)) out.Add(vfBlockKeyword, r, index, [] { return std::string(); });
    if (column + value.size() > kAscLineMax)
      out.Add(vfLineLength, r, index, [&] { return std::to_string(column + value.size()) + " characters"; });
    return;
  }
  if (value.empty()) return;
  if (value.back() == '\r' || value.back() == '\n') out.Add(vfTrailingBreak, r, index, [] { return std::string(); });
  // The writer reads the text line by line: LF ends a line, every CR is
  // dropped; the reader joins the lines with CR LF. So a lone LF or CR
  // before the final break does not come back as it was.
  std::string_view body(value);
  while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.remove_suffix(1);
  bool oddEnds = false;
  for (size_t i = 0; i < body.size() && !oddEnds; ++i) {
    if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) oddEnds = true;
    if (body[i] == '\r' && (i + 1 >= body.size() || body[i + 1] != '\n')) oddEnds = true;
  }
  bool keyword = false;
  size_t longest = 0;
  size_t at = 0, lineNo = 0;
  std::string line;
  while (at <= value.size()) {
    size_t lf = value.find('\n', at);
    size_t end = lf == std::string::npos ? value.size() : lf;
    line.clear();
    for (size_t i = at; i < end; ++i)
      if (value[i] != '\r') line += value[i];
    // A later line starts with the spaces up to the value's column.
    if (HasBeginKeyword(line) || (lineNo > 0 && (line.compare(0, 5, "begin") == 0 || IsEndLine(line))))
      keyword = true;
    longest = std::max(longest, column + line.size());
    if (lf == std::string::npos) break;
    at = lf + 1;
    ++lineNo;
  }
  if (oddEnds) out.Add(vfLineEnds, r, index, [] { return std::string(); });
  if (keyword) out.Add(vfBlockKeyword, r, index, [] { return std::string(); });
  if (longest > kAscLineMax) out.Add(vfLineLength, r, index, [&] { return std::to_string(longest) + " characters"; });
}

// The header flags that a record of type id gets when the ASC reader
// creates it, once per type.
class TNewFlags {
 public:
  uint32_t Of(TRecID id) {
    auto it = FFlags.find(id);
    if (it != FFlags.end()) return it->second;
    if (!FFile) FFile = TNVFObj::Create(nullptr);
    TNVObj* r = FFile->CreateChild(id);
    uint32_t flags = r->GetFlags();
    r->Destroy();
    FFlags.emplace(id, flags);
    return flags;
  }

 private:
  std::unique_ptr<TNVFObj> FFile;
  std::unordered_map<TRecID, uint32_t> FFlags;
};

struct TWalk {
  explicit TWalk(TValueFindings& values, bool binary) : Values(values), Binary(binary) {}
  TValueFindings& Values;
  TNewFlags NewFlags;
  // Binary sources: the records whose fields the loader read only in part
  // (StoredLen short), and the bytes each record left out of a save took.
  std::unordered_set<const TNVObj*> ShortRead;
  std::unordered_map<const TNVObj*, int64_t> NotStoredBytes;
  bool Binary;
};

// Every value of r and the records below it, as the ASC writer writes
// them; indent is that of r's property lines.
void WalkValues(TNVObj& r, size_t indent, TWalk& w) {
  const TPropList& props = r.GetPropList();
  std::string text;
  for (int i = 0; i < props.Count(); ++i) {
    const TNVPropInfo& p = props[i];
    switch (p.Kind()) {
      case TValueKind::Float: {
        long double v = r.GetFloatProp(p);
        if (FloatComesBack(p, v, text)) break;
        // Very large and very small values are written with all their
        // zeros, and the line may be cut before the digits end.
        size_t line = indent + std::min(p.Name.size(), kAscLineMax) + 1 + text.size();
        if (line > kAscLineMax)
          w.Values.Add(vfLineLength, r, i, [&] { return std::to_string(line) + " characters"; });
        else
          w.Values.Add(vfFloatDigits, r, i, [&] { return FloatText(p, v) + " is written as " + text; });
        break;
      }
      case TValueKind::Text: CheckText(r, i, IsMultiLineProp(r, i), indent, w.Values); break;
      default: break;
    }
  }
  // The ASC form carries no header lengths: they are recomputed, all but the
  // DataLen of a record without a data part, which a save writes as it is.
  if (r.GetDataKind() == TDataKind::None && r.GetDataLenField() != 0)
    w.Values.Add(vfDataLen, r, -1, [&] { return std::to_string(r.GetDataLenField()); }, "DataLen");
  // A class that publishes a Flags field of its own in the header flags'
  // place: the ASC form holds that field, not the header's word.
  if (props.Count() > 2 && props[2].Loc != plHeader) {
    uint32_t fresh = w.NewFlags.Of(r.GetRecID());
    if (r.GetFlags() != fresh)
      w.Values.Add(
          vfHeaderFlags, r, -1, [&] { return FlagsText(r.GetFlags()) + ", a new one has " + FlagsText(fresh); },
          "Flags");
  }
  if (w.Binary && r.GetStoredLenField() < FullStoredLength(r)) w.ShortRead.insert(&r);
  if (r.GetDataKind() != TDataKind::Children) return;
  for (TNVObj* c : r.Children()) {
    if (c->HasFlag(ofNotStored)) {
      w.Values.Add(vfNotStored, *c, -1, [] { return std::string(); });
      if (w.Binary) w.NotStoredBytes[c] = ReadLength(*c);
      continue;
    }
    WalkValues(*c, indent + 2, w);
  }
}

void WalkFile(TNVObj& root, TWalk& w) {
  for (TNVObj* c : root.Children()) {
    if (c->HasFlag(ofNotStored)) {
      w.Values.Add(vfNotStored, *c, -1, [] { return std::string(); });
      if (w.Binary) w.NotStoredBytes[c] = ReadLength(*c);
      continue;
    }
    WalkValues(*c, 2, w);
  }
}

// ---- the binary save against the file ------------------------------------------------------

std::string BytesAt(TStream& s, int64_t offset, int64_t count, int64_t limit) {
  count = std::max<int64_t>(0, std::min(count, limit - offset));
  std::string b(static_cast<size_t>(count), '\0');
  if (count > 0) {
    s.SetPosition(offset);
    s.ReadBuffer(b.data(), count);
  }
  return b;
}

// The first offset below n where the two streams differ, n when none.
int64_t FirstDifference(TStream& a, TStream& b, int64_t n) {
  constexpr int64_t kChunk = 1 << 16;
  std::vector<char> x(kChunk), y(kChunk);
  a.SetPosition(0);
  b.SetPosition(0);
  for (int64_t at = 0; at < n;) {
    int64_t k = std::min(kChunk, n - at);
    a.ReadBuffer(x.data(), k);
    b.ReadBuffer(y.data(), k);
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(k)) != 0)
      for (int64_t i = 0; i < k; ++i)
        if (x[static_cast<size_t>(i)] != y[static_cast<size_t>(i)]) return at + i;
    at += k;
  }
  return n;
}

// Bytes of r's block in the save: the stored lengths are the save's own.
int64_t SavedLength(TNVObj& r) {
  int64_t n = r.GetStoredLenField();
  if (r.GetDataKind() != TDataKind::None) n += r.GetDataLenField();
  return n;
}

int64_t FieldBytes(const TNVObj& r, const TNVPropInfo& p) {
  int64_t w = p.Width();
  if (p.Type == TFieldType::LongStr) w += static_cast<int64_t>(r.GetStrPropLength(p));
  return w;
}

// Where an offset of the saved bytes lies in the saved tree.
struct TSpot {
  enum TPart { Header, Field, Data, End } Part = End;
  TNVObj* Rec = nullptr;     // the record whose block holds it
  TNVObj* Level = nullptr;   // the record (or file) whose blocks stand around it
  int64_t BlockStart = 0;
  int64_t PartStart = 0;     // the header word's, field's or data part's first byte
  int Prop = -1;             // Field: the property index
  TNVObj* Dropped = nullptr;  // a record left out of the save that stood just before
};

TSpot Locate(TNVObj& root, int64_t d) {
  TSpot s;
  TNVObj* level = &root;
  int64_t o = 0;
  for (;;) {
    s.Level = level;
    TNVObj* dropped = nullptr;
    TNVObj* hit = nullptr;
    for (TNVObj* c : level->Children()) {
      if (c->HasFlag(ofNotStored)) {
        if (!dropped) dropped = c;
        continue;
      }
      int64_t len = SavedLength(*c);
      if (d < o + len) {
        hit = c;
        break;
      }
      o += len;
      dropped = nullptr;
    }
    s.Dropped = dropped;
    if (!hit) {
      s.Part = TSpot::End;
      s.PartStart = o;
      return s;
    }
    s.Rec = hit;
    s.BlockStart = o;
    if (d < o + kHeaderSize) {
      s.Part = TSpot::Header;
      int64_t k = d - o;
      // The times are 8-byte words, the others 4.
      int64_t word = k / 4 * 4;
      if (k >= hoCreateTime && k < hoDataLen) word = k < hoChangeTime ? hoCreateTime : hoChangeTime;
      s.PartStart = o + word;
      return s;
    }
    // Once past the header, a record dropped before it is not the cause.
    s.Dropped = nullptr;
    int64_t f = o + kHeaderSize;
    const TPropList& props = hit->GetPropList();
    for (int i = FirstFieldIndex; i < props.Count(); ++i) {
      int64_t w = FieldBytes(*hit, props[i]);
      if (d < f + w) {
        s.Part = TSpot::Field;
        s.Prop = i;
        s.PartStart = f;
        return s;
      }
      f += w;
    }
    if (hit->GetDataKind() != TDataKind::Children) {
      s.Part = TSpot::Data;
      s.PartStart = f;
      return s;
    }
    level = hit;
    o = f;
  }
}

const char* HeaderWordName(int64_t k) {
  if (k < hoRecSize) return "RecID";
  if (k < hoFlags) return "RecSize";
  if (k < hoCreateTime) return "Flags";
  if (k < hoChangeTime) return "CreateTime";
  if (k < hoDataLen) return "ChangeTime";
  if (k < hoStoredLen) return "DataLen";
  if (k < hoOptions) return "StoredLen";
  return "Options";
}

// The first record at or below r that the save leaves out, or whose fields
// the loader read only in part.
const TNVObj* FindBelow(TNVObj& r, const std::function<bool(const TNVObj&)>& pred) {
  for (TNVObj* c : r.Children()) {
    if (pred(*c)) return c;
    if (c->HasFlag(ofNotStored)) continue;
    if (const TNVObj* f = FindBelow(*c, pred)) return f;
  }
  return nullptr;
}

// The sort key of the record whose block starts at offset in the file, when
// that block loads on its own.
bool SortKeyInFile(TStream& file, int64_t offset, int64_t stop, std::string& key) {
  std::string head = BytesAt(file, offset, kHeaderSize, stop);
  if (head.size() < static_cast<size_t>(kHeaderSize)) return false;
  auto* h = reinterpret_cast<const uint8_t*>(head.data());
  uint32_t flags = LoadU32LE(h + hoFlags);
  int64_t len = std::max<int64_t>(LoadI32LE(h + hoStoredLen), kHeaderSize);
  if (flags & ofHasData) len += std::max<int32_t>(0, LoadI32LE(h + hoDataLen));
  std::string block = BytesAt(file, offset, len, stop);
  try {
    auto tmp = TNVFObj::Create(nullptr);
    TMemoryStream in;
    in.LoadFromString(block);
    LoadTree(*tmp, in, TNVForm::Binary);
    if (tmp->GetChildCount() < 1) return false;
    key = tmp->GetChild(0)->GetSortKey();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

class TSaveExplainer {
 public:
  TSaveExplainer(TStream& file, int64_t stop, TMemoryStream& saved, const TWalk& walk)
      : FFile(file), FStop(stop), FSaved(saved), FSavedSize(saved.GetSize()), FWalk(walk) {}

  // The finding for the first difference at d; field and path are filled in.
  std::string Explain(TNVObj& root, int64_t d, std::string& field, std::string& path) {
    TSpot s = Locate(root, d);
    path = s.Rec ? RecordPathText(*s.Rec) : std::string();
    if (s.Dropped && (s.Part == TSpot::Header || s.Part == TSpot::End)) {
      path = RecordPathText(*s.Dropped);
      auto it = FWalk.NotStoredBytes.find(s.Dropped);
      std::string bytes = it == FWalk.NotStoredBytes.end() ? std::string() : " (" + Plural(it->second, "byte", "bytes") + " in the file)";
      return "the record carries ofNotStored (flags " + FlagsText(s.Dropped->GetFlags()) +
             "), so the library's save leaves it out" + bytes;
    }
    if (s.Part == TSpot::End) {
      if (s.Level && s.Level->GetRecID() != NVFID) path = RecordPathText(*s.Level);
      return "the save ends, but the file's records go on for " + Plural(FStop - d, "more byte", "more bytes");
    }
    std::string where;
    std::string why = Why(s, d, where);
    field = where;
    if (d >= FStop)
      return "the file's records end, but the save goes on with " + Describe(s) + " (" +
             Plural(FSavedSize - d, "more byte", "more bytes") + ")";
    std::string hint = SortHint(s);
    return "in " + Describe(s) + ", " + why + hint;
  }

 private:
  std::string Describe(const TSpot& s) const {
    std::string type = TypeText(s.Rec->GetRecID());
    switch (s.Part) {
      case TSpot::Header: return "header word " + std::string(HeaderWordName(s.PartStart - s.BlockStart)) + " of " + type;
      case TSpot::Field: return "field " + FieldLabel(s.Rec->GetPropList()[s.Prop]) + " of " + type;
      case TSpot::Data: return "data part of " + type;
      case TSpot::End: break;
    }
    return type;
  }

  std::string FileBytes(int64_t at, int64_t n) { return BytesAt(FFile, at, n, FStop); }
  std::string SavedBytes(int64_t at, int64_t n) { return BytesAt(FSaved, at, n, FSavedSize); }

  std::string Generic(int64_t d, int64_t end) {
    int64_t n = std::min<int64_t>(8, end - d);
    return "the file has " + HexText(FileBytes(d, n)) + ", the save writes " + HexText(SavedBytes(d, n));
  }

  static int32_t I32(const std::string& b) {
    return b.size() >= 4 ? LoadI32LE(reinterpret_cast<const uint8_t*>(b.data())) : 0;
  }

  std::string Why(const TSpot& s, int64_t d, std::string& where) {
    TNVObj& r = *s.Rec;
    if (s.Part == TSpot::Header) {
      int64_t k = s.PartStart - s.BlockStart;
      where = HeaderWordName(k);
      int64_t width = (k == hoCreateTime || k == hoChangeTime) ? 8 : 4;
      std::string fb = FileBytes(s.PartStart, width), sb = SavedBytes(s.PartStart, width);
      int32_t fv = I32(fb), sv = I32(sb);
      switch (k) {
        case hoRecID:
          return "the file holds a block of type " + TypeText(static_cast<TRecID>(fv)) + " here, the save writes " +
                 TypeText(static_cast<TRecID>(sv));
        case hoRecSize:
          return "RecSize is " + std::to_string(fv) + " in the file; the library writes the size of its record class, " +
                 std::to_string(sv);
        case hoFlags: return "the file has " + FlagsText(static_cast<uint32_t>(fv)) + ", the save writes " + FlagsText(static_cast<uint32_t>(sv));
        case hoStoredLen: {
          std::string s1 = "StoredLen is " + std::to_string(fv) + " in the file; the library recomputes it as " +
                           std::to_string(sv) + ", the header and the bytes of its fields";
          if (FWalk.ShortRead.count(&r))
            return s1 + " (the loader read only the fields within " + std::to_string(fv) +
                   " bytes and took the bytes after them for what follows)";
          if (fv < kHeaderSize) return s1 + " (a StoredLen below the header's 40 bytes reads every field)";
          return s1;
        }
        case hoDataLen: return WhyDataLen(r, fv, sv);
        default: return Generic(d, s.PartStart + width);
      }
    }
    if (s.Part == TSpot::Data) {
      where = "data";
      return "byte " + std::to_string(d - s.PartStart) + " of the data part: " + Generic(d, FSavedSize);
    }
    const TNVPropInfo& p = r.GetPropList()[s.Prop];
    where = p.Name;
    int64_t width = std::min<int64_t>(FieldBytes(r, p), 256);
    std::string fb = FileBytes(s.PartStart, width), sb = SavedBytes(s.PartStart, width);
    // The library's own account of what its save does to the field.
    if (const TNVField* f = r.Field(s.Prop)) {
      int64_t k = d - s.PartStart;
      return FieldChangeText(FieldChangeOf(*f, fb, sb, k), *f, fb, sb, k);
    }
    return Generic(d, s.PartStart + width);
  }

  std::string WhyDataLen(TNVObj& r, int32_t fv, int32_t sv) {
    std::string s1 = "DataLen is " + std::to_string(fv) + " in the file; the save writes " + std::to_string(sv);
    switch (r.GetDataKind()) {
      case TDataKind::Raw:
        if (fv < 0) return s1 + " (a negative DataLen reads as no data)";
        return s1 + ", the size of its data";
      case TDataKind::Children: {
        if (const TNVObj* c = FindBelow(r, [](const TNVObj& x) { return x.HasFlag(ofNotStored); }))
          return s1 + ": " + RecordPathText(const_cast<TNVObj&>(*c)) +
                 " below it carries ofNotStored and the save leaves it out";
        if (const TNVObj* c = FindBelow(r, [this](const TNVObj& x) { return FWalk.ShortRead.count(&x) > 0; }))
          return s1 + ": the fields of " + RecordPathText(const_cast<TNVObj&>(*c)) +
                 " below it were read only in part (its StoredLen is short) and the save writes them all";
        return s1 + ", the bytes of the blocks of its children as the loader read them";
      }
      case TDataKind::None: break;
    }
    return s1;
  }

  // The library keeps the children of some records in the order of their
  // keys; a file that holds them in another order comes back reordered.
  std::string SortHint(const TSpot& s) {
    if (!s.Rec || !s.Level || !s.Level->HasFlag(ofSortedChildren) || !s.Rec->HasSortKey()) return std::string();
    std::string key;
    if (!SortKeyInFile(FFile, s.BlockStart, FStop, key) || key == s.Rec->GetSortKey()) return std::string();
    return " -- the file holds the record with key \"" + key + "\" here, but the library keeps the records under " +
           (s.Level->GetRecID() == NVFID ? std::string("the file") : RecordPathText(*s.Level)) +
           " in the order of their keys and saves the one with key \"" + s.Rec->GetSortKey() + "\" here";
  }

  TStream& FFile;
  int64_t FStop;
  TMemoryStream& FSaved;
  int64_t FSavedSize;
  const TWalk& FWalk;
};

// ---- the checks of one file ----------------------------------------------------------

void AddLoadError(TCheckResult& r, const std::string& path, const std::exception_ptr& error) {
  TCheckFinding f;
  f.Kind = "load-error";
  f.Failure = true;
  try {
    std::rethrow_exception(error);
  } catch (const EJsonError& e) {
    // Its message names the place already.
    f.Message = e.Message();
    f.Place.File = e.Place().File.empty() ? path : e.Place().File;
  } catch (const Exception& e) {
    f.Message = ExceptionMessage(e);
    f.Place = e.Place();
    if (f.Place.File.empty()) f.Place.File = path;
  } catch (const std::bad_alloc&) {
    f.Message = "out of memory";
    f.Place.File = path;
  } catch (const std::filesystem::filesystem_error& e) {
    f.Message = e.code().message();
    f.Place.File = path;
  } catch (const std::exception& e) {
    f.Message = e.what();
    f.Place.File = path;
  } catch (...) {
    f.Message = "unknown error";
    f.Place.File = path;
  }
  f.Message = OneLine(f.Message);
  r.Findings.push_back(std::move(f));
}

// Bytes after the last record that the loader ignores.
void CheckTrailing(TStream& file, int64_t stop, int64_t size, const std::string& path, TCheckResult& r) {
  if (stop >= size) return;
  TCheckFinding f;
  f.Kind = "trailing-bytes";
  f.Place = PlaceOf(path, stop, std::string());
  f.Count = size - stop;
  f.Message = Plural(size - stop, "byte", "bytes") + " after the last record, which the loader ignores";
  if (size - stop < 8) {
    f.Message += " (fewer than a block's first 8)";
  } else {
    std::string head = BytesAt(file, stop, 8, size);
    f.Message += " (a block with identifier 0 stops it: " + HexText(head) + ")";
  }
  r.Findings.push_back(std::move(f));
}

// A file without any record: empty, or bytes that are no record at all.
// Nothing in it can be used, so the file fails.
bool CheckHasRecords(TNVObj& root, int64_t size, const std::string& path, TCheckResult& r) {
  if (root.GetChildCount() > 0) return true;
  TCheckFinding f;
  f.Kind = "no-records";
  f.Failure = true;
  f.Place.File = path;
  f.Count = size;
  f.Message = size == 0 ? std::string("the file is empty: it holds no records")
                        : "it holds no records: its " + Plural(size, "byte is", "bytes are") + " no record";
  r.Findings.push_back(std::move(f));
  return false;
}

void CheckSave(TNVFObj& root, TStream& file, int64_t stop, const TWalk& walk, const std::string& path,
               TCheckResult& r) {
  TMemoryStream saved;
  try {
    SaveTree(root, saved, TNVForm::Binary);
  } catch (const Exception& e) {
    TCheckFinding f;
    f.Kind = "save-error";
    f.Message = OneLine("the library's binary save fails: " + e.Message());
    f.Place = e.Place();
    f.Place.File = path;
    r.Findings.push_back(std::move(f));
    return;
  }
  int64_t savedSize = saved.GetSize();
  int64_t d = FirstDifference(file, saved, std::min(stop, savedSize));
  if (d == stop && d == savedSize) return;
  TCheckFinding f;
  f.Kind = "save-differs";
  std::string recordPath;
  std::string why = TSaveExplainer(file, stop, saved, walk).Explain(root, d, f.Field, recordPath);
  f.Message = OneLine("the library's binary save differs from the file here: " + why);
  f.Place = PlaceOf(path, d, recordPath);
  r.Findings.push_back(std::move(f));
}

void CheckBinary(const std::string& path, TCheckResult& r) {
  auto root = TNVFObj::Create(nullptr);
  root->SetFileName(path);
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(path, fmOpenRead);
    LoadTree(*root, *file, TNVForm::Binary);
  } catch (...) {
    AddLoadError(r, path, std::current_exception());
    return;
  }
  r.Loaded = true;
  int64_t size = file->GetSize();
  if (!CheckHasRecords(*root, size, path, r)) return;
  // Where the loader stopped: the top-level blocks it read, one after the other.
  int64_t stop = 0;
  for (TNVObj* c : root->Children()) stop += ReadLength(*c);
  stop = std::min(stop, size);

  TValueFindings values(path);
  TWalk walk(values, true);
  WalkFile(*root, walk);

  CheckTrailing(*file, stop, size, path, r);
  CheckSave(*root, *file, stop, walk, path, r);
  values.AppendTo(r.Findings);
}

// An ASC file read as the loader reads it, with a note of every value that
// the reader stores other than as written.
std::unique_ptr<TNVFObj> LoadAscNoting(const std::string& path, std::vector<TAscValueNote>& notes) {
  std::unique_ptr<TNVFObj> root = TNVFObj::Create(nullptr);
  root->SetFileName(path);
  try {
    TFileStream in(path, fmOpenRead);
    {
      TUpdateBracket bracket(root.get());
      TNVAscReader reader(in);
      reader.SetNotes(&notes);
      reader.ReadBlocks(*root);
    }
    root->SetModified(false);
  } catch (Exception& e) {
    if (e.Place().File.empty()) e.Place().File = path;
    throw;
  }
  return root;
}

void CheckOther(const std::string& path, TCheckResult& r) {
  std::unique_ptr<TNVFObj> root;
  std::vector<TAscValueNote> notes;
  std::vector<std::string> warnings;
  try {
    if (SourceForm(path) == TSourceForm::Asc) {
      root = LoadAscNoting(path, notes);
    } else {
      root = TNVFObj::Create(nullptr);
      LoadJsonFile(*root, path, &warnings);
    }
  } catch (...) {
    AddLoadError(r, path, std::current_exception());
    return;
  }
  r.Loaded = true;
  for (TAscValueNote& n : notes) {
    TCheckFinding f;
    f.Kind = "asc-value-read";
    f.Field = n.Field;
    f.Place = std::move(n.Place);
    f.Place.File = path;
    f.Message = OneLine(n.Message);
    r.Findings.push_back(std::move(f));
  }
  for (const std::string& w : warnings) {
    TCheckFinding f;
    f.Kind = "json-time-text";
    f.Place.File = path;
    f.Message = OneLine(w);
    r.Findings.push_back(std::move(f));
  }
  if (!CheckHasRecords(*root, r.Bytes, path, r)) return;
  TValueFindings values(path);
  TWalk walk(values, false);
  WalkFile(*root, walk);
  values.AppendTo(r.Findings);
}

}  // namespace

TCheckResult CheckFile(const std::string& path) {
  TCheckResult r;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  r.Bytes = ec ? 0 : static_cast<int64_t>(size);
  try {
    if (SourceForm(path) == TSourceForm::Nvf)
      CheckBinary(path, r);
    else
      CheckOther(path, r);
  } catch (...) {
    // A fault met after loading (reading the file again, out of memory):
    // reported, never thrown.
    TCheckResult partial;
    AddLoadError(partial, path, std::current_exception());
    TCheckFinding f = partial.Findings.front();
    f.Kind = "check-error";
    f.Failure = !r.Loaded;
    f.Message = "the check could not finish: " + f.Message;
    r.Findings.push_back(std::move(f));
  }
  return r;
}

}  // namespace nvtool
