#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/cp437_text.h"

namespace qel {
namespace {

TEST(Cp437, EveryGlyphMapsBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');  // NUL cells show blank
}

TEST(Cp437, GlyphsOfTheCharacterSet) {
  struct Case {
    uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x01, U'\u263A'}, {0x0F, U'\u263C'}, {0x1F, U'\u25BC'}, {0x41, U'A'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x82, U'\u00E9'}, {0x9C, U'\u00A3'},
      {0x9E, U'\u20A7'}, {0xA4, U'\u00F1'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
      {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << int{c.code};
}

// The whole character set, code by code: a round trip alone would pass any reordering.
TEST(Cp437, EveryCodeShowsItsOwnGlyph) {
  // Row n holds the glyphs of codes n0h to nFh; 00h shows blank, FFh is the no-break space.
  const char8_t* const kRows[16] = {
      u8" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",  // 00h
      u8"►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  // 10h
      u8" !\"#$%&'()*+,-./",  // 20h
      u8"0123456789:;<=>?",  // 30h
      u8"@ABCDEFGHIJKLMNO",  // 40h
      u8"PQRSTUVWXYZ[\\]^_",  // 50h
      u8"`abcdefghijklmno",  // 60h
      u8"pqrstuvwxyz{|}~⌂",  // 70h
      u8"ÇüéâäàåçêëèïîìÄÅ",  // 80h
      u8"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  // 90h
      u8"áíóúñÑªº¿⌐¬½¼¡«»",  // A0h
      u8"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",  // B0h
      u8"└┴┬├─┼╞╟╚╔╩╦╠═╬╧",  // C0h
      u8"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  // D0h
      u8"αßΓπΣσµτΦΘΩδ∞φε∩",  // E0h
      u8"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",  // F0h
  };
  for (int row = 0; row < 16; ++row) {
    std::vector<char32_t> glyphs;
    std::u8string_view text(kRows[row]);
    Utf8Decoder().Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                         [&](char32_t c) { glyphs.push_back(c); });
    ASSERT_EQ(glyphs.size(), 16u) << "row " << row;
    for (int col = 0; col < 16; ++col) {
      const int code = row * 16 + col;
      EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(code)), glyphs[col]) << "code " << std::hex << code;
    }
  }
}

TEST(Cp437, TerminalCharactersToCodes) {
  struct Case {
    char32_t c;
    int code;
  };
  const Case cases[] = {
      // Controls are themselves.
      {U'\0', 0x00}, {U'\r', 0x0D}, {U'\x1b', 0x1B},
      // The DEC line-drawing set as a terminal emulator produces it.
      {U'\u2500', 0xC4}, {U'\u2502', 0xB3}, {U'\u250C', 0xDA}, {U'\u2510', 0xBF},
      {U'\u2514', 0xC0}, {U'\u2518', 0xD9}, {U'\u251C', 0xC3}, {U'\u2524', 0xB4},
      {U'\u252C', 0xC2}, {U'\u2534', 0xC1}, {U'\u253C', 0xC5}, {U'\u2592', 0xB1},
      {U'\u25C6', 0x04}, {U'\u23BA', 0xC4}, {U'\u2264', 0xF3}, {U'\u2265', 0xF2},
      {U'\u03C0', 0xE3}, {U'\u00B7', 0xFA},
      // No glyph.
      {U'\u2260', -1}, {U'\u20AC', -1}, {U'\u4E2D', -1}, {U'\U0001F600', -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnicodeToCp437(c.c), c.code) << std::hex << static_cast<uint32_t>(c.c);
  }
}

// What the screen shows for characters the PC has no glyph for; typed input keeps the exact
// mapping above, so a dash typed never becomes a "-" key.
TEST(Cp437, NearestGlyphsStandIn) {
  struct Case {
    char32_t c;
    int code;
  };
  const Case cases[] = {
      // Its own glyph first.
      {U'A', 'A'}, {U'\u00E9', 0x82}, {U'\u2500', 0xC4},
      // Man pages' hyphens and dashes, quotes, signs.
      {U'\u2010', '-'}, {U'\u2013', '-'}, {U'\u2014', '-'}, {U'\u2212', '-'},
      {U'\u2018', '\''}, {U'\u2019', '\''}, {U'\u201C', '"'}, {U'\u201D', '"'},
      {U'\u00A9', 'c'}, {U'\u00AE', 'R'}, {U'\u2026', '.'}, {U'\u20AC', 'E'},
      // Triangles, arrows, check marks, heavy lines, blocks.
      {U'\u25B6', 0x10}, {U'\u25C0', 0x11}, {U'\u25B4', 0x1E}, {U'\u25BE', 0x1F},
      {U'\u21D2', 0x1A}, {U'\u27F5', 0x1B}, {U'\u2714', 0xFB}, {U'\u2501', 0xC4},
      {U'\u2503', 0xB3}, {U'\u254B', 0xC5}, {U'\u2586', 0xDB}, {U'\u258F', 0xDD},
      // The DEC set's less and greater or equal, not equal; control pictures.
      {U'\u2A7D', 0xF3}, {U'\u2A7E', 0xF2}, {U'\u2260', 0xD8}, {U'\u2409', 0x09},
      {U'\u240A', 0x0A}, {U'\u2424', 0x0A}, {U'\u2400', ' '}, {U'\u2421', 0x7F},
      // Accented letters as their base letter.
      {U'\u0160', 'S'}, {U'\u0142', 'l'}, {U'\u00C1', 'A'}, {U'\u0151', 'o'}, {U'\u017E', 'z'},
      // None.
      {U'\u4E2D', -1}, {U'\U0001F600', -1}, {U'\u0301', -1}, {U'\uFFFD', -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestCp437(c.c), c.code) << std::hex << static_cast<uint32_t>(c.c);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u2013'), -1);
}

}  // namespace
}  // namespace qel
