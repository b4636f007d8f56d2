// Reading JSON that is wrong: every fault raises EJsonError, and its message
// names the place (line and column, JSON pointer, record path and field).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/JsonCheck.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/types/NVAObju.h"
#include "records/types/NVPRObju.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

// NVA "Std 1" > NVM > NVP > NVPR "Gly", "Ala", "Val", and raw data NVAD
// beside the NVM, as JSON.
const std::string& Base() {
  // Built on the first call and shared from then on, so the edits start from identical text. The
  // clock stands at 2024-03-19 10:30 while the records are made: 10.5 of 24 hours is 0.4375, hence
  // the createTime 45370.4375 that the cases search for. A change to this tree or to the writer's
  // layout moves the line and column numbers the tests expect.
  static const std::string text = [] {
    nvtest::FixedClock clock(2024, 3, 19, 10, 30, 0);
    std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
    auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    a->SetSampleName("Std 1");
    TNVObj* peaks = a->CreateChild(NVMID)->CreateChild(NVPID);
    // The order fixes the indexes: Gly is 0, Ala is 1 and Val is 2. The third occurrence of a key
    // that only peaks have is therefore Val's.
    for (const char* name : {"Gly", "Ala", "Val"})
      static_cast<TNVPRObj*>(peaks->CreateChild(NVPRID))->SetPeakName(name);
    // Made after the NVM, it becomes the second child of the NVA. Nothing is written to it, so its
    // data stands in the text as an empty string, which the data cases replace.
    a->CreateChild(MakeRecID("NVAD"));
    return nvfuzz::SaveJsonToMemory(*f);
  }();
  return text;
}

// The base text with the n-th (from 1) occurrence of what replaced.
std::string Edit(const std::string& what, const std::string& with, int n = 1) {
  std::string s = Base();
  size_t at = std::string::npos;
  for (int i = 0; i < n; ++i) {
    // The first search starts at 0 and later ones start one past the previous hit, so the n-th
    // round stops at the n-th occurrence.
    at = s.find(what, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) {
      // The failure is recorded without stopping the test, and the text goes back unedited. A case
      // whose search text no longer matches the writer's output is thus reported here, ahead of
      // the mismatch that follows from it.
      ADD_FAILURE() << "no " << n << ". occurrence of " << what;
      return s;
    }
  }
  return s.replace(at, what.size(), with);
}

// The EJsonError that reading text raises; fails the test when there is none.
EJsonError ReadError(const std::string& text) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  try {
    LoadJson(*f, text);
  } catch (const EJsonError& e) {
    // The error is copied out of the handler so that the caller can look at both message and
    // place. An exception of another type is not caught here and fails the test by itself.
    return e;
  }
  ADD_FAILURE() << "the read did not fail";
  // An empty error lets the caller go on; its comparisons then fail too, on an empty message.
  return EJsonError("");
}

// The pointer goes from the NVA through the NVM to the NVP and ends before a peak's index, so
// kPeaks + "1/fields" means the fields of Ala.
const std::string kPeaks = "/records/0/children/0/children/0/children/";
// The path of the first peak as it stands. Later siblings of the same type get a number, so the
// cases append " #2" or " #3"; the first one has none.
const std::string kPeaksPath = "record NVA \"Std 1\" > NVM > NVP > NVPR";
const std::string kData = "/records/0/children/1";

// One faulty document and the pieces its message must contain. The pieces are searched for one by
// one, so neither their order nor the text between them is checked here.
struct TCase {
  const char* Name;
  std::string Text;
  std::vector<std::string> Expected;  // parts of the message
};

