// nvf report: a page a person reads or prints, made of what the file holds.
#include "nvf/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "nvf/Batch.h"
#include "nvf/Common.h"
#include "nvf/Html.h"
#include "nvf/Progress.h"
#include "support/Dates.h"
#include "records/core/NVObjFields.h"
#include "records/desc/NVObjDesc.h"
#include "records/tables/NVTables.h"
#include "records/types/NVADObju.h"
#include "records/types/NVBRObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVSRObju.h"
#include "support/TextUtl.h"

namespace nvtool {

using namespace nv;

// Maps XMin to the left edge of the plot area and XMax to its right edge. The two must differ,
// which AppendPlot sees to; a NaN stays NaN, so callers test the result.
double TPlotAxes::XOf(double minutes) const {
  double w = kPlotWidth - kLeft - kRight;
  return kLeft + (minutes - XMin) / (XMax - XMin) * w;
}

// SVG counts y downwards, hence the difference from YMax: YMax lands at kTop and YMin at
// kPlotHeight - kBottom.
double TPlotAxes::YOf(double height) const {
  double h = kPlotHeight - kTop - kBottom;
  return kTop + (YMax - height) / (YMax - YMin) * h;
}

namespace {

const char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#111;max-width:60em}"
    "h1{font-size:1.4em}h2{font-size:1.2em;border-bottom:1px solid #999;margin-top:2em}h3{font-size:1em}"
    "table{border-collapse:collapse;margin:.5em 0;font-size:.9em}"
    "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}"
    "th{background:#eee}td.n{text-align:right}tfoot td{font-weight:bold}"
    "table.kv td:nth-child(odd){color:#555}"
    "svg{max-width:100%;height:auto;border:1px solid #ccc}svg text{font-size:11px;font-family:sans-serif}"
    "figcaption{font-size:.85em;color:#444}details{margin-left:1em}summary{cursor:pointer}"
    "@media print{body{margin:0;max-width:none}h2{break-before:page}h2:first-of-type{break-before:auto}"
    "table,figure{break-inside:avoid}th{background:none}}"
    // A folded record is printed open: its content is shown without being
    // unfolded (a rule of its own, so a browser that does not know the
    // selector drops only this rule).
    "@media print{details::details-content{content-visibility:visible;display:block}}";

}  // namespace

const char* ReportStyle() { return kStyle; }

namespace {

std::string Num(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Falls back to the field's name when there is no static description or its caption is empty.
std::string Caption(TNVObjField& f) {
  std::string c;
  if (f.FldDesc() && f.FldDesc()->StaticDesc()) c = f.FldDesc()->StaticDesc()->Caption;
  return c.empty() ? f.Name() : c;
}

std::string TypeCaption(TNVObj& r) { return r.Desc() ? r.Desc()->Caption() : RecIDToStr(r.GetRecID()); }

// The display text of a field; empty when the record cannot give it.
std::string Display(TNVObj& r, const char* field) {
  // One unreadable field leaves a blank cell instead of ending the whole page.
  try {
    return r.FieldByName(field).DisplayText();
  } catch (const Exception&) {
    return std::string();
  }
}

// The fields as nvfshow shows them, secrets left out, as a table of
// caption and value pairs, `columns` pairs a row.
void AppendFields(std::string& out, TNVObj& r, int columns) {
  TNVObjFields& fields = r.GetFields();
  std::vector<std::pair<std::string, std::string>> cells;
  for (int i = 0; i < fields.Count(); ++i) {
    TNVObjField& f = fields.Items(i);
    // Tested before DisplayText is called, so the secret's text is not even produced. Fields with
    // a negative property index are not asked about.
    if (f.PropIndex() >= 0 && r.IsSecretProp(f.PropIndex())) continue;
    std::string text;
    try {
      text = f.DisplayText();
    } catch (const Exception&) {
      // The pair is kept with a question mark, so the reader sees that the field exists but could
      // not be shown.
      text = "?";
    }
    cells.emplace_back(HtmlText(Caption(f)), HtmlFileText(text));  // captions are UTF-8
  }
  if (cells.empty()) return;
  out += "<table class=\"kv\">";
  // Five fields at two pairs a row give rows of 2, 2 and 1 pairs. columns must be positive, since
  // at 0 the loop would not advance.
  for (size_t i = 0; i < cells.size(); i += static_cast<size_t>(columns)) {
    out += "<tr>";
    for (size_t k = i; k < i + static_cast<size_t>(columns) && k < cells.size(); ++k) {
      AppendElement(out, "td", cells[k].first);
      AppendElement(out, "td", cells[k].second);
    }
    out += "</tr>";
  }
  out += "</table>\n";
}

// Walks depth first in file order and searches below matches too. r itself is not tested, found is
// added to without being cleared, and the pointers remain owned by the tree.
void Collect(TNVObj& r, TRecID id, std::vector<TNVObj*>& found) {
  for (TNVObj* c : r.Children()) {
    if (c->GetRecID() == id) found.push_back(c);
    Collect(*c, id, found);
  }
}

// Adds up everything below r but not r itself. A creation time of 0 counts as not set: it must not
// win as the earliest, and s.Created at 0 means that none was found yet.
void Stats(TNVObj& r, TFileStats& s) {
  for (TNVObj* c : r.Children()) {
    double made = c->GetCreateTime(), changed = c->GetChangeTime();
    if (std::isfinite(made) && made != 0 && (s.Created == 0 || made < s.Created)) s.Created = made;
    if (std::isfinite(changed) && changed > s.Changed) s.Changed = changed;
    ++s.Records;
    Stats(*c, s);
  }
}

// The lowest byte is red: 0x0000FF gives "#ff0000". The buffer holds exactly the sign, six digits
// and the terminator.
std::string ColorOf(int32_t bgr) {
  uint32_t v = static_cast<uint32_t>(bgr);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
  return buf;
}

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks.
double NiceStep(double range, int count) {
  // Zero, negative, NaN and infinite ranges get step 1, because the logarithm below needs a
  // positive finite number.
  if (!(range > 0) || !std::isfinite(range)) return 1;
  // For a range of 0.42 and 6 ticks raw is 0.07, p is 0.01 and m is 7, which picks 5 and gives a
  // step of 0.05.
  double raw = range / count, p = std::pow(10.0, std::floor(std::log10(raw))), m = raw / p;
  return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
}

std::string P(double v) { return Num(v, 1); }

// A column of the peak table: its heading and the peak field it shows.
struct TPeakColumn {
  const char* Heading;
  const char* Field;
};
// The fields named here must also stand in the field list AppendPeakTable builds for each row, or
// their cells stay empty. The footer there relies on the position of Area and Content, so a change
// of order has to be made in both.
constexpr TPeakColumn kPeakColumns[] = {{"Time", "X"},       {"Start", "X1"},     {"End", "X2"},
                                        {"Height", "Height"}, {"Area", "AreaSize"}, {"Content", "Ratio"},
                                        {"Amount", "Amount"}};

// The heading with the field's unit, when it has one: "Time [min]".
std::string PeakHeading(TNVObjDesc& desc, const TPeakColumn& c) {
  const TNVField* f = desc.FindField(c.Field);
  std::string h = c.Heading;
  if (f && *f->Unit()) h += std::string(" [") + f->Unit() + "]";
  return h;
}

// The peak table lists at most this many peaks (by time): a page of a file
// with hundreds of thousands stays small enough to open and print.
constexpr size_t kMaxPeakRows = 10000;

// 300000 as "300,000".
std::string GroupedCount(size_t n) {
  std::string digits = std::to_string(n), s;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left are a multiple of three: in 1234567 at i =
    // 1 with six left and i = 4 with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

// A peak narrower than this many units of the plot (about pixels) is drawn
// with the others of its line in one outline.
constexpr double kNarrowPeak = 1.5;

// Characters of a UTF-8 text (for the width of a name).
size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte letter
  // counts as one.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// One outline over the columns that hold narrow peaks: each run of
// neighbouring columns a closed shape along the highest apexes and back
// along the lowest baselines.
std::string CrowdOutline(const std::vector<double>& top, const std::vector<double>& bottom) {
  // Both vectors have one entry per plot column, NaN where no narrow peak lies, and are filled
  // together. The index serves directly as the x coordinate.
  std::string d;
  size_t i = 0;
  while (i < top.size()) {
    if (std::isnan(top[i])) {
      ++i;
      continue;
    }
    // Grows to the last filled column of the run. With columns 0, 2 and 5 filled, the single gap
    // at 1 is bridged and the double gap at 3 and 4 is not, which gives the runs 0 to 2 and 5 to
    // 5.
    size_t end = i;
    // A gap of one empty column still belongs to the run.
    while (end + 1 < top.size() && (!std::isnan(top[end + 1]) || (end + 2 < top.size() && !std::isnan(top[end + 2]))))
      end += std::isnan(top[end + 1]) ? 2 : 1;
    d += "M" + P(static_cast<double>(i)) + " " + P(bottom[i]);
    for (size_t k = i; k <= end; ++k)
      if (!std::isnan(top[k])) d += "L" + P(static_cast<double>(k)) + " " + P(top[k]);
    // Counts down from end to i inclusive; the test comes before the decrement, so the unsigned k
    // also stops correctly at i = 0.
    for (size_t k = end + 1; k-- > i;)
      if (!std::isnan(bottom[k])) d += "L" + P(static_cast<double>(k)) + " " + P(bottom[k]);
    d += "Z";
    i = end + 1;
  }
  return d;
}

// Needs at least one peak, since the description for the headings is taken from the first, and
// expects them ordered by time, so that the row limit keeps the earliest.
void AppendPeakTable(std::string& out, const std::vector<TNVPRObj*>& peaks) {
  TNVObjDesc& desc = *peaks.front()->Desc();
  out += "<table class=\"peaks\"><thead><tr><th>Name</th>";
  for (const TPeakColumn& c : kPeakColumns) AppendElement(out, "th", HtmlText(PeakHeading(desc, c)));
  out += "<th>Group</th><th>Data line</th></tr></thead><tbody>\n";
  double area = 0, content = 0;
  size_t listed = 0;
  for (TNVPRObj* p : peaks) {
    // The first kMaxPeakRows peaks get a row. The rest skip the costly cells but still enter both
    // sums, so the totals cover the whole list.
    if (listed++ >= kMaxPeakRows) {  // counted in the totals, not listed
      area += p->GetAreaSize();
      content += p->GetRatio();
      continue;
    }
    out += "<tr>";
    AppendElement(out, "td", HtmlFileText(p->GetPeakName()));
    // A field list of this row only: the record's own (FieldByName) would
    // stay in each of thousands of peaks.
    TNVObjFields shown(p, "X,X1,X2,Height,AreaSize,Ratio,Amount");
    // Fields are matched by name and not by position; one that is not found leaves an empty cell,
    // so the row keeps its ten columns.
    for (const TPeakColumn& c : kPeakColumns) {
      std::string text;
      for (int i = 0; i < shown.Count(); ++i)
        if (shown.Items(i).Name() == c.Field) text = shown.Items(i).DisplayText();
      AppendElement(out, "td", HtmlFileText(text), "class=\"n\"");
    }
    AppendElement(out, "td", HtmlFileText(p->GetGroupName()));
    AppendElement(out, "td", HtmlFileText(p->GetDataName()));
    out += "</tr>\n";
    area += p->GetAreaSize();
    content += p->GetRatio();
  }
  // The sum is made of stored values, so it is scaled to display units once here; without a
  // description it is shown as stored.
  const TNVField* ratio = desc.FindField("Ratio");
  // Ten cells to match the heading: the label, four empty ones, area, content and three empty
  // ones.
  out += "</tbody><tfoot><tr><td>Total</td><td></td><td></td><td></td><td></td><td class=\"n\">" +
         HtmlText(ShortestText(static_cast<float>(area))) + "</td><td class=\"n\">" +
         Num(ratio ? ScaleToDisplay(*ratio, content) : content, 2) + "</td><td></td><td></td><td></td></tr></tfoot></table>\n";
  if (peaks.size() > kMaxPeakRows)
    out += "<p class=\"more\">The first " + GroupedCount(kMaxPeakRows) + " of " + GroupedCount(peaks.size()) +
           " peaks by time are listed; the totals and the plot hold them all, and <code>nvf export --to csv</code> "
           "lists every one.</p>\n";
}

// One data line of the plot: its name, its colour as CSS text and its peaks, which belong to the
// record tree and keep the time order they were added in.
struct TLine {
  std::string Name, Color;
  std::vector<TNVPRObj*> Peaks;
};

// Works in passes: group the peaks by data line, find the range of both axes, then write axes,
// peaks, baseline sections, names and legend. The order of writing matters, since later SVG
// elements cover earlier ones. peaks must not be empty and must be ordered by time.
void AppendPlot(std::string& out, TNVObj& sample, const std::vector<TNVPRObj*>& peaks) {
  // Times on the axis in the unit the peaks' time field declares (minutes).
  const TNVField* timeField = peaks.front()->Desc()->FindField("X");
  // Each time used for the range or a coordinate passes through this, so that both are in the same
  // unit; the factor comes from the first peak's description.
  auto Time = [timeField](double stored) { return timeField ? ScaleToDisplay(*timeField, stored) : stored; };
  std::vector<TNVObj*> data;
  Collect(sample, NVADID, data);
  std::vector<TLine> lines;
  std::map<std::string, size_t> byName;
  for (TNVObj* d : data) {
    // The cast relies on Collect having picked records by this ID alone; the same holds for the
    // baseline sections below.
    auto* ad = static_cast<TNVADObj*>(d);
    // The first record of a name decides the colour, and further ones with that name add no second
    // line.
    if (byName.count(ad->GetDataName())) continue;
    // Stores an index and not a pointer, because lines may move its elements as it grows.
    byName[ad->GetDataName()] = lines.size();
    lines.push_back({ad->GetDataName(), ColorOf(ad->GetColor()), {}});
  }
  for (TNVPRObj* p : peaks) {
    auto it = byName.find(p->GetDataName());
    if (it == byName.end()) {  // a peak of a line the sample does not hold
      // The line is made up in grey and registered, so further peaks of the same name join it.
      it = byName.emplace(p->GetDataName(), lines.size()).first;
      lines.push_back({p->GetDataName(), "#808080", {}});
    }
    lines[it->second].Peaks.push_back(p);
  }
  // The baseline sections of the sample's method, by data line.
  std::vector<TNVObj*> found;
  Collect(sample, NVBRID, found);
  std::map<std::string, std::vector<TNVBRObj*>> sections;
  for (TNVObj* r : found) sections[static_cast<TNVBRObj*>(r)->GetDataName()].push_back(static_cast<TNVBRObj*>(r));
  TPlotAxes ax;
  // Says whether a finite time was seen yet. The times start from the first one found, while y0
  // and y1 start at 0, so height 0 is always on the axis.
  bool any = false;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (TNVObj* r : found) {
    auto* s = static_cast<TNVBRObj*>(r);
    // The flag any is set last in the comma chain, so the first finite value initialises both x0
    // and x1 before later ones are compared with them.
    for (double x : {Time(s->GetX1()), Time(s->GetX2())})
      if (std::isfinite(x)) x0 = any ? std::min(x0, x) : x, x1 = any ? std::max(x1, x) : x, any = true;
    for (double y : {static_cast<double>(s->GetY1()), static_cast<double>(s->GetY2())})
      if (std::isfinite(y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  for (TNVPRObj* p : peaks) {
    double xs[] = {Time(p->GetX1()), Time(p->GetX()), Time(p->GetX2())};
    double ys[] = {p->GetY1(), p->GetHeight(), p->GetY2(), p->GetBaseY1(), p->GetBaseY2()};
    for (double x : xs)
      if (std::isfinite(x)) x0 = any ? std::min(x0, x) : x, x1 = any ? std::max(x1, x) : x, any = true;
    for (double y : ys)
      if (std::isfinite(y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // Without a finite time there is no axis to draw on; nothing has been appended yet, so the page
  // simply has no figure.
  if (!any) return;
  // The time axis starts at 0 unless something lies before it.
  ax.XMin = std::min(0.0, x0);
  // Leaves 2 percent free on the right: times from 0 to 50 give an axis up to 51. When all times
  // coincide at XMin the axis gets length 1, which keeps XOf from dividing by zero.
  ax.XMax = x1 > ax.XMin ? x1 + (x1 - ax.XMin) * 0.02 : ax.XMin + 1;
  ax.YMin = y0;
  // The same for heights with 8 percent, room for the names over the apexes: 0 to 100 becomes 0 to
  // 108.
  ax.YMax = y1 > y0 ? y1 + (y1 - y0) * 0.08 : y0 + 1;
  const double W = TPlotAxes::kPlotWidth, H = TPlotAxes::kPlotHeight;
  const double left = TPlotAxes::kLeft, right = W - TPlotAxes::kRight, top = TPlotAxes::kTop,
               bottom = H - TPlotAxes::kBottom;
  // The data attributes carry the range of the axes in axis units, from which plot coordinates can
  // be turned back into times and heights.
  out += "<figure><svg xmlns=\"http://www.w3.org/2000/svg\" class=\"plot\" width=\"800\" height=\"360\" viewBox=\"0 0 " +
         P(W) + " " + P(H) + "\" data-xmin=\"" + ShortestText(ax.XMin) + "\" data-xmax=\"" + ShortestText(ax.XMax) +
         "\" data-ymin=\"" + ShortestText(ax.YMin) + "\" data-ymax=\"" + ShortestText(ax.YMax) + "\">\n";
  // Its size is in viewBox units and written out, so it has to follow a change of kPlotWidth or
  // kPlotHeight to cover the plot.
  out += "<rect x=\"0\" y=\"0\" width=\"800\" height=\"360\" fill=\"#fff\"/>";
  // Axes with their ticks.
  std::string axis = "M" + P(left) + " " + P(top) + "V" + P(bottom) + "H" + P(right);
  std::string labels;
  double xs = NiceStep(ax.XMax - ax.XMin, 10);
  // Ticks at whole multiples of the step, labelled to 6 significant digits.
  auto tick = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return std::string(buf);
  };
  // k counts whole steps, so rounding errors do not pile up from tick to tick, and the small
  // allowance keeps a last tick that falls on the end. An axis from 0 to 51 gets step 5 and ticks
  // from 0 to 50.
  for (double k = std::ceil(ax.XMin / xs); k * xs <= ax.XMax + xs * 1e-9; k += 1) {
    double x = ax.XOf(k * xs);
    axis += "M" + P(x) + " " + P(bottom) + "v5";
    labels += "<text x=\"" + P(x) + "\" y=\"" + P(bottom + 17) + "\" text-anchor=\"middle\">" + tick(k * xs) + "</text>";
  }
  double ys = NiceStep(ax.YMax - ax.YMin, 6);
  for (double k = std::ceil(ax.YMin / ys); k * ys <= ax.YMax + ys * 1e-9; k += 1) {
    double y = ax.YOf(k * ys);
    axis += "M" + P(left) + " " + P(y) + "h-5";
    labels += "<text x=\"" + P(left - 8) + "\" y=\"" + P(y + 4) + "\" text-anchor=\"end\">" + tick(k * ys) + "</text>";
  }
  out += "<path class=\"axes\" d=\"" + axis + "\" fill=\"none\" stroke=\"#333\"/>" + labels;
  out += "<text x=\"" + P((left + right) / 2) + "\" y=\"" + P(H - 8) + "\" text-anchor=\"middle\">Time [min]</text>";
  out += "<text x=\"14\" y=\"" + P((top + bottom) / 2) + "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " +
         P((top + bottom) / 2) + ")\">Height [AU]</text>\n";
  // Per data line one path of fills, one of baselines and one of outlines:
  // a subpath per peak wide enough to be seen. Peaks narrower than that are
  // drawn together as one outline (per pixel column the highest apex over
  // the lowest baseline), so that the page stays small and readable with
  // any number of peaks.
  std::string names;
  const std::vector<TNVPRObj*>& byTime = peaks;  // ordered by time already
  // One more than the width, because a peak at the right edge falls into column W itself.
  const size_t columns = static_cast<size_t>(W) + 1;
  for (const TLine& l : lines) {
    // A line without peaks gets no group in the drawing but still appears in the legend with its
    // count of 0.
    if (l.Peaks.empty()) continue;
    std::string fill, base, shape;
    std::vector<double> crowdTop(columns, NAN), crowdBottom(columns, NAN);
    for (TNVPRObj* p : l.Peaks) {
      double xa = ax.XOf(Time(p->GetX1())), xb = ax.XOf(Time(p->GetX())), xc = ax.XOf(Time(p->GetX2()));
      // All three positions must be finite for the shared outline, since the apex becomes a column
      // index. At 1.5 units or wider a peak gets shapes of its own.
      if (std::isfinite(xa) && std::isfinite(xb) && std::isfinite(xc) && xc - xa < kNarrowPeak) {
        // An apex at 123.7 goes to column 123; positions outside the plot are held at its edge,
        // which keeps the index within the vectors.
        size_t col = static_cast<size_t>(std::clamp(std::floor(xb), 0.0, W));
        double top = ax.YOf(std::max({p->GetY1(), p->GetHeight(), p->GetY2()}));
        double bottom = ax.YOf(std::min(p->GetBaseY1(), p->GetBaseY2()));
        if (std::isfinite(top) && std::isfinite(bottom)) {
          // In SVG coordinates higher means smaller, so the highest apex is the minimum here and
          // the lowest baseline the maximum below.
          crowdTop[col] = std::isnan(crowdTop[col]) ? top : std::min(crowdTop[col], top);
          crowdBottom[col] = std::isnan(crowdBottom[col]) ? bottom : std::max(crowdBottom[col], bottom);
        }
        continue;
      }
      std::string a = P(xa) + " ", b = P(xb) + " ", c = P(xc) + " ";
      std::string ya = P(ax.YOf(p->GetY1())), yb = P(ax.YOf(p->GetHeight())), yc = P(ax.YOf(p->GetY2()));
      std::string b1 = P(ax.YOf(p->GetBaseY1())), b2 = P(ax.YOf(p->GetBaseY2()));
      // The outline stays open from start over apex to end. The fill follows the same points and
      // then returns along the baseline from end to start, which closes the area between the two.
      shape += "M" + a + ya + "L" + b + yb + "L" + c + yc;
      base += "M" + a + b1 + "L" + c + b2;
      fill += "M" + a + ya + "L" + b + yb + "L" + c + yc + "L" + c + b2 + "L" + a + b1 + "Z";
    }
    std::string name = HtmlFileText(l.Name);
    out += "<g class=\"line\" data-line=\"" + name + "\"><title>" + name + "</title>";
    out += "<path class=\"fill\" d=\"" + fill + "\" fill=\"" + l.Color + "\" fill-opacity=\"0.18\" stroke=\"none\"/>";
    out += "<path class=\"base\" d=\"" + base + "\" fill=\"none\" stroke=\"" + l.Color +
           "\" stroke-dasharray=\"3 2\" stroke-width=\"1\"/>";
    out += "<path class=\"peaks\" d=\"" + shape + "\" fill=\"none\" stroke=\"" + l.Color + "\" stroke-width=\"1.5\"/>";
    // Empty when the line has no narrow peaks, and then no path is written.
    std::string crowd = CrowdOutline(crowdTop, crowdBottom);
    if (!crowd.empty())
      out += "<path class=\"crowd\" d=\"" + crowd + "\" fill=\"" + l.Color + "\" fill-opacity=\"0.18\" stroke=\"" +
             l.Color + "\" stroke-width=\"1\"/>";
    out += "</g>\n";
  }
  // The method's baseline sections: a dashed line each, in its line's colour.
  for (const auto& [lineName, list] : sections) {
    // A section whose data line has neither a record nor a peak in the sample is drawn in grey and
    // gets no entry in the legend.
    auto it = byName.find(lineName);
    std::string color = it == byName.end() ? std::string("#808080") : lines[it->second].Color;
    std::string d;
    for (TNVBRObj* sec : list)
      d += "M" + P(ax.XOf(Time(sec->GetX1()))) + " " + P(ax.YOf(sec->GetY1())) + "L" + P(ax.XOf(Time(sec->GetX2()))) +
           " " + P(ax.YOf(sec->GetY2()));
    out += "<path class=\"sections\" data-line=\"" + HtmlFileText(lineName) + "\" d=\"" + d + "\" fill=\"none\" stroke=\"" +
           color + "\" stroke-dasharray=\"8 4\" stroke-width=\"1\"/>\n";
  }
  // Names at the apexes, left to right, only where there is room: a name
  // keeps clear of the name before it and of the apexes of other peaks (of
  // any line), so none stands over a crowd it cannot tell apart.
  double lastLabelEnd = -1e9;
  for (size_t i = 0; i < byTime.size(); ++i) {
    TNVPRObj* p = byTime[i];
    std::string n = p->GetPeakName();
    // An unnamed peak gets no text, but as a neighbour it still keeps the names beside it away.
    if (n.empty()) continue;
    std::string shown = HtmlFileText(n);
    // The width is an estimate of 6.5 units a character: ten characters take 65, half on each side
    // of the apex.
    double x = ax.XOf(Time(p->GetX())), w = static_cast<double>(Utf8Length(shown)) * 6.5;
    // Wants 4 units between names. A NaN position passes the first comparison as false and is
    // caught by the second test.
    if (x - w / 2 < lastLabelEnd + 4 || !std::isfinite(x)) continue;
    // Looking at the direct neighbours is enough, because the peaks are ordered by time and those
    // further off lie at least as far away.
    bool crowded = (i > 0 && ax.XOf(Time(byTime[i - 1]->GetX())) > x - w / 2 - 2) ||
                   (i + 1 < byTime.size() && ax.XOf(Time(byTime[i + 1]->GetX())) < x + w / 2 + 2);
    if (crowded) continue;
    // Moved on only for a name that is really drawn, so a skipped name takes no room from the
    // next.
    lastLabelEnd = x + w / 2;
    // Stands 5 units above the apex, but no higher than 10 below the top of the plot area, where a
    // tall peak would push it out.
    names += "<text class=\"name\" x=\"" + P(x) + "\" y=\"" + P(std::max(top + 10, ax.YOf(p->GetHeight()) - 5)) +
             "\" text-anchor=\"middle\">" + shown + "</text>";
  }
  out += names + "\n</svg><figcaption>Drawn from the peak table: each peak from its start over its apex to its "
                 "end, with its baseline dashed and the area between shaded; the method's baseline sections as long "
                 "dashes. This is a reconstruction; the detector signal in the raw data is not decoded. Lines: ";
  bool first = true;
  for (const TLine& l : lines) {
    out += std::string(first ? "" : ", ") + "<span style=\"color:" + l.Color + "\">&#9632;</span> " +
           (l.Name.empty() ? std::string("(unnamed)") : HtmlFileText(l.Name)) + " (" + std::to_string(l.Peaks.size()) +
           (l.Peaks.size() == 1 ? " peak)" : " peaks)");
    first = false;
  }
  out += ".</figcaption></figure>\n";
}

// a must be a record of ID NVAID, since it is cast without a test; ReportHtml passes no other
// kind.
void AppendSample(std::string& out, TNVObj& a) {
  out += "<section class=\"sample\">";
  AppendElement(out, "h2", "Sample " + HtmlFileText(static_cast<TNVAObj&>(a).GetSampleName()));
  AppendFields(out, a, 2);
  for (TNVObj* c : a.Children()) {
    // Instrument and method settings are taken from the direct children only, whereas the peaks
    // below are collected at any depth.
    if (c->GetRecID() != NVIID && c->GetRecID() != NVMID) continue;
    AppendElement(out, "h3", HtmlText(TypeCaption(*c)));
    AppendFields(out, *c, 3);
  }
  std::vector<TNVObj*> found;
  Collect(a, NVPRID, found);
  std::vector<TNVPRObj*> peaks;
  peaks.reserve(found.size());
  for (TNVObj* p : found) peaks.push_back(static_cast<TNVPRObj*>(p));
  // The swap gives the memory back at once, where clear would keep it allocated while the table
  // and the plot are built.
  std::vector<TNVObj*>().swap(found);
  // Both the table and the plot depend on this order. Being stable, the sort leaves peaks of equal
  // time in file order, so the same file gives the same page.
  std::stable_sort(peaks.begin(), peaks.end(), [](TNVPRObj* x, TNVPRObj* y) { return x->GetX() < y->GetX(); });
  AppendElement(out, "h3", "Peaks");
  if (peaks.empty()) {
    out += "<p>No peaks.</p>\n";
  } else {
    AppendPeakTable(out, peaks);
    AppendPlot(out, a, peaks);
  }
  out += "</section>\n";
}

void AppendSequence(std::string& out, TNVObj& q) {
  out += "<section class=\"sequence\">";
  AppendElement(out, "h2", "Sequence " + HtmlFileText(Display(q, "SequenceName")));
  out += "<table class=\"runs\"><thead><tr><th>Nr.</th><th>Vial</th><th>Name</th><th>State</th><th>Date</th>"
         "<th>Method</th><th>Program</th></tr></thead><tbody>\n";
  for (TNVObj* r : q.Children()) {
    if (r->GetRecID() != NVSRID) continue;
    out += "<tr>";
    // Seven fields in the order of the seven headings above; a change to one needs the same change
    // in the other. A field that cannot be read gives an empty cell, so the columns stay aligned.
    for (const char* f : {"SampleNr", "VialNr", "SampleName", "SampleState", "DateTime", "MethodFileName", "PrgFileName"})
      AppendElement(out, "td", HtmlFileText(Display(*r, f)));
    out += "</tr>\n";
  }
  out += "</tbody></table></section>\n";
}

// The children are written before the closing tag, so the nesting of the details elements mirrors
// the record tree.
void AppendTree(std::string& out, TNVObj& r) {
  std::string name = RecordName(r);
  out += "<details><summary>" + HtmlText(TypeCaption(r)) + " [" + HtmlText(RecIDToStr(r.GetRecID())) + "]" +
         (name.empty() ? std::string() : " " + HtmlFileText(name)) + "</summary>";
  AppendFields(out, r, 1);
  for (TNVObj* c : r.Children()) AppendTree(out, *c);
  out += "</details>\n";
}

}  // namespace

TFileStats FileStats(TNVObj& root) {
  TFileStats s;
  Stats(root, s);
  return s;
}

// The date and time are parted by a blank and cut to 19 characters, which drops fractions:
// YYYY-MM-DDThh:mm:ss.zzz becomes YYYY-MM-DD hh:mm:ss. The value 0 and an empty text give a dash.
std::string DateText(double days) {
  std::string t = IsoDateTimeText(days);
  if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
  return t.empty() || days == 0 ? std::string("-") : t.substr(0, 19);
}

// name is escaped here, but links goes into the page as it is and must already be HTML.
std::string ReportHtml(TNVFObj& file, const std::string& name, int64_t size, const std::string& links) {
  std::string out;
  std::string title = HtmlNameText(name);
  TFileStats stats = FileStats(file);
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\"><title>" + title + "</title><style>" + kStyle +
         "</style></head><body>\n<header>";
  AppendElement(out, "h1", title);
  if (!links.empty()) AppendElement(out, "nav", links);
  out += "<table class=\"kv file\"><tr><td>Size</td><td>" + std::to_string(size) + " bytes</td></tr><tr><td>Records</td><td>" +
         std::to_string(stats.Records) + "</td></tr><tr><td>Created</td><td>" + DateText(stats.Created) +
         "</td></tr><tr><td>Changed</td><td>" + DateText(stats.Changed) + "</td></tr></table></header>\n";
  // Samples and sequences are written as they are met, in file order; the remaining records wait
  // here so that they follow together in one section at the end.
  std::vector<TNVObj*> others;
  for (TNVObj* c : file.Children()) {
    if (c->GetRecID() == NVAID)
      AppendSample(out, *c);
    else if (c->GetRecID() == NVSQID)
      AppendSequence(out, *c);
    else
      others.push_back(c);
  }
  if (!others.empty()) {
    out += "<section class=\"records\"><h2>Other records</h2>\n";
    for (TNVObj* c : others) AppendTree(out, *c);
    out += "</section>\n";
  }
  out += "</body></html>\n";
  return out;
}

namespace {

int RunReport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TArgs a = ParseArgs(args, {"-o", "-j", "--report"}, {"--force"});
  bool force = a.Has("--force");
  RequireFiles(a);
  TFileRun run(err, {.Jobs = JobsOption(a)});
  bool reportOk = true;
  std::unique_ptr<TCsvReport> report = OpenRunReport(a, force, err, reportOk);
  if (!reportOk) return 1;
  int failed = 0;
  std::vector<TErrorText> refused;
  // Each form is accepted as a source, unlike in the import, which takes JSON alone.
  std::vector<TPlannedOutput> plan =
      PlanOutputs(a, ".html", [](TNVForm) { return true; }, err, failed, &refused);
  std::vector<TFileItem> items = PlannedItems(plan);
  TProgress progress(err, static_cast<int64_t>(plan.size()), PlannedBytes(plan),
                     DrawsProgress(err, WritesStandardOutput(plan) ? out : nullptr));
  TProgressLines lines(progress);
  run.Run(items, &lines, [&](TFileItem& item) {
    // items and plan run parallel, so the item's address gives the index of its plan entry.
    const TPlannedOutput& p = plan[static_cast<size_t>(&item - items.data())];
    TFileProgress reading(progress, p.Bytes);
    // The tree is loaded and the page built completely in memory before WriteOutput is called, so
    // a fault in either starts no output.
    std::unique_ptr<TNVFObj> file = LoadSource(p.Source, &reading);
    std::error_code ec;
    // The error code keeps a failed size query from throwing, since the page can be made without
    // it.
    auto size = std::filesystem::file_size(p.Source, ec);
    std::string page =
        ReportHtml(*file, std::filesystem::path(p.Source).filename().string(), ec ? -1 : static_cast<int64_t>(size));
    item.BytesOut = WriteOutput(p.Dest, force, out,
                [&](TStream& s) { s.WriteBuffer(page.data(), static_cast<int64_t>(page.size())); });
    return TFileStatus::Done;
  });
  failed += TFileRun::Count(items, TFileStatus::Failed);
  std::fprintf(err, "%s\n", WrittenSummary("nvf report", items, run, failed, progress.Seconds()).c_str());
  // Comes after the summary, so a report that fails to be written changes the exit status alone.
  if (report && !WriteRunReport(*report, refused, items, plan, run, err)) ++failed;
  return run.ExitStatus(failed != 0);
}

}  // namespace

// As for the other commands, the synopsis must end at the first blank line of the usage text,
// where the help splits it.
const TCommand kReportCommand = {"report", "Write an HTML page of each data file to read or print",
    "usage: nvf report [-o DIR] [--force] [-j N] [--report CSV] FILE...\n"
    "\n"
    "Writes for each FILE (.NVF, .ASC or .json) one HTML page, FILE with the\n"
    "extension .html: the file's size, record count and dates; for each sample its\n"
    "fields, instrument and method settings, its peaks as a table ordered by time\n"
    "and as a plot drawn from that table; the samples of each sequence; the other\n"
    "records as a tree to unfold. The page needs nothing from the network.\n"
    "A FILE - reads standard input and writes to standard output (into DIR as\n"
    "stdin.html). Progress on standard error when it is a terminal, a summary\n"
    "line at the end. SIGINT, SIGTERM or SIGHUP starts no further file: the files\n"
    "under way are finished, and the run ends with 128 + the signal.\n"
    "\n"
    "Options:\n"
    "  -o DIR          write into DIR (default: beside each FILE); -o - writes one\n"
    "                  page to standard output\n"
    "  -j N            work on N files at a time (default: one per core)\n"
    "  --report CSV    write a CSV report of one row per file: source, output, status\n"
    "                  (written, failed, skipped), message, bytes in, bytes out, ms\n"
    "  --force         replace pages that exist (never done without it)\n"
    "\n"
    "Exit status: 0 when every page was written, 1 when any failed, 2 for a usage\n"
    "error, 128 + N when signal N ended the run.\n",
    RunReport};

}  // namespace nvtool
