// nvf report: the page is well formed, its peak table and plot follow the
// peak values, and no text of the file can add markup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nvf/Report.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVSQObju.h"
#include "records/types/NVSRObju.h"
#include "tests/NvfRun.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// "" when every element that opens is closed in order (void elements and
// "/>" close themselves; <style> content is skipped), else what is wrong.
std::string Unbalanced(const std::string& html) {
  static const char* const kVoid[] = {"meta", "br", "link", "img", "hr", "input"};
  std::vector<std::string> open;
  size_t at = 0;
  while ((at = html.find('<', at)) != std::string::npos) {
    size_t end = html.find('>', at);
    if (end == std::string::npos) return "unclosed < at " + std::to_string(at);
    std::string tag = html.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.empty()) return "empty tag";
    if (tag[0] == '!') continue;
    bool closing = tag[0] == '/';
    bool self = tag.back() == '/';
    std::string name = tag.substr(closing ? 1 : 0);
    name = name.substr(0, name.find_first_of(" /\t\n"));
    if (closing) {
      if (open.empty() || open.back() != name) return "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
      open.pop_back();
      continue;
    }
    if (self) continue;
    bool isVoid = false;
    for (const char* v : kVoid) isVoid |= name == v;
    if (isVoid) continue;
    open.push_back(name);
    if (name == "style" || name == "script") {
      size_t close = html.find("</" + name + ">", at);
      if (close == std::string::npos) return "unclosed " + name;
      at = close;
    }
  }
  return open.empty() ? "" : "unclosed <" + open.back() + ">";
}

// The text between the first `from` at or after `at` and the next `to`.
std::string Between(const std::string& s, const std::string& from, const std::string& to, size_t at = 0) {
  size_t a = s.find(from, at);
  if (a == std::string::npos) return std::string();
  a += from.size();
  return s.substr(a, s.find(to, a) - a);
}

// The cells of the body rows of each table of class `cls`, in order.
std::vector<std::vector<std::string>> BodyRows(const std::string& html, const std::string& cls, size_t from = 0) {
  std::vector<std::vector<std::string>> rows;
  std::string body = Between(html, "<tbody>", "</tbody>", html.find("<table class=\"" + cls + "\"", from));
  size_t at = 0;
  while ((at = body.find("<tr>", at)) != std::string::npos) {
    std::string row = Between(body, "<tr>", "</tr>", at);
    at += row.size();
    std::vector<std::string> cells;
    size_t c = 0;
    while ((c = row.find("<td", c)) != std::string::npos) {
      c = row.find('>', c) + 1;
      cells.push_back(row.substr(c, row.find("</td>", c) - c));
    }
    rows.push_back(cells);
  }
  return rows;
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

// The axis mapping a plot states in its data- attributes.
nvtool::TPlotAxes AxesOf(const std::string& svg) {
  nvtool::TPlotAxes ax;
  ax.XMin = std::strtod(Between(svg, "data-xmin=\"", "\"").c_str(), nullptr);
  ax.XMax = std::strtod(Between(svg, "data-xmax=\"", "\"").c_str(), nullptr);
  ax.YMin = std::strtod(Between(svg, "data-ymin=\"", "\"").c_str(), nullptr);
  ax.YMax = std::strtod(Between(svg, "data-ymax=\"", "\"").c_str(), nullptr);
  return ax;
}

std::string Px(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

struct TPeakValues {
  const char* Name;
  float X1, X, X2, Y1, Height, Y2, Base1, Base2, Area, Ratio;
  const char* Line;
};

// Two samples: "Mix" with peaks on lines A (red) and B (blue) given out of
// time order, and one named <script> with a hostile peak; a sequence.
std::unique_ptr<TNVFObj> BuiltFile(const std::vector<TPeakValues>& peaks) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->SetSampleName("Mix");
  a->SetSampleDesc("caf\xE9 \x01 run");
  auto* la = static_cast<TNVADObj*>(a->CreateChild(NVADID));
  la->SetDataName("A");
  la->SetColor(0x0000FF);  // red
  auto* lb = static_cast<TNVADObj*>(a->CreateChild(NVADID));
  lb->SetDataName("B");
  lb->SetColor(0xFF0000);  // blue
  a->CreateChild(NVIID);
  auto* p = a->CreateChild(NVMID)->CreateChild(NVPID);
  for (const TPeakValues& s : peaks) {
    auto* r = static_cast<TNVPRObj*>(p->CreateChild(NVPRID));
    r->SetPeakName(s.Name);
    r->SetX1(s.X1), r->SetX(s.X), r->SetX2(s.X2);
    r->SetY1(s.Y1), r->SetHeight(s.Height), r->SetY2(s.Y2);
    r->SetBaseY1(s.Base1), r->SetBaseY2(s.Base2);
    r->SetAreaSize(s.Area), r->SetRatio(s.Ratio);
    r->SetDataName(s.Line);
  }
  auto* evil = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  evil->SetSampleName("<script>");
  auto* q = static_cast<TNVSQObj*>(f->CreateChild(NVSQID));
  q->SetSequenceName("Run & check");
  for (int i = 1; i <= 2; ++i) {
    auto* s = static_cast<TNVSRObj*>(q->CreateChild(NVSRID));
    s->SetSampleNr(i);
    s->SetVialNr(10 + i);
    s->SetSampleName(i == 1 ? "Std" : "\"x\" <y>");
    s->SetMethodFileName("m.NVM");
  }
  f->CreateChild(NVUID);
  return f;
}

const std::vector<TPeakValues> kPeaks = {
    {"Late", 580, 600, 630, 0.1f, 2.0f, 0.2f, 0.1f, 0.2f, 30, 0.5f, "A"},
    {"<script>alert(1)</script>", 100, 120, 150, 0, 1.0f, 0, 0, 0, 10, 0.25f, "A"},
    {"OnB", 280, 300, 330, 0, 0.5f, 0, 0, 0, 5, 0.25f, "B"},
};

}  // namespace