std::vector<TCase> Cases() {
  // The last field of a peak and the brace that closes its fields, with the writer's indent.
  // Replacing it lets a case add a member to the peak after its fields; the first match is in Gly,
  // index 0.
  const std::string peakEnd = "\"DataName\": \"\"\n                  }";
  // A valid document without records. Dropping its last three characters, the empty array and the
  // closing brace, and adding "{}}" turns the records into an object.
  const std::string doc = "{\"format\": \"nvf-json\", \"version\": 1, \"records\": []}";
  return {
      // Syntax, with line and column.
      {"missing comma", Edit("\"tag\": 0,", "\"tag\": 0"), {"line 9, column 7, /records/0", "syntax error"}},
      {"bad literal", Edit("false", "fals"), {"line 21, column 32", "/records/0/fields/CalibrationStandard", "syntax error"}},
      {"bad number", Edit("\"tag\": 0", "\"tag\": -"), {"line 8, column 14, /records/0/tag", "syntax error: \"-\" is no number"}},
      {"leading zero", Edit("\"tag\": 0", "\"tag\": 01"), {"/records/0/tag", "syntax error: \"01\" is no number"}},
      {"unclosed document", Base().substr(0, Base().size() - 3), {"syntax error"}},
      {"empty text", "", {"syntax error"}},
      {"no UTF-8", Edit("Std 1", "Std \xB5"), {"syntax error"}},
      {"text after the document", Base() + "{}", {"JSON line 197, column 1: text after the end of the document"}},
      {"document not an object", "[]", {"line 1, column 1: the document is an array, not an object"}},
      // The document's keys.
      {"no format", "{\"version\": 1, \"records\": []}", {"JSON: missing key \"format\""}},
      {"unknown format", Edit("nvf-json", "nvf-xml"), {"/format: unknown format \"nvf-xml\", expected \"nvf-json\""}},
      {"unknown version", Edit("\"version\": 1", "\"version\": 2"), {"/version: unknown version 2, expected 1"}},
      {"unknown key", Edit("\"version\": 1", "\"version\": 1, \"extra\": 0"), {"/extra: unknown key \"extra\""}},
      {"records not an array", doc.substr(0, doc.size() - 3) + "{}}", {"/records: expected an array of records, found an object"}},
      // The records' keys and header values.
      {"unknown type", Edit("\"type\": \"NVPR\"", "\"type\": \"NVXX\""),
       {kPeaks + "0/type", "(record NVA \"Std 1\" > NVM > NVP)", "unknown record type \"NVXX\""}},
      {"type too long", Edit("\"type\": \"NVM\"", "\"type\": \"NVMXX\""), {"unknown record type \"NVMXX\""}},
      {"missing type", Edit("\"type\": \"NVM\",", ""), {"/records/0/children/0", "missing key \"type\""}},
      {"unknown record key", Edit("\"tag\": 0,", "\"tagg\": 0,"), {"/records/0/tagg: unknown key \"tagg\""}},
      {"key twice", Edit("\"tag\": 0,", "\"tag\": 0, \"tag\": 0,"), {"/records/0/tag: key \"tag\" appears twice"}},
      {"record not an object", Edit("\"records\": [", "\"records\": [1, "), {"/records/0: expected a record object, found a number"}},
      {"flags no hex", Edit("\"0x01B60002\"", "\"0x1G\""), {"/records/0/flags: \"0x1G\" is no hex word"}},
      {"flags a number", Edit("\"0x01B60002\"", "28704770"), {"/records/0/flags: expected a text, found a number"}},
      {"tag out of range", Edit("\"tag\": 0", "\"tag\": 2147483648"), {"/records/0/tag: 2147483648 is out of range for tag"}},
      {"time out of range", Edit("\"createTime\": 45370.4375", "\"createTime\": 1e309"), {"/records/0/createTime: 1e309 is out of range for Double"}},
      {"time bad text", Edit("\"createTime\": 45370.4375", "\"createTime\": \"NaN(0x7FF0000000000000)\""),
       {"/records/0/createTime: \"NaN(0x7FF0000000000000)\" is no number"}},
      {"invalid name", Edit("\"name\": \"\"", "\"name\": \"1 a\""), {"/records/0/name (record NVA): ''1 a'' is not a valid component name"}},
      {"own flags on another type", Edit("\"tag\": 0,", "\"tag\": 0, \"ownFlags\": \"0x1\","), {"/records/0/ownFlags", "a record of type NVA has no own flags"}},
      {"dataLen with a data part", Edit("\"tag\": 0,", "\"tag\": 0, \"dataLen\": 5,"), {"/records/0/dataLen", "dataLen is kept only for a record without a data part"}},
      // Children and data where the data part has no room for them.
      {"child under raw data", Edit("\"data\": \"\"", "\"children\": []"),
       {kData + "/children", "children under a record whose data part cannot hold records (raw data)"}},
      {"child under no data part", Edit(peakEnd, "\"DataName\": \"\"}, \"children\": []\n"),
       {kPeaks + "0/children", "(no data part)"}},
      {"data under no data part", Edit(peakEnd, "\"DataName\": \"\"}, \"data\": \"\"\n"),
       {kPeaks + "0/data", "raw data under a record whose data part is not raw (it has none)"}},
      {"data under records", Edit("\"fields\": {},", "\"fields\": {}, \"data\": \"\","), {"/data", "(it holds records)"}},
      {"invalid base64", Edit("\"data\": \"\"", "\"data\": \"QUJD!A==\""), {kData + "/data", "invalid base64 at character 5 of the data"}},
      {"base64 cut short", Edit("\"data\": \"\"", "\"data\": \"QUJDRA=\""), {"invalid base64 at character 5"}},
      {"base64 loose bits", Edit("\"data\": \"\"", "\"data\": \"QR==\""), {"invalid base64 at character 2"}},
      {"data not a text", Edit("\"data\": \"\"", "\"data\": [1]"), {kData + "/data (record NVA \"Std 1\" > NVAD): expected a text, found an array"}},
      // Fields.
      {"unknown field", Edit("\"PeakName\"", "\"PeakNam\""),
       {kPeaks + "0/fields/PeakNam", "(" + kPeaksPath + ")", "unknown field \"PeakNam\" of type NVPR"}},
      {"common property as a field", Edit("\"PeakName\"", "\"Tag\""), {"unknown field \"Tag\" of type NVPR"}},
      {"missing field", Edit("\"PeakName\": \"Ala\",", "", 1), {kPeaks + "1/fields", kPeaksPath + " #2", "missing field \"PeakName\""}},
      {"field twice", Edit("\"PeakName\": \"Ala\",", "\"PeakName\": \"Ala\", \"PeakName\": \"Ala\","),
       {kPeaks + "1/fields/PeakName", "field PeakName", "field \"PeakName\" appears twice"}},
      {"fields not an object", Edit("\"fields\": {},", "\"fields\": [],"), {"/fields (record NVA \"Std 1\" > NVM > NVP): expected an object of fields, found an array"}},
      {"integer as text", Edit("\"Index1\": 0", "\"Index1\": \"0\"", 3),
       {kPeaks + "2/fields/Index1", kPeaksPath + " #3, field Index1", "expected an integer, found a text"}},
      {"integer too large", Edit("\"Index1\": 0", "\"Index1\": 2147483648"), {"field Index1", "2147483648 is out of range for Integer (-2147483648 to 2147483647)"}},
      {"integer too small", Edit("\"Index1\": 0", "\"Index1\": -2147483649"), {"-2147483649 is out of range for Integer"}},
      {"integer past 64 bits", Edit("\"Index1\": 0", "\"Index1\": 99999999999999999999"), {"99999999999999999999 is out of range for Integer"}},
      {"integer with a fraction", Edit("\"Index1\": 0", "\"Index1\": 1.5"), {"field Index1", "expected an integer, found 1.5"}},
      {"integer with an exponent", Edit("\"Index1\": 0", "\"Index1\": 1e3"), {"expected an integer, found 1e3"}},
      {"ordinal too large", Edit("\"InternalStandard\": false", "\"InternalStandard\": 256"), {"field InternalStandard", "256 is out of range for an ordinal (0 to 255)"}},
      {"ordinal negative", Edit("\"InternalStandard\": false", "\"InternalStandard\": -1"), {"-1 is out of range for an ordinal"}},
      {"boolean as text", Edit("\"InternalStandard\": false", "\"InternalStandard\": \"False\""), {"expected true, false or an ordinal, found a text"}},
      {"single overflow", Edit("\"Y1\": 0", "\"Y1\": 3.4028236e38"), {"field Y1", "3.4028236e38 is out of range for Single"}},
      {"single as null", Edit("\"Y1\": 0", "\"Y1\": null"), {"field Y1", "expected a number, found null"}},
      {"single bad text", Edit("\"Y1\": 0", "\"Y1\": \"nan\""), {"\"nan\" is no number"}},
      // A value the record would not keep as written, named like any refused value.
      {"single NaN the field does not keep", Edit("\"Height\": 0", "\"Height\": \"NaN\""),
       {kPeaks + "0/fields/Height", "field Height", "\"NaN\" is a value the field does not keep: it would stay 0"}},
      {"single NaN payload", Edit("\"Height\": 0", "\"Height\": \"NaN(0x7FA00001)\"", 2),
       {kPeaks + "1/fields/Height", "\"NaN(0x7FA00001)\" is a value the field does not keep"}},
      {"single -0 where the field holds 0", Edit("\"Height\": 0", "\"Height\": -0"),
       {"line ", kPeaks + "0/fields/Height", "-0 is a value the field does not keep: it would stay 0"}},
      // A fault of a record's fields names the record alike whichever the
      // fault (a NaN was once named by the sample's name, a value out of
      // range without it).
      {"sample NaN", Edit("\"Amount\": 0", "\"Amount\": \"NaN\""),
       {"/records/0/fields/Amount (record NVA, field Amount): \"NaN\" is a value the field does not keep"}},
      {"sample out of range", Edit("\"Amount\": 0", "\"Amount\": 1e60"),
       {"/records/0/fields/Amount (record NVA, field Amount): 1e60 is out of range for Single"}},
      {"peak NaN", Edit("\"Height\": 0", "\"Height\": \"NaN\"", 2), {"(" + kPeaksPath + " #2, field Height)"}},
      {"single underflow", Edit("\"Height\": 0", "\"Height\": 1e-50"), {"field Height", "1e-50 is out of range for Single"}},
      {"single underflow, negative", Edit("\"Height\": 0", "\"Height\": -1e-46"), {"-1e-46 is out of range for Single"}},
      {"time underflow", Edit("\"createTime\": 45370.4375", "\"createTime\": 1e-400"),
       {"/records/0/createTime: 1e-400 is out of range for Double"}},
      {"single NaN text of a double", Edit("\"Y1\": 0", "\"Y1\": \"NaN(0x7FF8000000000001)\""), {"is no number"}},
      {"short text too long", Edit("\"GroupName\": \"\"", "\"GroupName\": \"ABCDEFGHIJKLM\""),
       {kPeaks + "0/fields/GroupName", "field GroupName", "a text of 13 characters is longer than the field's 12"}},
      {"character without a byte", Edit("\"PeakName\": \"Gly\"", "\"PeakName\": \"G\\u4e2dly\""),
       {"field PeakName", "the text has U+4E2D (character 2), which windows-1252 has no byte for"}},
      {"C1 control without a byte", Edit("\"PeakName\": \"Gly\"", "\"PeakName\": \"\\u0080\""), {"U+0080", "no byte"}},
      {"emoji", Edit("\"PeakName\": \"Gly\"", "\"PeakName\": \"\xF0\x9F\x98\x80\""), {"U+1F600"}},
      {"lone surrogate", Edit("\"PeakName\": \"Gly\"", "\"PeakName\": \"\\ud800\""), {kPeaks + "0/fields/PeakName", "syntax error"}},
  };
}

