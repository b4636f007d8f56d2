// Static record and field descriptors: constant data of every record type.
#pragma once

#include <cstdint>

#include "support/TextUtl.h"

namespace nv {

// Field flags (TNVFldDesc::Flags).
enum : uint32_t {
  fdfEditable = 0x0001,
  fdfNoList = 0x0002,
  fdfFile = 0x0004,
  fdfFileDate = 0x0008,
  fdfLookup = 0x0010,
  fdfPath = 0x0020,
  fdfMultiLine = 0x0040,
  fdfCommand = 0x0080,
  fdfDirectory = 0x0400,
  fdfShown = 0x1000,
};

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
