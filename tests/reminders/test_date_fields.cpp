// The calendar of the reminder screen's time and date lines.
#include <gtest/gtest.h>

#include "reminders/date_fields.h"

namespace qel {
namespace {

// These tests pin down the calendar arithmetic behind date and time entry: month lengths and
// weekdays, correction of an entered date, stepping by day, padded texts, and conversion of
// 12-hour digits to a packed alarm time. The functions are called with plain values, and "today"
// is passed in, so no machine or clock is needed. The expected results for reminder dates hang on
// kToday, so changing it means working those cases out again.
constexpr CalendarDay kToday{2026, 12, 22, 2};  // a Tuesday

// Reads exactly four digits and two letters, so an hour below ten needs a leading blank, as in "
// 905". AlarmTime stays zero, so AlarmTimeOf has to work from the digits and the am/pm letters.
StoredTime Time(const char* digits, const char* ampm) {
  StoredTime t{};
  for (int i = 0; i < 4; ++i) t.Digits[i] = static_cast<uint8_t>(digits[i]);
  t.AmPm[0] = static_cast<uint8_t>(ampm[0]);
  t.AmPm[1] = static_cast<uint8_t>(ampm[1]);
  return t;
}

TEST(DateFields, CalendarFacts) {
  EXPECT_EQ(DaysInMonth(2028, 2), 29);
  EXPECT_EQ(DaysInMonth(2027, 2), 28);
  // 2000 is divisible by 400 and keeps its leap day; 2100 is divisible by 100 only and does not.
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  // Weekdays count from 0 for Sunday, so 2 is Tuesday and 4 is Thursday.
  EXPECT_EQ(WeekdayOf({2026, 12, 22}), 2);
  EXPECT_EQ(WeekdayOf({1987, 9, 29}), 2);
  EXPECT_EQ(WeekdayOf({2028, 2, 29}), 2);
  EXPECT_EQ(WeekdayOf({1980, 1, 1}), 2);
  EXPECT_EQ(WeekdayOf({2099, 12, 31}), 4);
  EXPECT_FALSE(DosAcceptsDate({1979, 12, 31}));
  EXPECT_FALSE(DosAcceptsDate({2100, 1, 1}));
  EXPECT_FALSE(DosAcceptsDate({2027, 4, 31}));
  EXPECT_TRUE(DosAcceptsDate({2099, 12, 31}));
}

TEST(DateFields, ReminderDatesStayBetweenTodayAnd2099) {
  struct Case {
    const char* what;
    EditDate in;
    // Tells a year stepped down past the current one, which wraps to 2099, from a date that is
    // merely past, which moves to next year.
    bool year_stepped_down;
    EditDate out;
  } cases[] = {
      {"today stays", {2026, 12, 22}, false, {2026, 12, 22}},
      {"earlier this year goes to next year", {2026, 3, 1}, false, {2027, 3, 1}},
      {"a year stepped below this year gives 2099", {2025, 12, 22}, true, {2099, 12, 22}},
      {"earlier this year stepped down gives 2099", {2026, 12, 21}, true, {2099, 12, 21}},
      {"beyond 2099 comes back to this year", {2100, 12, 23}, false, {2026, 12, 23}},
      {"beyond 2099 and before today goes to next year", {2100, 1, 5}, false, {2027, 1, 5}},
      {"a day the month lacks becomes the first of the next", {2027, 4, 31}, false, {2027, 5, 1}},
      {"29 February outside a leap year", {2027, 2, 29}, false, {2027, 3, 1}},
      {"a damaged month", {2027, 0, 9}, false, {2027, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckDate(c.in, kToday, DateMode::Reminder, c.year_stepped_down), c.out) << c.what;
  }
}

TEST(DateFields, TheSystemDateTakesAnyDateDosAccepts) {
  // System mode keeps a date before today, where Reminder mode would move it on; a day the month
  // lacks still rolls over in both.
  EXPECT_EQ(CheckDate({1990, 3, 1}, kToday, DateMode::System, false), (EditDate{1990, 3, 1}));
  EXPECT_EQ(CheckDate({2027, 4, 31}, kToday, DateMode::System, false), (EditDate{2027, 5, 1}));
}

TEST(DateFields, TheLastYearNeverLoops) {
  const CalendarDay last_year{2099, 6, 15, WeekdayOf({2099, 6, 15})};
  // 1 March is already past on 15 June 2099, and next year would be 2100, which wraps back to
  // 2099. Today's date is the way out of that circle, whichever way the year was stepped.
  EXPECT_EQ(CheckDate({2099, 3, 1}, last_year, DateMode::Reminder, false), (EditDate{2099, 6, 15}));
  EXPECT_EQ(CheckDate({2099, 3, 1}, last_year, DateMode::Reminder, true), (EditDate{2099, 6, 15}));
}

TEST(DateFields, StartingDates) {
  StoredDate empty{};
  EXPECT_EQ(StartingReminderDate(empty, kToday), (EditDate{2026, 12, 22}));
  StoredDate later{};
  later.Year.Set(2030);
  later.Month = 7;
  later.Day = 4;
  EXPECT_EQ(StartingReminderDate(later, kToday), (EditDate{2030, 7, 4}));
  StoredDate past = later;
  past.Year.Set(2026);
  // 4 July 2026 is before today, so the start is today itself, not the same day next year as
  // CheckDate would give.
  EXPECT_EQ(StartingReminderDate(past, kToday), (EditDate{2026, 12, 22}));
}

TEST(DateFields, DayStepping) {
  // At the month's ends, in months of every length: down from the first day comes the last
  // (0 becomes 31, and a day the month lacks goes on down), up from the last comes the first.
  struct Case {
    EditDate from, down, up;
  } cases[] = {
      {.from = {2027, 1, 1}, .down = {2027, 1, 31}, .up = {2027, 1, 2}},
      {.from = {2027, 12, 1}, .down = {2027, 12, 31}, .up = {2027, 12, 2}},
      {.from = {2027, 4, 1}, .down = {2027, 4, 30}, .up = {2027, 4, 2}},
      {.from = {2027, 2, 1}, .down = {2027, 2, 28}, .up = {2027, 2, 2}},
      {.from = {2028, 2, 1}, .down = {2028, 2, 29}, .up = {2028, 2, 2}},
      {.from = {2027, 1, 31}, .down = {2027, 1, 30}, .up = {2027, 1, 1}},
      {.from = {2027, 4, 30}, .down = {2027, 4, 29}, .up = {2027, 4, 1}},
      {.from = {2028, 2, 29}, .down = {2028, 2, 28}, .up = {2028, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.Year << "-" << int{c.from.Month} << "-" << int{c.from.Day});
    EXPECT_EQ(StepDayDown(c.from), c.down);
    EXPECT_EQ(StepDayUp(c.from), c.up);
  }
  // Clamping stays within the month, whereas CheckDate turns an impossible day into the first of
  // the next month.
  EXPECT_EQ(ClampDayDown({2027, 2, 31}), (EditDate{2027, 2, 28}));
  EXPECT_EQ(ClampDayDown({2028, 2, 31}), (EditDate{2028, 2, 29}));
}

TEST(DateFields, DateTexts) {
  // The trailing blanks are part of the result: the texts fill fixed widths of 30, 14 and 20
  // characters.
  EXPECT_EQ(SystemDateText({1987, 9, 29}), "Tuesday, September 29, 1987   ");
  EXPECT_EQ(SystemDateText({2026, 12, 22}).size(), 30u);
  EXPECT_EQ(ReminderWeekdayText({2026, 12, 23}), "Wednesday     ");
  EXPECT_EQ(ReminderDateText({2027, 1, 5}), "January 5, 2027     ");
}

TEST(DateFields, TimesOfTimeRecords) {
  // The hour is in the high byte and the minute in the low byte: 1:30 pm is hour 13 (0Dh) and
  // minute 30 (1Eh), giving 0D1Eh.
  EXPECT_EQ(AlarmTimeOf(Time("1200", "pm")), 0x0C00);
  EXPECT_EQ(AlarmTimeOf(Time("1200", "am")), 0x0000);
  EXPECT_EQ(AlarmTimeOf(Time(" 130", "pm")), 0x0D1E);
  EXPECT_EQ(AlarmTimeOf(Time(" 905", "am")), 0x0905);
  EXPECT_EQ(AlarmTimeOf(Time("1159", "pm")), 0x173B);
  // Hour 00 gives zero even with "pm"; twelve hours are not added.
  EXPECT_EQ(AlarmTimeOf(Time("0000", "pm")), 0x0000);
}

}  // namespace
}  // namespace qel
