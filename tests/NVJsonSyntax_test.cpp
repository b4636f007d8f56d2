// The syntax check of JSON documents: the first fault in document order, its
// offset and the pointer of the value it stands in, the same from a text and
// from a stream read in blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Classes.h"
#include "records/json/NVJsonSyntax.h"

using namespace nv;

namespace {

// One row of the table: a text to check and the result it must give, whether it is read from
// memory or from a stream.
struct TSyntaxCase {
  const char* Name;
  std::string Text;
  // Compared as the start of the message, so a row may stop before a part that it leaves open, as
  // those ending in "(" do.
  std::string What;  // empty: a document
  // Zero-based byte offset from the start of the document. It is -1 in the rows for empty and
  // white-space-only input, where no place can be named; rows of good documents hold -1 too, but
  // there it is not compared.
  int64_t At;
  // Path from the root inwards, one entry per level: object keys with escapes resolved, array
  // indexes as decimal text. Empty stands for the root.
  std::vector<std::string> Pointer;
};

// In the trailing comma row the ']' is byte 12 and stands where a third element was due, hence the
// pointer a, 2. Where a document ends too early, the offset follows the last byte that is not
// white space, even inside a text: "bc" and two blanks give 9, not 11. The literal after \xF3 is
// split because the digits 020 would otherwise be taken into the hex escape.
std::vector<TSyntaxCase> SyntaxCases() {
  // Exactly the permitted number of brackets. One more '[' stands at offset kJsonMaxDepth, below
  // that many arrays each at element 0. The expected message spells the limit out as 1024, so
  // changing the constant means changing that row.
  const std::string deep(kJsonMaxDepth, '[');
  const std::string closed(kJsonMaxDepth, ']');
  return {
      {"a document", "{\"k\\u00e9\": [\"\\ud83d\\ude00\", -0.5e+3, 0, true, null, {}, []], \"\xC3\xA9\": \"\\n\"}", "", -1, {}},
      {"a scalar document", " 12 ", "", -1, {}},
      {"nesting at the limit", deep + closed, "", -1, {}},
      {"empty", "", "syntax error: Empty: no JSON found", -1, {}},
      {"white space only", " \r\n\t", "syntax error: Empty: no JSON found", -1, {}},
      {"nesting past the limit", deep + "[]" + closed, "syntax error: the document nests arrays and objects deeper than 1024 levels",
       kJsonMaxDepth, std::vector<std::string>(kJsonMaxDepth, "0")},
      {"trailing comma", "{\"a\": [1, 2,]}", "syntax error: expected a value, found ']'", 12, {"a", "2"}},
      {"no colon", "{\"a\" 1}", "syntax error: expected ':' after the key, found '1'", 5, {}},
      {"no comma", "{\"a\": 1 \"b\": 2}", "syntax error: expected ',' or '}' after a member, found '\"'", 8, {}},
      {"no comma in an array", "[1 2]", "syntax error: expected ',' or ']' after an element, found '2'", 3, {}},
      {"key no text", "{1: 2}", "syntax error: expected a key (a text in double quotes), found '1'", 1, {}},
      {"bad literal", "{\"a\": tru}", "syntax error: \"tru\" is no value (a number, a text, true, false or null)", 6, {"a"}},
      {"leading zero", "{\"a\": 01}", "syntax error: \"01\" is no number", 6, {"a"}},
      {"a sign alone", "[-]", "syntax error: \"-\" is no number", 1, {"0"}},
      {"exponent without digits", "[1.5e+]", "syntax error: \"1.5e+\" is no number", 1, {"0"}},
      {"control character", "{\"a\": \"x\ny\"}", "syntax error: control character 0x0A in a text (it must be written as an escape)", 8, {"a"}},
      {"control character in a key", "{\"a\x01\": 1}", "syntax error: control character 0x01 in a text (it must be written as an escape)", 3, {}},
      {"bad escape", "{\"a\": \"\\x\"}", "syntax error: \"\\x\" is no escape", 7, {"a"}},
      {"bad hex escape", "{\"a\": \"\\u12G4\"}", "syntax error: \"\\u12G\" is no escape (\\u and four hex digits)", 7, {"a"}},
      {"first half alone", "{\"a\": \"\\ud800x\"}", "syntax error: \"\\uD800\" is the first half of a surrogate pair without a second", 7, {"a"}},
      {"first half before another", "[\"\\ud800\\u0041\"]", "syntax error: \"\\uD800\" is the first half of a surrogate pair without a second", 2, {"0"}},
      {"second half alone", "[\"\\udc00\"]", "syntax error: \"\\uDC00\" is the second half of a surrogate pair without a first", 2, {"0"}},
      {"no UTF-8 in a text", "{\"a\": \"b\xB5\"}", "syntax error: the text is no valid UTF-8 (byte 0xB5)", 8, {"a"}},
      {"a cut character", "{\"a\": \"b\xF3" "020\"}", "syntax error: the text is no valid UTF-8 (byte 0xF3)", 8, {"a"}},
      {"no UTF-8 between values", "{\"a\": 1,\xFF}", "syntax error: the text is no valid UTF-8 (byte 0xFF)", 8, {}},
      {"a character outside texts", "[1,\xC3\xA9]", "syntax error: \"\xC3\xA9\" is no value (a number, a text, true, false or null)", 3, {"1"}},
      {"text after the document", "{\"a\": 1} x", "text after the end of the document", 9, {}},
      {"ends inside an array", "{\"a\": [1  \n", "syntax error: the document ends here, inside an array or object (", 8, {}},
      {"ends after a key", "{\"a\":", "syntax error: the document ends here, inside an array or object (", 5, {}},
      {"ends inside a text", "{\"a\": \"bc  ", "syntax error: the document ends here, inside a text (", 9, {}},
      {"ends inside an escape", "[\"\\u12", "syntax error: the document ends here, inside a text (", 6, {}},
      {"pointer through escaped keys", "{\"a/b\": {\"c\": [0, {\"d\": x}]}}", "syntax error: \"x\" is no value", 24,
       {"a/b", "c", "1", "d"}},
  };
}

// The case's own expectations of a result.
void ExpectCase(const TSyntaxCase& c, const TJsonSyntax& r, const char* from) {
  // A good document is judged by Ok() alone; offset and pointer are not looked at.
  if (c.What.empty()) {
    EXPECT_TRUE(r.Ok()) << c.Name << " (" << from << "): " << r.What;
    return;
  }
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(r.What.rfind(c.What, 0), 0u) << c.Name << " (" << from << "): " << r.What;
  EXPECT_EQ(r.At, c.At) << c.Name << " (" << from << ")";
  EXPECT_EQ(r.Pointer, c.Pointer) << c.Name << " (" << from << ")";
}

// The 6 handed to the check must equal the length of the prefix. Offsets in the result still count
// from the document, so both readings can share one expected value.
TJsonSyntax FromStream(const std::string& text, int64_t skip = 0) {
  TMemoryStream in;
  in.WriteBuffer("prefix", 6);  // the document need not start the stream
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  return CheckJsonSyntax(in, 6, skip);
}

}  // namespace

