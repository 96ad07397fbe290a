// The text page in video memory as rectangles of cells: filling them with blanks and moving
// their contents, with a memmove per row (one for the whole block when rows are full).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/frame.h"
#include "platform/types.h"

namespace qel {

// Rows [top, bottom) and columns [left, right); cut to the screen where it reaches beyond.
struct CellRect {
  int top, bottom, left, right;
};

// The functions work on video memory's 80 x 25 cells, or on a page of another size.
// `n` cells from `cell` on (within one row), each a character of `text` in `attr`.
void PutText(uint8_t* cell, const char* text, size_t n, Attribute attr);
// Blanks in `attr`.
void FillCells(uint8_t* page, CellRect r, Attribute attr, CellSize size = {});
// Moves the contents `up` rows up (negative: down) and `left` columns to the left (negative:
// to the right); what is uncovered becomes blanks in `attr`.
void ScrollCells(uint8_t* page, CellRect r, int up, int left, Attribute attr, CellSize size = {});

}  // namespace qel
