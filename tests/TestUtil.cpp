/*
 * Supplies the means by which tests build input bytes, push them through the record library and
 * look at the result. Bytes and Header assemble one record, Block nests finished blocks as
 * children, and LoadBytes writes such bytes into a TempDir and loads them back through LoadFile,
 * the step Reload also ends with. Other helpers turn output, errors or program runs into strings
 * that a test can compare. The clock is shared by the whole process, so FixedClock affects all
 * code running while it lives.
 */
#include "tests/TestUtil.h"

#include "records/core/NVObjFields.h"
#include "records/types/LNGTObju.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace nvtest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "nvtest-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy
  // rather than the string's constant text.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  FPath = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing, which would
  // end the process inside a destructor.
  std::filesystem::remove_all(FPath, ec);
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(FPath)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so only the sort lets a test compare the list with a
  // fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at a symbolic link itself, so a link whose target is gone still counts as
  // existing.
  return ::lstat(path.c_str(), &st) == 0;
}

Bytes& Bytes::u8(uint8_t v) {
  FData.push_back(static_cast<char>(v));
  return *this;
}
Bytes& Bytes::i32(int32_t v) {
  // Shifting the unsigned value puts the low byte first on any host: 0x01020304 becomes 04 03 02
  // 01.
  for (int i = 0; i < 4; ++i) FData.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  return *this;
}
Bytes& Bytes::f32(float v) {
  char b[4];
  std::memcpy(b, &v, 4);
  FData.append(b, 4);
  return *this;
}
Bytes& Bytes::f64(double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  FData.append(b, 8);
  return *this;
}
Bytes& Bytes::id(const char* recId) {
  char b[4] = {0, 0, 0, 0};
  // "NVA" gives 4E 56 41 00; a four-letter identifier fills the field and leaves no terminator.
  for (int i = 0; i < 4 && recId[i]; ++i) b[i] = recId[i];
  FData.append(b, 4);
  return *this;
}
Bytes& Bytes::sstr(const std::string& s, int n) {
  u8(static_cast<uint8_t>(s.size()));
  FData += s;
  // s must not be longer than n, since the difference is unsigned. sstr("AB", 5) appends 02 41 42
  // 00 00 00, always n + 1 bytes.
  FData.append(static_cast<size_t>(n) - s.size(), '\0');
  return *this;
}
Bytes& Bytes::lstr(const std::string& s) {
  i32(static_cast<int32_t>(s.size()));
  FData += s;
  return *this;
}
Bytes& Bytes::raw(const std::string& s) {
  FData += s;
  return *this;
}
Bytes& Bytes::zeros(int n) {
  FData.append(static_cast<size_t>(n), '\0');
  return *this;
}

Bytes& Header(Bytes& b, const char* id, int32_t recSize, uint32_t flags, int32_t dataLen, int32_t storedLen,
              int32_t options, double created, double changed) {
  return b.id(id)                        // 0  RecID, zero padded
      .i32(recSize)                      // 4  RecSize: the class's buffer size
      .i32(static_cast<int32_t>(flags))  // 8  Flags
      .f64(created)                      // 12 CreateTime
      .f64(changed)                      // 20 ChangeTime
      .i32(dataLen)                      // 28 DataLen: bytes of the data part
      .i32(storedLen)                    // 32 StoredLen: 40 + stored field bytes
      .i32(options);                     // 36 Options
}

std::string Block(const char* id, int32_t recSize, uint32_t flags, const Bytes& fields, const std::string& children) {
  Bytes b;
  // With 10 field bytes and one 45-byte child, StoredLen is 50, DataLen is 45 and the block is 95
  // bytes long. Children must be complete blocks already.
  Header(b, id, recSize, flags, static_cast<int32_t>(children.size()), 40 + static_cast<int32_t>(fields.size()));
  b.raw(fields.str()).raw(children);
  return b.str();
}

std::unique_ptr<nv::TNVFObj> NewFile() { return nv::TNVFObj::Create(nullptr); }

std::unique_ptr<nv::TNVFObj> LoadFile(const std::string& path) {
  auto f = NewFile();
  LoadFromFile(*f, path);
  return f;
}

std::unique_ptr<nv::TNVFObj> LoadBytes(const TempDir& dir, const std::string& bytes, const std::string& name) {
  WriteFile(dir / name, bytes);
  return LoadFile(dir / name);
}

std::unique_ptr<nv::TNVFObj> Reload(nv::TNVFObj* f, const TempDir& dir, const std::string& name) {
  SaveToFile(*f, dir / name);
  return LoadFile(dir / name);
}

