/*
 * Writes character cells, attributes or both straight into video memory, one run within a single
 * row per call. The three functions share a pattern: VideoOff, fetch the run of cells, a loop
 * clipped by Fit, VideoOn.
 */
#include "reminders/window_cells.h"

namespace qel::window {
namespace {

// Writes stop at the row's end, whatever the text.
int Fit(int col, int count) { return col + count > kScreenCols ? kScreenCols - col : count; }

}  // namespace

void Put(Machine& m, const ConsoleState& c, int row, int col, std::string_view text, Attribute attr) {
  VideoOff(m, c);
  CellRun cells = VideoCellsAt(m, c, row, col);
  // On an 80-column row, col 78 with five characters writes two; a col beyond the edge gives a
  // negative count and writes nothing.
  for (int i = 0; i < Fit(col, static_cast<int>(text.size())); ++i) cells[i].Set(static_cast<uint8_t>(text[i]), attr);
  VideoOn(m, c);
}

void PutChars(Machine& m, const ConsoleState& c, int row, int col, std::string_view text) {
  VideoOff(m, c);
  CellRun cells = VideoCellsAt(m, c, row, col);
  for (int i = 0; i < Fit(col, static_cast<int>(text.size())); ++i) cells[i].Char() = static_cast<uint8_t>(text[i]);
  VideoOn(m, c);
}

void PaintAttr(Machine& m, const ConsoleState& c, int row, int col, int count, Attribute attr) {
  VideoOff(m, c);
  CellRun cells = VideoCellsAt(m, c, row, col);
  for (int i = 0; i < Fit(col, count); ++i) cells[i].Attr() = attr;
  VideoOn(m, c);
}

}  // namespace qel::window
