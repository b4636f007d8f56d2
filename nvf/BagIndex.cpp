// data/index.html of a bag.
#include "nvf/BagIndex.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "nvf/Bag.h"
#include "nvf/Html.h"
#include "nvf/Report.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

#ifndef NV_VERSION
// Stands in when the build defines no NV_VERSION; IndexHtml prints it as text in the "Bagged on"
// line, so a build's own value must be a string too.
#define NV_VERSION "0"
#endif

namespace nvtool {

using namespace nv;

namespace {

// Samples shown in a row before the rest is folded away.
constexpr size_t kSamplesShown = 3;

// The page's own rules over the shared style: the tables fill the width
// and wrap every cell, so no name, message or checksum widens the page.
const char kIndexStyle[] =
    "body{max-width:none}"
    "table.originals{width:100%;table-layout:fixed}"
    "table.originals td.name,table.originals td.samples,table.originals td.no,table.originals td.yes{"
    "overflow-wrap:anywhere}"
    "td.sum{font-family:monospace;font-size:.8em;word-break:break-all}"
    "td.no{color:#a00}td.date{font-size:.85em}"
    "tr.old td{background:#f4f4f4;color:#555}"
    ".mark{display:inline-block;font-size:.8em;font-weight:bold;padding:0 .3em;border:1px solid #888;"
    "border-radius:3px;margin-left:.3em}"
    ".state{font-size:.85em}"
    "td details{margin:0}"
    "h2 .counts{font-weight:normal;font-size:.8em;color:#444}"
    "#find input{font-size:1em;width:20em;max-width:90%}#found{margin-left:1em;color:#444}"
    "@media print{#find{display:none}h2{break-before:auto;break-after:avoid}"
    "table.originals{break-inside:auto;font-size:8pt}table.originals td,table.originals th{padding:1px 3px}"
    "tr{break-inside:avoid}thead{display:table-header-group}"
    "tr.old td{background:none}}";

// Filters the rows by the words typed (each word must be in the row's
// folder, name or sample names); a group without a row left is hidden. The
// box's text is kept in the address as #q=..., so a link can carry a search.
const char kIndexScript[] = R"js((function () {
  var box = document.getElementById('find'), q = document.getElementById('q'), found = document.getElementById('found');
  var groups = [];
  document.querySelectorAll('section.group').forEach(function (g) {
    var folder = g.querySelector('h2 .folder'), rows = [];
    g.querySelectorAll('tbody tr').forEach(function (r) {
      var text = folder ? folder.textContent : '';
      r.querySelectorAll('td.name, td.samples').forEach(function (c) {
        var copy = c.cloneNode(true);
        copy.querySelectorAll('summary, .mark, .state').forEach(function (s) { s.remove(); });
        text += ' ' + copy.textContent;
      });
      rows.push({ row: r, text: text.toLowerCase() });
    });
    groups.push({ group: g, rows: rows, counted: g.classList.contains('folder') });
  });
  function show() {
    var words = q.value.toLowerCase().split(/\s+/).filter(Boolean), shown = 0, all = 0;
    groups.forEach(function (g) {
      var any = false;
      g.rows.forEach(function (e) {
        var match = words.every(function (w) { return e.text.indexOf(w) >= 0; });
        e.row.hidden = !match;
        any = any || match;
        if (g.counted) { ++all; shown += match ? 1 : 0; }
      });
      g.group.hidden = !any;
    });
    found.textContent = words.length ? shown + ' of ' + all + (all == 1 ? ' original matches' : ' originals match') : '';
  }
  function fromAddress() {
    var h = location.hash;
    if (h.indexOf('#q=') != 0) return;
    try { q.value = decodeURIComponent(h.slice(3)); } catch (e) { q.value = h.slice(3); }
    show();
  }
  q.addEventListener('input', function () {
    show();
    try { history.replaceState(null, '', q.value ? '#q=' + encodeURIComponent(q.value) : location.pathname); } catch (e) {}
  });
  window.addEventListener('hashchange', fromAddress);
  box.hidden = false;
  fromAddress();
})();)js";

