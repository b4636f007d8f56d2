// Property stream codec: published properties to and from the binary field
// encoding and the text value forms.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Classes.h"
#include "records/codec/TypInfo.h"
#include "support/LittleEndian.h"

namespace nv {

// A property list entry whose stored type is none of TFieldType's values.
NV_EXCEPTION_CLASS(EUnsupportedTypeKind, Exception)

// Bytes of a property in the binary field block (a long text's characters
// not counted).
int32_t GetTypeSize(const TNVPropInfo& p);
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
int32_t SetPropTextByName(TPropObject& obj, std::string_view name, std::string_view text);
int IndexOfProp(const TPropObject& obj, const std::string& name);
bool FindPropInfo(const TPropObject& obj, const std::string& name, const TNVPropInfo*& entry);
int32_t LongTextLength(const TPropObject& obj);

std::string GetEnumProp(const TPropObject& obj, const TNVPropInfo& p);
// The text form of an enumeration property's ordinal v: its identifier (at
// most 255 characters), or its number past the identifiers.
std::string EnumIdentText(const TNVPropInfo& p, int64_t v);
void SetEnumProp(TPropObject& obj, const TNVPropInfo& p, std::string_view ident);

// p's stored type, refused (EUnsupportedTypeKind "where <type>") where it is
// none of TFieldType's values.
TFieldType CheckedFieldType(const TNVPropInfo& p, const char* where);

// A long string's length and characters, never allocating more than the
// stream still holds; n is the stored length.
std::string ReadLongString(TStream& stream, int32_t& n);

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

}  // namespace nv
