// Small value types of the PC model: far pointers, screen positions, attributes, key words,
// screen cells.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

// A segment:offset pair as stored in the vector table (offset in the low word).
struct FarPtr {
  uint32_t value = 0;
  constexpr FarPtr() = default;
  constexpr explicit FarPtr(uint32_t v) : value(v) {}
  constexpr FarPtr(uint16_t segment, uint16_t offset)
      : value((uint32_t{segment} << 16) | offset) {}
  constexpr uint16_t Segment() const { return static_cast<uint16_t>(value >> 16); }
  constexpr uint16_t Offset() const { return static_cast<uint16_t>(value); }
  constexpr uint32_t Linear() const { return (uint32_t{Segment()} << 4) + Offset(); }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// Screen position word: row in the high byte, column in the low byte (the BIOS order).
struct ScreenPos {
  uint16_t word = 0;
  constexpr ScreenPos() = default;
  constexpr explicit ScreenPos(uint16_t w) : word(w) {}
  constexpr ScreenPos(int row, int col)
      : word(static_cast<uint16_t>(((row & 0xFF) << 8) | (col & 0xFF))) {}
  constexpr int Row() const { return word >> 8; }
  constexpr int Col() const { return word & 0xFF; }
  friend constexpr bool operator==(ScreenPos, ScreenPos) = default;
};

// Text-mode attribute: background in the high nibble, foreground in the low nibble.
using Attribute = uint8_t;

// BIOS key word: scan code in the high byte, character in the low byte.
struct KeyWord {
  uint16_t word = 0;
  constexpr KeyWord() = default;
  constexpr explicit KeyWord(uint16_t w) : word(w) {}
  constexpr uint8_t Scan() const { return static_cast<uint8_t>(word >> 8); }
  constexpr uint8_t Char() const { return static_cast<uint8_t>(word); }
  friend constexpr bool operator==(KeyWord, KeyWord) = default;
};

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenCols;

// A screen position as the index of its cell, row by row, and back.
constexpr int Cell(ScreenPos p) { return p.Row() * kScreenCols + p.Col(); }
constexpr ScreenPos FromCell(int cell) { return ScreenPos(cell / kScreenCols, cell % kScreenCols); }

// A text screen in memory is cells of two bytes, the character and then its attribute, row by
// row: video memory (80 x 25 of them), a full-screen program's larger page, and every saved
// copy of a screen, a row or a box.
inline constexpr int kCellBytes = 2;
inline constexpr int kRowBytes = kScreenCols * kCellBytes;
inline constexpr int kScreenBytes = kScreenCells * kCellBytes;

// The bytes of `cells` cells, and so the offset of the cell with that index.
constexpr int CellOffset(int cells) { return cells * kCellBytes; }
// The offset of a cell on a screen `cols` cells wide.
constexpr int CellOffset(int row, int col, int cols = kScreenCols) { return CellOffset(row * cols + col); }
constexpr int CellOffset(ScreenPos p) { return CellOffset(Cell(p)); }
constexpr size_t CellBytes(size_t cells) { return cells * kCellBytes; }

// One cell in memory: its character and its attribute.
template <typename Byte>
class BasicCellRef {
 public:
  constexpr explicit BasicCellRef(Byte* at) : at_(at) {}
  constexpr Byte& Char() const { return at_[0]; }
  constexpr Byte& Attr() const { return at_[1]; }
  constexpr void Set(uint8_t ch, Attribute attr) const {
    at_[0] = ch;
    at_[1] = attr;
  }
  constexpr Byte* Bytes() const { return at_; }

 private:
  Byte* at_;
};
using CellRef = BasicCellRef<uint8_t>;
using ConstCellRef = BasicCellRef<const uint8_t>;

// The same character in the same attribute.
template <typename A, typename B>
constexpr bool SameCell(BasicCellRef<A> a, BasicCellRef<B> b) {
  return a.Char() == b.Char() && a.Attr() == b.Attr();
}

// Cells in a row of memory from `first` on (a row, a box's line, a whole screen read row by
// row), indexed by cell.
template <typename Byte>
class BasicCellRun {
 public:
  constexpr explicit BasicCellRun(Byte* first) : first_(first) {}
  constexpr BasicCellRef<Byte> operator[](int cell) const { return BasicCellRef<Byte>(first_ + CellOffset(cell)); }
  // The cells from the one with that index on.
  constexpr BasicCellRun From(int cell) const { return BasicCellRun(first_ + CellOffset(cell)); }
  constexpr Byte* Bytes() const { return first_; }

 private:
  Byte* first_;
};
using CellRun = BasicCellRun<uint8_t>;
using ConstCellRun = BasicCellRun<const uint8_t>;

}  // namespace qel
