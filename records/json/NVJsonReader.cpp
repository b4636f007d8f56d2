// LoadJson: the document is read with simdjson's On Demand parser straight
// from the text (no document tree is built), and every value is checked
// before the records' own setters take it.
//
// A record object is gone through twice: once for its keys and scalar
// values, then its "fields", "data" and "children" are looked up again, so
// the keys may stand in any order.
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "records/codec/PropUtl.h"
#include "records/core/NVObjPath.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVAscCarry.h"
#include "records/io/NVConvert.h"
#include "records/io/NVIOState.h"
#include "records/io/NVRecordImage.h"
#include "records/json/NVJson.h"
#include "records/json/NVJsonSyntax.h"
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
std::string Quoted(std::string_view s) { return JsonQuoted(s); }

// The keys of a record object.
enum TRecordKey : int {
  rkType, rkName, rkTag, rkFlags, rkOwnFlags, rkOptions, rkCreateTime, rkCreated,
  rkChangeTime, rkChanged, rkDataLen, rkFields, rkData, rkChildren, rkCount
};
constexpr std::string_view kRecordKeys[rkCount] = {"type",    "name",       "tag",     "flags",   "ownFlags",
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
  // Record by record: keys may follow the data or children, not yet read.
  bool KeysMayFollow = false;
};

// A field's value, checked, until it is set.
struct TCheckedValue {
  bool Seen = false;
  int64_t Ord = 0;
  float Single = 0;
  double Double = 0;
  std::string Text;
  const char* At = nullptr;  // where the value stands, and its token
  std::string_view Token;
};

// Thrown where reading record by record cannot give what reading the whole
// document gives: the whole document is read instead.
struct TReadWhole {};

// Where a record's header words and fields go: the record object, by its
// setters, or (TImageTarget) a record image, by the view's rules, which are
// the setters'. The checks and the order the values are set in are the
// reader's, one for both. What an image cannot hold (a name, a tag, a
// DataLen of a record without a data part) throws TNVNeedsObject: the
// object is made after all.
struct TObjectTarget {
  TNVObj& R;
  const TPropList& Props() const { return R.GetPropList(); }
  const std::vector<TNVField>& Table() const { return R.Desc()->FieldTable(); }
  TRecID RecID() const { return R.GetRecID(); }
  TDataKind DataKind() const { return R.GetDataKind(); }
  void Head(uint32_t flags, double created, double changed, int32_t options) {
    R.SetFlagsWord(flags);
    R.SetCreateTime(created);
    R.SetChangeTime(changed);
    R.SetOptions(options);
  }
  void DataLen(int32_t v) { R.SetHeaderWord(hoDataLen, v); }
  void NameTag(const std::string& name, int32_t tag) {
    R.SetName(name);
    R.SetTag(tag);
  }
  void Ord(const TNVPropInfo& p, int64_t v) { R.SetOrdProp(p, v); }
  void Float(const TNVPropInfo& p, long double v) { R.SetFloatProp(p, v); }
  void Text(const TNVPropInfo& p, const std::string& v) { R.SetStrProp(p, v); }
  long double GetFloat(const TNVPropInfo& p) const { return R.GetFloatProp(p); }
};

struct TImageTarget {
  TNVRecordImage& Im;
  const TPropList& Props() const { return Im.Class().Props(); }
  const std::vector<TNVField>& Table() const { return Im.Class().Desc->FieldTable(); }
  TRecID RecID() const { return Im.Class().RecID; }
  TDataKind DataKind() const { return Im.DataKind(); }
  void Head(uint32_t flags, double created, double changed, int32_t options) {
    Im.WriteI32(hoFlags, static_cast<int32_t>(flags));
    Im.WriteF64(hoCreateTime, created);
    Im.WriteF64(hoChangeTime, changed);
    Im.WriteI32(hoOptions, options);
  }
  [[noreturn]] void DataLen(int32_t) { throw TNVNeedsObject{}; }
  void NameTag(const std::string& name, int32_t tag) {
    if (!name.empty() || tag != 0) throw TNVNeedsObject{};
  }
  void Ord(const TNVPropInfo& p, int64_t v) { Im.Ord(p, v); }
  void Float(const TNVPropInfo& p, long double v) { Im.Float(p, v); }
  void Text(const TNVPropInfo& p, const std::string& v) { Im.Text(p, v); }
  long double GetFloat(const TNVPropInfo& p) const { return Im.Float(p); }
};

bool IsJsonSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes that matter when going over a value for its end: outside texts
// (kStructure) and inside them (kInText).
enum : uint8_t { kStructure = 1, kInText = 2 };
constexpr auto kByteRole = [] {
  std::array<uint8_t, 256> role{};
  for (unsigned char c : {'"', '{', '}', '[', ']'}) role[c] |= kStructure;
  for (unsigned char c : {'"', '\\'}) role[c] |= kInText;
  return role;
}();

// The first byte in [q, e) with the role (kStructure or kInText); e for none.
// Sixteen bytes at a time where the machine has the instructions for it:
// the scanner goes over every byte of the records.
template <uint8_t kRole>
const char* FindRole(const char* q, const char* e) {
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
  const __m128i openList = _mm_set1_epi8('['), closeList = _mm_set1_epi8(']');
  while (e - q >= 16) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i hit = _mm_cmpeq_epi8(b, quote);
    if constexpr (kRole == kStructure) {
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(b, open), _mm_cmpeq_epi8(b, close)));
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(b, openList), _mm_cmpeq_epi8(b, closeList)));
    } else {
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, backslash));
    }
    if (int mask = _mm_movemask_epi8(hit)) return q + std::countr_zero(static_cast<unsigned>(mask));
    q += 16;
  }
