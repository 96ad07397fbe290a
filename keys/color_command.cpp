#include "keys/color_command.h"

#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "keys/color_set.h"
#include "keys/menu.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace qel {
namespace {

constexpr uint8_t kEscape = 0x1B, kExtendedPrefix = 0x00, kBlank = ' ';
constexpr uint8_t kRed = 4;  // the colour that marks unsaved items in the menu
constexpr uint16_t kFullRowFill = 80;
constexpr uint8_t kFrameCharacters = 0x80;  // box characters lie at 80h and above
constexpr Attribute kTitleWhite = 0x0F;

constexpr PromptRecord kGreyQuestion{
    1, 72, 71, " A Monochrome adapter will display shades of Gray. Continue (Y/N)? : [Y]"};

// Clearing for the chart: through the driver, which also gives DOS's output white on black
// again; without a driver directly, in the same white on black.
constexpr std::string_view kResetAndClear = "\x1b[0;37;40m\x1b[2J";
constexpr Attribute kChartScreenAttribute = 0x07;

// Printed with function 09h from row 0: rows 3, 5, ..., 17, the cursor left on row 20.
constexpr char kColorNames[] =
    "\r\n\n\n"
    "           (0) Black\r\n\n"
    "           (1) Blue\r\n\n"
    "           (2) Green\r\n\n"
    "           (3) Cyan\r\n\n"
    "           (4) Red\r\n\n"
    "           (5) Magenta\r\n\n"
    "           (6) Brown\r\n\n"
    "           (7) White\r\n\n"
    "\n$";

// The chart: a row per background from row 3, every other row; a sample of three cells per
// foreground from column 25.
constexpr int kChartRow = 3, kChartRowStep = 2, kChartColumn = 25, kSampleCells = 3;
constexpr int kBackgrounds = 8, kForegrounds = 16;

constexpr uint8_t kPromptRow = 20;
constexpr int kDigitsColumn = 35;  // inside the brackets of every prompt

struct ColorQuestion {
  PromptRecord prompt;
  Attribute ColorSet::*value;
  bool red_refused;  // the menu colours around the red marks of unsaved items
};

constexpr ColorQuestion kQuestions[] = {
    {{6, 63, 35, " Enter Command Screen Color [  ]   <RET> to skip, ESC to Abort "}, &ColorSet::CommandScreen, false},
    {{13, 25, 35, "   Menu Border Color [  ]"}, &ColorSet::MenuBorder, false},
    {{13, 25, 35, "  F1-10 & Ctrl-Fkeys [  ]"}, &ColorSet::FKeys, true},
    {{13, 25, 35, "   Shift & Alt-Fkeys [  ]"}, &ColorSet::ShiftAltKeys, true},
    {{13, 25, 35, "  Small Header Boxes [  ]"}, &ColorSet::HeaderBoxes, true},
};

// Menu image regions.
constexpr int kInnerFirst = 1, kInnerLast = 78;  // inside the outer frame
constexpr int kFKeyRows[][2] = {{3, 7}, {13, 17}};
constexpr int kShiftAltRows[][2] = {{2, 2}, {8, 12}, {18, 22}};
constexpr int kMessageLine = 23;
constexpr int kFirstBoxRow = 3, kLastRow = 24;
constexpr int kTitleRow = 1, kTitleFirst = 31, kTitleLast = 48, kTitleBoxFirst = 30, kTitleBoxLast = 49;
constexpr int kColorWordCells = 5;  // "Color" of the colour status

int HexValue(uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

uint8_t LowerCase(uint8_t ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<uint8_t>(ch + 0x20) : ch; }

// A key's character through DOS (input without echo); extended keys are passed over whole, so
// their scan codes never read as digits.
uint8_t ReadPlainKey(Machine& m) {
  for (;;) {
    uint8_t ch = dos::ReadCharNoEcho(m);
    if (ch != kExtendedPrefix) return ch;
    dos::ReadCharNoEcho(m);
  }
}

void UseMessageRow(ConsoleState& c, uint8_t row) {
  c.MessageRow = row;
  c.MessageAttribute = kMessageAttribute;
  c.MessageFillWidth = kFullRowFill;
  c.RowSavePending = true;
}

void PutMessageRowBack(Machine& m, ConsoleState& c) {
  c.RowSavePending = true;
  RestoreMessageRow(m, c);
}

// Y goes on, N gives up; no other key counts.
bool GreyShadesAccepted(Machine& m, ConsoleState& c) {
  UseMessageRow(c, 0);
  ShowMessageLine(m, c, kGreyQuestion);
  uint8_t answer;
  do answer = LowerCase(ReadPlainKey(m));
  while (answer != 'y' && answer != 'n');
  PutMessageRowBack(m, c);
  return answer == 'y';
}

void ShowChart(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  if (d.Start.AnsiPresent) {
    WriteBytes(m, kResetAndClear.data(), static_cast<uint16_t>(kResetAndClear.size()));
  } else {
    VideoOff(m, c);
    CellRun cells(VideoCells(m, c));
    for (int i = 0; i < kScreenCells; ++i) cells[i].Set(kBlank, kChartScreenAttribute);
    VideoOn(m, c);
  }
  SetCursor(m, ScreenPos(0, 0));
  dos::PrintText(m, kColorNames);

  VideoOff(m, c);
  uint8_t* cells = VideoCells(m, c);
  for (int bg = 0; bg < kBackgrounds; ++bg) {
    CellRun sample(cells + CellOffset(kChartRow + kChartRowStep * bg, kChartColumn));
    for (int fg = 0; fg < kForegrounds; ++fg, sample = sample.From(kSampleCells)) {
      const uint8_t text[kSampleCells] = {kBlank, static_cast<uint8_t>(ColorDigit(bg)), static_cast<uint8_t>(ColorDigit(fg))};
      for (int i = 0; i < kSampleCells; ++i) sample[i].Set(text[i], static_cast<Attribute>(16 * bg + fg));
    }
  }
  VideoOn(m, c);
}

// The current value's digits inside the prompt's brackets, in that very colour.
void ShowCurrentValue(Machine& m, Attribute value) {
  SetCursor(m, ScreenPos(kPromptRow, kDigitsColumn));
  bios::WriteCell(m, static_cast<uint8_t>(ColorDigit(value >> 4)), value, 1);
  SetCursor(m, ScreenPos(kPromptRow, kDigitsColumn + 1));
  bios::WriteCell(m, static_cast<uint8_t>(ColorDigit(value & 0x0F)), value, 1);
  SetCursor(m, ScreenPos(kPromptRow, kDigitsColumn));
}

struct ColorAnswer {
  enum Kind : uint8_t { kValue, kKeep, kAbort } kind;
  Attribute value = 0;
};

// A background digit 0 to 7 and a foreground digit 0 to F, each echoed; Return keeps the
// current value, Escape ends the questions. A colour on itself, or red where it is refused,
// sends the cursor back over both digits for a new entry.
ColorAnswer ReadColorValue(Machine& m, bool red_refused) {
  for (;;) {
    uint8_t ch = ReadPlainKey(m);
    if (ch == kEscape) return {ColorAnswer::kAbort};
    if (ch == kCarriageReturn) return {ColorAnswer::kKeep};
    if (ch < '0' || ch > '7') continue;
    dos::PutChar(m, ch);
    int bg = ch - '0';
    int fg;
    for (;;) {
      ch = ReadPlainKey(m);
      if (ch == kEscape) return {ColorAnswer::kAbort};
      if (ch == kCarriageReturn) return {ColorAnswer::kKeep};
      if ((fg = HexValue(ch)) >= 0) break;
    }
    dos::PutChar(m, LowerCase(ch));
    bool refused = fg == bg || (red_refused && (fg == kRed || bg == kRed));
    if (!refused) return {ColorAnswer::kValue, static_cast<Attribute>(16 * bg + fg)};
    ScreenPos at = GetCursor(m);
    SetCursor(m, ScreenPos(at.Row(), at.Col() - 2));
  }
}

// The five questions in turn; after Escape the values entered so far stay.
void AskColors(Machine& m, DataBlock& d, ColorSet& colors) {
  ConsoleState& c = d.Console;
  UseMessageRow(c, kPromptRow);
  for (const ColorQuestion& q : kQuestions) {
    Attribute& value = colors.*q.value;
    ShowMessageLine(m, c, q.prompt);
    ShowCurrentValue(m, value);
    ColorAnswer answer = ReadColorValue(m, q.red_refused);
    if (answer.kind == ColorAnswer::kAbort) return;
    if (answer.kind == ColorAnswer::kKeep) continue;
    if (q.value == &ColorSet::CommandScreen && answer.value != value) d.Image.HelpScreenColor = answer.value;
    value = answer.value;
  }
}

enum class Cells : uint8_t { kAll, kText, kFrame };

void Replace(MenuPlanes& menu, int row, int first, int last, Cells which, Attribute from, Attribute to) {
  for (int col = first; col <= last; ++col) {
    int at = row * kMenuCols + col;
    if (menu.Attrs[at] != from) continue;
    bool frame = menu.Chars[at] >= kFrameCharacters;
    if ((which == Cells::kText && frame) || (which == Cells::kFrame && !frame)) continue;
    menu.Attrs[at] = to;
  }
}

// A row of a key block: inside the header boxes only the letters and blanks, the entries
// whole.
void ReplaceInBlockRow(MenuPlanes& menu, int row, Attribute from, Attribute to) {
  Replace(menu, row, 1, 6, Cells::kText, from, to);
  Replace(menu, row, 7, 39, Cells::kAll, from, to);
  Replace(menu, row, 40, 45, Cells::kText, from, to);
  Replace(menu, row, 46, 78, Cells::kAll, from, to);
}

void Fill(MenuPlanes& menu, int row, int first, int last, Attribute attr) {
  std::fill(menu.Attrs + row * kMenuCols + first, menu.Attrs + row * kMenuCols + last + 1, attr);
}

void PaintBorder(MenuPlanes& menu, Attribute border) {
  Fill(menu, 0, kTitleBoxFirst, kTitleBoxLast, border);
  Fill(menu, kTitleRow, 0, kMenuCols - 1, border);
  Fill(menu, kStatusRow, kTitleBoxFirst, kTitleBoxLast, border);
  for (int row = kStatusRow; row <= kMessageLine; ++row) {
    Fill(menu, row, 0, 0, border);
    Fill(menu, row, kMenuCols - 1, kMenuCols - 1, border);
  }
  Fill(menu, kLastRow, 0, kMenuCols - 1, border);
  Fill(menu, kTitleRow, kTitleFirst, kTitleLast, kTitleWhite);
}

// The colour status of the menu, and the change marks when the command-screen colour differs
// from the one last saved: the word "Color" red until the next save, or until F5 sets the
// saved colour again.
void MarkCommandScreenColor(DataBlock& d) {
  PaintColorStatus(d);
  if (d.Image.CommandScreenColor != d.Save.SavedColors.CommandScreen) {
    d.Image.SaveFlags &= static_cast<uint8_t>(~(kColorsSavedBit | kFileOpenedBit));
    PaintSaveState(d, kSaveStateNotSaved);
    Fill(d.Image.MenuImage, kStatusRow, kColorColumn, kColorColumn + kColorWordCells - 1, kChangedRed);
  }
  UpdateSaveState(d);
  if (!d.Save.UnsavedChanges) RefreshSaveState(d);
}

void PaintWholeScreen(Machine& m, const ConsoleState& c, Attribute colour) {
  VideoOff(m, c);
  CellRun cells(VideoCells(m, c));
  for (int i = 0; i < kScreenCells; ++i) cells[i].Attr() = colour;
  VideoOn(m, c);
}

}  // namespace

void ApplyMenuColors(DataBlock& d) {
  MenuPlanes& menu = d.Image.MenuImage;
  const ColorCopies old = d.Colors.MenuPainted;
  const ColorCopies now = CurrentColors(d.Image);
  if (now.FKeys != old.FKeys) {
    for (const auto& rows : kFKeyRows) {
      for (int row = rows[0]; row <= rows[1]; ++row) ReplaceInBlockRow(menu, row, old.FKeys, now.FKeys);
    }
  }
  if (now.ShiftAltKeys != old.ShiftAltKeys) {
    for (int row : {kStatusRow, kMessageLine}) {
      Replace(menu, row, kInnerFirst, kInnerLast, Cells::kAll, ChangedItemOn(old.ShiftAltKeys),
              ChangedItemOn(now.ShiftAltKeys));
    }
    for (const auto& rows : kShiftAltRows) {
      for (int row = rows[0]; row <= rows[1]; ++row) ReplaceInBlockRow(menu, row, old.ShiftAltKeys, now.ShiftAltKeys);
    }
    Replace(menu, kMessageLine, kInnerFirst, kInnerLast, Cells::kAll, old.ShiftAltKeys, now.ShiftAltKeys);
  }
  if (now.HeaderBoxes != old.HeaderBoxes) {
    for (int row = kFirstBoxRow; row <= kLastRow; ++row) {
      Replace(menu, row, 1, 6, Cells::kFrame, old.HeaderBoxes, now.HeaderBoxes);
      Replace(menu, row, 40, 45, Cells::kFrame, old.HeaderBoxes, now.HeaderBoxes);
    }
  }
  PaintBorder(menu, now.MenuBorder);
  d.Colors.MenuPainted = now;
}

ResultCode ColorCommand(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  if (c.DisplayClass == DisplayAdapterClass::kMonochrome && !d.Colors.GreyAccepted) {
    if (!GreyShadesAccepted(m, c)) {
      d.Line.ShiftHeld = false;
      return ResultDone;
    }
    d.Colors.GreyAccepted = true;
  }

  SaveScreen(m, c);
  ShowChart(m, d);
  ColorSet colors = ReadColorSet(d.Image);
  AskColors(m, d, colors);
  WriteColorSet(d.Image, colors);
  // The status records take their colours when they are painted, so recolouring the image is
  // all the menu needs.
  ApplyMenuColors(d);
  UpdateSaveState(d);
  PutMessageRowBack(m, c);

  Attribute colour = colors.CommandScreen;
  d.Image.ColorCopy = colour;
  d.Image.ColorDigits[0] = static_cast<uint8_t>(ColorDigit(colour >> 4));
  d.Image.ColorDigits[1] = static_cast<uint8_t>(ColorDigit(colour & 0x0F));
  if (d.Start.AnsiPresent) SendColorSequence(m, d);

  RestoreScreen(m, c);
  MarkCommandScreenColor(d);
  PaintWholeScreen(m, c, colour);
  ShowMenu(m, d);
  SetCursor(m, c.CursorPos);
  d.Line.ShiftHeld = false;
  return ResultDone;
}

}  // namespace qel
