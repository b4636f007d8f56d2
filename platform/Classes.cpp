/*
 * Implements a tree of owned, named components and seekable byte streams held in memory or in a
 * POSIX file. An owner keeps its children in a list plus a name index built on first need, and
 * deletes them when it dies. Stream helpers such as CopyFrom build on Read, Write and Seek and
 * turn short counts into exceptions. A file stream has one buffer for both read-ahead and pending
 * writes, so reads flush it first and writes drop what was read. Close a file stream explicitly to
 * learn of a late write error, because its destructor swallows it.
 */
#include "platform/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <new>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nv {

// ---- TComponent ---------------------------------------------------------------

static std::string Lower(const std::string& s) {
  std::string r = s;
  // Folds ASCII letters only, whatever the locale, which is enough for the characters IsValidIdent
  // accepts.
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// An owner later frees its children with delete, so an owned component must come from new or be
// destroyed before its owner.
TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  FDestroying = true;
  // Destroy owned components, last first, without each one searching the list.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    FComponents.pop_back();
    // With the owner link cleared, the child's destructor skips RemoveComponent, so it does not
    // look itself up in a list it has already left.
    c->FOwner = nullptr;
    delete c;
  }
  FNames.reset();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* c) {
  c->FOwner = this;
  // The remembered index lets RemoveComponent find the entry without a search.
  c->FOwnerIndex = FComponents.size();
  FComponents.push_back(c);
  if (!c->FName.empty()) {
    if (!FNames) FNames = std::make_unique<std::unordered_map<std::string, TComponent*>>();
    (*FNames)[Lower(c->FName)] = c;
  }
}

void TComponent::RemoveComponent(TComponent* c) {
  if (FDestroying) return;
  // Removing B from [A, B, C, D] moves D into slot 1 and gives [A, D, C]. D's stored index must
  // change with it, or D's own removal would miss its entry.
  size_t i = c->FOwnerIndex;
  if (i < FComponents.size() && FComponents[i] == c) {
    // Order of ownership does not matter: swap with the last entry.
    FComponents[i] = FComponents.back();
    FComponents[i]->FOwnerIndex = i;
    FComponents.pop_back();
  }
  if (FNames && !c->FName.empty()) {
    auto it = FNames->find(Lower(c->FName));
    // The entry is erased only if it still points at c, so another component registered under the
    // same key keeps its place.
    if (it != FNames->end() && it->second == c) FNames->erase(it);
  }
  c->FOwner = nullptr;
}

// The caller must lower the name first, because the index keys are lower case and the lookup is
// exact.
TComponent* TComponent::FindNamed(const std::string& lowerName) const {
  if (!FNames) return nullptr;
  auto it = FNames->find(lowerName);
  return it == FNames->end() ? nullptr : it->second;
}

bool TComponent::IsValidIdent(const std::string& s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Both checks come before any change, so a throw leaves the old name and the index as they were.
// Names clash regardless of case among the children of one owner, but a component may change the
// case of its own name: from "abc" to "ABC" the lookup finds the component itself. An empty name
// is allowed and takes it out of the index.
void TComponent::SetName(const std::string& name) {
  if (name == FName) return;
  if (!name.empty() && !IsValidIdent(name)) throw EComponentError(FmtS(SInvalidName, name));
  if (FOwner && !name.empty()) {
    TComponent* other = FOwner->FindNamed(Lower(name));
    if (other && other != this) throw EComponentError(FmtS(SDuplicateName, name));
  }
  if (FOwner) {
    if (FOwner->FNames && !FName.empty()) {
      auto it = FOwner->FNames->find(Lower(FName));
      if (it != FOwner->FNames->end() && it->second == this) FOwner->FNames->erase(it);
    }
    if (!name.empty()) {
      if (!FOwner->FNames)
        FOwner->FNames = std::make_unique<std::unordered_map<std::string, TComponent*>>();
      (*FOwner->FNames)[Lower(name)] = this;
    }
  }
  FName = name;
}

// ---- TStream ------------------------------------------------------------------

int64_t TStream::GetSize() {
  // Measures by seeking to the end and back, so the caller's position survives.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count <= 0) return;
  // Cleared first so that a short write which sets no errno is not reported with a stale error.
  errno = 0;
  if (Write(buffer, count) != count) {
    // A stream that refuses bytes leaves the system's reason in errno.
    EWriteError e(SWriteError);
    e.SetSysError(errno);
    throw e;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source from its start, not an empty copy.
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  // A memory stream on either side lends its own blocks as the transfer buffer, which saves a
  // copy.
  if (auto* ms = dynamic_cast<TMemoryStream*>(&source)) return ms->ReadTo(*this, count);
  if (auto* ms = dynamic_cast<TMemoryStream*>(this)) return ms->WriteFrom(source, count);
  const int64_t kChunk = 1 << 20;
  std::unique_ptr<uint8_t[]> buf(new uint8_t[static_cast<size_t>(std::min(count, kChunk)) + 1]);
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buf.get(), n);
    WriteBuffer(buf.get(), n);
    left -= n;
  }
  return count;
}

