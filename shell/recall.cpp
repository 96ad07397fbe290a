#include "shell/recall.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "keys/color_set.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "state/history.h"
#include "shell/line_editor.h"

namespace qel {
namespace {

constexpr int kBottomRow = kScreenRows - 1;
constexpr int kWindowRows = 9;
constexpr int kRingRows = kHistoryRingBytes / kScreenCols;
static_assert(kRingRows + 1 == kWindowRows, "eight ring rows and the key bar");
static_assert(sizeof(ConsoleState::BoxSaveBuffer) == kWindowRows * kRowBytes);
static_assert(sizeof(ConsoleState::BoxScratch) == kHistoryScratchBytes);
constexpr int kAboveFromRow = 13;   // from this cursor row on, the window lies above the line
constexpr int kAboveDistance = 10;  // its first row lies this far above the cursor row
constexpr int kBottomScroll = 2;    // rows the screen moves up when the cursor is on row 24

constexpr Attribute kRingAttr = 0x08;      // dark grey
constexpr Attribute kSelectedAttr = 0x0E;  // yellow
constexpr Attribute kDeletedAttr = 0x00;   // invisible
constexpr Attribute kKeyBarAttr = 0x6E;    // yellow on brown
constexpr Attribute kKeyBarGapAttr = 0x0E;
constexpr Attribute kOverflowAttr = 0x04;  // red
constexpr uint8_t kLeftArrow = 0x1B, kRightArrow = 0x1A;
constexpr std::string_view kKeyBarItems =
    " prior     Ins ^ into line     Del cmd     cr - execute    F8 - quit   next ";
static_assert(kKeyBarItems.size() + 4 == kScreenCols);
constexpr int kKeyBarGaps[] = {11, 30, 42, 59, 71};
constexpr std::string_view kOverflowText = "< Can't recall this line. Character(s) would be lost.";
static_assert(kOverflowText.size() == 53);
constexpr int kOverflowColumn = 10;
constexpr int kDeletedPreviewCells = 90;

constexpr uint8_t kEnterChar = 0x0D, kEscChar = 0x1B, kExtendedChar = 0x00;

ScreenPos OnScreen(int cell) { return FromCell(std::clamp(cell, 0, kScreenCells - 1)); }
ScreenPos Lowered(ScreenPos p, int rows) { return ScreenPos(std::max(0, p.Row() - rows), p.Col()); }

int ViewPos(const DataBlock& d) { return RingPos(d.Image.HistoryState.HistoryViewPos.Get()); }
int EntryLength(const DataBlock& d) { return RingByte(d.Image, ViewPos(d) + 1); }
// An entry's character as the line takes it: a carriage return (from a macro line) is a blank,
// so the preview stays on its cells and the whole text reaches the interpreter.
uint8_t EntryChar(const DataBlock& d, int i) {
  uint8_t ch = RingByte(d.Image, ViewPos(d) + kHistoryEntryHead + i);
  return ch == kCarriageReturn ? kBlankChar : ch;
}

// ---- the window


// What the window shows for a ring byte: an entry start and its length byte, the write marker
// and zero bytes as blanks, every other byte as its character.
uint8_t RingGlyph(const SettingsImage& image, int pos) {
  uint8_t byte = RingByte(image, pos);
  if (byte == 0 || byte == kHistoryEntryStart || byte == kHistoryWriteMarker) return kBlankChar;
  if (RingByte(image, pos - 1) == kHistoryEntryStart) return kBlankChar;
  return byte;
}

void PaintRingCell(Machine& m, const DataBlock& d, int pos, Attribute attr) {
  pos = RingPos(pos);
  VideoCellsAt(m, d.Console, d.Recall.RingRow + pos / kScreenCols, pos % kScreenCols)[0].Set(RingGlyph(d.Image, pos), attr);
}

void DrawRing(Machine& m, const DataBlock& d) {
  for (int pos = 0; pos < kHistoryRingBytes; ++pos) PaintRingCell(m, d, pos, kRingAttr);
}

void DrawKeyBar(Machine& m, const DataBlock& d) {
  CellRun cells = VideoCellsAt(m, d.Console, d.Recall.KeyBarRow, 0);
  std::string_view items = kKeyBarItems;
  for (int col = 0; col < kScreenCols; ++col) {
    uint8_t ch = col == 1                 ? kLeftArrow
                 : col == kScreenCols - 2 ? kRightArrow
                 : col >= 2 && col - 2 < static_cast<int>(items.size()) ? static_cast<uint8_t>(items[col - 2])
                                                                         : kBlankChar;
    cells[col].Set(ch, kKeyBarAttr);
  }
  for (int col : kKeyBarGaps) cells[col].Set(kBlankChar, kKeyBarGapAttr);
}

void DrawWindow(Machine& m, DataBlock& d) {
  VideoOff(m, d.Console);
  DrawKeyBar(m, d);
  DrawRing(m, d);
  VideoOn(m, d.Console);
}

// Paints the selected entry's characters; the fragment behind the write marker goes with it.
void PaintEntry(Machine& m, DataBlock& d, Attribute attr) {
  int view = ViewPos(d);
  int length = EntryLength(d);
  for (int i = 0; i < length; ++i) PaintRingCell(m, d, view + kHistoryEntryHead + i, attr);
  int from = d.Image.HistoryState.HistoryWritePos.Get() + 1;
  int cleared = ClearHistoryFragment(d.Image);
  for (int i = 0; i < cleared; ++i) PaintRingCell(m, d, from + i, kRingAttr);
}

// ---- the line

// Cells from SavedCursor to the end of the row below it (of its own row when the cursor stood
// below CursorPos's row): the preview, its message and the line's tail stay within them.
int PreviewRoom(const DataBlock& d) {
  ScreenPos at = d.Console.SavedCursor;
  int end_row = std::min(kBottomRow, at.Row() + (d.Recall.CursorBelowLine ? 0 : 1));
  return std::max(0, (end_row + 1) * kScreenCols - Cell(at));
}

void BlankPreview(Machine& m, const DataBlock& d, int cells) {
  SetCursor(m, d.Console.SavedCursor);
  bios::WriteChar(m, kBlankChar, static_cast<uint16_t>(std::clamp(cells, 0, PreviewRoom(d))));
}

// Writes characters cell by cell from `at` as their glyphs, attributes kept, so that no byte
// can move the cursor off the line or scroll the screen; gives the cell behind the last one.
template <typename CharAt>
ScreenPos PutChars(Machine& m, ScreenPos at, int count, CharAt char_at) {
  int cell = Cell(at);
  for (int i = 0; i < count && cell < kScreenCells; ++i, ++cell) {
    SetCursor(m, OnScreen(cell));
    bios::WriteChar(m, char_at(i), 1);
  }
  return OnScreen(cell);
}

ScreenPos PutLineTail(Machine& m, const DataBlock& d, ScreenPos at) {
  const CommandLine& l = d.Line;
  int tail = std::max(0, l.LineLength - l.CursorIndex);
  return PutChars(m, at, tail, [&](int i) {
    uint8_t ch = l.LineText[l.CursorIndex + i];
    return ch == kCarriageReturn ? kBlankChar : ch;
  });
}

void ErasePreview(Machine& m, DataBlock& d) {
  ScreenPos at = d.Console.SavedCursor;
  SetCursor(m, at);
  int cells = kScreenCols - at.Col() + (d.Recall.CursorBelowLine ? 0 : kScreenCols);
  bios::WriteCell(m, kBlankChar, CommandScreenColor(d), static_cast<uint16_t>(cells));
  PutLineTail(m, d, at);
  SetCursor(m, at);
}

void ShowOverflow(Machine& m, const DataBlock& d) {
  ScreenPos at = d.Console.SavedCursor;
  int row = std::min(kBottomRow, at.Row() + (d.Recall.CursorBelowLine ? 0 : 1));
  CellRun cells = VideoCellsAt(m, d.Console, row, kOverflowColumn);
  for (size_t i = 0; i < kOverflowText.size(); ++i) {
    cells[static_cast<int>(i)].Set(static_cast<uint8_t>(kOverflowText[i]), kOverflowAttr);
  }
}

// ---- the ring under the screen

void ResetHistory(Machine& m, DataBlock& d) {
  d.Image.HistoryState.HistoryNotEmpty = 0;
  PutFreshHistory(d.Image);
  ErasePreview(m, d);
  DrawWindow(m, d);
}

void StepBack(Machine& m, DataBlock& d) {
  if (!StepHistoryBack(d.Image)) ResetHistory(m, d);
}

void StepForward(Machine& m, DataBlock& d) {
  if (!StepHistoryForward(d.Image)) ResetHistory(m, d);
}

void Compact(Machine& m, DataBlock& d) {
  CompactHistory(d.Image, d.Console.BoxScratch);
  DrawWindow(m, d);
}

bool RunsIntoWriteMarker(const DataBlock& d, int length) {
  for (int i = 0; i < length; ++i) {
    if (RingByte(d.Image, ViewPos(d) + kHistoryEntryHead + i) == kHistoryWriteMarker) return true;
  }
  return false;
}

// Highlights the selected entry and previews it at the cursor with the line's tail behind it,
// or says that it does not fit. An entry that runs into the write marker is passed over.
void ShowSelection(Machine& m, DataBlock& d) {
  HistoryStateBlock& h = d.Image.HistoryState;
  CommandLine& l = d.Line;
  RecallState& w = d.Recall;
  for (int tries = 0; tries < kHistoryRingBytes; ++tries) {
    if (!h.HistoryNotEmpty) return;
    h.RecallOverflow = 0;
    PaintEntry(m, d, kSelectedAttr);
    int length = EntryLength(d);
    h.SelectedLength.Set(static_cast<uint16_t>(length));
    int tail = std::clamp(l.LineLength - l.CursorIndex, 0, kTailSaveBytes);
    std::memcpy(w.TailSave.data(), &l.LineText[l.CursorIndex], static_cast<size_t>(tail));
    w.TailCount = static_cast<uint16_t>(tail);
    BlankPreview(m, d, tail + length);
    if (length + l.LineLength > l.LineLimit) {
      h.RecallOverflow = 1;
      ShowOverflow(m, d);
      return;
    }
    if (RunsIntoWriteMarker(d, length)) {
      PaintEntry(m, d, kRingAttr);
      StepForward(m, d);
      continue;
    }
    ScreenPos end = PutChars(m, d.Console.SavedCursor, length, [&](int i) { return EntryChar(d, i); });
    PutChars(m, end, tail, [&](int i) { return w.TailSave[i]; });
    SetCursor(m, end);
    return;
  }
  ResetHistory(m, d);  // no entry of the ring can be shown
}

// Puts the selected entry into the line at the cursor; the screen shows it already.
void InsertEntry(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  HistoryStateBlock& h = d.Image.HistoryState;
  int count = h.SelectedLength.Get();
  if (count + l.LineLength > l.LineLimit || l.CursorIndex > l.LineLength) return;
  h.RecallMarker = 1;
  if (l.LineLength == 0) {
    l.ContentCount = static_cast<uint8_t>(std::min<int>(UINT8_MAX, l.ContentCount + count));
    l.LineLength = static_cast<uint16_t>(l.LineLength + count);
    l.LineEnd = LinePos(l, l.LineLength);
  } else {
    h.RecallInsertMode = 1;
    for (int i = 0; i < count; ++i) InsertBlankAtCursor(m, d);
    h.RecallInsertMode = 0;
  }
  d.Console.CursorPos = OnScreen(Cell(d.Console.CursorPos) + count);
  for (int i = 0; i < count; ++i) {
    l.LineText[l.CursorIndex + i] = EntryChar(d, i);
    l.LineExact[l.CursorIndex + i] = 0;
  }
  l.CursorIndex = static_cast<uint16_t>(l.CursorIndex + count);
}

// Deletes the selected entry; true when it was the last one (the ring is then reset).
bool DeleteEntry(Machine& m, DataBlock& d) {
  HistoryStateBlock& h = d.Image.HistoryState;
  int deleted = ViewPos(d);
  int length = EntryLength(d);
  PaintEntry(m, d, kDeletedAttr);
  for (int i = 0; i < kHistoryEntryHead + length; ++i) d.Image.HistoryBuffer.Ring[RingPos(deleted + i)] = 0;
  BlankPreview(m, d, kDeletedPreviewCells);
  StepBack(m, d);
  if (h.HistoryNotEmpty) {
    Compact(m, d);
    h.HistoryViewPos.Set(static_cast<uint16_t>(deleted));
    StepBack(m, d);
  }
  if (d.Image.HistoryBuffer.Ring[0] != kHistoryWriteMarker) return false;
  h.RecallOverflow = 0;
  ResetHistory(m, d);
  return true;
}

// ---- opening, browsing, closing

void OpenWindow(Machine& m, DataBlock& d, ScreenPos& line_end_before) {
  ConsoleState& c = d.Console;
  RecallState& w = d.Recall;
  c.SavedCursor = GetCursor(m);
  int row = c.SavedCursor.Row();
  int scrolled = 0;
  if (row >= kBottomRow) {
    bios::ScrollUp(m, kBottomScroll, CommandScreenColor(d), ScreenPos(0, 0), ScreenPos(kBottomRow, kScreenCols - 1));
    scrolled = kBottomScroll;
    // The line moves up with the screen, so that the editor finds it again.
    for (ScreenPos* p : {&c.SavedCursor, &c.CursorPos, &d.Line.LineStart, &d.Line.LineEnd, &line_end_before}) {
      *p = Lowered(*p, scrolled);
    }
    SetCursor(m, c.SavedCursor);
  }
  w.CursorBelowLine = c.SavedCursor.Row() > c.CursorPos.Row();
  int down = w.CursorBelowLine ? 0 : 1;
  int top = row >= kAboveFromRow ? row - kAboveDistance - scrolled + down : row + 1 + down;
  // Above a line that wraps, the window ends above the line's first row, not over it.
  if (row >= kAboveFromRow) top = std::min(top, d.Line.LineStart.Row() - kWindowRows);
  top = std::clamp(top, 0, kScreenRows - kWindowRows);
  w.WindowRow = static_cast<uint8_t>(top);
  w.KeyBarRow = static_cast<uint8_t>(row >= kAboveFromRow ? top : top + kRingRows);
  w.RingRow = static_cast<uint8_t>(row >= kAboveFromRow ? top + 1 : top);
  std::memcpy(c.BoxSaveBuffer.data(), VideoCells(m, c) + top * kRowBytes, c.BoxSaveBuffer.size());
  DrawWindow(m, d);
}

// The rows the window covered back into video memory (memory only: safe in a destructor).
void PutBackWindowRows(Machine& m, const DataBlock& d) {
  const ConsoleState& c = d.Console;
  std::memcpy(VideoCells(m, c) + d.Recall.WindowRow * kRowBytes, c.BoxSaveBuffer.data(), c.BoxSaveBuffer.size());
}

void CloseWindow(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  VideoOff(m, c);
  PutBackWindowRows(m, d);
  VideoOn(m, c);
  SetNormalCursor(m, c);
  SetCursor(m, c.CursorPos);
}

ResultCode Browse(Machine& m, DataBlock& d) {
  HistoryStateBlock& h = d.Image.HistoryState;
  bool show = true;
  for (;;) {
    if (show) ShowSelection(m, d);
    show = false;
    KeyWord key = bios::ReadKey(m);
    if (!h.HistoryNotEmpty) return ResultContinue;
    uint8_t ch = key.Char();
    bool extended = ch == kExtendedChar;
    if (ch == kEnterChar) {
      if (h.RecallOverflow) continue;
      InsertEntry(m, d);
      d.Line.ShiftHeld = false;
      return ResultExecute;
    }
    if (ch == kEscChar || (extended && key.Scan() == scan::kF8)) {
      ErasePreview(m, d);
      return ResultDone;
    }
    if (!extended) continue;
    switch (key.Scan()) {
      case scan::kLeft:
      case scan::kRight:
        ErasePreview(m, d);
        PaintEntry(m, d, kRingAttr);
        key.Scan() == scan::kLeft ? StepBack(m, d) : StepForward(m, d);
        show = true;
        continue;
      case scan::kDel:
        if (DeleteEntry(m, d)) return ResultContinue;
        show = true;
        continue;
      default: break;
    }
    if (h.RecallOverflow) {
      ErasePreview(m, d);
      h.RecallOverflow = 0;
      PaintEntry(m, d, kRingAttr);
      StepForward(m, d);
      show = true;
      continue;
    }
    if (key.Scan() == scan::kIns) {
      InsertEntry(m, d);
      d.Line.ShiftHeld = false;
      return ResultDone;
    }
  }
}

}  // namespace

ResultCode RecallBrowser(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  HistoryStateBlock& h = d.Image.HistoryState;
  ScreenPos line_end_before = l.LineEnd;
  bool no_history_before = l.NoHistory;
  bool had_text = l.LineLength != 0;
  h.RecallOverflow = 0;
  h.RecallMarker = 0;

  OpenWindow(m, d, line_end_before);
  // Left by an unwind (Ctrl-Break), the rows the window covered come back (memory only).
  struct WindowUp {
    Machine& m;
    DataBlock& d;
    bool closed = false;
    ~WindowUp() {
      if (!closed) PutBackWindowRows(m, d);
    }
  } window_up{m, d};
  if (h.HistoryNotEmpty) Compact(m, d);
  h.HistoryViewPos = h.HistoryWritePos;
  StepBack(m, d);
  PaintEntry(m, d, kRingAttr);
  ResultCode result = Browse(m, d);
  window_up.closed = true;
  CloseWindow(m, d);

  // A line taken over unchanged from the history is not recorded again; one that combines it
  // with text typed before is new.
  if (l.LineEnd == line_end_before) {
    l.NoHistory = no_history_before;
  } else {
    l.NoHistory = !had_text;
  }
  UpdateSaveState(d);
  return result;
}

}  // namespace qel
