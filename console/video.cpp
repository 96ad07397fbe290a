// Direct video memory: display blanking around block copies, screen, row and box save and
// restore, the one-line message, and cell insertion and deletion for the line editor.
#include <algorithm>
#include <cstring>
#include <exception>

#include "console/console.h"
#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/dos_kernel.h"
#include "platform/keyboard_feed.h"
#include "platform/machine.h"
#include "platform/video_adapter.h"

namespace qel {
namespace {

// The colour adapter's mode-control values for video modes 0 to 6.
constexpr uint8_t kModeControlValues[] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E};
constexpr uint8_t kDisplayOffControl = 0x25;
constexpr uint8_t kBlank = ' ';

}  // namespace

uint8_t* VideoCells(Machine& m, const ConsoleState& c) {
  // This is live screen memory, not a copy; the segment is right only once DetectDisplay has
  // chosen it.
  return m.memory().At(Memory::Linear(c.VideoSegment, 0));
}

CellRun VideoCellsAt(Machine& m, const ConsoleState& c, int row, int col) {
  return CellRun(VideoCells(m, c) + CellOffset(row, col));
}

void SaveVideoBlock(Machine& m, const ConsoleState& c, int top, int left, int rows, int cols, uint8_t* saved) {
  for (int row = 0; row < rows; ++row) {
    // The saved rows are packed with a stride of `cols` cells, not of a screen row: for the box,
    // 12 cells wide at two bytes each, row 1 starts at byte 24. RestoreVideoBlock therefore needs
    // the same `cols` to find the rows again.
    std::memcpy(saved + CellOffset(row, 0, cols), VideoCellsAt(m, c, top + row, left).Bytes(),
                CellBytes(static_cast<size_t>(cols)));
  }
}

void RestoreVideoBlock(Machine& m, const ConsoleState& c, int top, int left, int rows, int cols, const uint8_t* saved) {
  for (int row = 0; row < rows; ++row) {
    std::memcpy(VideoCellsAt(m, c, top + row, left).Bytes(), saved + CellOffset(row, 0, cols),
                CellBytes(static_cast<size_t>(cols)));
  }
}

void VideoOff(Machine& m, const ConsoleState& c) {
  if (c.DisplayClass == DisplayAdapterClass::kMonochrome) return;
  // Blanking starts in the vertical retrace, when no part of the picture is being drawn. The
  // display then stays off until VideoOn.
  while (!(m.In(kCgaStatusPort) & kStatusVerticalRetrace)) {
  }
  m.Out(kCgaModeControlPort, kDisplayOffControl);
}

void VideoOn(Machine& m, const ConsoleState& c) {
  if (c.DisplayClass == DisplayAdapterClass::kMonochrome) return;
  uint8_t mode = bios::GetMode(m);
  // Mode 3 writes 29h; a mode above 6 has no entry and writes nothing.
  if (mode < std::size(kModeControlValues)) m.Out(kCgaModeControlPort, kModeControlValues[mode]);
}

namespace {

constexpr uint8_t kKeyboardServiceVector = 0x16;
constexpr uint8_t kBreakSeenBit = 0x80;
constexpr uint8_t kDosKeyWaiting = 0x0B;

// The BIOS answers first; a break that waits then reaches DOS, whose break handler takes it,
// unless DOS itself is asking the BIOS (InDOS up).
void BreakingKeyService(Machine& m, ConsoleState& c, Regs& r) {
  // The earlier service runs first with the caller's registers, so the caller gets its normal
  // answer; the DOS call below uses a register set of its own.
  m.CallFar(c.PreviousKeyService, r);
  Memory& mem = m.memory();
  if (!(mem.Read8(bda::kSegment, bda::kBreakFlag) & kBreakSeenBit)) return;
  // DOS cannot be entered a second time while it is busy, so the break is left waiting for a later
  // key look.
  if (mem.Read8(kDosDataSegment, kInDosOffset) != 0) return;
  Regs dos = Regs::Ah(kDosKeyWaiting);
  m.Int(0x21, dos);
}

}  // namespace

