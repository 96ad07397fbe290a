// The settings image as the program is shipped: what the build appends to the program file,
// and what start-up falls back on for any part of a stored image it cannot use.
#pragma once
#include <cstdint>

#include "platform/scan_codes.h"
#include "state/background_state.h"
#include "state/settings_image.h"

namespace qel {

// The ColorSet as shipped.
inline constexpr uint8_t kShippedCommandScreenColor = 0x1B;
inline constexpr uint8_t kShippedMenuBorderColor = 0x07;
inline constexpr uint8_t kShippedFKeyColor = 0x09;
inline constexpr uint8_t kShippedShiftAltColor = 0x0B;
inline constexpr uint8_t kShippedHeaderBoxColor = 0x0F;
inline constexpr uint8_t kShippedChangedItemColor = 0x04;

inline constexpr uint16_t kShippedBannerPause = 0x2600;
inline constexpr uint16_t kShippedHotkey = KeyWordOf(kShippedHotkeyScan);  // Alt-K
inline constexpr uint8_t kShippedSaveFlags = kClockOnBit | kTonesOnBit;

// The save notice's form byte.
inline constexpr uint8_t kNoticeFull = 0x01;
inline constexpr uint8_t kNoticeTerse = 0xFF;

// Where the example directory's 50 cells lie in the path-request message block (the path
// prompt copies the last typed path there).
inline constexpr int kPathExampleOffset = 101;
inline constexpr int kPathExampleBytes = 50;

const SettingsImage& ShippedImage();

// The F1 menu screen as shipped, drawn in the shipped colours.
MenuPlanes ShippedMenu();


}  // namespace qel
