// LoadJson: the document is read with simdjson's On Demand parser straight
// from the text (no document tree is built), and every value is checked
// before the records' own setters take it.
//
// A record object is gone through twice: once for its keys and scalar
// values, then its "fields", "data" and "children" are looked up again, so
// the keys may stand in any order.
#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstdio>
#include <string>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVIOState.h"
#include "records/json/NVJson.h"
#include "records/json/NVJsonText.h"
#include "records/types/NVRecordClasses.h"
#include "support/Cp1252.h"
#include "support/SafeText.h"

namespace nv {

namespace {

namespace sj = simdjson;
namespace od = simdjson::ondemand;

// Base64 is decoded in pieces of this many characters (a multiple of 4).
constexpr size_t kBase64Piece = 1 << 16;

const char* JsonTypeName(od::json_type t) {
  switch (t) {
    case od::json_type::array: return "an array";
    case od::json_type::object: return "an object";
    case od::json_type::number: return "a number";
    case od::json_type::string: return "a text";
    case od::json_type::boolean: return "true or false";
    case od::json_type::null: return "null";
  }
  return "a value";
}

// A key or text for a message: quoted, shortened (never inside a UTF-8
// character), made safe.
std::string Quoted(std::string_view s) {
  size_t n = std::min<size_t>(s.size(), 64);
  while (n < s.size() && n > 0 && (static_cast<uint8_t>(s[n]) & 0xC0) == 0x80) --n;
  std::string out = "\"" + SafeText(s.substr(0, n), TTextFrom::Mixed);
  if (n < s.size()) out += "...";
  return out + "\"";
}

// The keys of a record object.
enum TRecordKey : int {
  rkType, rkName, rkTag, rkFlags, rkOwnFlags, rkOptions, rkCreateTime, rkCreated,
  rkChangeTime, rkChanged, rkDataLen, rkFields, rkData, rkChildren, rkCount
};
constexpr const char* kRecordKeys[rkCount] = {"type",    "name",       "tag",     "flags",   "ownFlags",
                                              "options", "createTime", "created", "changeTime", "changed",
                                              "dataLen", "fields",     "data",    "children"};

// The scalar values of a record object, as the first pass finds them.
struct TRecordHead {
  std::bitset<rkCount> Seen;
  const char* Start = nullptr;
  std::string_view Type;
  std::string Name;
  int64_t Tag = 0, Options = 0, DataLen = 0;
  uint32_t Flags = 0, OwnFlags = 0;
  double CreateTime = 0, ChangeTime = 0;
  // The readable times as written, and where.
  std::string Created, Changed;
  const char *CreatedAt = nullptr, *ChangedAt = nullptr;
};

// A field's value, checked, until it is set.
struct TFieldValue {
  bool Seen = false;
  int64_t Ord = 0;
  float Single = 0;
  double Double = 0;
  std::string Text;
  const char* At = nullptr;  // where the value stands, and its token
  std::string_view Token;
};

class TJsonReader {
 public:
  explicit TJsonReader(std::string_view text, std::vector<std::string>* warnings)
      : FText(text.data(), text.size()), FWarnings(warnings) {}
  explicit TJsonReader(sj::padded_string&& text, std::vector<std::string>* warnings)
      : FText(std::move(text)), FWarnings(warnings) {}

