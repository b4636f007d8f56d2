// Writes the text form: for each record a head line "<type> begin", one line
// per property as name=value (a multi-line text on several lines), its raw
// data as hexadecimal lines or its children as nested blocks, and "end".
#pragma once

#include <string>

#include "platform/Classes.h"
#include "records/core/NVObju.h"

namespace nv {

class TNVAscWriter {
 public:
  TNVAscWriter(TStream& out, bool onlyMarked) : FOut(out), FOnlyMarked(onlyMarked) {}
  // The children of a file object, or the record r with everything below it.
  void Write(TNVObj& r);

 private:
  void WriteRecord(TNVObj& r);
  void WriteChildren(TNVObj& r);
  void WriteProperties(TNVObj& r);
  void WriteData(TNVObj& r);

  TStream& FOut;
  bool FOnlyMarked;
  std::string FIndent;
};

}  // namespace nv
