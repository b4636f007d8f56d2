// nvf report: one self-contained HTML page per data file.
#pragma once

#include <cstdint>
#include <string>

namespace nv {
class TNVFObj;
class TNVObj;
}

namespace nvtool {

// The plot of a sample's peaks: a viewBox of kPlotWidth x kPlotHeight with
// the plot area inside the margins; times in minutes left to right, heights
// bottom to top. The svg element carries the ranges as data-xmin, data-xmax,
// data-ymin, data-ymax, so a reader maps values as the page does.
struct TPlotAxes {
  static constexpr double kPlotWidth = 800, kPlotHeight = 360;
  static constexpr double kLeft = 70, kRight = 20, kTop = 20, kBottom = 50;
  double XMin = 0, XMax = 1;  // minutes
  double YMin = 0, YMax = 1;  // height unit
  double XOf(double minutes) const;
  double YOf(double height) const;
};

// The stored records below root: their count, the earliest creation and
// the latest change (the file's own dates: the root is not stored, only made
// when the file is read).
struct TFileStats {
  int64_t Records = 0;
  double Created = 0, Changed = 0;
};
TFileStats FileStats(nv::TNVObj& root);
// A date as the pages show it: "2024-03-01 14:05:09", "-" for none.
std::string DateText(double days);

// The style sheet of the pages (a <style> element's content).
const char* ReportStyle();

// The page of a loaded file; name is what the header calls it, size its
// size in bytes.
// links (HTML, may be empty): a line of links put under the heading, such
// as those of a report in a bag back to its index, original and JSON.
std::string ReportHtml(nv::TNVFObj& file, const std::string& name, int64_t size, const std::string& links = "");

}  // namespace nvtool
