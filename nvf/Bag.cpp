/*
 * Converts the text files of a bag to values and back: manifests, bag-info elements, receipts and
 * the derived-files list. Writers and parsers work in pairs that must change together, since the
 * labels, separators and escapes of one are what the other looks for. A receipt uses the syntax of
 * bag-info.txt, so ParseReceipt and ReceiptOfBag both go through ParseBagInfo. The parsers work on
 * text already in memory, and ReceiptOfBag is the one that reads a bag's files.
 */
#include "nvf/Bag.h"

#include <cctype>
#include <filesystem>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "records/archive/NVDigest.h"
#include "records/archive/NVSources.h"
#include "support/SafeText.h"

namespace nvtool {

std::string BagJsonOf(const std::string& name) { return kBagJson + name + ".json"; }

std::string BagReportOf(const std::string& name) { return kBagReports + name + ".html"; }

std::string EncodeBagPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    // The % must be encoded too, or a name that really holds the characters %0A would come back as
    // a line feed. It is written %250A, which DecodeBagPath turns into %0A again.
    if (c == '%') out += "%25";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

std::string ManifestText(const TManifest& m) {
  std::string out;
  for (const auto& [path, sum] : m) {
    out += sum;
    out += "  ";
    out += EncodeBagPath(path);
    out += '\n';
  }
  return out;
}

namespace {

bool IsHex(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string DecodeBagPath(const std::string& p) {
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    // A % without two characters after it stays as it is. A decoded code is skipped whole and not
    // looked at again, so %250A ends as %0A.
    if (p[i] == '%' && i + 2 < p.size()) {
      std::string code = p.substr(i + 1, 2);
      for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (code == "0D" || code == "0A" || code == "25") {
        out += code == "0D" ? '\r' : code == "0A" ? '\n' : '%';
        i += 2;
        continue;
      }
    }
    out += p[i];
  }
  return out;
}

TManifest ParseManifest(const std::string& text, std::vector<std::string>& bad) {
  TManifest m;
  size_t at = 0;
  int lineNo = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t gap = line.find_first_of(" \t");
    size_t path = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
    // A line starting with a blank has an empty checksum, which IsHex refuses; a checksum with
    // nothing after it leaves path at npos. Such lines are reported and skipped, and reading goes
    // on.
    if (path == std::string::npos || !IsHex(line.substr(0, gap))) {
      bad.push_back("line " + std::to_string(lineNo) + ": not a checksum and a path");
      continue;
    }
    std::string sum = line.substr(0, gap);
    for (char& c : sum) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string name = DecodeBagPath(line.substr(path));
    // emplace keeps the first checksum of a repeated path. Names are compared decoded, so %0a and
    // %0A are the same path.
    if (!m.emplace(name, sum).second) bad.push_back("line " + std::to_string(lineNo) + ": " + name + " listed twice");
  }
  return m;
}

std::vector<std::pair<std::string, std::string>> ParseBagInfo(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> items;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // "Label: a" followed by "  b" gives the value "a b". With no element yet to continue, the
    // line is read as an element itself.
    if ((line[0] == ' ' || line[0] == '\t') && !items.empty()) {
      size_t k = line.find_first_not_of(" \t");
      items.back().second += " " + (k == std::string::npos ? std::string() : line.substr(k));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string label = line.substr(0, colon), value = line.substr(colon + 1);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
    size_t k = value.find_first_not_of(" \t");
    value = k == std::string::npos ? std::string() : value.substr(k);
    items.emplace_back(label, value);
  }
  return items;
}

std::string OxumText(int64_t bytes, int64_t files) { return std::to_string(bytes) + "." + std::to_string(files); }

namespace {

constexpr char kReceiptHead[] = "nvf bag receipt";

}  // namespace

std::string ReceiptText(const TBagReceipt& r) {
  return std::string(kReceiptHead) + "\nBag: " + r.Bag + "\nBagging-Date: " + r.Date + "\nOriginal-Count: " + r.Originals +
         "\nPayload-Oxum: " + r.Oxum + "\ntagmanifest-sha256.txt: " + r.TagManifestSum + "\n";
}

bool ParseReceipt(const std::string& text, TBagReceipt& r, std::string& bad) {
  // sizeof counts the closing NUL of the array, hence the 1 taken off.
  if (text.compare(0, sizeof kReceiptHead - 1, kReceiptHead) != 0) {
    bad = "is no receipt of a bag (its first line is not \"" + std::string(kReceiptHead) + "\")";
    return false;
  }
  r = TBagReceipt{};
  // Without a newline, npos + 1 wraps to 0 and the head line itself is parsed; it matches no label
  // below, so the text is refused for its missing checksum.
  for (const auto& [label, value] : ParseBagInfo(text.substr(text.find('\n') + 1))) {
    if (label == "Bag") r.Bag = value;
    else if (label == "Bagging-Date") r.Date = value;
    else if (label == "Original-Count") r.Originals = value;
    else if (label == "Payload-Oxum") r.Oxum = value;
    else if (label == "tagmanifest-sha256.txt") r.TagManifestSum = value;
  }
  if (r.TagManifestSum.empty()) {
    bad = "is no receipt of a bag (it gives no tagmanifest-sha256.txt)";
    return false;
  }
  return true;
}

TBagReceipt ReceiptOfBag(const std::string& bag) {
  namespace fs = std::filesystem;
  TBagReceipt r;
  fs::path p = fs::path(bag).lexically_normal();
  // "bags/lab-2019/" has an empty filename after normalising; its parent path is "bags/lab-2019",
  // which gives the name.
  if (p.filename().empty()) p = p.parent_path();
  r.Bag = p.filename().string();
  for (const auto& [label, value] : ParseBagInfo(nv::ReadWholeFile((fs::path(bag) / "bag-info.txt").string()))) {
    if (label == "Bagging-Date") r.Date = value;
    else if (label == "Original-Count") r.Originals = value;
    else if (label == "Payload-Oxum") r.Oxum = value;
  }
  r.TagManifestSum = nv::FileDigestHex((fs::path(bag) / "tagmanifest-sha256.txt").string());
  return r;
}

std::string ReceiptFileOf(const std::string& bag) {
  // With the slash left on, "lab/" would give "lab/.receipt", a file inside the bag instead of
  // beside it.
  std::string name = bag;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name + ".receipt";
}

std::string DerivedFilesText(TDerivedFiles d) {
  if (d.Json && d.Reports) return "json, reports";
  if (d.Json) return "json";
  return d.Reports ? "reports" : "none";
}

bool ParseDerivedFiles(const std::string& text, TDerivedFiles& d) {
  // Compares with what DerivedFilesText writes, so the spellings stand in one place; d is left
  // alone when none matches.
  for (TDerivedFiles c : {TDerivedFiles{true, true}, TDerivedFiles{true, false}, TDerivedFiles{false, true},
                          TDerivedFiles{false, false}})
    if (text == DerivedFilesText(c)) {
      d = c;
      return true;
    }
  return false;
}

std::string NameKey(const std::string& name) {
  // fromUTF8 replaces malformed bytes with U+FFFD, which could give different names the same key.
  if (nv::InvalidUtf8At(name) != std::string::npos) return name;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return name;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
  // Folding may leave a text that is not in NFC (a folded letter before a
  // combining mark): normalised before and after.
  icu::UnicodeString key = nfc->normalize(text, status);
  key.foldCase();
  key = nfc->normalize(key, status);
  if (U_FAILURE(status)) return name;
  std::string out;
  key.toUTF8String(out);
  return out;
}

}  // namespace nvtool
