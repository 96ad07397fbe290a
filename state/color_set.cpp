/*
 * Converts between the colours in the settings image and a ColorSet. The red for changed items is
 * derived on reading as well as on writing, so the image's stored value is never used here.
 */
#include "state/color_set.h"

namespace qel {
namespace {

constexpr uint8_t kRedForeground = 0x04;

}  // namespace

ColorSet ReadColorSet(const SettingsImage& image) {
  return ColorSet{
      .CommandScreen = image.CommandScreenColor,
      .MenuBorder = static_cast<Attribute>(image.MenuBorderColor.Get()),
      .FKeys = static_cast<Attribute>(image.FKeyColor.Get()),
      .ShiftAltKeys = static_cast<Attribute>(image.ShiftAltColor.Get()),
      .HeaderBoxes = static_cast<Attribute>(image.HeaderBoxColor.Get()),
      .ChangedItem = ChangedItemOn(static_cast<Attribute>(image.ShiftAltColor.Get())),
  };
}

// Keeps the background half of the attribute and replaces the foreground: 0x1E, yellow on blue,
// becomes 0x14, red on blue.
Attribute ChangedItemOn(Attribute shift_alt_keys) {
  return static_cast<Attribute>((shift_alt_keys & 0xF0) | kRedForeground);
}

void WriteColorSet(SettingsImage& image, const ColorSet& colors) {
  image.CommandScreenColor = colors.CommandScreen;
  image.MenuBorderColor.Set(colors.MenuBorder);
  image.FKeyColor.Set(colors.FKeys);
  image.ShiftAltColor.Set(colors.ShiftAltKeys);
  image.HeaderBoxColor.Set(colors.HeaderBoxes);
  image.ChangedItemColor = ChangedItemOn(colors.ShiftAltKeys);
}

}  // namespace qel