#endif
  while (q < e && !(kByteRole[static_cast<uint8_t>(*q)] & kRole)) ++q;
  return q;
}

// The first byte in [q, e) that is no white space; e for none.
inline const char* SkipJsonSpace(const char* q, const char* e) {
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(' '), nl = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r');
  // Most white space is a line's end and its indent: the first byte tells.
  while (e - q >= 16 && IsJsonSpace(static_cast<uint8_t>(*q))) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i white = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, space), _mm_cmpeq_epi8(b, nl)),
                                 _mm_or_si128(_mm_cmpeq_epi8(b, tab), _mm_cmpeq_epi8(b, cr)));
    unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(white)) & 0xFFFFu;
    if (other) return q + std::countr_zero(other);
    q += 16;
  }
#endif
  while (q < e && IsJsonSpace(static_cast<uint8_t>(*q))) ++q;
  return q;
}

// A window on a document read in blocks: bytes are named by their offset in
// the document; those before the kept offset may be let go.
class TJsonWindow {
 public:
  static constexpr size_t kBlock = 1 << 20;

  explicit TJsonWindow(TStream& in) : FIn(in), FStart(in.GetPosition()) {}

  // The byte at off (not before the kept offset), reading on as needed; -1
  // past the end of the document.
  int At(int64_t off) {
    if (off < FOffset + static_cast<int64_t>(FEnd)) [[likely]]
      return static_cast<uint8_t>(FBuf[static_cast<size_t>(off - FOffset)]);
    while (off >= FOffset + static_cast<int64_t>(FEnd))
      if (!More()) return -1;
    return static_cast<uint8_t>(FBuf[static_cast<size_t>(off - FOffset)]);
  }
  // The bytes read from off on ([b, e), at least one); false past the end.
  bool Span(int64_t off, const char*& b, const char*& e) {
    if (At(off) < 0) return false;
    b = FBuf.data() + (off - FOffset);
    e = FBuf.data() + FEnd;
    return true;
  }
  // Bytes from off up to the end of what is read.
  char* Ptr(int64_t off) { return FBuf.data() + (off - FOffset); }
  size_t Available(int64_t off) const { return FEnd - static_cast<size_t>(off - FOffset); }
  int64_t Offset(const char* p) const { return FOffset + (p - FBuf.data()); }
  bool Holds(const char* p) const { return !FBuf.empty() && p >= FBuf.data() && p <= FBuf.data() + FEnd; }
  void Keep(int64_t off) { FKeep = off; }

  // Reads the next block (letting go of what is not kept); false at the end.
  bool More() {
    if (FEof) return false;
    size_t drop = static_cast<size_t>(FKeep - FOffset);
    if (drop > 0 && drop >= FEnd / 2) {
      CountLines(FBuf.data(), drop);
      std::memmove(FBuf.data(), FBuf.data() + drop, FEnd - drop);
      FEnd -= drop;
      FOffset += static_cast<int64_t>(drop);
    }
    // Room for a block, and the padding the parser reads past a document.
    if (FBuf.size() < FEnd + kBlock + sj::SIMDJSON_PADDING) FBuf.resize(FEnd + kBlock + sj::SIMDJSON_PADDING);
    int64_t n = FIn.Read(FBuf.data() + FEnd, static_cast<int64_t>(kBlock));
    if (n <= 0) {
      FEof = true;
      return false;
    }
    FEnd += static_cast<size_t>(n);
    return true;
  }

  // Line and column (from 1, in bytes) of an offset.
  void LineColumn(int64_t off, int64_t& line, int64_t& column) {
    if (off < FOffset || off > FOffset + static_cast<int64_t>(FEnd)) {
      // Not in the window: counted from the start of the document.
      int64_t pos = FIn.GetPosition();
      FIn.SetPosition(FStart);
      line = 1;
      int64_t lineStart = 0, at = 0;
      std::vector<char> block(kBlock);
      while (at < off) {
        int64_t n = FIn.Read(block.data(), std::min<int64_t>(static_cast<int64_t>(kBlock), off - at));
        if (n <= 0) break;
        for (int64_t i = 0; i < n; ++i)
          if (block[static_cast<size_t>(i)] == '\n') ++line, lineStart = at + i + 1;
        at += n;
      }
      FIn.SetPosition(pos);
      column = off - lineStart + 1;
      return;
    }
    line = FLine;
    int64_t lineStart = FLineStart;
    size_t end = std::min(static_cast<size_t>(off - FOffset), FEnd);
    for (size_t i = 0; i < end; ++i)
      if (FBuf[i] == '\n') ++line, lineStart = FOffset + static_cast<int64_t>(i) + 1;
    column = off - lineStart + 1;
  }

  TStream& Stream() { return FIn; }
  int64_t Start() const { return FStart; }

 private:
  // The lines in the n bytes at b, the first of the window, let go of.
  void CountLines(const char* b, size_t n) {
    size_t i = 0, last = SIZE_MAX;  // after the last line end
#ifdef __SSE2__
    const __m128i nl = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
      unsigned m = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), nl)));
      if (m) {
        for (unsigned k = m; k; k &= k - 1) ++FLine;  // mostly one line end, or none
        last = i + 16 - static_cast<size_t>(std::countl_zero(m << 16));
      }
    }
