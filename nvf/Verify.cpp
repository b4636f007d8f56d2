// nvf verify: checks a bag that nvf archive wrote (or any BagIt bag, as far
// as its manifests go) again, file by file.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "nvf/Archive.h"
#include "nvf/Bag.h"
#include "nvf/Batch.h"
#include "nvf/Common.h"
#include "support/SafeText.h"
#include "nvf/Digest.h"
#include "nvf/Progress.h"
#include "records/json/NVForms.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"
#include "support/RunLock.h"

namespace nvtool {

using namespace nv;
namespace fs = std::filesystem;

namespace {

// One disagreement found in a bag. An empty Path means the bag as a whole; its line then shows the
// message alone.
struct TFault {
  std::string Path, Message;
};

// The faults of one bag, gathered from the worker threads of VerifyBag as well as from its own
// steps. A fault does not stop the check, so one run can report many.
class TFaults {
 public:
  void Add(const std::string& path, const std::string& message) {
    std::lock_guard<std::mutex> lock(FLock);
    FList.push_back({path, message});
  }
  bool Empty() {
    std::lock_guard<std::mutex> lock(FLock);
    return FList.empty();
  }
  // By path, each path's faults in the order they came.
  std::vector<TFault> Sorted() {
    // Sorts the list itself and takes no lock, so it may run only when no worker can still call
    // Add. The stable sort matters because workers finish in varying order, while several faults
    // of one path should read as they were found.
    std::stable_sort(FList.begin(), FList.end(), [](const TFault& x, const TFault& y) { return x.Path < y.Path; });
    return FList;
  }

