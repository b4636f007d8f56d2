#include "platform/Heap.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define NV_HEAP_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NV_HEAP_PASSTHROUGH 1
#endif
#endif

namespace nv {

#ifdef NV_HEAP_PASSTHROUGH

void* HeapAlloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void HeapFree(void* p, size_t) { std::free(p); }

#else

namespace {

// A heap's first block is small, so that a program that builds a small tree
// touches little memory; each further block is twice the last, up to
// kBlockSize. Blocks of that size are aligned to it and advised as huge pages.
constexpr size_t kFirstBlockSize = 64 * 1024;
constexpr size_t kBlockSize = 2 * 1024 * 1024;
constexpr size_t kGrain = 16;
static_assert(kFirstBlockSize >= kHeapMaxPiece && kFirstBlockSize % kGrain == 0);

struct TFreePiece {
  TFreePiece* Next;
};

struct THeap {
  TFreePiece* Free[kHeapMaxPiece / kGrain + 1] = {};
  uint8_t* Next = nullptr;
  uint8_t* End = nullptr;
  size_t NextBlockSize = kFirstBlockSize;

  static void* NewBlock(size_t size) {
    if (size < kBlockSize) {
      void* b = std::malloc(size);
      if (!b) throw std::bad_alloc();
      return b;
    }
    void* b = std::aligned_alloc(kBlockSize, kBlockSize);
    if (!b) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(b, kBlockSize, MADV_HUGEPAGE);
#endif
    return b;
  }

  void* Carve(size_t size) {
    if (static_cast<size_t>(End - Next) < size) {
      size_t blockSize = NextBlockSize;
      void* b = NewBlock(blockSize);
      if (NextBlockSize < kBlockSize) NextBlockSize *= 2;
      // The rest of the old block is left unused; blocks live until the
      // program ends.
      Next = static_cast<uint8_t*>(b);
      End = Next + blockSize;
    }
    void* p = Next;
    Next += size;
    return p;
  }
};

// Each thread takes a heap of its own, so that threads that load and save
// separate trees never wait for each other. A piece may be freed on another
// thread than the one it came from: it then joins that thread's free list,
// which is sound because blocks are never given back. When a thread ends its
// heap goes back to a pool and the next new thread takes it over; heaps live
// until the program ends.
struct THeapPool {
  std::mutex Lock;
  std::vector<THeap*> Idle;

  THeap* Take() {
    std::lock_guard<std::mutex> guard(Lock);
    if (Idle.empty()) return new THeap();
    THeap* h = Idle.back();
    Idle.pop_back();
    return h;
  }
  void Give(THeap* h) {
    std::lock_guard<std::mutex> guard(Lock);
    Idle.push_back(h);
  }
};

THeapPool& Pool() {
  static THeapPool* pool = new THeapPool();  // lives until the program ends
  return *pool;
}

struct TThreadHeap {
  THeap* Heap = Pool().Take();
  ~TThreadHeap() { Pool().Give(Heap); }
};

THeap& Heap() {
  thread_local TThreadHeap mine;
  return *mine.Heap;
}

size_t ClassOf(size_t n) { return (n + kGrain - 1) / kGrain; }

}  // namespace

void* HeapAlloc(size_t n) {
  if (n == 0) n = 1;
  if (n > kHeapMaxPiece) {
    void* p = std::malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
  }
  THeap& h = Heap();
  size_t c = ClassOf(n);
  if (TFreePiece* f = h.Free[c]) {
    h.Free[c] = f->Next;
    return f;
  }
  return h.Carve(c * kGrain);
}

void HeapFree(void* p, size_t n) {
  if (!p) return;
  if (n == 0) n = 1;
  if (n > kHeapMaxPiece) {
    std::free(p);
    return;
  }
  THeap& h = Heap();
  size_t c = ClassOf(n);
  auto* f = static_cast<TFreePiece*>(p);
  f->Next = h.Free[c];
  h.Free[c] = f;
}

#endif

}  // namespace nv
