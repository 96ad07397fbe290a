// The host's clocks as the back-ends read them.
#pragma once
#include <cstdint>

namespace qel {

// Monotonic nanoseconds. The coarse clock (a few milliseconds' resolution, a few nanoseconds
// a read) is fine enough for ticks of 55 ms and frames of 16 ms, and cheap enough to read on
// every counted poll.
uint64_t HostMonotonicNs();

// Local wall-clock time as nanoseconds since 1970-01-01 00:00 local time.
int64_t HostLocalWallNs();

}  // namespace qel
