/*
 * Gives the command screen its colour in two ways: a direct clear through the video BIOS, and an
 * escape sequence for DOS's own output. Both take the attribute from CommandScreenColor, so they
 * agree. ClearScreen also sets the border and resets the edited line's state in the data block.
 */
#include "keys/color_set.h"

#include "console/console.h"
#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/regs.h"

namespace qel {
namespace {

constexpr uint8_t kEscape = 0x1B;
// PC colour numbers 0 to 7 as ANSI colour digits.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
constexpr uint8_t kBrightBit = 0x08;
constexpr uint8_t kSetOverscan = 0x01;

}  // namespace

void SetBorderColour(Machine& m, const ConsoleState& c, uint8_t colour) {
  if (c.DisplayClass == DisplayAdapterClass::kEga) {
    Regs r = Regs::Ah(video_fn::kPaletteRegisters);
    r.set_al(kSetOverscan);
    r.set_bh(colour);
    m.Int(vec::kVideo, r);
  } else {
    bios::SetBorder(m, colour);
  }
}

// Attribute 1Eh, for example, has foreground 14 and background 1 and gives ESC[1;33;44m: bit 3
// becomes the bold 1, and 6 and 1 map through kAnsiDigit to 3 and 4. Bit 7 is dropped.
std::array<uint8_t, kColorSequenceLength> ColorSequence(Attribute attribute) {
  uint8_t fg = attribute & 0x0F;
  uint8_t bg = (attribute >> 4) & 0x07;
  bool bold = fg & kBrightBit;
  return {kEscape,
          '[',
          static_cast<uint8_t>(bold ? '1' : '0'),
          ';',
          '3',
          static_cast<uint8_t>(kAnsiDigit[fg & 0x07]),
          ';',
          '4',
          static_cast<uint8_t>(kAnsiDigit[bg]),
          'm'};
}

void SendColorSequence(Machine& m, DataBlock& d) {
  auto sequence = ColorSequence(CommandScreenColor(d));
  WriteBytes(m, sequence.data(), kColorSequenceLength);
}

ResultCode ClearScreen(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  Attribute colour = CommandScreenColor(d);
  if (c.DisplayClass != DisplayAdapterClass::kMonochrome) SetBorderColour(m, c, colour >> 4);
  // A scroll by 0 lines makes the BIOS blank the whole window in the given attribute.
  bios::ScrollUp(m, 0, colour, ScreenPos(0, 0), ScreenPos(kScreenRows - 1, kScreenCols - 1));
  SetCursor(m, ScreenPos(1, 0));
  SetNormalCursor(m, c);
  if (!d.Line.LineSurvivesClear) {
    d.Line.LineLength = 0;
    d.Line.CursorIndex = 0;
    d.Line.ContentCount = 0;
  }
  d.Line.ShiftHeld = true;
  return ResultDone;
}

}  // namespace qel
