// The calendar behind the time and date lines of the reminder screen: the dates DOS accepts,
// the range a reminder's date is kept in, the day's stepping, the date texts, and the time of
// a time record.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/settings_image.h"
#include "reminders/schedule.h"

namespace qel {

inline constexpr uint16_t kFirstDosYear = 1980;
inline constexpr uint16_t kLastDosYear = 2099;

struct EditDate {
  uint16_t Year = 0;
  uint8_t Month = 0;
  uint8_t Day = 0;
  friend bool operator==(const EditDate&, const EditDate&) = default;
};

enum class DateMode : uint8_t { System, Reminder };

inline constexpr std::array<std::string_view, 7> kWeekdayNames{
    "Sunday, ", "Monday, ", "Tuesday, ", "Wednesday, ", "Thursday, ", "Friday, ", "Saturday, "};
inline constexpr std::array<std::string_view, 12> kMonthNames{
    "January ", "February ", "March ", "April ", "May ", "June ",
    "July ", "August ", "September ", "October ", "November ", "December "};

int DaysInMonth(uint16_t year, uint8_t month);
// Whether DOS function 2Bh takes the date: years 1980 to 2099, a day the month has.
bool DosAcceptsDate(const EditDate& d);
// 0 = Sunday.
uint8_t WeekdayOf(const EditDate& d);
CalendarDay CalendarDayOf(const EditDate& d);

// Brings a date into what may be kept: for the system date a date DOS accepts, for a
// reminder also no earlier than today and no later than 2099. `year_stepped_down` is set
// when the year column was stepped with Left, which sends a date before today to 2099.
EditDate CheckDate(EditDate d, const CalendarDay& today, DateMode mode, bool year_stepped_down);

// The reminder date a field starts from: today's for an empty or past date, the first of
// January for one beyond what DOS keeps.
EditDate StartingReminderDate(const StoredDate& stored, const CalendarDay& today);

// The day column's steps: upward a day the month lacks becomes 1; downward 0 becomes 31 and
// a day the month lacks goes on down. Entering the column takes a missing day down too.
EditDate StepDayUp(EditDate d);
EditDate StepDayDown(EditDate d);
EditDate ClampDayDown(EditDate d);

// "1, " to "31, ".
std::string DayText(uint8_t day);
// The "Set date" value: weekday, month, day and year, padded to 30 characters.
std::string SystemDateText(const EditDate& d);
// A reminder's "Day of week" value: the weekday's name and five blanks.
std::string ReminderWeekdayText(const EditDate& d);
// A reminder's "Date" value: month, day and year, then five blanks.
std::string ReminderDateText(const EditDate& d);

// The time of day a time record's digits and am/pm give, hour * 256 + minute; 0 for the
// hour digits "00" of a reminder whose time was never set.
uint16_t AlarmTimeOf(const StoredTime& t);

}  // namespace qel
