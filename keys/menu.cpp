#include "keys/menu.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "keys/color_set.h"
#include "keys/macros.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/regs.h"

namespace qel {
namespace {

constexpr uint8_t kEmptiedMark = '-';
constexpr int kEmptiedBlanks = 7;
constexpr uint8_t kNulShown = 0xFA;
constexpr uint8_t kReturnShown = 0xAA;
constexpr uint8_t kLongTextMark = '+';
constexpr uint8_t kBlank = ' ';
constexpr uint8_t kBorderBlack = 0x00;
constexpr int kMacroBlockRows = 5;  // rows 8 to 12 Shift, 13 to 17 Ctrl, 18 to 22 Alt

// The block colour of macro slot `macro`: Shift and Alt in one colour, Ctrl in the F-keys' one.
Attribute BlockColor(const ColorSet& colors, int macro) {
  // Ten slots make a block, so slots 10 to 19 divide to 1 and take the F-keys' colour.
  return macro / (2 * kMacroBlockRows) == 1 ? colors.FKeys : colors.ShiftAltKeys;
}

}  // namespace

void SettleMacroFields(DataBlock& d) {
  ColorSet colors = ReadColorSet(d.Image);
  MenuPlanes& menu = d.Image.MenuImage;
  for (int macro = 0; macro < kMacroSlots; ++macro) {
    int at = MacroFieldCell(macro);
    std::memset(menu.Attrs + at, BlockColor(colors, macro), kMacroFieldCells);
    if (menu.Chars[at] == kEmptiedMark) std::memset(menu.Chars + at, kBlank, kMacroFieldCells);
  }
}

void PaintColorStatus(DataBlock& d) {
  Attribute colour = d.Image.CommandScreenColor;
  // The array has no closing NUL, so its length is passed along with it; colour 0x1E hands 1 and
  // 14 to ColorDigit.
  const char text[kColorWidth] = {'C', 'o', 'l', 'o', 'r', ' ', ColorDigit(colour >> 4), ColorDigit(colour & 0x0F)};
  PaintStatus(d.Image.MenuImage, {colour, kColorColumn, kStatusRow, {text, kColorWidth}}, kColorWidth);
}

void PrepareMenuImage(DataBlock& d) {
  SettleMacroFields(d);
  PaintSaveState(d, kSaveStateNone);
  // A save writes the image before it takes the red off the switch records: at start
  // nothing is unsaved, so no record stays red.
  UnmarkSwitchArea(d);
  PaintColorStatus(d);
  d.Colors.MenuPainted = CurrentColors(d.Image);
}

void PaintMacroField(DataBlock& d, int macro, bool has_return_position) {
  // This points into the macro buffer itself, so the Return put in place of a NUL below changes
  // the stored macro, not just its picture.
  uint8_t* slot = d.Image.MacroBuffer[macro];
  MenuPlanes& menu = d.Image.MenuImage;
  int at = MacroFieldCell(macro);
  std::memset(menu.Attrs + at, kChangedRed, kMacroFieldCells);
  std::memset(menu.Chars + at, 0, kMacroFieldCells);
  MacroText text = ReadMacroText(slot);
  if (text.length == 0) {
    // SettleMacroFields looks for this mark in the first cell to know which fields to blank.
    menu.Chars[at] = kEmptiedMark;
    std::memset(menu.Chars + at + 1, kBlank, kEmptiedBlanks);
    return;
  }
  int shown = std::min(text.length, kMacroFieldCells);
  for (int i = 0; i < shown; ++i) {
    uint8_t ch = slot[i];
    if (ch == kAlarmHoldMark) {
      // Without a return position the hold travels as the text's second Return.
      if (!has_return_position) slot[i] = kCarriageReturn;
      ch = kNulShown;
    } else if (ch == kCarriageReturn) {
      ch = kReturnShown;
    }
    menu.Chars[at + i] = ch;
  }
  if (text.length >= kMacroFieldCells) menu.Chars[at + kMacroFieldCells - 1] = kLongTextMark;
}

ResultCode ShowMenu(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  HideCursor(m, c);
  if (!c.ScreenSaveInhibit) SaveScreen(m, c);
  const MenuPlanes& menu = d.Image.MenuImage;
  // A monochrome adapter shows the menu's own attributes once the user has accepted shades of
  // grey; its border is never touched (it has none).
  bool colours = c.DisplayClass != DisplayAdapterClass::kMonochrome || d.Colors.GreyAccepted;
  bool border = c.DisplayClass != DisplayAdapterClass::kMonochrome;
  VideoOff(m, c);
  CellRun cells(VideoCells(m, c));
  for (int i = 0; i < kMenuCells; ++i) {
    cells[i].Char() = menu.Chars[i];
    if (colours) cells[i].Attr() = menu.Attrs[i];
  }
  VideoOn(m, c);
  if (border) SetBorderColour(m, c, kBorderBlack);
  WaitKey(m, c);
  if (border) SetBorderColour(m, c, CommandScreenColor(d) >> 4);
  if (!d.Exec.ReminderScreenUp) RestoreScreen(m, c);
  SetNormalCursor(m, c);
  return ResultUnchanged;
}

}  // namespace qel