// A line ends at LF; at the end of the stream the characters read so far
// form the last line, and there is no line when none was kept (CR bytes
// alone do not make one).
bool TStream::ReadLine(std::string& line, size_t maxLen) {
  line.clear();
  bool kept = false;
  char c;
  while (Read(&c, 1) == 1) {
    if (c == '\n') return true;
    if (c == '\r') continue;
    kept = true;
    if (line.size() < maxLen) line.push_back(c);
  }
  return kept;
}

// The view points into scratch, so it holds only until scratch is changed or destroyed.
bool TStream::ReadLineView(std::string_view& line, std::string& scratch, size_t maxLen) {
  bool got = ReadLine(scratch, maxLen);
  line = scratch;
  return got;
}

// The line [p, lf) as ReadLine gives it, when that needs no copy: no CR but
// one just before the LF. False otherwise.
static bool ViewOfLine(const uint8_t* p, const uint8_t* lf, size_t maxLen, std::string_view& line) {
  size_t n = static_cast<size_t>(lf - p);
  // For "ab\r\n" n starts at 3 and drops to 2, giving "ab". A CR further inside, as in "a\rb",
  // would have to be cut out, so that line needs the copying path.
  if (n > 0 && p[n - 1] == '\r') --n;
  if (n > 0 && std::memchr(p, '\r', n)) return false;
  line = std::string_view(reinterpret_cast<const char*>(p), std::min(n, maxLen));
  return true;
}

// Appends the bytes of [p, p+n) to line, dropping CR and keeping at most maxLen.
// True when any byte other than CR was among them.
static bool AppendLineBytes(std::string& line, const uint8_t* p, size_t n, size_t maxLen) {
  bool kept = false;
  while (n > 0) {
    const auto* cr = static_cast<const uint8_t*>(std::memchr(p, '\r', n));
    size_t seg = cr ? static_cast<size_t>(cr - p) : n;
    if (seg > 0) {
      kept = true;
      // Bytes beyond maxLen are dropped but still count as kept. With "a\rbc" and maxLen 2 the
      // line becomes "ab" and the result is true.
      size_t room = maxLen > line.size() ? maxLen - line.size() : 0;
      line.append(reinterpret_cast<const char*>(p), std::min(seg, room));
    }
    if (!cr) break;
    p = cr + 1;
    n -= seg + 1;
  }
  return kept;
}

// ---- TMemoryStream ------------------------------------------------------------

void TMemoryStream::TFree::operator()(uint8_t* p) const { std::free(p); }

