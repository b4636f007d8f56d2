// Component base and byte streams of the host class library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/SysUtils.h"

namespace nv {

// ---- Component base ---------------------------------------------------------
// An owner destroys what it owns; a component has a Name (empty or an
// identifier, unique among the components of one owner, case ignored) and an
// integer Tag.
class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  virtual const char* ClassName() const { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int i) const { return FComponents[static_cast<size_t>(i)]; }

  const std::string& GetName() const { return FName; }
  void SetName(const std::string& name);
  int32_t GetTag() const { return FTag; }
  void SetTag(int32_t tag) { FTag = tag; }

  static bool IsValidIdent(const std::string& s);

 protected:
  // True while the destructor runs: owned components then skip their
  // removal from this list one by one.
  bool Destroying() const { return FDestroying; }

 private:
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);
  TComponent* FindNamed(const std::string& lowerName) const;

  TComponent* FOwner = nullptr;
  size_t FOwnerIndex = 0;  // position in FOwner->FComponents
  std::vector<TComponent*> FComponents;
  // Lower-cased names of owned components, built when the first one is named.
  std::unique_ptr<std::unordered_map<std::string, TComponent*>> FNames;
  std::string FName;
  int32_t FTag = 0;
  bool FDestroying = false;
};

// ---- Streams ----------------------------------------------------------------
enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns how many were read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();
  virtual void SetSize(int64_t newSize) = 0;

  int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  int64_t Remaining() { return GetSize() - GetPosition(); }

  // Exactly count bytes, or EReadError / EWriteError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position (count 0: all of source from
  // its start); EReadError when source runs short.
  int64_t CopyFrom(TStream& source, int64_t count);

  // Reads bytes up to and including the next LF; CR bytes are dropped and
  // only the first maxLen characters are kept. False at the end of the
  // stream when nothing was read. Buffered streams make this fast.
  virtual bool ReadLine(std::string& line, size_t maxLen);
  // ReadLine without a copy where it can: line views the stream's own
  // buffer (valid until the next read or write), or scratch when the line
  // has to be put together.
  virtual bool ReadLineView(std::string_view& line, std::string& scratch, size_t maxLen);
};

// Memory stream kept in fixed-size blocks once it is large, so growing it
// never copies more than a small first block.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t newSize) override;
  bool ReadLine(std::string& line, size_t maxLen) override;
  bool ReadLineView(std::string_view& line, std::string& scratch, size_t maxLen) override;

  void Clear();
  std::string ToString();  // whole contents (tests, small streams)
  void LoadFromString(const std::string& s);
  // Block copies without a buffer in between: count bytes from this
  // stream's position to dest, and from source into this stream.
  int64_t ReadTo(TStream& dest, int64_t count);
  int64_t WriteFrom(TStream& source, int64_t count);

  // Large streams grow by blocks of this size (huge pages where the system
  // has them); a small stream lives in one first block that doubles up to it.
  static constexpr int64_t kBlock = 2 * 1024 * 1024;

 private:
  struct TFree {
    void operator()(uint8_t* p) const;
  };
  using TBlock = std::unique_ptr<uint8_t[], TFree>;
  static TBlock NewBlock(int64_t size);
  void Reserve(int64_t capacity);
  uint8_t* At(int64_t pos, int64_t& contiguous);
  // Calls f(pointer, length) for the contiguous pieces of [pos, pos + count)
  // (the capacity must already cover them).
  template <class F>
  void ForEachSpan(int64_t pos, int64_t count, F f) {
    while (count > 0) {
      int64_t avail;
      uint8_t* p = At(pos, avail);
      int64_t k = avail < count ? avail : count;
      f(p, k);
      pos += k;
      count -= k;
    }
  }
  std::vector<TBlock> FBlocks;
  int64_t FFirstCap = 0;  // capacity of block 0 (kBlock once there are more)
  int64_t FCapacity = 0;
  int64_t FSize = 0;
  int64_t FPos = 0;
};

enum TFileMode {
  fmOpenRead,       // existing file, read only (others may read)
  fmOpenReadWrite,  // existing file
  fmCreate,         // create or empty
  fmCreateNew,      // create; fails when the name exists
};

// Buffered file stream with a logical position.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t newSize) override;
  bool ReadLine(std::string& line, size_t maxLen) override;
  bool ReadLineView(std::string_view& line, std::string& scratch, size_t maxLen) override;
  // Writes out buffered bytes; EWriteError when the system refuses them.
  void Flush();
  // Flush and close; errors surface here rather than in the destructor.
  void Close();
  const std::string& FileName() const { return FFileName; }

 private:
  bool FillBuffer();
  void DropReadBuffer();
  std::string FFileName;
  int FHandle = -1;
  std::unique_ptr<uint8_t[]> FBuf;
  // A file opened for reading gets a buffer of its size, from 4 KiB up to
  // kBufSize; a file opened for writing starts with kFirstWriteBufSize and
  // grows up to kBufSize each time a full buffer is written out.
  static constexpr int64_t kBufSize = 1 << 20;
  static constexpr int64_t kMinBufSize = 4096;
  static constexpr int64_t kFirstWriteBufSize = 64 * 1024;
  // A read of this many bytes or more that the buffer does not hold goes
  // into the caller's memory without the buffer.
  static constexpr int64_t kDirectReadMin = 64 * 1024;
  int64_t FBufSize = kBufSize;
  // Read buffer: bytes [FRdPos, FRdEnd) of FBuf mirror the file from
  // FBufFilePos + FRdPos. Write buffer: FWrLen bytes pending at FBufFilePos.
  int64_t FBufFilePos = 0;
  int64_t FRdPos = 0, FRdEnd = 0;
  int64_t FWrLen = 0;
  int64_t FPos = 0;  // logical position
  int64_t FKnownSize = -1;
  bool FReadOnly = false;  // opened with fmOpenRead: writes are refused
  bool FCreated = false;   // made or emptied by the open: its size is what was written
};

// Where the file save creates its output file. Tests replace it to inject
// streams that fail.
using TCreateFileHook = std::function<std::unique_ptr<TStream>(const std::string& name)>;
void SetCreateFileHook(TCreateFileHook hook);  // empty restores the default
std::unique_ptr<TStream> CreateNewFileStream(const std::string& name);

}  // namespace nv
