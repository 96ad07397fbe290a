// The cursor, through the BIOS video service (page 0).
#include "console/console.h"
#include "platform/bios.h"

namespace qel {

void SetCursor(Machine& m, ScreenPos pos) { bios::SetCursor(m, pos); }

ScreenPos GetCursor(Machine& m, uint16_t* shape) { return bios::GetCursor(m, shape); }

// Keeps the row and returns the new position, so a caller gets the row without asking the BIOS
// again; FarewellMarquee takes its row this way.
ScreenPos CursorToLineStart(Machine& m) {
  ScreenPos pos(GetCursor(m).Row(), 0);
  SetCursor(m, pos);
  return pos;
}

void SetBlockCursor(Machine& m) { bios::SetCursorShape(m, kBlockCursorShape); }
void SetUnderlineCursor(Machine& m) { bios::SetCursorShape(m, kUnderlineCursorShape); }
// The shape comes from the console state, so DetectDisplay must have run before a monochrome
// display gets its own shape.
void SetNormalCursor(Machine& m, const ConsoleState& c) { bios::SetCursorShape(m, c.NormalCursorShape); }
void HideCursor(Machine& m, const ConsoleState& c) { bios::SetCursorShape(m, c.HiddenCursorShape); }

}  // namespace qel
