// Records as tables: one table per record type, one row per record, the
// values as a person means them and a program can compute with. The CSV
// export of nvf and the Python module's tables are built from these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/core/NVObjPath.h"
#include "records/core/NVObju.h"
#include "records/io/NVTreeIO.h"
#include "support/TextUtl.h"

namespace nv {

struct TTableColumn {
  std::string Header;  // property name, with the field's unit when it has one: "X [min]"
  TCellKind Kind = TCellKind::Text;
  int PropIndex = -1;              // -1 for the provenance columns
  const TNVField* Field = nullptr;  // the field's table entry; null for the provenance columns
};

// Where a record stands in its file: the provenance of its row. Its key is
// its number in the file: its place in file order among the records the
// tables walk (every record a save writes), from 1, the same for the same
// file however it is read. Keys of records that are none are 0 (an empty
// cell, NULL, <NA>).
struct TRowPlace {
  std::string Path;       // the record's path (UTF-8)
  std::string Sample;     // the name of the nearest sample at or above it (UTF-8)
  int64_t Key = 0;
  int64_t ParentKey = 0;  // 0 at the top of the file
  int64_t SampleKey = 0;  // the nearest sample at or above it
  int64_t MethodKey = 0;  // the nearest method (NVM) at or above it
};

// The columns of a record type's table: the provenance columns "file",
// "record" (the record's path in its file), "sample" (the name of the
// nearest sample at or above it: an analysed sample NVA or a sequence's
// sample NVSR), "key", "parent_key", "sample_key" and "method_key" (see
// TRowPlace; rows of one file join by them, whatever the records' names),
// then every stored field in property order, secrets left out.
inline constexpr size_t kProvenanceColumns = 7;
inline constexpr size_t kFirstKeyColumn = 3;  // "key", then the other keys

struct TTableLayout {
  TRecID RecID = 0;
  std::string Name;  // file name stem, from the type's caption: "peaks"
  std::vector<TTableColumn> Columns;
};

// The table name of a record type ("peaks"; every type has one, fixed
// whatever a file holds), and the type of a table name (0 for none).
std::string TableNameOf(TRecID id);
TRecID RecIDOfTableName(std::string_view name);

// The layout of r's record type (built once per type). Types without stored
// fields of their own have no table: their layout has no field columns.
const TTableLayout& TableLayout(TNVObj& r);
bool HasTable(TNVObj& r);

// The cells of r's row, in the order of its layout's columns: file and
// place fill the provenance columns (texts of the file, UTF-8).
std::vector<std::string> TableRow(TNVObj& r, const std::string& file, const TRowPlace& place);

// The cell of one field column of r's row (as TableRow gives it).
std::string TableCell(TNVObj& r, const TTableColumn& c);

// The typed value of one field column of r's row: what its cell prints, the
// database binds and the Python columns store; in the column's unit, or as
// stored when scaled is false.
TFieldValue TableValue(TNVObj& r, const TTableColumn& c, bool scaled = true);
// A typed value's cell text.
void AppendCellText(std::string& out, const TFieldValue& v);

// Calls row(layout, cells) for every record below root that has a table, in
// file order, with its provenance; linear in the number of records.
template <class F>
void ForEachTableRow(TNVObj& root, const std::string& file, F row);

// The name of the nearest sample (NVA or NVSR) at or above r; empty when none.
std::string SampleNameOf(TNVObj& r);

// Calls record(r, place) for every record below root that has a table, in
// file order, with its place (as TableRow's provenance cells give it);
// linear in the number of records. For readers that take the values from
// the record itself (the Python module's columns).
void ForEachTableRecord(TNVObj& root, const std::function<void(TNVObj& r, const TRowPlace& place)>& record);

// ---- CSV ----------------------------------------------------------------------------
// CSV as RFC 4180 writes it: fields separated by commas, a field holding a
// comma, a double quote or a line break in double quotes (its quotes
// doubled), records ended by CR LF.

void AppendCsvField(std::string& out, std::string_view field);
// Makes what out holds from at on one CSV field (in quotes where it needs them).
void QuoteCsvFieldAt(std::string& out, size_t at);
// The records of a CSV text, read back: quoted fields with their doubled
// quotes, commas and line breaks; records ended by CR LF or LF. A quote
// never closed runs to the end of the text.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text);

// The CSV line of r's row (the cells TableRow gives, with its CR LF).
void AppendCsvRow(std::string& out, TNVObj& r, const std::string& file, const TRowPlace& place);

// The text of a file's rows for the table of a layout, as a reader of the
// file fills it.
using TCsvRowsOf = std::function<std::string&(const TTableLayout&)>;

// What AppendCsvRowsOfFile found.
struct TCsvRowsRead {
  bool Followed = true;     // false: record by record could not give the tree's rows
  int64_t TopRecords = 0;   // records at the top of the file
};

// Reads the .NVF or .ASC file in `in` record by record under root (a file
// object; it holds only the records open at a point) and appends the CSV
// line of each record with a table to rows(its layout): the lines
// ForEachTableRow gives on the file's loaded tree, in its order, with the
// same cells. Records without children go by as record images, without a
// record object. Where the order of the tree cannot be known as the file
// goes (a parent that sorts its children placing one before an earlier
// sibling, a property after a record's children) Followed is false and part
// of the rows may have been appended. A read error is thrown as the reader
// meets it; loading the tree gives the error as a program reports it.
TCsvRowsRead AppendCsvRowsOfFile(TNVObj& root, TStream& in, TNVForm form, const std::string& file,
                                 const TCsvRowsOf& rows);

namespace detail {
void WalkRows(TNVObj& root, const std::string& file,
              const std::function<void(const TTableLayout&, std::vector<std::string>&)>& row);
}

template <class F>
void ForEachTableRow(TNVObj& root, const std::string& file, F row) {
  detail::WalkRows(root, file, row);
}

}  // namespace nv
