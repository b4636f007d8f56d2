// data/index.html of a bag: the page that lists the bag's originals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv {
class TNVFObj;
}

namespace nvtool {

// What the index shows of one original.
struct TBagIndexEntry {
  std::string Name;  // below data/originals/
  int64_t Bytes = 0;
  std::string Sum;   // sha256
  bool Loaded = false;
  std::string LoadError;                // message (place), when it does not load
  bool TrueCopy = false;
  std::string TrueCopyText;             // "yes", "no: ..."
  std::vector<std::string> Samples;     // HTML already
  double Created = 0, Changed = 0;      // when it loads
  bool HasJson = false, HasReport = false;  // in the bag
  std::string State;                    // verification.csv's state: "current", "superseded: ...", "removed: ..."
};

// A path as a link: every byte but letters, digits, "-._~/" percent-encoded.
std::string Href(const std::string& path);

// The names of the file's samples (its NVA records, wherever they stand in
// the tree, in the tree's order) as HTML.
std::vector<std::string> SampleNamesHtml(nv::TNVFObj& file);

// The page for the originals of list (sorted by name), bagged on date: the
// failures first, then a table per folder; a search box filters the rows.
std::string IndexHtml(const std::vector<TBagIndexEntry>& list, const std::string& date);

}  // namespace nvtool
