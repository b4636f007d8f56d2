// Runtime descriptor objects: one per record type in use, joining the static
// descriptors to the published properties of the record class.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unordered_map>

#include "records/codec/TypInfo.h"
#include "records/desc/NVErrors.h"
#include "records/desc/NVFieldTable.h"
#include "records/desc/NVRecDesc.h"
#include "records/desc/NVUser.h"

namespace nv {

class TComponent;
class TNVObjDesc;
class TNVObjFldDescs;

class TNVObjFldDesc : public TNVUser {
 public:
  TNVObjFldDesc(TNVObjFldDescs* owner, const TNVField* field);
  ~TNVObjFldDesc() override;
  TNVObjFldDesc(const TNVObjFldDesc&) = delete;
  TNVObjFldDesc& operator=(const TNVObjFldDesc&) = delete;

  const TNVPropInfo* PropInfo() const { return FField->Prop; }
  int PropIndex() const { return FField->PropIndex; }
  // The field's entry in its type's field table.
  const TNVField& Field() const { return *FField; }
  TNVObjFldDescs* Owner() const { return FOwner; }
  TNVUserHost* ValuesSource() const { return FValuesSource; }
  const TNVFldDesc* StaticDesc() const { return FStaticDesc; }
  void SetStaticDesc(const TNVFldDesc* d) { FStaticDesc = d; }

  const std::string& Name() const { return FField->Name(); }
  TValueKind Kind() const { return FField->Kind(); }
  int32_t BrowseWidth() const { return FStaticDesc ? FStaticDesc->BrowseWidth : 0; }
  float UserCoef() const { return FStaticDesc ? FStaticDesc->UserCoef : 0; }
  int32_t NumDec() const { return FStaticDesc ? FStaticDesc->NumDec : 0; }
  TRecID ValuesSourceRecID() const { return FStaticDesc ? FStaticDesc->ValuesSourceRecID : 0; }
  std::string StripPrefix() const { return FStaticDesc ? FStaticDesc->StripPrefix : ""; }
  bool IsFileDate() const { return FStaticDesc && (FStaticDesc->Flags & fdfFileDate); }
  bool IsMultiLine() const { return FStaticDesc && (FStaticDesc->Flags & fdfMultiLine); }
  bool StripsPrefix() const { return Kind() == TValueKind::Enum && !StripPrefix().empty(); }

  // Registers this field with the record that supplies its values (none
  // unregisters); only a record of ValuesSourceRecID may be one (4022, 4023).
  void SetValuesSource(TComponent* source);

 private:
  TNVObjFldDescs* FOwner;
  const TNVField* FField;
  TNVUserHost* FValuesSource = nullptr;
  const TNVFldDesc* FStaticDesc = nullptr;
};

class TNVObjFldDescs {
 public:
  // names: a comma-separated filter, or empty for every field.
  TNVObjFldDescs(TNVObjDesc* owner, const std::string& names);
  ~TNVObjFldDescs() { Clear(); }
  TNVObjFldDescs(const TNVObjFldDescs&) = delete;
  TNVObjFldDescs& operator=(const TNVObjFldDescs&) = delete;

  TNVObjDesc* Owner() const { return FOwner; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TNVObjFldDesc* Items(int i) const { return FItems[static_cast<size_t>(i)].get(); }
  void Clear() { FItems.clear(); }
  void CopyStaticDescs(TNVObjFldDescs& target) const;

 private:
  TNVObjDesc* FOwner;
  std::vector<std::unique_ptr<TNVObjFldDesc>> FItems;
};

class TNVObjDesc {
 public:
  // The runtime descriptor of a record type: its published properties and
  // its static descriptor (none for a plain record).
  TNVObjDesc(TRecID id, const TPropList& props, const TNVRecDesc* recDesc);
  TNVObjDesc(const TNVObjDesc&) = delete;
  TNVObjDesc& operator=(const TNVObjDesc&) = delete;

