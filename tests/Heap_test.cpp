// The allocator of record pieces: its blocks grow from small to large, and
// no two live pieces ever share a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Heap.h"

using namespace nv;

namespace {

struct TPiece {
  uint8_t* P;
  size_t N;
};

// Fills each piece with a byte of its own and checks that every piece still
// holds its byte and that no two pieces overlap.
void FillAndCheck(const std::vector<TPiece>& pieces) {
  for (size_t i = 0; i < pieces.size(); ++i) std::memset(pieces[i].P, static_cast<int>(i % 251), pieces[i].N);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const TPiece& p = pieces[i];
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p.P) % 16, 0u) << i;
    for (size_t k = 0; k < p.N; ++k) ASSERT_EQ(p.P[k], static_cast<uint8_t>(i % 251)) << "piece " << i << " byte " << k;
  }
  std::vector<std::pair<uintptr_t, uintptr_t>> spans;
  for (const TPiece& p : pieces) spans.emplace_back(reinterpret_cast<uintptr_t>(p.P), reinterpret_cast<uintptr_t>(p.P) + p.N);
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) ASSERT_LE(spans[i - 1].second, spans[i].first);
}

// Sizes of every class, the largest piece and requests past it, taken in
// turn until well over the first blocks (several MiB): the pieces come from
// the small first blocks, the doubled ones and the full-size ones.
TEST(PlatformHeap, PiecesAcrossGrowingBlocksNeverOverlap) {
  const size_t sizes[] = {0, 1, 15, 16, 17, 100, 511, 1024, 2047, kHeapMaxPiece, kHeapMaxPiece + 1, 5000};
  std::vector<TPiece> pieces;
  size_t total = 0;
  for (size_t i = 0; total < 6 * 1024 * 1024; ++i) {
    size_t n = sizes[i % std::size(sizes)];
    auto* p = static_cast<uint8_t*>(HeapAlloc(n));
    ASSERT_NE(p, nullptr);
    pieces.push_back({p, n});
    total += n;
  }
  FillAndCheck(pieces);
  // Freed pieces are handed out again and still overlap nothing live.
  std::vector<TPiece> kept;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i % 3 == 0)
      HeapFree(pieces[i].P, pieces[i].N);
    else
      kept.push_back(pieces[i]);
  }
  for (size_t i = 0; i < pieces.size(); i += 3) {
    size_t n = pieces[i].N;
    kept.push_back({static_cast<uint8_t*>(HeapAlloc(n)), n});
  }
  FillAndCheck(kept);
  for (const TPiece& p : kept) HeapFree(p.P, p.N);
}

// Each thread starts a heap of its own with a small block; pieces made on
// one thread may be freed on another.
TEST(PlatformHeap, ThreadsAllocateApartAndFreeAcross) {
  std::vector<TPiece> a, b;
  auto make = [](std::vector<TPiece>& out) {
    for (size_t i = 0; i < 8000; ++i) {
      size_t n = 16 + (i * 37) % 600;
      out.push_back({static_cast<uint8_t*>(HeapAlloc(n)), n});
    }
  };
  std::thread ta(make, std::ref(a)), tb(make, std::ref(b));
  ta.join();
  tb.join();
  std::vector<TPiece> all = a;
  all.insert(all.end(), b.begin(), b.end());
  FillAndCheck(all);
  std::thread fa([&] {
    for (const TPiece& p : b) HeapFree(p.P, p.N);
  });
  fa.join();
  for (const TPiece& p : a) HeapFree(p.P, p.N);
}

}  // namespace
