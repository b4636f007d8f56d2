// Allocation of the many small, long-lived pieces of a record tree.
#pragma once

#include <cstddef>

namespace nv {

// Pieces of up to kHeapMaxPiece bytes come from blocks that start at 64 KiB
// and double up to 2 MiB (huge pages where the system has them), in size
// classes of 16 bytes; a freed piece is reused
// by the next request of its class. Larger requests go to the C library.
// Each thread allocates from a heap of its own; a piece may be freed on any
// thread. Under the address sanitizer every
// request goes to the C library so that misuse is still caught.
inline constexpr size_t kHeapMaxPiece = 2048;
void* HeapAlloc(size_t n);
void HeapFree(void* p, size_t n);

}  // namespace nv
