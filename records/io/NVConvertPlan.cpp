#include "records/io/NVConvertPlan.h"

#include <cctype>
#include <filesystem>
#include <map>

#include "records/io/NVTreeIO.h"
#include "support/FileUtl.h"

namespace nv {

namespace fs = std::filesystem;

std::string ConversionExtension(const std::string& form) {
  TNVForm f = TNVForm::Binary;
  FormNamed(form, f);
  return FormExtension(f);
}

std::string DefaultConversionForm(const std::string& from) { return from == "nvf" ? "asc" : "nvf"; }

std::string ConversionOutput(const std::string& source, const std::string& below, const std::string& to,
                             const std::string& outDir) {
  if (outDir.empty()) return ChangeFileExtension(source, ConversionExtension(to));
  return (fs::path(outDir) / ChangeFileExtension(below, ConversionExtension(to))).string();
}

namespace {

// The keys of many names: the current folder asked once, not once a name.
class TFileKeys {
 public:
  TFileKeys() {
    std::error_code ec;
    FCwd = fs::current_path(ec);
    if (ec) FCwd.clear();
  }
  std::string operator()(const std::string& path) const {
    fs::path p(path);
    // As absolute() makes it; a name kept as it is when there is no
    // current folder to put before it.
    if (!p.empty() && !p.is_absolute() && !FCwd.empty()) p = FCwd / p;
    std::string key = p.lexically_normal().string();
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
  }

 private:
  fs::path FCwd;
};

}  // namespace

std::string FileKey(const std::string& path) { return TFileKeys()(path); }

void RefuseSharedOutputs(std::vector<TConversion>& list) {
  const TFileKeys key;
  std::map<std::string, std::vector<size_t>> byOutput;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Refusal.empty()) byOutput[key(list[i].Dest)].push_back(i);
  for (auto& [key, users] : byOutput) {
    if (users.size() < 2) continue;
    for (size_t i : users) {
      std::string others;
      for (size_t j : users)
        if (j != i) others += (others.empty() ? "" : ", ") + list[j].Source;
      list[i].Refusal = "its output " + list[i].Dest + " would also be the output of " + others;
    }
  }
}

void PlanConversions(std::vector<TConversion>& list, const std::string& only, const TPlanWords& words) {
  for (TConversion& c : list) {
    if (!c.Refusal.empty()) continue;
    if (c.To == c.From) c.Refusal = "is " + c.To + " already";
    else if (!only.empty() && c.From != only) c.Refusal = "is not " + only + " (" + words.FromOption + " " + only + ")";
  }
  // Only the sources that are converted count: one that is not read is
  // nobody's source.
  const TFileKeys key;
  std::map<std::string, size_t> bySource;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Refusal.empty()) bySource[key(list[i].Source)] = i;
  RefuseSharedOutputs(list);
  // A source whose output is another source, and that other source.
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].Refusal.empty()) continue;
    auto it = bySource.find(key(list[i].Dest));
    if (it != bySource.end() && it->second != i) pairs.emplace_back(i, it->second);
  }
  for (auto [i, j] : pairs)
    list[i].Refusal = "its output " + list[i].Dest + " is a source of this run too; " + words.FromHint;
  for (auto [i, j] : pairs)
    if (list[j].Refusal.empty())
      list[j].Refusal = "would be replaced by the output of " + list[i].Source + "; " + words.FromHint;
}

bool OutputIsNewer(const std::string& source, const std::string& dest, std::string& why) {
  std::error_code ec;
  if (!fs::exists(dest, ec)) return false;
  auto out = fs::last_write_time(dest, ec);
  if (ec) return false;
  auto in = fs::last_write_time(source, ec);
  // Up to date: not older than its source (a copy keeps equal times).
  if (ec || out < in) return false;
  why = "not converted: " + dest + " is up to date";
  return true;
}

}  // namespace nv
