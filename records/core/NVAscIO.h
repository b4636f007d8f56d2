// The ASC text form of record blocks: writer and reader branches of the
// record stream operations.
#pragma once

#include "platform/Classes.h"
#include "records/core/NVObju.h"

namespace nv {

struct TNVAscIO {
  // Writer: head line and property lines; data section; end line.
  static void WriteHead(TNVObj& r, TStream& s, TNVStreamCtx& c);
  static void WriteData(TNVObj& r, TStream& s, TNVStreamCtx& c);
  static void WriteTail(TNVObj& r, TStream& s, TNVStreamCtx& c);
  // Reader: the head line of the next block under p (creates the child; a
  // child deeper than the nesting limit is refused first); the rest of a
  // block up to its end line.
  static TNVObj* ReadHead(TNVObj& p, TStream& s, TNVStreamCtx& c, int childLevel);
  static void ReadBody(TNVObj& r, TStream& s, TNVStreamCtx& c);
};

}  // namespace nv
