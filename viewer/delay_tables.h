// The automatic waits of the viewer: one delay count per rate from -98 to +98, for paging and
// for scrolling, derived from the delay calibration so the pace does not depend on the
// processor. Each rate step changes the wait by about a sixteenth: the rates form a geometric
// series whose fastest entry waits one unit.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace qel {

class Machine;
struct ConsoleState;

inline constexpr int kMaxRate = 98;

// One table: the entry of every rate the build reached, and the span it filled. Rates outside
// [lowest, highest] cannot be selected.
struct DelayTable {
  std::array<uint16_t, 2 * kMaxRate + 1> entries{};
  int lowest = 0;
  int highest = 0;
  uint16_t At(int rate) const { return entries[static_cast<std::size_t>(rate + kMaxRate)]; }
};

struct DelayTables {
  DelayTable PageDelayTable;
  DelayTable ScrollDelayTable;
};

// Both tables for a calibration of `loops_per_tick` (the halved sum of two calibrations).
DelayTables DelayTablesFor(uint16_t loops_per_tick);

// Runs the delay calibration twice and builds both tables from the mean.
DelayTables BuildDelayTables(Machine& m, ConsoleState& console);

}  // namespace qel
