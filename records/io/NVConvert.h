// Converting between the two file forms record by record: each record is
// written out as soon as it is read and then let go, raw data passes through
// in blocks, so memory stays small whatever the size of the file.
//
//   auto file = TNVFObj::Create(nullptr);
//   ConvertFile(*file, "RUN.NVF", "RUN.ASC");
//
// The bytes written and every error are exactly those of LoadTree followed
// by SaveTree. A reading error is the tree's as it is met (the readers
// number the records among their siblings as the tree does). Where the input
// goes on in a way that a record already written cannot follow (a property
// after a record's children, children that their parent sorts into another
// order, a second data section, more than 2 GiB of data), where an error
// stands under a parent that sorts its children by key, and after a write
// error (the tree meets the reading errors of the whole input first), the
// conversion starts again through the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/io/NVTreeIO.h"

namespace nv {

// Converts the records from in's position (form inForm) to out's position
// (form outForm), like LoadTree(root, in, inForm) then SaveTree(root, out,
// outForm); both streams must be able to seek back there. root is an empty
// file object that the records stand under while they are read; it is left
// empty, or holding the tree when the conversion went through the tree.
// Into the text form, check (where given) is shown each record as it is
// written (through the tree: the tree, after StartAgain).
class TAscCarryCheck;
void Convert(TNVObj& root, TStream& in, TNVForm inForm, TStream& out, TNVForm outForm,
             TAscCarryCheck* check = nullptr);

// Convert without the tree: false where record by record cannot give the
// tree's bytes (out then holds a part of them), a write error among them.
// A reading error passes on as it is met, the tree's. Convert is this, then
// the tree where it returns false or a write at the end fails.
bool ConvertRecordByRecord(TNVObj& root, TStream& in, TNVForm inForm, TStream& out, TNVForm outForm);

class TNVRecordSink;

// ConvertRecordByRecord for a reader of another layer: read goes through the
// input under root, handing each record to the sink it is given as the
// readers here do; the records go to out in outForm. False where record by
// record cannot give the tree's bytes; errors pass on as they are met.
class TAscCarryCheck;
bool ConvertRecordByRecord(TNVObj& root, const std::function<void(TNVRecordSink&)>& read, TStream& out,
                           TNVForm outForm, TAscCarryCheck* check = nullptr);

// A writer of another layer, fed record by record as TNVAscWriter is:
// BeginRecord (a record as its object) or BeginImage (a record without an
// object, see NVRecordImage.h) when its header and fields are complete,
// RawData for the bytes of its data part in order, EndRecord when it is
// complete; the records of its children go in between. Finish ends the
// output after the last record.
class TNVRecordImage;
class TNVRecordWriter {
 public:
  virtual ~TNVRecordWriter() = default;
  virtual void BeginRecord(TNVObj& r) = 0;
  virtual void BeginImage(const TNVRecordImage& im) = 0;
  virtual void RawData(const uint8_t* p, size_t n) = 0;
  virtual void EndRecord() = 0;
  virtual void Finish() = 0;
};

// ConvertRecordByRecord into writer: it gets the records the tree's save
// would write, in its order. False where record by record cannot follow the
// tree; errors pass on as they are met.
bool ConvertRecordByRecord(TNVObj& root, TStream& in, TNVForm inForm, TNVRecordWriter& writer);

// LoadFromFile(root, source) then SaveToFile(root, dest), record by record:
// the same temporary file, rename, messages and result.
bool ConvertFile(TNVObj& root, const std::string& source, const std::string& dest);

}  // namespace nv