TEST(NvfReport, PeakTableAndPlotFollowThePeaks) {
  SetDecimalSeparator('.');
  std::unique_ptr<TNVFObj> f = BuiltFile(kPeaks);
  std::string html = nvtool::ReportHtml(*f, "built<1>.NVF", 1234);
  EXPECT_EQ(Unbalanced(html), "");
  EXPECT_NE(html.find("<h1>built&lt;1&gt;.NVF</h1>"), std::string::npos);
  // Mix with two lines, instrument, method, peak list and peaks; <script>; a
  // sequence of two; a user list.
  EXPECT_NE(html.find("<td>Records</td><td>" + std::to_string(11 + kPeaks.size()) + "</td>"), std::string::npos);

  // Rows ordered by retention time, values in display units.
  std::vector<std::vector<std::string>> rows = BodyRows(html, "peaks");
  ASSERT_EQ(rows.size(), 3u);
  struct Row {
    const char* Name;
    const char* Time;
    const char* Line;
  };
  const Row want[] = {{"&lt;script&gt;alert(1)&lt;/script&gt;", "2.00", "A"}, {"OnB", "5.00", "B"}, {"Late", "10.00", "A"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 10u);
    EXPECT_EQ(rows[i][0], want[i].Name);
    EXPECT_EQ(rows[i][1], want[i].Time);
    EXPECT_EQ(rows[i][9], want[i].Line);
  }
  EXPECT_EQ(rows[2][2], "9.67");   // start, 580 s
  EXPECT_EQ(rows[2][3], "10.50");  // end, 630 s
  std::string totals = Between(html, "<tfoot>", "</tfoot>");
  EXPECT_NE(totals.find(">45<"), std::string::npos) << totals;      // area
  EXPECT_NE(totals.find(">100.00<"), std::string::npos) << totals;  // content [%]

  // One subpath per peak on each line, in the line's colour.
  std::string svg = Between(html, "<svg", "</svg>");
  std::string lineA = Between(svg, "data-line=\"A\"", "</g>"), lineB = Between(svg, "data-line=\"B\"", "</g>");
  std::string shapesA = Between(lineA, "class=\"peaks\" d=\"", "\""), shapesB = Between(lineB, "class=\"peaks\" d=\"", "\"");
  EXPECT_EQ(Count(shapesA, "M"), 2u);
  EXPECT_EQ(Count(shapesB, "M"), 1u);
  EXPECT_NE(lineA.find("stroke=\"#ff0000\""), std::string::npos);
  EXPECT_NE(lineB.find("stroke=\"#0000ff\""), std::string::npos);
  // The peak at 600 s: start, apex at 10 minutes, end; its baseline.
  nvtool::TPlotAxes ax = AxesOf(svg);
  std::string late = "M" + Px(ax.XOf(580 / 60.0)) + " " + Px(ax.YOf(0.1)) + "L" + Px(ax.XOf(10)) + " " + Px(ax.YOf(2.0)) +
                     "L" + Px(ax.XOf(10.5)) + " " + Px(ax.YOf(0.2));
  EXPECT_NE(shapesA.find(late), std::string::npos) << late << " in " << shapesA;
  std::string base = "M" + Px(ax.XOf(580 / 60.0)) + " " + Px(ax.YOf(0.1)) + "L" + Px(ax.XOf(10.5)) + " " + Px(ax.YOf(0.2));
  EXPECT_NE(Between(lineA, "class=\"base\" d=\"", "\"").find(base), std::string::npos);
  // The time axis has a tick labelled 10 where 10 minutes are drawn.
  std::string axes = Between(svg, "class=\"axes\" d=\"", "\"");
  EXPECT_NE(axes.find("M" + Px(ax.XOf(10)) + " " + Px(nvtool::TPlotAxes::kPlotHeight - nvtool::TPlotAxes::kBottom) + "v5"),
            std::string::npos) << axes;
  EXPECT_NE(svg.find("x=\"" + Px(ax.XOf(10)) + "\" y=\"327.0\" text-anchor=\"middle\">10</text>"), std::string::npos);
  EXPECT_NEAR(ax.XOf(10) - ax.XOf(0), (ax.XOf(ax.XMax) - ax.XOf(ax.XMin)) * 10 / (ax.XMax - ax.XMin), 1e-9);
  EXPECT_NE(html.find("reconstruct"), std::string::npos);  // the caption under the plot
  EXPECT_NE(html.find("not decoded"), std::string::npos);

  // The sequence's samples.
  std::vector<std::vector<std::string>> runs = BodyRows(html, "runs");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0][0], "1");
  EXPECT_EQ(runs[0][1], "11");
  EXPECT_EQ(runs[1][2], "&quot;x&quot; &lt;y&gt;");
  EXPECT_EQ(runs[1][5], "m.NVM");
  EXPECT_NE(html.find("Sequence Run &amp; check"), std::string::npos);

  // No text of the file becomes markup; control bytes show as "?";
  // windows-1252 becomes UTF-8.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("<h2>Sample &lt;script&gt;</h2>"), std::string::npos);
  EXPECT_NE(html.find("caf\xC3\xA9 ? run"), std::string::npos);
  // Other top-level records as a tree to unfold.
  EXPECT_NE(html.find("<details><summary>"), std::string::npos);
}

