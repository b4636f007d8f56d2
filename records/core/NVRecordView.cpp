/*
 * Reads and writes a record's typed values in one packed byte buffer, with long texts kept in a
 * vector beside it. A property's location and type choose the bytes, and its offset says where
 * they start. The setters return true only when something stored has changed, so a caller can tell
 * a real change from a repeat. Text hands long strings on to LongText, which assigns slots, while
 * Grow replaces the buffer and so ends every pointer or short-string view into it.
 */
#include "records/core/NVRecordView.h"

#include <algorithm>
#include <cstring>

#include "records/codec/PropUtl.h"
#include "records/desc/NVSaveRules.h"

namespace nv {

std::string_view TNVRecordView::Text(const TNVPropInfo& p) const {
  if (p.Loc != plField) return {};
  if (p.Type == TFieldType::ShortStr) {
    const uint8_t* s = FData.get() + p.Offset;
    // A length byte above MaxLength is cut here, so the view never runs past the field's own
    // characters.
    size_t len = std::min<size_t>(s[0], static_cast<size_t>(p.MaxLength));
    return std::string_view(reinterpret_cast<const char*>(s + 1), len);
  }
  if (p.Type == TFieldType::LongStr) {
    const std::string* t = LongTextAt(p.Offset);
    return t ? std::string_view(*t) : std::string_view();
  }
  return {};
}

bool TNVRecordView::Ord(const TNVPropInfo& p, int64_t v) {
  switch (p.Loc) {
    case plHeader: {
      // Only the low 32 bits are kept: 0xFFFFFFFF is stored as -1, and 0x100000005 as 5.
      int32_t nv = static_cast<int32_t>(static_cast<uint32_t>(v));
      if (ReadI32(p.Offset) == nv) return false;
      WriteI32(p.Offset, nv);
      return true;
    }
    case plField: {
      uint8_t* at = FData.get() + p.Offset;
      if (p.Kind() == TValueKind::Enum) {
        uint8_t nv = static_cast<uint8_t>(v);
        if (*at == nv) return false;
        *at = nv;
        return true;
      }
      int32_t nv = static_cast<int32_t>(static_cast<uint32_t>(v));
      if (LoadI32LE(at) == nv) return false;
      StoreI32LE(at, nv);
      return true;
    }
    case plComponentTag:
      if (v != 0) throw TNVNeedsObject{};
      return false;
    default: return false;
  }
}

template <class V>
static bool PutFloat(uint8_t* buf, const TNVPropInfo& p, V v) {
  uint8_t* at = buf + p.Offset;
  if (p.Loc == plHeader) {
    double nv = NarrowToDouble(v);
    // Header floats are compared by their bytes, so -0 over +0 counts as a change and an identical
    // NaN does not.
    if (std::memcmp(at, &nv, sizeof nv) == 0) return false;
    StoreF64LE(at, nv);
    return true;
  }
  if (p.Loc != plField) return false;
  if (p.Type == TFieldType::Single) {
    float nv = NarrowToSingle(v), old = LoadF32LE(at);
    if (!FloatFieldTakes(old, nv)) return false;
    StoreF32LE(at, nv);
    return true;
  }
  double nv = NarrowToDouble(v), old = LoadF64LE(at);
  if (!FloatFieldTakes(old, nv)) return false;
  StoreF64LE(at, nv);
  return true;
}

bool TNVRecordView::Float(const TNVPropInfo& p, long double v) { return PutFloat(FData.get(), p, v); }
bool TNVRecordView::Float(const TNVPropInfo& p, double v) { return PutFloat(FData.get(), p, v); }

bool TNVRecordView::Text(const TNVPropInfo& p, std::string_view v) {
  if (p.Loc == plComponentName) {
    if (!v.empty()) throw TNVNeedsObject{};
    return false;
  }
  if (p.Loc != plField) return false;
  if (p.Type == TFieldType::ShortStr) {
    size_t len = std::min(v.size(), static_cast<size_t>(p.MaxLength));
    uint8_t* s = FData.get() + p.Offset;
    // The comparison uses the cut length: with MaxLength 3, storing "abcd" over "abc" changes
    // nothing and returns false.
    if (s[0] == len && std::memcmp(s + 1, v.data(), len) == 0) return false;
    s[0] = static_cast<uint8_t>(len);
    std::memcpy(s + 1, v.data(), len);
    return true;
  }
  if (p.Type != TFieldType::LongStr) return false;
  const std::string* t = LongTextAt(p.Offset);
  // A field without a slot counts as empty; testing here avoids building a string for an unchanged
  // value.
  if (t ? *t == v : v.empty()) return false;
  return LongText(p, std::string(v));
}

bool TNVRecordView::LongText(const TNVPropInfo& p, std::string&& v) {
  if (p.Loc != plField || p.Type != TFieldType::LongStr) return Text(p, std::string_view(v));
  int32_t slot = ReadI32(p.Offset);
  // A field that has a slot keeps it even when its text becomes empty, so the other fields'
  // indexes stay valid.
  if (slot > 0 && static_cast<size_t>(slot) <= FLongTexts.size()) {
    std::string& t = FLongTexts[static_cast<size_t>(slot - 1)];
    if (t == v) return false;
    t = std::move(v);
    return true;
  }
  if (v.empty()) return false;
  FLongTexts.push_back(std::move(v));
  // Written after the push, so the size is already index + 1: the first text gets slot 1.
  WriteI32(p.Offset, static_cast<int32_t>(FLongTexts.size()));
  return true;
}

TNVRecordView::TBuffer TNVRecordView::NewBuffer(int32_t n) {
  size_t size = static_cast<size_t>(n);
  auto* p = static_cast<uint8_t*>(HeapAlloc(size));
  std::memset(p, 0, size);
  return TBuffer(p, TBufferFree{size});
}

void TNVRecordView::Grow(int32_t n) {
  if (n <= FDataCapacity) return;
  TBuffer nb = NewBuffer(n);
  // Copies the whole old capacity; the bytes beyond it are already zero from NewBuffer.
  if (FData) std::memcpy(nb.get(), FData.get(), static_cast<size_t>(FDataCapacity));
  FData = std::move(nb);
  FDataCapacity = n;
}

}  // namespace nv