OwnScreenScope::OwnScreenScope(Machine& m, ConsoleState& c)
    : m_(m), c_(c), ctrl_c_was_break_(m.keyboard_feed().CtrlCIsBreak()), unwinding_(std::uncaught_exceptions()) {
  // The former setting was read in the initialiser list, before this line changes it, and the
  // destructor puts it back.
  m.keyboard_feed().SetCtrlCIsBreak(true);
  // Registered once for each console state and reused by later scopes. The handler keeps the
  // address of `c`, so the state must stay where it is for as long as the handler can be called.
  if (c.BreakingKeyService.value == 0) {
    ConsoleState* console = &c;
    c.BreakingKeyService = m.RegisterHandler(
        "break at the key", [console](Machine& mm, Regs& r) { BreakingKeyService(mm, *console, r); });
  }
  // In a nested scope the vector already points to this hook. Taking it again would make
  // PreviousKeyService the hook itself, which would then call itself without end; so the inner
  // scope leaves hooked_ false and the outer one unhooks.
  if (m.GetVector(kKeyboardServiceVector) != c.BreakingKeyService) {
    c.PreviousKeyService = m.GetVector(kKeyboardServiceVector);
    m.SetVector(kKeyboardServiceVector, c.BreakingKeyService);
    hooked_ = true;
  }
}

OwnScreenScope::~OwnScreenScope() {
  m_.keyboard_feed().SetCtrlCIsBreak(ctrl_c_was_break_);
  // If something else has taken the vector since, it is left alone, for restoring the old value
  // would cut that hook off.
  if (hooked_ && m_.GetVector(kKeyboardServiceVector) == c_.BreakingKeyService) {
    m_.SetVector(kKeyboardServiceVector, c_.PreviousKeyService);
  }
  // An equal count means a normal end of the scope. While an exception unwinds the count is
  // higher, and ScreenSaved stays set for whoever puts the screen back.
  if (std::uncaught_exceptions() == unwinding_) c_.ScreenSaved = false;
}

void SaveScreen(Machine& m, ConsoleState& c) {
  if (c.ScreenSaveInhibit) return;
  // A CGA is left blanked on return; RestoreScreen or a VideoOn call lights it again.
  if (c.DisplayClass == DisplayAdapterClass::kCga) VideoOff(m, c);
  std::memcpy(c.ScreenSaveBuffer.data(), VideoCells(m, c), kScreenBytes);
  c.ScreenSaved = true;
}

void RestoreScreen(Machine& m, ConsoleState& c) {
  // SaveScreen copied nothing under this flag, so the buffer may hold an older screen or none;
  // only the display is turned on.
  if (c.ScreenSaveInhibit) {
    VideoOn(m, c);
    return;
  }
  std::memcpy(VideoCells(m, c), c.ScreenSaveBuffer.data(), kScreenBytes);
  c.ScreenSaved = false;
  if (c.DisplayClass == DisplayAdapterClass::kCga) VideoOn(m, c);
}

void SaveMessageRow(Machine& m, ConsoleState& c) {
  // The offset is kept with the copy, so the row goes back to its own place even if MessageRow has
  // changed by then.
  c.RowSaveOffset = static_cast<uint16_t>(c.MessageRow * kRowBytes);
  VideoOff(m, c);
  std::memcpy(c.RowSaveBuffer.data(), VideoCells(m, c) + c.RowSaveOffset, kRowBytes);
  c.RowSaved = true;
  VideoOn(m, c);
}

void RestoreMessageRow(Machine& m, ConsoleState& c) {
  // ShowMessageLine clears this flag once it has saved the row, so it must be set again before a
  // call here puts the row back.
  if (!c.RowSavePending) return;
  c.RowSavePending = false;
  VideoOff(m, c);
  std::memcpy(VideoCells(m, c) + c.RowSaveOffset, c.RowSaveBuffer.data(), kRowBytes);
  c.RowSaved = false;
  VideoOn(m, c);
  // The cursor goes to CursorPos, not to the SavedCursor that ShowMessageLine records.
  SetCursor(m, c.CursorPos);
}

