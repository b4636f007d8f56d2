// Field objects of a record: each bound to one published property and its
// runtime field descriptor, able to give the field's display text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nv {

class TNVObj;
class TNVObjFields;
class TNVObjFldDesc;

class TNVObjField {
 public:
  // Raises ENVObj "TNVObjField.Create: nil AOwner" without a list and 4019
  // for a name the record does not publish.
  TNVObjField(TNVObjFields* owner, const std::string& propName);

  TNVObjFields* Owner() const { return FOwner; }
  TNVObjFldDesc* FldDesc() const { return FFldDesc; }
  const std::string& Name() const;
  int PropIndex() const { return FPropIndex; }
  // Raw value text of the property (empty when it cannot be read).
  std::string ValueText() const;
  // The value as a user reads it: scaled, dates as dates, enumeration
  // prefixes removed. A secret property shows "********" when it is set and
  // nothing when it is empty, whatever OnGetText would make of it.
  std::string DisplayText() const;

  std::function<std::string(const TNVObjField&, const std::string&)> OnGetText;

 private:
  TNVObjFields* FOwner;
  TNVObjFldDesc* FFldDesc = nullptr;
  int FPropIndex = -1;
};

class TNVObjFields {
 public:
  // filter: comma-separated property names, or empty for every field.
  TNVObjFields(TNVObj* obj, const std::string& filter);
  TNVObj* Obj() const { return FObj; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TNVObjField& Items(int i) const { return *FItems[static_cast<size_t>(i)]; }

 private:
  TNVObj* FObj;
  std::vector<std::unique_ptr<TNVObjField>> FItems;
};

// Display text ("YYYY-MM-DD HH:MM:SS") of a packed file date and time; empty
// with valid false when the value encodes no valid date and time (the display
// text then shows the stored number).
std::string PackedDateText(int32_t packed, bool& valid);

}  // namespace nv