// Records nested depth levels deep (NVA in NVA: any type goes under a
// record whose data part holds records).
std::string Nested(int depth) {
  std::string head = "{\"format\": \"nvf-json\", \"version\": 1, \"records\": [";
  // The search includes the line break and indent that the writer puts before the type, so the
  // text kept starts at the opening brace of the NVA.
  std::string rec = Base().substr(Base().find("{\n      \"type\": \"NVA\""));
  // The cut at the first children key keeps the header keys and the fields and leaves the children
  // array open, ready to take the next record.
  rec = rec.substr(0, rec.find("\"children\": [")) + "\"children\": [";
  std::string s = head;
  // Each copy lands in the open children array of the one before. With depth 2 the text is head,
  // record, record, then "]}" twice for the records and once more for the document.
  for (int i = 0; i < depth; ++i) s += rec;
  for (int i = 0; i < depth; ++i) s += "]}";
  return s + "]}";
}

}  // namespace

TEST(NVJsonErrors, EachFaultNamesItsPlace) {
  for (const TCase& c : Cases()) {
    EJsonError e = ReadError(c.Text);
    // The parts are expected, not asserted, so a message that lacks several of them lists each one
    // in a single run.
    for (const std::string& part : c.Expected)
      EXPECT_NE(e.Message().find(part), std::string::npos) << c.Name << ": " << e.Message() << "\n  lacks: " << part;
  }
}

