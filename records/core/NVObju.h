// TNVObj: the record object of a data file, with its packed data buffer, its
// data part (raw bytes or child records) and change marking.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"
#include "platform/Heap.h"
#include "records/codec/PropUtl.h"
#include "records/codec/TypInfo.h"
#include "records/core/NVFieldDecl.h"
#include "records/core/NVHeader.h"
#include "records/core/NVRecordView.h"
#include "records/desc/NVErrors.h"
#include "records/desc/NVFieldTable.h"
#include "records/desc/NVRecDesc.h"
#include "records/desc/NVUser.h"
#include "support/TextUtl.h"

namespace nv {

inline constexpr TRecID NVFID = MakeRecID("NVF");
inline constexpr TRecID NVRID = MakeRecID("NVR");

// Class-level data built once from a record class's field declaration: its
// published property list and what the stored-length upkeep needs.
struct TNVClassInfo {
  TPropList Props;
  int32_t FieldBytes = 0;          // buffer bytes after the header
  int32_t StoredFixedBytes = 0;    // encoded bytes from FirstFieldIndex, long texts as 4
  std::vector<int> StoredLongTexts;  // long-text property indexes >= FirstFieldIndex

  static TNVClassInfo Build(const TNVFieldDecl* decls, size_t count);
  template <size_t N>
  static TNVClassInfo Build(const TNVFieldDecl (&decls)[N]) {
    return Build(decls, N);
  }
};

class TNVObjDesc;
class TNVObjFields;
class TNVObjField;
class TNVFObj;

class TNVObj : public TComponent, public TPropObject, public TNVUserHost, public TNVRecordView {
 public:
  // Creates a record of class T under owner (Create of the record class):
  // initialisation inside an update bracket, then the class's defaults.
  // The caller holds the new record. One created with an owner already
  // stands in its owner's lists and may be released to it, which then
  // destroys it with itself; destroying it earlier takes it out again.
  template <class T>
  static std::unique_ptr<T> Create(TComponent* owner) {
    std::unique_ptr<T> obj(new T(owner));
    obj->Construct(T::kRecID);
    obj->InitDefaults();
    return obj;
  }
  // A plain record of any identifier (CloneObj of a plain record, tests).
  static std::unique_ptr<TNVObj> CreatePlain(TComponent* owner, TRecID id);

  ~TNVObj() override;
  const char* ClassName() const override { return "TNVObj"; }

  // Records and their buffers come from the record heap: a large tree is
  // many small pieces.
  static void* operator new(size_t n) { return HeapAlloc(n); }
  static void operator delete(void* p, size_t n) { HeapFree(p, n); }

  // Destroys this record and its subtree; refused with 4030 while the record
  // has registered users (the record then stays as it was).
  void Destroy();

  // ---- virtual operations -------------------------------------------------
  virtual void DataStreamInit();
  virtual int32_t DefRecSize() const { return kHeaderSize; }
  // The record factory: only the file object at the root of a tree has one
  // (4011 elsewhere); records ask it through AddObj.
  virtual std::unique_ptr<TNVObj> CreateObj(TComponent* owner, TRecID id);
  virtual void InitObj(TRecID id);
  virtual const TNVRecDesc* GetNVRecDesc() const { return nullptr; }
  virtual std::string GetSortKey() const { return std::string(); }
  virtual long double GetSortValue() const { return 0; }
  virtual const TNVRecDesc* GetNVRecDescOF(TRecID id);
  virtual std::unique_ptr<TNVObj> CloneObj();
  // Classes whose sort key can be non-empty answer true (sorted placement
  // skips the key comparison when no sibling can have a key).
  virtual bool HasSortKey() const { return false; }
  virtual const TNVClassInfo& ClassInfo() const;
  // Constructor defaults of the record class, set through its setters.
  virtual void InitDefaults() {}
  // Properties whose value is a secret that display never shows (the
  // field table says which).
  bool IsSecretProp(int index) const {
    const TNVField* f = Field(index);
    return f && f->Secret();
  }