// A file's name is shown as it is spelt: UTF-8 as UTF-8, a byte that is
// none as its windows-1252 character, a control character as "?".
TEST(NvfReport, TheFilesNameAsItIsSpelt) {
  SetDecimalSeparator('.');
  nvtest::TempDir dir;
  struct Case {
    std::string File, Shown;
  } cases[] = {
      {"M\xC3\xBCller \xC3\xA9t\xC3\xA9.NVF", "M\xC3\xBCller \xC3\xA9t\xC3\xA9.NVF"},
      {"M\xFCller.NVF", "M\xC3\xBCller.NVF"},
      {"a\x01<b>.NVF", "a?&lt;b&gt;.NVF"},
  };
  for (const Case& c : cases) {
    nvtest::WriteFile(dir / c.File, nvtest::ReadFile(kSample));
    nvtest::TNvfRun r = nvtest::Nvf({"report", "-o", "-", dir / c.File});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("<title>" + c.Shown + "</title>"), std::string::npos) << c.Shown;
    EXPECT_NE(r.Out.find("<h1>" + c.Shown + "</h1>"), std::string::npos) << c.Shown;
  }
}

TEST(NvfReport, SampleFileThroughTheCommand) {
  SetDecimalSeparator('.');
  nvtest::TempDir dir;
  nvtest::TNvfRun r = nvtest::Nvf({"report", "-o", dir.Path(), kSample});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::string summary;
  EXPECT_EQ(nvtest::BeforeSummary(r.Err, "nvf report", &summary), "");
  EXPECT_EQ(summary.rfind("nvf report: 1 written, 0 failed; 15.8 KiB in, ", 0), 0u) << summary;
  EXPECT_EQ(dir.List(), std::vector<std::string>{"sample.html"});  // no temporary file left
  std::string html = nvtest::ReadFile(dir / "sample.html");
  EXPECT_EQ(Unbalanced(html), "");
  EXPECT_NE(html.find("<h2>Sample Std 1</h2>"), std::string::npos);
  EXPECT_EQ(BodyRows(html, "peaks").size(), 2u);  // Std 1 has two
  EXPECT_EQ(Count(html, "<svg"), 1u);
  EXPECT_EQ(html.find("http://") == std::string::npos || html.find("http://") == html.find("http://www.w3.org/2000/svg"),
            true);  // nothing fetched: the only URL is the SVG namespace
  EXPECT_EQ(html.find("********"), std::string::npos);  // passwords never
  // The method's one baseline section, on its data line, as a dashed line.
  EXPECT_EQ(Count(html, "class=\"sections\""), 1u);
  EXPECT_NE(html.find("class=\"sections\" data-line=\"Detector A\""), std::string::npos);

  // An existing page is replaced only with --force.
  nvtest::WriteFile(dir / "sample.html", "old");
  r = nvtest::Nvf({"report", "-o", dir.Path(), kSample});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(nvtest::ReadFile(dir / "sample.html"), "old");
  r = nvtest::Nvf({"report", "--force", "-o", dir.Path(), kSample});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(nvtest::ReadFile(dir / "sample.html"), html);
}

