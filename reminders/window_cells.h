// Direct video writes of the reminder window: characters with or without their attribute,
// and attributes alone, each stretch between VideoOff and VideoOn.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "platform/types.h"

namespace qel::window {

inline constexpr Attribute kText = 0x02;      // rows 2 to 14
inline constexpr Attribute kHelpText = 0x0A;  // rows 15 to 21
inline constexpr Attribute kEditing = 0x04;   // the column being edited
inline constexpr Attribute kHighlight = 0x74; // the current line, and the frame
inline constexpr Attribute kHidden = 0x00;

// Characters and attribute.
void Put(Machine& m, const ConsoleState& c, int row, int col, std::string_view text, Attribute attr);
// Characters only; the cells keep their attributes.
void PutChars(Machine& m, const ConsoleState& c, int row, int col, std::string_view text);
void PaintAttr(Machine& m, const ConsoleState& c, int row, int col, int count, Attribute attr);

}  // namespace qel::window
