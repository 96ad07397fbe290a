// The reminders' schedule: recurring reminders moved on to the current day, and the day's
// alarm list that the timer tick looks through.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "state/background_state.h"
#include "state/reminder_state.h"
#include "state/settings_image.h"

namespace qel {

// A day as DOS function 2Ah reports it, with its day of the week (0 = Sunday).
// The editor's recurrence choices, indexed by RecurKind: the name it shows and the bits.
struct RecurChoice {
  std::string_view Name;  // padded to 20 by whoever shows it
  uint8_t Bits;
};
inline constexpr int kRecurChoices = 7;
inline constexpr std::array<RecurChoice, kRecurChoices> kRecurChoiceTable{{
    {"Once only", 0x00},
    {"Daily", kRecurDaily},
    {"Each weekday", kRecurWeekday},
    {"One day each week", kRecurWeekly},
    {"One day each month", kRecurMonthly},
    {"One day each year", kRecurYearly},
    {"", kRecurWeekday | kRecurWeekly},  // blank: scheduled as each weekday
}};

// The status as the editor and the alarm show it, 11 characters.
std::string_view ReminderStatusText(uint8_t status);

// Moves every due recurring reminder on to today (date, last recurrence, status On).
void AdvanceRecurrences(ReminderBlock& reminders, const CalendarDay& today);

// Advances the recurrences, then lists every reminder that is On and dated today (with a time
// of day the clock can reach).
void RebuildAlarmList(ReminderBlock& reminders, AlarmList& list, const CalendarDay& today);

}  // namespace qel
