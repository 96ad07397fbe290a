// What a child's text shows beyond the PC's attribute (underline and italic on a colour
// adapter), cell by cell, in a plane beside a page of cells (video memory, or a full-screen
// child's picture at the window's size).
//
// The console device marks the cells a child writes with its pen's extras and clears those the
// program writes through DOS; the BIOS clears those it writes or scrolls in. Programs also
// write video memory directly (their screens, a pop-up, an alarm), which the plane cannot see,
// so each mark keeps the cell as it was written: an extra holds only while the cell still holds
// that character and attribute (Resolve). A pop-up over marked cells shows none of it, and the
// cells it puts back get their marks back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/frame.h"
#include "platform/text_page.h"

namespace qel {

class CellExtras {
 public:
  explicit CellExtras(CellSize size = {});

  // True while any cell may carry an extra: all else is skipped while none does.
  bool Any() const { return any_; }
  // Changes with every change of the marks.
  uint64_t Version() const { return version_; }

  // The `n` cells from row, col on (within one row) now hold `cells` (character, attribute,
  // ...), written with `extras` (0: none, which clears them).
  void Put(int row, int col, const uint8_t* cells, size_t n, uint8_t extras) {
    if (extras == 0 && !any_) return;
    PutMarks(row, col, cells, n, extras);
  }
  void Clear(CellRect r) {
    if (any_) ClearMarks(r);
  }
  // As ScrollCells moves the page's cells; what is uncovered carries none.
  void Scroll(CellRect r, int up, int left) {
    if (any_) ScrollMarks(r, up, left);
  }
  // The marks of `other` where they fit, the rest cleared (a page copied into one of another
  // size).
  void CopyFrom(const CellExtras& other);

  // One byte per cell of `rows` rows from `first_row` on, into `out`: the extras that still
  // hold for `page`, the cells of those rows (laid out as the plane's page). False when none
  // holds (`out` is then all zeros).
  bool Resolve(const uint8_t* page, uint8_t* out, int first_row, int rows) const;
  bool Resolve(const uint8_t* page, uint8_t* out) const { return Resolve(page, out, 0, size_.rows); }

 private:
  void PutMarks(int row, int col, const uint8_t* cells, size_t n, uint8_t extras);
  void ClearMarks(CellRect r);
  void ScrollMarks(CellRect r, int up, int left);
  // A mark is laid out as two cells of a page twice as wide (the cell as it was written, then
  // a blank carrying the extras as its attribute), so the page's own code moves and clears it.
  static constexpr size_t kMarkBytes = 4;
  static constexpr size_t kExtrasByte = 3;
  CellSize MarkPageSize() const { return {size_.cols * 2, size_.rows}; }
  static CellRect MarkRect(CellRect r) { return {r.top, r.bottom, r.left * 2, r.right * 2}; }

  // While output scrolls the whole page line by line, the rows turn as a ring: the page's top
  // row is stored row `ring_top_`, and they are put straight before any other change.
  uint8_t* RowMarks(int row);
  const uint8_t* RowMarks(int row) const;
  void Straighten();
  void ForgetMarks() {
    any_ = false;
    marked_top_ = marked_bottom_ = 0;
  }

  CellSize size_;
  std::vector<uint8_t> marks_;
  bool any_ = false;
  // Rows [marked_top_, marked_bottom_) hold every mark there is, so marks scrolled off the
  // page leave it without any and output goes on at no cost.
  int marked_top_ = 0, marked_bottom_ = 0;
  int ring_top_ = 0;
  uint64_t version_ = 0;
};

}  // namespace qel
