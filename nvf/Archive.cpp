// nvf archive: a BagIt bag of an archive of data files, with each original
// byte for byte, its lossless JSON, its report, the tables of all of them,
// a page listing them and the proof that each JSON gives its original back.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nvf/Archive.h"
#include "nvf/Bag.h"
#include "nvf/BagIndex.h"
#include "nvf/Batch.h"
#include "nvf/CheckFile.h"
#include "nvf/Common.h"
#include "support/SafeFile.h"
#include "support/SafeText.h"
#include "nvf/Csv.h"
#include "nvf/Digest.h"
#include "nvf/Export.h"
#include "nvf/Html.h"
#include "nvf/Output.h"
#include "nvf/Progress.h"
#include "nvf/Report.h"
#include "platform/TempFiles.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVForms.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"
#include "records/types/NVAObju.h"
#include "support/FileUtl.h"
#include "support/RunLock.h"
#include "support/TextUtl.h"

#ifndef NV_VERSION
#define NV_VERSION "0"
#endif

namespace nvtool {

using namespace nv;
namespace fs = std::filesystem;

namespace {

// ---- what the bag says of one original ---------------------------------------------------

// A payload file written into the bag, for the manifest.
struct TPayloadFile {
  std::string Path;  // from the bag's root
  std::string Sum;
  int64_t Bytes = 0;
};

// One original and what was found of it.
struct TOriginal {
  std::string ReadFrom;   // where its bytes are read: the source, or the bag's copy
  std::string Name;       // below data/originals/
  std::string Operand;    // the source as given or found ("" for one only in the bag)
  std::string SourceName;  // its path below its source, its bytes as found there
  std::string State = "current";  // or "superseded: ...", "removed: ..." (verification.csv)
  bool Write = true;      // its original, JSON and report are new in the bag
  std::string RenamedFrom;  // an older version: its name before it got its dated one
  int64_t SourceBytes = 0;

  bool Done = false;
  int64_t Bytes = 0;
  std::string Sum;
  bool Loaded = false;
  std::string LoadError;  // message (place)
  int64_t Records = 0;
  double Created = 0, Changed = 0;
  std::vector<std::string> Samples;  // HTML already
  bool TrueCopy = false;
  std::string TrueCopyText;  // "yes", "no: ..."
  std::string SavedSum;      // of the save of the JSON imported again
  std::vector<std::string> TextForm, Findings;
  std::vector<TPayloadFile> Written;
  std::optional<TTableRows> Rows;
  TErrorText Failure;  // a fault of the run itself (reading, writing)
  bool Failed = false;

  std::string BagPath() const { return kBagOriginals + Name; }
};

std::string Hex2(unsigned char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[c >> 4], kDigits[c & 15]};
}

// The first difference of the original and the save of its JSON, with the
// reason the check of the file gives for it when it gives one at that place.
// The one call of the check: when the library gives the account of what a
// save changes itself, it replaces CheckFile here.
std::string WhyNotTrueCopy(const std::string& original, const std::string& saved, const TCheckResult& check,
                           TNVForm form) {
  size_t d = 0, n = std::min(original.size(), saved.size());
  while (d < n && original[d] == saved[d]) ++d;
  // "at offset 0x1A2B", as every place of a message gives a byte offset.
  TErrorPlace at;
  at.Offset = static_cast<int64_t>(d);
  const std::string atOffset = "at " + at.Text();
  for (const TCheckFinding& f : check.Findings) {
    if (f.Kind != "save-differs" && f.Kind != "trailing-bytes") continue;
    if (f.Place.Offset != static_cast<int64_t>(d)) continue;
    std::string place = f.Place.Text();
    return atOffset + ": " + f.Message + (place.empty() ? "" : " (" + place + ")");
  }
  std::string where = atOffset;
  if (form != TNVForm::Binary) {
    int64_t line = 1;
    for (size_t i = 0; i < d; ++i) line += original[i] == '\n';
    where += " (line " + std::to_string(line) + ")";
  }
  if (d >= original.size())
    return where + ": the original ends, the save goes on with " + std::to_string(saved.size() - d) + " more bytes";
  if (d >= saved.size())
    return where + ": the save ends, the original goes on with " + std::to_string(original.size() - d) + " more bytes";
  return where + ": the original has " + Hex2(static_cast<unsigned char>(original[d])) + ", the save writes " +
         Hex2(static_cast<unsigned char>(saved[d]));
}

// Writes bytes to root/path (a new file; its folders made) and lists it.
void WritePayload(const std::string& root, const std::string& path, const std::string& bytes,
                  std::vector<TPayloadFile>& written, const std::string& sum = std::string()) {
  fs::path dest = fs::path(root) / path;
  fs::create_directories(dest.parent_path());
  TOutputFile out(dest.string(), false);
  out.Stream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  out.Commit();
  written.push_back({path, sum.empty() ? Sha256Hex(bytes) : sum, static_cast<int64_t>(bytes.size())});
}

std::string FindingText(const TCheckFinding& f) {
  std::string place = f.Place.Text();
  return f.Kind + ": " + f.Message + (place.empty() ? "" : " (" + place + ")");
}

// Why the bag cannot hold an original's JSON and report beside it: a name
// that with ".json" is longer than a file name may be; empty when it can.
std::string NameTooLong(const std::string& name) {
  const size_t length = fs::path(name).filename().string().size() + std::strlen(".json");
  if (length <= kFileNameMax) return std::string();
  return "its name is too long for its JSON and report in the bag (" + std::to_string(length) +
         " bytes with \".json\", " + std::to_string(kFileNameMax) + " at most): the original alone is kept";
}

// Everything about one original; writes its copy (modification time kept),
// JSON and report below root when o.Write. checkAt: where a copy of its
// bytes is on disk for the check (root's copy, or the bag's).
void ArchiveOne(TOriginal& o, const std::string& root, const std::string& bag, TDerivedFiles derived) {
  std::string bytes = ReadWholeFile(o.ReadFrom);
  auto mtime = fs::last_write_time(o.ReadFrom);
  o.Bytes = static_cast<int64_t>(bytes.size());
  o.Sum = Sha256Hex(bytes);
  std::string checkAt = (fs::path(o.Write ? root : bag) / (o.RenamedFrom.empty() ? o.BagPath() : kBagOriginals + o.RenamedFrom)).string();
  if (o.Write) {
    WritePayload(root, o.BagPath(), bytes, o.Written, o.Sum);
    fs::last_write_time(fs::path(root) / o.BagPath(), mtime);
  }
  const TNVForm form = FormOfFileName(o.Name);
  if (std::string why = derived.Json || derived.Reports ? NameTooLong(o.Name) : std::string(); !why.empty()) {
    o.LoadError = why;
    return;
  }
  std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
  try {
    nv::LoadBytes(*file, bytes, form);
    // A file without records is kept in the bag, but is no true copy of anything.
    RequireRecords(*file, o.Bytes);
    o.Loaded = true;
  } catch (...) {
    o.LoadError = CurrentErrorText(o.BagPath()).MessageWithPlace();
  }
  TCheckResult check = CheckFile(checkAt);
  for (const TCheckFinding& f : check.Findings) {
    if (f.Kind == "load-error") continue;
    (f.Kind.compare(0, 4, "asc-") == 0 ? o.TextForm : o.Findings).push_back(FindingText(f));
  }
  if (!o.Loaded) return;

  TFileStats stats = FileStats(*file);
  o.Records = stats.Records;
  o.Created = stats.Created;
  o.Changed = stats.Changed;
  o.Samples = SampleNamesHtml(*file);
  o.Rows = TCsvTables::RowsOf(*file, o.BagPath());
  std::string json = SavedBytes(*file, TNVForm::Json);
  // New in the bag, or one the bag holds without them (an older version
  // whose name was too long for them before it got its shorter dated name).
  std::error_code ec;
  const std::string inBag = o.RenamedFrom.empty() ? o.Name : o.RenamedFrom;
  auto missing = [&](const std::string& path) { return o.Write || !fs::exists(fs::symlink_status(fs::path(bag) / path, ec)); };
  if (derived.Reports && missing(BagReportOf(inBag))) {
    // Back from data/reports/NAME.html to the index, the original and its JSON.
    std::string up;
    for (size_t depth = std::count(o.Name.begin(), o.Name.end(), '/') + 1; depth > 0; --depth) up += "../";
    std::string links = "<a href=\"" + HtmlText(up + "index.html") + "\">index</a> \xC2\xB7 <a href=\"" +
                        HtmlText(up + Href("originals/" + o.Name)) + "\">original</a>";
    if (derived.Json)
      links += " \xC2\xB7 <a href=\"" + HtmlText(up + Href(BagJsonOf(o.Name).substr(5))) + "\">JSON</a>";
    WritePayload(root, BagReportOf(o.Name), ReportHtml(*file, fs::path(o.Name).filename().string(), o.Bytes, links),
                 o.Written);
  }
  if (derived.Json && missing(BagJsonOf(inBag))) WritePayload(root, BagJsonOf(o.Name), json, o.Written);
  file.reset();
  // The JSON imported again, saved in the original's form.
  std::unique_ptr<TNVFObj> back = TNVFObj::Create(nullptr);
  nv::LoadBytes(*back, json, TNVForm::Json);
  std::string saved = SavedBytes(*back, form);
  o.SavedSum = Sha256Hex(saved);
  o.TrueCopy = saved == bytes;
  o.TrueCopyText = o.TrueCopy ? "yes" : "no: " + WhyNotTrueCopy(bytes, saved, check, form);
}

// ---- the bag's own files -----------------------------------------------------------------

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : sep) + i;
  return s;
}

