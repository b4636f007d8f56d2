// Load and save of whole files through memory, and the properties that the
// fuzz targets and the mutation test check on every input.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"

namespace nvfuzz {

// Sets what the loaders depend on besides their input: the decimal point
// and a fixed clock (records created without a time get the same one).
void InitEnvironment();

// Loads a whole file from bytes through the library's LoadTree (ASC text
// when text is true, binary otherwise). Errors of the load propagate.
std::unique_ptr<nv::TNVFObj> LoadFromMemory(const std::string& bytes, bool text);
// Saves a file object into memory through the library's SaveTree.
std::string SaveToMemory(nv::TNVFObj& file, bool text);
// Load in one form, save in the other (or the same) form.
std::string Convert(const std::string& bytes, bool textIn, bool textOut);

// True for the errors the system raises on bad input: the record layer's,
// the stream layer's, the conversion and naming errors and the codec's.
bool IsOwnError(const std::exception_ptr& e);
// The class name and message of an error, for fault reports.
std::string Describe(const std::exception_ptr& e);

// True for a property that the text form writes on several lines.
bool IsMultiLineField(nv::TNVObj& r, int index);
// False when a text value in the tree is one the text form cannot give back:
// a line break in a single-line value, a multi-line value that ends in a line
// break (CR or LF; each pass through the text drops one), " begin" in a value
// or a value line that is "end" (the reader takes those lines as block lines).
bool TextReadsBack(nv::TNVObj& r);

// Outcome of one property check.
struct TCheck {
  bool Loaded = false;  // the input itself loaded
  std::string Fault;    // empty when every property held
};

// Binary: when the input loads, its save B1 loads again and saves to B1.
TCheck CheckBinary(const std::string& bytes);
// ASC: when the input loads (and its texts read back, TextReadsBack), its
// written text T1 is a fixed point: when T1 loads, writing it again gives T1.
TCheck CheckAsc(const std::string& bytes);
// Conversion: NVF -> ASC and ASC -> NVF of the input. Record by record gives
// the tree's bytes where it goes through and fails only where the tree does;
// Convert gives the tree's bytes or error; the table rows read record by
// record are the tree's, or its error;
// a binary written from a loaded text loads and saves to the same bytes.
TCheck CheckConvert(const std::string& bytes);

}  // namespace nvfuzz
