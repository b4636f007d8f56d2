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
#include <string_view>
#include <unordered_set>
#include <vector>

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
// the top, NVA "Std 1" > NVM > NVP > NVPR #3, unique within its file. Error
// places, tables, nvf check, the report and the Python module all name
// records so. (Counting siblings makes it linear in their number: a walk
// over many records numbers them as it goes, with TSiblingSteps.)
std::string RecordPathText(TNVObj& r);

// The record that a record path in RecordPathText's form names ("NVA "Std 1"
// #2 > NVM > NVP > NVPR #3"), from the top of r's file; nullptr when none
// does. Each step is compared with the step its record has, so any name
// is found as it is written.
TNVObj* FindRecordPath(TNVObj& r, std::string_view path);

// Whether path has the form of a record path: steps "TYPE", TYPE "NAME",
// each with " #N" or not, joined by " > " (a name may hold quotes and " > "
// itself).
bool IsRecordPath(std::string_view path);

// One step of a record path: the type code, then the record's name in
// quotes when it has one, else its number among the siblings of its type
// (from 1) when it is not the first: NVA "Std 1", NVM, NVPR #3. A named
// record carries its number as well where an earlier sibling of its type
// has its name (repeated): the second injection of a sample is
// NVA "Std 1" #2 when it is the second NVA. The first is left unnumbered so
// that a reader can name a record before its later siblings exist, and so
// that the step finds it as a path (FindObj) does. Texts are the file's
// bytes.
std::string RecordPathStep(TRecID id, const std::string& name, int number, bool repeated = false);

// The children of one parent as a reader or a walk meets them, in file
// order: each one's number among the siblings of its type, and the names
// they had, so that a step is told without the siblings that are gone.
class TSiblingSteps {
 public:
  // Numbers the next child, of type id: 1 for the first of its type.
  int Next(TRecID id) { return ++Type(id).Count; }
  // Whether an earlier child of type id was named name (never for "").
  bool Repeats(TRecID id, const std::string& name);
  // The child of type id just numbered is named name.
  void Named(TRecID id, const std::string& name);
  // ... or has a name that could not be told (a record read without its
  // object): whether later ones repeat it is unknown.
  void NameUnknown(TRecID id) { Type(id).Unknown = true; }
  bool NamesUnknown(TRecID id) { return Type(id).Unknown; }
  // Next, Repeats and Named at once: the step of the next child, named name.
  std::string Step(TRecID id, const std::string& name);
  void Clear() { FTypes.clear(); }

 private:
  struct TType {
    TRecID ID;
    int Count = 0;
    bool Unknown = false;
    std::unordered_set<std::string> Names;
  };
  TType& Type(TRecID id);
  std::vector<TType> FTypes;  // few types under one parent
};

}  // namespace nv
