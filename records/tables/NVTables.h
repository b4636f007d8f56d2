// Records as tables: one table per record type, one row per record, the
// values as a person means them and a program can compute with. The CSV
// export of nvf and the Python module's tables are built from these.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "records/core/NVObjPath.h"
#include "records/core/NVObju.h"

namespace nv {

// How a column's cells read.
enum class TCellKind : uint8_t {
  Text,      // UTF-8 text
  Number,    // shortest decimal that reads back to the value, "." as point
  Bool,      // true / false
  DateTime,  // ISO 8601 date and time (empty when unset)
};

struct TTableColumn {
  std::string Header;  // property name, with its unit where the caption gives one: "X [min]"
  TCellKind Kind = TCellKind::Text;
  int PropIndex = -1;  // -1 for the provenance columns
  double Scale = 0;    // values are divided by this when not 0 (seconds to minutes)
  // Of a field column (PropIndex >= 0): how the field is stored, its caption
  // and the unit the caption states ("" when none).
  TFieldType Stored = TFieldType::ShortStr;
  std::string Caption = std::string();
  std::string Unit = std::string();
};

// The columns of a record type's table: the provenance columns "file",
// "record" (the record's path in its file) and "sample" (the name of the
// nearest sample at or above it), then every stored field in property order,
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

// Calls row(layout, cells) for every record below root that has a table, in
// file order, with its provenance; linear in the number of records.
template <class F>
void ForEachTableRow(TNVObj& root, const std::string& file, F row);

// The name of the nearest sample (NVA) at or above r; empty when none.
std::string SampleNameOf(TNVObj& r);

// A TDateTime (days since 1899-12-30) as ISO 8601 "YYYY-MM-DDTHH:MM:SS"
// (".mmm" when the milliseconds are not 0); empty when out of range.
std::string DateTimeIsoText(double days);

// The shortest decimal text that reads back to v ("Infinity", "-Infinity",
// "NaN" for the values JSON and CSV readers know by those names).
std::string ShortestText(double v);
std::string ShortestText(float v);

namespace detail {
void WalkRows(TNVObj& parent, const std::string& file, const std::string& path, const std::string& sample,
              const std::function<void(const TTableLayout&, std::vector<std::string>&)>& row);
}

template <class F>
void ForEachTableRow(TNVObj& root, const std::string& file, F row) {
  detail::WalkRows(root, file, std::string(), std::string(), row);
}

}  // namespace nv
