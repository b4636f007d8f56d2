// The one-line error text of a file, as the programs of the library print
// it: "nvf: FILE: message (place)", valid UTF-8 with the file's bytes and
// control characters made safe (support/SafeText.h).
#pragma once

#include <string>

#include "platform/SysUtils.h"

namespace nv {

// The message of e as it is printed: a record-layer code with its meaning
// ("NVF 4003 Invalid RecID XYZW: the factory does not know a record
// identifier"), a file error with the system's reason ("Stream write error:
// No space left on device").
std::string ExceptionMessage(const Exception& e);

// An error of a file: the file it names, its message and its place.
struct TErrorText {
  std::string File, Message, Place;
  // "nvf: FILE: message (place)"
  std::string Line() const;
  // "message (place)"
  std::string MessageWithPlace() const;
};

// The error being handled (call inside a catch), with file named where the
// error names none. Any exception is taken, so a worker thread never ends
// with one.
TErrorText CurrentErrorText(const std::string& file);

}  // namespace nv
