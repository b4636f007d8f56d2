#include "nvf/Html.h"

#include "support/Cp1252.h"

namespace nvtool {

std::string HtmlText(std::string_view utf8) {
  std::string s;
  s.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&#39;"; break;
      default: s.push_back(c);
    }
  }
  return s;
}

std::string HtmlFileText(std::string_view cp1252) {
  std::string bytes;
  bytes.reserve(cp1252.size());
  for (size_t i = 0; i < cp1252.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(cp1252[i]);
    if (c == '\r' && i + 1 < cp1252.size() && cp1252[i + 1] == '\n') continue;  // CR LF: one blank
    if (c == '\r' || c == '\n' || c == '\t')
      bytes.push_back(' ');
    else if (c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
      bytes.push_back('?');
    else
      bytes.push_back(static_cast<char>(c));
  }
  return HtmlText(nv::Cp1252ToUtf8(bytes));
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