void ShowMessageLine(Machine& m, ConsoleState& c, const PromptRecord& record) {
  c.SavedCursor = GetCursor(m);
  if (c.RowSavePending) {
    SaveMessageRow(m, c);
    c.RowSavePending = false;
  }
  SetCursor(m, ScreenPos(c.MessageRow, 0));
  // Clears with one call that repeats the blank from column 0, 80 cells by default, so no rest of
  // a longer message remains.
  bios::WriteCell(m, kBlank, c.MessageAttribute, c.MessageFillWidth);
  int col = record.Column;
  SetCursor(m, ScreenPos(c.MessageRow, col));
  // The shorter of Length and the text decides: a Length of 10 with 6 characters draws 6.
  for (int i = 0; i < record.Length && i < static_cast<int>(record.Text.size()); ++i) {
    bios::WriteCell(m, static_cast<uint8_t>(record.Text[i]), c.MessageAttribute, 1);
    SetCursor(m, ScreenPos(c.MessageRow, ++col));
  }
  SetCursor(m, ScreenPos(c.MessageRow, record.CursorColumn));
}

void ShowBox(Machine& m, ConsoleState& c, std::string_view characters) {
  if (c.RefreshSaveMarks) c.RefreshSaveMarks();
  VideoOff(m, c);
  // There is a single box buffer, so a second ShowBox before RestoreBox would save the first box
  // in place of the screen under it.
  SaveVideoBlock(m, c, kBoxRow, kBoxCol, kBoxRows, kBoxCols, c.BoxSaveBuffer.data());
  for (int row = 0; row < kBoxRows; ++row) {
    CellRun line = VideoCellsAt(m, c, kBoxRow + row, kBoxCol);
    for (int col = 0; col < kBoxCols; ++col) {
      // The characters run row by row: row 2, column 3 takes number 27. A text that is too short
      // is filled up with blanks.
      size_t i = static_cast<size_t>(row * kBoxCols + col);
      line[col].Set(i < characters.size() ? static_cast<uint8_t>(characters[i]) : kBlank, kMessageAttribute);
    }
  }
  VideoOn(m, c);
}

void RestoreBox(Machine& m, ConsoleState& c) {
  VideoOff(m, c);
  RestoreVideoBlock(m, c, kBoxRow, kBoxCol, kBoxRows, kBoxCols, c.BoxSaveBuffer.data());
  VideoOn(m, c);
}

void InsertCellAtCursor(Machine& m, ConsoleState& c, int count) {
  int at = Cell(GetCursor(m));
  if (at >= kScreenCells) return;
  // Keeps the move inside the screen: at cell 1990 at most 9 cells move, 1990 to 1998 into 1991 to
  // 1999. The cell behind the moved ones is overwritten.
  count = std::clamp(count, 0, kScreenCells - 1 - at);
  uint8_t* cells = VideoCells(m, c);
  std::memmove(cells + CellOffset(at + 1), cells + CellOffset(at), CellBytes(static_cast<size_t>(count)));
  // Only the character is blanked; the cell keeps its attribute.
  CellRun(cells)[at].Char() = kBlank;
}

void DeleteCellAtCursor(Machine& m, ConsoleState& c, int count) {
  int at = Cell(GetCursor(m));
  if (at >= kScreenCells) return;
  count = std::clamp(count, 0, kScreenCells - 1 - at);
  uint8_t* cells = VideoCells(m, c);
  // The `count` cells right of the cursor move one to the left, over the cursor's cell; the areas
  // overlap, hence memmove. The last of them is then blanked: number 1999 for cell 1990 and a
  // count of 9.
  std::memmove(cells + CellOffset(at), cells + CellOffset(at + 1), CellBytes(static_cast<size_t>(count)));
  CellRun(cells)[at + count].Char() = kBlank;
}

void ClearClockArea(ConsoleState& c) {
  // An empty text is handed to the clock writer; without a writer plugged in nothing happens, as
  // calling an empty std::function would throw.
  if (c.WriteClockField) c.WriteClockField({});
}

}  // namespace qel
