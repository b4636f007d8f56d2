/*
 * Turns a command line into an indented record tree or the field list of one record, written to
 * the caller's streams. RunShow sorts the arguments, loads the file into a fresh root, then hands
 * that root to PrintTree or the record FindObj delivers to PrintFields. Both printers pass text
 * through OneLine or MessageLine, so a line break or control character inside a value cannot
 * disturb the layout.
 */
#include "viewer/Show.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/core/NVObjFields.h"
#include "records/core/NVObjPath.h"
#include "records/desc/NVObjDesc.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

namespace nv {

#ifndef NV_VERSION
#define NV_VERSION "0"
#endif

// Each entry is one output line; PrintUsage adds the line break. Options and exit statuses are
// spelled out here and coded in RunShow, so change both together.
static const char* const kUsage[] = {
    "usage: nvfshow FILE",
    "       nvfshow FILE PATH",
    "       nvfshow --help | --version",
    "",
    "Show the records of a data file, never changing or writing it.",
    "",
    "Reads a Tarvex data file (.NVF, its text form .ASC or its JSON form .json,",
    "chosen by the extension).",
    "",
    "  nvfshow FILE        prints the record tree: one line per record with its",
    "                      type, its type code in brackets, its name and, for",
    "                      raw data, its size: Sample [NVA] Std 1 (the file",
    "                      itself, the root, is the line File)",
    "  nvfshow FILE PATH   prints the fields of the first record that PATH finds,",
    "                      one per line as \"Caption: value\"",
    "",
    "PATH names a record by type, name, field and value: TYPE:  TYPE:NAME",
    "TYPE:FIELD=VALUE  NAME; a \".\" after one of these goes on among the records",
    "below the one found. Values compare with the shown text; one with blanks, \":\",",
    "\"=\" or \".\" is written in double quotes. A \".\" right after a bare TYPE:",
    "does not go down: NVA:.TEXT compares TEXT (all the rest) with the name field,",
    "as NVA:TEXT does; name the record to go below it: NVA:\"Std 1\".NVAD:",
    "",
    "Examples:",
    "  nvfshow samples/sample.NVF",
    "  nvfshow samples/sample.NVF 'NVA:\"Std 1\"'",
    "  nvfshow samples/sample.NVF 'NVA:\"Std 1\".NVAD:DataName=\"Detector B\"'",
    "  nvfshow data.ASC 'NVB:'",
    "",
    "Options:",
    "  -h, --help      print this text",
    "  --version       print the version",
    "  --              take the next arguments as FILE and PATH, even when they",
    "                  start with -",
    "",
    "Exit status: 0 shown, 1 error or no record found, 2 wrong arguments.",
    "",
    "Documentation: docs/command-line.md#nvfshow",
};

static void PrintUsage(std::FILE* to) {
  for (const char* line : kUsage) std::fprintf(to, "%s\n", line);
}

// Nothing of a data file reaches the terminal raw: its texts (windows-1252)
// as UTF-8, line breaks as blanks, control characters as "?". Captions and
// messages are UTF-8 already (with file texts quoted in them).
static std::string OneLine(const std::string& fileText) { return SafeText(fileText, TTextFrom::Cp1252, TBreaks::Blank); }
static std::string MessageLine(const std::string& text) { return SafeText(text, TTextFrom::Mixed, TBreaks::Blank); }

// The lines of a multi-line value (CR LF, LF or CR ends a line).
static std::vector<std::string> SplitLines(const std::string& text) {
  // Starting with one empty line keeps the result from ever being empty, so PrintFields may read
  // lines[0] unchecked. "a\r\nb" gives "a" and "b"; "a\n" gives "a" and an empty line.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

std::string RecordLine(TNVObj* rec) {
  // A record without a descriptor is labelled by its ID text and gets no name, because the name
  // field is looked up through the descriptor.
  std::string line = rec->Desc() ? MessageLine(rec->Desc()->Caption()) : OneLine(rec->GetRecIDStr());
  // The type code, as paths name the type; not for the root (the file).
  if (rec->Parent()) line += " [" + OneLine(RecIDToStr(rec->GetRecID())) + "]";
  std::string name;
  if (rec->Desc()) {
    // Without this catch the exception would reach RunShow and end the whole listing at this
    // record.
    try {
      // The display text: a secret name field would show masked.
      name = FieldText(*rec, rec->Desc()->NamePropName());
    } catch (const Exception&) {
      name.clear();  // a type whose name field is no field: shown without name
    }
  }
  if (!name.empty()) line += " " + OneLine(name);
  if (rec->GetDataKind() == TDataKind::Raw) {
    int64_t n = rec->CalcDataLen();
    line += " (" + std::to_string(n) + (n == 1 ? " byte)" : " bytes)");
  }
  return line;
}

// Prints a record before its children, two blanks per level, so depth 2 starts after four blanks.
// The recursion goes as deep as the tree.
static void PrintTree(std::FILE* out, TNVObj* rec, int depth) {
  std::fprintf(out, "%s%s\n", std::string(static_cast<size_t>(depth) * 2, ' ').c_str(), RecordLine(rec).c_str());
  for (TNVObj* child : rec->Children()) PrintTree(out, child, depth + 1);
}

static void PrintFields(std::FILE* out, TNVObj* rec) {
  TNVObjFields& fields = rec->GetFields();
  for (int i = 0; i < fields.Count(); ++i) {
    TNVObjField& field = fields.Items(i);
    std::string caption;
    if (field.FldDesc() && field.FldDesc()->StaticDesc()) caption = field.FldDesc()->StaticDesc()->Caption;
    if (caption.empty()) caption = field.Name();
    caption = MessageLine(caption) + ":";
    // Split before cleaning: OneLine turns line breaks into blanks, which would merge the lines of
    // the value.
    std::vector<std::string> lines = SplitLines(field.DisplayText());
    std::string first = OneLine(lines[0]);
    std::fprintf(out, "%s%s%s\n", caption.c_str(), first.empty() ? "" : " ", first.c_str());
    // Further lines of a multi-line value line up under the first.
    std::string indent(caption.size() + 1, ' ');
    // The caption already holds its colon, so "Text:" gives 5 + 1 = 6 blanks, the width of "Text:
    // ".
    for (size_t k = 1; k < lines.size(); ++k) std::fprintf(out, "%s%s\n", indent.c_str(), OneLine(lines[k]).c_str());
  }
}

int RunShow(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> args;
  bool help = false, version = false, optionsDone = false;
  std::string badOption;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i] ? argv[i] : "";
    // Only the first "--" ends the options; a second one counts as an argument. So does a lone
    // "-", as an option needs more than one character.
    if (!optionsDone && a == "--")
      optionsDone = true;
    else if (!optionsDone && (a == "-h" || a == "--help"))
      help = true;
    else if (!optionsDone && a == "--version")
      version = true;
    else if (!optionsDone && a.size() > 1 && a[0] == '-')
      badOption = badOption.empty() ? a : badOption;
    else
      args.push_back(a);
  }
  // Tested after the loop, so help wins over --version and over wrong arguments wherever it
  // stands: "--bogus --help" prints the text and returns 0.
  if (help) {
    PrintUsage(out);
    std::fflush(out);
    return 0;
  }
  if (version) {
    std::fprintf(out, "nvfshow %s\n", NV_VERSION);
    std::fflush(out);
    return 0;
  }
  // The first problem found is the one reported, and the test for no arguments must come before
  // args[0] is read. An empty PATH is not rejected here but goes on to FindObj.
  std::string problem;
  if (!badOption.empty())
    problem = "unknown option " + badOption;
  else if (args.empty())
    problem = "no file given";
  else if (args.size() > 2)
    problem = "too many arguments";
  else if (args[0].empty())
    problem = "the file name is empty";
  if (!problem.empty()) {
    std::fprintf(err, "nvfshow: %s\n\n", MessageLine(problem).c_str());
    PrintUsage(err);
    std::fflush(err);
    return 2;
  }

  int status = 0;
  try {
    std::unique_ptr<TNVFObj> file(TNVFObj::Create(nullptr));
    // Loading finishes before anything is printed, so a failed load writes nothing to out. An
    // exception during printing can still follow lines already written, with status 1.
    LoadFromFile(*file, args[0]);
    if (args.size() == 1) {
      PrintTree(out, file.get(), 0);
    } else {
      TNVObj* found = nullptr;
      // PrintFields dereferences the record, so it runs only when FindObj reports success and has
      // also set the pointer.
      if (FindObj(*file, args[1], 0, found) && found) {
        PrintFields(out, found);
      } else {
        std::fprintf(err, "nvfshow: no record matches the path %s\n", MessageLine(args[1]).c_str());
        status = 1;
      }
    }
  } catch (const Exception& e) {
    std::fprintf(err, "nvfshow: %s\n", MessageLine(e.Message()).c_str());
    status = 1;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so this handler must stay ahead of the general
    // one to give its own message.
    std::fprintf(err, "nvfshow: Out of memory\n");
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(err, "nvfshow: %s\n", MessageLine(e.what()).c_str());
    status = 1;
  }
  std::fflush(out);
  std::fflush(err);
  return status;
}

}  // namespace nv
