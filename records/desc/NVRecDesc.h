// Static record and field descriptors: constant data of every record type.
#pragma once

#include <cstdint>

#include "support/TextUtl.h"

namespace nv {

// Index of a record class's first own property in its property list: Name,
// Tag, Flags, Options, CreateTime and ChangeTime come first.
inline constexpr int FirstFieldIndex = 6;

// Field flags (TNVFldDesc::Flags). Only fdfNoList, fdfFileDate and
// fdfMultiLine change what the record layer does; the rest are carried for
// the programs that show and edit records.
enum : uint32_t {
  fdfEditable = 0x0001,   // the user enters the value
  fdfNoList = 0x0002,     // never taken into a named field list
  fdfFile = 0x0004,       // a file name
  fdfFileDate = 0x0008,   // an Integer holding a packed file date and time
  fdfLookup = 0x0010,     // the name of a record of ValuesSourceRecID
  fdfPath = 0x0020,       // a file or directory name
  fdfMultiLine = 0x0040,  // a text of several lines
  fdfCommand = 0x0080,    // an event (a command); no stored value
  fdfDirectory = 0x0400,  // a directory name
  fdfBit11 = 0x0800,      // set on AAPL's PrgTime alone
  fdfShown = 0x1000,      // every field without fdfNoList
};

// Object flags: bits of the record header's Flags word. A record type's
// descriptor gives the defaults that creation adds to ofCreated. Bits
// without behaviour here are carried with the header all the same.
enum : uint32_t {
  ofBit1 = 0x00000002,
  ofBit2 = 0x00000004,
  ofBit5 = 0x00000020,
  ofBit6 = 0x00000040,
  ofMarked = 0x00001000,  // SetFlag of this bit marks the record changed
  ofBit13 = 0x00002000,
  ofBit14 = 0x00004000,
  ofDataInFile = 0x00010000,  // raw data kept in a file named by the record
  ofBit17 = 0x00020000,
  ofBit18 = 0x00040000,
  ofNotStored = 0x00080000,  // never written, data part included
  ofBit20 = 0x00100000,
  ofNamed = 0x00200000,           // the first field names the record
  ofSortedChildren = 0x00400000,  // children stand in the order of their keys
  ofHasData = 0x00800000,         // the record has a data part
  ofCreated = 0x01000000,         // set on every new record
  ofRawData = 0x40000000,         // the data part is raw bytes, not records
};

// The two carried bits that every stored record type's defaults hold.
inline constexpr uint32_t ofStdRecord = ofBit17 | ofBit18;

// Text colour and background colour, each 0x00BBGGRR.
struct TColorPair {
  uint32_t Text;
  uint32_t Back;
};

struct TNVFldDesc {
  const char* Caption = "";
  const char* Hint = "";
  int32_t EditWidth = 0;
  int32_t BrowseWidth = 0;
  uint32_t Flags = 0;
  float UserCoef = 0;
  int32_t NumDec = 0;
  TRecID ValuesSourceRecID = 0;
  int32_t FieldColorCount = 0;
  const TColorPair* FieldColors = nullptr;
  const char* Filter = "";
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  const char* DefDir = "";
  const char* StripPrefix = "";
  const char* EditMask = "";
  // The unit the value is shown in ("min", "%"), after the division by
  // UserCoef; empty for a value without one.
  const char* Unit = "";
  // A secret (a password): kept in the files, never shown.
  bool Secret = false;
};

struct TNVRecDesc {
  const char* Caption = "";
  const char* ChildRecIDsStr = "";
  const TRecID* ChildRecIDs = nullptr;
  int32_t ChildRecIDCount = 0;
  int32_t FieldCount = 0;
  const TNVFldDesc* Fields = nullptr;
  uint32_t Flags = 0;
  const char* SortExp = "";
  const char* EditFieldList = "";
  const char* BrowseFieldList = "";
  const char* MenuFieldList = "";
  const char* BrowseChildRecIDs = "";
  const char* NameProp = "";
  const char* MainProp = "";
  const char* DefDir = "";
  const char* OpenFilter = "";
  const char* SaveFilter = "";
};

}  // namespace nv
