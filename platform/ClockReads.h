// How many times this thread has read the clock (Now, NowLocal). Whoever
// makes a thing once for many later uses tells by it whether the thing holds
// the time it was made.
#pragma once

#include <cstdint>

namespace nv {

uint64_t ClockReads();

}  // namespace nv
