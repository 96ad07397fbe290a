// Small value types of the PC model: far pointers, screen positions, attributes, key words.
#pragma once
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
inline constexpr int kRowBytes = kScreenCols * 2;
inline constexpr int kScreenBytes = kScreenCells * 2;

}  // namespace qel
