// The conversion driver of nvf2asc.
#pragma once

#include <cstdio>
#include <string>

namespace nv {

// The destination a conversion writes: the destination name (the source name
// when none is given) with ".NVF" for an ASC source, ".ASC" otherwise.
std::string DestinationName(const std::string& source, const std::string& dest);
// One conversion; false when the output could not be renamed into place. A
// source named .json (letter case ignored) is refused with EConvertError.
bool ConvertFile(const std::string& source, const std::string& dest);
// The whole program: arguments, usage text, error report; returns the exit
// status. Everything it prints goes to out.
int RunConverter(int argc, const char* const* argv, std::FILE* out);

}  // namespace nv
