/*
 * Flips the time tones and the clock display, each by toggling one bit of SaveFlags, painting ON
 * or OFF in red into the menu image and then refreshing the save state. Both commands act only on
 * an empty command line and otherwise answer ResultContinue with nothing changed. Switching the
 * clock off prints a message; switching it on searches the screen for that message and blanks it.
 * The search moves the real cursor from cell to cell, so the position is saved first and put back
 * last.
 */
#include "keys/switches.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "background/clock.h"
#include "console/console.h"
#include "keys/color_set.h"
#include "keys/function_keys.h"
#include "keys/menu.h"
#include "state/save_state.h"
#include "platform/bios.h"

namespace qel {
namespace {

constexpr std::string_view kTonesOffMessage = "\r\n  Time tones are OFF      \r\n";
constexpr std::string_view kTonesOnMessage = "\r\n  Time tones are ON       \r\n";
// The length is given because a string_view made from the bare literal would end at the NUL: 2
// blanks, 27 characters, the NUL and CR LF make 32.
constexpr std::string_view kClockOffMessage{"  The clock display is OFF   \0\r\n", 32};
constexpr std::string_view kClockOffSought{"The clock display is OFF   \0", 28};
constexpr int kClockOffLead = 2;  // the blanks in front of "The"
// Both are three characters long, so ON painted over OFF leaves no F behind.
constexpr std::string_view kOn = "ON ", kOff = "OFF";

static_assert(kTonesOffMessage.size() == 30 && kTonesOnMessage.size() == 30);
static_assert(kClockOffMessage.size() == 32);

void Write(Machine& m, std::string_view text) { WriteBytes(m, text.data(), static_cast<uint16_t>(text.size())); }

void PaintSwitch(DataBlock& d, int column, bool on) {
  PaintStatus(d.Image.MenuImage, {kChangedRed, static_cast<uint8_t>(column), kStatusRow, on ? kOn : kOff}, kSwitchWidth);
}

// The character at screen cell `cell` (row * 80 + column), as the BIOS reads it.
uint8_t ScreenChar(Machine& m, int cell) {
  bios::SetCursor(m, ScreenPos(cell / kScreenCols, cell % kScreenCols));
  return static_cast<uint8_t>(bios::ReadCell(m));
}

bool MessageAt(Machine& m, int cell) {
  for (size_t i = 0; i < kClockOffSought.size(); ++i, ++cell) {
    // A text that would run past the last screen cell is no match; one that crosses a row's end is
    // followed into the next row.
    if (cell >= kScreenCells) return false;
    uint8_t want = static_cast<uint8_t>(kClockOffSought[i]);
    uint8_t have = ScreenChar(m, cell);
    // The console shows the message's closing NUL as a blank cell.
    if (have != want && !(want == 0 && have == ' ')) return false;
  }
  return true;
}

// Blanks an earlier clock-off message: looked for behind the prompt in the rows down to the
// cursor's.
void RemoveClockOffMessage(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  ScreenPos cursor = GetCursor(m);
  HideCursor(m, c);
  for (int row = 0; row <= cursor.Row() && row < kScreenRows; ++row) {
    int cell = row * kScreenCols + d.Prompt.PromptLength;
    int row_end = (row + 1) * kScreenCols;
    while (cell < row_end && ScreenChar(m, cell) == ' ') ++cell;
    if (cell >= row_end || !MessageAt(m, cell)) continue;
    // The scan skipped the message's leading blanks and stopped on its T, so the blanking starts
    // two cells earlier. With PromptLength 4, a message in row 5 is found at cell 406 and cells
    // 404 to 435 are blanked.
    int start = std::max(0, cell - kClockOffLead);
    bios::SetCursor(m, ScreenPos(start / kScreenCols, start % kScreenCols));
    bios::WriteCell(m, ' ', CommandScreenColor(d), static_cast<uint16_t>(kClockOffMessage.size()));
    break;
  }
  SetCursor(m, cursor);
  SetNormalCursor(m, c);
}

}  // namespace

ResultCode ToneSwitch(Machine& m, DataBlock& d) {
  if (d.Line.LineLength != 0) return ResultContinue;
  SettingsImage& s = d.Image;
  s.SaveFlags = static_cast<uint8_t>((s.SaveFlags & ~kFileOpenedBit) ^ kTonesOnBit);
  bool on = s.SaveFlags & kTonesOnBit;
  Write(m, on ? kTonesOnMessage : kTonesOffMessage);
  std::fill(std::begin(s.ChimeDone), std::end(s.ChimeDone), on ? 0 : 1);
  PaintSwitch(d, kTonesColumn, on);
  RefreshSaveState(d);
  return ResultNewLine;
}

ResultCode ClockSwitch(Machine& m, DataBlock& d) {
  if (d.Line.LineLength != 0) return ResultContinue;
  SettingsImage& s = d.Image;
  s.SaveFlags = static_cast<uint8_t>((s.SaveFlags & ~kFileOpenedBit) ^ kClockOnBit);
  bool on = s.SaveFlags & kClockOnBit;
  if (!on) {
    ClearClockArea(d.Console);
    Write(m, kClockOffMessage);
    PaintSwitch(d, kClockColumn, false);
    RefreshSaveState(d);
    return ResultNewLine;
  }
  d.Background.ClockCurrent = false;
  RemoveClockOffMessage(m, d);
  PaintSwitch(d, kClockColumn, true);
  RefreshSaveState(d);
  return ResultContinue;
}

}  // namespace qel
