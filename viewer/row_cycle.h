// The endless sequence of rows the screens are cut from: the StartBar, the lines of the
// manual, the EndBar, the StartBar again, and so on. A line ends with CR LF (the end of the
// file ends the last line too); a lone CR or LF is neither shown nor a line end. Every other
// byte shows as its code page 437 character, control bytes included.
#pragma once
#include <array>
#include <cstdint>

#include "platform/types.h"
#include "viewer/file_buffer.h"

namespace qel {

// A place in the RowCycle: a bar, or the line that starts at a file offset.
struct CyclePos {
  enum class Kind : uint8_t { kStartBar, kLine, kEndBar };
  Kind kind = Kind::kStartBar;
  uint32_t offset = 0;  // the line's first byte (lines only)

  static constexpr CyclePos StartBar() { return {Kind::kStartBar, 0}; }
  static constexpr CyclePos EndBar() { return {Kind::kEndBar, 0}; }
  static constexpr CyclePos Line(uint32_t offset) { return {Kind::kLine, offset}; }
  bool IsLine() const { return kind == Kind::kLine; }
  bool IsBar() const { return kind != Kind::kLine; }
  friend constexpr bool operator==(CyclePos, CyclePos) = default;
};

// When lines are counted, the EndBar with the StartBar behind it counts as one line, the
// BarPair, between the last line and the first; a screen drawn from it starts with the EndBar.
inline constexpr CyclePos BarPair = CyclePos::EndBar();

// One screen row as character-and-attribute words (attribute in the high byte).
using RowCells = std::array<uint16_t, kScreenCols>;

inline constexpr uint16_t Cell(uint8_t ch, Attribute attr) {
  return static_cast<uint16_t>(ch | (attr << 8));
}

inline constexpr Attribute kBarAttribute = 0x08;
inline constexpr Attribute kBarLabelAttribute = 0x09;

// The cells of a bar row.
const RowCells& BarRow(CyclePos::Kind bar);

class RowCycle {
 public:
  // Reading ends with a ManualReadError when the buffer cannot bring in a block.
  struct ManualReadError {};

  explicit RowCycle(FileBuffer& buffer) : buffer_(buffer) {}

  bool NoLines() const { return buffer_.FileSize() == 0; }

  // The row after `p`. With `cells`, the row at `p` is also drawn into them: a line's first
  // 80 characters in `text` (the rest of a longer line is not shown), or the bar.
  CyclePos Next(CyclePos p, RowCells* cells = nullptr, Attribute text = 0x07);
  // One line back from line `p` (or from the BarPair): the line before it, the BarPair
  // before line 1, the last line before the BarPair.
  CyclePos LineBefore(CyclePos p);
  // The last line of the manual.
  CyclePos LastLine();

 private:
  uint8_t Byte(uint32_t offset);
  // The offset of the line after the line that starts at `start` (the file size at the end).
  uint32_t LineEnd(uint32_t start, RowCells* cells, Attribute text);
  // The start of the line that holds the byte at `offset`.
  uint32_t LineStart(uint32_t offset);

  FileBuffer& buffer_;
};

}  // namespace qel
