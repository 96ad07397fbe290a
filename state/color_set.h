// The colour set: the command-screen colour and the four menu colours as the settings image
// keeps them, and the red that marks a changed menu item.
#pragma once
#include "platform/types.h"
#include "state/data_block.h"

namespace qel {

struct ColorSet {
  Attribute CommandScreen = 0;
  Attribute MenuBorder = 0;
  Attribute FKeys = 0;
  Attribute ShiftAltKeys = 0;
  Attribute HeaderBoxes = 0;
  Attribute ChangedItem = 0;  // red on the Shift and Alt keys' background
  bool operator==(const ColorSet&) const = default;
};

// The colour set as the image holds it, and written back into it (the changed-item colour
// derived again from the Shift and Alt keys' background).
ColorSet ReadColorSet(const SettingsImage& image);
void WriteColorSet(SettingsImage& image, const ColorSet& colors);
Attribute ChangedItemOn(Attribute shift_alt_keys);
inline Attribute CommandScreenColor(const DataBlock& d) { return d.Image.CommandScreenColor; }

}  // namespace qel