TEST(NVJsonErrors, PlaceHoldsLineAndRecordPath) {
  // The third Index1 belongs to Val. A value of the wrong kind is valid JSON, so this fault comes
  // from reading the field and not from the parser.
  EJsonError e = ReadError(Edit("\"Index1\": 0", "\"Index1\": true", 3));
  EXPECT_EQ(e.Place().RecordPath, "NVA \"Std 1\" > NVM > NVP > NVPR #3");
  // The line refers to the layout of Base. The column in the message is that of the value: 20
  // spaces of indent and the 10 characters of the key, colon and space come first, which makes 31.
  EXPECT_EQ(e.Place().Line, 152);
  EXPECT_EQ(e.Message(),
            "JSON line 152, column 31, " + kPeaks + "2/fields/Index1 (" + kPeaksPath +
                " #3, field Index1): expected an integer, found true or false");
}

TEST(NVJsonErrors, NestingBeyondTheLimit) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  // A depth of exactly kMaxNesting must still load; an exception here would fail the test. One
  // level more is refused, which pins the limit from both sides.
  LoadJson(*f, Nested(kMaxNesting));
  EJsonError e = ReadError(Nested(kMaxNesting + 1));
  EXPECT_NE(e.Message().find("records nest deeper than 64 levels"), std::string::npos) << e.Message();
}

TEST(NVJsonErrors, RecordsBeforeTheFaultStay) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  // The fault sits in the third peak, when the NVA has already been added to the file object. A
  // caller that catches the error is left with a partly filled tree.
  EXPECT_THROW(LoadJson(*f, Edit("\"Index1\": 0", "\"Index1\": true", 3)), EJsonError);
  ASSERT_EQ(f->GetChildCount(), 1);
  // A new read starts from an empty file object.
  LoadJson(*f, Base());
  // A count of 2 would mean that the records of the failed read were still there.
  EXPECT_EQ(f->GetChildCount(), 1);
  // No clock is fixed at this point, so equality also shows that the times come from the document
  // and not from the moment of reading.
  EXPECT_EQ(nvfuzz::SaveJsonToMemory(*f), Base());
}

TEST(NVJsonErrors, ByteOrderMarkIsNoPartOfTheDocument) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  // The three bytes of the UTF-8 mark are skipped, and the save does not write them back.
  LoadJson(*f, "\xEF\xBB\xBF" + Base());
  EXPECT_EQ(nvfuzz::SaveJsonToMemory(*f), Base());
  // Only at the start, and only once.
  EJsonError e = ReadError("\xEF\xBB\xBF\xEF\xBB\xBF" + Base());
  EXPECT_NE(e.Message().find("line 1, column 4"), std::string::npos) << e.Message();
}

TEST(NVJsonErrors, DocumentCutShortNamesWhereItEnds) {
  const std::string& base = Base();
  struct {
    const char* Name;
    size_t Keep;  // bytes kept
  } const cases[] = {
      {"inside the records", base.find("\"PeakName\"")},
      {"inside a text", base.find("Gly") + 1},
      {"before the last brace", base.rfind('}')},
  };
  // The expected place is worked out from the cut text itself, so these cases do not depend on
  // fixed line numbers.
  for (const auto& c : cases) {
    std::string cut = base.substr(0, c.Keep);
    EJsonError e = ReadError(cut);
    int64_t lines = std::count(cut.begin(), cut.end(), '\n');
    // Trailing spaces and line breaks do not count: the document ends at its last other character.
    // There is one in each cut, as the text starts with a brace.
    size_t end = cut.find_last_not_of(" \n");
    // Line breaks up to that character are counted, and one is added because lines start at 1.
    int64_t endLine = std::count(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(end + 1), '\n') + 1;
    // The column is the one just after the last character. If that is the fourth on its line, end
    // + 1 less the line's start gives 4, and adding 1 gives 5. On the first line rfind finds
    // nothing, and npos + 1 wraps to 0, the right start.
    int64_t column = static_cast<int64_t>(end + 1 - (cut.rfind('\n', end) + 1)) + 1;
    EXPECT_NE(e.Message().find("line " + std::to_string(endLine) + ", column " + std::to_string(column)), std::string::npos)
        << c.Name << " (" << lines << " lines): " << e.Message();
    // An unexpected end must not be told as a fault at the start of the document.
    EXPECT_EQ(e.Message().find("line 1, column 1"), std::string::npos) << c.Name << ": " << e.Message();
  }
}

