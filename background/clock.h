// The clock on the bottom row (or in the reminder window) and the time tones at the quarter
// hours, both foreground work: the line editor calls UpdateClockAndTones while it waits for a
// key, the reminder screen at its fields.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "state/data_block.h"

namespace qel {

class Machine;

inline constexpr int kReminderClockRow = 3, kReminderClockCol = 40;
inline constexpr Attribute kReminderWindowTextAttribute = 0x02;

// The 15 characters of the clock field for `hour` and `minute`; "am" or "pm" of the drawing
// into `am_pm`.
std::array<uint8_t, kClockTextChars> BuildClockText(uint8_t hour, uint8_t minute, std::array<uint8_t, 2>& am_pm);

// `text` (blank-padded to 15 characters) at the clock position in the clock's attribute,
// straight into video memory between VideoOff and VideoOn.
void WriteClockField(Machine& m, DataBlock& d, std::string_view text);

void UpdateClockAndTones(Machine& m, DataBlock& d);

}  // namespace qel
