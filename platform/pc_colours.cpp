/*
 * Maps terminal colours to the PC's sixteen and folds a pen's colours and renditions into one
 * attribute byte. The palette table is built at compile time with the same nearest-colour search
 * that serves RGB values at run time. PcAttributeOf is a chain of steps, each working on the
 * foreground and background the step before left, so their order decides the result.
 */
#include "platform/pc_colours.h"

#include <array>

namespace qel {
namespace {

struct Rgb {
  int r, g, b;
};

// The sixteen colours of the PC's text modes.
constexpr PcRgb kPcColours[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},   {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};
// ANSI numbers hold red in bit 0 and blue in bit 2, the PC the reverse, so ANSI 1 (red) becomes PC
// 4 while 2 and 5 stay.
constexpr uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint16_t kAllColours = 0xFFFF;  // a set of PC colours, bit n for colour n

// The nearest PC colour of those in `allowed`, by distance in RGB.
constexpr uint8_t Nearest(Rgb c, uint16_t allowed = kAllColours) {
  uint8_t best = 0;
  int best_distance = -1;
  for (uint8_t i = 0; i < 16; ++i) {
    if ((allowed & (1u << i)) == 0) continue;
    int dr = c.r - kPcColours[i].r, dg = c.g - kPcColours[i].g, db = c.b - kPcColours[i].b;
    int d = dr * dr + dg * dg + db * db;
    // The strict comparison leaves a tie with the lower colour number; -1 means no candidate yet,
    // and an empty set gives 0.
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

constexpr std::array<uint8_t, 256> kPcOfIndexed = [] {
  constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};
  constexpr int kFirstCube = 16, kFirstGrey = 232;
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    if (i < 8) {
      t[i] = kPcOfAnsi[i];
    } else if (i < kFirstCube) {
      t[i] = kPcOfAnsi[i - 8] | kBrightColour;
    } else if (i < kFirstGrey) {
      int cube = i - kFirstCube;
      // Index 208 is cube 192, levels 5, 2 and 0, so (255, 135, 0); brown and light red are both
      // 9725 away, and brown, number 6, wins.
      t[i] = Nearest({kCubeLevels[cube / 36], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]});
    } else {
      int grey = 8 + 10 * (i - kFirstGrey);
      t[i] = Nearest({grey, grey, grey});
    }
  }
  return t;
}();

}  // namespace

const PcRgb& RgbOfPcColour(uint8_t colour) { return kPcColours[colour & 0x0F]; }
uint8_t PcColourOfIndexed(uint8_t index) { return kPcOfIndexed[index]; }
uint8_t NearestPcColour(int red, int green, int blue) { return Nearest({red, green, blue}); }

namespace {

constexpr uint8_t kColourBits = 0x07;
constexpr uint8_t kBlack = 0x00, kGreen = 0x02, kCyan = 0x03, kGrey = 0x07, kDarkGrey = 0x08;
constexpr uint8_t kBrightGreen = 0x0A, kBrightCyan = 0x0B, kBrightMagenta = 0x0D, kYellow = 0x0E, kWhite = 0x0F;
constexpr uint8_t kMonoUnderline = 0x01;  // the monochrome adapter's underlined foreground

// The colours underlined and italic text in the default colour take, each told apart from the
// default foreground.
uint8_t UnderlineColour(uint8_t default_fg) { return (default_fg & kColourBits) == kCyan ? kYellow : kBrightCyan; }
uint8_t ItalicColour(uint8_t default_fg) { return (default_fg & kColourBits) == kGreen ? kBrightMagenta : kBrightGreen; }

}  // namespace

Attribute PcAttributeOf(const TerminalPen& pen, Attribute default_attr, const PenDisplay& display) {
  const uint8_t default_fg = default_attr & 0x0F;
  const bool mono = display.monochrome;
  uint8_t fg = pen.fg_default ? default_fg : pen.fg;
  uint8_t bg = pen.bg_default ? static_cast<uint8_t>(default_attr >> 4) : pen.bg;
  if (!mono && pen.fg_default && pen.underline) fg = UnderlineColour(default_fg);
  if (!mono && pen.fg_default && !pen.underline && pen.italic) fg = ItalicColour(default_fg);
  if (pen.bold) {
    fg = (fg & kBrightColour) ? kWhite : static_cast<uint8_t>(fg | kBrightColour);
  } else if (pen.dim) {
    bool darken = fg == kGrey && !mono;  // dark grey is invisible on a monochrome display
    fg = (fg & kBrightColour) ? static_cast<uint8_t>(fg & kColourBits) : darken ? kDarkGrey : fg;
  }
  if (display.blink_bit) bg &= kColourBits;  // a bright background would blink
  if (pen.reverse) {
    uint8_t old_fg = fg;
    // Only the three hue bits change places; each brightness bit stays where it was, so 0x0E on
    // 0x01 becomes 0x09 on 0x06.
    fg = static_cast<uint8_t>((fg & kBrightColour) | (bg & kColourBits));
    bg = static_cast<uint8_t>((bg & kBrightColour) | (old_fg & kColourBits));
  }
  if (mono && !pen.reverse && (pen.underline || pen.italic)) {
    fg = static_cast<uint8_t>(kMonoUnderline | (fg & kBrightColour));
    bg = kBlack;
  }
  if (display.keep_readable && pen.bold && !pen.fg_default && !pen.reverse && fg == default_fg) {
    const PcRgb& c = kPcColours[fg];
    // The background is barred too, so the replacement cannot vanish into it. For bright cyan on
    // black, cyan and light grey are both 21675 away, and cyan has the lower number.
    uint16_t others = kAllColours & ~(1u << fg) & ~(1u << (bg & kColourBits)) & ~(1u << (bg & 0x0F));
    fg = Nearest({c.r, c.g, c.b}, static_cast<uint16_t>(others));
  }
  bool chosen = !pen.fg_default || !pen.bg_default || pen.reverse;
  // Comparing hue bits alone also catches bright red on red, which becomes white; plain red on red
  // becomes grey.
  if (display.keep_readable && chosen && (fg & kColourBits) == (bg & kColourBits) &&
      !(fg == kDarkGrey && bg == kBlack)) {
    fg = IsLightPcColour(bg) ? kBlack : (fg & kBrightColour) ? kWhite : kGrey;
  }
  // Set only now, so the readability checks above judge the background without the blink bit.
  if (pen.blink) bg |= kBrightColour;
  // Where bit 7 blinks, the background shown is its low three bits, so the text must drop the
  // fourth to match.
  if (pen.concealed) fg = display.blink_bit ? static_cast<uint8_t>(bg & kColourBits) : bg;
  return static_cast<Attribute>((bg << 4) | fg);
}

bool IsLightPcColour(uint8_t colour) {
  constexpr int kLightLuma = 110'000;  // of 255'000: above pure green and brown, below cyan
  const PcRgb& c = kPcColours[colour & 0x0F];
  // The weights add up to 1000. Bright blue gives 104'380 and counts as dark, cyan gives 119'170
  // and counts as light.
  return 299 * c.r + 587 * c.g + 114 * c.b > kLightLuma;
}

}  // namespace qel
