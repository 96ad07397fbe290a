// Terminal colours on the PC: the sixteen colours of the text modes, the ANSI colour order,
// and the nearest PC colour of any xterm palette entry or RGB colour.
#pragma once
#include <cstdint>

namespace qel {

inline constexpr uint8_t kBrightColour = 0x08;  // bit 3 of a colour nibble

// The PC colour of ANSI colour 0..7 (black, red, green, yellow, blue, magenta, cyan, white).
uint8_t PcColourOfAnsi(int ansi);
// Entries 0..15 of xterm's palette are the ANSI colours and their bright forms; 16..255 (the
// colour cube and the greys) take the nearest PC colour.
uint8_t PcColourOfIndexed(uint8_t index);
uint8_t NearestPcColour(int red, int green, int blue);
// Whether dark text reads better than light text on this colour (cyan, grey and the bright
// colours but blue and dark grey).
bool IsLightPcColour(uint8_t colour);

}  // namespace qel
