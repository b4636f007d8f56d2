// Records as tables: one table per record type, one row per record, the
// values as a person means them and a program can compute with. The CSV
// export of nvf and the Python module's tables are built from these.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "records/core/NVObjPath.h"
#include "records/core/NVObju.h"
#include "support/TextUtl.h"

namespace nv {

// How a column's cells read.
enum class TCellKind : uint8_t {
  Text,      // UTF-8 text
  Number,    // shortest decimal that reads back to the value, "." as point
  Bool,      // true / false
  DateTime,  // ISO 8601 date and time (empty when unset)
};

struct TTableColumn {
  std::string Header;  // property name, with the field's unit when it has one: "X [min]"
  TCellKind Kind = TCellKind::Text;
  int PropIndex = -1;              // -1 for the provenance columns
  const TNVField* Field = nullptr;  // the field's table entry; null for the provenance columns
};

// The columns of a record type's table: the provenance columns "file",
// "record" (the record's path in its file) and "sample" (the name of the
// nearest sample at or above it: an analysed sample NVA or a sequence's
// sample NVSR), then every stored field in property order,
// secrets left out.
struct TTableLayout {
  TRecID RecID = 0;
  std::string Name;  // file name stem, from the type's caption: "peaks"
  std::vector<TTableColumn> Columns;
};

// The layout of r's record type (built once per type). Types without stored
// fields of their own have no table: their layout has no field columns.
const TTableLayout& TableLayout(TNVObj& r);
bool HasTable(TNVObj& r);

// The cells of r's row, in the order of its layout's columns: file, path
// and sample fill the provenance columns (texts of the file, UTF-8).
std::vector<std::string> TableRow(TNVObj& r, const std::string& file, const std::string& path,
                                  const std::string& sample);

// The cell of one field column of r's row (as TableRow gives it).
std::string TableCell(TNVObj& r, const TTableColumn& c);

// Calls row(layout, cells) for every record below root that has a table, in
// file order, with its provenance; linear in the number of records.
template <class F>
void ForEachTableRow(TNVObj& root, const std::string& file, F row);

// The name of the nearest sample (NVA or NVSR) at or above r; empty when none.
std::string SampleNameOf(TNVObj& r);

// Calls record(r, path, sample) for every record below root that has a
// table, in file order, with its path (UTF-8, as TableRow's "record" cell)
// and the name of its sample; linear in the number of records. For readers
// that take the values from the record itself (the Python module's columns).
void ForEachTableRecord(TNVObj& root,
                        const std::function<void(TNVObj& r, const std::string& path, const std::string& sample)>& record);

namespace detail {
void WalkRows(TNVObj& parent, const std::string& file, const std::string& path, const std::string& sample,
              const std::function<void(const TTableLayout&, std::vector<std::string>&)>& row);
}

template <class F>
void ForEachTableRow(TNVObj& root, const std::string& file, F row) {
  detail::WalkRows(root, file, std::string(), std::string(), row);
}

}  // namespace nv
