/*
 * Writes the characters and colours of the reminder window straight into video memory. Cell turns
 * a row and column into the address of a two-byte cell, character first and attribute second, and
 * Fit cuts the count at the row's end. Rows are not checked, so a caller must pass one that is on
 * the screen.
 */
#include "reminders/window_cells.h"

namespace qel::window {
namespace {

uint8_t* Cell(Machine& m, const ConsoleState& c, int row, int col) {
  return VideoCells(m, c) + (row * kScreenCols + col) * 2;
}

// Writes stop at the row's end, whatever the text.
int Fit(int col, int count) { return col + count > kScreenCols ? kScreenCols - col : count; }

}  // namespace

void Put(Machine& m, const ConsoleState& c, int row, int col, std::string_view text, Attribute attr) {
  VideoOff(m, c);
  uint8_t* cell = Cell(m, c, row, col);
  // Two columns before the right edge, a five-character text gets a count of 2.
  for (int i = 0; i < Fit(col, static_cast<int>(text.size())); ++i) {
    cell[i * 2] = static_cast<uint8_t>(text[i]);
    cell[i * 2 + 1] = attr;
  }
  VideoOn(m, c);
}

void PutChars(Machine& m, const ConsoleState& c, int row, int col, std::string_view text) {
  VideoOff(m, c);
  uint8_t* cell = Cell(m, c, row, col);
  for (int i = 0; i < Fit(col, static_cast<int>(text.size())); ++i) cell[i * 2] = static_cast<uint8_t>(text[i]);
  VideoOn(m, c);
}

void PaintAttr(Machine& m, const ConsoleState& c, int row, int col, int count, Attribute attr) {
  VideoOff(m, c);
  uint8_t* cell = Cell(m, c, row, col);
  for (int i = 0; i < Fit(col, count); ++i) cell[i * 2 + 1] = attr;
  VideoOn(m, c);
}

}  // namespace qel::window
