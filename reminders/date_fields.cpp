// Dates and times of the reminder screen, computed here rather than learned by setting the
// DOS date and reading it back; the DOS date itself is set by the screen where it must be.
#include "reminders/date_fields.h"

namespace qel {
namespace {

// Each rule moves the date forward or into range; the bound only guards damaged input.
constexpr int kMaxCheckPasses = 64;

bool IsLeapYear(uint16_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Makes dates within a year comparable as numbers: 28 February is 540 and 1 March is 769.
int MonthDay(uint8_t month, uint8_t day) { return month * 256 + day; }

EditDate EditDateOf(const CalendarDay& c) { return {c.Year, c.Month, c.Day}; }

}  // namespace

int DaysInMonth(uint16_t year, uint8_t month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // With 0 days for a month that does not exist, DosAcceptsDate refuses every day in it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool DosAcceptsDate(const EditDate& d) {
  return d.Year >= kFirstDosYear && d.Year <= kLastDosYear && d.Day >= 1 &&
         d.Day <= DaysInMonth(d.Year, d.Month);
}

uint8_t WeekdayOf(const EditDate& d) {
  static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = d.Year;
  // January and February count with the year before, which puts the leap day at the end. For 1
  // January 2000, y is 1999 and the sum 1999 + 499 - 19 + 4 + 0 + 1 = 2484, whose remainder by 7
  // is 6, Saturday.
  if (d.Month < 3) --y;
  // A month out of range borrows January's offset, so the table index stays valid.
  const int m = d.Month >= 1 && d.Month <= 12 ? d.Month : 1;
  return static_cast<uint8_t>((y + y / 4 - y / 100 + y / 400 + kMonthOffset[m - 1] + d.Day) % 7);
}

CalendarDay CalendarDayOf(const EditDate& d) { return {d.Year, d.Month, d.Day, WeekdayOf(d)}; }

EditDate CheckDate(EditDate d, const CalendarDay& today, DateMode mode, bool year_stepped_down) {
  for (int pass = 0; pass < kMaxCheckPasses; ++pass) {
    const bool accepted = DosAcceptsDate(d);
    if (mode == DateMode::System && accepted) return d;
    if (d.Year < today.Year) d.Year = kLastDosYear;
    // With today 10 May 2024, a reminder for 3 May 2024 moves to 3 May 2025, or to 2099 if the
    // year was stepped down.
    if (d.Year <= today.Year && MonthDay(d.Month, d.Day) < MonthDay(today.Month, today.Day)) {
      const uint16_t next = year_stepped_down ? kLastDosYear : static_cast<uint16_t>(today.Year + 1);
      // In the last year DOS keeps there is no later year to go to: today is the answer.
      if (next > kLastDosYear || next == d.Year) {
        d = EditDateOf(today);
      } else {
        d.Year = next;
      }
      continue;
    }
    // A year past 2099 wraps to the current one. The next pass then checks whether that day is
    // already over.
    if (d.Year > kLastDosYear) {
      d.Year = today.Year;
      continue;
    }
    // A day the month lacks becomes the first of the next month, 31 April giving 1 May. December
    // wraps to January without changing the year, so the date has to be checked again.
    if (!accepted) {
      d.Day = 1;
      d.Month = d.Month >= 12 ? 1 : static_cast<uint8_t>(d.Month + 1);
      continue;
    }
    return d;
  }
  return EditDateOf(today);
}

EditDate StartingReminderDate(const StoredDate& stored, const CalendarDay& today) {
  EditDate d{stored.Year.Get(), stored.Month, stored.Day};
  const int md = MonthDay(d.Month, d.Day);
  // The year is settled before the day is compared. On 5 May 2024, a stored 10 March 2020 first
  // becomes 10 March 2024 and then today, while 10 December 2020 stays 10 December.
  if (d.Year < today.Year || d.Year > kLastDosYear) d.Year = today.Year;
  if (d.Year == today.Year && md < MonthDay(today.Month, today.Day)) {
    d.Month = today.Month;
    d.Day = today.Day;
  } else if (d.Year > today.Year && (md < MonthDay(1, 1) || md > MonthDay(12, 31))) {
    d.Month = 1;
    d.Day = 1;
  }
  return d;
}

EditDate StepDayUp(EditDate d) {
  d.Day = static_cast<uint8_t>(d.Day + 1);
  if (d.Day > DaysInMonth(d.Year, d.Month)) d.Day = 1;
  return d;
}

EditDate StepDayDown(EditDate d) {
  // Both 0 and 1 go to 31, and the clamp brings that down to the month's last day: 1 February 2023
  // becomes the 28th.
  d.Day = d.Day <= 1 ? 31 : static_cast<uint8_t>(d.Day - 1);
  return ClampDayDown(d);
}

EditDate ClampDayDown(EditDate d) {
  const int last = DaysInMonth(d.Year, d.Month);
  // An invalid month has no last day; without the first test the day would become 0.
  if (last > 0 && d.Day > last) d.Day = static_cast<uint8_t>(last);
  return d;
}

std::string DayText(uint8_t day) { return std::to_string(day) + ", "; }

std::string SystemDateText(const EditDate& d) {
  // Adding 11 before the remainder maps months 1 to 12 onto 0 to 11 and keeps other values inside
  // the table.
  std::string text = std::string(kWeekdayNames[WeekdayOf(d)]) +
                     std::string(kMonthNames[(d.Month + 11) % 12]) + DayText(d.Day) +
                     std::to_string(d.Year);
  // "Wednesday, September 30, 2099" has 29 characters, so a full date is padded here, not cut.
  text.resize(30, ' ');
  return text;
}

std::string ReminderWeekdayText(const EditDate& d) {
  std::string_view name = kWeekdayNames[WeekdayOf(d)];
  // Drops the comma and blank that end each name in the table.
  name.remove_suffix(2);
  return std::string(name) + "     ";
}

std::string ReminderDateText(const EditDate& d) {
  return std::string(kMonthNames[(d.Month + 11) % 12]) + DayText(d.Day) + std::to_string(d.Year) +
         "     ";
}

uint16_t AlarmTimeOf(const StoredTime& t) {
  auto digit = [](uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  if (t.Digits[0] == '0' && t.Digits[1] == '0') return 0;  // no time set
  int hour = digit(t.Digits[0]) * 10 + digit(t.Digits[1]);
  const int minute = digit(t.Digits[2]) * 10 + digit(t.Digits[3]);
  // Anything but 'a' counts as pm. 07:30 pm gives 19 * 256 + 30 = 4894, and 12:15 am gives 15.
  const bool am = t.AmPm[0] == 'a';
  if (am && hour == 12) hour = 0;
  if (!am && hour != 12) hour += 12;
  return static_cast<uint16_t>(hour * 256 + minute);
}

}  // namespace qel
