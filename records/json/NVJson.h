// The JSON form of a data file: every record with its header values, its
// stored fields and its data part, so that a binary file written from it is
// byte for byte the file it was made from.
//
//   {
//     "format": "nvf-json",
//     "version": 1,
//     "records": [
//       {
//         "type": "NVA",
//         "name": "",
//         "tag": 0,
//         "flags": "0x01B60002",
//         "options": 0,
//         "createTime": 45370.4375,
//         "changeTime": 45370.4375,
//         "fields": { "SampleName": "Std 1", ... },
//         "children": [ ... ]
//       }
//     ]
//   }
//
// Beside those a record may carry "ownFlags" (the word that option records
// publish as their Flags), "dataLen" (the DataLen a record without a data part
// keeps, when not 0) and "data" (raw bytes, base64). "created" and "changed"
// give the times as readable dates; they are never read back. Texts are the
// records' windows-1252 bytes as Unicode; numbers are exact (see NVJsonText.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/io/NVTreeIO.h"

namespace nv {

// A fault in a JSON document. The message names the place: the JSON pointer
// of the value, the record path and field, or for a syntax error the line and
// column; Place() has the line and the record path too.
NV_EXCEPTION_CLASS(EJsonError, Exception)

inline constexpr const char* kJsonFormatName = "nvf-json";
inline constexpr int kJsonFormatVersion = 1;

// The layout of a written document: a member a line, indented by two blanks
// a level, or compact: no white space between the tokens (smaller, faster
// to write and read; the same values).
enum class TJsonLayout { Indented, Compact };

// Writes root's tree (a file object: its children; any other record: the
// record and everything below it) as one JSON document.
void SaveJson(TNVObj& root, TStream& out, TJsonLayout layout = TJsonLayout::Indented);

// nvf export: LoadTree(root, in, inForm) then SaveJson(root, out, layout),
// with the same bytes and errors, but record by record: each record is
// written as soon as it is read and then let go, so memory stays small
// whatever the size of the file. Where record by record cannot follow the
// tree (see NVConvert.h), or the file has no record to write, in and out go
// back to where they were and the export goes through the tree; noRecords
// is then called before the document is written where root holds no
// records. in and out must be able to seek back; out ends where the
// document ends. root is an empty file object. throughTree tells whether
// the export went through the tree.
void ExportJson(TNVObj& root, TStream& in, TNVForm inForm, TStream& out, TJsonLayout layout = TJsonLayout::Indented,
                const std::function<void()>& noRecords = {}, bool* throughTree = nullptr);

// Empties root and reads the records of a JSON document into it. Every fault
// raises EJsonError; the records read before it stay in the tree. A leading
// UTF-8 byte-order mark is no part of the document. With warnings, what is
// no fault but was likely not meant is added there, each with its place as a
// fault names it: a readable "created" or "changed" that disagrees with the
// time it stands for (only the time is read).
void LoadJson(TNVObj& root, std::string_view text, std::vector<std::string>* warnings = nullptr);
// LoadJson of the rest of the stream.
void LoadJsonStream(TNVObj& root, TStream& in, std::vector<std::string>* warnings = nullptr);
// LoadJson of the named file (Place().File names it in an error); the
// document is read once into the parser's buffer.
void LoadJsonFile(TNVObj& root, const std::string& name, std::vector<std::string>* warnings = nullptr);

class TNVRecordSink;
// Reads the document from in's position below root (a file object) record
// by record, each record handed to sink as the readers of the other forms
// hand it (records/io calls it for TNVForm::Json); sink.CannotFollow where
// what the document gives is known only once it is read whole.
void ReadJsonRecords(TNVObj& root, TStream& in, TNVRecordSink& sink);

// nvf import: LoadJson of in's rest then SaveTree(root, out, outForm) (the
// binary form, or the text form), with the same bytes, errors and warnings,
// but record by record: each
// record is written as soon as it is read and then let go, raw data decoded
// in pieces, so memory stays small whatever the size of the document. Where
// the document's order (a record's data or children before its other keys,
// "records" before "format") or a fault needs the whole document to tell
// what reading it gives, in and out go back to where they were and the
// whole document is read. in must be able to seek (the end is looked at
// first), and so must out. readWhole tells whether the whole document was
// read.
// Into the text form, check (where given) is shown each record as it is
// written (see Convert).
class TAscCarryCheck;
void ImportJson(TNVObj& root, TStream& in, TStream& out, std::vector<std::string>* warnings = nullptr,
                bool* readWhole = nullptr, TNVForm outForm = TNVForm::Binary, TAscCarryCheck* check = nullptr);
// ImportJson of the named file (Place().File names it in an error of the
// document).
void ImportJsonFile(TNVObj& root, const std::string& name, TStream& out,
                    std::vector<std::string>* warnings = nullptr);

}  // namespace nv
