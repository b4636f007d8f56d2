/*
 * Finds the data files that a list of paths gives, drops the lesser forms of a file, and runs work
 * over a list on several threads. FindSources hands folders to TSearch, which walks them
 * recursively and gathers sources and errors in one TSourceSearch. KeepOneFormEach then narrows
 * that result, and OtherFormsLine words what was dropped. RunParallel stands apart from the search
 * and knows its items only by index.
 */
#include "records/archive/NVSources.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/Classes.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "support/FileUtl.h"
#include "support/SafeText.h"

namespace nv {

namespace fs = std::filesystem;

std::string ReadWholeFile(const std::string& name) {
  TFileStream in(name, fmOpenRead);
  // The length is taken once, before reading, so bytes appended to the file meanwhile are not part
  // of the text.
  std::string text(static_cast<size_t>(in.GetSize()), '\0');
  in.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  return text;
}

bool IsDataFileName(const std::string& name) {
  std::string ext = UpperExtension(name);
  for (TNVForm form : {TNVForm::Binary, TNVForm::Asc, TNVForm::Json})
    if (ext == UpperExtension(FormExtension(form))) return true;
  return false;
}

bool IsDataDocument(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (in.bad()) return true;
  // A file shorter than the buffer ends the read early without setting bad(), so the buffer is cut
  // to the bytes really read before it is searched.
  head.resize(static_cast<size_t>(in.gcount()));
  return head.find('"' + std::string(kJsonFormatName) + '"') != std::string::npos;
}

namespace {

// Absolute and normalized; cwd is the current folder (asked once for many
// names), empty where there is none.
std::string Normal(const std::string& path, const fs::path& cwd) {
  // Works on the text of the path alone: with cwd "/d", "x/../a.NVF" becomes "/d/a.NVF", while a
  // link keeps its own name.
  fs::path p(path);
  if (!p.empty() && !p.is_absolute() && !cwd.empty()) p = cwd / p;
  return p.lexically_normal().string();
}

fs::path CurrentFolder() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path() : cwd;
}

TErrorText FileError(const std::string& file, const std::error_code& ec) {
  return TErrorText{file, ec.message(), std::string()};
}

class TSearch {
 public:
  TSearch(const std::function<bool(TNVForm)>& accept, TSourceSearch& result, const std::string& skip)
      : FAccept(accept), FResult(result), FCwd(CurrentFolder()),
        FSkip(skip.empty() ? std::string() : Normal(skip, FCwd)) {}

  void Add(const std::string& path, const std::string& below, int64_t bytes, bool named) {
    // The first mention of a path wins, with its flags: a file found in a folder and then given as
    // an operand stays a found one, with named false.
    if (!FSeen.insert(Normal(path, FCwd)).second) return;
    FResult.Sources.push_back({path, below, FormOfFileName(path), bytes, named});
  }

