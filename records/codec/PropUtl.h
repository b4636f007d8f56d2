// Property stream codec: published properties to and from the binary field
// encoding and the text value forms.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "records/codec/TypInfo.h"
#include "support/LittleEndian.h"
#include "support/TextUtl.h"

namespace nv {

// A property list entry whose stored type is none of TFieldType's values.
NV_EXCEPTION_CLASS(EUnsupportedTypeKind, Exception)

// A floating value narrowed to the stored type; values out of its range
// become infinities instead of undefined conversions.
float NarrowToSingle(long double v);
double NarrowToDouble(long double v);
// The same of a double: equal to those of the long double of its value.
inline float NarrowToSingle(double v) {
  if (v != v) return std::numeric_limits<float>::quiet_NaN();
  if (v > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
  if (v < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}
inline double NarrowToDouble(double v) { return v != v ? std::numeric_limits<double>::quiet_NaN() : v; }
int32_t ClassWritePropsToStream(TPropObject& obj, int start, TStream& stream);
int32_t ClassReadPropsFromStream(TPropObject& obj, int start, int32_t budget, TStream& stream);
// Bytes the properties from start on take in the binary encoding.
int64_t ClassPropsStreamSize(const TPropObject& obj, int start);

bool GetPropText(const TPropObject& obj, int index, std::string& text);
bool GetPropNameText(const TPropObject& obj, int index, std::string& name, std::string& text,
                     size_t maxNameLen = 255);
int32_t SetPropText(TPropObject& obj, int index, std::string_view text);
// p's value from its text form, set through to.Ord(p, int64_t),
// to.Float(p, double) and to.Text(p, view): an integer as TextToInt0
// reads it, an enumeration's identifier or number, a floating value
// (EConvertError where the text is none, as for an enumeration). Returns
// the bytes p takes in the binary field block (a long text's 4-byte length
// counted, its characters not). SetPropText sets a record's property so;
// a conversion fills a record image the same way.
template <class To>
int32_t SetPropTextTo(To& to, const TNVPropInfo& p, std::string_view text);
int32_t SetPropTextByName(TPropObject& obj, std::string_view name, std::string_view text);
int IndexOfProp(const TPropObject& obj, const std::string& name);
bool FindPropInfo(const TPropObject& obj, const std::string& name, const TNVPropInfo*& entry);
int32_t LongTextLength(const TPropObject& obj);

std::string GetEnumProp(const TPropObject& obj, const TNVPropInfo& p);
// The text form of an enumeration property's ordinal v: its identifier (at
// most 255 characters), or its number past the identifiers.
std::string EnumIdentText(const TNVPropInfo& p, int64_t v);
void SetEnumProp(TPropObject& obj, const TNVPropInfo& p, std::string_view ident);
// The ordinal an enumeration property takes from ident (an identifier, any
// letter case, or the number form of an ordinal up to 255); false where
// SetEnumProp refuses it.
bool EnumOrdinalOfText(const TNVPropInfo& p, std::string_view ident, int64_t& v);

// p's stored type, refused (EUnsupportedTypeKind "where <type>") where it is
// none of TFieldType's values.
[[noreturn]] void RefuseFieldType(const TNVPropInfo& p, const char* where);
inline TFieldType CheckedFieldType(const TNVPropInfo& p, const char* where) {
  if (static_cast<uint8_t>(p.Type) > static_cast<uint8_t>(TFieldType::OwnFlags)) RefuseFieldType(p, where);
  return p.Type;
}
// Bytes of a property in the binary field block (a long text's characters
// not counted).
inline int32_t GetTypeSize(const TNVPropInfo& p) { return FieldWidth(CheckedFieldType(p, "GetTypeSize"), p.MaxLength); }

// A long string's length and characters, never allocating more than the
// stream still holds; n is the stored length.
std::string ReadLongString(TStream& stream, int32_t& n);

template <class To>
int32_t SetPropTextTo(To& to, const TNVPropInfo& p, std::string_view text) {
  int32_t size = GetTypeSize(p);
  switch (p.Kind()) {
    case TValueKind::Int: to.Ord(p, TextToInt0(text)); break;
    case TValueKind::Enum: {
      int64_t v;
      if (!EnumOrdinalOfText(p, text, v))
        throw EConvertError(FmtS("'%s' is not a valid enumeration value", std::string(text)));
      to.Ord(p, v);
      break;
    }
    case TValueKind::Float: {
      double v;
      if (!TextToFloat(text, v)) throw EConvertError(FmtS(SInvalidFloat, std::string(text)));
      to.Float(p, v);
      break;
    }
    case TValueKind::Text: to.Text(p, text); break;
    case TValueKind::Event: break;
  }
  return size + (p.Type == TFieldType::LongStr ? 4 : 0);
}

// Reads the binary field block of the properties of list from start on, at
// most budget bytes (all when negative; a field that crosses it is read in
// full), into to: to.Ord(p, v), to.Float(p, double v), to.Text(p, view) for a
// String[n] (its stored length cut to n) and to.LongText(p, std::string&&).
// Events are skipped. Returns the bytes read. ClassReadPropsFromStream reads
// through an object's setters; a conversion fills a record image the same way.
template <class To>
int32_t ReadFieldBlock(To& to, const TPropList& list, int start, int32_t budget, TStream& stream) {
  if (budget == 0 || start < 0 || start >= list.Count()) return 0;
  auto setFixed = [&to](const TNVPropInfo& p, const uint8_t* buf) {
    switch (p.Type) {
      case TFieldType::Integer:
      case TFieldType::OwnFlags: to.Ord(p, static_cast<int64_t>(LoadU32LE(buf))); break;
      case TFieldType::Boolean:
      case TFieldType::Enum: to.Ord(p, buf[0]); break;
      case TFieldType::Single: to.Float(p, static_cast<double>(LoadF32LE(buf))); break;
      case TFieldType::Double:
      case TFieldType::DateTime: to.Float(p, LoadF64LE(buf)); break;
      case TFieldType::ShortStr: {
        size_t len = buf[0] < static_cast<size_t>(p.MaxLength) ? buf[0] : static_cast<size_t>(p.MaxLength);
        to.Text(p, std::string_view(reinterpret_cast<const char*>(buf + 1), len));
        break;
      }
      case TFieldType::LongStr:
      case TFieldType::Event: break;
    }
  };
  int64_t p0 = stream.GetPosition();
  int64_t left = budget;
  for (int i = start; i < list.Count();) {
    // A run of fixed-size fields that the stream holds in full is read in
    // one go and then set field by field, as the loop below would.
    uint8_t block[4096];
    int j = i;
    int64_t bytes = 0, runLeft = left;
    bool last = false;
    while (j < list.Count() && list[j].Type != TFieldType::LongStr &&
           static_cast<uint8_t>(list[j].Type) <= static_cast<uint8_t>(TFieldType::OwnFlags)) {
      int64_t size = list[j].Width();
      if (bytes + size > static_cast<int64_t>(sizeof block)) break;
      bytes += size;
      ++j;
      if (runLeft > 0) {
        runLeft -= size;
        if (runLeft <= 0) {
          last = true;
          break;
        }
      }
    }
    if (j > i && stream.Remaining() >= bytes) {
      stream.ReadBuffer(block, bytes);
      const uint8_t* at = block;
      for (int k = i; k < j; ++k) {
        setFixed(list[k], at);
        at += list[k].Width();
      }
      left = runLeft;
      i = j;
      if (last) break;
      continue;
    }
    const TNVPropInfo& p = list[i];
    int64_t size = FieldWidth(CheckedFieldType(p, "ClassReadPropsFromStream"), p.MaxLength);
    if (p.Type == TFieldType::LongStr) {
      int32_t n = 0;
      std::string s = ReadLongString(stream, n);
      to.LongText(p, std::move(s));
      size = 4 + static_cast<int64_t>(n);
    } else {
      uint8_t buf[256];
      stream.ReadBuffer(buf, size);
      setFixed(p, buf);
    }
    ++i;
    if (left > 0) {
      left -= size;
      if (left <= 0) break;
    }
  }
  return static_cast<int32_t>(stream.GetPosition() - p0);
}


// Writes the binary field block of the properties of list from start on
// through out.Write(p, n), the values from from: from.Ord(p), from.Float(p)
// (narrowed to the stored type) and from.Text(p) (a String[n] cut to n and
// zero-padded, a long text as its length and characters). Events and types
// without a stored value are zeros. Returns the bytes written. The writers
// of record objects (ClassWritePropsToStream) and of record images use it.
template <class From, class Out>
int64_t WriteFieldBlock(const From& from, const TPropList& list, int start, Out& out) {
  if (start < 0 || start >= list.Count()) return 0;
  // Fixed-size fields gather in a block that goes out in one write.
  uint8_t block[2048];
  size_t used = 0;
  int64_t total = 0;
  auto flush = [&] {
    if (used == 0) return;
    out.Write(block, used);
    total += static_cast<int64_t>(used);
    used = 0;
  };
  for (int i = start; i < list.Count(); ++i) {
    const TNVPropInfo& p = list[i];
    // The fields before one of no declared type are written when it fails.
    if (static_cast<uint8_t>(p.Type) > static_cast<uint8_t>(TFieldType::OwnFlags)) flush();
    size_t size = static_cast<size_t>(FieldWidth(CheckedFieldType(p, "ClassWritePropsToStream"), p.MaxLength));
    if (p.Type == TFieldType::LongStr) {
      flush();
      const auto& s = from.Text(p);
      uint8_t len[4];
      StoreU32LE(len, static_cast<uint32_t>(s.size()));
      out.Write(len, 4);
      out.Write(s.data(), s.size());
      total += 4 + static_cast<int64_t>(s.size());
      continue;
    }
    if (used + size > sizeof block) flush();
    uint8_t* buf = block + used;
    std::memset(buf, 0, size);
    switch (p.Type) {
      case TFieldType::Integer:
      case TFieldType::OwnFlags: StoreU32LE(buf, static_cast<uint32_t>(from.Ord(p))); break;
      case TFieldType::Boolean:
      case TFieldType::Enum: buf[0] = static_cast<uint8_t>(from.Ord(p)); break;
      case TFieldType::Single: StoreF32LE(buf, NarrowToSingle(from.Float(p))); break;
      case TFieldType::Double:
      case TFieldType::DateTime: StoreF64LE(buf, NarrowToDouble(from.Float(p))); break;
      case TFieldType::ShortStr: {
        const auto& s = from.Text(p);
        size_t len = std::min<size_t>({s.size(), 255, static_cast<size_t>(p.MaxLength)});
        buf[0] = static_cast<uint8_t>(len);
        std::memcpy(buf + 1, s.data(), len);
        break;
      }
      case TFieldType::LongStr:
      case TFieldType::Event: break;  // never stored: zeros
    }
    used += size;
  }
  flush();
  return total;
}

}  // namespace nv