  // ---- identity and buffer ------------------------------------------------
  TRecID GetRecID() const;
  void SetRecID(TRecID id);
  int32_t GetRecSize() const;
  void SetRecSize(int32_t n);
  std::string GetRecIDStr() const;
  void CheckRecSize(int32_t n) const;
  void ReallocRec(int32_t n);
  // Header words as stored, without checks or change marking (the loaders
  // fill a new record's header from a file with these).
  int32_t HeaderWord(int off) const;
  void SetHeaderWord(int off, int32_t v);
  // Copies the header bytes from hoFlags on (flags, times, lengths, options).
  void SetHeaderTail(const uint8_t* bytes);

  uint32_t GetFlags() const;
  void SetFlagsWord(uint32_t flags);
  bool HasFlag(uint32_t mask) const { return (GetFlags() & mask) == mask; }
  void SetFlag(uint32_t mask, bool on);
  int32_t GetOptions() const;
  void SetOptions(int32_t v);
  double GetCreateTime() const;
  void SetCreateTime(double v);
  double GetChangeTime() const;
  void SetChangeTime(double v);
  int32_t GetDataLenField() const;
  int32_t GetStoredLenField() const;
  std::string GetRecName() const;

  // ---- tree ---------------------------------------------------------------
  TNVObj* Parent() const { return FParent; }
  int GetChildCount() const { return static_cast<int>(FChildren.size()); }
  TNVObj* GetChild(int i) const { return FChildren[static_cast<size_t>(i)]; }
  const std::vector<TNVObj*>& Children() const { return FChildren; }
  // A new child of type id, created by the file object's factory and owned
  // by this record (4006 when this record's data part holds no records).
  TNVObj* CreateChild(TRecID id);
  std::unique_ptr<TNVObj> AddObj(TComponent* owner, TRecID id);
  TNVObj* GetTopOwner();
  void ClearChildren();
  // Moves a child to the place its sort key gives among its siblings: before
  // the first sibling whose key is greater (equal keys keep their order).
  void PlaceChildByKey(TNVObj* child);
  int Depth() const;  // levels below the top record

  // ---- data part and lengths ---------------------------------------------
  TDataKind GetDataKind() const;
  TStream& GetDataStream();
  bool HasDataStream() const { return FDataStream != nullptr; }
  void SetDataLen(int32_t n);
  int64_t CalcDataLen();
  int64_t GetChildrenLen();
  void CalcStoredLen(bool subtree);
  int32_t GetStoredLen();

  // The file a tree was last loaded from or saved to (records/io).
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& name);

  // ---- change marking -------------------------------------------------------
  void Changed();
  void UpdateLock() { ++FUpdateCount; }
  void UpdateUnlock();
  bool IsUpdating() const { return FUpdateCount > 0; }
  bool IsModified() const { return (FState & 1) != 0; }
  void SetModified(bool on);
  int32_t GetUpdateCount() const { return FUpdateCount; }

  // ---- users ----------------------------------------------------------------
  // A user may be registered more than once (and null, listed as "nil").
  void RegisterUser(TNVUser* user) override;
  void UnregisterUser(TNVUser* user) override;
  TRecID UserHostRecID() const override { return GetRecID(); }
  int UserCount() const { return FUsers ? static_cast<int>(FUsers->size()) : 0; }
  // Each user as the refusal message 4030 lists it ("Name,", "TComponent,",
  // "TObject," or "nil,").
  std::vector<std::string> UsersForMessage() const;

  // ---- fields -----------------------------------------------------------------
  TNVObjFields& GetFields();
  TNVObjField& FieldByName(const std::string& name);

  // ---- copying ----------------------------------------------------------------
  void Assign(TNVObj* source);
  // Assign from any component: one that is no record is refused with the
  // platform's assignment error.
  void AssignFrom(TComponent* source);

  // ---- errors -------------------------------------------------------------------
  // ENVObj "<type> <code> <text>" (TNVErrorCode gives the codes).
  [[noreturn]] void RaiseError(int code, const std::string& text) const;
  void RaiseErrorIf(int code, const std::string& text) const {
    if (code != 0) RaiseError(code, text);
  }

  TNVObjDesc* Desc() const { return FDesc; }
  // The field-table entry of a property index; null for the header
  // properties and a record without a descriptor.
  const TNVField* Field(int propIndex) const;

