// The reminders' schedule: recurring reminders moved on to the current day, and the day's
// alarm list that the timer tick looks through.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "persist/settings_image.h"

namespace qel {

// A day as DOS function 2Ah reports it, with its day of the week (0 = Sunday).
struct CalendarDay {
  uint16_t Year = 0;
  uint8_t Month = 0;
  uint8_t Day = 0;
  uint8_t Weekday = 0;
};

// Reminder status values.
inline constexpr uint8_t kReminderOff = 0;
inline constexpr uint8_t kReminderOn = 1;
inline constexpr uint8_t kReminderAnswered = 2;
inline constexpr uint8_t kReminderUnanswered = 4;

// Recurrence bits (bits 3 to 7 of RecurBits); bits 0 to 2 hold the weekday of ReminderDate.
inline constexpr uint8_t kRecurDaily = 0x08;
inline constexpr uint8_t kRecurWeekday = 0x10;
inline constexpr uint8_t kRecurWeekly = 0x20;
inline constexpr uint8_t kRecurMonthly = 0x40;
inline constexpr uint8_t kRecurYearly = 0x80;
inline constexpr uint8_t kRecurMask = 0xF8;
inline constexpr uint8_t kRecurWeekdayOfDate = 0x07;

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

// One entry of the day's alarm list.
inline constexpr uint8_t kAlarmKindOn = 0x01;
inline constexpr uint8_t kAlarmKindVisual = 0x02;
inline constexpr uint8_t kAlarmKindSound = 0x04;
inline constexpr uint16_t kAlarmListEnd = 0xEEEE;
inline constexpr uint16_t kAlarmSpent = 0xFFFF;  // fired or missed, never due again

struct AlarmEntry {
  uint8_t ReminderNumber;
  uint8_t Kinds;
  LeWord Time;  // hour * 256 + minute, or one of the two markers above
};
static_assert(sizeof(AlarmEntry) == 4);

// The working list: room for every reminder and the end marker behind the sixteenth (the
// 64 stored bytes hold no end marker after sixteen entries, and are rebuilt at every start).
using AlarmList = std::array<AlarmEntry, kReminderCount + 1>;

// Moves every due recurring reminder on to today (date, last recurrence, status On).
void AdvanceRecurrences(ReminderBlock& reminders, const CalendarDay& today);

// Advances the recurrences, then lists every reminder that is On and dated today (with a time
// of day the clock can reach).
void RebuildAlarmList(ReminderBlock& reminders, AlarmList& list, const CalendarDay& today);

}  // namespace qel