TMemoryStream::TBlock TMemoryStream::NewBlock(int64_t size) {
  void* p = nullptr;
  if (size == kBlock) {
    // aligned_alloc wants a size that is a multiple of the alignment; here the two are equal. The
    // madvise call is a hint, and its failure is ignored.
    p = std::aligned_alloc(static_cast<size_t>(kBlock), static_cast<size_t>(kBlock));
#ifdef MADV_HUGEPAGE
    if (p) ::madvise(p, static_cast<size_t>(kBlock), MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(static_cast<size_t>(size));
  }
  if (!p) throw std::bad_alloc();
  return TBlock(static_cast<uint8_t*>(p));
}

// Small streams live in one block that at least doubles: 10 bytes get 64, and a later need of 100
// gets 128, given a kBlock above that. Beyond kBlock, storage grows by whole blocks and the
// existing full blocks stay where they are.
void TMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= FCapacity) return;
  if (FBlocks.size() <= 1 && capacity <= kBlock) {
    int64_t cap = std::max<int64_t>(64, FFirstCap * 2);
    cap = std::min(kBlock, std::max(cap, capacity));
    TBlock nb = NewBlock(cap);
    if (!FBlocks.empty()) std::memcpy(nb.get(), FBlocks[0].get(), static_cast<size_t>(FSize));
    if (FBlocks.empty())
      FBlocks.push_back(std::move(nb));
    else
      FBlocks[0] = std::move(nb);
    FFirstCap = FCapacity = cap;
    return;
  }
  // The first block must reach full size before a second is added, because At finds later blocks
  // by dividing the position by kBlock.
  if (FFirstCap < kBlock) {
    TBlock nb = NewBlock(kBlock);
    if (!FBlocks.empty()) {
      std::memcpy(nb.get(), FBlocks[0].get(), static_cast<size_t>(FSize));
      FBlocks[0] = std::move(nb);
    } else {
      FBlocks.push_back(std::move(nb));
    }
    FFirstCap = FCapacity = kBlock;
  }
  while (FCapacity < capacity) {
    FBlocks.push_back(NewBlock(kBlock));
    FCapacity += kBlock;
  }
}

int64_t TMemoryStream::ReadTo(TStream& dest, int64_t count) {
  // Checked before any byte moves, so a request that is too long leaves both streams untouched.
  if (count > FSize - FPos) throw EReadError(SReadError);
  ForEachSpan(FPos, count, [&](uint8_t* p, int64_t k) {
    dest.WriteBuffer(p, k);
    // The position advances after each span, so if dest throws it stands just past the last span
    // written in full.
    FPos += k;
  });
  return count;
}

int64_t TMemoryStream::WriteFrom(TStream& source, int64_t count) {
  if (count <= 0) return 0;
  // A position beyond the end is first made real by zero filling, so the new bytes do not follow
  // uninitialized memory.
  if (FPos > FSize) SetSize(FPos);
  Reserve(FPos + count);
  ForEachSpan(FPos, count, [&](uint8_t* p, int64_t k) {
    source.ReadBuffer(p, k);
    FPos += k;
    // The size grows span by span, so spans read before a failure of the source remain part of the
    // stream.
    if (FPos > FSize) FSize = FPos;
  });
  return count;
}

// Requires pos to lie below the reserved capacity. The contiguous count runs to the end of the
// block, not of the data, so readers must also limit it by FSize. Position 2 * kBlock + 5 gives
// offset 5 in block 2, with kBlock - 5 bytes contiguous.
uint8_t* TMemoryStream::At(int64_t pos, int64_t& contiguous) {
  if (pos < FFirstCap) {
    contiguous = FFirstCap - pos;
    return FBlocks[0].get() + pos;
  }
  size_t b = static_cast<size_t>(pos / kBlock);
  int64_t off = pos % kBlock;
  contiguous = kBlock - off;
  return FBlocks[b].get() + off;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPos >= FSize) return 0;
  int64_t n = std::min(count, FSize - FPos);
  auto* out = static_cast<uint8_t*>(buffer);
  ForEachSpan(FPos, n, [&](uint8_t* p, int64_t k) {
    std::memcpy(out, p, static_cast<size_t>(k));
    out += k;
  });
  FPos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = FPos + count;
  // Storage must exist before the spans are walked. With size 10, position 15 and 5 bytes to
  // write, bytes 10 to 14 become zero, the data lands at 15 to 19, and size and position both end
  // at 20.
  Reserve(end);
  // Writing past the end fills the gap with zeros.
  if (FPos > FSize) ForEachSpan(FSize, FPos - FSize, [](uint8_t* p, int64_t k) { std::memset(p, 0, static_cast<size_t>(k)); });
  const auto* in = static_cast<const uint8_t*>(buffer);
  ForEachSpan(FPos, count, [&](uint8_t* p, int64_t k) {
    std::memcpy(p, in, static_cast<size_t>(k));
    in += k;
  });
  FPos = end;
  if (FPos > FSize) FSize = FPos;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : FSize;
  // Clamped at zero but not at the end: a read from beyond the end gives 0 bytes, and a write
  // there fills the gap.
  FPos = std::max<int64_t>(0, base + offset);
  return FPos;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  if (newSize > FSize) {
    Reserve(newSize);
    // Shrinking keeps the blocks and their old bytes, so growth must zero the range or stale data
    // would reappear.
    ForEachSpan(FSize, newSize - FSize, [](uint8_t* p, int64_t k) { std::memset(p, 0, static_cast<size_t>(k)); });
  }
  FSize = newSize;
  if (FPos > FSize) FPos = FSize;
}

