#include "shell/line_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "keys/color_set.h"
#include "keys/function_keys.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/cp437_text.h"
#include "platform/keyboard_feed.h"
#include "platform/machine.h"
#include "platform/pacing.h"
#include "platform/speaker.h"
#include "shell/background_hooks.h"
#include "shell/completion.h"
#include "shell/execute.h"
#include "state/history.h"
#include "shell/restart.h"

namespace qel {
namespace {

constexpr int kBottomRow = kScreenRows - 1;
constexpr int kIdlePolls = 0x8FF;
constexpr uint8_t kShiftKeyBits = 0x03;  // right or left Shift
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCtrlC = 0x03;
constexpr uint32_t kPasteGapPolls = static_cast<uint32_t>(50'000'000 / pacing::kKeyCheckNs);  // 50 ms  // DOS's break, as before: the line dropped, a fresh prompt
constexpr int kTabStep = 8;
constexpr int kPromptCheckCells = 16;
constexpr uint8_t kFirstVisible = 0x21, kLastVisible = 0x7F;
constexpr int kHistoryFreeLength = 4;  // a line of three characters and its return

constexpr Attribute kDiskErrorAttribute = 0x4F;
constexpr std::string_view kDiskErrorText = " DISK ERROR - RETRY (Y/N)? [N]";
constexpr PromptRecord kDiskErrorRecord{20, static_cast<uint8_t>(kDiskErrorText.size()), 48,
                                        kDiskErrorText};


enum class LineOutcome { kNewLine, kExecute };

// The character a key word stands for where code page 437 lacks it (0: the word's own).
char32_t ExactCharacter(const KeyRecord& typed) {
  std::string_view text = typed.Text();
  if (text.empty()) return 0;
  char32_t exact = 0;
  Utf8Decoder decoder;
  decoder.Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), [&](char32_t c) { exact = c; });
  return exact;
}

void CountContent(CommandLine& l) {
  if (l.ContentCount < UINT8_MAX) ++l.ContentCount;  // never wraps back to "nothing typed"
}

void ResetLine(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  l.LineLength = 0;
  l.CursorIndex = 0;
  l.ContentCount = 0;
  l.LineExact.fill(0);
  d.Image.HistoryState.RecallMarker = 0;
  l.LineStart = l.LineEnd = GetCursor(m);
  ResetRecall(d);
}

}  // namespace

// Polls for a key; false when the line is empty and the cursor had to leave the bottom row,
// so that a new line starts.
bool WaitForEditorKey(Machine& m, DataBlock& d) {
  for (;;) {
    ShowBackgroundOutput(m, d);
    if (bios::PollForKey(m, kIdlePolls)) return true;
    SetNormalCursor(m, d.Console);
    ScreenPos cursor = GetCursor(m);
    if (cursor.Row() < kBottomRow) {
      // The tick counter stands one lower while the clock is updated.
      --d.Background.TickCount;
      UpdateClockAndTones(m, d);
      ++d.Background.TickCount;
      continue;
    }
    d.Console.CursorPos = cursor;
    ScrollForBottomRow(m, d);
    if (d.Line.LineLength == 0) return false;
  }
}

