#include "platform/text_page.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qel {
namespace {

constexpr uint8_t kBlank = 0x20;

uint8_t* CellAt(uint8_t* page, int row, int col) { return page + (row * kScreenCols + col) * 2; }

bool ClampToScreen(CellRect& r) {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, kScreenRows);
  r.right = std::min(r.right, kScreenCols);
  return r.top < r.bottom && r.left < r.right;
}

// Moves rows [from, from + count) to start at row `to`, within the rectangle's columns.
void MoveRows(uint8_t* page, const CellRect& r, int from, int to, int count) {
  if (r.left == 0 && r.right == kScreenCols) {
    std::memmove(CellAt(page, to, 0), CellAt(page, from, 0), static_cast<size_t>(count) * kRowBytes);
    return;
  }
  size_t width_bytes = static_cast<size_t>(r.right - r.left) * 2;
  auto move_row = [&](int i) {
    std::memmove(CellAt(page, to + i, r.left), CellAt(page, from + i, r.left), width_bytes);
  };
  if (to < from) {
    for (int i = 0; i < count; ++i) move_row(i);
  } else {
    for (int i = count - 1; i >= 0; --i) move_row(i);
  }
}

}  // namespace

void FillCells(uint8_t* page, CellRect r, Attribute attr) {
  if (!ClampToScreen(r)) return;
  for (int row = r.top; row < r.bottom; ++row) {
    uint8_t* cell = CellAt(page, row, r.left);
    for (int col = r.left; col < r.right; ++col, cell += 2) {
      cell[0] = kBlank;
      cell[1] = attr;
    }
  }
}

void ScrollCells(uint8_t* page, CellRect r, int up, int left, Attribute attr) {
  if (!ClampToScreen(r)) return;
  int rows = r.bottom - r.top, cols = r.right - r.left;
  if (std::abs(up) >= rows || std::abs(left) >= cols) {
    FillCells(page, r, attr);
    return;
  }
  if (up > 0) {
    MoveRows(page, r, r.top + up, r.top, rows - up);
    FillCells(page, {r.bottom - up, r.bottom, r.left, r.right}, attr);
  } else if (up < 0) {
    MoveRows(page, r, r.top, r.top - up, rows + up);
    FillCells(page, {r.top, r.top - up, r.left, r.right}, attr);
  }
  if (left != 0) {
    int shift = std::abs(left);
    size_t kept_bytes = static_cast<size_t>(cols - shift) * 2;
    for (int row = r.top; row < r.bottom; ++row) {
      uint8_t* start = CellAt(page, row, r.left);
      if (left > 0) {
        std::memmove(start, start + shift * 2, kept_bytes);
      } else {
        std::memmove(start + shift * 2, start, kept_bytes);
      }
    }
    if (left > 0) {
      FillCells(page, {r.top, r.bottom, r.right - shift, r.right}, attr);
    } else {
      FillCells(page, {r.top, r.bottom, r.left, r.left + shift}, attr);
    }
  }
}

}  // namespace qel
