// data/index.html of a bag: the page that lists the bag's originals.
#pragma once

#include <string>
#include <vector>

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

// The page for the originals of list (sorted by name), bagged on date.
std::string IndexHtml(const std::vector<TBagIndexEntry>& list, const std::string& date);

}  // namespace nvtool
