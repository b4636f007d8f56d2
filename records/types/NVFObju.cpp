/*
 * Keeps the process-wide list of file objects and turns record identifiers into new records or
 * descriptors. InitObj enters an object in the list and the destructor takes it out, both under
 * FileKeeperLock(). The factory methods share the lookup of FindRecordClass but answer an unknown
 * identifier differently.
 */
#include "records/types/NVFObju.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "records/types/NVRecordClasses.h"

namespace nv {

static constexpr TRecID kFileChildren[] = {NVAID,  NVBID,  NVDID,  NVEID,  NVIID, NVLID,  NVMID,
                                           NVNID,  NVOID,  NVTID,  NVUID,  NVVID, NVXID,  NPRSID,
                                           NPRGID, NVSQID, AAAID,  AAPGID, LNGID};

const TNVRecDesc TNVFObj::RecDesc = {
    .Caption = "File",
    .ChildRecIDsStr = "NVAID, NVBID, NVDID, NVEID, NVIID, NVLID, NVMID, NVNID, NVOID, NVTID, NVUID, "
                      "NVVID, NVXID, NPRSID, NPRGID, NVSQID, AAAID, AAPGID, LNGID",
    .ChildRecIDs = kFileChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kFileChildren)),
    .Flags = ofHasData,
};

std::vector<TNVFObj*>& FileKeeper() {
  // Not deleted at exit, so a file object destroyed during static teardown still finds the list.
  static auto* keeper = new std::vector<TNVFObj*>();  // kept for the life of the process
  return *keeper;
}

std::mutex& FileKeeperLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

void TNVFObj::InitObj(TRecID id) {
  TNVObj::InitObj(id);
  std::lock_guard<std::mutex> guard(FileKeeperLock());
  auto& k = FileKeeper();
  // The search keeps a repeated InitObj from entering the object twice; the destructor erases just
  // one entry.
  if (std::find(k.begin(), k.end(), this) == k.end()) k.push_back(this);
}

TNVFObj::~TNVFObj() {
  std::lock_guard<std::mutex> guard(FileKeeperLock());
  auto& k = FileKeeper();
  auto it = std::find(k.begin(), k.end(), this);
  if (it != k.end()) k.erase(it);
}

std::unique_ptr<TNVObj> TNVFObj::CreateObj(TComponent* owner, TRecID id) {
  const TNVRecordClass* c = FindRecordClass(id);
  // An unknown identifier raises here, while GetNVRecDescOF answers it with null.
  if (!c) RaiseError(nveInvalidRecID, "Invalid RecID " + RecIDToChars(id));
  return c->Create(owner);
}

const TNVRecDesc* TNVFObj::GetNVRecDescOF(TRecID id) {
  const TNVRecordClass* c = FindRecordClass(id);
  return c ? c->RecDesc : nullptr;
}

// The copy has no owner and belongs to the caller. The file name is set after Assign, so it is the
// source's name whatever Assign did to it.
std::unique_ptr<TNVObj> TNVFObj::CloneObj() {
  std::unique_ptr<TNVFObj> c = TNVFObj::Create(nullptr);
  c->Assign(this);
  c->SetFileName(GetFileName());
  return c;
}

}  // namespace nv