#endif
    for (; i < n; ++i)
      if (b[i] == '\n') ++FLine, last = i + 1;
    if (last != SIZE_MAX) FLineStart = FOffset + static_cast<int64_t>(last);
  }

  TStream& FIn;
  int64_t FStart;          // the stream's position where the document starts
  std::vector<char> FBuf;
  size_t FEnd = 0;         // bytes read into FBuf
  int64_t FOffset = 0;     // the offset of FBuf[0] in the document
  int64_t FKeep = 0;
  bool FEof = false;
  int64_t FLine = 1, FLineStart = 0;  // the line of FBuf[0] and where it starts
};

class TJsonReader {
 public:
  explicit TJsonReader(std::string_view text, std::vector<std::string>* warnings)
      : FText(text.data(), text.size()), FWarnings(warnings) {}
  explicit TJsonReader(sj::padded_string&& text, std::vector<std::string>* warnings)
      : FText(std::move(text)), FWarnings(warnings) {}
  // Record by record from a stream: each record handed to sink as it is read.
  TJsonReader(TJsonWindow& window, TNVRecordSink& sink, std::vector<std::string>* warnings)
      : FWarnings(warnings), FWin(&window), FSink(&sink) {}

  // A document with a syntax error anywhere is refused for its first one,
  // before any other fault it may have.
  void Read(TNVObj& root) {
    try {
      ReadDocument(root);
    } catch (const EJsonError&) {
      TJsonSyntax syntax = CheckJsonSyntax(std::string_view(FText.data(), FText.size()), ByteOrderMark());
      if (!syntax.Ok()) SyntaxFirst(syntax);
      throw;
    }
  }

  // Record by record. Where the document's order or a fault needs the whole
  // document to tell what reading it gives, throws TReadWhole.
  void ReadStream(TNVObj& root) {
    try {
      StreamDocument(root);
    } catch (const EJsonError&) {
      AfterFault(kFault);
      throw;
    } catch (const TReadWhole&) {
      AfterFault(kWhole);
      throw;
    }
  }

 private:
  size_t ByteOrderMark() const {
    return std::string_view(FText.data(), FText.size()).starts_with("\xEF\xBB\xBF") ? 3 : 0;
  }

