#include "platform/pc_colours.h"

#include <array>

namespace qel {
namespace {

struct Rgb {
  int r, g, b;
};

// The sixteen colours of the PC's text modes.
constexpr Rgb kPcColours[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},   {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};
constexpr uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t Nearest(Rgb c) {
  uint8_t best = 0;
  int best_distance = -1;
  for (uint8_t i = 0; i < 16; ++i) {
    int dr = c.r - kPcColours[i].r, dg = c.g - kPcColours[i].g, db = c.b - kPcColours[i].b;
    int d = dr * dr + dg * dg + db * db;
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
      t[i] = Nearest({kCubeLevels[cube / 36], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]});
    } else {
      int grey = 8 + 10 * (i - kFirstGrey);
      t[i] = Nearest({grey, grey, grey});
    }
  }
  return t;
}();

}  // namespace

uint8_t PcColourOfAnsi(int ansi) { return kPcOfAnsi[ansi & 7]; }
uint8_t PcColourOfIndexed(uint8_t index) { return kPcOfIndexed[index]; }
uint8_t NearestPcColour(int red, int green, int blue) { return Nearest({red, green, blue}); }

bool IsLightPcColour(uint8_t colour) {
  constexpr int kLightLuma = 110'000;  // of 255'000: above pure green and brown, below cyan
  const Rgb& c = kPcColours[colour & 0x0F];
  return 299 * c.r + 587 * c.g + 114 * c.b > kLightLuma;
}

}  // namespace qel
