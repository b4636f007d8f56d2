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

// The JSON form's reader record by record, which records/json registers
// when it is linked: reads the document from in's position below parent (a
// file object), each record handed to sink as it is read; sink.CannotFollow
// where what the document gives is known only once it is read whole.
using TJsonRecordReader = void (*)(TNVObj& parent, TStream& in, TNVRecordSink& sink);
void RegisterJsonRecordReader(TJsonRecordReader read);
// The registered reader; null where records/json is not linked.
TJsonRecordReader JsonRecordReader();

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
