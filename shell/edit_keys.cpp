// The editor's own extended keys, one routine per row of the table.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "background/hotkey_setting.h"
#include "console/console.h"
#include "keys/color_set.h"
#include "persist/shipped_image.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_exec.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "reminders/reminder_screen.h"
#include "shell/line_editor.h"

namespace qel {
namespace {

constexpr int kBottomRow = kScreenRows - 1;
constexpr int kTabStep = 8;
constexpr int kAltLMinimum = 4;  // Alt-L brings back only commands longer than this


EditContinuation Ignore(Machine& m, DataBlock&) {
  DropRepeatKey(m);
  return EditContinuation::KeepEditing;
}

// On an empty line nothing happens. Otherwise the request flag makes ExecuteCommand take out the
// tick hooks for this one command; it clears the flag again afterwards.
EditContinuation AlarmHoldAndRun(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  if (l.LineLength == 0) return EditContinuation::KeepEditing;
  l.AlarmHoldRequest = true;
  // The count stops at 255: wrapping to 0 would make ExecuteCommand leave the line out of the
  // history.
  if (l.ContentCount < UINT8_MAX) ++l.ContentCount;
  DropRepeatKey(m);
  return EditContinuation::ExecuteLine;
}

EditContinuation Home(Machine& m, DataBlock& d) {
  DropRepeatKey(m);
  CursorToIndex(m, d, 0);
  return EditContinuation::KeepEditing;
}

// LineLength as an index is the place behind the last character, where typing goes on.
EditContinuation End(Machine& m, DataBlock& d) {
  DropRepeatKey(m);
  CursorToIndex(m, d, d.Line.LineLength);
  return EditContinuation::KeepEditing;
}

EditContinuation Right(Machine& m, DataBlock& d) {
  DropRepeatKey(m);
  CommandLine& l = d.Line;
  if (l.CursorIndex > l.LineLimit || l.CursorIndex >= l.LineLength) return EditContinuation::KeepEditing;
  CursorToIndex(m, d, l.CursorIndex + 1);
  if (l.CursorIndex > l.LineLength) {
    l.LineExact[l.LineLength] = 0;
    l.LineText[l.LineLength++] = kBlankChar;
    l.LineEnd = LinePos(l, l.LineLength);
  }
  return EditContinuation::KeepEditing;
}

EditContinuation Insert(Machine& m, DataBlock& d) {
  DropRepeatKey(m);
  InsertBlankAtCursor(m, d);
  return EditContinuation::KeepEditing;
}

EditContinuation Delete(Machine& m, DataBlock& d) {
  DropRepeatKey(m);
  return DeleteAtCursor(m, d);
}

EditContinuation RestoreSaveNotice(Machine& m, DataBlock& d) {
  DropRepeatKey(m);
  d.Image.SaveNoticeSwitch = 1;
  d.Image.SaveNoticeForm = kNoticeFull;
  PrintText(m, "      Save reminder restored.\r\n\n$");
  // The message has been printed over the editing position, so the typed line is given up: length,
  // cursor and count are cleared together before a new line starts.
  d.Line.LineLength = 0;
  d.Line.CursorIndex = 0;
  d.Line.ContentCount = 0;
  return EditContinuation::NewLine;
}

EditContinuation BackTab(Machine& m, DataBlock& d) {
  FlushKeys(m);
  // The step is cut at the line's start: from index 12 it is 8, from index 5 only 5.
  MoveCursorLeft(m, d, std::min<int>(kTabStep, d.Line.CursorIndex));
  return EditContinuation::KeepEditing;
}

// The whole last line: the one kept beside the image once a line has run (it holds a line
// longer than the image's field, and the exact characters), else the image's.
LineChars LastLine(const DataBlock& d) {
  if (!d.Exec.LastLine.empty()) return d.Exec.LastLine;
  const uint8_t* command = d.Image.LastCommand;
  return LineChars::Of(std::string_view(reinterpret_cast<const char*>(command), d.Exec.LastCommandLength));
}

// Brings the last command back to where the previous line began, or below a fresh prompt when that
// place no longer shows it. The line's fields are filled first, because the drawing and the
// position sums below read them.
EditContinuation LastCommandToScreen(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  // LastCommandLength does not count the return, so the shortest command brought back has five
  // characters.
  if (d.Exec.LastCommandLength <= kAltLMinimum) return EditContinuation::KeepEditing;
  LineChars command = LastLine(d);
  if (command.size() > l.LineLimit) command = command.Sub(0, l.LineLimit);
  uint16_t length = static_cast<uint16_t>(command.size());
  // Taken before the line is overwritten; the redraw needs it to cover all that a longer old line
  // showed.
  int old_length = l.LineLength;
  StoreLineChars(l, 0, command);
  // The return stands behind the text and is not counted in LineLength.
  l.LineText[length] = kCarriageReturn;
  l.LineLength = length;
  l.ContentCount = 1;
  l.LineStart = l.PreviousLineStart;
  l.LineRowsAbove = 0;
  l.LineEnd = LinePos(l, length);
  Attribute colour = CommandScreenColor(d);
  int row = l.LineStart.Row();
  if (row < kBottomRow) {
    // Scrolling a window by its own height blanks it: with the line on row 20, rows 21 to 24
    // scroll by 4. On the bottom row there is nothing below to clear, hence the test.
    bios::ScrollDown(m, static_cast<uint8_t>(kBottomRow - row), colour, ScreenPos(row + 1, 0),
                     ScreenPos(kBottomRow, kScreenCols - 1));
  }
  const uint8_t* cells = VideoCells(m, d.Console);
  // If the cell at the old start does not show the command's first character, the screen has
  // changed since, and the old position means nothing. The screen is then cleared and the start
  // taken from the cursor behind a new prompt. The flag keeps the line just stored from being lost
  // in the clear.
  if (cells[CellOffset(l.LineStart)] != static_cast<uint8_t>(command.glyphs[0])) {
    l.LineSurvivesClear = true;
    ClearScreen(m, d);
    l.LineSurvivesClear = false;
    l.ShiftHeld = false;
    ShowPrompt(m, d);
    l.LineStart = GetCursor(m);
    l.LineEnd = LinePos(l, length);
  }
  // On 80 columns a command of 10 characters starting at column 3 ends at column 13, so at least
  // 10 + 80 - 13 = 77 cells are drawn, columns 3 to 79.
  if (IsHostLine(l)) {
    // The whole line, wrapped over the rows it needs (the part around its start when it is
    // longer than the screen); the rest of its last row blank.
    RedrawLine(m, d, 0, std::max<int>(old_length, length + kScreenCols - l.LineEnd.Col()), 0);
    return EditContinuation::KeepEditing;
  }
  SetCursor(m, l.LineStart);
  for (int i = 0; i < length; ++i) dos::PutChar(m, l.LineText[i]);
  // What the old line showed behind the command (the bullet of a line run with the alarms
  // held, say) goes; the rows below are cleared already.
  if (l.LineEnd.Row() == l.LineStart.Row() || l.LineEnd.Col() > 0) {
    SetCursor(m, l.LineEnd);
    bios::WriteCell(m, kBlankChar, colour, static_cast<uint16_t>(kScreenCols - l.LineEnd.Col()));
  }
  CursorToIndex(m, d, 0);
  return EditContinuation::KeepEditing;
}

// The help box: a single-line frame around the editor keys.
constexpr int kHelpRow = 4, kHelpCol = 12, kHelpWidth = 55;
// The frame takes two of the 55 columns, so a line has room for 53 characters; HelpRow cuts a
// longer one and fills up a shorter one.
constexpr std::array<std::string_view, 11> kHelpLines = {
    "ALT-(A,B,C,D,E,F)....DRIVE AND SUBDIRECTORY TO SCREEN",
    "ALT-SHIFT-(A,B,C,D,E,F)...................SAME+RETURN",
    "ALT-C......................................SEE MANUAL",
    "ALT-H............................................HELP",
    "ALT-K..........................................HOTKEY",
    "ALT-J................................CONFIGURE HOTKEY",
    "ALT-L..........................LAST COMMAND TO SCREEN",
    "ALT-R............................TOGGLE ALARMS ON-OFF",
    "ALT-X....................RESTORE EXTENDED SAVE NOTICE",
    "ALT-MINUS..RETURN+DE-ACTIVATE ALARMS FOR NEXT PROGRAM",
    "SHIFT-TAB....(IN MACRO-EDIT)RETURN TO A POS IN STRING",
};
// Both are positions counted from 0 in the table above: a row added before ALT-K, or a change to
// the start of its text, must move them too.
constexpr size_t kHotkeyHelpLine = 4;  // "ALT-K...HOTKEY" carries the hotkey's letter
constexpr size_t kHotkeyHelpLetter = 4;
constexpr uint8_t kFrameTopLeft = 0xDA, kFrameTopRight = 0xBF, kFrameBottomLeft = 0xC0,
                  kFrameBottomRight = 0xD9, kFrameHorizontal = 0xC4, kFrameVertical = 0xB3;

// Draws one row of the box, counted from its top. An empty middle leaves the whole inside to fill,
// which is how the top and bottom edges are made.
void HelpRow(uint8_t* cells, int row, Attribute attr, uint8_t left, std::string_view middle, uint8_t fill,
             uint8_t right) {
  CellRun at(cells + CellOffset(kHelpRow + row, kHelpCol));
  for (int col = 0; col < kHelpWidth; ++col) {
    uint8_t ch = col == 0                 ? left
                 : col == kHelpWidth - 1  ? right
                 : col - 1 < static_cast<int>(middle.size()) ? static_cast<uint8_t>(middle[col - 1])
                                                             : fill;
    at[col].Set(ch, attr);
  }
}

// The box is written straight into the video cells, rows 4 to 16, so SaveScreen has to come before
// the first HelpRow. After a key the old screen is put back and editing goes on with the line
// untouched.
EditContinuation HelpBox(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  OwnScreenScope own_screen(m, c);
  SaveScreen(m, c);
  uint8_t* cells = VideoCells(m, c);
  Attribute attr = d.Image.HelpScreenColor;
  HelpRow(cells, 0, attr, kFrameTopLeft, {}, kFrameHorizontal, kFrameTopRight);
  for (size_t i = 0; i < kHelpLines.size(); ++i) {
    // A copy, because the table is constant and this row shows the letter of the hotkey now set.
    std::string line(kHelpLines[i]);
    if (i == kHotkeyHelpLine) line[kHotkeyHelpLetter] = ScanToLetter(d.Background.Hotkey.HotkeyScan);
    HelpRow(cells, static_cast<int>(i) + 1, attr, kFrameVertical, line, kBlankChar, kFrameVertical);
  }
  HelpRow(cells, static_cast<int>(kHelpLines.size()) + 1, attr, kFrameBottomLeft, {}, kFrameHorizontal,
          kFrameBottomRight);
  VideoOn(m, c);
  WaitKey(m, c);
  VideoOff(m, c);
  RestoreScreen(m, c);
  VideoOn(m, c);
  return EditContinuation::KeepEditing;
}

// The drive-path command: the drive's last known path (up to its last backslash) typed at the
// cursor; answers whether a return stands behind the line. A POSIX interpreter cannot use the
// DOS form, so for one the host path of that directory is typed (quoted where needed).
bool TypeDrivePath(Machine& m, DataBlock& d, int drive) {
  CommandLine& l = d.Line;
  const DrivePathEntry& entry = d.Prompt.DrivePathTable[drive - 1];
  int n = entry.Length;
  if (n < 1) return false;
  std::array<char, kDrivePathChars + 1> dos_form{};
  // The last character of the entry is left off: "C:\DOS\)" has length 8 and gives the 7
  // characters "C:\DOS\". The array starts zeroed and is one longer than the entry's text, so the
  // string is terminated.
  std::memcpy(dos_form.data(), entry.Text.data(), static_cast<size_t>(n - 1));
  std::array<uint8_t, kLineTextBytes> host_form{};
  size_t host_length = InterpreterPathForm(m, d.Exec.ComspecPath.data(), dos_form.data(),
                                           reinterpret_cast<char*>(host_form.data()), host_form.size());
  // A length of 0 means there is no host form to use, and the DOS form is typed.
  const uint8_t* text = host_length ? host_form.data() : entry.Text.data();
  int typed = host_length ? static_cast<int>(host_length) : n - 1;
  // The path is typed whole or not at all. With a limit of 80 and the cursor at 0, 78 characters
  // fit and 79 do not.
  if (typed + 1 + l.CursorIndex >= l.LineLimit) return false;
  int from = l.CursorIndex, old_length = l.LineLength;
  // A DOS line is written to the screen right here; a host line is drawn by RedrawLine once its
  // fields are up to date.
  if (!IsHostLine(l)) WriteBytes(m, text, static_cast<uint16_t>(typed));
  StoreLineChars(l, from, LineChars::Of(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(typed))));
  l.CursorIndex = static_cast<uint16_t>(l.CursorIndex + typed);
  l.ContentCount = static_cast<uint8_t>(std::min(UINT8_MAX, l.ContentCount + typed));
  // The path overwrites what stands at the cursor, so the line grows only when the path passes its
  // end: with length 10 and cursor 4, 3 characters leave it at 10, 8 make it 12.
  l.LineLength = std::max(l.LineLength, l.CursorIndex);
  l.LineEnd = LinePos(l, l.LineLength);
  if (IsHostLine(l)) RedrawLine(m, d, from, old_length, l.CursorIndex);
  else CursorToIndex(m, d, l.CursorIndex);
  if (l.ShiftHeld) l.LineText[l.LineLength] = kCarriageReturn;
  return l.ShiftHeld;
}

// The drive, 1 for A to 6 for F, is a template argument so that each table row gets a plain
// handler of its own with the common signature.
template <int kDrive>
EditContinuation DriveKey(Machine& m, DataBlock& d) {
  d.Prompt.LastKeySlot = static_cast<uint16_t>(2 * kDrive);
  TypeDrivePath(m, d, kDrive);
  return d.Line.ShiftHeld ? EditContinuation::ExecuteLine : EditContinuation::KeepEditing;
}

EditContinuation AlarmSwitch(Machine& m, DataBlock& d) {
  ToggleAlarms(m, d);
  return EditContinuation::NewLine;
}

EditContinuation HotkeySetting(Machine& m, DataBlock& d) {
  ConfigureHotkey(m, d);
  return EditContinuation::NewLine;
}

// Searched in this order.
constexpr EditKey kEditKeyTable[] = {
    {scan::kR, "Alt-R", AlarmSwitch},
    {scan::kJ, "Alt-J", HotkeySetting},
    {scan::kAltMinus, "Alt-minus", AlarmHoldAndRun},
    {scan::kHome, "Home", Home},
    {scan::kEnd, "End", End},
    {scan::kLeft, "Left", CursorLeft},
    {scan::kRight, "Right", Right},
    {scan::kIns, "Ins", Insert},
    {scan::kDel, "Del", Delete},
    {scan::kX, "Alt-X", RestoreSaveNotice},
    {scan::kUp, "Up", HistoryUp},
    {scan::kPgUp, "PgUp", Ignore},
    {scan::kDown, "Down", HistoryDown},
    {scan::kPgDn, "PgDn", Ignore},
    {scan::kCtrlPrtSc, "Ctrl-PrtSc", Ignore},
    {scan::kCtrlLeft, "Ctrl-Left", Ignore},
    {scan::kCtrlRight, "Ctrl-Right", Ignore},
    {scan::kCtrlEnd, "Ctrl-End", Ignore},
    {scan::kCtrlPgDn, "Ctrl-PgDn", Ignore},
    {scan::kCtrlHome, "Ctrl-Home", Ignore},
    {scan::kCtrlPgUp, "Ctrl-PgUp", Ignore},
    {scan::kL, "Alt-L", LastCommandToScreen},
    {scan::kH, "Alt-H", HelpBox},
    {scan::kTab, "Shift-Tab", BackTab},
    {scan::kF, "Alt-F", DriveKey<6>},
    {scan::kE, "Alt-E", DriveKey<5>},
    {scan::kD, "Alt-D", DriveKey<4>},
    {scan::kC, "Alt-C", DriveKey<3>},
    {scan::kB, "Alt-B", DriveKey<2>},
    {scan::kA, "Alt-A", DriveKey<1>},
};

}  // namespace

