// What an archivist must know of one data file, found without writing
// anything: whether it loads, bytes the loader ignores, whether the library's
// own binary save gives the file's bytes back, and values that the ASC form
// cannot carry exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

namespace nvtool {

struct TCheckFinding {
  // A short stable name of the kind of finding:
  //   load-error         the file does not load (or cannot be opened)
  //   no-records         the file holds no record (empty, or bytes that are no
  //                      record at all): a failure
  //   trailing-bytes     bytes after the last record that the loader ignores
  //   save-differs       the library's binary save does not give the file's
  //                      bytes back; the first difference and why
  //   save-error         the library's binary save of the loaded file fails
  //   not-stored         records that carry ofNotStored: no save writes them
  //   asc-float-digits   floating values that 4 significant digits change
  //   asc-line-break     line breaks in texts of single-line fields
  //   asc-line-ends      line breaks of multi-line texts that are not CR LF
  //   asc-block-keyword  text lines that the ASC reader takes for a block
  //                      line (" begin" anywhere, or "end" alone)
  //   asc-line-length    lines longer than 255 characters with name and indent
  //   asc-trailing-break multi-line texts that end in a line break
  //   asc-data-len       a DataLen in the header of a record without a data
  //                      part (kept by the binary save, lost in the ASC form)
  //   asc-header-flags   header flags of a record whose class shows a Flags
  //                      field of its own in the ASC form, other than a new
  //                      record's (the ASC form gives back a new record's)
  //   asc-value-read     a value of an ASC file that the reader stores other
  //                      than as written (an integer field's text that is no
  //                      integer, read as 0; a text longer than its field,
  //                      cut); one finding per value, with its line
  //   json-time-text     a readable "created" or "changed" of a JSON document
  //                      that disagrees with its time (only the time is read)
  //   check-error        a fault met after loading (the file read again, memory)
  // The asc-* and not-stored findings come one per kind, record type and
  // field, for all the records of the file: Count says how many values (or
  // records) there are, Place names the first.
  std::string Kind;
  std::string Message;  // one line, for a person
  nv::TErrorPlace Place;  // where in the file (offset or line, record path)
  bool Failure = false;   // the file does not load or holds no record (everything else is a finding)
  std::string Field;      // the field or header word concerned, when there is one
  int64_t Count = 1;      // values, records or bytes the finding stands for
};

struct TCheckResult {
  bool Loaded = false;
  int64_t Bytes = 0;  // size of the file
  std::vector<TCheckFinding> Findings;
};

// Checks the file at path (binary, ASC or JSON by its extension). Never
// throws for a fault of the file; every fault is a finding.
TCheckResult CheckFile(const std::string& path);

}  // namespace nvtool
