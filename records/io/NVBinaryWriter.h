// Writes the binary form: for each record its 40-byte header, its stored
// fields and its data part.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/io/NVOutBuffer.h"

namespace nv {

class TNVRecordImage;

class TNVBinaryWriter {
 public:
  static constexpr bool kTakesImages = true;
  TNVBinaryWriter(TStream& out, bool onlyMarked);
  // The children of a file object (the stream then ends where they end), or
  // the record r with everything below it.
  void Write(TNVObj& r);

  // Record by record, for a reader that hands records on as it reads them:
  // BeginRecord when r's fields are complete (its stored length up to date),
  // RawData for the bytes of its data part in order, EndRecord when it is
  // complete, with the blocks of its children in between. A data part whose
  // length was not known at the start has it written in afterwards, so the
  // stream must be able to seek back. Finish ends the output of a file
  // object.
  // BeginImage and EndRecord() do the same for a record image.
  void BeginRecord(TNVObj& r);
  void BeginImage(const TNVRecordImage& im);
  void RawData(const uint8_t* p, size_t n);
  void EndRecord(TNVObj& r);
  void EndRecord();
  void Finish();

 private:
  void WriteRecord(TNVObj& r);
  void WriteChildren(TNVObj& r);

  TNVOutBuffer FOut;
  bool FOnlyMarked;
  struct TOpen {
    int64_t Header;     // stream offset of the record's header
    int64_t DataStart;  // stream offset where its data part starts
    int32_t DataLen;    // the length its header gives
    TDataKind Kind;
    TRecID RecID;
  };
  std::vector<TOpen> FOpen;
};

}  // namespace nv