  void Read(TNVObj& root) {
    // A byte-order mark, as editors on Windows write one, is no part of the
    // document; lines and columns still count it.
    size_t skip = std::string_view(FText.data(), FText.size()).starts_with("\xEF\xBB\xBF") ? 3 : 0;
    size_t len = FText.size() - skip;
    Check(FParser.iterate(FText.data() + skip, len, len + sj::SIMDJSON_PADDING).get(FDoc));
    FStarted = true;
    od::json_type t = Check(FDoc.type());
    if (t != od::json_type::object) Fail("the document is " + std::string(JsonTypeName(t)) + ", not an object", FText.data());
    od::object top = Check(FDoc.get_object());
    std::string_view format;
    int64_t version = 0;
    std::bitset<3> seen;
    for (auto member : top) {
      od::field f = Check(std::move(member));
      std::string_view key = Check(f.unescaped_key());
      od::value v = f.value();
      int k = key == "format" ? 0 : key == "version" ? 1 : key == "records" ? 2 : -1;
      TSegment seg(*this, key);
      if (k < 0) Fail("unknown key " + Quoted(key), Where(v));
      if (seen[static_cast<size_t>(k)]) Fail("key " + Quoted(key) + " appears twice", Where(v));
      seen[static_cast<size_t>(k)] = true;
      if (k == 0) {
        format = GetText(v);
        if (format != kJsonFormatName) Fail("unknown format " + Quoted(format) + ", expected \"" + kJsonFormatName + "\"", Where(v));
      } else if (k == 1) {
        version = GetInt(v, INT32_MIN, INT32_MAX, "version");
        if (version != kJsonFormatVersion)
          Fail("unknown version " + std::to_string(version) + ", expected " + std::to_string(kJsonFormatVersion), Where(v));
      }
    }
    if (!seen[0]) Fail("missing key \"format\"", nullptr);
    if (!seen[1]) Fail("missing key \"version\"", nullptr);
    if (!seen[2]) Fail("missing key \"records\"", nullptr);
    Check(top.reset());
    od::value records = Check(top.find_field_unordered("records"));
    TSegment seg(*this, "records");
    Records(records, root);
    // Nothing may follow the document: gone through to its end, the
    // document has no place left.
    Check(top.reset());
    for (auto member : top) Check(std::move(member));
    const char* rest = nullptr;
    if (!FDoc.current_location().get(rest)) Fail("text after the end of the document", rest);
  }

 private:
  // A JSON pointer segment while a value is being read.
  class TSegment {
   public:
    TSegment(TJsonReader& r, std::string_view s) : FR(r) { r.FPointer.emplace_back(s); }
    TSegment(TJsonReader& r, size_t i) : FR(r) { r.FPointer.push_back(std::to_string(i)); }
    ~TSegment() { FR.FPointer.pop_back(); }
    TSegment(const TSegment&) = delete;
    TSegment& operator=(const TSegment&) = delete;

   private:
    TJsonReader& FR;
  };

  std::string Pointer() const {
    std::string p;
    for (const std::string& s : FPointer) {
      p += '/';
      for (char c : s) {
        if (c == '~')
          p += "~0";
        else if (c == '/')
          p += "~1";
        else
          p += c;
      }
    }
    return SafeText(p, TTextFrom::Mixed);
  }

