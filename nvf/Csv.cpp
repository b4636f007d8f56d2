/*
 * Appends CSV fields and records to the caller's string through the library's field writer; an
 * empty record is just CR LF.
 */
#include "nvf/Csv.h"

#include "records/tables/NVTables.h"

namespace nvtool {

void AppendCsvField(std::string& out, const std::string& field) { nv::AppendCsvField(out, field); }

void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    nv::AppendCsvField(out, fields[i]);
  }
  out += "\r\n";
}

}  // namespace nvtool
