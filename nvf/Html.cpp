/*
 * Turns texts into HTML: file texts and names are made clean UTF-8 first, then escaped.
 * AppendElement escapes nothing, so the content and attributes given to it must be finished HTML;
 * empty attrs add no blank.
 */
#include "nvf/Html.h"

#include "support/SafeText.h"

namespace nvtool {

std::string HtmlText(std::string_view utf8) { return nv::HtmlEscape(utf8); }

std::string HtmlFileText(std::string_view cp1252) {
  return nv::HtmlEscape(nv::SafeText(cp1252, nv::TTextFrom::Cp1252, nv::TBreaks::Blank));
}

std::string HtmlNameText(std::string_view name) {
  return nv::HtmlEscape(nv::SafeText(name, nv::TTextFrom::Mixed, nv::TBreaks::Blank));
}

void AppendElement(std::string& out, const char* tag, const std::string& html, const char* attrs) {
  out += '<';
  out += tag;
  if (*attrs) {
    out += ' ';
    out += attrs;
  }
  out += '>';
  out += html;
  out += "</";
  out += tag;
  out += '>';
}

}  // namespace nvtool