  // Line and column (from 1, in bytes) of a place in the text.
  void LineColumn(const char* at, int64_t& line, int64_t& column) const {
    size_t off = static_cast<size_t>(at - FText.data());
    if (off > FText.size()) off = FText.size();
    line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < off; ++i)
      if (FText.data()[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    column = static_cast<int64_t>(off - lineStart) + 1;
  }

  // The fault, with the place: line and column when known, the JSON pointer,
  // the record being read and the field.
  [[noreturn]] void Fail(const std::string& what, const char* at, const std::string& field = std::string()) const {
    TErrorPlace place;
    EJsonError err(Located(what, at, field, place));
    err.Place().Line = place.Line;
    err.Place().RecordPath = place.RecordPath;
    throw err;
  }

  // "JSON line L, column C, POINTER (record PATH, field F): what", and the
  // line and record path in place.
  std::string Located(const std::string& what, const char* at, const std::string& field, TErrorPlace& place) const {
    std::string where;
    int64_t line = 0, column = 0;
    if (at) {
      LineColumn(at, line, column);
      where = "line " + std::to_string(line) + ", column " + std::to_string(column);
    }
    std::string pointer = Pointer();
    if (!pointer.empty()) where += (where.empty() ? "" : ", ") + pointer;
    Exception e("");
    FOpen.Annotate(e);
    std::string path = e.Place().RecordPath;
    if (!path.empty() || !field.empty()) {
      std::string rec;
      if (!path.empty()) rec = "record " + path;
      if (!field.empty()) rec += (rec.empty() ? "field " : ", field ") + field;
      where += (where.empty() ? "" : " ") + ("(" + rec + ")");
    }
    place.Line = static_cast<int32_t>(std::min<int64_t>(line, INT32_MAX));
    place.RecordPath = path;
    return "JSON" + (where.empty() ? std::string() : " " + where) + ": " + what;
  }

  // A fault that simdjson reports: the text is no JSON (or not where it
  // stands).
  [[noreturn]] void SyntaxFail(sj::error_code code) const {
    std::string_view text(FText.data(), FText.size());
    if (code == sj::UTF8_ERROR) {
      size_t bad = InvalidUtf8At(text);
      if (bad != std::string_view::npos) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<uint8_t>(text[bad]));
        Fail(std::string("syntax error: the text is no valid UTF-8 (byte ") + hex + ")", text.data() + bad);
      }
    }
    // A document cut short: the place is where it ends, not where reading
    // it began.
    const char* at = nullptr;
    if (code == sj::INCOMPLETE_ARRAY_OR_OBJECT || code == sj::UNCLOSED_STRING) {
      size_t end = text.size();
      while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
      Fail(std::string("syntax error: the document ends here, inside ") +
               (code == sj::UNCLOSED_STRING ? "a text" : "an array or object") + " (" + sj::error_message(code) + ")",
           text.data() + end);
    }
    // Elsewhere the place where reading stopped (past the end: the end); a
    // document that did not start has none to tell.
    if (!FStarted)
      at = nullptr;
    else if (FDoc.current_location().get(at))
      at = text.data() + text.size();
    Fail(std::string("syntax error: ") + sj::error_message(code), at);
  }

  template <class T>
  T Check(sj::simdjson_result<T>&& r) const {
    T v{};
    if (sj::error_code e = std::move(r).get(v)) SyntaxFail(e);
    return v;
  }
  void Check(sj::error_code e) const {
    if (e) SyntaxFail(e);
  }

  static const char* Where(od::value& v) { return v.raw_json_token().data(); }
  // The token of a scalar without the white space after it.
  static std::string_view Token(od::value& v) {
    std::string_view t = v.raw_json_token();
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    return t;
  }

  od::json_type TypeOf(od::value& v) { return Check(v.type()); }

  [[noreturn]] void WrongType(od::value& v, od::json_type got, const std::string& expected, const std::string& field) {
    Fail("expected " + expected + ", found " + JsonTypeName(got), Where(v), field);
  }

  std::string_view GetText(od::value& v, const std::string& field = std::string()) {
    od::json_type t = TypeOf(v);
    if (t != od::json_type::string) WrongType(v, t, "a text", field);
    return Check(v.get_string());
  }

  // A text as the records' bytes.
  std::string GetBytes(od::value& v, const std::string& field) {
    const char* at = Where(v);
    std::string_view s = GetText(v, field);
    std::string out;
    size_t bad = 0;
    if (!Utf8ToCp1252(s, out, bad)) {
      char32_t c = 0;
      std::string cp = "a character";
      // The code point, for the message.
      size_t n = 1;
      uint8_t b0 = static_cast<uint8_t>(s[bad]);
      if (b0 >= 0xC0) n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
      if (bad + n <= s.size()) {
        c = n == 1 ? b0 : (b0 & (0x7F >> n));
        for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(s[bad + k]) & 0x3F);
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
        cp = buf;
      }
      Fail("the text has " + cp + " (character " + std::to_string(CharIndex(s, bad) + 1) +
               "), which windows-1252 has no byte for",
           at, field);
    }
    return out;
  }
  static size_t CharIndex(std::string_view utf8, size_t byteOffset) {
    size_t n = 0;
    for (size_t i = 0; i < byteOffset && i < utf8.size(); ++i)
      if ((static_cast<uint8_t>(utf8[i]) & 0xC0) != 0x80) ++n;
    return n;
  }

