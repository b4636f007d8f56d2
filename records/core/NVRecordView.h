// A record as its bytes: the 40-byte header and the field block in one
// buffer laid out as the record class's, and the long texts beside it (a
// long text's field holds its index among them + 1, 0 for none). Typed
// access by a field's property is here and only here: the getters' and
// setters' rules of the stored values. The record object (TNVObj) is a view
// with its tree links and its behaviour (change marking, a name and a tag);
// a record read record by record (TNVRecordImage) is a view alone. Readers
// fill a view and writers read one, through the same names:
//   Ord(p), Float(p), Text(p)            the stored value of p;
//   Ord(p, v), Float(p, v), Text(p, v)   store v, true where the bytes changed;
//   LongText(p, std::string&&)           a long text taken over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Heap.h"
#include "support/LittleEndian.h"
#include "records/codec/TypInfo.h"
#include "records/core/NVHeader.h"

namespace nv {

// What a record's data part holds (the header's ofHasData and ofRawData).
enum class TDataKind : uint8_t { None = 0, Raw = 1, Children = 2 };

// Thrown by a view's setter for what only a record object holds (a name, a
// tag): a reader that fills an image makes the record object instead.
struct TNVNeedsObject {};

class TNVRecordView {
 public:
  TNVRecordView() = default;
  TNVRecordView(const TNVRecordView&) = delete;
  TNVRecordView& operator=(const TNVRecordView&) = delete;

  const uint8_t* GetData() const { return FData.get(); }
  uint8_t* Buffer() { return FData.get(); }
  const uint8_t* Buffer() const { return FData.get(); }
  int32_t GetDataCapacity() const { return FDataCapacity; }
  const std::vector<std::string>& LongTexts() const { return FLongTexts; }

  // Header words as stored, unchecked.
  int32_t ReadI32(int off) const { return LoadI32LE(FData.get() + off); }
  void WriteI32(int off, int32_t v) { StoreI32LE(FData.get() + off, v); }
  double ReadF64(int off) const { return LoadF64LE(FData.get() + off); }
  void WriteF64(int off, double v) { StoreF64LE(FData.get() + off, v); }
  TRecID RecID() const { return static_cast<TRecID>(ReadI32(hoRecID)); }
  uint32_t Flags() const { return static_cast<uint32_t>(ReadI32(hoFlags)); }
  TDataKind DataKind() const {
    uint32_t f = Flags();
    if (!(f & ofHasData)) return TDataKind::None;
    return (f & ofRawData) ? TDataKind::Raw : TDataKind::Children;
  }
  // Raw data kept "in a file" needs the record's name, which names the file:
  // a record's data stream refuses it (4016).
  bool DataInFileUnnamed() const { return (Flags() & (ofDataInFile | ofNamed)) == ofDataInFile; }

  // The stored value of p, a header word or a field (0 or empty for what a
  // view does not hold: a name, a tag).
  int64_t Ord(const TNVPropInfo& p) const {
    switch (p.Loc) {
      case plHeader: return ReadI32(p.Offset);
      case plField:
        if (p.Kind() == TValueKind::Enum) return FData[static_cast<size_t>(p.Offset)];
        return ReadI32(p.Offset);
      default: return 0;
    }
  }
  double Float(const TNVPropInfo& p) const {
    switch (p.Loc) {
      case plHeader: return ReadF64(p.Offset);
      case plField:
        if (p.Type == TFieldType::Single) return LoadF32LE(FData.get() + p.Offset);
        return ReadF64(p.Offset);
      default: return 0;
    }
  }
  std::string_view Text(const TNVPropInfo& p) const;

  // Stores v as p's setter does. A field keeps what it cannot take: an
  // equal float (+0 and -0 included) or an unordered one (NaN), a String[n]
  // its first n characters. A header float is narrowed to a double. A name
  // or a tag other than none throws TNVNeedsObject.
  bool Ord(const TNVPropInfo& p, int64_t v);
  bool Float(const TNVPropInfo& p, long double v);
  bool Float(const TNVPropInfo& p, double v);
  bool Text(const TNVPropInfo& p, std::string_view v);
  bool LongText(const TNVPropInfo& p, std::string&& v);

 protected:
  struct TBufferFree {
    size_t Size;  // set with every buffer; unused while there is none
    void operator()(uint8_t* p) const { HeapFree(p, Size); }
  };
  using TBuffer = std::unique_ptr<uint8_t[], TBufferFree>;
  static TBuffer NewBuffer(int32_t n);
  // A buffer of at least n bytes, the bytes held kept, the new ones zero.
  void Grow(int32_t n);
  // The long text of a field's slot, null for none.
  const std::string* LongTextAt(int off) const {
    int32_t slot = ReadI32(off);
    if (slot <= 0 || static_cast<size_t>(slot) > FLongTexts.size()) return nullptr;
    return &FLongTexts[static_cast<size_t>(slot - 1)];
  }

  TBuffer FData;
  int32_t FDataCapacity = 0;
  std::vector<std::string> FLongTexts;  // long texts; buffer slots hold index + 1
};

}  // namespace nv