std::vector<TBagIndexEntry> IndexEntries(const std::vector<TOriginal>& list, TDerivedFiles derived) {
  std::vector<TBagIndexEntry> entries;
  entries.reserve(list.size());
  for (const TOriginal& o : list) {
    TBagIndexEntry e;
    e.Name = o.Name;
    e.Bytes = o.Bytes;
    e.Sum = o.Sum;
    e.Loaded = o.Loaded;
    e.LoadError = o.LoadError;
    e.TrueCopy = o.TrueCopy;
    e.TrueCopyText = o.TrueCopyText;
    e.Samples = o.Samples;
    e.Created = o.Created;
    e.Changed = o.Changed;
    e.HasJson = o.Loaded && derived.Json;
    e.HasReport = o.Loaded && derived.Reports;
    e.State = o.State;
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string VerificationCsv(const std::vector<TOriginal>& list) {
  std::string out;
  AppendCsvRecord(out, kVerificationHeader);
  for (const TOriginal& o : list)
    AppendCsvRecord(out, {o.BagPath(), std::to_string(o.Bytes), o.Sum, o.Loaded ? std::to_string(o.Records) : "",
                          o.Loaded ? "yes" : "no: " + o.LoadError, o.Loaded ? o.TrueCopyText : "", o.SavedSum,
                          Join(o.TextForm, "; "), Join(o.Findings, "; "), ArchivePathText(o.SourceName), o.State});
  return out;
}

// The time of the bag: SOURCE_DATE_EPOCH when set (reproducible builds),
// else now; as UTC text in format.
std::string BaggingTime(const char* format) {
  std::time_t t = std::time(nullptr);
  if (const char* e = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    long long v = std::strtoll(e, &end, 10);
    if (end && *end == 0 && end != e && v >= 0) t = static_cast<std::time_t>(v);
  }
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// The day of the bag, UTC.
std::string BaggingDate() { return BaggingTime("%Y-%m-%d"); }

// An older version's name: its modification time (UTC) before the
// extension, "sub/a.2024-03-01T120000Z.NVF"; a name that taken says is
// taken gets -2, -3, ...
std::string DatedName(const std::string& name, fs::file_time_type mtime,
                      const std::function<bool(const std::string&)>& isTaken) {
  auto sys = std::chrono::file_clock::to_sys(mtime);
  std::time_t t = std::chrono::system_clock::to_time_t(sys);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H%M%SZ", &tm);
  size_t dot = ExtensionPos(name);
  std::string stem = name.substr(0, dot), ext = name.substr(dot);
  // The file name with the date, its JSON's ".json" and a "-N" must fit in
  // a file name: a long stem is cut (never inside a UTF-8 character).
  const size_t folder = stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1;
  const size_t room = kFileNameMax - (1 + std::strlen(buf) + 4 + ext.size() + std::strlen(".json"));
  if (stem.size() - folder > room) stem.resize(folder + Utf8CutAt(std::string_view(stem).substr(folder), room));
  std::string dated = stem + "." + buf + ext;
  for (int n = 2; isTaken(dated); ++n) dated = stem + "." + buf + "-" + std::to_string(n) + ext;
  return dated;
}


// The work folder of a bag: ".NAME.XXXXXX" beside it, the X made letters
// and digits by mkdtemp.
constexpr char kWorkLetters[] = "XXXXXX";
fs::path WorkFolderTemplate(const std::string& dest) {
  fs::path d = fs::absolute(dest).lexically_normal();
  if (d.filename().empty()) d = d.parent_path();
  return d.parent_path() / ("." + d.filename().string() + "." + kWorkLetters);
}

// A name beside dest that its work folder could have.
bool IsWorkFolderName(const std::string& dest, const std::string& name) {
  const std::string tmpl = WorkFolderTemplate(dest).filename().string();
  if (name.size() != tmpl.size()) return false;
  const size_t fixed = tmpl.size() - (sizeof kWorkLetters - 1);
  if (name.compare(0, fixed, tmpl, 0, fixed) != 0) return false;
  for (size_t i = fixed; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// A new folder beside dest, ".NAME.XXXXXX", registered so that an
// interruption removes it with all it holds.
std::string MakeTempFolder(const std::string& dest, std::optional<TTempFileGuard>& guard) {
  std::string tmpl = WorkFolderTemplate(dest).string();
  const fs::path d = fs::path(tmpl).parent_path();
  // The folder the bag goes into, made when missing (mkdtemp then says why
  // it cannot be).
  std::error_code ec;
  fs::create_directories(d, ec);
  TInterruptBlock held;
  if (!::mkdtemp(tmpl.data())) {
    EWriteError e(std::string("cannot make a folder beside it: ") + std::strerror(errno));
    e.Place().File = dest;
    throw e;
  }
  guard.emplace(tmpl, TTempKind::Tree);
  // mkdtemp makes it for its owner alone; the bag's folder is made as any
  // other folder (the umask says who else reads it).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(tmpl.c_str(), 0777 & ~mask);
  return tmpl;
}

// Renames from to to, its folders made; replaces a file at to.
void MoveInto(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::rename(from, to);
}

// The moves of the bag's files that renaming older versions makes: each
// original, its JSON and its report, from its name to its dated name.
using TRenames = std::vector<std::pair<std::string, std::string>>;  // name -> dated name
TRenames RenamedPaths(const TRenames& renames) {
  TRenames paths;
  for (const auto& [from, to] : renames) {
    paths.emplace_back(kBagOriginals + from, kBagOriginals + to);
    paths.emplace_back(BagJsonOf(from), BagJsonOf(to));
    paths.emplace_back(BagReportOf(from), BagReportOf(to));
  }
  return paths;
}

// The manifest m with the renamed files under their new names.
void RenameInManifest(TManifest& m, const TRenames& renames) {
  for (const auto& [f, t] : RenamedPaths(renames)) {
    auto at = m.find(f);
    if (at == m.end()) continue;
    m[t] = at->second;
    m.erase(at);
  }
}

// ---- what an update keeps of a bag ----------------------------------------
std::string TextDigestHex(std::string_view text, const std::string& algorithm) {
  TDigest d(algorithm);
  d.Update(text);
  return d.Hex();
}

// The elements of bag-info.txt that nvf archive writes itself.
bool IsOwnInfoLabel(const std::string& label) {
  for (const char* own : {"Bagging-Date", "Payload-Oxum", "Bag-Software-Agent", "Original-Count", "External-Description",
                          "BagIt-Profile-Identifier", "Nvf-Derived-Files"})
    if (label == own) return true;
  return false;
}

// What others added to a bag that an update keeps.
struct TBagKept {
  std::vector<std::pair<std::string, std::string>> Info;  // elements of bag-info.txt not nvf's own
  std::vector<std::string> TagFiles;                      // tag files of others in the tag manifest
  std::map<std::string, TManifest> Manifests;             // payload manifests of other algorithms, renames done
  std::vector<std::string> TagAlgorithms;                 // tag manifests of other algorithms
};

// An algorithm's name from a manifest's file name (prefix "manifest-" or
// "tagmanifest-", ".txt"); empty when it is none.
std::string ManifestAlgorithmOf(const std::string& file, const std::string& prefix) {
  if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0 ||
      file.compare(file.size() - 4, 4, ".txt") != 0)
    return std::string();
  return file.substr(prefix.size(), file.size() - prefix.size() - 4);
}

TBagKept KeptOfBag(const std::string& bag, const TRenames& renames) {
  TBagKept kept;
  std::error_code ec;
  if (fs::exists(fs::path(bag) / "bag-info.txt", ec))
    for (auto& [label, value] : ParseBagInfo(ReadWholeFile((fs::path(bag) / "bag-info.txt").string())))
      if (!IsOwnInfoLabel(label)) kept.Info.emplace_back(label, value);
  for (fs::directory_iterator it(bag, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (std::string a = ManifestAlgorithmOf(file, "manifest-"); !a.empty() && a != "sha256" && TDigest::Known(a)) {
      std::vector<std::string> bad;
      TManifest m = ParseManifest(ReadWholeFile(it->path().string()), bad);
      RenameInManifest(m, renames);
      kept.Manifests.emplace(a, std::move(m));
    }
    if (std::string a = ManifestAlgorithmOf(file, "tagmanifest-"); !a.empty() && a != "sha256" && TDigest::Known(a))
      kept.TagAlgorithms.push_back(a);
  }
  std::sort(kept.TagAlgorithms.begin(), kept.TagAlgorithms.end());
  if (fs::exists(fs::path(bag) / "tagmanifest-sha256.txt", ec)) {
    std::vector<std::string> bad;
    for (const auto& [file, sum] : ParseManifest(ReadWholeFile((fs::path(bag) / "tagmanifest-sha256.txt").string()), bad)) {
      const bool own = file == "bagit.txt" || file == "bag-info.txt" || !ManifestAlgorithmOf(file, "manifest-").empty() ||
                       !ManifestAlgorithmOf(file, "tagmanifest-").empty();
      if (!own && file.compare(0, 5, "data/") != 0 && fs::is_regular_file(fs::path(bag) / file, ec))
        kept.TagFiles.push_back(file);
    }
  }
  return kept;
}

// What a bag's verification.csv says of an original beyond its checks.
struct TRecordedOriginal {
  std::string SourceName;  // its path below its source (bytes)
  std::string State;
};

// The originals of the bag's verification.csv (a bag made before it told
// their source names and states: none; a table that is not nvf's raises).
std::map<std::string, TRecordedOriginal> RecordedOriginals(const std::string& bag) {
  std::map<std::string, TRecordedOriginal> recorded;
  std::error_code ec;
  const fs::path file = fs::path(bag) / kBagVerification;
  if (!fs::exists(fs::symlink_status(file, ec))) return recorded;
  std::vector<std::vector<std::string>> rows = ParseCsv(ReadWholeFile(file.string()));
  if (rows.empty() || rows[0].size() < kVerificationHeader.size()) return recorded;
  if (rows[0] != kVerificationHeader) {
    EFOpenError e(std::string(kBagVerification) + ": its header is not the one nvf archive writes");
    e.Place().File = bag;
    throw e;
  }
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    if (row.size() != kVerificationHeader.size() || row[kvPath].compare(0, std::strlen(kBagOriginals), kBagOriginals) != 0)
      continue;
    recorded[row[kvPath].substr(std::strlen(kBagOriginals))] = {ArchivePathName(row[kvSourceName]), row[kvState]};
  }
  return recorded;
}

// The undated name of an older version's dated name ("sub/a.2024-03-01T120000Z.NVF"
// or with "-2", ... before the extension: "sub/a.NVF"); "" for another name.
std::string UndatedName(const std::string& name) {
  const size_t dot = ExtensionPos(name);
  std::string_view stem = std::string_view(name).substr(0, dot);
  const size_t at = stem.rfind('.');
  if (at == std::string_view::npos) return "";
  std::string_view date = stem.substr(at + 1);
  if (const size_t dash = date.find('-', 17); dash != std::string_view::npos) {
    std::string_view n = date.substr(dash + 1);
    if (n.empty() || n[0] == '0' || n.find_first_not_of("0123456789") != std::string_view::npos) return "";
    date = date.substr(0, dash);
  }
  // YYYY-MM-DDTHHMMSSZ
  static constexpr std::string_view kForm = "0000-00-00T000000Z";
  if (date.size() != kForm.size()) return "";
  for (size_t i = 0; i < kForm.size(); ++i)
    if (kForm[i] == '0' ? !std::isdigit(static_cast<unsigned char>(date[i])) : date[i] != kForm[i]) return "";
  return std::string(stem.substr(0, at)) + name.substr(dot);
}

// A bag made before verification.csv told source names and states: an
// original under the dated name of one the bag holds is that one's older
// version (when it was superseded, from events.csv where the bag has it),
// any other is its source's current file.
void AddStatesOfEarlierBag(const std::string& bag, const std::vector<std::string>& bagNames,
                           std::map<std::string, TRecordedOriginal>& recorded) {
  std::map<std::string, std::string> supersededOn;  // path in the bag -> when
  std::error_code ec;
  const fs::path events = fs::path(bag) / kBagEvents;
  if (fs::exists(fs::symlink_status(events, ec)))
    for (const std::vector<std::string>& row : ParseCsv(ReadWholeFile(events.string())))
      if (row.size() >= 3 && row[1] == "superseded") supersededOn[row[2]] = row[0];
  const std::set<std::string> names(bagNames.begin(), bagNames.end());
  for (const std::string& name : bagNames) {
    if (recorded.count(name)) continue;
    const std::string undated = UndatedName(name);
    if (undated.empty() || !names.count(undated)) continue;
    std::string state = std::string("superseded: the older version of ") + kBagOriginals + undated;
    if (auto on = supersededOn.find(kBagOriginals + name); on != supersededOn.end()) state += ", on " + on->second;
    recorded[name] = {undated, state};
  }
}

// Which of an original's JSON and report the bag holds (Nvf-Derived-Files;
// a bag made before it holds both).
TDerivedFiles DerivedFilesOfBag(const std::string& bag) {
  TDerivedFiles d;
  std::error_code ec;
  const fs::path file = fs::path(bag) / "bag-info.txt";
  if (!fs::exists(fs::symlink_status(file, ec))) return d;
  for (const auto& [label, value] : ParseBagInfo(ReadWholeFile(file.string())))
    if (label == "Nvf-Derived-Files" && !ParseDerivedFiles(value, d)) {
      EFOpenError e("bag-info.txt: Nvf-Derived-Files is \"" + SafeText(value, TTextFrom::Mixed) +
                    "\", not \"json, reports\", \"json\", \"reports\" or \"none\"");
      e.Place().File = bag;
      throw e;
    }
  return d;
}

// Where to cut text to at most n bytes, between its UTF-8 characters and
// never inside an escape of ArchivePathText (\\, \xHH).
size_t CutBetweenEscapes(std::string_view text, size_t n) {
  size_t at = 0;
  while (at < text.size()) {
    size_t step = 1;
    char32_t c;
    if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '\\') step = 2;
    else if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'x') step = std::min<size_t>(4, text.size() - at);
    else if (size_t u = Utf8At(text, at, c)) step = u;
    if (at + step > n) break;
    at += step;
  }
  return at;
}

// A name for an original in the bag from base: with "-N" before its
// extension (n > 1), and its file name cut (between characters and
// escapes) so that with ".json" it fits in a file name.
std::string BagNameVariant(const std::string& base, int n) {
  const size_t dot = ExtensionPos(base);
  std::string stem = base.substr(0, dot);
  const std::string tail = (n > 1 ? "-" + std::to_string(n) : std::string()) + base.substr(dot);
  const size_t folder = stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1;
  const size_t room = kFileNameMax - std::strlen(".json") - std::min(tail.size(), kFileNameMax - std::strlen(".json"));
  if (stem.size() - folder > room) stem.resize(folder + CutBetweenEscapes(std::string_view(stem).substr(folder), room));
  return stem + tail;
}

// Writes the bag's receipt beside it (BAG.receipt), replacing the one there.
void WriteReceipt(const std::string& bag) {
  const std::string text = ReceiptText(ReceiptOfBag(bag));
  WriteOutput(ReceiptFileOf(bag), true, nullptr,
              [&](TStream& s) { s.WriteBuffer(text.data(), static_cast<int64_t>(text.size())); });
}

// What a run would do, without doing it: a line on out per original that
// would be added ("add PATH") and per older version that would get its
// dated name ("supersede PATH as PATH"), a summary on err.
int DryRun(const std::string& bag, const std::vector<TOriginal>& list, const TRenames& renames,
           const std::vector<std::pair<std::string, std::string>>& removed, int unchanged, int failed, std::FILE* err,
           std::FILE* out) {
  int added = 0;
  for (const TOriginal& o : list) {
    if (o.Failed) {
      std::fprintf(err, "%s\n", o.Failure.Line().c_str());
      ++failed;
    } else if (o.Write) {
      std::fprintf(out, "add %s\n", SafeText(o.BagPath(), TTextFrom::Mixed).c_str());
      ++added;
    }
  }
  for (const auto& [from, to] : renames)
    std::fprintf(out, "supersede %s as %s\n", SafeText(kBagOriginals + from, TTextFrom::Mixed).c_str(),
                 SafeText(kBagOriginals + to, TTextFrom::Mixed).c_str());
  for (const auto& [name, where] : removed)
    std::fprintf(out, "removed %s (%s)\n", SafeText(kBagOriginals + name, TTextFrom::Mixed).c_str(), where.c_str());
  std::fprintf(err, "nvf archive: would add %d originals (%d changed), leave %d unchanged, mark %d removed; %d failed; "
               "%s not written (--dry-run)\n",
               added, static_cast<int>(renames.size()), unchanged, static_cast<int>(removed.size()), failed,
               SafeText(bag, TTextFrom::Mixed).c_str());
  return std::fflush(out) != 0 || failed ? 1 : 0;
}

// ---- the journal of an update's moves ------------------------------------
// An update puts its work into the bag by moves: first the older versions of
// changed originals (with their JSON and report) to their dated names, then
// each file of the work folder to its place, the tag files last. A run
// killed among them would leave a bag half old and half new, so before the
// first move the run writes what it is about to do into the journal
// ".NAME.journal" beside the bag (in one step, through a temporary file):
//
//   nvf archive journal 1
//   work .NAME.XXXXXX
//   rename data/originals/a.NVF
//   to data/originals/a.2024-03-01T120000Z.NVF
//
// (paths encoded as in the manifests) and removes it after the last move.
// Each move can be seen done or be done again, so the next run on the bag,
// or nvf verify, completes an interrupted update from the journal and the
// work folder it names.
constexpr char kJournalHead[] = "nvf archive journal 1";

struct TBagJournal {
  std::string Work;                                          // the work folder's name beside the bag
  std::vector<std::pair<std::string, std::string>> Renames;  // from -> to, paths from the bag's root
};

std::string JournalText(const TBagJournal& j) {
  std::string text = std::string(kJournalHead) + "\nwork " + EncodeBagPath(j.Work) + "\n";
  for (const auto& [from, to] : j.Renames) text += "rename " + EncodeBagPath(from) + "\nto " + EncodeBagPath(to) + "\n";
  return text;
}

TBagJournal ParseJournal(const std::string& text, const std::string& bag) {
  TBagJournal j;
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  auto bad = [&](size_t line) {
    EFOpenError e("the journal of an interrupted update (" + fs::path(BagJournalOf(bag)).filename().string() +
                  ") is not one nvf archive wrote: line " + std::to_string(line + 1));
    e.Place().File = bag;
    return e;
  };
  auto value = [&](size_t i, const std::string& key) {
    if (i >= lines.size() || lines[i].compare(0, key.size() + 1, key + " ") != 0) throw bad(i);
    std::string v = DecodeBagPath(lines[i].substr(key.size() + 1));
    // Names below the bag, or beside it: nothing that leads out of them.
    if (v.empty() || v[0] == '/' || v.find('\0') != std::string::npos) throw bad(i);
    for (const auto& part : fs::path(v))
      if (part == "..") throw bad(i);
    return v;
  };
  if (lines.empty() || lines[0] != kJournalHead) throw bad(0);
  j.Work = value(1, "work");
  if (!IsWorkFolderName(bag, j.Work)) throw bad(1);
  for (size_t i = 2; i < lines.size(); i += 2) {
    auto payload = [&](size_t at, const std::string& key) {
      std::string v = value(at, key);
      if (v.compare(0, 5, "data/") != 0) throw bad(at);
      return v;
    };
    std::string from = payload(i, "rename");
    j.Renames.emplace_back(std::move(from), payload(i + 1, "to"));
  }
  return j;
}

// Does the moves of the journal j that are not done yet, removes the work
// folder and then the journal.
void ApplyJournal(const std::string& bag, const TBagJournal& j) {
  const fs::path b(bag);
  std::error_code ec;
  for (const auto& [from, to] : j.Renames) {
    // Done already (to exists; the dated name was free when the run began),
    // or nothing to move (a name too long to have a JSON).
    if (fs::exists(fs::symlink_status(b / to, ec)) || !fs::exists(fs::symlink_status(b / from, ec))) continue;
    MoveInto(b / from, b / to);
  }
  const fs::path work = fs::path(BagJournalOf(bag)).parent_path() / j.Work;
  std::vector<fs::path> staged;
  if (fs::is_directory(fs::symlink_status(work, ec)))
    for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file()) staged.push_back(it->path());
  // The tag files last: the manifests describe the payload in place.
  std::stable_partition(staged.begin(), staged.end(), [&](const fs::path& p) {
    return p.lexically_relative(work).string().compare(0, 5, "data/") == 0;
  });
  for (const fs::path& p : staged) MoveInto(p, b / p.lexically_relative(work));
  fs::remove_all(work);
  // The receipt of the bag as it now is, before the journal goes: a run
  // killed before it is written is completed by the next one.
  WriteReceipt(bag);
  fs::remove(BagJournalOf(bag));
}

int RunArchive(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const auto start = std::chrono::steady_clock::now();
  TArgs a = ParseArgs(args, {"-o", "-j"}, {"--update", "--dry-run", "--no-json", "--no-reports"});
  const bool dryRun = a.Has("--dry-run");
  if (a.Files.empty()) throw TUsageError{"no SOURCE given"};
  if (!a.Has("-o") || a.Get("-o").empty() || a.Get("-o") == "-") throw TUsageError{"-o BAG is required"};
  const std::string bag = a.Get("-o");
  const unsigned jobs = JobsOption(a);
  const bool update = a.Has("--update");
  std::error_code ec;
  auto refuseExisting = [&] {
    std::fprintf(err, "%s\n", TErrorText{bag, "already exists; use --update to add to it", ""}.Line().c_str());
    return 1;
  };
  if (!update && fs::exists(fs::symlink_status(bag, ec))) return refuseExisting();

  // One run at a time on a bag, for the whole run: a second one waits, and
  // then finds the bag as the first left it. What a killed run left beside
  // the bag goes first.
  // A dry run changes nothing: it reads the bag as a check does (a shared
  // lock), and only says what a killed run left.
  std::optional<TRunLock> lock;
  try {
    if (!dryRun) fs::create_directories(WorkFolderTemplate(bag).parent_path(), ec);
    lock.emplace(bag, dryRun ? TLockMode::Shared : TLockMode::Exclusive, kRunLockWaitMs, [&] {
      std::fprintf(err, "%s\n", TErrorText{bag, WaitingMessage(kRunLockWaitMs), ""}.Line().c_str());
    });
  } catch (...) {
    std::fprintf(err, "%s\n", CurrentErrorText(bag).Line().c_str());
    return 1;
  }
  if (dryRun && fs::exists(fs::symlink_status(BagJournalOf(bag), ec)))
    std::fprintf(err, "%s\n",
                 TErrorText{bag, "an update that a killed run began would be completed first", ""}.Line().c_str());
  // An update that a killed run began is completed first (its work folder
  // is then gone); what else a killed run left is removed.
  try {
    if (!dryRun && CompleteInterruptedUpdate(bag))
      std::fprintf(err, "%s\n", TErrorText{bag, kCompletedUpdate, ""}.Line().c_str());
  } catch (...) {
    std::fprintf(err, "%s\n", CurrentErrorText(bag).Line().c_str());
    return 1;
  }
  const std::string journalFile = BagJournalOf(bag);
  if (!dryRun)
  for (const std::string& name : lock->RemoveLeftovers([&](const std::string& n, bool folder) {
         return folder ? IsWorkFolderName(bag, n) : IsHiddenTempName(journalFile, n);
       }))
    std::fprintf(err, "%s\n",
                 TErrorText{bag,
                            IsWorkFolderName(bag, name)
                                ? "removed the work folder of an interrupted run (" + name + ")"
                                : StaleTempMessage({bag, name}),
                            ""}
                     .Line()
                     .c_str());
  // From here an interruption starts no further file; the files under way
  // are finished, the work folder removed, the summary written, and the run
  // ends with 128 + signal. During the moves into the bag it waits for them.
  TInterruptDeferral interrupts;
  const bool exists = fs::exists(fs::symlink_status(bag, ec));
  if (exists && !update) return refuseExisting();
  const bool adding = exists && update;
  TManifest old;
  if (adding) {
    std::vector<std::string> bad;
    try {
      if (!fs::is_regular_file(fs::path(bag) / "bagit.txt")) throw EFOpenError("is not a bag: no bagit.txt in it");
      old = ParseManifest(ReadWholeFile((fs::path(bag) / "manifest-sha256.txt").string()), bad);
    } catch (...) {
      std::fprintf(err, "%s\n", CurrentErrorText(bag).Line().c_str());
      return 1;
    }
    if (!bad.empty()) {
      std::fprintf(err, "%s\n", TErrorText{bag, "manifest-sha256.txt: " + bad.front(), ""}.Line().c_str());
      return 1;
    }
  }

  TSourceSearch found = FindSources(a.Files, [](TNVForm) { return true; }, bag);
  int failed = static_cast<int>(found.Errors.size());
  for (const TErrorText& e : found.Errors) std::fprintf(err, "%s\n", e.Line().c_str());

  // Two sources of one path below their folders (from two SOURCE folders)
  // are refused before anything is written.
  std::map<std::string, const TBatchSource*> places;
  bool clash = false;
  for (const TBatchSource& s : found.Sources) {
    auto [it, fresh] = places.emplace(s.Below, &s);
    if (fresh) continue;
    std::fprintf(err, "%s\n",
                 TErrorText{s.Path, "would be " + std::string(kBagOriginals) + SafeText(s.Below, TTextFrom::Mixed) +
                                        " in the bag, as " + it->second->Path + " is; archive them from a folder that holds both",
                            ""}
                     .Line()
                     .c_str());
    clash = true;
  }
  if (clash) return 1;

  // What the bag says of its originals: where each came from and its state.
  std::map<std::string, TRecordedOriginal> recorded;
  TDerivedFiles derived{!a.Has("--no-json"), !a.Has("--no-reports")};
  if (adding) {
    try {
      recorded = RecordedOriginals(bag);
      TDerivedFiles had = DerivedFilesOfBag(bag);
      if ((a.Has("--no-json") && had.Json) || (a.Has("--no-reports") && had.Reports))
        throw EFOpenError("holds the " + DerivedFilesText(had) + " of its originals; an update keeps them for every original");
      derived = had;
    } catch (...) {
      std::fprintf(err, "%s\n", CurrentErrorText(bag).Line().c_str());
      return 1;
    }
  }

  // The originals: every source; with --update, the bag's originals too, and
  // for a changed one its older version under a dated name.
  std::vector<TOriginal> list;
  std::map<std::string, size_t> byName;
  auto add = [&](TOriginal o) {
    byName[o.Name] = list.size();
    list.push_back(std::move(o));
  };
  // The names in the bag, under the key a file system that ignores letter
  // case or normalisation sees them by: two names of one key are one file
  // there, so a source gets a name of its own when its key is taken.
  std::map<std::string, std::string> keyOwner;       // key -> name
  std::map<std::string, std::string> nameOfSource;   // a source's path -> its original's name in the bag
  std::vector<std::string> bagNames;
  for (const auto& [path, sum] : old)
    if (path.compare(0, std::strlen(kBagOriginals), kBagOriginals) == 0) bagNames.push_back(path.substr(std::strlen(kBagOriginals)));
  if (adding) AddStatesOfEarlierBag(bag, bagNames, recorded);
  for (const std::string& name : bagNames) {
    keyOwner.emplace(NameKey(name), name);
    auto r = recorded.find(name);
    if (r == recorded.end()) nameOfSource.emplace(name, name);
    else if (r->second.State.compare(0, 10, "superseded") != 0) nameOfSource.emplace(r->second.SourceName, name);
  }
  int64_t bytesIn = 0;
  std::set<std::string> sourceNames;  // their names in the bag
  for (const TBatchSource& s : found.Sources) {
    TOriginal o;
    o.ReadFrom = s.Path;
    o.Operand = s.Path;
    o.SourceName = s.Below;
    if (auto known = nameOfSource.find(s.Below); known != nameOfSource.end()) {
      o.Name = known->second;
    } else {
      const bool utf8 = InvalidUtf8At(s.Below) == std::string::npos;
      const std::string base = utf8 ? s.Below : ArchivePathText(s.Below);
      o.Name = utf8 ? base : BagNameVariant(base, 1);
      for (int n = 2; keyOwner.count(NameKey(o.Name)); ++n) o.Name = BagNameVariant(base, n);
      const std::string kept = "kept as " + SafeText(kBagOriginals + o.Name, TTextFrom::Mixed) + " in the bag: ";
      if (!utf8)
        std::fprintf(err, "%s\n", TErrorText{s.Path, kept + "its name is not UTF-8 (verification.csv gives its bytes)", ""}.Line().c_str());
      else if (o.Name != s.Below)
        std::fprintf(err, "%s\n",
                     TErrorText{s.Path,
                                kept + "its name differs only in letter case or Unicode normalisation from " +
                                    SafeText(kBagOriginals + keyOwner[NameKey(s.Below)], TTextFrom::Mixed),
                                ""}
                         .Line()
                         .c_str());
    }
    keyOwner.emplace(NameKey(o.Name), o.Name);
    o.SourceBytes = s.Bytes;
    bytesIn += s.Bytes;
    sourceNames.insert(o.Name);
    add(std::move(o));
  }
  int unchanged = 0, changed = 0;
  TRenames renames;
  std::vector<std::pair<std::string, std::string>> removed;  // name in the bag, the folder that no longer holds it
  std::vector<std::string> back;  // names in the bag of originals in their source again
  const std::string when = BaggingTime("%Y-%m-%dT%H:%M:%SZ");
  if (adding) {
    // The names an older version's dated name must not have: those of the
    // bag's files (in its manifest or not), of the run's own sources, and of
    // the dated names given so far; letter case and normalisation aside, as
    // a bag may be copied to a file system that ignores them.
    std::set<std::string> taken;
    auto take = [&](const std::string& name) {
      for (const std::string& path : {kBagOriginals + name, BagJsonOf(name), BagReportOf(name)})
        taken.insert(NameKey(path));
    };
    for (const auto& [path, sum] : old) taken.insert(NameKey(path));
    for (const std::string& name : sourceNames) take(name);
    auto isTaken = [&](const std::string& d) {
      std::error_code ec;
      for (const std::string& path : {kBagOriginals + d, BagJsonOf(d), BagReportOf(d)})
        if (taken.count(NameKey(path)) || fs::exists(fs::symlink_status(fs::path(bag) / path, ec))) return true;
      return false;
    };
    // The folders this run searched: an original of the bag that one of
    // them would hold, in a subfolder it holds, and does not is removed
    // from its source.
    std::vector<fs::path> searched;
    for (const std::string& operand : a.Files)
      if (fs::is_directory(operand, ec)) searched.emplace_back(operand);
    for (const auto& [path, sum] : old) {
      if (path.compare(0, std::strlen(kBagOriginals), kBagOriginals) != 0) continue;
      std::string name = path.substr(std::strlen(kBagOriginals));
      fs::path inBag = fs::path(bag) / path;
      TOriginal o;
      o.ReadFrom = inBag.string();
      o.Name = name;
      o.Write = false;
      o.SourceName = name;
      if (auto r = recorded.find(name); r != recorded.end()) {
        o.SourceName = r->second.SourceName;
        o.State = r->second.State;
      }
      auto it = byName.find(name);
      if (it == byName.end()) {
        if (o.State == "current")
          for (const fs::path& folder : searched) {
            const fs::path there = folder / o.SourceName;
            if (fs::is_directory(there.parent_path(), ec) && !fs::exists(fs::symlink_status(there, ec))) {
              const std::string where = "no longer in " + SafeText(folder.string(), TTextFrom::Mixed);
              o.State = "removed: " + where + " on " + when;
              removed.emplace_back(name, where);
              break;
            }
          }
        add(std::move(o));
        continue;
      }
      TOriginal& s = list[it->second];
      if (o.State.compare(0, 7, "removed") == 0) back.push_back(name);
      std::string now;
      try {
        now = FileDigestHex(s.ReadFrom);
      } catch (...) {
        s.Failed = true;
        s.Failure = CurrentErrorText(s.ReadFrom);
        continue;
      }
      if (now == sum) {
        // Unchanged: the bag's copy stands for it.
        s.ReadFrom = inBag.string();
        s.Write = false;
        ++unchanged;
        continue;
      }
      ++changed;
      o.Name = DatedName(name, fs::last_write_time(inBag), isTaken);
      o.RenamedFrom = name;
      o.State = std::string("superseded: the older version of ") + kBagOriginals + name + ", on " + when;
      take(o.Name);
      renames.emplace_back(name, o.Name);
      add(std::move(o));
    }
  }
  std::sort(list.begin(), list.end(), [](const TOriginal& x, const TOriginal& y) { return x.BagPath() < y.BagPath(); });
  if (dryRun) return DryRun(bag, list, renames, removed, unchanged, failed, err, out);

  std::optional<TTempFileGuard> guard;
  std::string root;
  try {
    root = MakeTempFolder(bag, guard);
    fs::create_directories(fs::path(root) / kBagTables);
  } catch (...) {
    std::fprintf(err, "%s\n", CurrentErrorText(bag).Line().c_str());
    return 1;
  }
  const std::string date = BaggingDate();

  // The tables take the rows of each file in the order of the list, as the
  // files are done.
  TCsvTables tables((fs::path(root) / kBagTables).string(), false);
  std::mutex tablesLock;
  size_t nextRows = 0;
  std::exception_ptr tablesError;
  TProgress progress(err, static_cast<int64_t>(list.size()), bytesIn);
  RunParallel(list.size(), jobs, [&] { return interrupts.Signal() != 0; }, [&](size_t i) {
    TOriginal& o = list[i];
    if (!o.Failed) {
      try {
        ArchiveOne(o, root, bag, derived);
      } catch (...) {
        o.Failed = true;
        o.Failure = CurrentErrorText(o.Operand.empty() ? o.ReadFrom : o.Operand);
      }
      if (o.Failed) progress.Print(err, o.Failure.Line());
      else if (!o.Loaded) progress.Print(err, TErrorText{o.Operand.empty() ? o.BagPath() : o.Operand, o.LoadError, ""}.Line());
    }
    {
      std::lock_guard<std::mutex> lock(tablesLock);
      o.Done = true;
      while (nextRows < list.size() && list[nextRows].Done) {
        TOriginal& n = list[nextRows++];
        if (n.Rows && !tablesError) {
          try {
            tables.Append(*n.Rows);
          } catch (...) {
            tablesError = std::current_exception();
          }
        }
        n.Rows.reset();
      }
    }
    progress.Done(o.SourceBytes);
  });
  progress.Finish();

  int archived = 0, trueCopies = 0, broken = 0, notStarted = 0;
  for (const TOriginal& o : list) {
    if (!o.Done) {
      ++notStarted;
      continue;
    }
    if (o.Failed) ++failed;
    else if (!o.Loaded) ++broken;
    if (!o.Failed) ++archived;
    if (o.TrueCopy) ++trueCopies;
  }
  auto summary = [&](const std::string& outcome) {
    std::string s = "nvf archive: " + std::to_string(archived) + " originals";
    if (adding) s += " (" + std::to_string(changed) + " changed, " + std::to_string(unchanged) + " unchanged)";
    s += ", " + std::to_string(trueCopies) + " true copies, " + std::to_string(broken) + " not loading, " +
         std::to_string(failed) + " failed";
    if (notStarted) s += ", " + std::to_string(notStarted) + " not started";
    if (int sig = interrupts.Signal()) s += ", interrupted by " + SignalName(sig);
    s += "; " + FormatBytes(bytesIn) + " in, " +
         FormatDuration(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()) + "; " +
         outcome;
    std::fprintf(err, "%s\n", s.c_str());
  };
  // The status of an interrupted run, once its summary is written.
  auto interrupted = [&] {
    const int sig = interrupts.Signal();
    interrupts.Finish();
    return 128 + sig;
  };
  if (interrupts.Signal()) {
    fs::remove_all(root, ec);
    summary(bag + (adding ? " left as it was" : " not written"));
    return interrupted();
  }
  if (failed) {
    // Nothing half-written: an original that could not be read or written
    // leaves no bag (the folder goes with its guard's removal below).
    fs::remove_all(root, ec);
    summary(bag + " not written");
    return 1;
  }

  bool journaled = false;
  try {
    if (tablesError) std::rethrow_exception(tablesError);
    if (!tables.Commit(err)) throw EWriteError("the tables could not be written");
    // The manifest: the bag's files that stay, the new ones.
    TManifest manifest;
    if (adding) {
      for (const auto& [path, sum] : old)
        if (path.compare(0, 5, "data/") == 0) manifest[path] = sum;
      RenameInManifest(manifest, renames);
    }
    std::vector<TPayloadFile> written;
    for (TOriginal& o : list)
      for (TPayloadFile& p : o.Written) written.push_back(p);
    for (const std::string& t : tables.Files()) {
      int64_t size = 0;
      std::string sum = FileDigestHex(t, "sha256", &size);
      written.push_back({kBagTables + fs::path(t).filename().string(), sum, size});
    }
    // The log of events: the bag's rows so far, then this run's.
    std::string events;
    std::error_code there;
    if (adding && fs::exists(fs::path(bag) / kBagEvents, there)) events = ReadWholeFile((fs::path(bag) / kBagEvents).string());
    if (events.empty()) AppendCsvRecord(events, kEventsHeader);
    std::string sources;
    for (const std::string& operand : a.Files) sources += (sources.empty() ? "" : ", ") + SafeText(operand, TTextFrom::Mixed);
    AppendCsvRecord(events, {when, adding ? "update" : "run", "",
                             std::string("nvf ") + NV_VERSION + ": " + std::to_string(archived) + " originals (" +
                                 std::to_string(changed) + " changed, " + std::to_string(adding ? unchanged : 0) +
                                 " unchanged); sources " + sources});
    for (const TOriginal& o : list)
      if (o.Write) AppendCsvRecord(events, {when, "added", o.BagPath(), ""});
    for (const auto& [from, to] : renames)
      AppendCsvRecord(events, {when, "superseded", kBagOriginals + to, std::string("the older version of ") + kBagOriginals + from});
    for (const auto& [name, where] : removed) AppendCsvRecord(events, {when, "removed", kBagOriginals + name, where});
    for (const std::string& name : back) AppendCsvRecord(events, {when, "back", kBagOriginals + name, "in its source again"});
    WritePayload(root, kBagEvents, events, written);
    WritePayload(root, kBagIndex, IndexHtml(IndexEntries(list, derived), date), written);
    WritePayload(root, kBagVerification, VerificationCsv(list), written);
    for (const TPayloadFile& p : written) manifest[p.Path] = p.Sum;

    // Payload-Oxum over the payload as it will be: sizes of new files from
    // what was written, of the others from the bag.
    std::map<std::string, int64_t> sizes;
    for (const TPayloadFile& p : written) sizes[p.Path] = p.Bytes;
    int64_t oxumBytes = 0;
    std::map<std::string, std::string> renamedFrom;  // dated name's path -> its path before
    for (const auto& [from, to] : RenamedPaths(renames)) renamedFrom[to] = from;
    for (const auto& [path, sum] : manifest) {
      auto it = sizes.find(path);
      if (it != sizes.end()) {
        oxumBytes += it->second;
        continue;
      }
      std::string was = path;
      if (auto back = renamedFrom.find(path); back != renamedFrom.end()) was = back->second;
      oxumBytes += static_cast<int64_t>(fs::file_size(fs::path(bag) / was));
    }
    std::string bagit = "BagIt-Version: 1.0\nTag-File-Character-Encoding: UTF-8\n";
    std::string info = "Bagging-Date: " + date + "\n" +
                       "Payload-Oxum: " + OxumText(oxumBytes, static_cast<int64_t>(manifest.size())) + "\n" +
                       "Bag-Software-Agent: nvf " + NV_VERSION + "\n" +
                       "Original-Count: " + std::to_string(list.size()) + "\n" +
                       "BagIt-Profile-Identifier: " + std::string(kBagProfile) + "\n" +
                       "Nvf-Derived-Files: " + DerivedFilesText(derived) + "\n" +
                       "External-Description: Tarvex chromatography data files: data/originals holds each byte "
                       "for byte, " +
                       std::string(derived.Json ? "data/json its lossless JSON, " : "") +
                       (derived.Reports ? "data/reports its HTML report, " : "") +
                       "data/tables the CSV tables of all, data/index.html lists them, data/verification.csv tells "
                       "for each whether its JSON gives it back, data/events.csv what each run did to the bag\n";
    // An update keeps what it did not make: the elements of bag-info.txt that
    // are not its own, the tag files that others listed in the tag manifest,
    // and the manifests of other algorithms, brought up to date.
    TBagKept kept;
    if (adding) kept = KeptOfBag(bag, renames);
    for (const auto& [label, value] : kept.Info) info += label + ": " + value + "\n";
    std::string manifestText = ManifestText(manifest);
    std::vector<TPayloadFile> tagFiles;
    std::map<std::string, std::string> tagTexts;  // tag file -> its text, of those written anew
    tagTexts["bag-info.txt"] = info;
    tagTexts["manifest-sha256.txt"] = manifestText;
    if (!adding) tagTexts["bagit.txt"] = bagit;
    for (auto& [algorithm, m] : kept.Manifests) {
      for (const TPayloadFile& p : written) m[p.Path] = FileDigestHex((fs::path(root) / p.Path).string(), algorithm);
      tagTexts["manifest-" + algorithm + ".txt"] = ManifestText(m);
    }
    // The tag manifests: of every tag file, whether written now or kept.
    auto tagManifest = [&](const std::string& algorithm) {
      TManifest tags;
      for (const auto& [file, text] : tagTexts)
        tags[file] = TextDigestHex(text, algorithm);
      // An updated bag keeps its bagit.txt as it is.
      if (adding) tags["bagit.txt"] = FileDigestHex((fs::path(bag) / "bagit.txt").string(), algorithm);
      for (const std::string& file : kept.TagFiles) tags[file] = FileDigestHex((fs::path(bag) / file).string(), algorithm);
      return ManifestText(tags);
    };
    for (const auto& [file, text] : tagTexts) WritePayload(root, file, text, tagFiles);
    WritePayload(root, "tagmanifest-sha256.txt", tagManifest("sha256"), tagFiles);
    for (const std::string& algorithm : kept.TagAlgorithms)
      WritePayload(root, "tagmanifest-" + algorithm + ".txt", tagManifest(algorithm), tagFiles);

    // Into place, with interruptions held back until it is done.
    TInterruptBlock held;
    if (!adding) {
      int rc = ::renameat2(AT_FDCWD, root.c_str(), AT_FDCWD, bag.c_str(), RENAME_NOREPLACE);
      if (rc != 0) {
        EWriteError e(errno == EEXIST ? std::string("already exists; use --update to add to it")
                                      : std::string("cannot rename the bag's folder into place: ") + std::strerror(errno));
        e.Place().File = bag;
        throw e;
      }
    } else {
      TBagJournal journal;
      journal.Work = fs::path(root).filename().string();
      journal.Renames = RenamedPaths(renames);
      TSafeFile out(BagJournalOf(bag), {.Replace = false});
      const std::string text = JournalText(journal);
      out.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
      out.Commit();
      // From here the work folder is the journal's: a fault leaves both
      // for the next run to complete.
      guard.reset();
      journaled = true;
      ApplyJournal(bag, journal);
    }
    guard.reset();
  } catch (...) {
    std::fprintf(err, "%s\n", CurrentErrorText(bag).Line().c_str());
    if (journaled) {
      summary(bag + " not complete: the next nvf archive --update or nvf verify of it completes the update");
      return 1;
    }
    fs::remove_all(root, ec);
    summary(bag + " not written");
    return interrupts.Signal() ? interrupted() : 1;
  }
  // A first bag's receipt beside it (an update's is written with its moves).
  try {
    if (!adding) WriteReceipt(bag);
  } catch (...) {
    std::fprintf(err, "%s\n", CurrentErrorText(ReceiptFileOf(bag)).Line().c_str());
    summary(std::string(adding ? "updated " : "wrote ") + bag + ", without its receipt");
    return interrupts.Signal() ? interrupted() : 1;
  }
  // A signal that came during the moves ends the run as one, the bag whole.
  summary(std::string(adding ? "updated " : "wrote ") + bag);
  if (interrupts.Signal()) return interrupted();
  return broken ? 1 : 0;
}

}  // namespace

