// nvf export: the CSV tables of a run, one file per table, the rows of all
// its data files together.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nv {
class TNVObj;
struct TTableLayout;
}  // namespace nv

namespace nvtool {

class TOutputFile;

// The rows of one loaded file, by table name: its layout and the CSV text.
using TTableRows = std::map<std::string, std::pair<const nv::TTableLayout*, std::string>>;

// One output file per table in a folder, each with one header row, rows
// appended file after file, each written through a temporary file.
class TCsvTables {
 public:
  TCsvTables(std::string dir, bool force);
  ~TCsvTables();

  // The rows of one loaded file (file: what the rows give as their file).
  static TTableRows RowsOf(nv::TNVObj& root, const std::string& file);
  // Appends the rows of one file (all or none of them).
  void Append(const TTableRows& rows);
  void Add(nv::TNVObj& root, const std::string& file) { Append(RowsOf(root, file)); }

  // Renames every table into place; false when one failed (reported).
  bool Commit(std::FILE* err);
  // The table files, by name.
  std::vector<std::string> Files() const;

 private:
  struct TTable {
    std::unique_ptr<TOutputFile> Out;
  };
  TTable& Table(const std::string& name, const nv::TTableLayout& l);

  std::string FDir;
  bool FForce;
  std::map<std::string, TTable> FTables;
};

}  // namespace nvtool
