// Terminal colours on the PC: the sixteen colours of the text modes, the ANSI colour order,
// the nearest PC colour of any xterm palette entry or RGB colour, and a terminal pen as the PC
// attribute that shows it best.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace qel {

inline constexpr uint8_t kBrightColour = 0x08;  // bit 3 of a colour nibble

// A colour as the PC's adapters drew it.
struct PcRgb {
  uint8_t r, g, b;
};
// The RGB value of PC colour 0..15 (blue 0000AA, brown AA5500, light grey AAAAAA ...).
const PcRgb& RgbOfPcColour(uint8_t colour);

// Entries 0..15 of xterm's palette are the ANSI colours and their bright forms; 16..255 (the
// colour cube and the greys) take the nearest PC colour.
uint8_t PcColourOfIndexed(uint8_t index);
uint8_t NearestPcColour(int red, int green, int blue);
// Whether dark text reads better than light text on this colour (cyan, grey and the bright
// colours but blue and dark grey).
bool IsLightPcColour(uint8_t colour);

// A terminal's pen: its colours as PC colours, or the defaults, and its renditions.
struct TerminalPen {
  uint8_t fg = 7, bg = 0;  // PC colours, when not the defaults
  bool fg_default = true, bg_default = true;
  bool bold = false, blink = false, reverse = false;
  bool underline = false, italic = false, dim = false, concealed = false;
};

struct PenDisplay {
  bool monochrome;     // the adapter shows underline, not colours
  bool blink_bit;      // attribute bit 7 blinks (else it is a bright background)
  bool keep_readable;  // a foreground lost in the background is replaced
};

// The PC attribute nearest to what the pen means, on `default_attr` (the command-screen
// colour): bold brightens, or turns an already bright foreground white; dim darkens; underline
// and italic text in the default colour take a colour of their own on a colour adapter (the
// underline attribute on a monochrome one); reverse swaps the colours; a chosen foreground
// with the background's colour becomes grey or white (black on a light background), dark grey
// on black staying dim; bright backgrounds stay steady where bit 7 blinks, and only blink
// sets it; concealed text takes the background's colour. Where the text is a child's
// (keep_readable), a foreground it chose that its bold would turn into the default text's
// colour takes the nearest other colour by look (bold cyan beside the default bright cyan:
// cyan), so what the child set apart stays apart.
Attribute PcAttributeOf(const TerminalPen& pen, Attribute default_attr, const PenDisplay& display);

}  // namespace qel