TEST(NVJsonErrors, InvalidUtf8NamesItsPlace) {
  struct {
    const char* Name;
    // Each text starts with the four characters "Std ", so the offending byte is at offset 4; the
    // column computed below relies on that.
    std::string Bad;
    // The byte the message names is the first of the broken sequence, so a character cut after E2
    // 82 is told as 0xE2 and not as 0x82.
    const char* Byte;
  } const cases[] = {
      {"a windows-1252 letter", "Std \xB5", "0xB5"},
      {"a cut character", "Std \xE2\x82", "0xE2"},
      {"an overlong slash", "Std \xC0\xAF", "0xC0"},
      {"a surrogate", "Std \xED\xA0\x80", "0xED"},
  };
  for (const auto& c : cases) {
    std::string text = Edit("Std 1", c.Bad);
    size_t at = text.find(c.Bad) + 4;
    int64_t line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
    // Both numbers count bytes from the start of the line. rfind gives the line break before the
    // bad byte, and the two additions step past it and make the column start at 1.
    int64_t column = static_cast<int64_t>(at - (text.rfind('\n', at) + 1)) + 1;
    EJsonError e = ReadError(text);
    EXPECT_NE(e.Message().find("JSON line " + std::to_string(line) + ", column " + std::to_string(column) +
                               ", /records/0/fields/SampleName: syntax error: the text is no valid UTF-8 (byte " + c.Byte +
                               ")"),
              std::string::npos)
        << c.Name << ": " << e.Message();
    EXPECT_EQ(e.Place().Line, line) << c.Name;
  }
}

TEST(NVJsonErrors, ReadableTimeThatDisagreesIsAWarning) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  std::vector<std::string> warnings;
  // The list of warnings is optional. With the unedited text it must stay empty, so both warnings
  // found later come from the edits.
  LoadJson(*f, Base(), &warnings);
  EXPECT_TRUE(warnings.empty());
  // Edited: a later day in the first "created", another hour in the second
  // "changed". The times count; each edit is named with its place.
  std::string text = Edit("\"created\": \"2024-03-19", "\"created\": \"2024-03-20");
  // The inner search finds the first record's "changed" key, and the outer one starts one
  // character past it, which leads to the next record, the NVM.
  size_t second = text.find("\"changed\": \"2024-03-19T10", text.find("\"changed\"") + 1);
  ASSERT_NE(second, std::string::npos);
  // The new text has the same length, and only the hour differs: 11 instead of 10.
  text.replace(second, std::strlen("\"changed\": \"2024-03-19T10"), "\"changed\": \"2024-03-19T11");
  LoadJson(*f, text, &warnings);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("/records/0/created (record NVA \"Std 1\"): \"2024-03-20T10:30:00.000\" disagrees with "
                             "createTime 45370.4375 (2024-03-19T10:30:00.000); only createTime is read"),
            std::string::npos)
      << warnings[0];
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(warnings[0].rfind("JSON line ", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[1].find("/changed (record NVA \"Std 1\" > NVM): \"2024-03-19T11:30:00.000\" disagrees with changeTime"),
            std::string::npos)
      << warnings[1];
  // The save derives the readable times from the numeric ones, so the edits vanish and the base
  // text comes back.
  EXPECT_EQ(nvfuzz::SaveJsonToMemory(*f), Base());
  // Without a list to take them, the read is the same.
  LoadJson(*f, text);
  EXPECT_EQ(nvfuzz::SaveJsonToMemory(*f), Base());
}

// ---- nvf import record by record --------------------------------------------------

namespace {

// What reading a document gives: the binary file, or the error; and the
// warnings.
struct TOutcome {
  // A read fills either Bytes or Error. Bytes is set only after the work has succeeded, so output
  // written before a fault is not compared.
  std::string Bytes, Error, Path;
  // Stays 0 when there was no error, or when the error names no line.
  int32_t Line = 0;
  std::vector<std::string> Warnings;
  bool RecordByRecord = false;
};

// The reference result: the document is read into a tree in one go, then the tree is saved in
// binary form.
TOutcome Whole(const std::string& text) {
  TOutcome o;
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  try {
    LoadJson(*f, text, &o.Warnings);
    TMemoryStream out;
    SaveTree(*f, out, TNVForm::Binary);
    o.Bytes = out.ToString();
  } catch (const EJsonError& e) {
    o.Error = e.Message(), o.Path = e.Place().RecordPath, o.Line = e.Place().Line;
    // Warnings collected before the fault are dropped, here and in Imported, so two failing reads
    // compare equal however many each had gathered by then.
    o.Warnings.clear();
  }
  return o;
}

// The same outcome by way of ImportJson, which takes the document from one stream and writes the
// binary file to another without a separate save.
TOutcome Imported(const std::string& text) {
  TOutcome o;
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TMemoryStream in, out;
  in.LoadFromString(text);
  // Declared outside the try block because it is also read after an error. It starts as true, so a
  // throw before ImportJson has set it counts as reading the whole document.
  bool whole = true;
  try {
    ImportJson(*f, in, out, &o.Warnings, &whole);
    o.Bytes = out.ToString();
  } catch (const EJsonError& e) {
    o.Error = e.Message(), o.Path = e.Place().RecordPath, o.Line = e.Place().Line;
    o.Warnings.clear();
  }
  o.RecordByRecord = !whole;
  return o;
}

// ImportJson gives what LoadJson then the binary save give; where it went
// record by record is returned.
bool SameAsWhole(const std::string& name, const std::string& text) {
  TOutcome w = Whole(text), i = Imported(text);
  EXPECT_EQ(i.Error, w.Error) << name;
  EXPECT_EQ(i.Line, w.Line) << name;
  EXPECT_EQ(i.Path, w.Path) << name;
  // Testing the comparison for truth keeps a mismatch short: the name is printed and not two
  // binary files.
  EXPECT_TRUE(i.Bytes == w.Bytes) << name << ": other bytes";
  EXPECT_EQ(i.Warnings, w.Warnings) << name;
  return i.RecordByRecord;
}

}  // namespace

