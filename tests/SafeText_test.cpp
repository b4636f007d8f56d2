// The one sanitiser of texts shown on a terminal, in a report or on a page,
// and the one HTML escape.
#include <gtest/gtest.h>

#include <string>

#include "support/SafeText.h"
#include "tests/TestUtil.h"

namespace nv {
namespace {

// Checks the text sanitiser and the HTML escape against exact expected outputs. A table pairs an
// input with a reading of its bytes and a treatment of line breaks, and a second test sends all
// 256 byte values through the two readings that yield UTF-8. Outputs of those readings must also
// hold up when they are fed back in as messages.
struct TCase {
  const char* Name;
  std::string In;
  TTextFrom From;
  TBreaks Breaks;
  std::string Out;
};

TEST(SafeText, EveryFormOfText) {
  using F = TTextFrom;
  using B = TBreaks;
  const TCase cases[] = {
      {"plain ASCII passes", "Std 1, 20 ul", F::Cp1252, B::Question, "Std 1, 20 ul"},
      {"windows-1252 letters as UTF-8", "M\xFCller \x80 \x93q\x94", F::Cp1252, B::Question,
       "M\xC3\xBCller \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"C0 controls and DEL", std::string("a\x1b[2Jb\x7f\0c", 9), F::Cp1252, B::Question, "a?[2Jb??c"},
      {"the bytes windows-1252 leaves as C1 controls", "\x81\x8D\x8F\x90\x9D", F::Cp1252, B::Question, "?????"},
      {"breaks as '?'", "a\r\nb\tc\rd", F::Cp1252, B::Question, "a??b?c?d"},
      {"breaks as one blank each", "a\r\nb\tc\rd\n\ne", F::Cp1252, B::Blank, "a b c d  e"},
      {"a message keeps its UTF-8", "Column T[\xC2\xB0" "C] \xE2\x82\xAC", F::Mixed, B::Question,
       "Column T[\xC2\xB0" "C] \xE2\x82\xAC"},
      {"a message quoting windows-1252 bytes", "nvf: M\xFCller.NVF: name \"\x84q\x93\"", F::Mixed, B::Question,
       "nvf: M\xC3\xBCller.NVF: name \"\xE2\x80\x9Eq\xE2\x80\x9C\""},
      {"C1 controls written in UTF-8", "a\xC2\x9B" "31mb\xC2\x85", F::Mixed, B::Question, "a?31mb?"},
      {"an 8-bit CSI alone", "a\x9B" "2Jb", F::Mixed, B::Question, "a\xE2\x80\xBA" "2Jb"},
      {"overlong, surrogate and cut UTF-8 read as windows-1252", "\xC0\xAF \xED\xA0\x80 \xE2\x82", F::Mixed,
       B::Question, "\xC3\x80\xC2\xAF \xC3\xAD\xC2\xA0\xE2\x82\xAC \xC3\xA2\xE2\x80\x9A"},
      {"nvf2asc's bytes: only C0 and DEL replaced", "M\xFCller\x9B\x1b\x7f\n", F::Bytes, B::Question,
       "M\xFCller\x9B???"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SafeText(c.In, c.From, c.Breaks), c.Out) << c.Name;
    // Bytes output keeps a lone \xFC, which is not valid UTF-8, so these two checks cannot hold
    // for it.
    if (c.From != F::Bytes) {
      // What is shown is valid UTF-8 without controls: showing it again as a
      // message changes nothing.
      EXPECT_TRUE(nvtest::IsShowableUtf8(c.Out)) << c.Name;
      EXPECT_EQ(SafeText(c.Out, F::Mixed, c.Breaks), c.Out) << c.Name;
    }
  }
}

TEST(SafeText, EveryByteOfAFileTextIsShownSafely) {
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (TTextFrom from : {TTextFrom::Cp1252, TTextFrom::Mixed})
    for (TBreaks breaks : {TBreaks::Question, TBreaks::Blank})
      EXPECT_TRUE(nvtest::IsShowableUtf8(SafeText(all, from, breaks)));
}

TEST(SafeText, HtmlEscapeForContentAndAttributes) {
  // The ampersands that the escape itself adds must not be escaped again: "<" gives "&lt;", not
  // "&amp;lt;".
  EXPECT_EQ(HtmlEscape("<a href=\"x\">Tom & 'Jerry'</a> \xC2\xB0"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt; \xC2\xB0");
}

}  // namespace
}  // namespace nv