  const TPropList& Props() const { return *FProps; }
  TRecID RecID() const { return FRecID; }
  const TNVRecDesc* RecDesc() const { return FRecDesc; }
  int UseCount() const { return FUseCount.load(std::memory_order_relaxed); }
  void IncUse() { FUseCount.fetch_add(1, std::memory_order_relaxed); }
  void DecUse() { FUseCount.fetch_sub(1, std::memory_order_relaxed); }
  uint32_t Flags() const { return FRecDesc ? FRecDesc->Flags : 0; }

  TNVObjFldDescs& Fields() { return *FFields; }
  TNVObjFldDescs& EditFields() { return *FEditFields; }
  TNVObjFldDescs& BrowseFields() { return *FBrowseFields; }
  TNVObjFldDescs& MenuFields() { return *FMenuFields; }
  const std::vector<TRecID>& BrowseChildIDs() const { return FBrowseChildIDs; }

  TNVObjFldDesc& FieldDesc(int i) { return *FFields->Items(i); }
  int FieldCount() const { return FFields->Count(); }
  // The field table of the record type, in property order.
  const std::vector<TNVField>& FieldTable() const { return FTable; }
  // The field of a property index; null for the header properties and
  // indexes past the list.
  const TNVField* FieldOfProp(int propIndex) const {
    size_t k = static_cast<size_t>(propIndex - FirstFieldIndex);
    return propIndex >= FirstFieldIndex && k < FTable.size() ? &FTable[k] : nullptr;
  }
  // The runtime field descriptor of a property index (null as FieldOfProp).
  TNVObjFldDesc* FieldDescOfProp(int propIndex) const {
    size_t k = static_cast<size_t>(propIndex - FirstFieldIndex);
    return propIndex >= FirstFieldIndex && k < FTable.size() ? FFields->Items(static_cast<int>(k)) : nullptr;
  }
  const TNVField* FindField(const std::string& name);
  TNVObjFldDesc& FieldDescByName(const std::string& name);
  TNVObjFldDesc* FindFieldDesc(const std::string& name);
  const std::string& Caption() const { return FCaptionText; }
  std::string NameProp() const { return FRecDesc ? FRecDesc->NameProp : ""; }
  std::string NamePropName();
  bool IsBrowseChild(TRecID id) const;
  int BrowseChildCount() const { return static_cast<int>(FBrowseChildIDs.size()); }

  // Record-layer error raised for this descriptor's record type.
  [[noreturn]] void RaiseError(int code, const std::string& text) const;

  static void ParseBrowseChildIDs(const std::string& text, std::vector<TRecID>& ids);

 private:
  const TPropList* FProps;
  TRecID FRecID;
  const TNVRecDesc* FRecDesc;
  std::vector<TNVField> FTable;
  std::atomic<int> FUseCount{0};
  std::unique_ptr<TNVObjFldDescs> FFields, FEditFields, FBrowseFields, FMenuFields;
  std::vector<TRecID> FBrowseChildIDs;
  std::string FCaptionText;
  std::vector<std::pair<std::string, int>> FByName;  // sorted name -> item index
};

// The process-wide list of runtime descriptors. Threads that work on
// separate trees share it; every member may be called from any thread.
class TNVObjDescs {
 public:
  TNVObjDesc* FindByRecID(TRecID id) const;
  // Adds d unless a descriptor of its type is there; returns the one kept.
  TNVObjDesc* Add(std::unique_ptr<TNVObjDesc> d);
  // The descriptor of id, made by make() when there is none yet (once).
  template <class F>
  TNVObjDesc* FindOrAdd(TRecID id, F make) {
    std::lock_guard<std::mutex> guard(FLock);
    auto it = FByID.find(id);
    if (it != FByID.end()) return it->second;
    return AddLocked(make());
  }
  int Count() const {
    std::lock_guard<std::mutex> guard(FLock);
    return static_cast<int>(FItems.size());
  }

 private:
  TNVObjDesc* AddLocked(std::unique_ptr<TNVObjDesc> d);
  mutable std::mutex FLock;
  std::vector<std::unique_ptr<TNVObjDesc>> FItems;
  std::unordered_map<TRecID, TNVObjDesc*> FByID;
};

TNVObjDescs& ObjDescs();

}  // namespace nv
