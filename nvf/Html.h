// Text for HTML pages: texts of a data file (windows-1252, possibly with
// control bytes) and our own texts, escaped for element content and
// attribute values alike.
#pragma once

#include <string>
#include <string_view>

namespace nvtool {

// A text of a data file as HTML: made safe by the library's one sanitiser
// (windows-1252 to UTF-8, control characters as "?", tab and line breaks as
// one blank), then escaped (& < > " ' as character references).
std::string HtmlFileText(std::string_view cp1252);
// A file's name as HTML: UTF-8 where its bytes are, other bytes read as
// windows-1252 (the library's mixed rule), control characters as "?".
std::string HtmlNameText(std::string_view name);
// A UTF-8 text of the program as HTML (escaped only, by the library).
std::string HtmlText(std::string_view utf8);

// Appends <tag attrs>escaped text</tag>; attrs is already HTML ("" for none).
void AppendElement(std::string& out, const char* tag, const std::string& html, const char* attrs = "");

}  // namespace nvtool