TEST(NVJsonSyntax, FirstFaultInDocumentOrder) {
  for (const TSyntaxCase& c : SyntaxCases()) {
    ExpectCase(c, CheckJsonSyntax(c.Text), "text");
    ExpectCase(c, FromStream(c.Text), "stream");
  }
}

TEST(NVJsonSyntax, ByteOrderMarkSkipped) {
  // The mark takes bytes 0 to 2 and the brace is byte 3, which puts x at 9.
  const std::string text = "\xEF\xBB\xBF{\"a\": x}";
  EXPECT_TRUE(CheckJsonSyntax("\xEF\xBB\xBF{}", 3).Ok());
  for (const TJsonSyntax& r : {CheckJsonSyntax(text, 3), FromStream(text, 3)}) {
    EXPECT_EQ(r.At, 9);  // offsets count the mark
    EXPECT_EQ(r.Pointer, std::vector<std::string>{"a"});
  }
}

// A stream is read in blocks: characters, escapes and tokens cut by a
// block's end are read whole, and the offsets run on.
TEST(NVJsonSyntax, FaultsPastTheFirstBlock) {
  // Each round moves the four-byte character, the escape and the tokens on by one byte. With pad
  // 65530 the character starts at offset 65537 and "fals" at 65562.
  for (size_t pad = 65530; pad < 65540; ++pad) {
    std::string text = "{\"a\": \"" + std::string(pad, 'x') + "\xF0\x9F\x98\x80\\u00e9\", \"b\": [true, fals]}";
    TJsonSyntax r = FromStream(text);
    EXPECT_EQ(r.What, "syntax error: \"fals\" is no value (a number, a text, true, false or null)") << pad;
    EXPECT_EQ(r.At, static_cast<int64_t>(text.find("fals"))) << pad;
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(r.Pointer, (std::vector<std::string>{"b", "1"})) << pad;
    EXPECT_EQ(CheckJsonSyntax(text).At, r.At) << pad;
  }
}

// Whether record by record may follow a document's structure: no member
// after one that holds an array or object.
TEST(NVJsonSyntax, Plain) {
  EXPECT_TRUE(CheckJsonSyntax("{\"format\": \"x\", \"version\": 1, \"records\": [{}]}").Plain);
  // Even an empty array counts as a holder once another member follows it.
  EXPECT_FALSE(CheckJsonSyntax("{\"records\": [], \"format\": \"x\"}").Plain);
  // Objects count like arrays, and the member that follows may itself be a container.
  EXPECT_FALSE(CheckJsonSyntax("{\"records\": {}, \"more\": []}").Plain);
}
