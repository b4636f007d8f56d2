// CSV as RFC 4180 writes it: fields separated by commas, a field holding a
// comma, a double quote or a line break in double quotes (its quotes
// doubled), records ended by CR LF.
#pragma once

#include <string>
#include <vector>

namespace nvtool {

void AppendCsvField(std::string& out, const std::string& field);
// One record (a CSV line) with its CR LF.
void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields);

}  // namespace nvtool
