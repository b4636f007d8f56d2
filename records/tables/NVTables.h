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

// ---- rows read record by record -------------------------------------------------------

class TNVRecordImage;

// The values of a record's row as the cell rules take them: the record
// object, or its image where the reader passes it without one. The one way
// every consumer of the tables (CSV, the database, the Python columns) gets a
// cell's typed value.
class TRowValues {
 public:
  explicit TRowValues(TNVObj& r) : FObj(&r) {}
  explicit TRowValues(const TNVRecordImage& im) : FImage(&im) {}
  // The typed value of a field column (as TableValue gives it of an object).
  TFieldValue Value(const TTableColumn& c, bool scaled = true) const;
  TNVObj* Object() const { return FObj; }
  const TNVRecordImage* Image() const { return FImage; }

 private:
  TNVObj* FObj = nullptr;
  const TNVRecordImage* FImage = nullptr;
};

// One record's row: its table's layout, its values and its place.
using TTableRecordVisit = std::function<void(const TTableLayout& l, const TRowValues& v, const TRowPlace& place)>;

// ForEachTableRecord with the row's layout and values.
void ForEachTableRecordRow(TNVObj& root, const TTableRecordVisit& visit);

// What a reading of a file's table records found.
struct TTableRecordsRead {
  bool Followed = true;     // false: record by record could not give the tree's rows
  int64_t TopRecords = 0;   // records at the top of the file
};

// The one driver of table rows read record by record: reads the .NVF or .ASC
// file in `in` under root (a file object; it holds only the records open at
// a point) and calls visit for each record that has a table, with the
// layout, values and place ForEachTableRecord gives on the file's loaded
// tree, in its order. Records without children go by as record images,
// without a record object. Where the order of the tree cannot be known as
// the file goes (a parent that sorts its children placing one before an
// earlier sibling, a property after a record's children, a JSON document
// that tells what it gives only once it is read whole, or JSON where that
// form is not linked), Followed is false and part of the rows may have been
// given. A read error is thrown as the reader meets it.
TTableRecordsRead ReadTableRecords(TNVObj& root, TStream& in, TNVForm form, const TTableRecordVisit& visit);

// Opens a data file anew for each reading: calls read with a stream at its
// start.
using TOpenSource = std::function<void(const std::function<void(TStream&)>& read)>;

// The table records of one data file in form, as its loaded tree gives
// them: record by record (ReadTableRecords) where that can follow the tree;
// else restart() takes back the rows given so far and the file is read
// again into its tree, which gives them all. The tree is read
//  - where a parent sorts its children and the file does not have them in
//    that order, or a record's property comes after its children: the
//    order of the rows is known only once the record is complete;
//  - a JSON document that tells what it gives only once it is read whole
//    (keys after a record's children, texts the reader's window cannot
//    hold), as nvf import reads it;
//  - where the file cannot be read: loading it meets the error and names
//    its place as every loader does (the rows given are taken back).
// Returns the number of records at the top of the file (0: it holds none).
int64_t ForEachTableRecordOfFile(const TOpenSource& open, TNVForm form, const TTableRecordVisit& visit,
                                 const std::function<void()>& restart);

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

// The CSV line of a row given by its values; fileField: the file's cell as a
// CSV field already (the same for every row of a file).
void AppendCsvRowOf(std::string& out, const TRowValues& v, const TTableLayout& l, std::string_view fileField,
                    const TRowPlace& place);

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
