// Interrupt 10h: the BIOS video service over video memory and the CRT controller.
#include <algorithm>
#include <cstring>

#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/speaker.h"
#include "platform/text_page.h"

namespace qel {
namespace {

using namespace bda;

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kDefaultAttribute = 0x07;
constexpr uint16_t kColorCursorShape = 0x0607;
constexpr uint16_t kMonoCursorShape = 0x0B0C;
// Mode-control values of the colour adapter for modes 0 to 7.
constexpr uint8_t kModeControlValues[] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};

CellRef CellAt(Machine& m, int row, int col) { return CellRef(m.VideoMemory() + CellOffset(row, col)); }

// The position comes from the data area, not the controller, so a program that changes those bytes
// moves the place of the next write.
ScreenPos CursorOf(Machine& m) {
  Memory& mem = m.memory();
  return ScreenPos(mem.Read8(kSegment, kCursorPos + 1), mem.Read8(kSegment, kCursorPos));
}

// The column goes in the low byte and the row in the high one; the controller's address is set in
// the same call so the visible cursor agrees with what CursorOf reads back.
void PlaceCursor(Machine& m, ScreenPos pos) {
  Memory& mem = m.memory();
  mem.Write8(kSegment, kCursorPos, static_cast<uint8_t>(pos.Col()));
  mem.Write8(kSegment, kCursorPos + 1, static_cast<uint8_t>(pos.Row()));
  m.video().SetCursorAddress(static_cast<uint16_t>(Cell(pos)));
}

void ShapeCursor(Machine& m, uint16_t shape) {
  m.memory().Write16(kSegment, kCursorShape, shape);
  m.video().SetCursorShape(shape);
}

// The corners are inclusive, as the registers give them, and the far ones are clipped to the page;
// ScrollPage takes exclusive ends, hence the + 1. Rows 5 to 9 give a height of 5, so 0 or 7 lines
// both become 5 and blank the window. A negative count scrolls down.
void Scroll(Machine& m, int lines, bool up, Attribute fill, int top, int left, int bottom,
            int right) {
  bottom = std::min(bottom, kScreenRows - 1);
  right = std::min(right, kScreenCols - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;  // 0: clear the window
  m.ScrollPage(top, bottom + 1, left, right + 1, up ? lines : -lines, 0, fill);
}

// Writes `count` cells from the cursor on, running on along the linear cell array.
void WriteCells(Machine& m, uint8_t ch, const Attribute* attr, uint16_t count) {
  // The cursor itself stays put. From column 79 of row 0 on an 80-column page, three cells land at
  // column 79 and then at columns 0 and 1 of row 1; the run ends at the last cell of the page. A
  // null `attr` keeps each cell's colours.
  ScreenPos pos = CursorOf(m);
  int start = Cell(pos);
  CellRun cells(m.VideoMemory());
  for (int i = 0; i < count && start + i < kScreenCells; ++i) {
    cells[start + i].Char() = ch;
    if (attr) cells[start + i].Attr() = *attr;
    // No extras are passed, so an underline or italic mark on the cell is cleared.
    m.VideoExtras().Put((start + i) / kScreenCols, (start + i) % kScreenCols, cells[start + i].Bytes(), 1, 0);
  }
}

void TeletypeOut(Machine& m, uint8_t ch) {
  ScreenPos pos = CursorOf(m);
  int row = pos.Row(), col = pos.Col();
  // The bell returns without touching the cursor; backspace stops at column 0 and erases nothing;
  // a line feed keeps the column.
  switch (ch) {
    case 0x07:
      m.speaker().Beep();
      return;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      col = 0;
      break;
    default:
      // The cursor may have been set off the page; then no character is stored, yet the cursor
      // still advances and is brought back by the checks below.
      if (row < kScreenRows && col < kScreenCols) {
        CellRef cell = CellAt(m, row, col);
        cell.Char() = ch;
        m.VideoExtras().Put(row, col, cell.Bytes(), 1, 0);
      }
      if (++col >= kScreenCols) {
        col = 0;
        ++row;
      }
  }
  if (row >= kScreenRows) {
    // The new bottom row takes the attribute of the cell under the cursor.
    Attribute fill = CellAt(m, kScreenRows - 1, std::min(pos.Col(), kScreenCols - 1)).Attr();
    // Normally this is one line. From a cursor set at row 30, a line feed gives row 31, and 31 -
    // 24 scrolls 7 lines on a 25-row page.
    Scroll(m, row - (kScreenRows - 1), true, fill, 0, 0, kScreenRows - 1, kScreenCols - 1);
    row = kScreenRows - 1;
  }
  PlaceCursor(m, ScreenPos(row, col));
}

void SetVideoMode(Machine& m, uint8_t mode) {
  bool mono = IsMonochrome(m.video().Kind());
  mode &= 0x7F;
  // A mismatch returns before anything is written, leaving the current mode whole.
  if (mono != (mode == 7)) return;  // a mode this adapter cannot show
  Memory& mem = m.memory();
  mem.Write8(kSegment, kVideoMode, mode);
  mem.Write16(kSegment, kColumns, kScreenCols);
  mem.Write16(kSegment, kPageSize, 4096);
  mem.Write16(kSegment, kPageStart, 0);
  mem.Write8(kSegment, kActivePage, 0);
  mem.Write8(kSegment, kRows, kScreenRows - 1);
  mem.Write16(kSegment, kCrtcPort, m.video().CrtcPort());
  CellRun cells(m.VideoMemory());
  for (int i = 0; i < kScreenCells; ++i) cells[i].Set(kBlank, kDefaultAttribute);
  // An old mark on a blank in the default attribute would still match the fresh cell, so the marks
  // go too.
  m.VideoExtras().Clear({0, kScreenRows, 0, kScreenCols});
  uint8_t control = kModeControlValues[mode];
  mem.Write8(kSegment, bda::kModeControl, control);
  m.video().SetModeControl(control);
  ShapeCursor(m, mono ? kMonoCursorShape : kColorCursorShape);
  PlaceCursor(m, ScreenPos(0, 0));
}

void VideoService(Machine& m, Regs& r) {
  Memory& mem = m.memory();
  switch (r.ah()) {
    case video_fn::kSetMode: SetVideoMode(m, r.al()); return;
    case video_fn::kSetCursorShape: ShapeCursor(m, r.cx); return;
    case video_fn::kSetCursor: PlaceCursor(m, ScreenPos(r.dx)); return;
    case video_fn::kGetCursor:
      r.dx = CursorOf(m).word;
      r.cx = mem.Read16(kSegment, kCursorShape);
      return;
    case video_fn::kSelectPage: return;  // one display page only
    case video_fn::kScrollUp:
    case video_fn::kScrollDown:
      Scroll(m, r.al(), r.ah() == 0x06, r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      return;
    case video_fn::kReadCell: {
      ScreenPos pos = CursorOf(m);
      // An off-page cursor reads as 0 instead of reaching beyond the cells.
      if (pos.Row() >= kScreenRows || pos.Col() >= kScreenCols) {
        r.ax = 0;
        return;
      }
      CellRef cell = CellAt(m, pos.Row(), pos.Col());
      r.ax = static_cast<uint16_t>((cell.Attr() << 8) | cell.Char());
      return;
    }
    case video_fn::kWriteCells: {
      Attribute attr = r.bl();
      WriteCells(m, r.al(), &attr, r.cx);
      return;
    }
    case video_fn::kWriteChars: WriteCells(m, r.al(), nullptr, r.cx); return;
    case video_fn::kSetPalette:
      if (r.bh() == 0) {
        m.video().SetBorder(r.bl());
        mem.Write8(kSegment, kPalette, m.video().Border());
      }
      return;
    case video_fn::kTeletype: TeletypeOut(m, r.al()); return;
    case video_fn::kPaletteRegisters:  // EGA palette registers: only the overscan (border) colour is modelled
      if (r.al() == 0x01) {
        m.video().SetBorder(r.bh());
        mem.Write8(kSegment, kPalette, m.video().Border());
      }
      return;
    case video_fn::kGetMode:
      r.set_al(mem.Read8(kSegment, kVideoMode));
      r.set_ah(static_cast<uint8_t>(mem.Read16(kSegment, kColumns)));
      r.set_bh(0);
      return;
    case video_fn::kAlternateSelect:
      if (r.bl() == 0x10) {
        AdapterKind kind = m.video().Kind();
        // On other adapters the registers come back as they were; a program can detect an EGA by
        // BL no longer being 10h.
        if (kind == AdapterKind::kEgaColor || kind == AdapterKind::kEgaMono) {
          r.set_bh(kind == AdapterKind::kEgaMono ? 1 : 0);
          r.set_bl(3);  // 256 KB
          r.cx = kind == AdapterKind::kEgaMono ? 0x000B : 0x0009;
        }
      }
      return;
    default:
      return;
  }
}

}  // namespace

void InstallBiosVideo(Machine& m) {
  m.SetVector(vec::kVideo, m.RegisterHandler("BIOS video service", VideoService));
  // Both modes pass the adapter test in SetVideoMode, so the page, data area and cursor are set up
  // from the start.
  SetVideoMode(m, IsMonochrome(m.video().Kind()) ? 7 : 3);
}

}  // namespace qel
