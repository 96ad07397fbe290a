#include "viewer/page_engine.h"

namespace qel {
namespace {

constexpr int kPageLines = 24;
// MoveEnd's screen starts 20 lines before the last one: the last 21 lines, the bars and line 1.
constexpr int kEndScreenLinesBack = 20;

}  // namespace

PageEngine::PageEngine(FileBuffer& buffer, TextArea& area, Attribute text)
    : buffer_(buffer), cycle_(buffer), area_(area), text_(text) {
  rows_.fill(CyclePos::StartBar());
}

template <typename Move>
bool PageEngine::Run(Move move) {
  try {
    move();
  } catch (const RowCycle::ManualReadError&) {
    return false;
  }
  area_.ParkCursor();
  return true;
}

CyclePos PageEngine::FirstLine() const {
  return rows_[0].IsLine() ? rows_[0] : CyclePos::Line(0);
}

void PageEngine::Fill(CyclePos p) {
  if (cycle_.NoLines()) return FillNoLines();
  // Walk the RowCycle from p and keep the last 24 rows: the screen is complete when a line
  // lands on the last row, so bars arriving there pull the following rows in.
  std::array<RowCells, kTextRows> cells;
  std::array<CyclePos, kTextRows> at;
  int i = 0;
  for (CyclePos item = p;; ++i) {
    int slot = i % kTextRows;
    at[slot] = item;
    CyclePos next = cycle_.Next(item, &cells[slot], text_);
    if (item.IsLine() && i >= kTextRows - 1) {
      continuation_ = next;
      break;
    }
    item = next;
  }
  for (int k = 0; k < kTextRows; ++k) {
    int slot = (i + 1 + k) % kTextRows;  // the oldest kept row first
    rows_[k] = at[slot];
    area_.DrawRow(kFirstTextRow + k, cells[slot]);
  }
}

void PageEngine::FillNoLines() {
  // An empty manual: the StartBar and the EndBar above blank rows, whatever the movement.
  RowCells blank;
  blank.fill(Cell(' ', text_));
  rows_.fill(CyclePos::EndBar());
  rows_[0] = CyclePos::StartBar();
  area_.DrawRow(kFirstTextRow, BarRow(CyclePos::Kind::kStartBar));
  area_.DrawRow(kFirstTextRow + 1, BarRow(CyclePos::Kind::kEndBar));
  for (int r = kFirstTextRow + 2; r <= kLastTextRow; ++r) area_.DrawRow(r, blank);
  continuation_ = CyclePos::StartBar();
}

bool PageEngine::FillScreen(CyclePos p) {
  return Run([&] { Fill(p); });
}

bool PageEngine::MoveHome() { return FillScreen(CyclePos::StartBar()); }

bool PageEngine::MoveEnd() {
  return Run([&] {
    if (cycle_.NoLines()) return FillNoLines();
    // Counted back through the RowCycle, so a manual of fewer lines than a screen ends the
    // same way: its last line, the bars and line 1 on the bottom rows.
    CyclePos p = cycle_.LastLine();
    for (int n = 0; n < kEndScreenLinesBack; ++n) p = cycle_.LineBefore(p);
    Fill(p);
  });
}

bool PageEngine::PageDown(bool fast) {
  return Run([&] {
    // The row after the last one shown comes to the first row shown.
    CyclePos p = shown_rows_ < kTextRows ? rows_[shown_rows_] : continuation_;
    const int page = shown_rows_ < kTextRows ? shown_rows_ : kPageLines;
    if (fast && !cycle_.NoLines()) {
      for (int n = 0; n < page && p.IsLine(); ++n) p = cycle_.Next(p);
      if (!p.IsLine()) p = BarPair;  // the skip stops at the end of the file
    }
    Fill(p);
  });
}

bool PageEngine::PageUp(bool fast) {
  return Run([&] {
    if (cycle_.NoLines()) return FillNoLines();
    // The line before the first one shown comes to the last row.
    const CyclePos first_shown = rows_[kTextRows - shown_rows_];
    CyclePos p = shown_rows_ < kTextRows && first_shown.IsLine() ? first_shown : FirstLine();
    int lines = kPageLines + (fast ? (shown_rows_ < kTextRows ? shown_rows_ : kPageLines) : 0);
    for (int n = 0; n < lines; ++n) p = cycle_.LineBefore(p);
    Fill(p);
  });
}

bool PageEngine::LineDown() {
  return Run([&] {
    if (cycle_.NoLines()) return FillNoLines();
    // Each row scrolls in on row 24; a bar pulls the next row in behind it.
    CyclePos item = continuation_;
    do {
      RowCells cells;
      CyclePos next = cycle_.Next(item, &cells, text_);
      area_.ScrollUp();
      area_.DrawRow(kLastTextRow, cells);
      for (int k = 0; k + 1 < kTextRows; ++k) rows_[k] = rows_[k + 1];
      rows_[kTextRows - 1] = item;
      item = next;
    } while (!rows_[kTextRows - 1].IsLine());
    continuation_ = item;
  });
}

}  // namespace qel