std::string Display(nv::TNVObj* r, const std::string& field) { return r->FieldByName(field).DisplayText(); }

int32_t PackFileDate(int y, int mo, int d, int h, int mi, int s) {
  // Packing is done unsigned because years from 2044 on reach the sign bit. 2024-03-05 12:30:10
  // gives 0x5865 in the high word and 0x63C5 in the low one; an odd second is rounded down to the
  // even one.
  uint32_t v = (static_cast<uint32_t>(y - 1980) << 25) | (static_cast<uint32_t>(mo) << 21) |
               (static_cast<uint32_t>(d) << 16) | (static_cast<uint32_t>(h) << 11) |
               (static_cast<uint32_t>(mi) << 5) | static_cast<uint32_t>(s / 2);
  return static_cast<int32_t>(v);
}

std::string SaveAsc(nv::TNVFObj* f, const TempDir& dir, const std::string& name) {
  std::string path = dir / name;
  SaveToFile(*f, path);
  return ReadFile(path);
}

std::string SaveNvf(nv::TNVFObj* f, const TempDir& dir, const std::string& name) {
  std::string path = dir / name;
  SaveToFile(*f, path);
  return ReadFile(path);
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Only the record layer's exception is turned into text; another type passes through to the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const nv::ENVObj& e) {
    return e.Message();
  }
  return "(no error)";
}

FixedClock::FixedClock(int y, int mo, int d, int h, int mi, int s) {
  nv::SetClock([=] { return nv::TLocalTime{y, mo, d, h, mi, s, 0}; });
}
// This clears the pinned clock and does not bring back an earlier one, so two FixedClock objects
// must not overlap.
FixedClock::~FixedClock() { nv::SetClock(nullptr); }

bool IsShowableUtf8(std::string_view text, std::string_view allowed) {
  for (size_t i = 0; i < text.size();) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      if ((b < 0x20 || b == 0x7F) && allowed.find(static_cast<char>(b)) == std::string_view::npos) return false;
      ++i;
      continue;
    }
    // A continuation byte (0x80 to 0xBF) cannot start a character and gets n = 0.
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || b > 0xF4 || i + n > text.size()) return false;
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82
    // AC thus adds up to 0x20AC.
    uint32_t c = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      uint8_t t = static_cast<uint8_t>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // The smallest code point that needs each length; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c < 0xA0)) return false;
    i += n;
  }
  return true;
}

std::string ReadAllAndClose(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

ProgramRun RunProgram(const ProgramMain& main, const std::string& name, const std::vector<std::string>& args) {
  // The pointers borrow from name and args, which outlive the call. No null pointer follows the
  // last argument, so main has to go by argc.
  std::vector<const char*> argv{name.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ProgramRun r;
  r.Status = main(static_cast<int>(argv.size()), argv.data(), out, err);
  r.Out = ReadAllAndClose(out);
  r.Err = ReadAllAndClose(err);
  return r;
}

std::string AscLines(std::initializer_list<std::string> lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::string AscDataLines(size_t bytes, const std::string& indent) {
  std::string text, line;
  for (size_t i = 0; i < bytes; ++i) {
    static const char digits[] = "0123456789ABCDEF";
    // Since 7 is odd, 256 successive bytes take every value; i / 256 shifts the next run, which
    // starts at 01 instead of 00.
    uint8_t b = static_cast<uint8_t>(i * 7 + i / 256);
    line += digits[b >> 4];
    line += digits[b & 15];
    // A full line and the last byte share one condition, so a count divisible by 36 adds no empty
    // line.
    if (line.size() == 72 || i + 1 == bytes) {
      text += indent + line + "\r\n";
      line.clear();
    }
  }
  return text;
}

std::string UnkeyedUnderSortingParent(bool unkeyedFirst) {
  using namespace nv;
  auto f = TNVFObj::Create(nullptr);
  TNVObj* lng = f->CreateChild(LNGID);
  // Children stand in the order made while the parent does not sort.
  lng->SetFlag(ofSortedChildren, false);
  if (unkeyedFirst) lng->CreateChild(NVIID);
  for (const char* name : {"A", "B"}) static_cast<TLNGTObj*>(lng->CreateChild(LNGTID))->SetTextName(name);
  if (!unkeyedFirst) lng->CreateChild(NVIID);
  // Sorting is switched on again before saving, so both variants are written with a sorting parent
  // and differ by where the unkeyed child was made.
  lng->SetFlag(ofSortedChildren, true);
  TMemoryStream out;
  SaveTree(*f, out, TNVForm::Binary);
  return out.ToString();
}

}  // namespace nvtest