// Searches one contiguous stretch at a time; a line that crosses blocks is gathered over several
// passes. Characters beyond maxLen are consumed as well, so the next call starts on the next line.
bool TMemoryStream::ReadLine(std::string& line, size_t maxLen) {
  line.clear();
  bool kept = false;
  while (FPos < FSize) {
    int64_t avail;
    uint8_t* p = At(FPos, avail);
    avail = std::min(avail, FSize - FPos);
    auto* lf = static_cast<uint8_t*>(std::memchr(p, '\n', static_cast<size_t>(avail)));
    int64_t n = lf ? lf - p : avail;
    kept |= AppendLineBytes(line, p, static_cast<size_t>(n), maxLen);
    FPos += n;
    if (lf) {
      ++FPos;
      return true;
    }
  }
  return kept;
}

// Returns a view straight into the block when the whole line lies in it, so the view must not
// outlive a change to the stream. Otherwise FPos has not moved yet, and the copying fallback reads
// the line from its start.
bool TMemoryStream::ReadLineView(std::string_view& line, std::string& scratch, size_t maxLen) {
  if (FPos < FSize) {
    int64_t avail;
    uint8_t* p = At(FPos, avail);
    avail = std::min(avail, FSize - FPos);
    auto* lf = static_cast<uint8_t*>(std::memchr(p, '\n', static_cast<size_t>(avail)));
    if (lf && ViewOfLine(p, lf, maxLen, line)) {
      FPos += lf - p + 1;
      return true;
    }
  }
  return TStream::ReadLineView(line, scratch, maxLen);
}

// Releases the blocks, unlike SetSize(0), which keeps them for reuse.
void TMemoryStream::Clear() {
  FBlocks.clear();
  FFirstCap = FCapacity = FSize = FPos = 0;
}

std::string TMemoryStream::ToString() {
  std::string s(static_cast<size_t>(FSize), '\0');
  // Read works from FPos, so the position is borrowed and put back.
  int64_t keep = FPos;
  FPos = 0;
  Read(s.data(), FSize);
  FPos = keep;
  return s;
}

void TMemoryStream::LoadFromString(const std::string& s) {
  Clear();
  Write(s.data(), static_cast<int64_t>(s.size()));
  FPos = 0;
}

// ---- TFileStream ----------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
  int flags = 0;
  switch (mode) {
    case fmOpenRead: flags = O_RDONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    case fmCreate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case fmCreateNew: flags = O_RDWR | O_CREAT | O_EXCL; break;
  }
  FReadOnly = mode == fmOpenRead;
  // O_CLOEXEC keeps the descriptor out of programs started by exec, and the umask narrows the 0666
  // permissions.
  FHandle = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
  bool creating = mode == fmCreate || mode == fmCreateNew;
  FCreated = creating;
  struct stat st;
  // A file the open made anew is a regular file and empty; no need to ask.
  if (FHandle >= 0 && mode == fmCreateNew) {
    st.st_size = 0;
  } else if (FHandle >= 0 && (::fstat(FHandle, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(FHandle);
    FHandle = -1;
    // Set after the close, which may itself change errno.
    errno = EISDIR;
  }
  if (FHandle < 0) {
    // Saved at once, because building the message could overwrite errno.
    int err = errno;
    if (creating) {
      EFCreateError e(FmtS(SFCreateError, fileName));
      e.SetSysError(err);
      throw e;
    }
    EFOpenError e(FmtS(SFOpenError, fileName));
    e.SetSysError(err);
    throw e;
  }
  FKnownSize = st.st_size;
  if (FReadOnly) {
    // Rounds the file size up to a multiple of kMinBufSize, so small files get small buffers: an
    // empty file gets one unit and kMinBufSize + 1 bytes get two, up to the kBufSize limit.
    int64_t fit = (std::max<int64_t>(FKnownSize, 1) + kMinBufSize - 1) / kMinBufSize * kMinBufSize;
    FBufSize = std::min(kBufSize, fit);
  } else {
    FBufSize = kFirstWriteBufSize;
  }
  // Left uninitialized; FRdEnd and FWrLen tell how much of the buffer is meaningful.
  FBuf = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(FBufSize));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) {
    // An exception must not leave a destructor, so a failed flush is lost here.
    try {
      Flush();
    } catch (...) {
    }
    ::close(FHandle);
  }
}

