// Run-time property lists: what the property codec knows of an object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nv {

// Type kinds; the numbers are the codes that codec errors print.
enum TTypeKind : uint8_t {
  tkUnknown = 0, tkInteger = 1, tkChar = 2, tkEnumeration = 3, tkFloat = 4, tkString = 5,
  tkSet = 6, tkClass = 7, tkMethod = 8, tkWChar = 9, tkLString = 10, tkWString = 11,
  tkVariant = 12, tkArray = 13, tkRecord = 14, tkInterface = 15, tkInt64 = 16, tkDynArray = 17,
};

enum TOrdType : uint8_t { otSByte = 0, otUByte = 1, otSWord = 2, otUWord = 3, otSLong = 4, otULong = 5 };
enum TFloatType : uint8_t { ftSingle = 0, ftDouble = 1, ftExtended = 2, ftComp = 3, ftCurr = 4 };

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
  TTypeKind Kind = tkUnknown;
  TOrdType OrdType = otSLong;
  TFloatType FloatType = ftDouble;
  int MaxLength = 0;                       // short strings: n of String[n]
  const TEnumTypeInfo* EnumType = nullptr;  // enumerations
  TPropLoc Loc = plCustom;
  int32_t Offset = 0;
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

 private:
  std::vector<TNVPropInfo> FProps;
  std::unordered_map<std::string, int> FIndex;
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
