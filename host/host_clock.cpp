/*
 * Packs each POSIX clock reading, seconds plus nanoseconds, into one 64-bit count, shifting the
 * wall clock by the zone offset.
 */
#include "host/host_clock.h"

#include <time.h>

namespace qel {

uint64_t HostMonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}

int64_t HostLocalWallNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  // tm_gmtoff is in seconds east of UTC, daylight saving included, so it is added before scaling:
  // UTC+1 adds 3600.
  return (static_cast<int64_t>(ts.tv_sec) + local.tm_gmtoff) * 1'000'000'000ll + ts.tv_nsec;
}

}  // namespace qel
