// The five movements of the viewer over the RowCycle: the first screen, the last screen, the
// next screen, the previous screen, one more row. A screen is 24 rows; a bar that arrives on
// the last row pulls the rows behind it in until a line lands there, so every screen ends
// with a line. Whole file or block by block, the screens are the same.
#pragma once
#include <array>
#include <cstdint>

#include "viewer/file_buffer.h"
#include "viewer/row_cycle.h"
#include "viewer/text_area.h"

namespace qel {

// Below this delay count the page movements go two screens at a time.
inline constexpr uint16_t FastPageDelay = 16;

class PageEngine {
 public:
  PageEngine(FileBuffer& buffer, TextArea& area, Attribute text);

  // Every movement draws a complete screen and parks the cursor. False when the manual
  // could not be read (the viewer then ends with its read error).
  [[nodiscard]] bool FillScreen(CyclePos p);
  [[nodiscard]] bool MoveHome();
  [[nodiscard]] bool MoveEnd();
  [[nodiscard]] bool PageDown(bool fast);
  [[nodiscard]] bool PageUp(bool fast);
  [[nodiscard]] bool LineDown();

  // How many of the text rows the user sees, counted up from row 24 (fewer than 24 where the
  // terminal shows only a window of the screen): PgDn and PgUp then move by the rows shown,
  // so no line passes unseen.
  void SetShownRows(int rows) { shown_rows_ = rows < 1 ? 1 : rows > kTextRows ? kTextRows : rows; }

  // The rows now on screen rows 1 to 24; the first is the TopMark.
  const std::array<CyclePos, kTextRows>& Rows() const { return rows_; }
  CyclePos TopMark() const { return rows_[0]; }
  // The row that follows the one on screen row 24.
  CyclePos Continuation() const { return continuation_; }
  // The first file line on the screen (line 1 when the screen starts with a bar).
  CyclePos FirstLine() const;

 private:
  void Fill(CyclePos p);
  void FillNoLines();
  void Scroll();
  template <typename Move>
  bool Run(Move move);

  FileBuffer& buffer_;
  RowCycle cycle_;
  TextArea& area_;
  Attribute text_;
  std::array<CyclePos, kTextRows> rows_{};
  CyclePos continuation_ = CyclePos::StartBar();
  int shown_rows_ = kTextRows;
};

}  // namespace qel