  void ReadDocument(TNVObj& root) {
    // A byte-order mark, as editors on Windows write one, is no part of the
    // document; lines and columns still count it.
    size_t skip = ByteOrderMark();
    size_t len = FText.size() - skip;
    Check(FParser.iterate(FText.data() + skip, len, len + sj::SIMDJSON_PADDING).get(FDoc));
    FStarted = true;
    od::json_type t = Check(FDoc.type());
    if (t != od::json_type::object) Fail("the document is " + std::string(JsonTypeName(t)) + ", not an object", FText.data());
    od::object top = Check(FDoc.get_object());
    std::bitset<3> seen;
    TopMembers(top, seen);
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

  // The members of the top object up to "records" (all of them when reading
  // the whole document).
  void TopMembers(od::object& top, std::bitset<3>& seen) {
    std::string_view format;
    int64_t version = 0;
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
  }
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

  // The offset in the document of a place in the text being parsed.
  int64_t Offset(const char* at) const {
    if (!at) return -1;
    if (FWin) return FWin->Offset(at);
    return std::min<int64_t>(at - FText.data(), static_cast<int64_t>(FText.size()));
  }

  // Line and column (from 1, in bytes) of an offset in the document.
  void LineColumn(int64_t at, int64_t& line, int64_t& column) const {
    if (FWin) {
      FWin->LineColumn(at, line, column);
      return;
    }
    size_t off = static_cast<size_t>(at);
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
    FailAt(what, Offset(at), field);
  }
  [[noreturn]] void FailAt(const std::string& what, int64_t at, const std::string& field = std::string()) const {
    TErrorPlace place;
    EJsonError err(Located(what, at, field, place));
    err.Place().Line = place.Line;
    err.Place().RecordPath = place.RecordPath;
    throw err;
  }

  // "JSON line L, column C, POINTER (record PATH, field F): what", and the
  // line and record path in place.
  std::string Located(const std::string& what, int64_t at, const std::string& field, TErrorPlace& place) const {
    std::string where;
    int64_t line = 0, column = 0;
    if (at >= 0) {
      LineColumn(at, line, column);
      where = "line " + std::to_string(line) + ", column " + std::to_string(column);
    }
    std::string pointer = Pointer();
    if (!pointer.empty()) where += (where.empty() ? "" : ", ") + pointer;
    std::string path = RecordPath();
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
    // Record by record, a document that is no JSON is told as reading all
    // of it tells.
    if (FWin) throw TReadWhole{};
    std::string_view text(FText.data(), FText.size());
    if (code == sj::UTF8_ERROR) {
      size_t bad = InvalidUtf8At(text);
      if (bad != std::string_view::npos) Fail(NoUtf8(static_cast<uint8_t>(text[bad])), text.data() + bad);
    }
    // A document cut short: the place is where it ends, not where reading
    // it began.
    const char* at = nullptr;
    if (code == sj::INCOMPLETE_ARRAY_OR_OBJECT || code == sj::UNCLOSED_STRING) {
      size_t end = text.size();
      while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
      Fail(EndsHere(code), text.data() + end);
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
    ChildrenHere(parent, Offset(Where(v)));
    od::array list = Check(v.get_array());
    size_t i = 0;
    for (auto item : list) {
      od::value rv = Check(std::move(item));
      TSegment seg(*this, i++);
      Record(rv, parent);
    }
  }

  void Head(od::object& o, TRecordHead& h) {
    int next = 0;
    for (auto member : o) {
      od::field f = Check(std::move(member));
      std::string_view key = Check(f.unescaped_key());
      od::value v = f.value();
      // The keys mostly stand in the writer's order: the one after the
      // last is tried first.
      int k = next;
      if (k >= rkCount || key != kRecordKeys[k])
        for (k = 0; k < rkCount && key != kRecordKeys[k];) ++k;
      next = k + 1;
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
    const char* start = Where(v);
    od::object o = Check(v.get_object());
    RecordObject(o, start, parent, -1, 0);
  }

  // A record object. Record by record, o holds the members before the data
  // or children (tailKey, their value at tailAt; -1 for none), which follow
  // in the document.
  void RecordObject(od::object& o, const char* start, TNVObj& parent, int tailKey, int64_t tailAt) {
    TRecordHead h;
    h.Start = start;
    Head(o, h);
    if (tailKey >= 0) h.Seen[static_cast<size_t>(tailKey)] = true;
    h.KeysMayFollow = tailKey >= 0;
    for (int k : {rkType, rkName, rkTag, rkFlags, rkOptions, rkCreateTime, rkChangeTime, rkFields})
      if (!h.Seen[static_cast<size_t>(k)]) {
        // Record by record, the key may follow the data or children.
        if (h.KeysMayFollow) throw TReadWhole{};
        Fail("missing key \"" + std::string(kRecordKeys[k]) + "\"", h.Start);
      }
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
    PushRecord(cls->RecID);
    if (FWin && tailKey < 0 && ReadImage(o, h, cls->RecID)) {
      std::string name;
      if (FImage.GetName(name))
        FCounts[FPath.size() - 1].Named(cls->RecID, name);
      else
        FCounts[FPath.size() - 1].NameUnknown(cls->RecID);
      FPath.pop_back();
      return;
    }
    TNVObj* r = nullptr;
    Library([&] { r = parent.CreateChild(cls->RecID); }, h.Start, "");
    {
      TUpdateBracket recordBracket(r);
      TObjectTarget target{*r};
      Header(target, h);
      Check(o.reset());
      {
        od::value fv = Check(o.find_field_unordered("fields"));
        TSegment seg(*this, "fields");
        Fields(fv, target);
      }
      // Named in places from here on: a fault of its header or fields names
      // the record by its type and number whichever field it is in (its name
      // may be a field not read yet), as a record read as an image is named.
      FPath.back().Rec = r;
      if (FWarnings) {  // named: after the fields
        Disagreeing(h, rkCreated, rkCreateTime, h.Created, h.CreatedAt, h.CreateTime);
        Disagreeing(h, rkChanged, rkChangeTime, h.Changed, h.ChangedAt, h.ChangeTime);
      }
      if (FWin) {
        RestoreCut();
        FSink->RecordStarted(*r);
        if (tailKey == rkData) {
          TSegment seg(*this, "data");
          StreamData(*r, tailAt);
        } else if (tailKey == rkChildren) {
          TSegment seg(*this, "children");
          if (FWin->At(tailAt) != '[') throw TReadWhole{};
          ChildrenHere(*r, tailAt);
          StreamRecords(*r, tailAt);
        }
      } else {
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
    }
    parent.PlaceChildByKey(r);
    FCounts[FPath.size() - 1].Named(cls->RecID, RecordName(*r));
    FPath.pop_back();
    if (FSink) FSink->RecordEnded(*r);  // which may let go of r
  }

  // A record without data or children, as an image where the sink takes
  // one: its header and fields set by the checks and rules the object's
  // are set by (Header, Fields). A record the image cannot give as its
  // object gives it (a name, a tag, a record named by its first field,
  // data kept in a file, a dataLen, a value or key refused: the object
  // tells the fault and its place), is read again as its object: false.
  bool ReadImage(od::object& o, const TRecordHead& h, TRecID id) {
    if (h.Flags & (ofNamed | ofDataInFile)) return false;
    const TNVImageClass* c = FSink->ImageClassFor(id);
    if (!c) return false;
    FImage.Reset(*c);
    FImage.SetHeaderWord(hoRecID, static_cast<int32_t>(id));
    TImageTarget target{FImage};
    try {
      Header(target, h);
      Check(o.reset());
      od::value fv = Check(o.find_field_unordered("fields"));
      TSegment seg(*this, "fields");
      Fields(fv, target);
    } catch (const TNVNeedsObject&) {
      return false;
    } catch (const EJsonError&) {
      return false;
    }
    if (FWarnings) {
      Disagreeing(h, rkCreated, rkCreateTime, h.Created, h.CreatedAt, h.CreateTime);
      Disagreeing(h, rkChanged, rkChangeTime, h.Changed, h.ChangedAt, h.ChangeTime);
    }
    RestoreCut();
    FSink->ImageStarted(FImage);
    FSink->ImageEnded(FImage);
    return true;
  }

  // The records open where reading is: for the record path of a place.
  void PushRecord(TRecID id) {
    size_t d = FPath.size();
    if (FCounts.size() < d + 2) FCounts.resize(d + 2);
    int n = FCounts[d].Next(id);
    FCounts[d + 1].Clear();
    FPath.push_back(TOpenRecord{id, nullptr, n});
  }

  // NVA "Std 1" > NVM > NVPR #3: each record by its name, or its number
  // among the siblings of its type read so far, or both where an earlier
  // sibling had its name. (A record read as an image always has a name it
  // can tell: those named otherwise are read as objects.)
  std::string RecordPath() const {
    std::string path;
    for (size_t d = 0; d < FPath.size(); ++d) {
      const TOpenRecord& o = FPath[d];
      if (!path.empty()) path += " > ";
      const std::string name = o.Rec ? RecordName(*o.Rec) : std::string();
      path += RecordPathStep(o.ID, name, o.Number, FCounts[d].Repeats(o.ID, name));
    }
    return path;
  }

  // Children where the record's data part holds none.
  void ChildrenHere(TNVObj& parent, int64_t at) {
    if (parent.GetDataKind() != TDataKind::Children)
      FailAt(std::string("children under a record whose data part cannot hold records (") +
                 (parent.GetDataKind() == TDataKind::Raw ? "raw data" : "no data part") + ")",
             at);
  }

  // A readable time that an edit made disagree with the time it is written
  // from: the time counts, so the one who edited hears of it.
  void Disagreeing(const TRecordHead& h, int dateKey, int timeKey, const std::string& date, const char* at,
                   double t) {
    if (!h.Seen[static_cast<size_t>(dateKey)]) return;
    // The records of a file mostly share their times: the last text made is
    // kept.
    if (!FDateKnown || std::bit_cast<uint64_t>(FDateOf) != std::bit_cast<uint64_t>(t)) {
      FDateText = JsonDateText(t);
      FDateOf = t;
      FDateKnown = true;
    }
    const std::string& expected = FDateText;
    if (date == expected) return;
    std::string time;
    AppendJsonDouble(time, t);
    TSegment seg(*this, kRecordKeys[dateKey]);
    TErrorPlace place;
    FWarnings->push_back(Located(Quoted(date) + " disagrees with " + std::string(kRecordKeys[timeKey]) + " " + time +
                                     (expected.empty() ? std::string() : " (" + expected + ")") + "; only " +
                                     std::string(kRecordKeys[timeKey]) + " is read",
                                 Offset(at), "", place));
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

  template <class T>
  void Header(T& r, const TRecordHead& h) {
    const TPropList& props = r.Props();
    bool ownFlags = props.Count() > 2 && props[2].Type == TFieldType::OwnFlags;
    if (ownFlags != h.Seen[rkOwnFlags]) {
      if (ownFlags) {
        if (h.KeysMayFollow) throw TReadWhole{};
        Fail("missing key \"ownFlags\"", h.Start);
      }
      TSegment seg(*this, "ownFlags");
      Fail("a record of type " + RecIDToStr(r.RecID()) + " has no own flags", h.Start);
    }
    Library([&] { r.Head(h.Flags, h.CreateTime, h.ChangeTime, static_cast<int32_t>(h.Options)); }, h.Start, "");
    if (h.Seen[rkDataLen]) {
      // Only a record without a data part keeps the DataLen it was given;
      // the others get theirs from what the data part holds.
      TSegment seg(*this, "dataLen");
      if (r.DataKind() != TDataKind::None)
        Fail("dataLen is kept only for a record without a data part", h.Start);
      Library([&] { r.DataLen(static_cast<int32_t>(h.DataLen)); }, h.Start, "");
    }
    {
      TSegment seg(*this, "name");
      Library([&] { r.NameTag(h.Name, static_cast<int32_t>(h.Tag)); }, h.Start, "");
    }
    if (ownFlags) Library([&] { r.Ord(props[2], h.OwnFlags); }, h.Start, "Flags");
  }

  // The index of a stored field by name; -1 for none.
  // A document lists the fields in their order: hint is tried first.
  static int FieldIndex(const TPropList& props, std::string_view name, int hint) {
    int i = props.IndexOf(name, hint);
    if (i >= FirstFieldIndex || i < 0) {
      if (i >= 0 && props[i].Type == TFieldType::Event) return -1;
      return i;
    }
    // A field that has the name of a common property.
    for (i = FirstFieldIndex; i < props.Count(); ++i)
      if (props[i].Name == name && props[i].Type != TFieldType::Event) return i;
    return -1;
  }

  template <class T>
  void Fields(od::value& v, T& r) {
    od::json_type t = TypeOf(v);
    if (t != od::json_type::object) WrongType(v, t, "an object of fields", "");
    const char* start = Where(v);
    const TPropList& props = r.Props();
    // Kept from record to record: their texts keep their room.
    std::vector<TCheckedValue>& values = FValues;
    if (values.size() < static_cast<size_t>(props.Count())) values.resize(static_cast<size_t>(props.Count()));
    for (size_t i = 0; i < static_cast<size_t>(props.Count()); ++i) values[i].Seen = false;
    const std::vector<TNVField>& table = r.Table();
    int next = table.empty() ? -1 : table.front().PropIndex;
    od::object o = Check(v.get_object());
    for (auto member : o) {
      od::field f = Check(std::move(member));
      std::string_view key = Check(f.unescaped_key());
      od::value fv = f.value();
      TSegment seg(*this, key);
      int i = FieldIndex(props, key, next);
      next = i + 1;
      if (i < 0) Fail("unknown field " + Quoted(key) + " of type " + RecIDToStr(r.RecID()), Where(fv));
      TCheckedValue& out = values[static_cast<size_t>(i)];
      const TNVPropInfo& p = props[i];
      if (out.Seen) Fail("field " + Quoted(key) + " appears twice", Where(fv), p.Name);
      out.Seen = true;
      Value(fv, p, out);
    }
    for (const TNVField& f : table)
      if (f.HasValue() && !values[static_cast<size_t>(f.PropIndex)].Seen)
        Fail("missing field \"" + f.Name() + "\"", start);
    // Set in property order, as a binary file's fields are.
    for (const TNVField& f : table) {
      const TNVPropInfo& p = *f.Prop;
      const TCheckedValue& fv = values[static_cast<size_t>(f.PropIndex)];
      TSegment seg(*this, p.Name);
      Library([&] {
        switch (p.Type) {
          case TFieldType::Integer:
          case TFieldType::OwnFlags:
          case TFieldType::Boolean:
          case TFieldType::Enum: r.Ord(p, fv.Ord); break;
          case TFieldType::Single: r.Float(p, fv.Single); break;
          case TFieldType::Double:
          case TFieldType::DateTime: r.Float(p, fv.Double); break;
          case TFieldType::ShortStr:
          case TFieldType::LongStr: r.Text(p, fv.Text); break;
          case TFieldType::Event: break;
        }
      }, start, p.Name);
      Kept(r, p, fv);
    }
  }

  // A number is set as written or refused: a field keeps its value for NaN,
  // and for -0 where it holds 0, which would leave the record holding
  // another value than the document.
  template <class T>
  void Kept(const T& r, const TNVPropInfo& p, const TCheckedValue& fv) {
    if (p.Kind() != TValueKind::Float) return;
    long double now = r.GetFloat(p);
    if (p.Type == TFieldType::Single ? KeepsWritten(now, fv.Single)
        : p.Type == TFieldType::Double || p.Type == TFieldType::DateTime ? KeepsWritten(now, fv.Double)
                                                                          : true)
      return;
    std::string held;
    if (p.Type == TFieldType::Single)
      AppendJsonSingle(held, static_cast<float>(now));
    else
      AppendJsonDouble(held, static_cast<double>(now));
    Fail(NotKeptText(std::string(fv.Token), held), fv.At, p.Name);
  }

  // One field's value, checked against the field's type.
  void Value(od::value& v, const TNVPropInfo& p, TCheckedValue& out) {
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

  // Raw data where the record has no raw data part.
  void DataHere(TNVObj& r, int64_t at) {
    if (r.GetDataKind() != TDataKind::Raw)
      FailAt(std::string("raw data under a record whose data part is not raw (") +
                 (r.GetDataKind() == TDataKind::Children ? "it holds records" : "it has none") + ")",
             at);
  }

  void Data(od::value& v, TNVObj& r) {
    DataHere(r, Offset(Where(v)));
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

  // ---- record by record -------------------------------------------------------

  int64_t SkipSpace(int64_t p) {
    const char *b, *e;
    while (FWin->Span(p, b, e)) {
      const char* q = SkipJsonSpace(b, e);
      p += q - b;
      if (q < e) break;
    }
    return p;
  }

  // After the text at p (its opening quote); one with an escape is left to
  // the whole document.
  int64_t TextEnd(int64_t p) {
    const char *b, *e;
    for (++p;;) {
      if (!FWin->Span(p, b, e)) throw TReadWhole{};
      const char* q = b;
      while (q < e && *q != '"' && *q != '\\') ++q;
      p += q - b;
      if (q == e) continue;
      if (*q == '\\') throw TReadWhole{};
      return p + 1;
    }
  }

  // After the value at p: its extent only; the parser checks it.
  int64_t ValueEnd(int64_t p) {
    int c = FWin->At(p);
    if (c == '"') return TextEnd(p);
    if (c == '{' || c == '[') {
      // Texts in a value may hold escapes: only their end is needed.
      int depth = 0;
      bool inText = false, escape = false;
      const char *b, *e;
      for (;;) {
        if (!FWin->Span(p, b, e)) throw TReadWhole{};
        const char* q = b;
        while (q < e) {
          if (inText) {
            if (escape) {
              escape = false;
              ++q;
              continue;
            }
            q = FindRole<kInText>(q, e);
            if (q == e) break;
            if (*q++ == '\\')
              escape = true;
            else
              inText = false;
            continue;
          }
          q = FindRole<kStructure>(q, e);
          if (q == e) break;
          char ch = *q++;
          if (ch == '"') {
            inText = true;
          } else if (ch == '{' || ch == '[') {
            ++depth;
          } else if (ch == '}' || ch == ']') {
            if (--depth == 0) return p + (q - b);
          }
        }
        p += q - b;
      }
    }
    int64_t q = p;
    while ((c = FWin->At(q)) >= 0 && !IsJsonSpace(c) && c != ',' && c != '}' && c != ']') ++q;
    if (q == p) throw TReadWhole{};
    return q;
  }

  // Goes over the members of the object at start up to the one whose key
  // is one of tails (its index returned, its value at tailAt), or to the
  // object's end (-1); cut is where the members before it end, where the
  // object is closed for the parser.
  int ScanMembers(int64_t start, std::initializer_list<std::pair<std::string_view, int>> tails, int64_t& cut,
                  int64_t& tailAt) {
    int64_t p = start + 1, lastEnd = start + 1;
    for (bool first = true;; first = false) {
      p = SkipSpace(p);
      int c = FWin->At(p);
      if (c == '}' && first) {
        cut = p;
        return -1;
      }
      if (c != '"') throw TReadWhole{};
      int64_t keyStart = p + 1;
      p = TextEnd(p);
      std::string_view key(FWin->Ptr(keyStart), static_cast<size_t>(p - 1 - keyStart));
      int tail = -1;
      for (const auto& [name, k] : tails)
        if (key == name) tail = k;
      p = SkipSpace(p);
      if (FWin->At(p) != ':') throw TReadWhole{};
      p = SkipSpace(p + 1);
      if (tail >= 0) {
        cut = lastEnd;
        tailAt = p;
        return tail;
      }
      p = ValueEnd(p);
      lastEnd = p;
      p = SkipSpace(p);
      c = FWin->At(p);
      if (c == '}') {
        cut = p;
        return -1;
      }
      if (c != ',') throw TReadWhole{};
      ++p;
    }
  }

  // Parses the object from start to cut, where it is closed for the parser
  // (the byte there is put back by RestoreCut).
  od::object ParsePart(int64_t start, int64_t cut, bool closed) {
    char* base = FWin->Ptr(start);
    size_t len = static_cast<size_t>(cut - start + 1);
    if (!closed) {
      FCutAt = FWin->Ptr(cut);
      FCutByte = *FCutAt;
      *FCutAt = '}';
    }
    Check(FParser.iterate(base, len, len + sj::SIMDJSON_PADDING).get(FDoc));
    return Check(FDoc.get_object());
  }
  void RestoreCut() {
    if (FCutAt) *FCutAt = FCutByte;
    FCutAt = nullptr;
  }
  struct TCutGuard {
    TJsonReader& R;
    ~TCutGuard() { R.RestoreCut(); }
  };

  void StreamDocument(TNVObj& root) {
    // The first and the last token are told before anything is read, as
    // reading the whole document does.
    int64_t p = FWin->At(0) == 0xEF && FWin->At(1) == 0xBB && FWin->At(2) == 0xBF ? 3 : 0;
    FSkip = p;
    p = SkipSpace(p);
    if (FWin->At(p) != '{') throw TReadWhole{};
    if (LastByte() != '}') {
      AfterFault(kCutShort);
      FailAt(EndsHere(sj::INCOMPLETE_ARRAY_OR_OBJECT), FEnd);
    }
    FWin->Keep(p);
    int64_t cut = 0, tailAt = 0;
    if (ScanMembers(p, {{"records", 2}}, cut, tailAt) != 2) throw TReadWhole{};
    {
      TCutGuard guard{*this};
      od::object top = ParsePart(p, cut, false);
      std::bitset<3> seen;
      TopMembers(top, seen);
      // Read before the records, as the whole document's are.
      if (!seen[0] || !seen[1]) throw TReadWhole{};
    }
    if (FWin->At(tailAt) != '[') throw TReadWhole{};
    {
      TSegment seg(*this, "records");
      StreamRecords(root, tailAt);
    }
    p = SkipSpace(FPos);
    if (FWin->At(p) != '}') throw TReadWhole{};
    if (FWin->At(SkipSpace(p + 1)) >= 0) throw TReadWhole{};
  }

  // The last byte that is no white space (FEnd after it), from the end of
  // the stream.
  int LastByte() {
    TStream& in = FWin->Stream();
    int64_t pos = in.GetPosition(), size = in.GetSize() - FWin->Start();
    int found = -1;
    char block[4096];
    for (int64_t end = size; end > FSkip && found < 0;) {
      int64_t from = std::max(FSkip, end - static_cast<int64_t>(sizeof block));
      in.SetPosition(FWin->Start() + from);
      in.ReadBuffer(block, end - from);
      for (int64_t i = end - from; i-- > 0;)
        if (!IsJsonSpace(static_cast<uint8_t>(block[i]))) {
          found = static_cast<uint8_t>(block[i]);
          FEnd = from + i + 1;
          break;
        }
      end = from;
    }
    in.SetPosition(pos);
    return found;
  }

  // The records of the array at at, each handed on as it is read.
  void StreamRecords(TNVObj& parent, int64_t at) {
    int64_t p = SkipSpace(at + 1);
    if (FWin->At(p) == ']') {
      FPos = p + 1;
      return;
    }
    for (size_t i = 0;; ++i) {
      if (FWin->At(p) != '{') throw TReadWhole{};
      {
        TSegment seg(*this, i);
        StreamRecord(parent, p);
      }
      p = SkipSpace(FPos);
      int c = FWin->At(p);
      if (c == ']') {
        FPos = p + 1;
        return;
      }
      if (c != ',') throw TReadWhole{};
      p = SkipSpace(p + 1);
    }
  }

  void StreamRecord(TNVObj& parent, int64_t start) {
    FWin->Keep(start);
    int64_t cut = 0, tailAt = 0;
    int tail = ScanMembers(start, {{"data", rkData}, {"children", rkChildren}}, cut, tailAt);
    TCutGuard guard{*this};
    od::object o = ParsePart(start, cut, tail < 0);
    RecordObject(o, FWin->Ptr(start), parent, tail, tailAt);
    if (tail < 0) {
      FPos = cut + 1;
      return;
    }
    // The data or children end the record object.
    int64_t p = SkipSpace(FPos);
    if (FWin->At(p) != '}') throw TReadWhole{};
    FPos = p + 1;
  }

  // Raw data in base64, decoded in the pieces that reading the whole
  // document decodes, straight from the window.
  void StreamData(TNVObj& r, int64_t at) {
    DataHere(r, at);
    if (FWin->At(at) != '"') throw TReadWhole{};
    std::string piece;
    piece.reserve(kBase64Piece / 4 * 3);
    size_t done = 0;
    for (int64_t p = at + 1;;) {
      FWin->Keep(p);
      FWin->At(p + static_cast<int64_t>(kBase64Piece));
      if (FWin->At(p) < 0) throw TReadWhole{};
      const char* s = FWin->Ptr(p);
      size_t lim = std::min(FWin->Available(p), kBase64Piece + 1);
      const char* q = static_cast<const char*>(std::memchr(s, '"', lim));
      size_t n = std::min(q ? static_cast<size_t>(q - s) : lim, kBase64Piece);
      if (std::memchr(s, '\\', n)) throw TReadWhole{};
      bool last = q && static_cast<size_t>(q - s) == n;
      if (!last && n < kBase64Piece) throw TReadWhole{};
      if (n > 0) {
        piece.clear();
        size_t bad = 0;
        if (!DecodeBase64(std::string_view(s, n), last, piece, bad))
          FailAt("invalid base64 at character " + std::to_string(done + bad + 1) + " of the data", at);
        FSink->RawData(r, reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
      }
      done += n;
      p += static_cast<int64_t>(n);
      if (last) {
        FPos = p + 1;
        return;
      }
    }
  }

  // After a fault met record by record: the document's first syntax fault
  // if it has one (as reading the whole document tells it), else the fault
  // itself, or (whole) reading the whole document. A document of another
  // structure than the one record by record follows is read whole too, so
  // that its faults come in the whole document's order.
  enum TFault { kFault, kWhole, kCutShort };
  void AfterFault(TFault fault) {
    if (FLooked) return;
    FLooked = true;
    RestoreCut();
    TJsonSyntax syntax = CheckJsonSyntax(FWin->Stream(), FWin->Start(), FSkip);
    if (!syntax.Ok()) SyntaxFirst(syntax);
    if (fault == kCutShort) return;
    if (fault == kWhole || !syntax.Plain) throw TReadWhole{};
  }

  // The syntax fault, at its place in the document's structure.
  [[noreturn]] void SyntaxFirst(TJsonSyntax& syntax) {
    FPath.clear();
    FPointer = std::move(syntax.Pointer);
    FailAt(syntax.What, syntax.At);
  }

  static std::string EndsHere(sj::error_code code) {
    return std::string("syntax error: the document ends here, inside ") +
           (code == sj::UNCLOSED_STRING ? "a text" : "an array or object") + " (" + sj::error_message(code) + ")";
  }
  static std::string NoUtf8(uint8_t byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return std::string("syntax error: the text is no valid UTF-8 (byte ") + hex + ")";
  }

  sj::padded_string FText;
  od::parser FParser;
  mutable od::document FDoc;
  bool FStarted = false;
  std::vector<std::string>* FWarnings;
  std::vector<std::string> FPointer;
  struct TOpenRecord {
    TRecID ID;
    TNVObj* Rec;
    int Number;
  };
  std::vector<TOpenRecord> FPath;
  // For each open record (0: the top), the children of each type read.
  mutable std::vector<TSiblingSteps> FCounts;
  // Record by record.
  TJsonWindow* FWin = nullptr;
  TNVRecordSink* FSink = nullptr;
  int64_t FSkip = 0;   // the byte-order mark
  int64_t FEnd = 0;    // after the last token
  int64_t FPos = 0;    // where the value just read ends
  char* FCutAt = nullptr;
  char FCutByte = 0;
  bool FLooked = false;
  TNVRecordImage FImage;
  std::vector<TCheckedValue> FValues;
  // The readable text of the last time compared, and the time.
  double FDateOf = 0;
  std::string FDateText;
  bool FDateKnown = false;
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

void ReadJsonRecords(TNVObj& root, TStream& in, TNVRecordSink& sink) {
  try {
    TJsonWindow window(in);
    TJsonReader(window, sink, nullptr).ReadStream(root);
  } catch (const TReadWhole&) {
    sink.CannotFollow("the document is read whole");
  }
}

void ImportJson(TNVObj& root, TStream& in, TStream& out, std::vector<std::string>* warnings, bool* readWhole,
                TNVForm outForm, TAscCarryCheck* check) {
  if (readWhole) *readWhole = false;
  const int64_t in0 = in.GetPosition(), out0 = out.GetPosition();
  std::vector<std::string> found;
  try {
    TJsonWindow window(in);
    if (ConvertRecordByRecord(root, [&](TNVRecordSink& sink) {
          TJsonReader(window, sink, warnings ? &found : nullptr).ReadStream(root);
        }, out, outForm, check)) {
      if (warnings) warnings->insert(warnings->end(), found.begin(), found.end());
      return;
    }
  } catch (const TReadWhole&) {
    // The whole document tells.
  }
  if (readWhole) *readWhole = true;
  in.SetPosition(in0);
  out.SetPosition(out0);
  if (check) check->StartAgain();
  LoadJsonStream(root, in, warnings);
  SaveTree(root, out, outForm);
  if (check && outForm == TNVForm::Asc) check->Tree(root);
}

void ImportJsonFile(TNVObj& root, const std::string& name, TStream& out, std::vector<std::string>* warnings) {
  try {
    TFileStream in(name, fmOpenRead);
    root.SetFileName(name);
    ImportJson(root, in, out, warnings);
  } catch (EJsonError& e) {
    if (e.Place().File.empty()) e.Place().File = name;
    throw;
  } catch (EStreamError& e) {
    // The source's errors, not the output's.
    if (e.Place().File.empty() && !dynamic_cast<EWriteError*>(&e) && !dynamic_cast<EFCreateError*>(&e))
      e.Place().File = name;
    throw;
  }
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
