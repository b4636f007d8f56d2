// The record classes the file object's factory creates, by identifier.
#pragma once

#include <cstddef>

#include "support/TextUtl.h"

namespace nv {

class TComponent;
class TNVObj;
struct TNVRecDesc;

struct TNVRecordClass {
  TRecID RecID;
  const char* ClassName;
  TNVObj* (*Create)(TComponent* owner);
  const TNVRecDesc* RecDesc;
};

// Every record class, ordered by identifier text.
const TNVRecordClass* RecordClasses(size_t& count);
const TNVRecordClass* FindRecordClass(TRecID id);

}  // namespace nv
