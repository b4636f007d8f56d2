// TNVFObj: the file object at the root of a record tree, and the record
// factory of that tree: records below it ask it for new records of the
// types in NVRecordTypes.def.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

class TNVFObj : public TNVObj {
 public:
  static constexpr TRecID kRecID = NVFID;
  static const TNVRecDesc RecDesc;

  static std::unique_ptr<TNVFObj> Create(TComponent* owner) { return TNVObj::Create<TNVFObj>(owner); }
  ~TNVFObj() override;
  const char* ClassName() const override { return "TNVFObj"; }

  std::unique_ptr<TNVObj> CreateObj(TComponent* owner, TRecID id) override;
  void InitObj(TRecID id) override;
  const TNVRecDesc* GetNVRecDesc() const override { return &RecDesc; }
  const TNVRecDesc* GetNVRecDescOF(TRecID id) override;
  std::unique_ptr<TNVObj> CloneObj() override;

 protected:
  explicit TNVFObj(TComponent* owner) : TNVObj(owner) {}
  friend class TNVObj;
};

// The process-wide list of file objects (not owning). File objects enter and
// leave it under FileKeeperLock(), so trees may be made and dropped on
// several threads; hold the lock to walk it while other threads run.
std::vector<TNVFObj*>& FileKeeper();
std::mutex& FileKeeperLock();

}  // namespace nv
