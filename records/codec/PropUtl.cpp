#include "records/codec/PropUtl.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/TextUtl.h"

namespace nv {

int32_t GetTypeSize(const TNVPropInfo& p) {
  switch (p.Kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkWChar:
      switch (p.OrdType) {
        case otSByte:
        case otUByte: return 1;
        case otSWord:
        case otUWord: return 2;
        case otSLong: return 4;
        default: throw EUnsupportedOrdType("GetTypeSize " + IntToText(p.OrdType));
      }
    case tkFloat:
      switch (p.FloatType) {
        case ftSingle: return 4;
        case ftDouble: return 8;
        case ftExtended: return 10;
        case ftComp: return 8;
        case ftCurr: return 8;
        default: throw EUnsupportedFloatType("GetTypeSize " + IntToText(p.FloatType));
      }
    case tkString: return p.MaxLength + 1;
    case tkSet: return 32;
    case tkMethod: return 8;
    case tkLString:
    case tkWString: return 4;
    default: throw EUnsupportedTypeKind("GetTypeSize " + IntToText(p.Kind));
  }
}

float NarrowToSingle(long double v) {
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

double NarrowToDouble(long double v) {
  if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
  if (v > DBL_MAX) return std::numeric_limits<double>::infinity();
  if (v < -DBL_MAX) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(v);
}

// Rounded to nearest (ties to even) as a 64-bit integer; values out of range
// give the integer "indefinite" pattern.
static int64_t ToInt64(long double v) {
  long double r = std::nearbyint(v);
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return INT64_MIN;
  return static_cast<int64_t>(r);
}

int32_t ClassWritePropsToStream(TPropObject& obj, int start, TStream& stream) {
  const TPropList& list = obj.GetPropList();
  if (start < 0 || start >= list.Count()) return 0;
  int64_t p0 = stream.GetPosition();
  for (int i = start; i < list.Count(); ++i) {
    const TNVPropInfo& p = list[i];
    int32_t size = GetTypeSize(p);
    uint8_t buf[256];
    switch (p.Kind) {
      case tkInteger:
      case tkChar:
      case tkEnumeration:
      case tkWChar: {
        uint32_t v = static_cast<uint32_t>(obj.GetOrdProp(p));
        for (int k = 0; k < size; ++k) buf[k] = static_cast<uint8_t>(v >> (8 * k));
        stream.WriteBuffer(buf, size);
        break;
      }
      case tkFloat: {
        long double v = obj.GetFloatProp(p);
        switch (p.FloatType) {
          case ftSingle: {
            float f = NarrowToSingle(v);
            std::memcpy(buf, &f, 4);
            break;
          }
          case ftDouble: {
            double d = NarrowToDouble(v);
            std::memcpy(buf, &d, 8);
            break;
          }
          case ftExtended: std::memcpy(buf, &v, 10); break;
          case ftComp: {
            int64_t c = ToInt64(v);
            std::memcpy(buf, &c, 8);
            break;
          }
          default: {
            int64_t c = ToInt64(v * 10000);
            std::memcpy(buf, &c, 8);
            break;
          }
        }
        stream.WriteBuffer(buf, size);
        break;
      }
      case tkString: {
        std::string s = obj.GetStrProp(p);
        size_t len = std::min<size_t>(s.size(), 255);
        std::memset(buf, 0, sizeof buf);
        buf[0] = static_cast<uint8_t>(len);
        std::memcpy(buf + 1, s.data(), len);
        stream.WriteBuffer(buf, size);
        break;
      }
      case tkMethod:
        std::memset(buf, 0, 8);
        stream.WriteBuffer(buf, size);
        break;
      case tkLString: {
        std::string s = obj.GetStrProp(p);
        int32_t n = static_cast<int32_t>(s.size());
        stream.WriteBuffer(&n, 4);
        stream.WriteBuffer(s.data(), n);
        break;
      }
      default:
        throw EUnsupportedTypeKind("ClassWritePropsToStream " + IntToText(p.Kind));
    }
  }
  return static_cast<int32_t>(stream.GetPosition() - p0);
}

// A long string's length and characters, never allocating more than the
// stream still holds.
static std::string ReadLongString(TStream& stream, int32_t& n) {
  stream.ReadBuffer(&n, 4);
  std::string s;
  if (n >= 1) {
    if (n > stream.Remaining()) throw EReadError(SReadError);
    s.resize(static_cast<size_t>(n));
    stream.ReadBuffer(s.data(), n);
  }
  return s;
}

int32_t ClassReadPropsFromStream(TPropObject& obj, int start, int32_t budget, TStream& stream) {
  const TPropList& list = obj.GetPropList();
  if (budget == 0 || start < 0 || start >= list.Count()) return 0;
  int64_t p0 = stream.GetPosition();
  int64_t left = budget;
  for (int i = start; i < list.Count(); ++i) {
    const TNVPropInfo& p = list[i];
    int64_t size = GetTypeSize(p);
    uint8_t buf[256];
    switch (p.Kind) {
      case tkInteger:
      case tkChar:
      case tkEnumeration:
      case tkWChar: {
        stream.ReadBuffer(buf, size);
        uint32_t v = 0;
        for (int k = 0; k < size; ++k) v |= static_cast<uint32_t>(buf[k]) << (8 * k);
        obj.SetOrdProp(p, static_cast<int64_t>(v));
        break;
      }
      case tkFloat: {
        stream.ReadBuffer(buf, size);
        long double v = 0;
        switch (p.FloatType) {
          case ftSingle: {
            float f;
            std::memcpy(&f, buf, 4);
            v = f;
            break;
          }
          case ftDouble: {
            double d;
            std::memcpy(&d, buf, 8);
            v = d;
            break;
          }
          case ftExtended: {
            long double e = 0;
            std::memcpy(&e, buf, 10);
            v = e;
            break;
          }
          case ftComp: {
            int64_t c;
            std::memcpy(&c, buf, 8);
            v = static_cast<long double>(c);
            break;
          }
          default: {
            int64_t c;
            std::memcpy(&c, buf, 8);
            v = static_cast<long double>(c) / 10000;
            break;
          }
        }
        obj.SetFloatProp(p, v);
        break;
      }
      case tkString: {
        stream.ReadBuffer(buf, size);
        size_t len = std::min<size_t>(buf[0], static_cast<size_t>(p.MaxLength));
        obj.SetStrProp(p, std::string(reinterpret_cast<char*>(buf + 1), len));
        break;
      }
      case tkMethod:
        stream.ReadBuffer(buf, size);
        break;
      case tkLString:
      case tkWString: {
        int32_t n = 0;
        std::string s = ReadLongString(stream, n);
        obj.SetStrProp(p, s);
        size = 4 + static_cast<int64_t>(n);
        break;
      }
      default:
        throw EUnsupportedTypeKind("ClassReadPropsFromStream " + IntToText(p.Kind));
    }
    if (left > 0) {
      left -= size;
      if (left <= 0) break;
    }
  }
  return static_cast<int32_t>(stream.GetPosition() - p0);
}

int64_t ClassPropsStreamSize(const TPropObject& obj, int start) {
  const TPropList& list = obj.GetPropList();
  int64_t total = 0;
  for (int i = std::max(start, 0); i < list.Count(); ++i) {
    const TNVPropInfo& p = list[i];
    total += GetTypeSize(p);
    if (p.Kind == tkLString) total += static_cast<int64_t>(obj.GetStrPropLength(p));
  }
  return total;
}

std::string GetEnumProp(const TPropObject& obj, const TNVPropInfo& p) {
  int64_t v = obj.GetOrdProp(p);
  if (p.EnumType && v >= 0 && v < p.EnumType->Count) {
    std::string s = p.EnumType->Names[v];
    if (s.size() > 255) s.resize(255);
    return s;
  }
  // An ordinal past the declared identifiers keeps its number.
  return IntToText(static_cast<int32_t>(v));
}

static bool SameText(const std::string& a, const char* b) {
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

void SetEnumProp(TPropObject& obj, const TNVPropInfo& p, const std::string& ident) {
  if (p.EnumType)
    for (int i = 0; i < p.EnumType->Count; ++i)
      if (SameText(ident, p.EnumType->Names[i])) {
        obj.SetOrdProp(p, i);
        return;
      }
  // The number form written for ordinals past the identifiers.
  if (!ident.empty() && ident.size() <= 3 && ident.find_first_not_of("0123456789") == std::string::npos) {
    int v = std::stoi(ident);
    if (v <= 255) {
      obj.SetOrdProp(p, v);
      return;
    }
  }
  throw EConvertError(FmtS("'%s' is not a valid enumeration value", ident));
}

bool GetPropText(const TPropObject& obj, int index, std::string& text) {
  text.clear();
  const TPropList& list = obj.GetPropList();
  if (index < 0 || index >= list.Count()) return false;
  const TNVPropInfo& p = list[index];
  switch (p.Kind) {
    case tkInteger: text = IntToText(static_cast<int32_t>(obj.GetOrdProp(p))); break;
    case tkEnumeration: text = GetEnumProp(obj, p); break;
    case tkFloat: text = FloatToPrecText(obj.GetFloatProp(p), 4); break;
    case tkString:
    case tkLString: text = obj.GetStrProp(p); break;
    default: break;
  }
  return true;
}

bool GetPropNameText(const TPropObject& obj, int index, std::string& name, std::string& text,
                     size_t maxNameLen) {
  name.clear();
  if (!GetPropText(obj, index, text)) return false;
  name = obj.GetPropList()[index].Name.substr(0, maxNameLen);
  return true;
}

int32_t SetPropText(TPropObject& obj, int index, const std::string& text) {
  const TPropList& list = obj.GetPropList();
  if (index < 0 || index >= list.Count()) return 0;
  const TNVPropInfo& p = list[index];
  switch (p.Kind) {
    case tkInteger: obj.SetOrdProp(p, TextToInt0(text)); break;
    case tkEnumeration: SetEnumProp(obj, p, text); break;
    case tkFloat: {
      long double v;
      if (!TextToFloat(text, v)) throw EConvertError(FmtS(SInvalidFloat, text));
      obj.SetFloatProp(p, v);
      break;
    }
    case tkString:
    case tkLString: obj.SetStrProp(p, text); break;
    default: break;
  }
  return GetTypeSize(p) + (p.Kind == tkLString ? 4 : 0);
}

int32_t SetPropTextByName(TPropObject& obj, const std::string& name, const std::string& text) {
  int i = obj.GetPropList().IndexOf(name);
  if (i < 0) return 0;
  return SetPropText(obj, i, text);
}

int IndexOfProp(const TPropObject& obj, const std::string& name) { return obj.GetPropList().IndexOf(name); }

bool FindPropInfo(const TPropObject& obj, const std::string& name, const TNVPropInfo*& entry) {
  int i = IndexOfProp(obj, name);
  entry = i < 0 ? nullptr : &obj.GetPropList()[i];
  return entry != nullptr;
}

int32_t LongTextLength(const TPropObject& obj) {
  const TPropList& list = obj.GetPropList();
  int64_t total = 0;
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].Kind == tkLString) total += static_cast<int64_t>(obj.GetStrPropLength(list[i]));
  return static_cast<int32_t>(total);
}

}  // namespace nv