TEST(NVJsonImport, EveryFaultIsToldAsReadingTheWholeDocumentTellsIt) {
  // The returned mode is ignored here: a fault may be told either way, as long as error, line,
  // path, bytes and warnings agree.
  for (const TCase& c : Cases()) SameAsWhole(c.Name, c.Text);
  // Faults the first look over the document finds come before any other,
  // wherever they stand, and in the parser's order among themselves.
  const std::string late = Edit("\"PeakName\": \"Val\"", "\"PeakName\": \"V\xB5l\"");
  // A tag of true is well-formed JSON but wrong for the record. Joined with a later syntax fault,
  // it shows which of the two is told first.
  const std::string early = Edit("\"tag\": 0", "\"tag\": true");
  struct {
    const char* Name;
    std::string Text;
  } const more[] = {
      {"bad UTF-8 after a fault", early.substr(0, early.rfind("Val")) + "V\xB5l" + early.substr(early.rfind("Val") + 3)},
      {"bad UTF-8 late", late},
      {"control character in a text", Edit("\"PeakName\": \"Val\"", "\"PeakName\": \"V\x01l\"")},
      {"control character and bad UTF-8", Edit("Std 1", "Std \xB5").replace(Edit("Std 1", "Std \xB5").find("Val"), 3, "V\x02l")},
      {"unclosed text and bad UTF-8", Edit("Std 1", "Std \xB5").substr(0, Base().find("Val") + 1)},
      {"cut short after a fault", early.substr(0, early.find("\"PeakName\": \"Ala\""))},
      {"a record's children before its fields", Edit("\"fields\": {},", "").replace(Edit("\"fields\": {},", "").find("\"children\": ["), 0, "\"x\": 1, ")},
      {"records before the format", "{\"records\": [], \"format\": \"nvf-json\", \"version\": 1}"},
      {"records before a wrong format", "{\"records\": [], \"format\": \"nvf-xml\", \"version\": 1}"},
      {"byte-order mark", "\xEF\xBB\xBF" + Base()},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + Base()},
      {"an escape in a key", Edit("\"tag\"", "\"t\\u0061g\"")},
      {"an escape in the data", Edit("\"data\": \"\"", "\"data\": \"QUJD\\u0052A==\"")},
      {"data before the fields", Edit("\"data\": \"\"", "\"data\": \"QUJD\", \"tag\": 1")},
      {"a fault and a brace too many", early + "}"},
      {"a fault and a member after the records", early.substr(0, early.rfind('}')) + ", \"x\": 1}"},
      {"text after the document and a fault", early + "{}"},
      {"empty", ""},
      {"white space", " \n "},
      {"too deep", Nested(kMaxNesting + 1)},
      {"deep", Nested(kMaxNesting)},
  };
  for (const auto& c : more) SameAsWhole(c.Name, c.Text);
  // The timestamps edited, as warnings.
  EXPECT_TRUE(SameAsWhole("warnings", Edit("\"created\": \"2024-03-19", "\"created\": \"2024-03-20")));
  // For these texts the mode counts too: a fault inside a record must be told without falling back
  // to the whole document.
  EXPECT_TRUE(SameAsWhole("a record's fault", early));
  EXPECT_TRUE(SameAsWhole("unknown field", Edit("\"PeakName\"", "\"PeakNam\"", 3)));
}

TEST(NVJsonImport, DocumentCutShortAnywhereIsToldWhereItEnds) {
  const std::string& base = Base();
  // At every record's start and end, and at a step through everything else.
  std::vector<size_t> cuts;
  // The first cut is at 0 and gives an empty document. The later ones stop just before an opening
  // brace that ends its line.
  for (size_t at = base.find('{'); at != std::string::npos; at = base.find("{\n", at + 1)) cuts.push_back(at);
  // Three cuts per closing brace: before it, right after it, and one character further on, past
  // the comma or line break that may follow.
  for (size_t at = base.find('}'); at != std::string::npos; at = base.find('}', at + 1)) {
    cuts.push_back(at);
    cuts.push_back(at + 1);
    cuts.push_back(at + 2);
  }
  // Steps of 97 bytes add cuts inside keys, numbers and texts that the brace positions miss.
  for (size_t at = 0; at < base.size(); at += 97) cuts.push_back(at);
  for (size_t keep : cuts) {
    std::string cut = base.substr(0, keep);
    TOutcome w = Whole(cut), i = Imported(cut);
    if (w.Error.empty()) continue;  // only white space cut off
    // A truncated document has to be refused in record-by-record mode as well, including the empty
    // one from the cut at 0.
    EXPECT_TRUE(i.RecordByRecord) << "cut after " << keep << " bytes: " << w.Error;
    EXPECT_EQ(i.Error, w.Error) << "cut after " << keep << " bytes";
    EXPECT_EQ(i.Line, w.Line) << keep;
  }
  // A cut short document that does not end in a brace is told without
  // reading all of it.
  std::string cut = base.substr(0, base.find("\"PeakName\": \"Ala\""));
  EXPECT_TRUE(Imported(cut).Error.find("the document ends here") != std::string::npos) << Imported(cut).Error;
}

