// BagIt bags (RFC 8493) as nvf archive writes them and nvf verify reads
// them: the manifest lines, the bag-info elements and the layout of the
// payload.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nvtool {

// The payload's folders and files, from the bag's root.
inline constexpr const char* kBagOriginals = "data/originals/";
inline constexpr const char* kBagJson = "data/json/";
inline constexpr const char* kBagReports = "data/reports/";
inline constexpr const char* kBagTables = "data/tables/";
inline constexpr const char* kBagIndex = "data/index.html";
inline constexpr const char* kBagVerification = "data/verification.csv";

// data/events.csv: what each run did to the bag, a row per event, kept
// across updates (a row is never changed or removed): "run" or "update"
// (the software, counts and sources of that run), "added" (an original new
// in the bag), "superseded" (an older version under its dated name),
// "removed" (an original that its source folder no longer holds; it stays
// in the bag), "back" (one that came back to its source).
inline constexpr const char* kBagEvents = "data/events.csv";
inline const std::vector<std::string> kEventsHeader = {"time", "event", "path", "detail"};

// The columns of data/verification.csv, one row per original. "source
// name" is the original's path below its source as ArchivePathText gives
// it (its bytes back by ArchivePathName, when its name in the bag had to
// differ); "state" is "current", "superseded: ..." (an older version under
// its dated name) or "removed: ..." (no longer in its source). Bags made
// before these two columns have the first nine.
inline const std::vector<std::string> kVerificationHeader = {
    "path",     "bytes",           "sha256",           "records", "loads", "true copy", "sha256 from json",
    "text form cannot carry", "findings", "source name", "state"};
inline constexpr size_t kVerificationColumnsBefore = 9;
enum TVerificationColumn : size_t { kvPath, kvBytes, kvSha256, kvRecords, kvLoads, kvTrueCopy, kvSourceName = 9, kvState };

// The profile of the bags nvf archive makes (BagIt-Profile-Identifier in
// bag-info.txt; docs/bagit-profile.json describes it): the elements of
// bag-info.txt it requires, and "Nvf-Derived-Files", which of an original's
// JSON and report the bag holds ("json, reports", "json", "reports" or
// "none"; a bag made before it holds both).
inline constexpr const char* kBagProfile = "tag:nvf.invalid,2026:bagit-profile:1";
inline const std::vector<std::string> kProfileRequiredInfo = {"Bagging-Date", "Payload-Oxum", "Bag-Software-Agent",
                                                              "Original-Count", "BagIt-Profile-Identifier",
                                                              "Nvf-Derived-Files"};
struct TDerivedFiles {
  bool Json = true, Reports = true;
};
std::string DerivedFilesText(TDerivedFiles d);
// false when text is none of the four.
bool ParseDerivedFiles(const std::string& text, TDerivedFiles& d);

// The key under which a file system that ignores letter case, or the
// Unicode normalisation of names, sees a name: its case folding in NFC. A
// name that is not UTF-8 is its own key.
std::string NameKey(const std::string& name);

// The JSON and the report of the original at data/originals/NAME.
std::string BagJsonOf(const std::string& name);    // data/json/NAME.json
std::string BagReportOf(const std::string& name);  // data/reports/NAME.html

// A manifest: path from the bag's root -> checksum (lowercase hex).
using TManifest = std::map<std::string, std::string>;

// A path as a bag's tag files write it: CR, LF and % as %0D, %0A and %25;
// and back (any other % stays as it is).
std::string EncodeBagPath(const std::string& path);
std::string DecodeBagPath(const std::string& text);

// The manifest's text: "checksum  path" lines by path, the paths encoded
// (EncodeBagPath).
std::string ManifestText(const TManifest& m);
// Reads a manifest's text; a line that is not "checksum path" is given in
// bad as "line N: why".
TManifest ParseManifest(const std::string& text, std::vector<std::string>& bad);

// The elements of bag-info.txt, "Label: value" lines (continuation lines,
// starting with a blank, joined to the value), in their order.
std::vector<std::pair<std::string, std::string>> ParseBagInfo(const std::string& text);

// A bag's receipt: a short text to keep apart from the bag that proves it
// unchanged later, as the SHA-256 of its tag manifest fixes every tag file,
// and the payload manifest in them every payload file:
//
//   nvf bag receipt
//   Bag: lab-2019
//   Bagging-Date: 2026-12-18
//   Original-Count: 340
//   Payload-Oxum: 33554432.1020
//   tagmanifest-sha256.txt: 3f9a...
struct TBagReceipt {
  std::string Bag, Date, Originals, Oxum, TagManifestSum;
  bool operator==(const TBagReceipt&) const = default;
};
std::string ReceiptText(const TBagReceipt& r);
// The receipt a text holds; false (why in bad) when it is none.
bool ParseReceipt(const std::string& text, TBagReceipt& r, std::string& bad);
// The receipt of the bag as it is now (read from its bag-info.txt and tag
// manifest; errors of reading them raised).
TBagReceipt ReceiptOfBag(const std::string& bag);
// Where nvf archive keeps it: "BAG.receipt" beside the bag.
std::string ReceiptFileOf(const std::string& bag);

// "Payload-Oxum": octets and files of the payload.
std::string OxumText(int64_t bytes, int64_t files);

}  // namespace nvtool
