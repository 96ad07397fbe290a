#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

namespace qel {
namespace {

// The glyph of every byte, as the PC's character generator draws it. 00h is shown blank.
constexpr std::array<char16_t, 256> kGlyphs = {
    // 00h-1Fh: the control range has pictures in text mode.
    u' ', u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
    // 20h-7Fh: ASCII, and the house at 7Fh.
    u' ', u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']', u'^', u'_',
    u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', u'~',
    u'\u2302',
    // 80h-AFh: accented letters, currency, punctuation.
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    // B0h-DFh: shades, box drawing, blocks.
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    // E0h-FFh: Greek letters and mathematics.
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

struct ReverseEntry {
  char16_t unicode;
  uint8_t code;
};

// Characters that are not a glyph of the table but are drawn or typed as one: the DEC
// line-drawing set of terminal emulators (diamond, scan lines, rounded corners) and the usual
// look-alikes of the Greek glyphs.
constexpr ReverseEntry kAliases[] = {
    {u'\u25C6', 0x04},                                          // black diamond
    {u'\u23BA', 0xC4}, {u'\u23BB', 0xC4}, {u'\u23BC', 0xC4}, {u'\u23BD', 0xC4},  // scan lines
    {u'\u256D', 0xDA}, {u'\u256E', 0xBF}, {u'\u256F', 0xD9}, {u'\u2570', 0xC0},  // rounded
    {u'\u03B2', 0xE1},                                          // beta drawn as sharp s
    {u'\u03BC', 0xE6},                                          // mu
    {u'\u2126', 0xEA},                                          // ohm sign
    {u'\u2205', 0xED}, {u'\u03D5', 0xED},                       // empty set, phi symbol
    {u'\u2208', 0xEE},                                          // element of
    {u'\u007F', 0x7F},                                          // DEL is its own byte
};

constexpr int kFirstPicture = 0x01, kHouse = 0x7F, kCodes = 256;
constexpr size_t kReverseSize = (0x20 - kFirstPicture) + (kCodes - kHouse) + std::size(kAliases);

// Every glyph outside ASCII (the picture characters of 01h-1Fh, the house, 80h-FFh) and the
// aliases, sorted by Unicode value for a binary search.
constexpr std::array<ReverseEntry, kReverseSize> BuildReverse() {
  std::array<ReverseEntry, kReverseSize> table{};
  size_t n = 0;
  for (int code = kFirstPicture; code < 0x20; ++code) {
    table[n++] = {kGlyphs[code], static_cast<uint8_t>(code)};
  }
  for (int code = kHouse; code < kCodes; ++code) {
    table[n++] = {kGlyphs[code], static_cast<uint8_t>(code)};
  }
  for (const ReverseEntry& alias : kAliases) table[n++] = alias;
  std::sort(table.begin(), table.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.unicode < b.unicode; });
  return table;
}

constexpr std::array<ReverseEntry, kReverseSize> kReverse = BuildReverse();

constexpr bool EachCharacterOnce(const std::array<ReverseEntry, kReverseSize>& table) {
  for (size_t i = 1; i < table.size(); ++i) {
    if (table[i].unicode == table[i - 1].unicode) return false;
  }
  return true;
}
static_assert(EachCharacterOnce(kReverse), "a character would have two glyphs");

// Stand-ins for characters the PC has no glyph for: the nearest glyph it has. Sorted.
constexpr ReverseEntry kStandIns[] = {
    {u'\u00A4', 'o'},  {u'\u00A6', '|'},  {u'\u00A8', '"'},  {u'\u00A9', 'c'},    // Latin-1 signs
    {u'\u00AD', '-'},  {u'\u00AE', 'R'},  {u'\u00AF', '-'},  {u'\u00B3', '3'},
    {u'\u00B4', '\''}, {u'\u00B8', ','},  {u'\u00B9', '1'},
    {u'\u02C6', '^'},  {u'\u02DC', '~'},                                            // modifier letters
    {u'\u2010', '-'},  {u'\u2011', '-'},  {u'\u2012', '-'},  {u'\u2013', '-'},    // hyphens, dashes
    {u'\u2014', '-'},  {u'\u2015', '-'},  {u'\u2018', '\''}, {u'\u2019', '\''},  // quotes
    {u'\u201A', ','},  {u'\u201B', '\''}, {u'\u201C', '"'},  {u'\u201D', '"'},
    {u'\u201E', '"'},  {u'\u201F', '"'},  {u'\u2020', '+'},  {u'\u2021', 0xD8},   // daggers
    {u'\u2023', 0x10}, {u'\u2024', '.'},  {u'\u2026', '.'},  {u'\u2027', 0xFA},   // bullets, ellipsis
    {u'\u2030', '%'},  {u'\u2032', '\''}, {u'\u2033', '"'},  {u'\u2039', '<'},
    {u'\u203A', '>'},  {u'\u2043', '-'},  {u'\u2044', '/'},  {u'\u20AC', 'E'},    // euro
    {u'\u2122', 'T'},  {u'\u21B5', 0x11}, {u'\u21D0', 0x1B}, {u'\u21D1', 0x18},   // arrows
    {u'\u21D2', 0x1A}, {u'\u21D3', 0x19}, {u'\u21D4', 0x1D}, {u'\u21D5', 0x12},
    {u'\u2212', '-'},  {u'\u2215', '/'},  {u'\u2217', '*'},  {u'\u2223', '|'},    // mathematics
    {u'\u2260', 0xD8},  // not equal: a stroke through "="
    {u'\u2501', 0xC4}, {u'\u2503', 0xB3}, {u'\u2504', 0xC4}, {u'\u2505', 0xC4},   // heavy and dashed lines
    {u'\u2506', 0xB3}, {u'\u2507', 0xB3}, {u'\u2508', 0xC4}, {u'\u2509', 0xC4},
    {u'\u250A', 0xB3}, {u'\u250B', 0xB3}, {u'\u250F', 0xDA}, {u'\u2513', 0xBF},
    {u'\u2517', 0xC0}, {u'\u251B', 0xD9}, {u'\u2523', 0xC3}, {u'\u252B', 0xB4},
    {u'\u2533', 0xC2}, {u'\u253B', 0xC1}, {u'\u254B', 0xC5}, {u'\u254C', 0xC4},
    {u'\u254D', 0xC4}, {u'\u254E', 0xB3}, {u'\u254F', 0xB3}, {u'\u2574', 0xC4},
    {u'\u2575', 0xB3}, {u'\u2576', 0xC4}, {u'\u2577', 0xB3}, {u'\u2578', 0xC4},
    {u'\u2579', 0xB3}, {u'\u257A', 0xC4}, {u'\u257B', 0xB3}, {u'\u2581', 0xDC},   // blocks
    {u'\u2582', 0xDC}, {u'\u2583', 0xDC}, {u'\u2585', 0xDC}, {u'\u2586', 0xDB},
    {u'\u2587', 0xDB}, {u'\u2589', 0xDB}, {u'\u258A', 0xDB}, {u'\u258B', 0xDD},
    {u'\u258D', 0xDD}, {u'\u258E', 0xDD}, {u'\u258F', 0xDD}, {u'\u2594', 0xDF},
    {u'\u2595', 0xDE}, {u'\u25A1', 0x09}, {u'\u25AA', 0xFE}, {u'\u25AB', 0xFE},   // shapes
    {u'\u25B3', 0x1E}, {u'\u25B4', 0x1E}, {u'\u25B5', 0x1E}, {u'\u25B6', 0x10},
    {u'\u25B7', 0x10}, {u'\u25B8', 0x10}, {u'\u25B9', 0x10}, {u'\u25BD', 0x1F},
    {u'\u25BE', 0x1F}, {u'\u25BF', 0x1F}, {u'\u25C0', 0x11}, {u'\u25C1', 0x11},
    {u'\u25C2', 0x11}, {u'\u25C3', 0x11}, {u'\u25C7', 0x04}, {u'\u25C8', 0x04},
    {u'\u25CF', 0x07}, {u'\u25E6', 0x09}, {u'\u2713', 0xFB}, {u'\u2714', 0xFB},   // check marks
    {u'\u2717', 'x'},  {u'\u2718', 'x'},  {u'\u2794', 0x1A}, {u'\u279C', 0x1A},
    {u'\u27E8', '<'},  {u'\u27E9', '>'},  {u'\u27F5', 0x1B}, {u'\u27F6', 0x1A},
    {u'\u27F7', 0x1D}, {u'\u2A7D', 0xF3}, {u'\u2A7E', 0xF2},                         // DEC less and greater or equal
    {u'\uFF0D', '-'},
};
static_assert(std::is_sorted(std::begin(kStandIns), std::end(kStandIns),
                             [](const ReverseEntry& a, const ReverseEntry& b) { return a.unicode < b.unicode; }));

// The Latin letters from U+00C0 to U+017F as their base letter ("." for none): the accent goes
// where the PC has no glyph with it.
constexpr char32_t kFirstLatin = 0xC0, kLastLatin = 0x17F;
constexpr std::string_view kLatinBase =
    "AAAAAA.CEEEEIIIIDNOOOOOxOUUUUY..aaaaaa.ceeeeiiiidnooooo.ouuuuy.y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi..JjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(kLatinBase.size() == kLastLatin - kFirstLatin + 1);

// The control pictures U+2400..U+241F: the PC shows a control code's own picture.
constexpr char32_t kFirstControlPicture = 0x2400, kLastControlPicture = 0x241F;
constexpr char32_t kDeletePicture = 0x2421, kNewlinePicture = 0x2424, kOpenBox = 0x2423;

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) { return kGlyphs[code]; }

int NearestCp437(char32_t c) {
  if (int exact = UnicodeToCp437(c); exact >= 0) return exact;
  if (c >= kFirstLatin && c <= kLastLatin && kLatinBase[c - kFirstLatin] != '.') return kLatinBase[c - kFirstLatin];
  if (c >= kFirstControlPicture && c <= kLastControlPicture) return c == kFirstControlPicture ? ' ' : static_cast<int>(c - kFirstControlPicture);
  if (c == kDeletePicture) return kHouse;
  if (c == kNewlinePicture) return '\n';
  if (c == kOpenBox) return '_';
  auto it = std::lower_bound(std::begin(kStandIns), std::end(kStandIns), c,
                             [](const ReverseEntry& e, char32_t v) { return e.unicode < v; });
  if (it == std::end(kStandIns) || it->unicode != c) return -1;
  return it->code;
}

int UnicodeToCp437(char32_t c) {
  constexpr char32_t kLastAscii = 0x7E, kLastBmp = 0xFFFF;
  if (c <= kLastAscii) return static_cast<int>(c);  // controls map to themselves
  if (c > kLastBmp) return -1;
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), c,
                             [](const ReverseEntry& e, char32_t v) { return e.unicode < v; });
  if (it == kReverse.end() || it->unicode != c) return -1;
  return it->code;
}

}  // namespace qel