TEST(NVJsonImport, GoesRecordByRecordAndGivesTheSameBytes) {
  EXPECT_TRUE(SameAsWhole("base", Base()));
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  LoadFromFile(*f, std::string(NV_SOURCE_DIR) + "/samples/sample.NVF");
  // The sample goes through the tree first, so the import sees it in the JSON writer's own layout.
  EXPECT_TRUE(SameAsWhole("sample", nvfuzz::SaveJsonToMemory(*f)));
  // Large raw data, in many pieces of base64, and keys in another order
  // than the writer's (the data and children still last).
  TNVObj* data = f->Children()[0]->CreateChild(MakeRecID("NVAD"));
  std::string bytes(300000, '\0');
  // The factor 7 runs through the byte values, and i / 251 shifts the pattern by one every 251
  // bytes, so lost, repeated or swapped pieces change the data. Byte 251 is 1757 + 1 = 1758, of
  // which the low eight bits, 222, are kept.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  data->GetDataStream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  std::string text = nvfuzz::SaveJsonToMemory(*f);
  EXPECT_TRUE(SameAsWhole("large raw data", text));
  std::string swapped = text;
  // The type key is taken from the front of the first NVA and put back just before its fields. The
  // second search starts at the old position, so it finds the fields of the same record.
  size_t t = swapped.find("\"type\": \"NVA\",");
  swapped.erase(t, std::strlen("\"type\": \"NVA\","));
  swapped.insert(swapped.find("\"fields\"", t), "\"type\": \"NVA\",\n");
  EXPECT_TRUE(SameAsWhole("keys in another order", swapped));
  // Compact: no white space at all.
  std::string compact;
  // A small scanner drops white space between tokens but keeps it inside texts: inText holds
  // between quotes, and escape marks a character that follows a backslash.
  bool inText = false, escape = false;
  for (char c : text) {
    if (inText && !escape && c == '"')
      inText = false;
    else if (!inText && c == '"')
      inText = true;
    // A backslash sets the flag only when it is not escaped itself. After one backslash a quote
    // stays part of the text; after two the flag is clear again and the quote ends the text.
    escape = inText && !escape && c == '\\';
    // The quote is tested separately because inText is already false when the closing one is
    // reached; without that test it would be lost.
    if (inText || c == '"' || (c != ' ' && c != '\n')) compact += c;
  }
  EXPECT_TRUE(SameAsWhole("compact", compact));
}

namespace {

// The base text with what replaced by with in the peak record named peak
// (the first occurrence after the record's type).
std::string EditPeak(const std::string& peak, const std::string& what, const std::string& with) {
  std::string s = Base();
  size_t named = s.find("\"PeakName\": \"" + peak + "\"");
  // The peak is found by its name, which stands among the fields, so the search goes back to the
  // type key to reach the header keys too. A failed search is carried on as npos and reported
  // below.
  size_t start = named == std::string::npos ? named : s.rfind("\"type\": \"NVPR\"", named);
  // The forward search does not stop at the end of the peak, so the text sought must occur in it;
  // otherwise the next record that has it would be edited.
  size_t at = start == std::string::npos ? start : s.find(what, start);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << what << " in peak " << peak;
    return s;
  }
  return s.replace(at, what.size(), with);
}

// The text s with member added after the fields of the peak "Ala".
std::string AfterFields(std::string s, const std::string& member) {
  // The first closing brace after the name ends the fields, since no field value holds a brace.
  // The member goes right behind it and is still inside the peak. Taking s by value lets a case
  // pass in a text it has already edited.
  size_t end = s.find('}', s.find("\"PeakName\": \"Ala\""));
  return s.insert(end + 1, ", " + member);
}

}  // namespace

