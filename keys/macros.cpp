#include "keys/macros.h"

#include <algorithm>

#include "console/console.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "state/command_line.h"

namespace qel {
namespace {

constexpr int kBottomRow = kScreenRows - 1;
constexpr int kContentCountMax = UINT8_MAX;
constexpr ResultCode kStartNewLine = 0;  // not one of the named results: a new line

// Types the text at the cursor; false when the line is too long to take it (nothing typed).
// A text that would carry the line past its capacity is refused whole, so that no command is
// ever cut short; the cursor always ends within the line, however the slot's bytes read.
bool TypeMacroText(Machine& m, DataBlock& d, const uint8_t* slot) {
  CommandLine& l = d.Line;
  // A line this close to its limit takes no macro (70 of a DOS interpreter's 80).
  if (l.LineLength >= l.LineLimit - (kLineMax - kMacroTypingLimit)) return false;
  MacroText text = ReadMacroText(slot);
  int start = l.CursorIndex;
  if (start + text.length > l.LineLimit) return false;
  int new_length = std::max<int>(l.LineLength, start + text.length);
  if (IsHostLine(l)) {
    // A host interpreter's line keeps its view within rows 0 to 23 and is drawn from its text.
    int old_length = l.LineLength;
    std::copy_n(slot, text.length, &l.LineText[start]);
    std::fill_n(l.LineExact.begin() + start, text.length, 0);
    l.ContentCount = static_cast<uint8_t>(std::min(kContentCountMax, l.ContentCount + text.length));
    l.LineLength = static_cast<uint16_t>(new_length);
    int back = std::min(text.back_step, text.length);
    RedrawLine(m, d, start, old_length, start + text.length - back);
    return true;
  }

  // Room on the screen first: a line running past the last row scrolls the screen.
  ScreenPos end = LinePos(l, new_length);
  if (end.Row() > kBottomRow) {
    d.Console.CursorPos = end;
    ScrollForBottomRow(m, d);
  }
  // The characters go straight into their cells, control characters as their glyphs: no byte
  // of a text can move the cursor off the line. The Return is not shown; a closing NUL (the
  // alarm-hold mark) shows as a bullet.
  for (int i = 0; i < text.length; ++i) {
    uint8_t ch = slot[i];
    l.LineText[start + i] = ch;
    l.LineExact[start + i] = 0;
    if (ch == kCarriageReturn) continue;
    if (ch == kAlarmHoldMark && i == text.length - 1) ch = kAlarmHoldBullet;
    SetCursor(m, LinePos(l, start + i));
    bios::WriteChar(m, ch, 1);
  }
  l.ContentCount = static_cast<uint8_t>(std::min(kContentCountMax, l.ContentCount + text.length));
  l.LineLength = static_cast<uint16_t>(new_length);
  l.LineEnd = LinePos(l, new_length);
  // The return position lies within the typed text, never before it.
  int back = std::min(text.back_step, text.length);
  CursorToIndex(m, d, start + text.length - back);
  return true;
}

}  // namespace

MacroText ReadMacroText(const uint8_t* slot) {
  int n = 0;
  while (n < kMacroTextMax && slot[n] != kMacroTextEnd) ++n;
  return {n, slot[n + 1]};
}

ResultCode MacroType(Machine& m, DataBlock& d, uint8_t* slot) {
  TypeMacroText(m, d, slot);
  return ResultContinue;
}

ResultCode MacroTypeAndRun(Machine& m, DataBlock& d, uint8_t* slot) {
  TypeMacroText(m, d, slot);
  CommandLine& l = d.Line;
  // The line that runs is the text up to its first Return.
  int run_end = 0;
  while (run_end < l.LineLength && l.LineText[run_end] != kCarriageReturn) ++run_end;
  // The dispatcher's alarm hold travels with the line as its own mark, a closing NUL, which
  // the execution turns back into the hold.
  if (l.AlarmHoldRequest && run_end > 0 && l.LineText[run_end - 1] != kAlarmHoldMark && run_end < l.LineLimit) {
    l.LineText[run_end++] = kAlarmHoldMark;
  }
  if (run_end == 0) {
    // Nothing stands before the Return: as Enter on an empty line, a new prompt on the next
    // row and no interpreter started for an empty command.
    l.LineLength = 0;
    l.CursorIndex = 0;
    l.ContentCount = 0;
    CursorToIndex(m, d, 0);
    dos::PutChar(m, kCarriageReturn);  // the echo Enter gets
    AdvanceCursor(m, d);
    SetCursor(m, d.Console.CursorPos);
    return kStartNewLine;
  }
  l.LineLength = static_cast<uint16_t>(run_end);
  l.LineEnd = LinePos(l, run_end);
  if (l.ContentCount == 0) l.ContentCount = 1;
  CursorToIndex(m, d, run_end);
  return ResultExecute;
}

}  // namespace qel
