// Display detection and the delay calibration, run once at start.
#include "console/console.h"
#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/machine.h"
#include "platform/video_adapter.h"

namespace qel {
namespace {

constexpr uint8_t kMonoMode = 7;
constexpr uint8_t kColorTextMode = 3;
constexpr Attribute kMonoCommandScreen = 0x07;
constexpr uint32_t kCalibrationTurns = 160;

void MonochromeSettings(ConsoleState& c) {
  c.VideoSegment = kMonoVideoSegment;
  if (c.CommandScreenAttribute) *c.CommandScreenAttribute = kMonoCommandScreen;
  c.NormalCursorShape = kMonoCursorShape;
}

}  // namespace

void DetectDisplay(Machine& m, ConsoleState& c) {
  bios::EgaInfo ega = bios::GetEgaInfo(m);
  // With an EGA present DisplayClass keeps its default, kEga, even on a monochrome display; that
  // case changes only the segment, the cursor shape and the command-screen attribute.
  if (!ega.present) {
    c.DisplayClass = DisplayAdapterClass::kCga;
    if (bios::GetMode(m) == kMonoMode) {
      c.DisplayClass = DisplayAdapterClass::kMonochrome;
      MonochromeSettings(c);
    }
  } else if (ega.monochrome) {
    MonochromeSettings(c);
  }
  // Has to follow the detection, which may have replaced the normal cursor shape.
  SetNormalCursor(m, c);
  c.CrtcPort = m.memory().Read16(bda::kSegment, bda::kCrtcPort);
  // Read before the switch below, so StartMode keeps the mode the program found, not the one it
  // set.
  c.StartMode = bios::GetMode(m);
  if (c.StartMode != kColorTextMode && c.DisplayClass != DisplayAdapterClass::kMonochrome) {
    bios::SetMode(m, kColorTextMode);
  }
}

void CalibrateDelay(Machine& m, ConsoleState& c) {
  uint32_t edge = bios::TickCount(m);
  // Waits for a tick to begin, so that the count below covers a whole tick and not the rest of
  // one.
  while (bios::TickCount(m) == edge) {
  }
  uint32_t start = bios::TickCount(m);
  uint16_t passes = 0;
  do {
    m.Spin(kCalibrationTurns);
    ++passes;
  } while (bios::TickCount(m) == start && passes != 0xFFFF);
  c.LoopsPerTick = passes;
}

}  // namespace qel
