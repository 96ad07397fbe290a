/*
 * Writes, fills and scrolls two-byte text cells directly in a page's memory. Fills and scrolls
 * first cut their rectangle to the page; text goes to a bare cell pointer, so its caller must keep
 * it within the row. A scroll moves the surviving rows, then the surviving columns, and hands each
 * uncovered strip to the fill.
 */
#include "platform/text_page.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace qel {
namespace {

constexpr uint8_t kBlank = 0x20;

uint8_t* CellAt(uint8_t* page, CellSize size, int row, int col) { return page + CellOffset(row, col, size.cols); }

// Cuts r in place and returns false when nothing is left, so callers stop before a negative width
// could become a huge size_t.
bool ClampToScreen(CellRect& r, CellSize size) {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, size.rows);
  r.right = std::min(r.right, size.cols);
  return r.top < r.bottom && r.left < r.right;
}

// Moves rows [from, from + count) to start at row `to`, within the rectangle's columns.
void MoveRows(uint8_t* page, CellSize size, const CellRect& r, int from, int to, int count) {
  if (r.left == 0 && r.right == size.cols) {
    std::memmove(CellAt(page, size, to, 0), CellAt(page, size, from, 0), CellBytes(static_cast<size_t>(count) * size.cols));
    return;
  }
  size_t width_bytes = CellBytes(static_cast<size_t>(r.right - r.left));
  auto move_row = [&](int i) {
    std::memmove(CellAt(page, size, to + i, r.left), CellAt(page, size, from + i, r.left), width_bytes);
  };
  // Source and target rows may overlap, so the order must read each row before it is overwritten:
  // moving rows 2 to 4 up to 1 starts with row 2, moving them down to 3 starts with row 4.
  if (to < from) {
    for (int i = 0; i < count; ++i) move_row(i);
  } else {
    for (int i = count - 1; i >= 0; --i) move_row(i);
  }
}

// Cells as the words they are in video memory: the character in the low byte, the attribute
// in the high one. A line of a flood is written four cells to a 64-bit store.
static_assert(std::endian::native == std::endian::little, "cells are stored as little-endian words");
// Multiplying a cell word by this repeats it in all four 16-bit lanes without carries: 0x0720
// gives 0x0720072007200720.
constexpr uint64_t kFourCells = 0x0001000100010001ULL;
uint16_t CellWord(uint8_t character, Attribute attr) { return static_cast<uint16_t>(character | attr << 8); }

void PutWords(uint8_t* cell, uint64_t four_cells, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) std::memcpy(cell + CellBytes(i), &four_cells, sizeof four_cells);
  uint16_t one = static_cast<uint16_t>(four_cells);
  for (; i < n; ++i) std::memcpy(cell + CellBytes(i), &one, sizeof one);
}

}  // namespace

void PutText(uint8_t* cell, const char* text, size_t n, Attribute attr) {
  const uint64_t attrs = kFourCells * CellWord(0, attr);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t four;
    std::memcpy(&four, text + i, sizeof four);
    uint64_t spread = four;  // bytes abcd become the words 0a 0b 0c 0d
    // For "abcd" the load is 0x64636261; this step gives 0x0000646300006261 and the next
    // 0x0064006300620061, leaving each high byte free for the attribute.
    spread = (spread | spread << 16) & 0x0000FFFF0000FFFFULL;
    spread = (spread | spread << 8) & 0x00FF00FF00FF00FFULL;
    spread |= attrs;
    std::memcpy(cell + CellBytes(i), &spread, sizeof spread);
  }
  for (; i < n; ++i) {
    uint16_t word = CellWord(static_cast<uint8_t>(text[i]), attr);
    std::memcpy(cell + CellBytes(i), &word, sizeof word);
  }
}

void FillCells(uint8_t* page, CellRect r, Attribute attr, CellSize size) {
  if (!ClampToScreen(r, size)) return;
  const uint64_t blanks = kFourCells * CellWord(kBlank, attr);
  for (int row = r.top; row < r.bottom; ++row) {
    PutWords(CellAt(page, size, row, r.left), blanks, static_cast<size_t>(r.right - r.left));
  }
}

void ScrollCells(uint8_t* page, CellRect r, int up, int left, Attribute attr, CellSize size) {
  if (!ClampToScreen(r, size)) return;
  int rows = r.bottom - r.top, cols = r.right - r.left;
  // Nothing survives a shift by the full height or width, and the moves below need a positive
  // count of kept rows and columns.
  if (std::abs(up) >= rows || std::abs(left) >= cols) {
    FillCells(page, r, attr, size);
    return;
  }
  if (up > 0) {
    // With rows 5 to 9 and up = 2, rows 7 to 9 land on 5 to 7, then 8 and 9 are blanked.
    MoveRows(page, size, r, r.top + up, r.top, rows - up);
    FillCells(page, {r.bottom - up, r.bottom, r.left, r.right}, attr, size);
  } else if (up < 0) {
    MoveRows(page, size, r, r.top, r.top - up, rows + up);
    FillCells(page, {r.top, r.top - up, r.left, r.right}, attr, size);
  }
  if (left != 0) {
    int shift = std::abs(left);
    // With 10 columns and left = 3, each row keeps 7 cells and its last 3 are blanked.
    size_t kept_bytes = CellBytes(static_cast<size_t>(cols - shift));
    for (int row = r.top; row < r.bottom; ++row) {
      uint8_t* start = CellAt(page, size, row, r.left);
      if (left > 0) {
        std::memmove(start, start + CellOffset(shift), kept_bytes);
      } else {
        std::memmove(start + CellOffset(shift), start, kept_bytes);
      }
    }
    if (left > 0) {
      FillCells(page, {r.top, r.bottom, r.right - shift, r.right}, attr, size);
    } else {
      FillCells(page, {r.top, r.bottom, r.left, r.left + shift}, attr, size);
    }
  }
}

}  // namespace qel
