// The screen colours: the command-screen colour and the four menu colours kept in the settings
// image, the clearing of the screen in the command-screen colour, and the escape sequence that
// gives an ANSI console driver the same colour for DOS's own output.
#pragma once
#include <array>
#include <cstdint>

#include "platform/types.h"
#include "state/color_set.h"
#include "state/data_block.h"

namespace qel {

class Machine;

inline constexpr int kColorSequenceLength = 10;

// The colour set, with the changed-item colour that follows from it.

// A colour number 0 to 15 as the hexadecimal digit the screens show (capitals).
constexpr char ColorDigit(int colour) { return static_cast<char>(colour < 10 ? '0' + colour : 'A' + colour - 10); }

// ESC "[" bold ";3" foreground ";4" background "m" for an attribute.
std::array<uint8_t, kColorSequenceLength> ColorSequence(Attribute attribute);

// Sends the sequence for the command-screen colour (only when an ANSI driver answered).
void SendColorSequence(Machine& m, DataBlock& d);

// The border (overscan) colour: through the EGA's palette call on an EGA, the colour
// adapter's call otherwise.
void SetBorderColour(Machine& m, const ConsoleState& c, uint8_t colour);

// The F9 command: border, clear in the command-screen colour, cursor to row 1, the line
// emptied unless the editor keeps it; answers ResultDone with ShiftHeld set.
ResultCode ClearScreen(Machine& m, DataBlock& d);

}  // namespace qel
