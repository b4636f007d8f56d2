// data/index.html of a bag.
#include "nvf/BagIndex.h"

#include <cctype>

#include "nvf/Bag.h"
#include "nvf/Html.h"
#include "nvf/Report.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

#ifndef NV_VERSION
#define NV_VERSION "0"
#endif

namespace nvtool {

using namespace nv;

namespace {

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : sep) + i;
  return s;
}

}  // namespace

// A path as a link: every byte but letters, digits, "-._~/" percent-encoded.
std::string Href(const std::string& path) {
  std::string s;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') s += static_cast<char>(c);
    else {
      static const char kDigits[] = "0123456789ABCDEF";
      s += '%';
      s += kDigits[c >> 4];
      s += kDigits[c & 15];
    }
  }
  return s;
}

std::string IndexHtml(const std::vector<TBagIndexEntry>& list, const std::string& date) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width\"><title>Archive</title><style>";
  out += ReportStyle();
  out += "body{max-width:none}td.sum{font-family:monospace;font-size:.8em;word-break:break-all}"
         "table.originals td:first-child{overflow-wrap:anywhere;min-width:12em;max-width:32em}"
         "td.no{color:#a00}</style></head><body>\n";
  int trueCopies = 0, broken = 0;
  for (const TBagIndexEntry& o : list) {
    trueCopies += o.TrueCopy;
    broken += !o.Loaded;
  }
  AppendElement(out, "h1", "Archive of " + std::to_string(list.size()) + (list.size() == 1 ? " data file" : " data files"));
  out += "\n";
  out += "<p class=\"date\">Bagged on " + HtmlText(date) + " by nvf " + HtmlText(NV_VERSION) + ".</p>\n";
  out += "<p>" + std::to_string(trueCopies) + " true copies (the JSON imported again gives the original's bytes), " +
         std::to_string(static_cast<int>(list.size()) - trueCopies - broken) + " not, " + std::to_string(broken) +
         " that do not load. Each original is kept byte for byte; verification.csv gives the details, events.csv what "
         "each run did to the bag.</p>\n";
  out += "<table class=\"originals\"><thead><tr><th>Original</th><th>Bytes</th><th>Samples</th><th>Created</th>"
         "<th>Changed</th><th>SHA-256</th><th>Status</th><th>Report</th><th>JSON</th></tr></thead><tbody>\n";
  for (const TBagIndexEntry& o : list) {
    std::string name = HtmlNameText(o.Name);
    out += "<tr><td><a href=\"" + HtmlText(Href("originals/" + o.Name)) + "\">" + name + "</a></td>";
    AppendElement(out, "td", std::to_string(o.Bytes), "class=\"n\"");
    AppendElement(out, "td", Join(o.Samples, ", "));
    AppendElement(out, "td", o.Loaded ? HtmlText(DateText(o.Created)) : "");
    AppendElement(out, "td", o.Loaded ? HtmlText(DateText(o.Changed)) : "");
    AppendElement(out, "td", o.Sum, "class=\"sum\"");
    std::string status = !o.Loaded  ? "does not load: " + o.LoadError
                         : o.TrueCopy ? std::string("true copy")
                                      : "not a true copy: " + o.TrueCopyText.substr(4);
    AppendElement(out, "td", HtmlText(SafeText(status, TTextFrom::Mixed)), o.TrueCopy ? "class=\"yes\"" : "class=\"no\"");
    out += o.HasReport ? "<td><a href=\"" + HtmlText(Href(BagReportOf(o.Name).substr(5))) + "\">report</a></td>"
                       : std::string("<td></td>");
    out += o.HasJson ? "<td><a href=\"" + HtmlText(Href(BagJsonOf(o.Name).substr(5))) + "\">JSON</a></td>"
                     : std::string("<td></td>");
    out += "</tr>\n";
  }
  out += "</tbody></table>\n</body></html>\n";
  return out;
}

}  // namespace nvtool
