// The help of every program and command in one layout: synopsis, purpose in
// one line, options in one column, exit status, and a pointer to a page of
// docs/ that exists and has the heading it names.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/NvfRun.h"
#include "tests/TestUtil.h"
#include "viewer/Show.h"

namespace {

using nvtest::Lines;

// The anchor a Markdown heading gets: lower case, blanks as "-", other
// punctuation dropped.
std::string AnchorOf(const std::string& heading) {
  std::string a;
  for (unsigned char c : heading) {
    if (std::isalnum(c) || c == '-' || c == '_')
      a += static_cast<char>(std::tolower(c));
    else if (c == ' ')
      a += '-';
  }
  return a;
}

// The page and anchor of "Documentation: docs/PAGE.md#ANCHOR in ..." exist.
void ExpectDocsPage(const std::string& pointer, const std::string& what) {
  const std::string head = "Documentation: ";
  ASSERT_EQ(pointer.rfind(head, 0), 0u) << what << ": " << pointer;
  std::string target = pointer.substr(head.size(), pointer.find(' ', head.size()) - head.size());
  if (target.rfind("docs/", 0) != 0) return;  // "README.md and docs/"
  std::string page = target.substr(0, target.find('#'));
  std::string text = nvtest::ReadFile(std::string(NV_SOURCE_DIR) + "/" + page);
  ASSERT_FALSE(text.empty()) << what << ": no page " << page;
  if (target.find('#') == std::string::npos) return;
  std::string anchor = target.substr(target.find('#') + 1);
  bool found = false;
  for (const std::string& line : Lines(text))
    if (line.rfind("#", 0) == 0 && AnchorOf(line.substr(line.find(' ') + 1)) == anchor) found = true;
  EXPECT_TRUE(found) << what << ": " << page << " has no heading #" << anchor;
}

// The layout every help text follows.
void ExpectLayout(const std::string& help, const std::string& what) {
  std::vector<std::string> lines = Lines(help);
  ASSERT_GT(lines.size(), 4u) << what;
  EXPECT_EQ(lines[0].rfind("usage: ", 0), 0u) << what << ": " << lines[0];
  size_t i = 1;
  while (i < lines.size() && !lines[i].empty()) ++i;  // the synopsis
  ASSERT_LT(i + 2, lines.size()) << what;
  // The purpose: one line, a sentence, then a blank line.
  EXPECT_TRUE(!lines[i + 1].empty() && lines[i + 1].back() == '.') << what << ": " << lines[i + 1];
  EXPECT_TRUE(lines[i + 2].empty()) << what << ": the purpose is one line";
  bool options = false, exitStatus = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& l = lines[k];
    EXPECT_LE(l.size(), 80u) << what << ": " << l;
    if (l == "Options:") options = true;
    if (l.rfind("Exit status:", 0) == 0) exitStatus = true;
    if (options && l.empty()) options = false;
    if (options && l != "Options:") {
      // "  -x, --opt ARG   text": the text at column 18, or on the next
      // lines at column 18 after a long option.
      bool option = l.rfind("  -", 0) == 0;
      bool more = l.rfind(std::string(18, ' '), 0) == 0 && l.size() > 18 && l[18] != ' ';
      EXPECT_TRUE(option || more) << what << ": " << l;
      if (option && l.size() > 18) {
        EXPECT_TRUE(l[16] == ' ' && l[17] == ' ' && l[18] != ' ') << what << ": " << l;
      }
    }
  }
  EXPECT_TRUE(exitStatus) << what << ": no exit status";
  ExpectDocsPage(lines.back(), what);
}

TEST(Help, EveryCommandOfNvfFollowsOneLayout) {
  for (const char* command : {"convert", "check", "export", "import", "report", "archive", "verify", "help"}) {
    nvtest::TNvfRun r = nvtest::Nvf({command, "--help"});
    EXPECT_EQ(r.Status, 0) << command;
    EXPECT_EQ(r.Out.rfind(std::string("usage: nvf ") + command, 0), 0u) << r.Out;
    ExpectLayout(r.Out, command);
    EXPECT_EQ(nvtest::Nvf({"help", command}).Out, r.Out) << command;
  }
  nvtest::TNvfRun main = nvtest::Nvf({"--help"});
  EXPECT_NE(main.Out.find("Exit status:"), std::string::npos);
  ExpectDocsPage(Lines(main.Out).back(), "nvf --help");
}

TEST(Help, NvfshowFollowsTheLayoutAndTellsItsVersion) {
  nvtest::ProgramRun r = nvtest::RunProgram(nv::RunShow, "nvfshow", {"--help"});
  EXPECT_EQ(r.Status, 0);
  ExpectLayout(r.Out, "nvfshow");
  nvtest::ProgramRun v = nvtest::RunProgram(nv::RunShow, "nvfshow", {"--version"});
  EXPECT_EQ(v.Status, 0);
  EXPECT_EQ(v.Out, std::string("nvfshow ") + NV_VERSION + "\n");
  EXPECT_EQ(v.Err, "");
  // After "--" it is a file name like any other.
  nvtest::ProgramRun file = nvtest::RunProgram(nv::RunShow, "nvfshow", {"--", "--version"});
  EXPECT_EQ(file.Status, 1);
  EXPECT_EQ(file.Err, "nvfshow: Cannot open file --version\n");
}

}  // namespace
