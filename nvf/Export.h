// nvf export: the CSV tables of a run, one file per table, the rows of all
// its data files together.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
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
class TFileProgress;

// The rows of one loaded file, by table name: its layout and the CSV text.
using TTableRows = std::map<std::string, std::pair<const nv::TTableLayout*, std::string>>;

// One output file per table in a folder, each with one header row, rows
// appended file after file. Each table is written into its temporary file;
// only when every table of the run was written whole are they renamed into
// place, so a run that cannot write one of them (a full disk) leaves every
// table as it was.
class TCsvTables {
 public:
  TCsvTables(std::string dir, bool force);
  ~TCsvTables();

  // The rows of one loaded file (file: what the rows give as their file).
  static TTableRows RowsOf(nv::TNVObj& root, const std::string& file);
  // Appends the rows of the data file source ("-": standard input, read
  // once), record by record as they come where that gives the rows of its
  // loaded tree, else through its tree (ForEachTableRecordOfFile): all of
  // them, or none when it cannot be read or holds no record (ENoRecords). A
  // table that cannot be written ends the run's writing, as Append; the
  // files after it are still read.
  void AddSource(const std::string& source, TFileProgress* progress);
  // Appends the rows of one file (all or none of them). A table that cannot
  // be written ends the run's writing; the error names that table.
  void Append(const TTableRows& rows);
  void Add(nv::TNVObj& root, const std::string& file) { Append(RowsOf(root, file)); }

  // Closes every table, then renames each into place; when one could not be
  // written none is. False when one failed (reported).
  bool Commit(std::FILE* err);
  // The table files, by name.
  std::vector<std::string> Files() const;

 private:
  struct TTable {
    std::unique_ptr<TOutputFile> Out;
  };
  std::string Dest(const std::string& name) const;
  void Write(const std::string& name, const nv::TTableLayout& l, const std::string& text);
  // Runs body, which writes to the table dest; its error ends the run's writing.
  void Guard(const std::string& dest, const std::function<void()>& body);
  TTable& Table(const std::string& name, const std::string& dest, const nv::TTableLayout& l);

  std::string FDir;
  bool FForce;
  bool FBroken = false;
  std::map<std::string, TTable> FTables;
};

}  // namespace nvtool
