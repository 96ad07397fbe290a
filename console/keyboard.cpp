// Waiting for keys, discarding them, and output through DOS.
#include "console/console.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace qel {
namespace {

constexpr uint8_t kShiftCtrlAltBits = 0x0F;
constexpr uint16_t kShiftChangeMark = 0x0200;

// Both bytes hold the character of a character key; an extended key gives its scan code.
uint16_t Normalise(KeyWord key) {
  // 'A' (41h) becomes 4141h, whatever its scan code; F1, which has no character, becomes 003Bh.
  if (key.Char() != 0) return static_cast<uint16_t>((key.Char() << 8) | key.Char());
  return key.Scan();
}

}  // namespace

void WriteBytes(Machine& m, const void* data, uint16_t count) { dos::Write(m, 1, data, count); }
void WriteErrorBytes(Machine& m, const void* data, uint16_t count) { dos::Write(m, 2, data, count); }
void PrintText(Machine& m, const char* text) { dos::PrintText(m, text); }

// Does not wait: 0 means that no key was there.
uint16_t DiscardKey(Machine& m) {
  if (!bios::PeekKey(m)) return 0;
  return bios::ReadKey(m).word;
}

void FlushKeys(Machine& m) {
  while (bios::PeekKey(m)) bios::ReadKey(m);
}

uint16_t WaitKey(Machine& m, ConsoleState& c) {
  // Shift, Ctrl or Alt still held from an earlier key must be released first, or letting go would
  // count as a change below.
  while (bios::ShiftState(m) & kShiftCtrlAltBits) {
  }
  uint16_t result = 0;
  for (;;) {
    c.LastKey = 0;
    uint8_t noted = bios::ShiftState(m);
    // An armed wait lasts LoopsPerTick passes, about one tick, and gives 0 if nothing happens.
    // Otherwise the passes only bound one round, after which the shift state is noted afresh.
    uint32_t passes = c.TimedWaitArmed ? c.LoopsPerTick : kWaitPasses;
    bool done = false;
    for (uint32_t i = 0; i < passes && !done; ++i) {
      uint8_t shift = bios::ShiftState(m);
      if (shift != noted) {
        result = kShiftChangeMark | shift;
        done = true;
      } else if (bios::PeekKey(m)) {
        result = Normalise(bios::ReadKey(m));
        done = true;
      }
    }
    if (done || c.TimedWaitArmed) break;
  }
  // Arming holds for a single wait; a caller that wants another timed one sets the flag again.
  c.TimedWaitArmed = false;
  c.LastKey = result;
  return result;
}

}  // namespace qel