// Opens a gap of one blank at the cursor. In recall insert mode only the line's data changes,
// nothing is drawn, and the blank may also go at the line's end; otherwise the screen follows and
// the end is refused, as there is nothing to push right.
void InsertBlankAtCursor(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  bool recall = d.Image.HistoryState.RecallInsertMode;
  if (l.LineLength >= l.LineLimit || l.CursorIndex > l.LineLength) return;
  if (!recall && l.CursorIndex >= l.LineLength) return;
  int after = l.LineLength - l.CursorIndex;
  // Source and target overlap by all but one place, so this needs memmove, and the copy below runs
  // backwards. Text and exact characters must shift together, as they share one index: "abcd" with
  // the cursor at 1 moves 3 places and becomes "a bcd".
  std::memmove(&l.LineText[l.CursorIndex + 1], &l.LineText[l.CursorIndex], static_cast<size_t>(after));
  std::copy_backward(l.LineExact.begin() + l.CursorIndex, l.LineExact.begin() + l.LineLength,
                     l.LineExact.begin() + l.LineLength + 1);
  l.LineText[l.CursorIndex] = kBlankChar;
  l.LineExact[l.CursorIndex] = 0;
  ++l.LineLength;
  if (!recall && IsHostLine(l)) {
    RedrawLine(m, d, l.CursorIndex, l.LineLength, l.CursorIndex);
  } else if (!recall) {
    VideoOff(m, d.Console);
    InsertCellAtCursor(m, d.Console, after);
    VideoOn(m, d.Console);
  }
  l.LineEnd = LinePos(l, l.LineLength);
  if (d.Image.HistoryState.RecallMarker && l.ContentCount < UINT8_MAX) ++l.ContentCount;
}

// The first row with the scan code wins; a key that has no row gives null, which the caller must
// test before calling.
EditKeyHandler FindEditKey(uint8_t scan) {
  for (const EditKey& key : kEditKeyTable) {
    if (key.scan == scan) return key.handler;
  }
  return nullptr;
}

}  // namespace qel
