/*
 * Steps through the manual's rows in both directions, holding no position of its own: a caller
 * passes a place and gets the neighbouring one. Forward steps scan for CR LF with LineEnd and can
 * draw the row on the way; backward steps search with LineStart. Both work through the buffer a
 * block at a time, and a failed read leaves as a ManualReadError.
 */
#include "viewer/row_cycle.h"

#include <cstring>
#include <string_view>

namespace qel {
namespace {

constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kUpTriangle = 0x1E;
constexpr uint8_t kDownTriangle = 0x1F;
constexpr int kEndLabelColumn = 60;
constexpr int kStartLabelColumn = 4;

RowCells MakeBar(int label_column, std::string_view label) {
  RowCells row;
  row.fill(Cell(kFullBlock, kBarAttribute));
  // The index is unchecked, so column plus label length must stay within 80: the end label's 19
  // bytes from column 60 stop at column 78.
  for (size_t i = 0; i < label.size(); ++i) {
    row[label_column + i] = Cell(static_cast<uint8_t>(label[i]), kBarLabelAttribute);
  }
  return row;
}

}  // namespace

const RowCells& BarRow(CyclePos::Kind bar) {
  static const RowCells kEnd = MakeBar(kEndLabelColumn, " \x1E  End    File  \x1E ");
  static const RowCells kStart = MakeBar(kStartLabelColumn, " \x1F  Start  File  \x1F ");
  static_assert(kUpTriangle == 0x1E && kDownTriangle == 0x1F);
  return bar == CyclePos::Kind::kEndBar ? kEnd : kStart;
}

uint8_t RowCycle::Byte(uint32_t offset) {
  if (!buffer_.Bring(offset)) throw ManualReadError{};
  return buffer_.At(offset);
}

CyclePos RowCycle::Next(CyclePos p, RowCells* cells, Attribute text) {
  if (p.IsBar()) {
    if (cells) *cells = BarRow(p.kind);
    if (p.kind == CyclePos::Kind::kEndBar) return CyclePos::StartBar();
    return NoLines() ? CyclePos::EndBar() : CyclePos::Line(0);
  }
  uint32_t next = LineEnd(p.offset, cells, text);
  // A CR LF at the very end gives the file size, so no empty line follows it.
  return next >= buffer_.FileSize() ? CyclePos::EndBar() : CyclePos::Line(next);
}

CyclePos RowCycle::LineBefore(CyclePos p) {
  if (p.IsBar()) return LastLine();
  if (p.offset == 0) return BarPair;
  // offset - 1 is the LF that ends the line before. With AB, CR LF, CD, the line at 4 asks for
  // byte 3 and gets 0.
  return CyclePos::Line(LineStart(p.offset - 1));
}

// Needs a file that is not empty, since 0 - 1 would wrap; the page engine tests NoLines first.
CyclePos RowCycle::LastLine() { return CyclePos::Line(LineStart(buffer_.FileSize() - 1)); }

uint32_t RowCycle::LineEnd(uint32_t start, RowCells* cells, Attribute text) {
  const uint32_t size = buffer_.FileSize();
  int col = 0;
  if (cells) cells->fill(Cell(' ', text));
  uint32_t x = start;
  while (x < size) {
    if (!buffer_.Bring(x)) throw ManualReadError{};
    const uint8_t* p = buffer_.From(x);
    const uint32_t chunk_end = std::min(buffer_.End(), size);
    while (x < chunk_end) {
      if (!cells || col == kScreenCols) {
        // Nothing more to show: on to the next CR.
        const void* cr = std::memchr(p, kCr, chunk_end - x);
        if (!cr) {
          x = chunk_end;
          break;
        }
        uint32_t skip = static_cast<uint32_t>(static_cast<const uint8_t*>(cr) - p);
        x += skip;
        p += skip;
      }
      uint8_t b = *p;
      if (b == kCr) {
        if (x + 1 >= size) return size;
        if (x + 1 < chunk_end) {
          if (p[1] == kLf) return x + 2;
        } else {
          // The byte behind the CR lies in the next block (the buffer edge rule keeps this
          // from happening, but the scan does not rely on it).
          if (Byte(x + 1) == kLf) return x + 2;
          // Byte may have changed the block held, so p can be stale; leaving the inner loop
          // fetches it afresh.
          ++x;
          break;
        }
      } else if (b != kLf && cells && col < kScreenCols) {
        (*cells)[col++] = Cell(b, text);
      }
      ++x;
      ++p;
    }
  }
  return size;
}

uint32_t RowCycle::LineStart(uint32_t offset) {
  // The greatest y <= offset with CR LF just before it, or 0.
  uint32_t y = offset;
  // y moves down past each LF that has no CR before it; below 2 no CR LF fits, so this is the
  // first line.
  while (y >= 2) {
    uint32_t lf_at = y - 1;
    if (!buffer_.Bring(lf_at)) throw ManualReadError{};
    const uint32_t lo = buffer_.Start();
    const uint8_t* base = buffer_.From(lo);
    const void* hit = memrchr(base, kLf, lf_at - lo + 1);
    if (!hit) {
      y = lo;  // no LF held at or before lf_at: go on in the block before
      continue;
    }
    uint32_t lf = lo + static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - base);
    if (lf >= 1 && Byte(lf - 1) == kCr) return lf + 1;
    y = lf;
  }
  return 0;
}

}  // namespace qel