namespace {

// The execute step: a line with content gets its carriage return.
bool FinishLine(DataBlock& d) {
  CommandLine& l = d.Line;
  if (l.ContentCount == 0) return false;
  if (RecalledUnchanged(d)) l.NoHistory = true;  // Up's line run as it was, as with F8
  l.LineText[l.LineLength++] = kCarriageReturn;
  // The ring keeps only what its entries hold as they are: no line longer than an entry, and
  // none with a character its code page lacks (recall would run a changed command). Those
  // lines go to the history file alone.
  int characters = l.LineLength - 1;
  if (l.LineLength <= kHistoryFreeLength || characters > kHistoryEntryMax ||
      !HistoryKeepsLine(l.LineText.data(), characters) || LineCharsOf(l, characters).HasExact()) {
    l.NoHistory = true;
  }
  if (!l.NoHistory) d.Image.HistoryState.HistoryNotEmpty = 1;
  return true;
}

enum class KeyStep { kKeepEditing, kNewLine, kExecute };

KeyStep FromContinuation(EditContinuation e) {
  switch (e) {
    case EditContinuation::KeepEditing: return KeyStep::kKeepEditing;
    case EditContinuation::NewLine: return KeyStep::kNewLine;
    case EditContinuation::ExecuteLine: return KeyStep::kExecute;
  }
  return KeyStep::kKeepEditing;
}

KeyStep ActOnResult(DataBlock& d, ResultCode result) {
  CommandLine& l = d.Line;
  switch (result) {
    case ResultDone:
      if (!l.ShiftHeld) return KeyStep::kKeepEditing;
      l.ShiftHeld = false;
      return KeyStep::kNewLine;
    case ResultContinue:
      l.ShiftHeld = false;
      return KeyStep::kKeepEditing;
    case ResultExecute: return KeyStep::kExecute;
    case ResultUnchanged:
      if (l.LineLength >= 1) return KeyStep::kKeepEditing;
      d.Prompt.LastResult = ResultUnchanged;  // the new line keeps the prompt it has
      return KeyStep::kNewLine;
    default: return KeyStep::kNewLine;
  }
}

KeyStep ExtendedKey(Machine& m, DataBlock& d, KeyWord key) {
  CommandLine& l = d.Line;
  l.ShiftHeld = (bios::ShiftState(m) & kShiftKeyBits) != 0;
  if (l.LineLength == 0) l.NoHistory = true;
  if (EditKeyHandler handler = FindEditKey(key.Scan())) {
    DiscardKey(m);
    return FromContinuation(handler(m, d));
  }
  ResultCode result = DispatchFunctionKey(m, d);
  l.AlarmHoldRequest = false;
  ScreenPos cursor = GetCursor(m);
  if (Cell(cursor) > Cell(l.LineEnd)) l.LineEnd = cursor;
  if (cursor.Row() >= kBottomRow) {
    d.Console.CursorPos = cursor;
    ScrollForBottomRow(m, d);
  }
  return ActOnResult(d, result);
}

// Puts a character into the line at the cursor (the editor overwrites), after its echo; beside
// it the exact character typed where the byte is only its nearest glyph.
void StoreTyped(DataBlock& d, uint8_t typed, char32_t exact = 0) {
  CommandLine& l = d.Line;
  l.LineExact[l.CursorIndex] = exact;
  l.LineText[l.CursorIndex++] = typed;
  if (typed != kBlankChar) CountContent(l);
  if (l.CursorIndex > l.LineLength) {
    l.LineLength = l.CursorIndex;
    l.LineEnd = d.Console.CursorPos;
  }
}

// A pasted line longer than the line holds: the paste stops there, so no cut command runs.
// The line stays unrun at the prompt, and the rest of the paste is dropped with a note of how
// many lines it held.
KeyStep StopPaste(Machine& m, DataBlock& d) {
  m.speaker().Beep();
  int lines = 0;
  bool partial = false;
  // The paste has ended when no key follows within a gap no terminal leaves inside one.
  while (bios::PollForKey(m, kPasteGapPolls) && bios::HeadKeyPasted(m)) {
    uint8_t ch = bios::ReadKey(m).Char();
    bool line_end = ch == kCarriageReturn || ch == kLineFeed;
    if (line_end) ++lines;
    partial = !line_end;
  }
  // Whatever of it comes later still never runs: dropped up to the next typed key.
  d.Readline.PasteStopped = true;
  if (partial) ++lines;
  if (lines <= 1) return KeyStep::kKeepEditing;  // only this line's own end was dropped
  CommandLine& l = d.Line;
  LineChars text = LineCharsOf(l, l.LineLength);
  int cursor = l.CursorIndex;
  char note[96];
  int n = std::snprintf(note, sizeof note, "\r\nPaste stopped: a line over %d characters; %d more line%s not run.\r\n",
                        static_cast<int>(l.LineLimit), lines - 1, lines - 1 == 1 ? "" : "s");
  SetCursor(m, l.LineEnd);
  WriteBytes(m, reinterpret_cast<const uint8_t*>(note), static_cast<uint16_t>(n));
  ShowPrompt(m, d);
  l.LineStart = l.LineEnd = GetCursor(m);
  l.LineLength = 0;
  ReplaceLine(m, d, text, cursor);
  return KeyStep::kKeepEditing;
}

KeyStep TypedKey(Machine& m, DataBlock& d, KeyWord key, bool pasted) {
  CommandLine& l = d.Line;
  uint8_t ch = key.Char();
  if (pasted && d.Readline.PasteStopped) {
    DiscardKey(m);
    return KeyStep::kKeepEditing;
  }
  d.Readline.PasteStopped = false;
  if (l.LineLength >= l.LineLimit - 1) {
    CountContent(l);
    if (l.CursorIndex == l.LineLimit && ch != kBackspace) {
      if (pasted && ch != kCarriageReturn && ch != kLineFeed) return StopPaste(m, d);
      if (!pasted) FlushKeys(m);
      if (pasted) DiscardKey(m);
      return ch == kCarriageReturn || ch == kLineFeed ? KeyStep::kExecute : KeyStep::kKeepEditing;
    }
  }
  if (pasted && ch == kTab) {
    // A tab in pasted text is a character of the line, for the interpreter.
    DiscardKey(m);
    if (l.CursorIndex > l.LineLimit - 1) return KeyStep::kKeepEditing;
    l.NoHistory = false;
    bios::WriteCell(m, kBlankChar, CommandScreenColor(d), 1);
    AdvanceCursor(m, d);
    StoreTyped(d, kTab);
    return KeyStep::kKeepEditing;
  }
  if (ch < kBlankChar && ch != kTab && ch != kCarriageReturn && ch != kBackspace && ch != kEscape &&
      ch != kCtrlC) {
    if (pasted && ch != kLineFeed) {
      DiscardKey(m);  // control bytes in pasted text are left out
      return KeyStep::kKeepEditing;
    }
    return FromContinuation(ControlKey(m, d, ch));
  }
  if (ch == kTab) {
    if (TabCompletes(d)) return FromContinuation(CompleteAtEnd(m, d));
    FlushKeys(m);
    if (l.LineLength != 0) MoveCursorRight(m, d, std::min(kTabStep, l.LineLength - l.CursorIndex));
    return KeyStep::kKeepEditing;
  }
  if (ch == kCarriageReturn && l.LineLength == 0) {
    DiscardKey(m);
    return KeyStep::kKeepEditing;
  }
  l.NoHistory = false;
  if (ch == kBackspace) {
    if (l.CursorIndex == 0) {
      DiscardKey(m);
      return KeyStep::kKeepEditing;
    }
    if (pasted) DiscardKey(m); else FlushKeys(m);
    if (l.LineLength != 0 && (l.LineRowsAbove != 0 || GetCursor(m) != l.LineStart)) {
      MoveCursorLeft(m, d, 1);
      DeleteAtCursor(m, d);
    }
    return KeyStep::kKeepEditing;
  }
  if (ch == kEscape || l.CursorIndex > l.LineLimit - 1) {
    DiscardKey(m);
    return KeyStep::kKeepEditing;
  }
  uint8_t typed = dos::ReadCharEcho(m);
  char32_t exact = IsHostLine(l) ? ExactCharacter(m.keyboard_feed().LastRead()) : 0;
  AdvanceCursor(m, d);
  if (typed == kCarriageReturn) {
    if (l.ContentCount > 0) return KeyStep::kExecute;
    l.LineLength = 0;
    l.CursorIndex = 0;
    SetCursor(m, d.Console.CursorPos);
    return KeyStep::kNewLine;
  }
  StoreTyped(d, typed, exact);
  return KeyStep::kKeepEditing;
}

// Edits one line until it is to run or to be dropped.
LineOutcome EditLine(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  for (;;) {
    if (!WaitForEditorKey(m, d)) return LineOutcome::kNewLine;
    KeyWord key = *bios::PeekKey(m);
    bool pasted = bios::HeadKeyPasted(m);
    d.Console.CursorPos = GetCursor(m);
    if (d.Console.CursorPos.Row() == kBottomRow && !l.BottomRowInUse) {
      ClearClockArea(d.Console);
      l.BottomRowInUse = true;
    }
    KeyStep step = key.Char() == 0 ? ExtendedKey(m, d, key) : TypedKey(m, d, key, pasted);
    if (step == KeyStep::kNewLine) return LineOutcome::kNewLine;
    if (step == KeyStep::kExecute) return LineOutcome::kExecute;
  }
}

}  // namespace