TEST(NvfReport, TenThousandPeaksStaySmall) {
  SetDecimalSeparator('.');
  std::vector<TPeakValues> many;
  for (int i = 0; i < 10000; ++i) {
    float x = 60.0f + static_cast<float>(i) * 0.3f;
    many.push_back({"P", x - 0.1f, x, x + 0.1f, 0, 1.0f + static_cast<float>(i % 7), 0, 0, 0, 1, 0.0001f, i % 2 ? "A" : "B"});
  }
  std::unique_ptr<TNVFObj> f = BuiltFile(many);
  std::string html = nvtool::ReportHtml(*f, "many.NVF", 0);
  EXPECT_LT(html.size(), 4u << 20);
  EXPECT_EQ(Unbalanced(html), "");
  EXPECT_EQ(BodyRows(html, "peaks").size(), 10000u);
  std::string svg = Between(html, "<svg", "</svg>");
  EXPECT_EQ(Count(svg, "class=\"peaks\""), 2u);  // one path per line
  // Each peak is a twentieth of a pixel wide: too narrow to see, so the
  // peaks of a line are one outline, not 5,000 shapes, and no name stands
  // over a crowd it cannot tell apart.
  std::string lineA = Between(svg, "data-line=\"A\"", "</g>");
  EXPECT_EQ(Count(Between(lineA, "class=\"peaks\" d=\"", "\""), "M"), 0u);
  std::string crowd = Between(lineA, "class=\"crowd\" d=\"", "\"");
  EXPECT_EQ(Count(crowd, "M"), 1u) << crowd;  // neighbouring columns: one shape
  EXPECT_LT(crowd.size(), 40000u);
  EXPECT_NE(lineA.find("class=\"crowd\" d=\"" + crowd + "\" fill=\"#ff0000\""), std::string::npos);
  EXPECT_EQ(Count(svg, "class=\"name\""), 0u);
}

