// Run-time property lists: what the property codec knows of an object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nv {

// How a property is stored: its form in the record buffer and in the binary
// field block. Widths are the same in both (FieldWidth).
enum class TFieldType : uint8_t {
  ShortStr,  // String[n]: length byte and n characters
  LongStr,   // String: 4-byte length, then the characters (in the buffer a
             // 4-byte reference to the text held beside it)
  Integer,   // 32-bit signed
  Single,    // IEEE binary32
  Double,    // IEEE binary64
  DateTime,  // IEEE binary64, days since 1899-12-30
  Boolean,   // 1 byte
  Enum,      // 1-byte ordinal
  Event,     // 8 bytes, never stored (written as zeros, skipped when read)
  OwnFlags,  // a 4-byte Integer published as "Flags" in the place of the
             // header's flags word (object option records)
};

// What a value is in memory, whatever its stored form: the accessors and all
// generic code (text forms, display, copying) switch on this.
enum class TValueKind : uint8_t {
  Int,    // Integer, OwnFlags: GetOrdProp / SetOrdProp
  Enum,   // Boolean, Enum: an ordinal with identifiers
  Float,  // Single, Double, DateTime: GetFloatProp / SetFloatProp
  Text,   // ShortStr, LongStr: GetStrProp / SetStrProp
  Event,  // Event: GetMethodProp / SetMethodProp
};

constexpr TValueKind ValueKindOf(TFieldType t) {
  switch (t) {
    case TFieldType::Integer:
    case TFieldType::OwnFlags: return TValueKind::Int;
    case TFieldType::Boolean:
    case TFieldType::Enum: return TValueKind::Enum;
    case TFieldType::Single:
    case TFieldType::Double:
    case TFieldType::DateTime: return TValueKind::Float;
    case TFieldType::ShortStr:
    case TFieldType::LongStr: return TValueKind::Text;
    case TFieldType::Event: return TValueKind::Event;
  }
  return TValueKind::Int;
}

// The type's name as the record declarations spell it: "Integer", "Single", "ShortStr" ...
constexpr const char* FieldTypeName(TFieldType t) {
  switch (t) {
    case TFieldType::ShortStr: return "ShortStr";
    case TFieldType::LongStr: return "LongStr";
    case TFieldType::Integer: return "Integer";
    case TFieldType::Single: return "Single";
    case TFieldType::Double: return "Double";
    case TFieldType::DateTime: return "DateTime";
    case TFieldType::Boolean: return "Boolean";
    case TFieldType::Enum: return "Enum";
    case TFieldType::Event: return "Event";
    case TFieldType::OwnFlags: return "OwnFlags";
  }
  return "";
}

// Bytes a field of type t takes in the buffer and in the binary field block
// (a long text adds its characters in the block).
constexpr int FieldWidth(TFieldType t, int maxLen) {
  switch (t) {
    case TFieldType::ShortStr: return maxLen + 1;
    case TFieldType::Double:
    case TFieldType::DateTime:
    case TFieldType::Event: return 8;
    case TFieldType::Boolean:
    case TFieldType::Enum: return 1;
    case TFieldType::LongStr:
    case TFieldType::Integer:
    case TFieldType::Single:
    case TFieldType::OwnFlags: return 4;
  }
  return 0;
}

// Identifiers of an enumeration type, in ordinal order.
struct TEnumTypeInfo {
  const char* TypeName;
  const char* const* Names;
  int Count;
};

// A method reference (event): code and data pointers.
struct TMethod {
  const void* Code = nullptr;
  const void* Data = nullptr;
  bool operator==(const TMethod&) const = default;
};

// Where the owning class keeps a value; opaque to the codec.
enum TPropLoc : uint8_t {
  plComponentName,  // the component's Name
  plComponentTag,   // the component's Tag
  plHeader,         // record header word: no change marking
  plField,          // record field at Offset: setters mark changes
  plCustom,         // the class's own accessors (tests, foreign objects)
};

// One published property.
struct TNVPropInfo {
  std::string Name;
  TFieldType Type = TFieldType::Integer;
  int MaxLength = 0;                        // ShortStr: n of String[n]
  const TEnumTypeInfo* EnumType = nullptr;  // Boolean, Enum
  TPropLoc Loc = plCustom;
  int32_t Offset = 0;

  TValueKind Kind() const { return ValueKindOf(Type); }
  int Width() const { return FieldWidth(Type, MaxLength); }
};

// The ordered property list of a class: inherited properties first.
class TPropList {
 public:
  void Add(TNVPropInfo info);
  void Replace(int index, TNVPropInfo info);
  int Count() const { return static_cast<int>(FProps.size()); }
  const TNVPropInfo& operator[](int i) const { return FProps[static_cast<size_t>(i)]; }
  // Index of the first property with exactly that name, -1 if none.
  int IndexOf(std::string_view name) const;
  // The same, trying hint first (text forms list the properties in order).
  int IndexOf(std::string_view name, int hint) const;
  // Whether property i is the first of its name (IndexOf of its name).
  bool IsFirstOfName(int i) const { return FFirstOfName[static_cast<size_t>(i)]; }

 private:
  std::vector<TNVPropInfo> FProps;
  std::unordered_map<std::string, int> FIndex;
  std::vector<bool> FFirstOfName;  // the first property of its name
};

// An object that publishes properties. Reading and writing go through the
// class's own getters and setters, so their rules apply to the codec too.
class TPropObject {
 public:
  virtual ~TPropObject() = default;
  virtual const TPropList& GetPropList() const = 0;
  virtual int64_t GetOrdProp(const TNVPropInfo& p) const = 0;
  virtual void SetOrdProp(const TNVPropInfo& p, int64_t v) = 0;
  virtual long double GetFloatProp(const TNVPropInfo& p) const = 0;
  virtual void SetFloatProp(const TNVPropInfo& p, long double v) = 0;
  virtual std::string GetStrProp(const TNVPropInfo& p) const = 0;
  virtual void SetStrProp(const TNVPropInfo& p, const std::string& v) = 0;
  virtual TMethod GetMethodProp(const TNVPropInfo& p) const = 0;
  virtual void SetMethodProp(const TNVPropInfo& p, const TMethod& v) = 0;
  // Length of a long string without copying it (stored-size upkeep).
  virtual size_t GetStrPropLength(const TNVPropInfo& p) const { return GetStrProp(p).size(); }
};

}  // namespace nv
