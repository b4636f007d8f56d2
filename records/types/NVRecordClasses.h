// The record classes of the types in NVRecordTypes.def: what the file
// object's factory creates, by identifier.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "support/TextUtl.h"

namespace nv {

class TComponent;
class TNVObj;
struct TNVRecDesc;

struct TNVRecordClass {
  TRecID RecID;
  const char* ClassName;
  // A new record of the class under owner (see TNVObj::Create).
  std::unique_ptr<TNVObj> (*Create)(TComponent* owner);
  const TNVRecDesc* RecDesc;
};

// Every record class, ordered by identifier text.
std::span<const TNVRecordClass> RecordClasses();
const TNVRecordClass* FindRecordClass(TRecID id);

}  // namespace nv
