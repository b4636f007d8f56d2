// The reader and the writer of the binary and the text form, chosen by the
// form in this one place. (The JSON form is a layer of its own: see
// records/json/NVForms.h for the table of all forms.)
#pragma once

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/io/NVAscWriter.h"
#include "records/io/NVBinaryWriter.h"
#include "records/io/NVTreeIO.h"

namespace nv {

class TNVRecordSink;

// Reads record blocks from in's position below parent in the binary or the
// text form (TNVForm::Asc: text, any other: binary), each record handed to
// sink as it is read when there is one (see NVIOState.h).
void ReadBlocks(TNVObj& parent, TStream& in, TNVForm form, TNVRecordSink* sink = nullptr);

// Calls use(writer) with the writer of the binary or the text form over out
// (TNVForm::Asc: text, any other: binary).
template <class F>
void WithWriter(TStream& out, TNVForm form, bool onlyMarked, F&& use) {
  if (form == TNVForm::Asc) {
    TNVAscWriter writer(out, onlyMarked);
    use(writer);
  } else {
    TNVBinaryWriter writer(out, onlyMarked);
    use(writer);
  }
}

}  // namespace nv