  int64_t GetInt(od::value& v, int64_t lo, int64_t hi, const std::string& what, const std::string& field = std::string()) {
    od::json_type t = TypeOf(v);
    if (t != od::json_type::number) WrongType(v, t, "an integer", field);
    std::string_view tok = Token(v);
    int64_t out = 0;
    switch (JsonNumberToInt(tok, lo, hi, out)) {
      case TJsonNumber::Ok: break;
      case TJsonNumber::NotNumber:
        if (IsJsonNumber(tok)) Fail("expected an integer, found " + std::string(tok), Where(v), field);
        Fail("syntax error: " + Quoted(tok) + " is no number", Where(v), field);
      case TJsonNumber::OutOfRange:
        Fail(std::string(tok) + " is out of range for " + what + " (" + std::to_string(lo) + " to " + std::to_string(hi) + ")",
             Where(v), field);
    }
    return out;
  }

  uint32_t GetHex32(od::value& v, const std::string& field = std::string()) {
    const char* at = Where(v);
    std::string_view s = GetText(v, field);
    uint32_t out = 0;
    bool ok = s.size() > 2 && s.size() <= 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    for (size_t i = 2; ok && i < s.size(); ++i) {
      char c = s[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      ok = d >= 0;
      out = (out << 4) | static_cast<uint32_t>(d);
    }
    if (!ok) Fail(Quoted(s) + " is no hex word (0x and up to 8 hex digits)", at, field);
    return out;
  }

  template <class T>
  T GetFloat(od::value& v, bool single, const std::string& field = std::string()) {
    od::json_type t = TypeOf(v);
    const char* at = Where(v);
    const char* typeName = single ? "Single" : "Double";
    T out{};
    if (t == od::json_type::string) {
      std::string_view s = Check(v.get_string());
      bool ok;
      if constexpr (sizeof(T) == 4)
        ok = JsonTextToSingle(s, out);
      else
        ok = JsonTextToDouble(s, out);
      if (!ok)
        Fail(Quoted(s) + " is no number (the texts are \"Infinity\", \"-Infinity\", \"NaN\" and \"NaN(0x" +
                 std::string(single ? "7FA00001" : "7FF4000000000001") + ")\")",
             at, field);
      return out;
    }
    if (t != od::json_type::number) WrongType(v, t, "a number", field);
    std::string_view tok = Token(v);
    TJsonNumber r;
    if constexpr (sizeof(T) == 4)
      r = JsonNumberToSingle(tok, out);
    else
      r = JsonNumberToDouble(tok, out);
    if (r == TJsonNumber::NotNumber) Fail("syntax error: " + Quoted(tok) + " is no number", at, field);
    if (r == TJsonNumber::OutOfRange) Fail(std::string(tok) + " is out of range for " + typeName, at, field);
    return out;
  }

  // ---- records ----------------------------------------------------------------

  void Records(od::value& v, TNVObj& parent) {
    od::json_type t = TypeOf(v);
    if (t != od::json_type::array) WrongType(v, t, "an array of records", "");
    if (parent.GetDataKind() != TDataKind::Children)
      Fail(std::string("children under a record whose data part cannot hold records (") +
               (parent.GetDataKind() == TDataKind::Raw ? "raw data" : "no data part") + ")",
           Where(v));
    od::array list = Check(v.get_array());
    size_t i = 0;
    for (auto item : list) {
      od::value rv = Check(std::move(item));
      TSegment seg(*this, i++);
      Record(rv, parent);
    }
  }

  void Head(od::object& o, TRecordHead& h) {
    for (auto member : o) {
      od::field f = Check(std::move(member));
      std::string_view key = Check(f.unescaped_key());
      od::value v = f.value();
      int k = 0;
      while (k < rkCount && key != kRecordKeys[k]) ++k;
      TSegment seg(*this, key);
      if (k == rkCount) Fail("unknown key " + Quoted(key), Where(v));
      if (h.Seen[static_cast<size_t>(k)]) Fail("key " + Quoted(key) + " appears twice", Where(v));
      h.Seen[static_cast<size_t>(k)] = true;
      switch (k) {
        case rkType: h.Type = GetText(v); break;
        case rkName: h.Name = GetBytes(v, ""); break;
        case rkTag: h.Tag = GetInt(v, INT32_MIN, INT32_MAX, "tag"); break;
        case rkFlags: h.Flags = GetHex32(v); break;
        case rkOwnFlags: h.OwnFlags = GetHex32(v); break;
        case rkOptions: h.Options = GetInt(v, INT32_MIN, INT32_MAX, "options"); break;
        case rkCreateTime: h.CreateTime = GetFloat<double>(v, false); break;
        case rkChangeTime: h.ChangeTime = GetFloat<double>(v, false); break;
        // Readable only: never read back, but compared with the times.
        case rkCreated:
          h.CreatedAt = Where(v);
          h.Created = GetText(v);
          break;
        case rkChanged:
          h.ChangedAt = Where(v);
          h.Changed = GetText(v);
          break;
        case rkDataLen: h.DataLen = GetInt(v, INT32_MIN, INT32_MAX, "dataLen"); break;
        default: break;  // fields, data, children: read once the record exists
      }
    }
  }

  void Record(od::value& v, TNVObj& parent) {
    od::json_type t = TypeOf(v);
    if (t != od::json_type::object) WrongType(v, t, "a record object", "");
    TRecordHead h;
    h.Start = Where(v);
    od::object o = Check(v.get_object());
    Head(o, h);
    for (int k : {rkType, rkName, rkTag, rkFlags, rkOptions, rkCreateTime, rkChangeTime, rkFields})
      if (!h.Seen[static_cast<size_t>(k)]) Fail(std::string("missing key \"") + kRecordKeys[k] + "\"", h.Start);
    // The type code is the identifier's text exactly (no padding bytes).
    TRecID id = h.Type.size() <= 4 ? StrToRecID(h.Type) : 0;
    const TNVRecordClass* cls = id != 0 && RecIDToStr(id) == h.Type ? FindRecordClass(id) : nullptr;
    if (!cls) {
      TSegment seg(*this, "type");
      Fail("unknown record type " + Quoted(h.Type), h.Start);
    }
    if (parent.Depth() + 1 > kMaxNesting)
      Fail("records nest deeper than " + std::to_string(kMaxNesting) + " levels", h.Start);

    TUpdateBracket bracket(&parent);
    FOpen.Push(&parent, cls->RecID, -1, 0);
    TNVObj* r = nullptr;
    Library([&] { r = parent.CreateChild(cls->RecID); }, h.Start, "");
    FOpen.Created(r);
    {
      TUpdateBracket recordBracket(r);
      Header(*r, h);
      Check(o.reset());
      {
        od::value fv = Check(o.find_field_unordered("fields"));
        TSegment seg(*this, "fields");
        Fields(fv, *r);
      }
      if (FWarnings) {  // named: after the fields
        Disagreeing(h, rkCreated, rkCreateTime, h.Created, h.CreatedAt, h.CreateTime);
        Disagreeing(h, rkChanged, rkChangeTime, h.Changed, h.ChangedAt, h.ChangeTime);
      }
      if (h.Seen[rkData]) {
        Check(o.reset());
        od::value dv = Check(o.find_field_unordered("data"));
        TSegment seg(*this, "data");
        Data(dv, *r);
      }
      if (h.Seen[rkChildren]) {
        Check(o.reset());
        od::value cv = Check(o.find_field_unordered("children"));
        TSegment seg(*this, "children");
        Records(cv, *r);
      }
    }
    parent.PlaceChildByKey(r);
    FOpen.Pop();
  }

  // A readable time that an edit made disagree with the time it is written
  // from: the time counts, so the one who edited hears of it.
  void Disagreeing(const TRecordHead& h, int dateKey, int timeKey, const std::string& date, const char* at,
                   double t) {
    if (!h.Seen[static_cast<size_t>(dateKey)]) return;
    std::string expected = JsonDateText(t);
    if (date == expected) return;
    std::string time;
    AppendJsonDouble(time, t);
    TSegment seg(*this, kRecordKeys[dateKey]);
    TErrorPlace place;
    FWarnings->push_back(Located(Quoted(date) + " disagrees with " + kRecordKeys[timeKey] + " " + time +
                                     (expected.empty() ? std::string() : " (" + expected + ")") + "; only " +
                                     kRecordKeys[timeKey] + " is read",
                                 at, "", place));
  }

  // Runs a call into the record library; its errors become faults at the
  // place being read.
  template <class F>
  void Library(F body, const char* at, const std::string& field) {
    try {
      body();
    } catch (const EJsonError&) {
      throw;
    } catch (const Exception& e) {
      Fail(e.Message(), at, field);
    }
  }

  void Header(TNVObj& r, const TRecordHead& h) {
    const TPropList& props = r.GetPropList();
    bool ownFlags = props.Count() > 2 && props[2].Type == TFieldType::OwnFlags;
    if (ownFlags != h.Seen[rkOwnFlags]) {
      if (ownFlags) Fail("missing key \"ownFlags\"", h.Start);
      TSegment seg(*this, "ownFlags");
      Fail("a record of type " + RecIDToStr(r.GetRecID()) + " has no own flags", h.Start);
    }
    Library([&] {
      r.SetFlagsWord(h.Flags);
      r.SetCreateTime(h.CreateTime);
      r.SetChangeTime(h.ChangeTime);
      r.SetOptions(static_cast<int32_t>(h.Options));
    }, h.Start, "");
    if (h.Seen[rkDataLen]) {
      // Only a record without a data part keeps the DataLen it was given;
      // the others get theirs from what the data part holds.
      TSegment seg(*this, "dataLen");
      if (r.GetDataKind() != TDataKind::None)
        Fail("dataLen is kept only for a record without a data part", h.Start);
      Library([&] { r.SetHeaderWord(hoDataLen, static_cast<int32_t>(h.DataLen)); }, h.Start, "");
    }
    {
      TSegment seg(*this, "name");
      Library([&] { r.SetName(h.Name); }, h.Start, "");
    }
    r.SetTag(static_cast<int32_t>(h.Tag));
    if (ownFlags) Library([&] { r.SetOrdProp(props[2], h.OwnFlags); }, h.Start, "Flags");
  }

  // The index of a stored field by name; -1 for none.
  static int FieldIndex(const TPropList& props, std::string_view name) {
    int i = props.IndexOf(name);
    if (i >= FirstFieldIndex || i < 0) {
      if (i >= 0 && props[i].Type == TFieldType::Event) return -1;
      return i;
    }
    // A field that has the name of a common property.
    for (i = FirstFieldIndex; i < props.Count(); ++i)
      if (props[i].Name == name && props[i].Type != TFieldType::Event) return i;
    return -1;
  }

  void Fields(od::value& v, TNVObj& r) {
    od::json_type t = TypeOf(v);
    if (t != od::json_type::object) WrongType(v, t, "an object of fields", "");
    const char* start = Where(v);
    const TPropList& props = r.GetPropList();
    std::vector<TFieldValue> values(static_cast<size_t>(props.Count()));
    od::object o = Check(v.get_object());
    for (auto member : o) {
      od::field f = Check(std::move(member));
      std::string_view key = Check(f.unescaped_key());
      od::value fv = f.value();
      TSegment seg(*this, key);
      int i = FieldIndex(props, key);
      if (i < 0) Fail("unknown field " + Quoted(key) + " of type " + RecIDToStr(r.GetRecID()), Where(fv));
      TFieldValue& out = values[static_cast<size_t>(i)];
      const TNVPropInfo& p = props[i];
      if (out.Seen) Fail("field " + Quoted(key) + " appears twice", Where(fv), p.Name);
      out.Seen = true;
      Value(fv, p, out);
    }
    const std::vector<TNVField>& table = r.Desc()->FieldTable();
    for (const TNVField& f : table)
      if (f.HasValue() && !values[static_cast<size_t>(f.PropIndex)].Seen)
        Fail("missing field \"" + f.Name() + "\"", start);
    // Set in property order, as a binary file's fields are.
    for (const TNVField& f : table) {
      const TNVPropInfo& p = *f.Prop;
      const TFieldValue& fv = values[static_cast<size_t>(f.PropIndex)];
      TSegment seg(*this, p.Name);
      Library([&] {
        switch (p.Type) {
          case TFieldType::Integer:
          case TFieldType::OwnFlags:
          case TFieldType::Boolean:
          case TFieldType::Enum: r.SetOrdProp(p, fv.Ord); break;
          case TFieldType::Single: r.SetFloatProp(p, fv.Single); break;
          case TFieldType::Double:
          case TFieldType::DateTime: r.SetFloatProp(p, fv.Double); break;
          case TFieldType::ShortStr:
          case TFieldType::LongStr: r.SetStrProp(p, fv.Text); break;
          case TFieldType::Event: break;
        }
      }, start, p.Name);
      Kept(r, p, fv);
    }
  }

  // A number is set as written or refused: a field keeps its value for NaN,
  // and for -0 where it holds 0, which would leave the record holding
  // another value than the document.
  void Kept(TNVObj& r, const TNVPropInfo& p, const TFieldValue& fv) {
    if (p.Kind() != TValueKind::Float) return;
    bool kept;
    long double now = r.GetFloatProp(p);
    if (p.Type == TFieldType::Single)
      kept = std::bit_cast<uint32_t>(static_cast<float>(now)) == std::bit_cast<uint32_t>(fv.Single);
    else if (p.Type == TFieldType::Double || p.Type == TFieldType::DateTime)
      kept = std::bit_cast<uint64_t>(static_cast<double>(now)) == std::bit_cast<uint64_t>(fv.Double);
    else
      return;
    if (kept) return;
    std::string held;
    if (p.Type == TFieldType::Single)
      AppendJsonSingle(held, static_cast<float>(now));
    else
      AppendJsonDouble(held, static_cast<double>(now));
    Fail(std::string(fv.Token) + " is a value the field does not keep: it would stay " + held +
             " (a field keeps its value for NaN, and for -0 where it holds 0)",
         fv.At, p.Name);
  }

  // One field's value, checked against the field's type.
  void Value(od::value& v, const TNVPropInfo& p, TFieldValue& out) {
    const std::string& name = p.Name;
    switch (p.Type) {
      case TFieldType::Integer: out.Ord = GetInt(v, INT32_MIN, INT32_MAX, "Integer", name); break;
      case TFieldType::OwnFlags: out.Ord = GetHex32(v, name); break;
      case TFieldType::Boolean:
      case TFieldType::Enum: {
        od::json_type t = TypeOf(v);
        if (t == od::json_type::number) {
          out.Ord = GetInt(v, 0, 255, "an ordinal", name);
        } else if (p.Type == TFieldType::Boolean && t == od::json_type::boolean) {
          out.Ord = Check(v.get_bool()) ? 1 : 0;
        } else if (p.Type == TFieldType::Enum && t == od::json_type::string) {
          const char* at = Where(v);
          std::string_view s = Check(v.get_string());
          int k = 0, n = p.EnumType ? p.EnumType->Count : 0;
          while (k < n && s != p.EnumType->Names[k]) ++k;
          if (k == n)
            Fail(Quoted(s) + " is no identifier of " + (p.EnumType ? p.EnumType->TypeName : "the enumeration"), at, name);
          out.Ord = k;
        } else {
          WrongType(v, t, p.Type == TFieldType::Boolean ? "true, false or an ordinal" : "an identifier or an ordinal", name);
        }
        break;
      }
      case TFieldType::Single:
        out.At = Where(v), out.Token = Token(v);
        out.Single = GetFloat<float>(v, true, name);
        break;
      case TFieldType::Double:
      case TFieldType::DateTime:
        out.At = Where(v), out.Token = Token(v);
        out.Double = GetFloat<double>(v, false, name);
        break;
      case TFieldType::ShortStr: {
        const char* at = Where(v);
        out.Text = GetBytes(v, name);
        size_t max = std::min<size_t>(kShortTextMax, static_cast<size_t>(p.MaxLength));
        if (out.Text.size() > max)
          Fail("a text of " + std::to_string(out.Text.size()) + " characters is longer than the field's " + std::to_string(max), at, name);
        break;
      }
      case TFieldType::LongStr:
        out.Text = GetBytes(v, name);
        if (out.Text.size() > static_cast<size_t>(INT32_MAX)) Fail("the text is longer than 2 GiB", Where(v), name);
        break;
      case TFieldType::Event: break;
    }
  }

  void Data(od::value& v, TNVObj& r) {
    if (r.GetDataKind() != TDataKind::Raw)
      Fail(std::string("raw data under a record whose data part is not raw (") +
               (r.GetDataKind() == TDataKind::Children ? "it holds records" : "it has none") + ")",
           Where(v));
    const char* at = Where(v);
    // Base64 holds no escapes: its characters are decoded where they stand
    // in the document, not first copied out (a raw data part may be large).
    std::string_view text = Token(v);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
        text.find('\\') == std::string_view::npos) {
      text = text.substr(1, text.size() - 2);
    } else {
      text = GetText(v);
    }
    if (text.empty()) return;
    if (text.size() / 4 * 3 > static_cast<size_t>(INT32_MAX)) Fail("raw data longer than 2 GiB", at);
    std::string piece;
    piece.reserve(kBase64Piece / 4 * 3);
    TStream* ds = nullptr;
    Library([&] { ds = &r.GetDataStream(); ds->SetPosition(0); ds->SetSize(0); }, at, "");
    for (size_t off = 0; off < text.size(); off += kBase64Piece) {
      std::string_view part = text.substr(off, kBase64Piece);
      piece.clear();
      size_t bad = 0;
      if (!DecodeBase64(part, off + part.size() == text.size(), piece, bad))
        Fail("invalid base64 at character " + std::to_string(off + bad + 1) + " of the data", at);
      Library([&] { ds->WriteBuffer(piece.data(), static_cast<int64_t>(piece.size())); }, at, "");
    }
    ds->SetPosition(0);
  }