// A message of the program that may hold names of files (their bytes read by
// the mixed rule) as HTML.
std::string MessageHtml(const std::string& text) { return HtmlText(SafeText(text, TTextFrom::Mixed)); }

// The state's kind ("superseded", "removed", ...); "" for a current one.
std::string StateKind(const std::string& state) {
  // "superseded: ..." gives "superseded"; a state without a colon is taken whole. AppendRow greys
  // a row whose kind is not empty, and IndexHtml counts the kinds per folder, so an empty state
  // passes for a current one in both.
  if (state.empty() || state == "current") return std::string();
  return state.substr(0, state.find(':'));
}

// The folder of a name below data/originals/ ("" for the top one).
std::string FolderOf(const std::string& name) {
  // "2019/run3/a.nvf" gives "2019/run3", the key under which IndexHtml groups the originals.
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// An original that does not load is reported as such before its copy is considered. Otherwise the
// leading "no: " is cut off, so "no: sizes differ" reads "not a true copy: sizes differ"; the min
// keeps substr from throwing on a text shorter than four characters. The result is plain text,
// which callers pass through MessageHtml.
std::string StatusText(const TBagIndexEntry& o) {
  return !o.Loaded    ? "does not load: " + o.LoadError
         : o.TrueCopy ? std::string("true copy")
                      : "not a true copy: " + o.TrueCopyText.substr(std::min<size_t>(4, o.TrueCopyText.size()));
}

// text goes in unescaped, so it must be HTML already. The link starts at "originals/" without
// "data/" because the page itself lies in data/.
std::string OriginalLink(const TBagIndexEntry& o, const std::string& text) {
  return "<a href=\"" + HtmlText(Href("originals/" + o.Name)) + "\">" + text + "</a>";
}

// Five samples give three in the open and the last two folded under "2 more". The folded names
// stay in the cell's text, so the search finds them too, while the script drops the summary before
// matching. The names arrive as HTML and must not be escaped again.
std::string SamplesHtml(const std::vector<std::string>& samples) {
  std::string s;
  for (size_t i = 0; i < samples.size() && i < kSamplesShown; ++i) s += (i ? ", " : "") + samples[i];
  if (samples.size() <= kSamplesShown) return s;
  s += "<details><summary>\xE2\x80\xA6 " + std::to_string(samples.size() - kSamplesShown) + " more</summary>";
  for (size_t i = kSamplesShown; i < samples.size(); ++i) s += (i > kSamplesShown ? ", " : "") + samples[i];
  return s + "</details>";
}

// The table layout is fixed, so these widths, which add up to 100%, decide the columns whatever
// the cells hold. The eight columns must keep the order in which AppendRow writes its cells.
const char kColumns[] =
    "<colgroup><col style=\"width:20%\"><col style=\"width:7%\"><col style=\"width:15%\"><col style=\"width:9%\">"
    "<col style=\"width:9%\"><col style=\"width:19%\"><col style=\"width:14%\"><col style=\"width:7%\"></colgroup>"
    "<thead><tr><th>Original</th><th>Bytes</th><th>Samples</th><th>Created</th><th>Changed</th><th>SHA-256</th>"
    "<th>Status</th><th>Files</th></tr></thead>";

void AppendRow(std::string& out, const TBagIndexEntry& o) {
  const std::string kind = StateKind(o.State);
  // Just the last part of the name is shown, as the folder stands in the heading above the table:
  // "2019/a.nvf" shows as "a.nvf". Without a slash the name is taken from 0.
  const std::string base = o.Name.substr(o.Name.rfind('/') == std::string::npos ? 0 : o.Name.rfind('/') + 1);
  out += kind.empty() ? "<tr class=\"o\">" : "<tr class=\"o old\">";
  std::string name = OriginalLink(o, HtmlNameText(base));
  // The script removes elements of the classes mark and state before it collects a row's words, so
  // a search matches the name and not these remarks. Renaming either class here means changing the
  // script and the style as well.
  if (!kind.empty())
    name += "<span class=\"mark\">" + MessageHtml(kind) + "</span><div class=\"state\">" + MessageHtml(o.State) + "</div>";
  AppendElement(out, "td", name, "class=\"name\"");
  AppendElement(out, "td", std::to_string(o.Bytes), "class=\"n\"");
  AppendElement(out, "td", SamplesHtml(o.Samples), "class=\"samples\"");
  // The dates are set just for an original that loads. The cell is written empty otherwise, since
  // leaving it out would shift the later cells under the wrong headings.
  AppendElement(out, "td", o.Loaded ? HtmlText(DateText(o.Created)) : "", "class=\"date\"");
  AppendElement(out, "td", o.Loaded ? HtmlText(DateText(o.Changed)) : "", "class=\"date\"");
  AppendElement(out, "td", HtmlText(o.Sum), "class=\"sum\"");
  AppendElement(out, "td", MessageHtml(StatusText(o)), o.TrueCopy ? "class=\"yes\"" : "class=\"no\"");
  std::string files;
  // substr(5) drops "data/", as the link is relative to the page: "data/reports/a.nvf.html"
  // becomes "reports/a.nvf.html".
  if (o.HasReport) files += "<a href=\"" + HtmlText(Href(BagReportOf(o.Name).substr(5))) + "\">report</a>";
  if (o.HasJson)
    files += std::string(files.empty() ? "" : "<br>") + "<a href=\"" + HtmlText(Href(BagJsonOf(o.Name).substr(5))) +
             "\">JSON</a>";
  AppendElement(out, "td", files);
  out += "</tr>\n";
}

}  // namespace