// Records without data or children go as images, set by the checks and
// rules the record objects are set by; where an image cannot give what the
// object gives (a name, a tag, a record named by its field, data kept in a
// file, a dataLen, children or data, a parent sorting by keys, a refused
// value or key) the record is read as its object. Either way the bytes, the
// error and its place and the warnings are those of the whole document.
TEST(NVJsonImport, LeafRecordsGiveTheWholeDocumentsBytesOrError) {
  // The flag cases change single bits of the peak's word 0x01062000: 0x01262000 adds 0x00200000
  // for naming by the first field, and 0x01072000 adds 0x00010000 for data kept in a file.
  struct {
    const char* Name;
    std::string Text;
    // False where children or data come before other keys of their record: the import then reads
    // the whole document. Children or data placed after the fields keep it going record by record,
    // even when the record cannot hold them.
    bool RecordByRecord;
  } const cases[] = {
      {"named leaf", EditPeak("Ala", "\"name\": \"\"", "\"name\": \"Peak A\""), true},
      {"named first leaf under a sorting parent", EditPeak("Gly", "\"name\": \"\"", "\"name\": \"Zeta\""), true},
      {"tagged leaf", EditPeak("Ala", "\"tag\": 0", "\"tag\": 7"), true},
      {"leaf named by its first field", EditPeak("Ala", "\"flags\": \"0x01062000\"", "\"flags\": \"0x01262000\""), true},
      {"leaf with data kept in a file", EditPeak("Ala", "\"flags\": \"0x01062000\"", "\"flags\": \"0x01072000\""), true},
      {"leaf with other flags", EditPeak("Ala", "\"flags\": \"0x01062000\"", "\"flags\": \"0x81062001\""), true},
      {"leaf with dataLen", EditPeak("Ala", "\"options\": 0", "\"options\": 0, \"dataLen\": 5"), true},
      {"leaf with own flags", EditPeak("Ala", "\"options\": 0", "\"options\": 0, \"ownFlags\": \"0x1\""), true},
      {"leaf with children", AfterFields(Base(), "\"children\": []"), true},
      {"leaf with children first", EditPeak("Ala", "\"type\": \"NVPR\",", "\"type\": \"NVPR\", \"children\": [],"), false},
      {"leaf with data", AfterFields(Base(), "\"data\": \"QUJD\""), true},
      {"leaf with empty data", AfterFields(Base(), "\"data\": \"\""), true},
      {"leaf with data first", EditPeak("Ala", "\"type\": \"NVPR\",", "\"type\": \"NVPR\", \"data\": \"QUJD\","), false},
      {"own flags after the children", Edit("\"type\": \"NVP\",", "\"type\": \"NVP\", \"children\": [], \"ownFlags\": \"0x1\","), false},
      {"type after the fields", AfterFields(EditPeak("Ala", "\"type\": \"NVPR\",", ""), "\"type\": \"NVPR\""), true},
      {"fields twice", EditPeak("Ala", "\"type\": \"NVPR\",", "\"fields\": {\"PeakName\": \"x\"}, \"type\": \"NVPR\","), true},
      {"unknown key", EditPeak("Ala", "\"tag\": 0", "\"tag\": 0, \"x\": 1"), true},
      {"key twice", EditPeak("Ala", "\"tag\": 0", "\"tag\": 0, \"tag\": 0"), true},
      {"missing key", EditPeak("Ala", "\"tag\": 0,", ""), true},
      {"unknown field", EditPeak("Ala", "\"PeakName\"", "\"PeakNam\""), true},
      {"field twice", EditPeak("Ala", "\"PeakName\": \"Ala\"", "\"PeakName\": \"Ala\", \"PeakName\": \"Ala\""), true},
      {"missing field", EditPeak("Ala", "\"Ratio\": 0,", ""), true},
      {"a text for a number", EditPeak("Ala", "\"X1\": 0", "\"X1\": \"x\""), true},
      {"Single out of range", EditPeak("Ala", "\"Height\": 0", "\"Height\": 1e39"), true},
      {"Single NaN", EditPeak("Ala", "\"Height\": 0", "\"Height\": \"NaN\""), true},
      {"Double minus zero", EditPeak("Ala", "\"X\": 0", "\"X\": -0"), true},
      {"Double infinite", EditPeak("Ala", "\"X\": 0", "\"X\": \"-Infinity\""), true},
      {"Integer out of range", EditPeak("Ala", "\"Index1\": 0", "\"Index1\": 3000000000"), true},
      {"Integer with a fraction", EditPeak("Ala", "\"Index1\": 0", "\"Index1\": 0.5"), true},
      {"Boolean as true", EditPeak("Ala", "\"InternalStandard\": false", "\"InternalStandard\": true"), true},
      {"Boolean as an ordinal", EditPeak("Ala", "\"InternalStandard\": false", "\"InternalStandard\": 2"), true},
      {"Boolean as a text", EditPeak("Ala", "\"InternalStandard\": false", "\"InternalStandard\": \"yes\""), true},
      {"Single with its default", EditPeak("Ala", "\"Window\": 10", "\"Window\": 10.0"), true},
      {"text too long", EditPeak("Ala", "\"PeakName\": \"Ala\"", "\"PeakName\": \"" + std::string(300, 'a') + "\""), true},
      {"text without windows-1252", EditPeak("Ala", "\"PeakName\": \"Ala\"", "\"PeakName\": \"A\xE4\xB8\x80\""), true},
      {"text in windows-1252", EditPeak("Ala", "\"PeakName\": \"Ala\"", "\"PeakName\": \"\xE2\x82\xAC\xC3\xA9\""), true},
      {"fields no object", EditPeak("Ala", "\"fields\": {", "\"fields\": 1, \"x\": {"), true},
      {"readable time disagrees", EditPeak("Ala", "\"created\": \"2024-03-19", "\"created\": \"2024-03-21"), true},
      {"other times", EditPeak("Ala", "\"changeTime\": 4", "\"changeTime\": 5"), true},
  };
  // SameAsWhole makes the comparisons of the outcome itself; what it returns is only the mode,
  // checked here against the case.
  for (const auto& c : cases) EXPECT_EQ(SameAsWhole(c.Name, c.Text), c.RecordByRecord) << c.Name;
}

// Past the first block the window has let go of, lines are counted as the
// window moves on: a fault far into a document of many leaf records is told
// at the line and column reading the whole document tells, and so are the
// bytes of the document without it.
TEST(NVJsonImport, ManyLeafRecordsGiveTheWholeDocumentsBytesOrError) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TNVObj* peaks = f->CreateChild(NVAID)->CreateChild(NVMID)->CreateChild(NVPID);
  for (int i = 0; i < 3000; ++i) {
    auto* pr = static_cast<TNVPRObj*>(peaks->CreateChild(NVPRID));
    // The numbered names are unique, so one peak can be picked out of the text by its name further
    // down.
    pr->SetPeakName("P" + std::to_string(i));
    pr->SetX(i * 0.5);
  }
  const std::string text = nvfuzz::SaveJsonToMemory(*f);
  // The size is asserted because a short document would not move the window on. 3 MiB over 3000
  // peaks is about 1049 bytes per record.
  ASSERT_GT(text.size(), size_t{3} << 20);
  EXPECT_TRUE(SameAsWhole("many peaks", text));
  std::string bad = text;
  size_t at = bad.find("\"PeakName\": \"P2990\"");
  ASSERT_NE(at, std::string::npos);
  // A number where a text belongs, in the tenth peak from the end, so nearly the whole document
  // has been passed when the fault is met.
  bad.replace(at, std::strlen("\"PeakName\": \"P2990\""), "\"PeakName\": 2990");
  EXPECT_TRUE(SameAsWhole("a fault far into it", bad));
  // The comparison above would also hold if neither way gave a line, so a line is required here.
  EXPECT_NE(Imported(bad).Line, 0);
}
