/*
 * Keeps a copy of each marked cell with its extras byte and reports an extra only while the page
 * still shows that character and attribute. Writes, clears and scrolls keep three things in step:
 * the mark bytes, the ring offset that spares a one-line page scroll from moving memory, and the
 * row range that bounds the marks. Single rows are reached through RowMarks, which allows for the
 * ring; work on rectangles straightens it first.
 */
#include "platform/cell_extras.h"

#include <algorithm>
#include <cstring>

namespace qel {
namespace {

constexpr Attribute kNoExtras = 0;

}  // namespace

CellExtras::CellExtras(CellSize size) : size_(size), marks_(static_cast<size_t>(size.cols) * size.rows * kMarkBytes) {}

uint8_t* CellExtras::RowMarks(int row) {
  return const_cast<uint8_t*>(static_cast<const CellExtras*>(this)->RowMarks(row));
}

const uint8_t* CellExtras::RowMarks(int row) const {
  // One subtraction is enough, since both numbers are below the row count: with 25 rows and
  // ring_top_ 3, row 23 is stored at 26 - 25 = 1.
  int stored = row + ring_top_ < size_.rows ? row + ring_top_ : row + ring_top_ - size_.rows;
  return marks_.data() + static_cast<size_t>(stored) * size_.cols * kMarkBytes;
}

void CellExtras::Straighten() {
  if (ring_top_ == 0) return;
  std::rotate(marks_.begin(), marks_.begin() + static_cast<ptrdiff_t>(ring_top_) * size_.cols * kMarkBytes,
              marks_.end());
  ring_top_ = 0;
}

void CellExtras::PutMarks(int row, int col, const uint8_t* cells, size_t n, uint8_t extras) {
  if (row < 0 || row >= size_.rows || col < 0 || col >= size_.cols) return;
  n = std::min(n, static_cast<size_t>(size_.cols - col));
  uint8_t* mark = RowMarks(row) + static_cast<size_t>(col) * kMarkBytes;
  for (size_t i = 0; i < n; ++i, mark += kMarkBytes, cells += 2) {
    mark[0] = cells[0];
    mark[1] = cells[1];
    mark[kExtrasByte] = extras;
  }
  // Writing without extras leaves the range as it is; it has to cover the marks, not fit them
  // tightly.
  if (extras != 0) {
    marked_top_ = any_ ? std::min(marked_top_, row) : row;
    marked_bottom_ = any_ ? std::max(marked_bottom_, row + 1) : row + 1;
    any_ = true;
  }
  ++version_;
}

void CellExtras::ClearMarks(CellRect r) {
  if (r.top <= 0 && r.left <= 0 && r.bottom >= size_.rows && r.right >= size_.cols) {
    std::fill(marks_.begin(), marks_.end(), 0);
    ring_top_ = 0;
    ForgetMarks();
  } else {
    Straighten();
    FillCells(marks_.data(), MarkRect(r), kNoExtras, MarkPageSize());
  }
  ++version_;
}

void CellExtras::ScrollMarks(CellRect r, int up, int left) {
  r.top = std::max(r.top, 0);
  r.bottom = std::min(r.bottom, size_.rows);
  const bool whole_rows = r.left <= 0 && r.right >= size_.cols;
  if (whole_rows && r.top == 0 && r.bottom == size_.rows && up == 1 && left == 0) {
    // A line of output scrolling the whole page: its top row turns round as the new bottom.
    std::memset(RowMarks(0), 0, static_cast<size_t>(size_.cols) * kMarkBytes);
    // The blanking comes first: after the turn, row 0 is already the next line.
    ring_top_ = ring_top_ + 1 < size_.rows ? ring_top_ + 1 : 0;
  } else {
    Straighten();
    ScrollCells(marks_.data(), MarkRect(r), up, left * 2, kNoExtras, MarkPageSize());
  }
  ++version_;
  if (whole_rows && r.top <= marked_top_ && marked_bottom_ <= r.bottom) {
    // The range moves with the rows: 2 to 5 scrolled up 3 becomes 0 to 2, and one that empties
    // turns the plane off.
    marked_top_ = std::max(marked_top_ - up, r.top);
    marked_bottom_ = std::min(marked_bottom_ - up, r.bottom);
    if (marked_top_ >= marked_bottom_) ForgetMarks();
  } else {
    // Marks can land anywhere in the scrolled rows, so the range widens to take them in.
    marked_top_ = std::min(marked_top_, r.top);
    marked_bottom_ = std::max(marked_bottom_, r.bottom);
  }
}

void CellExtras::CopyFrom(const CellExtras& other) {
  std::fill(marks_.begin(), marks_.end(), 0);
  ring_top_ = 0;
  ForgetMarks();
  ++version_;
  const int rows = std::min(size_.rows, other.size_.rows), cols = std::min(size_.cols, other.size_.cols);
  // When the first marked row lies below the smaller page there is nothing to copy, and the plane
  // stays clear.
  if (!other.any_ || other.marked_top_ >= rows) return;
  for (int row = 0; row < rows; ++row) {
    std::memcpy(RowMarks(row), other.RowMarks(row), static_cast<size_t>(cols) * kMarkBytes);
  }
  any_ = true;
  marked_top_ = other.marked_top_;
  marked_bottom_ = std::min(other.marked_bottom_, rows);
}

bool CellExtras::Resolve(const uint8_t* page, uint8_t* out, int first_row, int rows) const {
  if (!any_) return false;
  rows = std::min(rows, size_.rows - first_row);
  bool found = false;
  for (int row = first_row; row < first_row + rows; ++row) {
    const uint8_t* mark = RowMarks(row);
    for (int col = 0; col < size_.cols; ++col, mark += kMarkBytes, page += 2) {
      uint8_t extras = mark[kExtrasByte];
      // Only this answer drops the extra; the mark stays, ready for the cell to be put back.
      if (extras != 0 && (mark[0] != page[0] || mark[1] != page[1])) extras = 0;
      *out++ = extras;
      found = found || extras != 0;
    }
  }
  return found;
}

}  // namespace qel