void TFileStream::Close() {
  if (FHandle < 0) return;
  Flush();
  int h = FHandle;
  // Cleared before the close, so the destructor does not close the same descriptor number again
  // even when the close reports an error.
  FHandle = -1;
  if (::close(h) != 0) {
    EWriteError e(SWriteError);
    e.SetSysError(errno);
    throw e;
  }
}

// Writes at an explicit offset and goes on after partial writes: if 4 of 10 bytes are taken, the
// next call offers the other 6 at offset at + 4. On false, errno holds the reason.
static bool WriteAll(int fd, const uint8_t* p, int64_t n, int64_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, static_cast<size_t>(n), at);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = ENOSPC;  // nothing taken, as a full disk does
    if (w <= 0) return false;
    p += w;
    n -= w;
    at += w;
  }
  return true;
}

void TFileStream::Flush() {
  if (FWrLen > 0) {
    int64_t n = FWrLen;
    // Reset before writing, so after a failure the bytes are discarded and neither a later Flush
    // nor the destructor tries them again.
    FWrLen = 0;
    if (!WriteAll(FHandle, FBuf.get(), n, FBufFilePos)) {
      EWriteError e(SWriteError);
      e.SetSysError(errno);
      throw e;
    }
  }
}

void TFileStream::DropReadBuffer() { FRdPos = FRdEnd = 0; }

bool TFileStream::FillBuffer() {
  // Pending writes share this buffer and must reach the file before it is overwritten.
  Flush();
  FBufFilePos = FPos;
  FRdPos = 0;
  FRdEnd = 0;
  for (;;) {
    ssize_t r = ::pread(FHandle, FBuf.get(), static_cast<size_t>(FBufSize), FPos);
    if (r < 0 && errno == EINTR) continue;
    // End of file and read errors both give false, with the buffer marked empty.
    if (r <= 0) return false;
    FRdEnd = r;
    return true;
  }
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (FHandle < 0 || count <= 0) return 0;
  Flush();
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // Seek leaves the buffer alone, so the position is tested against its window. With bytes 4096
    // to 8191 buffered, position 5000 is offset 904 and needs no system call.
    int64_t inBuf = FPos - FBufFilePos;
    if (FRdEnd > 0 && inBuf >= 0 && inBuf < FRdEnd) {
      int64_t k = std::min(count - done, FRdEnd - inBuf);
      std::memcpy(out + done, FBuf.get() + inBuf, static_cast<size_t>(k));
      done += k;
      FPos += k;
      continue;
    }
    // Large reads go straight to the caller, without a copy through the
    // buffer.
    if (count - done >= std::min(FBufSize, kDirectReadMin)) {
      ssize_t r = ::pread(FHandle, out + done, static_cast<size_t>(count - done), FPos);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += r;
      FPos += r;
      continue;
    }
    if (!FillBuffer()) break;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (FHandle < 0 || FReadOnly || count <= 0) return 0;
  DropReadBuffer();
  const auto* in = static_cast<const uint8_t*>(buffer);
  // Pending bytes must form one unbroken run. With 20 bytes buffered for offset 100, a write at
  // 120 joins them, while any other position flushes first.
  if (FWrLen > 0 && FPos != FBufFilePos + FWrLen) Flush();
  if (FWrLen == 0) FBufFilePos = FPos;
  int64_t done = 0;
  while (done < count) {
    int64_t room = FBufSize - FWrLen;
    if (room == 0) {
      Flush();
      FBufFilePos = FPos;
      // The buffer has just been flushed, so it can be replaced without copying. It grows fourfold
      // each time it fills, up to kBufSize.
      if (FBufSize < kBufSize) {
        FBufSize = std::min(kBufSize, FBufSize * 4);
        FBuf = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(FBufSize));
      }
      continue;
    }
    // Large writes bypass the buffer only when it is empty, since earlier bytes must go out first.
    if (FWrLen == 0 && count - done >= FBufSize) {
      if (!WriteAll(FHandle, in + done, count - done, FPos)) {
        if (FPos > FKnownSize) FKnownSize = FPos;
        // The short count leaves out anything the failed call got written, and FPos stays at its
        // start. WriteBuffer turns this into an exception.
        return done;
      }
      FPos += count - done;
      done = count;
      break;
    }
    int64_t k = std::min(room, count - done);
    std::memcpy(FBuf.get() + FWrLen, in + done, static_cast<size_t>(k));
    FWrLen += k;
    done += k;
    FPos += k;
  }
  // Counts buffered bytes too, so GetSize is right without a flush.
  if (FPos > FKnownSize) FKnownSize = FPos;
  return done;
}