void MoveCursorRight(Machine& m, DataBlock& d, int count) {
  if (count <= 0) return;
  CursorToIndex(m, d, d.Line.CursorIndex + count);
}

void MoveCursorLeft(Machine& m, DataBlock& d, int count) {
  CommandLine& l = d.Line;
  count = std::min<int>(count, l.CursorIndex);
  if (count <= 0) return;
  if (l.CursorIndex > l.LineLength && l.LineLength > 0 && l.LineText[l.LineLength - 1] == kBlankChar) {
    --l.LineLength;  // a blank that Right appended behind the line goes again
    l.LineEnd = LinePos(l, l.LineLength);
  }
  CursorToIndex(m, d, l.CursorIndex - count);
  if (l.LineLength == 0) {
    l.CursorIndex = 0;
    l.ContentCount = 0;
  }
}

EditContinuation CursorLeft(Machine& m, DataBlock& d) {
  DropRepeatKey(m);
  if (d.Line.LineLength == 0 || d.Line.CursorIndex == 0) return EditContinuation::KeepEditing;
  MoveCursorLeft(m, d, 1);
  return EditContinuation::KeepEditing;
}

EditContinuation DeleteAtCursor(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  if (l.LineLength == 0 || l.CursorIndex >= l.LineLength) return EditContinuation::KeepEditing;
  int after = l.LineLength - l.CursorIndex - 1;
  std::memmove(&l.LineText[l.CursorIndex], &l.LineText[l.CursorIndex + 1], static_cast<size_t>(after));
  std::copy_n(l.LineExact.begin() + l.CursorIndex + 1, after, l.LineExact.begin() + l.CursorIndex);
  --l.LineLength;
  l.LineText[l.LineLength] = kCarriageReturn;
  if (IsHostLine(l)) {
    RedrawLine(m, d, l.CursorIndex, l.LineLength + 1, l.CursorIndex);
  } else {
    SetCursor(m, LinePos(l, l.CursorIndex));
    DeleteCellAtCursor(m, d.Console, after);
    l.LineEnd = LinePos(l, l.LineLength);
  }
  if (l.LineLength == 0) l.ContentCount = 0;
  return EditContinuation::KeepEditing;
}

