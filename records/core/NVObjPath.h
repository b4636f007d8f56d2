// Record paths: finding a record of a tree by type, field and value, as
// nvfshow and the tools take them.
//
//   NVA:                        the first sample
//   NVA:"Std 1"                 the sample whose name field is Std 1
//   NVA:SampleName="Std 1"      the same by field
//   NVA:"Std 1".NVAD:DataName="Detector B"   "." goes on among the records below
//
// A leading "/" starts at the file object, ".." at the parent. A value with
// blanks, ":", "=" or "." goes in double quotes; fields compare by their
// display texts.
#pragma once

#include <cstdint>
#include <string>

#include "records/core/NVObju.h"

namespace nv {

// Searches from r (r itself, then its subtree in order) for the first record
// that path names. Path syntax errors raise 4032 / 4033, an unknown field
// name 4019.
bool FindObj(TNVObj& r, const std::string& path, int32_t tag, TNVObj*& found);

// The text a path compares for a field: the record's Name, or the field's
// display text.
std::string FieldText(TNVObj& r, const std::string& field);

// The text that names a record in a path for a person: the stored text of
// its name field (never a secret); empty when it has none.
std::string RecordName(TNVObj& r);

// The path of a record in its tree, for a person: a step per record from
// the top, NVA "Std 1" > NVM > NVP > NVPR #3. Error places, tables, nvf check,
// the report and the Python module all name records so. (Counting siblings
// makes it linear in their number: a walk over many records numbers them as
// it goes, with RecordPathStep.)
std::string RecordPathText(TNVObj& r);

// One step of a record path: the type code, then the record's name in
// quotes when it has one, else its number among the siblings of its type
// (from 1) when it is not the first: NVA "Std 1", NVM, NVPR #3. The first is
// left unnumbered so that a reader can name a record before its later
// siblings exist, and so that the step finds it as a path (FindObj) does.
// Texts are the file's bytes.
std::string RecordPathStep(TRecID id, const std::string& name, int number);

}  // namespace nv
