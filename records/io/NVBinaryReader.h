// Reads the binary form: a sequence of record blocks, each the 40-byte
// header, the stored fields and the data part (raw bytes, or the blocks of
// the children, DataLen bytes in all).
#pragma once

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/io/NVIOState.h"

namespace nv {

class TNVBinaryReader {
 public:
  explicit TNVBinaryReader(TStream& in) : FIn(in) {}
  // Reads blocks into parent until the stream ends or a block's identifier
  // is 0.
  void ReadBlocks(TNVObj& parent);

 private:
  // One block under parent; false at the end of the input.
  bool ReadBlock(TNVObj& parent);
  void ReadBody(TNVObj& r);

  TStream& FIn;
  TNVOpenRecords FOpen;
};

}  // namespace nv
