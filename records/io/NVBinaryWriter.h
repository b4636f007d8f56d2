// Writes the binary form: for each record its 40-byte header, its stored
// fields and its data part.
#pragma once

#include "platform/Classes.h"
#include "records/core/NVObju.h"

namespace nv {

class TNVBinaryWriter {
 public:
  TNVBinaryWriter(TStream& out, bool onlyMarked) : FOut(out), FOnlyMarked(onlyMarked) {}
  // The children of a file object (the stream then ends where they end), or
  // the record r with everything below it.
  void Write(TNVObj& r);

 private:
  void WriteRecord(TNVObj& r);
  void WriteChildren(TNVObj& r);

  TStream& FOut;
  bool FOnlyMarked;
};

}  // namespace nv