// Moves only the logical position; the next Read or Write deals with the buffer and the file.
int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : GetSize();
  FPos = std::max<int64_t>(0, base + offset);
  return FPos;
}

// The size is tracked from the open onward, so growth caused by another process is not seen.
int64_t TFileStream::GetSize() { return FKnownSize; }

void TFileStream::SetSize(int64_t newSize) {
  // Bytes still pending would otherwise be written after the cut and could lengthen the file
  // again.
  Flush();
  DropReadBuffer();
  // A file this stream made is as long as what it wrote: cutting it there
  // changes nothing.
  if (FCreated && newSize == FKnownSize) return;
  if (::ftruncate(FHandle, newSize) != 0) {
    EWriteError e(SWriteError);
    e.SetSysError(errno);
    throw e;
  }
  FKnownSize = newSize;
  if (FPos > newSize) FPos = newSize;
}

bool TFileStream::ReadLine(std::string& line, size_t maxLen) {
  line.clear();
  Flush();
  bool kept = false;
  for (;;) {
    int64_t inBuf = FPos - FBufFilePos;
    if (!(FRdEnd > 0 && inBuf >= 0 && inBuf < FRdEnd)) {
      // At the end of the file, kept tells an unterminated last line from no line at all.
      if (!FillBuffer()) return kept;
      inBuf = 0;
    }
    const uint8_t* p = FBuf.get() + inBuf;
    int64_t avail = FRdEnd - inBuf;
    auto* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', static_cast<size_t>(avail)));
    int64_t n = lf ? lf - p : avail;
    kept |= AppendLineBytes(line, p, static_cast<size_t>(n), maxLen);
    FPos += n;
    if (lf) {
      ++FPos;
      return true;
    }
  }
}

// The view points into the stream's buffer, so use it before the next call on this stream. A line
// that runs past the buffered bytes, has no LF or holds an inner CR is copied through scratch
// instead, from its start, since FPos moves only on success.
bool TFileStream::ReadLineView(std::string_view& line, std::string& scratch, size_t maxLen) {
  Flush();
  int64_t inBuf = FPos - FBufFilePos;
  if (!(FRdEnd > 0 && inBuf >= 0 && inBuf < FRdEnd)) {
    if (!FillBuffer()) return TStream::ReadLineView(line, scratch, maxLen);
    inBuf = 0;
  }
  const uint8_t* p = FBuf.get() + inBuf;
  auto* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', static_cast<size_t>(FRdEnd - inBuf)));
  if (lf && ViewOfLine(p, lf, maxLen, line)) {
    FPos += lf - p + 1;
    return true;
  }
  return TStream::ReadLineView(line, scratch, maxLen);
}

// ---- Output file creation -------------------------------------------------------

static TCreateFileHook& CreateHookSlot() {
  // Built on the first call, so a hook can be set even during static initialization elsewhere.
  static TCreateFileHook hook;
  return hook;
}

void SetCreateFileHook(TCreateFileHook hook) { CreateHookSlot() = std::move(hook); }

// A hook that is set replaces the default entirely, and an empty one restores it. The default
// refuses an existing name by throwing EFCreateError.
std::unique_ptr<TStream> CreateNewFileStream(const std::string& name) {
  if (CreateHookSlot()) return CreateHookSlot()(name);
  return std::make_unique<TFileStream>(name, fmCreateNew);
}

}  // namespace nv
