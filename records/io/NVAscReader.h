// Reads the text form: record blocks of a head line "<type> begin", property
// lines name=value with their continuation lines, hexadecimal data lines
// between "Data begin" and "end", child blocks, and the end line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/io/NVIOState.h"
#include "records/io/NVRecordImage.h"

namespace nv {

// A value that the reader stores other than as written, by the text form's
// rules (which it keeps): an integer field's text that is no integer (read as
// 0), a text longer than its field (cut to the field's length).
struct TAscValueNote {
  TErrorPlace Place;  // the line of the value and the record path
  std::string Field;
  std::string Message;  // "NVA UserID: ..."
};

class TNVAscReader {
 public:
  // With a sink, each record is handed on once its properties are read and
  // its raw data goes to the sink instead of into the record.
  explicit TNVAscReader(TStream& in, TNVRecordSink* sink = nullptr) : FIn(in), FSink(sink) {}
  // Reads blocks into parent until the stream ends.
  void ReadBlocks(TNVObj& parent);
  // Lists in notes every value stored other than as written.
  void SetNotes(std::vector<TAscValueNote>* notes) { FNotes = notes; }
  // Reads blocks whose head lines are indented for depth (1 for a record
  // under the file object), as a record of that depth is written alone.
  void StartAtDepth(int depth) { FIndent.assign(2 * static_cast<size_t>(depth > 1 ? depth - 1 : 0), ' '); }

 private:
  // One block under parent (its head line may already have been read);
  // false at the end of the input.
  bool ReadBlock(TNVObj& parent);
  // The head line of the next block under parent: its record type.
  TRecID ReadHead(TNVObj& parent);
  // The block of a record of type id as an image, where the sink takes one
  // and the block needs no record object; false (with the input back at the
  // block's first line) where it does.
  bool ReadImage(TRecID id);
  // The rest of r's block up to its end line.
  void ReadBody(TNVObj& r);
  void PassData(TNVObj& r);
  // One line of a data section of r: its bytes, or at its "end" line the
  // end of the section (false).
  bool DataLine(std::string_view line, TNVObj& r);
  // A note when value, set to r's property index from line, is not stored
  // as written.
  void NoteValue(TNVObj& r, int index, std::string_view value, int32_t line);

  TStream& FIn;
  TNVRecordSink* FSink;
  TNVOpenRecords FOpen;
  int32_t FLineNumber = 0;
  std::string FPendingLine;  // a head line read by the parent's body
  std::string FIndent;
  bool FInData = false;
  size_t FContinuationIndent = 0;  // blanks that start a continuation line
  std::string FLastPropName;
  int32_t FLastPropLine = 0;
  std::vector<TAscValueNote>* FNotes = nullptr;
  std::string FScratch;         // a line that had to be put together
  std::vector<uint8_t> FBytes;  // decoded data not yet passed on
  TNVRecordImage FImage;
};

}  // namespace nv