  // ---- published properties -------------------------------------------------
  const TPropList& GetPropList() const override { return ClassInfo().Props; }
  int64_t GetOrdProp(const TNVPropInfo& p) const override;
  void SetOrdProp(const TNVPropInfo& p, int64_t v) override;
  long double GetFloatProp(const TNVPropInfo& p) const override;
  void SetFloatProp(const TNVPropInfo& p, long double v) override;
  std::string GetStrProp(const TNVPropInfo& p) const override;
  void SetStrProp(const TNVPropInfo& p, const std::string& v) override;
  TMethod GetMethodProp(const TNVPropInfo& p) const override;
  void SetMethodProp(const TNVPropInfo& p, const TMethod& v) override;
  size_t GetStrPropLength(const TNVPropInfo& p) const override;

  // The view's values with the object's own name and tag, by the names the
  // readers and writers use for a view (TNVRecordView). The view's setters
  // are not a record's: a record's values are set through its setters
  // above, which mark it changed.
  int64_t Ord(const TNVPropInfo& p) const { return p.Loc == plComponentTag ? GetTag() : TNVRecordView::Ord(p); }
  double Float(const TNVPropInfo& p) const { return TNVRecordView::Float(p); }
  std::string_view Text(const TNVPropInfo& p) const {
    return p.Loc == plComponentName ? std::string_view(GetName()) : TNVRecordView::Text(p);
  }

  // Typed access by property index (the generated accessors use these).
  int64_t GetOrdField(int index) const { return GetOrdProp(GetPropList()[index]); }
  void SetOrdField(int index, int64_t v) { SetOrdProp(GetPropList()[index], v); }
  long double GetFloatField(int index) const { return GetFloatProp(GetPropList()[index]); }
  void SetFloatField(int index, long double v) { SetFloatProp(GetPropList()[index], v); }
  std::string GetStrField(int index) const { return GetStrProp(GetPropList()[index]); }
  void SetStrField(int index, const std::string& v) { SetStrProp(GetPropList()[index], v); }
  TMethod GetMethodField(int index) const { return GetMethodProp(GetPropList()[index]); }
  void SetMethodField(int index, const TMethod& v) { SetMethodProp(GetPropList()[index], v); }

 protected:
  explicit TNVObj(TComponent* owner);
  // Runs InitObj inside an update bracket; a failure destroys nothing here
  // (the caller's guard does) and passes the error on.
  void Construct(TRecID id);
  static const TNVClassInfo& BaseClassInfo();

 private:
  void PlaceInOwner();
  void AttachDesc();
  void DetachDesc();
  void InsertChildAt(size_t pos, TNVObj* child);
  void RemoveChild(TNVObj* child);

  std::unique_ptr<TStream> FDataStream;
  std::string FFileName;
  std::vector<TNVObj*> FChildren;
  TNVObj* FParent = nullptr;  // owner when it is a record
  TNVObjDesc* FDesc = nullptr;
  std::unique_ptr<std::vector<TNVUser*>> FUsers;
  std::unique_ptr<TNVObjFields> FObjFields;
  int32_t FUpdateCount = 0;
  int32_t FPendingChanges = 0;
  uint32_t FState = 0;
  int32_t FKeyedChildren = 0;    // children whose class has sort keys
  bool FBulkRemoving = false;    // children being destroyed all together
  bool FHasSortKeyPlaced = false;  // counted in the parent's FKeyedChildren
  std::vector<TMethod> FEvents;          // events; buffer slots hold index + 1
};

// Opens an update bracket and closes it on every way out.
class TUpdateBracket {
 public:
  explicit TUpdateBracket(TNVObj* obj) : FObj(obj) { FObj->UpdateLock(); }
  ~TUpdateBracket() {
    try {
      FObj->UpdateUnlock();
    } catch (...) {
    }
  }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

 private:
  TNVObj* FObj;
};

// The rules by which a save chooses and orders records, one home for the
// tree, its writers, the record-by-record conversion and the account of a
// save. A record that carries ofNotStored is left out, with all below it.
inline bool SaveWrites(uint32_t flags) { return (flags & ofNotStored) == 0; }
inline bool SaveWrites(const TNVObj& r) { return SaveWrites(r.GetFlags()); }
// A parent that keeps its children in the order of their sort keys.
inline bool KeepsKeyOrder(const TNVObj& parent) { return parent.HasFlag(ofSortedChildren); }

}  // namespace nv