bool DiskErrorPrompt(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  c.CursorPos = GetCursor(m);
  int row = c.CursorPos.Row();
  c.MessageRow = static_cast<uint8_t>(row > 20 ? row - 2 : row + 2);
  c.MessageAttribute = kDiskErrorAttribute;
  c.RowSavePending = true;
  ShowMessageLine(m, c, kDiskErrorRecord);
  SetBlockCursor(m);
  bool retry = false;
  for (;;) {
    uint8_t ch = static_cast<uint8_t>(bios::ReadKey(m).Char() | 0x20);
    if (ch == 'y' || ch == 'n') {
      retry = ch == 'y';
      break;
    }
  }
  if (retry) {
    dos::ResetDisk(m);
  } else {
    dos::SelectDrive(m, d.Exec.DriveBeforeCommand);
    d.Prompt.PromptText[0] = static_cast<uint8_t>('A' + d.Exec.DriveBeforeCommand);
  }
  c.RowSavePending = true;
  RestoreMessageRow(m, c);
  c.MessageAttribute = kMessageAttribute;
  SetUnderlineCursor(m);
  return retry;
}

const DrivePathEntry& RefreshDrivePath(Machine& m, DataBlock& d, uint8_t drive_letter) {
  PromptState& p = d.Prompt;
  ScreenPos cursor = GetCursor(m);
  ConstCellRun row(VideoCellsAt(m, d.Console, cursor.Row()).Bytes());
  for (int col = p.PromptLength + 1; col < p.PromptLength + 1 + kPromptCheckCells && col < kScreenCols; ++col) {
    uint8_t ch = row[col].Char();
    if (ch >= kFirstVisible && ch <= kLastVisible) {
      d.Console.CursorPos = ScreenPos(cursor.Row() + 1, 0);
      if (d.Console.CursorPos.Row() > kBottomRow) ScrollForBottomRow(m, d);
      SetCursor(m, d.Console.CursorPos);
      break;
    }
  }
  bool hooks_were_installed = TickHooksInstalled(d);
  RemoveTickHooks(m, d);

  int index = drive_letter - 'A';
  bool beyond_table = index < 0 || index >= kDrivePathEntries;
  DrivePathEntry& entry = p.DrivePathTable[beyond_table ? kDrivePathEntries : index];
  uint8_t bit = index >= 0 && index < 4 ? static_cast<uint8_t>(1 << index) : 0;
  bool ask = beyond_table;
  if (p.LastKeySlot > 4 || (p.DirChanged & kDirChangedAny)) ask = ask || index >= 3 || (p.DirChanged & bit);
  if (ask) {
    std::array<uint8_t, 64> directory{};
    while (dos::GetCurrentDirectory(m, 0, directory.data()) != 0) {
      if (!DiskErrorPrompt(m, d)) TakeBreakRestart();
    }
    size_t length = strnlen(reinterpret_cast<const char*>(directory.data()), directory.size() - 1);
    uint8_t* text = p.PromptText.data();
    text[0] = drive_letter;
    text[1] = ':';
    text[2] = '\\';
    std::memcpy(text + 3, directory.data(), length);
    size_t end = 3 + length;
    if (length != 0) text[end++] = '\\';
    text[end++] = ')';
    p.PromptLength = static_cast<uint16_t>(end);
    p.DirChanged &= static_cast<uint8_t>(~bit);
    if ((p.DirChanged & 0x0F) == 0) p.DirChanged &= static_cast<uint8_t>(~kDirChangedAny);
    std::memcpy(entry.Text.data(), text, end);
    entry.Length = static_cast<uint16_t>(end);
  } else {
    p.PromptLength = entry.Length;
  }
  if (hooks_were_installed && !TickHooksInstalled(d)) InstallTickHooks(m, d);
  return entry;
}