 private:
  std::mutex FLock;
  std::vector<TFault> FList;
};

// A manifest file of the bag's root: "manifest-sha256.txt" -> "sha256".
bool ManifestAlgorithm(const std::string& file, const std::string& prefix, std::string& algorithm) {
  const std::string suffix = ".txt";
  // The size test comes first and uses <=, so "manifest-.txt", 13 characters for a prefix of 9 and
  // a suffix of 4, is refused instead of giving an empty algorithm. It also keeps the subtraction
  // for the suffix from going below zero.
  if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
      file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  // For "manifest-sha256.txt" this takes 19 - 9 - 4 = 6 characters from position 9.
  algorithm = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
  return true;
}

// A path of a manifest that stays inside the bag (within data/ for the
// payload).
bool InsideBag(const std::string& path, bool payload) {
  // A leading slash would make root / path drop the root altogether, so an absolute path must be
  // refused before anything is joined to it.
  if (path.empty() || path[0] == '/') return false;
  if (payload && path.compare(0, 5, "data/") != 0) return false;
  // Compares whole path components, so "data/a..b" passes while "data/../x" does not.
  for (const auto& part : fs::path(path))
    if (part == "..") return false;
  return true;
}

// A bag that nvf archive wrote: its bag-info.txt names nvf as its software.
bool IsNvfBag(const std::string& info) {
  // The space after "nvf" is part of the test: a tool whose name merely begins with these letters
  // does not count. An empty info has no labels and gives false.
  for (const auto& [label, value] : ParseBagInfo(info))
    if (label == "Bag-Software-Agent" && value.compare(0, 4, "nvf ") == 0) return true;
  return false;
}

// What a bag of nvf holds beyond its manifests, each disagreement a fault:
// the tag manifest, listing every tag file; the index and the verification
// table; a row of the table for every original and an original for every
// row, with the manifest's checksum and, where it says "true copy", a JSON
// that gives the original's bytes back; a JSON and a report for every
// original that loads and none for one that does not; Original-Count.
void CheckOwnRecords(const fs::path& root, const std::string& info, const std::vector<std::string>& rootFiles,
                     const std::vector<std::pair<std::string, TManifest>>& tags, const TManifest* sums,
                     const std::vector<std::string>& originals, const std::map<std::string, bool>& given,
                     TFaults& faults) {
  std::error_code ec;
  // An empty list also makes the loop below find nothing to compare, so this one fault stands for
  // all tag files.
  if (tags.empty()) faults.Add("tagmanifest-sha256.txt", "missing: nothing fixes the bag's tag files");
  for (const std::string& f : rootFiles) {
    // A tag manifest is not expected to list itself or another tag manifest, and folders such as
    // data have no checksum of their own.
    if (f.compare(0, 12, "tagmanifest-") == 0 || !fs::is_regular_file(root / f, ec)) continue;
    for (const auto& [manifest, m] : tags)
      if (!m.count(f)) faults.Add(f, "not listed in " + manifest);
  }
  // The elements the bag's profile requires: a bag that names it has
  // them all, one made before it the four it always had.
  std::map<std::string, std::string> elements;
  // emplace keeps the first value of a label that occurs more than once; later ones are ignored
  // here.
  for (const auto& [label, value] : ParseBagInfo(info)) elements.emplace(label, value);
  TDerivedFiles derived;
  const bool profiled = elements.count("BagIt-Profile-Identifier") > 0;
  if (profiled && elements["BagIt-Profile-Identifier"] != kBagProfile)
    faults.Add("bag-info.txt", "BagIt-Profile-Identifier is " + elements["BagIt-Profile-Identifier"] + ", not " + kBagProfile);
  for (const std::string& label : kProfileRequiredInfo) {
    // These two labels came with the profile, so a bag that does not name it is not blamed for
    // lacking them.
    if (!profiled && (label == "BagIt-Profile-Identifier" || label == "Nvf-Derived-Files")) continue;
    if (!elements.count(label)) faults.Add("bag-info.txt", "no " + label + " (the bag's profile requires it)");
  }
  // Fills derived, which the loop over the originals uses to decide whether JSON files and reports
  // should be there. Without the element derived keeps its default values.
  if (elements.count("Nvf-Derived-Files") && !ParseDerivedFiles(elements["Nvf-Derived-Files"], derived))
    faults.Add("bag-info.txt", "Nvf-Derived-Files is " + elements["Nvf-Derived-Files"] +
                                   ", not \"json, reports\", \"json\", \"reports\" or \"none\"");
  if (elements.count("Original-Count") && elements["Original-Count"] != std::to_string(originals.size()))
    faults.Add("bag-info.txt", "Original-Count is " + elements["Original-Count"] + ", the bag holds " +
                                   std::to_string(originals.size()) + " originals");
  if (!fs::is_regular_file(root / kBagIndex, ec)) faults.Add(kBagIndex, "missing");
  std::string table;
  try {
    table = ReadWholeFile((root / kBagVerification).string());
  } catch (...) {
    faults.Add(kBagVerification, fs::exists(root / kBagVerification, ec) ? CurrentErrorText("").MessageWithPlace()
                                                                          : std::string("missing"));
    // The checks from here on compare against the table's rows; without it they would only repeat
    // one fault for every original.
    return;
  }
  std::vector<std::vector<std::string>> rows = ParseCsv(table);
  // A bag made before the source names and states has the first columns.
  const bool before = !profiled && !rows.empty() && rows[0].size() == kVerificationColumnsBefore &&
                      std::equal(rows[0].begin(), rows[0].end(), kVerificationHeader.begin());
  if (rows.empty() || (rows[0] != kVerificationHeader && !before)) {
    faults.Add(kBagVerification, "its header is not the one nvf archive writes");
    return;
  }
  const size_t columns = rows[0].size();
  // Points into rows, which must therefore stay unchanged while the map is in use.
  std::map<std::string, const std::vector<std::string>*> byPath;
  // Row 0 is the header, so messages count from it as row 1: i = 1 is reported as row 2.
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    // A row of another length is left out before its columns are indexed. Its original, if there
    // is one, is then also reported as having no row.
    if (row.size() != columns) {
      faults.Add(kBagVerification, "row " + std::to_string(i + 1) + " has " + std::to_string(row.size()) +
                                       " fields, not " + std::to_string(columns));
      continue;
    }
    // The first row of a path wins; the later one gives a fault and is not compared any further.
    if (!byPath.emplace(row[kvPath], &row).second)
      faults.Add(kBagVerification, "lists " + row[kvPath] + " twice");
  }
  for (const std::string& name : originals) {
    const std::string path = kBagOriginals + name;
    auto it = byPath.find(path);
    if (it == byPath.end()) {
      faults.Add(path, "has no row in " + std::string(kBagVerification));
      continue;
    }
    const std::vector<std::string>& row = *it->second;
    // Takes matched rows out so that the ones left at the end have no original. With originals a
    // and b and rows for a and c, b has no row and c is listed but not in the bag. The row
    // reference stays valid, since it refers to rows and not to the map.
    byPath.erase(it);
    // Without a sha256 payload manifest, or without an entry for this original, there is nothing
    // to compare the table's checksum with.
    if (sums && sums->count(path) && sums->at(path) != row[kvSha256])
      faults.Add(path, std::string(kBagVerification) + " gives its sha256 as " + row[kvSha256] +
                           ", manifest-sha256.txt as " + sums->at(path));
    const bool loads = row[kvLoads] == "yes";
    // A derived file must be there exactly when its kind is held and the original loads. The
    // branches give at most one fault per file, and a kind that is not held is reported first,
    // whether or not the original loads.
    for (const auto& [made, held] : {std::pair{BagJsonOf(name), derived.Json}, std::pair{BagReportOf(name), derived.Reports}}) {
      // symlink_status looks at the link and not its target, so a link that leads nowhere still
      // counts as there.
      const bool there = fs::exists(fs::symlink_status(root / made, ec));
      if (!held && there) faults.Add(made, "there, while bag-info.txt says the bag holds no such files (Nvf-Derived-Files)");
      else if (loads && held && !there)
        faults.Add(made, "missing, while its original loads (" + std::string(kBagVerification) + ")");
      else if (!loads && there)
        faults.Add(made, "there, while its original does not load (" + std::string(kBagVerification) + ")");
    }
    // Rows of the older table end before the state column, so it must not be indexed for them.
    if (!before) {
      const std::string& state = row[kvState];
      if (state != "current" && state.compare(0, 12, "superseded: ") != 0 && state.compare(0, 9, "removed: ") != 0)
        faults.Add(path, std::string(kBagVerification) + " gives its state as \"" + state +
                             "\", not \"current\", \"superseded: ...\" or \"removed: ...\"");
    }
    // given has an entry only for an original whose JSON was imported and compared. A missing JSON
    // or a failed import leaves none, and the row's claim is then not judged here.
    auto g = given.find(name);
    if (row[kvTrueCopy] == "yes" && g != given.end() && !g->second)
      faults.Add(path, std::string(kBagVerification) + " calls it a true copy, but its JSON gives the library's save of it");
  }
  // What is still in the map was matched by no original on disk.
  for (const auto& [path, row] : byPath) faults.Add(path, "listed in " + std::string(kBagVerification) + ", but not in the bag");
}

// One manifest entry to be checked against the file on disk. A file that two manifests list
// becomes two items, each with its own algorithm and sum.
struct TCheckItem {
  std::string Path, Manifest, Algorithm, Sum;
};

// receipt: a receipt the bag must match (nullptr: none); out: where the
// receipt of a valid bag is printed (nullptr: nowhere).
bool VerifyBag(const std::string& bag, unsigned jobs, std::FILE* err, const TBagReceipt* receipt, std::FILE* out) {
  const auto start = std::chrono::steady_clock::now();
  TFaults faults;
  const fs::path root(bag);
  std::error_code ec;
  // Every way out of the function ends here: it prints the sorted faults, then the summary, and
  // its result is the bag's verdict. An empty what, used when the check could not begin, leaves
  // out the counts and their "; ".
  auto finish = [&](const std::string& what) {
    std::vector<TFault> list = faults.Sorted();
    for (const TFault& f : list)
      std::fprintf(err, "%s\n",
                   TErrorText{bag, f.Path.empty() ? f.Message : f.Path + ": " + f.Message, ""}.Line().c_str());
    std::string s = "nvf verify: " + bag + ": " + what + (what.empty() ? "" : "; ") +
                    (list.empty() ? std::string("valid") : std::to_string(list.size()) + (list.size() == 1 ? " fault" : " faults")) +
                    ", " + FormatDuration(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::fprintf(err, "%s\n", SafeText(s, TTextFrom::Mixed).c_str());
    return list.empty();
  };
  // An update that a killed run began is completed first, as the next
  // nvf archive of the bag would (under its exclusive lock); where the bag
  // cannot be written, that is a fault.
  std::error_code there;
  if (fs::exists(fs::symlink_status(BagJournalOf(bag), there))) {
    try {
      // The exclusive lock lasts only to the end of this try block, so it is given up before the
      // shared lock is asked for below.
      TRunLock writer(bag, TLockMode::Exclusive, kRunLockWaitMs, [&] {
        std::fprintf(err, "%s\n", TErrorText{bag, WaitingMessage(kRunLockWaitMs), ""}.Line().c_str());
      });
      if (CompleteInterruptedUpdate(bag))
        std::fprintf(err, "%s\n", TErrorText{bag, kCompletedUpdate, ""}.Line().c_str());
    } catch (...) {
      faults.Add("", "an update that a run began is not complete (" +
                         fs::path(BagJournalOf(bag)).filename().string() + "): " +
                         CurrentErrorText(bag).MessageWithPlace());
    }
  }
  // A bag that nvf archive is updating is checked once that run has ended;
  // a run that starts meanwhile waits for the check.
  std::optional<TRunLock> lock;
  try {
    lock.emplace(bag, TLockMode::Shared, kRunLockWaitMs, [&] {
      std::fprintf(err, "%s\n", TErrorText{bag, WaitingMessage(kRunLockWaitMs), ""}.Line().c_str());
    });
  } catch (...) {
    faults.Add("", CurrentErrorText(bag).MessageWithPlace());
    // Without the lock the files could change while they are read, so nothing further is checked.
    return finish("");
  }
  if (!fs::is_directory(root, ec)) {
    faults.Add("", "is not a bag: no such folder");
    return finish("");
  }
  // Reads a file of the bag's root into text. A failure is recorded as a fault, with a missing
  // file told apart from an unreadable one, so callers need only skip what depends on the text.
  auto read = [&](const std::string& name, std::string& text) {
    try {
      text = ReadWholeFile((root / name).string());
      return true;
    } catch (...) {
      faults.Add(name, fs::exists(root / name, ec) ? CurrentErrorText(name).MessageWithPlace() : "missing");
      return false;
    }
  };

  std::string text;
  if (read("bagit.txt", text)) {
    std::string version, encoding;
    for (const auto& [label, value] : ParseBagInfo(text)) {
      if (label == "BagIt-Version") version = value;
      if (label == "Tag-File-Character-Encoding") encoding = value;
    }
    // Version 0.97 is accepted as well as 1.0. A missing encoding is still an empty string at this
    // point and so gets the same fault as a wrong one.
    if (version.empty()) faults.Add("bagit.txt", "no BagIt-Version");
    else if (version != "1.0" && version != "0.97") faults.Add("bagit.txt", "BagIt-Version " + version + " is not 1.0");
    if (encoding != "UTF-8") faults.Add("bagit.txt", "Tag-File-Character-Encoding is not UTF-8");
  }

  // The manifests of the bag's root.
  std::vector<std::pair<std::string, TManifest>> payload, tags;  // file -> entries
  std::vector<std::string> rootFiles;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    rootFiles.push_back(it->path().filename().string());
  // A directory is listed in no particular order; sorting makes the manifests and their items come
  // in the same order on every run.
  std::sort(rootFiles.begin(), rootFiles.end());
  std::vector<TCheckItem> items;
  std::map<std::string, std::string> algorithms;
  for (const std::string& f : rootFiles) {
    std::string algorithm;
    // The two prefixes cannot both match, since each is compared from the start of the name. isTag
    // then decides which paths are allowed and which list the manifest joins.
    bool isTag = ManifestAlgorithm(f, "tagmanifest-", algorithm);
    if (!isTag && !ManifestAlgorithm(f, "manifest-", algorithm)) continue;
    if (!TDigest::Known(algorithm)) {
      faults.Add(f, "the checksum algorithm " + algorithm + " is not known");
      continue;
    }
    if (!read(f, text)) continue;
    // Lines that cannot be parsed become faults, while the entries that could be read are still
    // checked.
    std::vector<std::string> bad;
    TManifest m = ParseManifest(text, bad);
    for (const std::string& b : bad) faults.Add(f, b);
    for (const auto& [path, sum] : m) {
      // Such an entry never becomes an item, so no file outside the allowed place is opened for
      // it. It does stay in m, which is kept whole.
      if (!InsideBag(path, !isTag)) {
        faults.Add(f, "lists " + path + (isTag ? ", which is not in the bag" : ", which is not in data/"));
        continue;
      }
      items.push_back({path, f, algorithm, sum});
    }
    (isTag ? tags : payload).emplace_back(f, std::move(m));
  }
  if (payload.empty()) faults.Add("manifest-sha256.txt", "missing: the bag has no payload manifest");

  // The payload on disk: every file listed, every listed file there.
  int64_t payloadBytes = 0, payloadFiles = 0;
  std::vector<std::string> onDisk;
  if (fs::is_directory(root / "data", ec)) {
    for (auto it = fs::recursive_directory_iterator(root / "data", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory()) continue;
      // Made relative to the root and written with forward slashes, as in "data/x/y", so that it
      // can be looked up directly among the manifest's paths.
      std::string rel = it->path().lexically_relative(root).generic_string();
      onDisk.push_back(rel);
      ++payloadFiles;
      payloadBytes += static_cast<int64_t>(it->file_size(ec));
    }
    if (ec) faults.Add("data", "cannot be read: " + ec.message());
  } else {
    faults.Add("data", "missing");
  }
  std::sort(onDisk.begin(), onDisk.end());
  // Each payload manifest has to list the whole payload: with a sha256 and an md5 manifest, a file
  // that neither lists gives two faults. The other direction, a listed file that is not there,
  // shows when the workers try to read it.
  for (const std::string& p : onDisk)
    for (const auto& [f, m] : payload)
      if (!m.count(p)) faults.Add(p, "not listed in " + f);

  std::string info;
  // A bag need not have bag-info.txt. info is then empty, the bag does not count as one of nvf's,
  // and CheckOwnRecords is not run.
  if (fs::exists(root / "bag-info.txt", ec) && read("bag-info.txt", info)) {
    for (const auto& [label, value] : ParseBagInfo(info))
      if (label == "Payload-Oxum" && value != OxumText(payloadBytes, payloadFiles))
        faults.Add("bag-info.txt", "Payload-Oxum is " + value + ", the payload has " + OxumText(payloadBytes, payloadFiles) +
                                       " (bytes.files)");
  }

  // The originals whose JSON is in the bag: it must import, and give the
  // original's bytes back or, for an original that the library does not
  // give back, the library's save of it.
  const TManifest* sums = nullptr;
  for (const auto& [f, m] : payload)
    if (f == "manifest-sha256.txt") sums = &m;
  std::vector<std::string> originals;
  // Names are kept without the originals folder, since the paths of the JSON and the report are
  // made from the bare name.
  for (const std::string& p : onDisk)
    if (p.compare(0, std::strlen(kBagOriginals), kBagOriginals) == 0) originals.push_back(p.substr(std::strlen(kBagOriginals)));
  std::atomic<int> trueCopies{0}, others{0}, noJson{0};
  // What the JSON of each original gave back: its bytes (true), or the
  // library's save of them (false).
  std::mutex givenLock;
  std::map<std::string, bool> given;

  int64_t work = static_cast<int64_t>(items.size() + originals.size());
  TProgress progress(err, work, payloadBytes);
  // One index range covers both kinds of work: with 5 items and 3 originals, 0 to 4 are checksums
  // and 5 to 7 are JSON checks, so i = 6 is originals[1]. Each part catches its own exceptions and
  // turns them into faults, so that one bad file does not keep the others from being checked.
  RunParallel(items.size() + originals.size(), jobs, [] { return false; }, [&](size_t i) {
    if (i < items.size()) {
      const TCheckItem& c = items[i];
      int64_t size = 0;
      try {
        std::string sum = FileDigestHex((root / c.Path).string(), c.Algorithm, &size);
        if (sum != c.Sum)
          faults.Add(c.Path, "its " + c.Algorithm + " checksum is " + sum + ", " + c.Manifest + " gives " + c.Sum);
      } catch (...) {
        faults.Add(c.Path, fs::exists(root / c.Path, ec) ? CurrentErrorText(c.Path).MessageWithPlace()
                                                         : "listed in " + c.Manifest + " but missing");
      }
      // The progress line's byte total is that of the payload, so tag files count as work done but
      // add no bytes.
      progress.Done(c.Manifest.compare(0, 3, "tag") == 0 ? 0 : size);
      return;
    }
    const std::string& name = originals[i - items.size()];
    const std::string json = BagJsonOf(name);
    const TNVForm form = FormOfFileName(name);
    // Not a fault at this point: whether the JSON should be there depends on the verification
    // table and on Nvf-Derived-Files, which CheckOwnRecords looks at.
    if (!fs::exists(root / json, ec)) {
      ++noJson;
      progress.Done(0);
      return;
    }
    try {
      std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
      LoadJsonFile(*file, (root / json).string());
      // Saved in the form that the original's name calls for, as the bytes can only be compared
      // within one form.
      std::string saved = SavedBytes(*file, form);
      // Frees the imported object before the original may have to be loaded as well, which keeps
      // each worker's memory down.
      file.reset();
      const std::string originalPath = (root / kBagOriginals / name).string();
      auto it = sums ? sums->find(kBagOriginals + name) : TManifest::const_iterator();
      // The manifest's sum spares a second reading of the original, whose own bytes are compared
      // with that sum as a separate item. Without a sum the file is hashed here. it is looked at
      // only when sums is set, as it belongs to no map otherwise.
      const std::string want = sums && it != sums->end() ? it->second : FileDigestHex(originalPath);
      if (Sha256Hex(saved) == want) {
        ++trueCopies;
        std::lock_guard<std::mutex> hold(givenLock);
        given[name] = true;
      } else {
        // The sums differ, so the original is loaded and saved by the library too. If that gives
        // the same bytes as the JSON did, the difference comes from the library's way of saving
        // and not from the JSON, and this is recorded as false and not as a fault.
        std::string original = ReadWholeFile(originalPath);
        std::unique_ptr<TNVFObj> own = TNVFObj::Create(nullptr);
        nv::LoadBytes(*own, original, form);
        if (SavedBytes(*own, form) == saved) {
          ++others;
          std::lock_guard<std::mutex> hold(givenLock);
          given[name] = false;
        } else {
          faults.Add(json, "imports to bytes other than the original's and other than the library's save of it");
        }
      }
    } catch (...) {
      // Reached when the JSON does not import, and also when the original cannot be read or loaded
      // for the second comparison; both are reported under the JSON's path.
      TErrorText e = CurrentErrorText(json);
      faults.Add(json, e.MessageWithPlace());
    }
    progress.Done(0);
  });
  progress.Finish();
  // Must follow the workers: it reads given without taking givenLock.
  if (IsNvfBag(info)) CheckOwnRecords(root, info, rootFiles, tags, sums, originals, given, faults);
  // Against its receipt: the tag manifest fixes all the rest.
  TBagReceipt now;
  try {
    now = ReceiptOfBag(bag);
  } catch (...) {
    // A bag that yields no receipt is at fault only when one is to be compared or printed;
    // otherwise the failure is ignored.
    if (receipt || out) faults.Add("", "has no receipt: " + CurrentErrorText("").MessageWithPlace());
  }
  // One sum is enough, because the checks above have already tied the files to the manifests. A
  // bag whose files and manifests were all changed to agree with each other passes those checks,
  // but its tag manifest then has another sum than the receipt.
  if (receipt && now.TagManifestSum != receipt->TagManifestSum)
    faults.Add("tagmanifest-sha256.txt", "its sha256 is " + now.TagManifestSum + ", the receipt gives " +
                                             receipt->TagManifestSum + ": the bag is not the one it was");
  // No step after this adds a fault, so a receipt is printed for just those bags that the summary
  // calls valid. It goes to out while faults and summary go to err, which keeps the receipts
  // apart.
  if (out && faults.Empty()) std::fputs(ReceiptText(now).c_str(), out);
  return finish(std::to_string(payloadFiles) + " payload files, " + std::to_string(originals.size()) + " originals (" +
                std::to_string(trueCopies.load()) + " true copies, " + std::to_string(others.load()) +
                " given back as the library saves them, " + std::to_string(noJson.load()) + " without JSON)");
}

// Handles the arguments, then checks the bags one after another; the jobs number applies to the
// files within a bag. A missing BAG is thrown as a usage error, while other failures give 1.
int RunVerify(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TArgs a = ParseArgs(args, {"-j"}, {"--receipt"});
  if (a.Files.empty()) throw TUsageError{"no BAG given"};
  const unsigned jobs = JobsOption(a);
  // --receipt FILE BAG...: the bags against the receipt FILE (a file, where
  // a bag is a folder); --receipt BAG...: the receipt of each valid bag.
  std::optional<TBagReceipt> receipt;
  std::vector<std::string> bags = a.Files;
  std::error_code ec;
  // Both conditions are needed to tell the two uses apart. "--receipt r.txt b1 b2" checks b1 and
  // b2 against r.txt, whereas "--receipt b1 b2" with b1 a folder prints receipts. A single
  // argument is taken as a bag.
  if (a.Has("--receipt") && bags.size() >= 2 && fs::is_regular_file(bags[0], ec)) {
    std::string bad;
    receipt.emplace();
    try {
      if (!ParseReceipt(ReadWholeFile(bags[0]), *receipt, bad)) {
        std::fprintf(err, "%s\n", TErrorText{bags[0], bad, ""}.Line().c_str());
        // Without a usable receipt no bag is checked at all.
        return 1;
      }
    } catch (...) {
      std::fprintf(err, "%s\n", CurrentErrorText(bags[0]).Line().c_str());
      return 1;
    }
    bags.erase(bags.begin());
  }
  // Receipts are printed only when none was given to compare with, so the two uses never mix.
  std::FILE* receipts = a.Has("--receipt") && !receipt ? out : nullptr;
  int bad = 0;
  // A faulty bag does not end the loop; the bags after it are still checked.
  for (const std::string& bag : bags)
    if (!VerifyBag(bag, jobs, err, receipt ? &*receipt : nullptr, receipts)) ++bad;
  // Output is buffered, so a full disk or a closed pipe may show only when it is flushed. Without
  // this test the run could report success for receipts that were not written.
  if (receipts && std::fflush(receipts) != 0) {
    std::fprintf(err, "nvf verify: cannot write the receipts to standard output\n");
    return 1;
  }
  // The count is reduced to 1 because 2 stands for a usage error: two faulty bags must not look
  // like one.
  return bad ? 1 : 0;
}

}  // namespace

// RunVerify has no linkage outside its unnamed namespace; other code reaches it through the
// pointer at the end of this entry. The usage text states the exit statuses and the receipt's two
// uses, so it has to change along with RunVerify.
const TCommand kVerifyCommand = {"verify", "Check a bag that nvf archive wrote, file by file",
    "usage: nvf verify [-j N] [--receipt] BAG...\n"
    "       nvf verify [-j N] --receipt RECEIPT BAG...\n"
    "\n"
    "Checks each BAG again: bagit.txt; that every file its manifests list is there\n"
    "with its checksum and that no payload file is unlisted; Payload-Oxum; the tag\n"
    "manifest; and that the JSON of each original imports and gives the original's\n"
    "bytes back (for an original the library does not give back byte for byte,\n"
    "its save of the original, as verification.csv records). In a bag of nvf\n"
    "archive, also what the bag says of itself: the tag manifest lists every tag\n"
    "file; index.html and verification.csv are there; every original has its row\n"
    "in verification.csv and every row its original, with the manifest's sha256,\n"
    "and a true copy is one; an original that loads has its JSON and report and\n"
    "one that does not has none; Original-Count is the number of originals. An\n"
    "update of the bag that a killed run began is completed first (with a line).\n"
    "One line per fault\n"
    "on standard error, 'nvf: BAG: PATH: message', and a summary per BAG. A BAG\n"
    "that nvf archive is writing is checked when that run has ended (waited for up\n"
    "to a minute); a run that starts meanwhile waits for the check.\n"
    "\n"
    "nvf archive writes the bag's receipt beside it (BAG.receipt): its name, date,\n"
    "counts and the SHA-256 of its tag manifest, which fixes everything else. Keep\n"
    "it apart from the bag; --receipt RECEIPT BAG checks the bag against it.\n"
    "\n"
    "Options:\n"
    "  -j N            check N files at a time (default: the number of cores)\n"
    "  --receipt       print the receipt of each valid BAG on standard output; with a\n"
    "                  RECEIPT file first, check each BAG against it\n"
    "\n"
    "Exit status: 0 when every BAG holds, 1 when any has a fault, 2 for a usage\n"
    "error.\n",
    RunVerify};

}  // namespace nvtool