TEST(NvfReport, PlotOfWideAndNarrowPeaks) {
  SetDecimalSeparator('.');
  // Over 20 minutes: wide peaks stand alone and are drawn as shapes with
  // their names; a run of narrow ones becomes one outline from its highest
  // apex down to its lowest baseline, and no name of it is shown.
  std::vector<TPeakValues> peaks = {
      {"Wide", 100, 120, 150, 0, 4.0f, 0, 0, 0, 10, 0.1f, "A"},
      {"Tall", 1000, 1050, 1100, 0, 8.0f, 0, 0, 0, 10, 0.1f, "A"},
  };
  for (int i = 0; i < 50; ++i) {
    float x = 600.0f + static_cast<float>(i) * 0.5f;
    peaks.push_back({"N", x - 0.05f, x, x + 0.05f, 0, i == 20 ? 6.0f : 1.0f, 0, 0.5f, 0.5f, 1, 0.01f, "A"});
  }
  std::unique_ptr<TNVFObj> f = BuiltFile(peaks);
  std::string html = nvtool::ReportHtml(*f, "mixed.NVF", 0);
  std::string svg = Between(html, "<svg", "</svg>");
  nvtool::TPlotAxes ax = AxesOf(svg);
  std::string lineA = Between(svg, "data-line=\"A\"", "</g>");
  EXPECT_EQ(Count(Between(lineA, "class=\"peaks\" d=\"", "\""), "M"), 2u);
  std::string crowd = Between(lineA, "class=\"crowd\" d=\"", "\"");
  EXPECT_EQ(Count(crowd, "M"), 1u) << crowd;
  EXPECT_NE(crowd.find(" " + Px(ax.YOf(6.0)) + "L"), std::string::npos) << crowd;  // the highest apex
  EXPECT_NE(crowd.find("M" + Px(std::floor(ax.XOf(600 / 60.0))) + " " + Px(ax.YOf(0.5))), std::string::npos) << crowd;
  EXPECT_EQ(Count(svg, "class=\"name\""), 2u);
  EXPECT_NE(svg.find(">Wide</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Tall</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">N</text>"), std::string::npos);
}

TEST(NvfReport, PeakTableOfVeryManyPeaksListsTheFirstByTime) {
  SetDecimalSeparator('.');
  std::vector<TPeakValues> many;
  for (int i = 0; i < 30000; ++i) {
    float x = 60.0f + static_cast<float>(i) * 0.1f;
    many.push_back({"P", x - 0.01f, x, x + 0.01f, 0, 1.0f, 0, 0, 0, 1, 0.00001f, "A"});
  }
  std::unique_ptr<TNVFObj> f = BuiltFile(many);
  std::string html = nvtool::ReportHtml(*f, "many.NVF", 0);
  EXPECT_EQ(Unbalanced(html), "");
  // About 250 bytes a row: 300,000 peaks would make a page of 75 MB.
  EXPECT_LT(html.size(), 4u << 20);
  std::vector<std::vector<std::string>> rows = BodyRows(html, "peaks");
  ASSERT_EQ(rows.size(), 10000u);
  EXPECT_EQ(rows.front()[1], "1.00");
  EXPECT_EQ(rows.back()[1], "17.67");  // 1059.9 s
  EXPECT_NE(html.find("The first 10,000 of 30,000 peaks by time are listed"), std::string::npos);
  std::string totals = Between(html, "<tfoot>", "</tfoot>");
  EXPECT_NE(totals.find(">30000<"), std::string::npos) << totals;  // the area of all of them
}