void ShowPrompt(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  c.CursorPos = CursorToLineStart(m);
  d.Line.BottomRowInUse = false;
  d.Line.LineRowsAbove = 0;
  uint8_t letter = static_cast<uint8_t>('A' + dos::CurrentDrive(m));
  d.Prompt.PromptText[0] = letter;
  if (c.CursorPos.Row() >= kBottomRow) ScrollForBottomRow(m, d);
  const DrivePathEntry& entry = RefreshDrivePath(m, d, letter);
  WriteBytes(m, entry.Text.data(), entry.Length);
  c.CursorPos = GetCursor(m);
  d.Line.PreviousLineStart = d.Line.LineStart;
  SetNormalCursor(m, c);
}

void ReadLine(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  if (l.PendingRun) {
    l.PendingRun = false;
    WriteBytes(m, l.LineText.data(), l.LineLength);
    return;
  }
  m.GivePasteBack();
  for (;;) {
    l.ShiftHeld = false;
    if (d.Prompt.LastResult == ResultUnchanged) {
      d.Prompt.LastResult = 0;
    } else {
      ShowPrompt(m, d);
      ResetLine(m, d);
    }
    if (EditLine(m, d) != LineOutcome::kExecute) continue;
    // The output comes below the whole line: a long line's end is brought into view first.
    if (IsHostLine(l)) CursorToIndex(m, d, l.LineLength);
    if (FinishLine(d)) {
      m.KeepPasteBack();  // the rest of a paste is the next prompt's, not the command's input
      return;
    }
  }
}

}  // namespace qel