  // Every data file below folder, each folder's entries by name. Links are
  // followed: to a file, to a folder (searched once, however many links
  // lead to it); a link that loops back to a folder it stands in, or leads
  // nowhere, is an error of the search.
  void Folder(const fs::path& folder, const std::string& below) {
    // Tested on entry to each folder, so the skipped folder is left out at any depth, and also
    // when it is an operand itself.
    if (!FSkip.empty() && Normal(folder.string(), FCwd) == FSkip) return;
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (!ec) {
      // The real path is the key, so two links to one folder, or a link and the folder, lead to a
      // single search. Where canonical fails, the listing below is still tried and reports its own
      // error.
      if (!FSearched.insert(real.string()).second) return;
      FOpen.push_back(real);
    }
    // Takes the folder off FOpen again on every way out, early returns and exceptions included.
    // FOpen therefore holds just the chain from the operand's folder down to the present one,
    // which the loop test for links relies on.
    struct TPop {
      std::vector<fs::path>& Open;
      bool Pushed;
      ~TPop() {
        if (Pushed) Open.pop_back();
      }
    } pop{FOpen, !ec};
    ec.clear();
    fs::directory_iterator it(folder, ec), end;
    std::vector<fs::directory_entry> entries;
    for (; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // An error midway through the listing drops the entries already read: the folder is reported
    // and none of its files is taken.
    if (ec) {
      FResult.Errors.push_back(FileError(folder.string(), ec));
      return;
    }
    // The file system lists entries in no promised order; sorting makes the order of the sources
    // repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& x, const fs::directory_entry& y) { return x.path() < y.path(); });
    for (const fs::directory_entry& e : entries) {
      std::string name = e.path().filename().string();
      std::string path = e.path().string();
      std::string sub = below.empty() ? name : below + "/" + name;
      std::error_code sec;
      // The entry's type as the folder listing gave it, asked of the file
      // system only where the listing did not; a link's, where it leads.
      const bool link = e.is_symlink(sec);
      if (!sec && !link && e.is_directory(sec)) {
        Folder(e.path(), sub);
        continue;
      }
      if (link) {
        std::error_code lec;
        const fs::file_status target = fs::status(e.path(), lec);
        if (lec || !fs::exists(target)) {
          std::error_code rec;
          const fs::path to = fs::read_symlink(e.path(), rec);
          FResult.Errors.push_back(TErrorText{path, "a link that leads nowhere (to " + to.string() + ")", ""});
          continue;
        }
        if (fs::is_directory(target)) {
          const fs::path real = fs::canonical(e.path(), lec);
          // Only folders still open count as a loop: in "a/b/up" leading to "a", "a" is on FOpen
          // and the link is an error. A link to a folder searched earlier and closed since passes
          // this test, and Folder then returns at once without an error.
          if (!lec && std::find(FOpen.begin(), FOpen.end(), real) != FOpen.end()) {
            FResult.Errors.push_back(
                TErrorText{path, "a link that loops back to " + real.string() + ", a folder it stands in", ""});
            continue;
          }
          Folder(e.path(), sub);
          continue;
        }
      }
      // The tests by name come first because they cost no file access; opening a .json to look for
      // the format name comes last.
      if (!IsDataFileName(name) || !FAccept(FormOfFileName(name))) continue;
      if (!e.is_regular_file(sec)) continue;  // a device, a pipe
      if (FormOfFileName(name) == TNVForm::Json && !IsDataDocument(path)) continue;
      auto size = e.file_size(sec);
      // A size that cannot be had is recorded as 0 and the file is still taken.
      Add(path, sub, sec ? 0 : static_cast<int64_t>(size), false);
    }
  }

 private:
  // Held by reference, as is the result, so both must outlive the search.
  const std::function<bool(TNVForm)>& FAccept;
  TSourceSearch& FResult;
  // Must be declared before FSkip: members are initialized in declaration order, and FSkip is
  // normalized with this folder.
  fs::path FCwd;
  std::string FSkip;
  std::set<std::string> FSeen;
  std::set<std::string> FSearched;  // folders by their real paths
  std::vector<fs::path> FOpen;       // the real paths of the folders being searched
};

}  // namespace

TSourceSearch FindSources(const std::vector<std::string>& paths, const std::function<bool(TNVForm)>& accept,
                          const std::string& skip) {
  TSourceSearch result;
  TSearch search(accept, result, skip);
  for (const std::string& path : paths) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    // An operand that is missing becomes an error entry, and the search goes on with the next one.
    if (ec || !fs::exists(st)) {
      result.Errors.push_back(FileError(path, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
    } else if (fs::is_directory(st)) {
      search.Folder(path, std::string());
    } else {
      auto size = fs::file_size(path, ec);
      // A named file passes none of the tests a folder's files go through: neither its extension
      // nor accept is asked.
      search.Add(path, fs::path(path).filename().string(), ec ? 0 : static_cast<int64_t>(size), true);
    }
  }
  return result;
}

namespace {

// The order of preference of the forms of one file: binary, JSON, text.
int FormRank(TNVForm f) {
  switch (f) {
    case TNVForm::Binary: return 0;
    case TNVForm::Json: return 1;
    case TNVForm::Asc: return 2;
  }
  return 3;
}

// A file's folder and stem, letter case ignored: the same for its forms.
std::string StemKey(const std::string& path) {
  // "sub/x.NVF" and "sub/X.json" both give "SUB/X", and so meet in one group.
  fs::path p(path);
  std::string key = p.parent_path().string() + '/' + p.stem().string();
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

void KeepOneFormEach(TSourceSearch& found) {
  struct TStem {
    size_t Best;
    unsigned Forms = 0;  // a bit per form
    bool Twice = false;  // two files of one form (a.NVF, a.nvf): two files
  };
  std::map<std::string, TStem> stems;
  for (size_t i = 0; i < found.Sources.size(); ++i) {
    const TBatchSource& s = found.Sources[i];
    if (s.Named) continue;
    // The rank serves as bit number: binary sets 1, JSON 2, text 4.
    const unsigned bit = 1u << FormRank(s.Form);
    auto [it, first] = stems.emplace(StemKey(s.Path), TStem{i});
    TStem& t = it->second;
    // Seeing a form's bit again marks the whole group. With a.NVF, a.nvf and a.json it is unclear
    // which binary file the JSON belongs to, so all three are kept.
    if (!first && (t.Forms & bit)) t.Twice = true;
    t.Forms |= bit;
    if (!first && FormRank(s.Form) < FormRank(found.Sources[t.Best].Form)) t.Best = i;
  }
  std::vector<TBatchSource> kept;
  kept.reserve(found.Sources.size());
  for (size_t i = 0; i < found.Sources.size(); ++i) {
    const TBatchSource& s = found.Sources[i];
    if (!s.Named) {
      const TStem& t = stems.at(StemKey(s.Path));
      // For x.json and x.NVF, Best moves from the first to the second as rank 0 beats 1, and
      // x.json goes to OtherForms. This second pass is needed because the best form is known only
      // after all sources were seen; it also keeps their order.
      if (!t.Twice && t.Best != i) {
        found.OtherForms.push_back(s.Path);
        continue;
      }
    }
    kept.push_back(s);
  }
  found.Sources = std::move(kept);
}

std::string OtherFormsLine(const TSourceSearch& found) {
  const size_t n = found.OtherForms.size();
  if (n == 0) return std::string();
  std::string names;
  for (size_t i = 0; i < n && i < 3; ++i) names += (i ? ", " : "") + SafeText(found.OtherForms[i], TTextFrom::Mixed);
  if (n > 3) names += ", ...";
  return "nvf: " + std::to_string(n) + (n == 1 ? " file is" : " files are") +
         " passed over for the same file in another form beside " + (n == 1 ? "it" : "them") + " (" + names +
         "): a file is read in its binary form, else as JSON, else as text; --from chooses";
}

void RunParallel(size_t count, unsigned jobs, const std::function<bool()>& stop,
                 const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  std::atomic<bool> broken{false};
  std::exception_ptr error;
  std::mutex errorLock;
  auto worker = [&] {
    for (;;) {
      // Called from several threads at once, so stop must bear that.
      if (broken.load() || stop()) return;
      // The atomic step gives each index to exactly one thread, in rising order.
      size_t i = next.fetch_add(1);
      if (i >= count) return;
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(errorLock);
        // Only one exception can be raised again, so the first is kept. It must not leave the
        // worker, since an exception escaping a thread's function terminates the program.
        if (!error) error = std::current_exception();
        broken.store(true);
      }
    }
  };
  // With 8 jobs and 3 items 3 threads start; 0 or 1 job, or a single item, runs on the calling
  // thread.
  size_t threads = std::min<size_t>(std::min(jobs, kMaxJobs), count);
  if (threads <= 1) {
    worker();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
  }
  // Raised only after the joins, when no thread uses this function's locals any more.
  if (error) std::rethrow_exception(error);
}

}  // namespace nv