  sj::padded_string FText;
  od::parser FParser;
  mutable od::document FDoc;
  bool FStarted = false;
  std::vector<std::string>* FWarnings;
  std::vector<std::string> FPointer;
  TNVOpenRecords FOpen;
};

}  // namespace

void LoadJson(TNVObj& root, std::string_view text, std::vector<std::string>* warnings) {
  root.ClearChildren();
  {
    TUpdateBracket bracket(&root);
    TJsonReader(text, warnings).Read(root);
  }
  root.SetModified(false);
}

void LoadJsonStream(TNVObj& root, TStream& in, std::vector<std::string>* warnings) {
  // Read straight into the parser's padded buffer: no second copy of a
  // large document.
  int64_t size = in.Remaining();
  sj::padded_string text(static_cast<size_t>(size));
  in.ReadBuffer(text.data(), size);
  root.ClearChildren();
  {
    TUpdateBracket bracket(&root);
    TJsonReader(std::move(text), warnings).Read(root);
  }
  root.SetModified(false);
}

void LoadJsonFile(TNVObj& root, const std::string& name, std::vector<std::string>* warnings) {
  try {
    TFileStream in(name, fmOpenRead);
    LoadJsonStream(root, in, warnings);
    root.SetFileName(name);
  } catch (Exception& e) {
    if (e.Place().File.empty()) e.Place().File = name;
    throw;
  }
}

}  // namespace nv
