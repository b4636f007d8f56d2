/*
 * Carries the properties of a TPropObject to and from a stream's field block and to and from text.
 * Values are read through the object's Get calls and written through its Set calls; small adapter
 * structs offer these calls to the shared routines WriteFieldBlock, ReadFieldBlock and
 * SetPropTextTo. The object's property list gives the order and types, and an index or start
 * counts along that list.
 */
#include "records/codec/PropUtl.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/LittleEndian.h"
#include "support/TextUtl.h"

namespace nv {

// The stored type, checked: a property list built by hand may hold a value
// that is none of the declared types.
void RefuseFieldType(const TNVPropInfo& p, const char* where) {
  throw EUnsupportedTypeKind(std::string(where) + " " + IntToText(static_cast<int>(p.Type)));
}

float NarrowToSingle(long double v) {
  // NaN is settled first because both comparisons below are false for it. The range tests must
  // precede the cast, which is undefined for a finite value beyond float's range: 1e39 becomes
  // infinity instead.
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

double NarrowToDouble(long double v) {
  if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
  // Matters where long double is wider than double: there 1e309 is a finite value and becomes
  // infinity here.
  if (v > DBL_MAX) return std::numeric_limits<double>::infinity();
  if (v < -DBL_MAX) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(v);
}

int32_t ClassWritePropsToStream(TPropObject& obj, int start, TStream& stream) {
  // Gives the block writer read access by kind of value, so it needs to know nothing of
  // TPropObject.
  struct TValues {
    const TPropObject& Obj;
    int64_t Ord(const TNVPropInfo& p) const { return Obj.GetOrdProp(p); }
    long double Float(const TNVPropInfo& p) const { return Obj.GetFloatProp(p); }
    std::string Text(const TNVPropInfo& p) const { return Obj.GetStrProp(p); }
  };
  struct TOut {
    TStream& S;
    void Write(const void* p, size_t n) { S.WriteBuffer(p, static_cast<int64_t>(n)); }
  } out{stream};
  return static_cast<int32_t>(WriteFieldBlock(TValues{obj}, obj.GetPropList(), start, out));
}

std::string ReadLongString(TStream& stream, int32_t& n) {
  uint8_t len[4];
  stream.ReadBuffer(len, 4);
  n = LoadI32LE(len);
  std::string s;
  // A zero or negative length gives an empty string and reads nothing further; n still returns the
  // length as stored.
  if (n >= 1) {
    // Checked before the resize, so a damaged length near 2 GB raises a read error rather than
    // claiming that much memory.
    if (n > stream.Remaining()) throw EReadError(SReadError);
    s.resize(static_cast<size_t>(n));
    stream.ReadBuffer(s.data(), n);
  }
  return s;
}

namespace {
// The field block into an object, through its setters.
struct TSetters {
  TPropObject& Obj;
  void Ord(const TNVPropInfo& p, int64_t v) { Obj.SetOrdProp(p, v); }
  void Float(const TNVPropInfo& p, long double v) { Obj.SetFloatProp(p, v); }
  void Text(const TNVPropInfo& p, std::string_view v) { Obj.SetStrProp(p, std::string(v)); }
  void LongText(const TNVPropInfo& p, std::string&& v) { Obj.SetStrProp(p, v); }
};
}  // namespace

int32_t ClassReadPropsFromStream(TPropObject& obj, int start, int32_t budget, TStream& stream) {
  TSetters to{obj};
  return ReadFieldBlock(to, obj.GetPropList(), start, budget, stream);
}

int64_t ClassPropsStreamSize(const TPropObject& obj, int start) {
  const TPropList& list = obj.GetPropList();
  int64_t total = 0;
  // A negative start counts from the first property; one past the end gives 0.
  for (int i = std::max(start, 0); i < list.Count(); ++i) {
    const TNVPropInfo& p = list[i];
    total += GetTypeSize(p);
    // A long string adds its own characters to the size its type has in the block.
    if (p.Type == TFieldType::LongStr) total += static_cast<int64_t>(obj.GetStrPropLength(p));
  }
  return total;
}

std::string GetEnumProp(const TPropObject& obj, const TNVPropInfo& p) { return EnumIdentText(p, obj.GetOrdProp(p)); }

std::string EnumIdentText(const TNVPropInfo& p, int64_t v) {
  // With 3 identifiers, ordinals 0 to 2 give a name and 7 gives "7", which EnumOrdinalOfText reads
  // back as 7.
  if (p.EnumType && v >= 0 && v < p.EnumType->Count) {
    std::string s = p.EnumType->Names[v];
    if (s.size() > 255) s.resize(255);
    return s;
  }
  // An ordinal past the declared identifiers keeps its number.
  return IntToText(static_cast<int32_t>(v));
}

// Folds only the letters a to z, whatever the locale; other bytes must match exactly.
static bool SameText(std::string_view a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Identifiers are tried before numbers, so an identifier made of digits would win over the ordinal
// it spells. On false, v is left unset.
bool EnumOrdinalOfText(const TNVPropInfo& p, std::string_view ident, int64_t& v) {
  if (p.EnumType)
    for (int i = 0; i < p.EnumType->Count; ++i)
      if (SameText(ident, p.EnumType->Names[i])) {
        v = i;
        return true;
      }
  // The number form written for ordinals past the identifiers.
  if (!ident.empty() && ident.size() <= 3 && ident.find_first_not_of("0123456789") == std::string::npos) {
    // At most three digits reach this call, so it cannot overflow: "007" gives 7, while "300" is
    // refused by the limit below.
    int n = std::stoi(std::string(ident));
    if (n <= 255) {
      v = n;
      return true;
    }
  }
  return false;
}

void SetEnumProp(TPropObject& obj, const TNVPropInfo& p, std::string_view ident) {
  int64_t v;
  // Thrown before the setter is called, so a bad identifier leaves the property as it was.
  if (!EnumOrdinalOfText(p, ident, v)) throw EConvertError(FmtS("'%s' is not a valid enumeration value", std::string(ident)));
  obj.SetOrdProp(p, v);
}

bool GetPropText(const TPropObject& obj, int index, std::string& text) {
  // Cleared first, so a bad index returns false with empty text. An event property also leaves it
  // empty but returns true.
  text.clear();
  const TPropList& list = obj.GetPropList();
  if (index < 0 || index >= list.Count()) return false;
  const TNVPropInfo& p = list[index];
  switch (p.Kind()) {
    case TValueKind::Int: AppendIntText(text, static_cast<int32_t>(obj.GetOrdProp(p))); break;
    case TValueKind::Enum: text = GetEnumProp(obj, p); break;
    case TValueKind::Float: AppendPrecText(text, obj.GetFloatProp(p), 4); break;
    case TValueKind::Text: text = obj.GetStrProp(p); break;
    case TValueKind::Event: break;
  }
  return true;
}

bool GetPropNameText(const TPropObject& obj, int index, std::string& name, std::string& text,
                     size_t maxNameLen) {
  name.clear();
  // Checks the index too, so the list access below is in range; on false the name stays empty.
  if (!GetPropText(obj, index, text)) return false;
  name = obj.GetPropList()[index].Name.substr(0, maxNameLen);
  return true;
}

int32_t SetPropText(TPropObject& obj, int index, std::string_view text) {
  const TPropList& list = obj.GetPropList();
  // A bad index sets nothing and gives 0, the same answer SetPropTextByName has for an unknown
  // name.
  if (index < 0 || index >= list.Count()) return 0;
  struct TSetter {
    TPropObject& Obj;
    void Ord(const TNVPropInfo& p, int64_t v) { Obj.SetOrdProp(p, v); }
    void Float(const TNVPropInfo& p, long double v) { Obj.SetFloatProp(p, v); }
    void Text(const TNVPropInfo& p, std::string_view v) { Obj.SetStrProp(p, std::string(v)); }
  } to{obj};
  return SetPropTextTo(to, list[index], text);
}

int32_t SetPropTextByName(TPropObject& obj, std::string_view name, std::string_view text) {
  int i = obj.GetPropList().IndexOf(name);
  if (i < 0) return 0;
  return SetPropText(obj, i, text);
}

int IndexOfProp(const TPropObject& obj, const std::string& name) { return obj.GetPropList().IndexOf(name); }

bool FindPropInfo(const TPropObject& obj, const std::string& name, const TNVPropInfo*& entry) {
  int i = IndexOfProp(obj, name);
  // Points into the object's own property list, not at a copy, so it must not be used once that
  // list is gone; null when the name is unknown.
  entry = i < 0 ? nullptr : &obj.GetPropList()[i];
  return entry != nullptr;
}

int32_t LongTextLength(const TPropObject& obj) {
  const TPropList& list = obj.GetPropList();
  int64_t total = 0;
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].Type == TFieldType::LongStr) total += static_cast<int64_t>(obj.GetStrPropLength(list[i]));
  return static_cast<int32_t>(total);
}

}  // namespace nv