std::string BagJournalOf(const std::string& bag) {
  fs::path d = fs::absolute(bag).lexically_normal();
  if (d.filename().empty()) d = d.parent_path();
  return (d.parent_path() / ("." + d.filename().string() + ".journal")).string();
}

bool CompleteInterruptedUpdate(const std::string& bag) {
  std::string text;
  try {
    text = ReadWholeFile(BagJournalOf(bag));
  } catch (...) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(BagJournalOf(bag), ec))) return false;
    throw;
  }
  ApplyJournal(bag, ParseJournal(text, bag));
  return true;
}

const TCommand kArchiveCommand = {"archive", "Pack an archive of data files into a verified BagIt bag",
    "usage: nvf archive [-j N] [--update] [--dry-run] [--no-json] [--no-reports]\n"
    "                   -o BAG SOURCE...\n"
    "\n"
    "Packs every data file that a SOURCE names or that a folder SOURCE holds (in its\n"
    "subfolders too; .NVF, .ASC and .json, letter case ignored) into BAG, a BagIt\n"
    "1.0 bag (RFC 8493): bagit.txt, bag-info.txt, manifest-sha256.txt,\n"
    "tagmanifest-sha256.txt and the payload\n"
    "  data/originals/     each file byte for byte, under its path below its\n"
    "                      SOURCE, with its modification time\n"
    "  data/json/          the lossless JSON of each (NAME.json)\n"
    "  data/reports/       the HTML report of each (NAME.html)\n"
    "  data/tables/        the CSV tables of all files together\n"
    "  data/index.html     a page listing every original, by folder\n"
    "  data/verification.csv  one row per original: path, bytes, sha256, records,\n"
    "                      loads, true copy (the JSON imported again gives the\n"
    "                      original's bytes), sha256 from json, text form cannot\n"
    "                      carry, findings, source name, state (current,\n"
    "                      superseded, removed)\n"
    "  data/events.csv     what each run did: the run, each original added,\n"
    "                      superseded, removed from its source or back in it\n"
    "and writes BAG.receipt beside it (keep it apart: nvf verify --receipt checks\n"
    "the bag against it). Two names that a file system ignoring letter case or\n"
    "Unicode normalisation takes for one are both kept, the later as NAME-2.EXT;\n"
    "a name that is not UTF-8 is kept under a UTF-8 name (\\xHH for each other\n"
    "byte); each is said in one line, and verification.csv gives the source name.\n"
    "The bag is built in a folder beside BAG and renamed into place when complete;\n"
    "an interruption (SIGINT, SIGTERM) finishes the files under way, leaves nothing\n"
    "and ends with the summary, and the folder of a killed run is removed by the\n"
    "next one (with a line). An update moves its work into BAG with a journal\n"
    "beside it (.BAG.journal): the moves of a run killed among them are completed\n"
    "by the next run or nvf verify. One run at a time on a BAG: a second run waits\n"
    "for the first (up to a minute, then it stops), as nvf verify of it does. A file\n"
    "that does not load is kept and listed with its error. Two bags of the same\n"
    "files differ only in their date (SOURCE_DATE_EPOCH, when set, gives it).\n"
    "\n"
    "Options:\n"
    "  -o BAG          the bag to write (refused when it exists, without --update;\n"
    "                  the folder it goes into is made when missing)\n"
    "  -j N            work on N files at a time (default: the number of cores)\n"
    "  --dry-run       write nothing: tell on standard output what would be added\n"
    "                  (\"add PATH\"), which older versions would get their dated name\n"
    "                  (\"supersede PATH as PATH\") and which originals would be marked\n"
    "                  removed (\"removed PATH (why)\")\n"
    "  --no-json       leave out the JSON of each original (its check is still made)\n"
    "  --no-reports    leave out the report of each original\n"
    "  --update        add to an existing BAG the new and changed files (the older\n"
    "                  version of a changed one stays under a dated name), mark the\n"
    "                  originals that a folder SOURCE no longer holds as removed\n"
    "                  (they stay), and rewrite its tables, index, verification,\n"
    "                  manifests and bag-info.txt; what others added to the bag\n"
    "                  (bag-info.txt elements, tag files, manifests of other\n"
    "                  algorithms) is kept. An update keeps what the bag holds of\n"
    "                  JSON and reports.\n"
    "\n"
    "Exit status: 0 when every file was archived and loads, 1 when any does not\n"
    "load or could not be archived, 2 for a usage error, 128 + N when signal N\n"
    "ended the run.\n",
    RunArchive};

}  // namespace nvtool
