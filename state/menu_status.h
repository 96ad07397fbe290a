// The menu image's changing items: the status records painted into its planes (the switches,
// the colour name, the save state) and where the macro fields lie.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/types.h"
#include "state/data_block.h"

namespace qel {

// An item of the menu that changes: attribute, column, row, then its characters.
struct StatusRecord {
  Attribute Attr;
  uint8_t Column;
  uint8_t Row;
  std::string_view Text;
};

inline constexpr int kStatusRow = 2;
inline constexpr int kTonesColumn = 14, kClockColumn = 24, kColorColumn = 52, kSaveStateColumn = 69;
inline constexpr int kSwitchWidth = 3, kColorWidth = 8, kSaveStateWidth = 9;
inline constexpr std::string_view kSaveStateNone = " NONE    ";
inline constexpr std::string_view kSaveStateNotSaved = "NOT SAVED";
inline constexpr std::string_view kSaveStateSaved = "  SAVED  ";
inline constexpr Attribute kChangedRed = 0x04;

// Where the menu shows macro slot `k` (0 for Shift-F1 to 29 for Alt-F10): 29 cells of a row.
inline constexpr int kMacroFieldCells = 29;
inline constexpr int MacroFieldCell(int k) { return (8 + k / 2) * kMenuCols + (k % 2 == 0 ? 11 : 50); }

// Copies `count` characters of the record into the character plane at its row and column and
// fills as many attribute cells with its attribute.
void PaintStatus(MenuPlanes& menu, const StatusRecord& record, int count);

// The save state: " NONE    " and "  SAVED  " in the Shift and Alt keys colour, "NOT SAVED" in
// red on that colour's background.
void PaintSaveState(DataBlock& d, std::string_view state);

}  // namespace qel