// A path as a link: every byte but letters, digits, "-._~/" percent-encoded.
std::string Href(const std::string& path) {
  std::string s;
  // The bytes are taken as unsigned, since a negative char would break both isalnum and the index
  // into kDigits. A space (0x20) becomes %20 and the byte 0xE9 becomes %E9. Encoding # and ?
  // matters as well: a browser would end the path there.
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

std::vector<std::string> SampleNamesHtml(TNVFObj& file) {
  std::vector<std::string> names;
  // Depth first, each record before its children, children in their order.
  std::vector<TNVObj*> todo(file.Children().rbegin(), file.Children().rend());
  // An explicit stack takes the place of recursion, so a deep tree does not use up the call stack.
  // Children are pushed in reverse because the last one pushed is taken first: with A (holding A1
  // and A2) and B, the stack starts as B, A, and the order is A, A1, A2, B.
  while (!todo.empty()) {
    TNVObj* r = todo.back();
    todo.pop_back();
    // The record ID is what justifies the static_cast, so the test has to come first.
    if (r->GetRecID() == NVAID) names.push_back(HtmlFileText(static_cast<TNVAObj*>(r)->GetSampleName()));
    todo.insert(todo.end(), r->Children().rbegin(), r->Children().rend());
  }
  return names;
}

std::string IndexHtml(const std::vector<TBagIndexEntry>& list, const std::string& date) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width\"><title>Archive</title><style>";
  // The page's own rules follow the shared style so that they win where both set the same property
  // with equal weight.
  out += ReportStyle();
  out += kIndexStyle;
  out += "</style></head><body>\n";
  size_t trueCopies = 0, broken = 0;
  std::vector<const TBagIndexEntry*> failures;
  std::map<std::string, std::vector<const TBagIndexEntry*>> folders;
  // One pass gathers the totals, the failures and the folders, holding pointers into list instead
  // of copies. An entry must not be a true copy without being loaded: the counts below subtract
  // both from the total in unsigned arithmetic. With 10 originals, 7 true copies and 1 not
  // loading, 2 remain as "not".
  for (const TBagIndexEntry& o : list) {
    trueCopies += o.TrueCopy;
    broken += !o.Loaded;
    if (!o.TrueCopy) failures.push_back(&o);
    // The map sorts the folders, with the top folder's empty name first; within a folder the
    // entries keep the order of list.
    folders[FolderOf(o.Name)].push_back(&o);
  }
  AppendElement(out, "h1", "Archive of " + Plural(list.size(), "data file", "data files"));
  out += "\n";
  out += "<p class=\"date\">Bagged on " + HtmlText(date) + " by nvf " + HtmlText(NV_VERSION) + ".</p>\n";
  out += "<p>" + std::to_string(trueCopies) + " true copies (the JSON imported again gives the original's bytes), " +
         std::to_string(list.size() - trueCopies - broken) + " not, " + std::to_string(broken) +
         " that do not load, in " + Plural(folders.size(), "folder", "folders") +
         ". Each original is kept byte for byte; verification.csv gives the details, events.csv what "
         "each run did to the bag.</p>\n";
  // Shown by the script: without it the page lists everything.
  out += "<p id=\"find\" hidden><label>Find <input type=\"search\" id=\"q\" autocomplete=\"off\" "
         "placeholder=\"name, folder or sample\"></label><span id=\"found\" aria-live=\"polite\"></span></p>\n";

  // This section lacks the class "group", so the script leaves it alone and it stays visible
  // during a search.
  if (failures.empty()) {
    out += "<section id=\"failures\"><h2>Failures</h2><p>None: every original loads and is a true copy.</p></section>\n";
  } else {
    // The class "group" lets the search filter these rows, but without "folder" they are left out
    // of its count. Each failure also has a row in its folder's table and would otherwise count
    // twice.
    out += "<section id=\"failures\" class=\"group\"><h2>Failures <span class=\"counts\">(" +
           std::to_string(broken) + " not loading, " +
           Plural(failures.size() - broken, "not a true copy", "not true copies") + ")</span></h2><table class=\"originals\"><colgroup><col style=\"width:35%\"><col></colgroup>"
           "<thead><tr><th>Original</th><th>Status</th></tr></thead><tbody>\n";
    for (const TBagIndexEntry* o : failures) {
      out += "<tr class=\"f\">";
      // The full name is shown here, as no heading gives the folder; it also lets a search for the
      // folder find the row.
      AppendElement(out, "td", OriginalLink(*o, HtmlNameText(o->Name)), "class=\"name\"");
      AppendElement(out, "td", MessageHtml(StatusText(*o)), "class=\"no\"");
      out += "</tr>\n";
    }
    out += "</tbody></table></section>\n";
  }

  for (const auto& [folder, entries] : folders) {
    size_t copies = 0, notLoading = 0;
    std::map<std::string, size_t> kinds;
    for (const TBagIndexEntry* o : entries) {
      copies += o->TrueCopy;
      notLoading += !o->Loaded;
      if (std::string kind = StateKind(o->State); !kind.empty()) ++kinds[kind];
    }
    std::string counts = Plural(entries.size(), "original", "originals") + ", " +
                         Plural(copies, "true copy", "true copies") + ", " +
                         Plural(entries.size() - copies - notLoading, "not a true copy", "not true copies") + ", " +
                         std::to_string(notLoading) + " not loading";
    // The kinds overlap the counts before them: a superseded original is also counted by whether
    // it loads and is a true copy, so these numbers do not add up to the total.
    for (const auto& [kind, n] : kinds) counts += ", " + std::to_string(n) + " " + kind;
    out += "<section class=\"group folder\"><h2><span class=\"folder\">" +
           (folder.empty() ? std::string("(top folder)") : HtmlNameText(folder) + "/") +
           "</span> <span class=\"counts\">(" + MessageHtml(counts) + ")</span></h2><table class=\"originals\">";
    out += kColumns;
    out += "<tbody>\n";
    for (const TBagIndexEntry* o : entries) AppendRow(out, *o);
    out += "</tbody></table></section>\n";
  }
  // The script looks up the search box and the rows as soon as it runs, so it has to come after
  // them in the page.
  out += "<script>";
  out += kIndexScript;
  out += "</script>\n</body></html>\n";
  return out;
}

}  // namespace nvtool
