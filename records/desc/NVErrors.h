// The record layer's errors: one exception class and one table of codes.
//
// Every record-layer failure raises ENVObj with the message "<record type>
// <code> <text>" (NVBR 4006 Add NVBD). The message is what stored logs and
// callers know, so it never changes; where in the input the fault was is
// carried beside it (Exception::Place).
#pragma once

#include <string>

#include "platform/SysUtils.h"

namespace nv {

NV_EXCEPTION_CLASS(ENVObj, Exception)
NV_EXCEPTION_CLASS(EEmptyFldDescs, Exception)

// code, name, when it is raised
#define NV_RECORD_ERRORS(E)                                                              \
  E(4001, NoFileName, "a file load or save finds no file name")                          \
  E(4002, EmptyRec, "the record has no buffer")                                          \
  E(4003, InvalidRecID, "the factory does not know a record identifier")                 \
  E(4004, InvalidRecSize, "the buffer is smaller than required")                          \
  E(4005, NegativeRecSize, "a buffer of negative size is asked for")                      \
  E(4006, NoDataPart, "a child or data length is given to a record without data part")    \
  E(4007, NotRawData, "the raw data of a record whose data part is not raw data")         \
  E(4008, LoadIntoFile, "a record block is read into the file object")                    \
  E(4009, ShortChildData, "child blocks end before the parent's data length is used up")  \
  E(4010, NoFileObject, "no file object above the record")                                \
  E(4011, NoFactory, "a record without factory creates records, or a path leaves the tree") \
  E(4012, NoOwner, "a record other than a file object is created without owner")          \
  E(4014, NoBrowse, "browsing asked of a record")                                         \
  E(4015, NoEdit, "editing asked of a record")                                            \
  E(4016, DataInFileUnnamed, "raw data kept in a file, but the record has no name")       \
  E(4017, AscFormat, "the text form is broken (begin or end line, or = missing)")         \
  E(4018, UnknownUser, "a user that is not registered is unregistered")                   \
  E(4019, UnknownField, "a field name that the record class does not publish")            \
  E(4020, NoPropInfo, "a field descriptor without property")                              \
  E(4021, UnlockWithoutLock, "an update bracket is closed that was not opened")           \
  E(4022, ValuesSourceNotRecord, "a values source that is not a record")                  \
  E(4023, ValuesSourceType, "a values source of the wrong record type")                   \
  E(4026, AscValueRead, "the text form cannot read a value back to continue it")          \
  E(4027, AscUnknownProperty, "the text form names a property the record does not have")  \
  E(4030, HasUsers, "a record that still has users is destroyed")                         \
  E(4031, TooDeep, "records nest deeper than 64 levels")                                  \
  E(4032, PathSyntax, "a record path is empty or has a misplaced quote")                   \
  E(4033, PathQuote, "a closing quote in a record path is not followed by '.'")

enum TNVErrorCode : int {
#define NV_ERROR_ENUM_(code, name, what) nve##name = code,
  NV_RECORD_ERRORS(NV_ERROR_ENUM_)
#undef NV_ERROR_ENUM_
};

// The name of a code ("InvalidRecID") and when it is raised; nullptr for a
// code that is not in the table.
const char* ErrorCodeName(int code);
const char* ErrorCodeMeaning(int code);

// The record-layer error: "<type> <code> <text>".
[[noreturn]] void RaiseRecordError(const std::string& typeText, int code, const std::string& text);

}  // namespace nv
