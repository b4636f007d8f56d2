// Reads the binary form: a sequence of record blocks, each the 40-byte
// header, the stored fields and the data part (raw bytes, or the blocks of
// the children, DataLen bytes in all).
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/io/NVIOState.h"
#include "records/io/NVRecordImage.h"

namespace nv {

class TNVBinaryReader {
 public:
  // With a sink, each record is handed on as it is read and its raw data
  // goes to the sink in blocks instead of into the record.
  explicit TNVBinaryReader(TStream& in, TNVRecordSink* sink = nullptr) : FIn(in), FSink(sink) {}
  // Reads blocks into parent until the stream ends or a block's identifier
  // is 0.
  void ReadBlocks(TNVObj& parent);
  // Notes where each record's block starts in the input.
  void NoteOffsets(std::unordered_map<const TNVObj*, int64_t>* offsets) { FOffsets = offsets; }

 private:
  // One block under parent; false at the end of the input.
  bool ReadBlock(TNVObj& parent);
  void ReadBody(TNVObj& r);
  void PassRawData(TNVObj& r, int64_t len);
  // The block of a record of type id (its first 8 bytes read) under parent
  // as an image, where the sink takes one and the record needs no object;
  // false, with nothing read, where it does.
  bool ReadImage(TNVObj& parent, TRecID id, int32_t recSize);
  bool ReadImageBody(TNVObj& parent, const TNVImageClass& c, TRecID id, int32_t recSize);

  TStream& FIn;
  TNVRecordSink* FSink;
  TNVOpenRecords FOpen;
  std::vector<uint8_t> FBlock;
  std::unordered_map<const TNVObj*, int64_t>* FOffsets = nullptr;
  TNVRecordImage FImage;
};

}  // namespace nv
