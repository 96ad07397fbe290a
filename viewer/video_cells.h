// readqel's screen output: character-and-attribute words written straight into video memory,
// each cell in a horizontal retrace on a colour graphics adapter (no snow), and the page
// engine's text area over it.
#pragma once
#include <span>

#include "console/console.h"
#include "viewer/text_area.h"

namespace qel {

class Machine;

// Writes `cells` from (row, col) on.
void PutCells(Machine& m, const ConsoleState& console, int row, int col,
              std::span<const uint16_t> cells);
// Blanks rows `first` to `last` in `attr`.
void ClearRows(Machine& m, const ConsoleState& console, int first, int last, Attribute attr);

class VideoTextArea : public TextArea {
 public:
  VideoTextArea(Machine& m, const ConsoleState& console, Attribute text)
      : m_(m), console_(console), text_(text) {}
  void DrawRow(int row, const RowCells& cells) override;
  void ScrollUp() override;
  void ParkCursor() override;

 private:
  Machine& m_;
  const ConsoleState& console_;
  Attribute text_;
};

}  // namespace qel
