// The command history: a ring of earlier lines inside the settings image. Each entry is F4h,
// a length byte and the characters; the write marker FDh stands behind the newest.
#pragma once
#include <cstdint>

#include "persist/settings_image.h"

namespace qel {

// Appends a finished line (`length` counting its carriage return) behind the newest entry,
// over whatever older bytes are in the way.
void AppendHistory(SettingsImage& image, const uint8_t* text, uint16_t length);

// Puts the ring's end marker, sentinel and size word in place.
void SealHistory(SettingsImage& image);

}  // namespace qel
