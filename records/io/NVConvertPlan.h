// The plan of a batch conversion, shared by nvf convert and the Python
// module's nvf.dask.convert: where each output goes and which files are not
// converted at all because converting them would lose or clobber a file.
//
//   std::vector<TConversion> list = ...;   // Source, Below, From, To
//   for (auto& c : list) c.Dest = ConversionOutput(c.Source, c.Below, c.To, outDir);
//   PlanConversions(list, "", {"--from", "--from says which form to convert"});
//   // list[i].Refusal, when not empty, says why i is not converted
//
// Forms are named as the programs name them: "nvf", "asc", "json".
#pragma once

#include <string>
#include <vector>

namespace nv {

struct TConversion {
  std::string Source;  // the path as found
  std::string Below;   // its path below the folder it was found in, or its file name
  std::string From;    // the source's form
  std::string To;      // the form it becomes
  std::string Dest;    // the output path
  std::string Refusal; // empty while the file is to be converted; else why not
};

// How the caller's option for "only sources of this form" is named in the
// refusals: "--from" and its hint for the command line.
struct TPlanWords {
  std::string FromOption;  // "--from": "is not asc (--from asc)"
  std::string FromHint;    // "--from says which form to convert"
};

// The extension an output of form gets: ".NVF", ".ASC" or ".json".
std::string ConversionExtension(const std::string& form);

// The form a source of form from becomes when none is asked for: the other
// one of nvf and asc; json into nvf.
std::string DefaultConversionForm(const std::string& from);

// Beside the source, or in outDir at the source's place below its folder.
std::string ConversionOutput(const std::string& source, const std::string& below, const std::string& to,
                             const std::string& outDir);

// A key that is the same for two names of one file as far as the names
// tell: absolute, normalized, letter case ignored (a folder on a file system
// that ignores case holds only one of a.NVF and a.nvf).
std::string FileKey(const std::string& path);

// Sets Refusal of every file that may not be converted, before anything is
// written: a source of the form it would become, one not of the form only
// (when only is not empty), two sources of one output (both), a source
// whose output is another source of the list (both). Files refused already
// stay so and do not count as sources.
void PlanConversions(std::vector<TConversion>& list, const std::string& only, const TPlanWords& words);
// The part of the plan for outputs alone: sources (not refused yet) that
// share one output are all refused ("its output X would also be the output
// of ...").
void RefuseSharedOutputs(std::vector<TConversion>& list);

// With update: true when dest exists and is not older than source (up to
// date), so the conversion is skipped; why then says so ("not converted:
// DEST is up to date").
bool OutputIsNewer(const std::string& source, const std::string& dest, std::string& why);

}  // namespace nv
