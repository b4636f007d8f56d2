// nvfshow: shows what a Tarvex data file holds, without changing anything.
//
//   nvfshow FILE        the record tree, one line per record
//   nvfshow FILE PATH   the fields of the record that PATH finds
#pragma once

#include <cstdio>
#include <string>

namespace nv {

class TNVObj;

// The whole program: arguments, usage text, output and error report; returns
// the exit status (0 shown, 1 error or no record found, 2 wrong arguments).
// Results go to out, usage errors and error lines to err; no file is written.
int RunShow(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// The tree line of a record: its type caption, its type code in brackets
// (not for the root, the file), its name when it has one and, for raw data,
// its byte count ("Raw Data [NVAD] Detector A (300 bytes)").
std::string RecordLine(TNVObj* rec);

}  // namespace nv
