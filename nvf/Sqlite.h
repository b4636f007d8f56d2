// nvf export --to sqlite: an archive of data files as one SQLite database,
// made anew or brought up to date by the library (records/archive), with
// nvf's progress line. The Python module's nvf.to_sqlite runs the same.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "nvf/Common.h"
#include "records/archive/NVArchiveExport.h"

namespace nvtool {

using nv::TSqliteOptions;
using nv::TSqliteSummary;

// nv::ExportSqlite, its progress line drawn on err when that is a terminal
// (nvf/Progress.h).
TSqliteSummary ExportSqliteShowing(const std::vector<std::string>& paths, const std::string& database,
                                   const TSqliteOptions& options, std::FILE* err);

}  // namespace nvtool
