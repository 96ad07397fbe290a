/*
 * Turns a measured processor speed into wait counts. BuildDelayTables calibrates twice and passes
 * the mean to DelayTablesFor, which derives a scroll base and, from it, a page base 16 times as
 * large in 16-bit arithmetic. FillTable puts a base at rate 0 and works outward, since each entry
 * is computed from its neighbour nearer 0.
 */
#include "viewer/delay_tables.h"

#include "console/console.h"

namespace qel {
namespace {

constexpr uint32_t kLongestWait = 0xFFFF;

// A sixteenth of the entry, rounded down to a multiple of 16.
uint16_t StepOf(uint16_t entry) { return static_cast<uint16_t>((entry >> 4) & 0xFFF0); }

DelayTable FillTable(uint16_t base) {
  DelayTable t;
  auto slot = [&t](int rate) -> uint16_t& { return t.entries[static_cast<std::size_t>(rate + kMaxRate)]; };
  slot(0) = base;
  t.highest = kMaxRate;
  for (int rate = 1; rate <= kMaxRate; ++rate) {
    uint16_t d = slot(rate - 1);
    uint16_t step = StepOf(d);
    if (step == 0) {  // below 256: the fastest rate, one unit
      slot(rate) = 1;
      t.highest = rate;
      break;
    }
    slot(rate) = static_cast<uint16_t>(d - step);
  }
  t.lowest = -kMaxRate;
  for (int rate = -1; rate >= -kMaxRate; --rate) {
    uint16_t d = slot(rate + 1);
    // Added in 32 bits: 65,000 plus its step of 4048 would wrap in 16 bits and turn a long wait
    // into a short one.
    uint32_t longer = uint32_t{d} + StepOf(d);
    if (longer > kLongestWait) {
      slot(rate) = static_cast<uint16_t>(kLongestWait);
      t.lowest = rate;
      break;
    }
    slot(rate) = static_cast<uint16_t>(longer);
  }
  return t;
}

}  // namespace

DelayTables DelayTablesFor(uint16_t loops_per_tick) {
  // All in 16-bit unsigned arithmetic, as the bases were always computed.
  uint16_t l = loops_per_tick;
  // A calibration of 40 gives 640, cut to 512, less 40: a scroll base of 472 and a page base of
  // 7552.
  uint16_t scroll_base = static_cast<uint16_t>((static_cast<uint16_t>(l * 16) & 0xFF00) - l);
  uint16_t page_base = static_cast<uint16_t>(scroll_base * 16);
  return {FillTable(page_base), FillTable(scroll_base)};
}

DelayTables BuildDelayTables(Machine& m, ConsoleState& console) {
  CalibrateDelay(m, console);
  uint16_t first = console.LoopsPerTick;
  CalibrateDelay(m, console);
  uint16_t sum = static_cast<uint16_t>(first + console.LoopsPerTick);
  return DelayTablesFor(static_cast<uint16_t>(sum / 2));
}

}  // namespace qel
