// Where the page engine draws: screen rows 1 to 24 (row 0 is the viewer's header). The
// viewer's own goes straight into video memory; CellScreen keeps the rows in an array for the
// engine's checks, the fuzz target and the benchmark.
#pragma once
#include <array>
#include <string>

#include "viewer/row_cycle.h"

namespace qel {

inline constexpr int kFirstTextRow = 1;
inline constexpr int kLastTextRow = 24;
inline constexpr int kTextRows = kLastTextRow - kFirstTextRow + 1;

class TextArea {
 public:
  virtual ~TextArea() = default;
  virtual void DrawRow(int row, const RowCells& cells) = 0;
  // Rows 1 to 24 up by one; row 24 becomes blank in the text attribute.
  virtual void ScrollUp() = 0;
  // The cursor to row 25, column 0, off the screen.
  virtual void ParkCursor() = 0;
};

class CellScreen : public TextArea {
 public:
  explicit CellScreen(Attribute text = 0x07) : text_(text) {
    for (RowCells& r : rows_) r.fill(Cell(' ', text_));
  }
  void DrawRow(int row, const RowCells& cells) override { rows_[row] = cells; }
  void ScrollUp() override {
    for (int r = kFirstTextRow; r < kLastTextRow; ++r) rows_[r] = rows_[r + 1];
    rows_[kLastTextRow].fill(Cell(' ', text_));
  }
  void ParkCursor() override { ++parks_; }

  const RowCells& Row(int row) const { return rows_[row]; }
  // The characters of a row (code page 437 bytes).
  std::string Text(int row) const {
    std::string s;
    for (uint16_t c : rows_[row]) s += static_cast<char>(c & 0xFF);
    return s;
  }
  int Parks() const { return parks_; }

 private:
  Attribute text_;
  std::array<RowCells, kScreenRows> rows_;
  int parks_ = 0;
};

}  // namespace qel
