// Code page 437, the PC's character set, and Unicode.
#pragma once
#include <cstdint>

namespace qel {

// The glyph a PC shows for this byte in a text-mode cell (00h shows blank, 01h is U+263A ...).
char32_t Cp437ToUnicode(uint8_t code);

// The code page 437 byte showing this character, or -1 when the PC has no such glyph.
// Control characters below U+0020 map to themselves.
int UnicodeToCp437(char32_t c);

// The glyph that shows this character best: its own, or the nearest the PC has (a dash as
// "-", curly quotes as straight ones, an accented letter as its base letter, a control picture
// as the PC's picture of that control); -1 when there is none.
int NearestCp437(char32_t c);

}  // namespace qel
