// The schedule on a fixed calendar: which recurring reminders move on to today, and the day's
// alarm list built from the table.
#include <gtest/gtest.h>

#include "reminders/schedule.h"

namespace qel {
namespace {

// Zeroes the record before filling it, so nothing in it is left unset. `Date(0, 0, 0)` serves in
// the cases below as a reminder that has not recurred yet.
StoredDate Date(uint16_t year, uint8_t month, uint8_t day) {
  StoredDate d{};
  d.Year.Set(year);
  d.Month = month;
  d.Day = day;
  return d;
}

// Compares by value, field by field. The tests use it inside EXPECT_TRUE, so a failure is
// identified by the case's text and not by the two dates.
bool operator==(const StoredDate& a, const StoredDate& b) {
  return a.Year.Get() == b.Year.Get() && a.Month == b.Month && a.Day == b.Day;
}

// Switches every reminder on, with picture and sound, but leaves all dates zero, so none is due
// until a test gives it today's date. Reminders count from 1 in these arrays; slot 0 stays zero.
ReminderBlock EmptyTable() {
  ReminderBlock r{};
  for (int n = 1; n <= kReminderCount; ++n) {
    r.ReminderStatus[n] = kReminderOn;
    r.VisualFlag[n] = 1;
    r.SoundFlag[n] = 1;
  }
  return r;
}

// `status` is both the status before the call and the one expected afterwards when the reminder
// stays put; `last` is the day it was last moved on.
struct RecurCase {
  const char* what;
  uint8_t recur_bits;
  StoredDate date;
  StoredDate last;
  uint8_t status;
  CalendarDay today;
  bool moves_on;
};

// 2026-12-22 is a Tuesday; 2028-02-29 a Tuesday; 2026-12-25 a Friday, the 26th a Saturday,
// the 27th a Sunday, the 28th a Monday.
constexpr CalendarDay kTuesday{2026, 12, 22, 2};
// The fourth number is the weekday, counted from Sunday as 0 to Saturday as 6. It must fit the
// date, because the weekday rules are tested through it.
constexpr CalendarDay kSaturday{2026, 12, 26, 6};
constexpr CalendarDay kSunday{2026, 12, 27, 0};
constexpr CalendarDay kMonday{2026, 12, 28, 1};
constexpr CalendarDay kFriday{2026, 12, 25, 5};
constexpr CalendarDay kLeapDay{2028, 2, 29, 2};
// A Wednesday and a Friday. They are the last days of a month with 31 days and of one with 30, for
// the monthly reminder set to the 31st.
constexpr CalendarDay kMarch31{2027, 3, 31, 3};
constexpr CalendarDay kApril30{2027, 4, 30, 5};

// The weekday sits in the low bits of a weekly reminder: 2 is due on the Tuesday, 3 is not. The
// blank choice carries weekday 4 as well and still moves on a Tuesday, so the each-weekday bit
// wins over the weekly one. A last move on 2025-12-22 shows how the kinds differ on 2026-12-22:
// daily compares the year too and moves, each weekday does not and stays.
const RecurCase kRecurCases[] = {
    {"once only in the past stays", 0x00, Date(2026, 12, 1), Date(0, 0, 0), kReminderAnswered, kTuesday, false},
    {"daily from the past moves on", kRecurDaily, Date(2026, 12, 1), Date(2026, 12, 21), kReminderAnswered, kTuesday, true},
    {"daily in the future is not moved back", kRecurDaily, Date(2026, 12, 30), Date(0, 0, 0), kReminderOn, kTuesday, false},
    {"daily already moved today stays answered", kRecurDaily, Date(2026, 12, 22), Date(2026, 12, 22), kReminderAnswered, kTuesday, false},
    {"daily moved on the same day a year ago moves", kRecurDaily, Date(2025, 12, 22), Date(2025, 12, 22), kReminderUnanswered, kTuesday, true},
    {"each weekday on a Tuesday", kRecurWeekday, Date(2026, 12, 1), Date(2026, 12, 21), kReminderOff, kTuesday, true},
    {"each weekday not on a Saturday", kRecurWeekday, Date(2026, 12, 1), Date(2026, 12, 21), kReminderOff, kSaturday, false},
    {"each weekday not on a Sunday", kRecurWeekday, Date(2026, 12, 1), Date(2026, 12, 21), kReminderOff, kSunday, false},
    {"each weekday on a Monday", kRecurWeekday, Date(2026, 12, 1), Date(2026, 12, 21), kReminderOff, kMonday, true},
    {"each weekday on a Friday", kRecurWeekday, Date(2026, 12, 1), Date(2026, 12, 21), kReminderOff, kFriday, true},
    {"each weekday ignores the year of the last move", kRecurWeekday, Date(2025, 12, 22), Date(2025, 12, 22), kReminderAnswered, kTuesday, false},
    {"the blank choice is scheduled as each weekday", kRecurWeekday | kRecurWeekly | 4, Date(2026, 12, 1), Date(0, 0, 0), kReminderOff, kTuesday, true},
    {"weekly on its weekday", kRecurWeekly | 2, Date(2026, 12, 1), Date(2026, 12, 15), kReminderAnswered, kTuesday, true},
    {"weekly not on another weekday", kRecurWeekly | 3, Date(2026, 12, 2), Date(2026, 12, 16), kReminderAnswered, kTuesday, false},
    {"monthly on its day", kRecurMonthly, Date(2026, 11, 22), Date(2026, 11, 22), kReminderAnswered, kTuesday, true},
    {"monthly already moved this month", kRecurMonthly, Date(2026, 12, 22), Date(2026, 12, 22), kReminderAnswered, kTuesday, false},
    {"monthly on the 31st comes in March", kRecurMonthly, Date(2027, 1, 31), Date(2027, 1, 31), kReminderAnswered, kMarch31, true},
    {"monthly on the 31st skips April", kRecurMonthly, Date(2027, 3, 31), Date(2027, 3, 31), kReminderAnswered, kApril30, false},
    {"yearly on 29 February in a leap year", kRecurYearly, Date(2024, 2, 29), Date(2024, 2, 29), kReminderAnswered, kLeapDay, true},
    {"yearly not on another day", kRecurYearly, Date(2025, 12, 23), Date(2025, 12, 23), kReminderAnswered, kTuesday, false},
    {"yearly already moved this year", kRecurYearly, Date(2026, 12, 22), Date(2026, 12, 22), kReminderUnanswered, kTuesday, false},
};

// Reminder 5 stands for any reminder; the others have no recurrence bits and play no part.
TEST(Schedule, RecurrenceKindsMoveOnExactlyOnTheirDays) {
  for (const RecurCase& c : kRecurCases) {
    ReminderBlock r = EmptyTable();
    r.RecurBits[5] = c.recur_bits;
    r.ReminderDate[5] = c.date;
    r.LastRecurDate[5] = c.last;
    r.ReminderStatus[5] = c.status;
    AdvanceRecurrences(r, c.today);
    const StoredDate today = Date(c.today.Year, c.today.Month, c.today.Day);
    // Moving on sets three things together: the date, the day of the last move and the status,
    // which returns to on even from off. A reminder that stays must keep all three, so a half-done
    // move fails either way.
    if (c.moves_on) {
      EXPECT_TRUE(r.ReminderDate[5] == today) << c.what;
      EXPECT_TRUE(r.LastRecurDate[5] == today) << c.what;
      EXPECT_EQ(r.ReminderStatus[5], kReminderOn) << c.what;
    } else {
      EXPECT_TRUE(r.ReminderDate[5] == c.date) << c.what;
      EXPECT_TRUE(r.LastRecurDate[5] == c.last) << c.what;
      EXPECT_EQ(r.ReminderStatus[5], c.status) << c.what;
    }
  }
}

// Reminder 3 at 14:30 comes before reminder 9 at 8:00, which shows that the list follows the
// numbers and not the times.
TEST(Schedule, TheListHoldsTodaysRemindersThatAreOnInNumberOrder) {
  ReminderBlock r = EmptyTable();
  r.ReminderDate[3] = Date(2026, 12, 22);
  // Times are indexed from 0 while dates and flags are indexed from 1, so reminder 3 has its time
  // in record 2. The hour is the high byte and the minute the low one: 0x0E is 14, 0x1E is 30.
  r.TimeRecord[2].AlarmTime.Set(0x0E1E);  // 14:30
  r.SoundFlag[3] = 0;
  r.ReminderDate[9] = Date(2026, 12, 22);
  r.TimeRecord[8].AlarmTime.Set(0x0800);
  r.VisualFlag[9] = 0;
  r.ReminderDate[10] = Date(2026, 12, 22);  // answered already: not listed
  r.ReminderStatus[10] = kReminderAnswered;
  r.ReminderDate[11] = Date(2026, 12, 23);  // tomorrow
  r.ReminderDate[12] = Date(2026, 12, 22);  // a damaged time that reads as the end marker
  r.TimeRecord[11].AlarmTime.Set(kAlarmListEnd);
  AlarmList list{};
  RebuildAlarmList(r, list, kTuesday);
  EXPECT_EQ(list[0].ReminderNumber, 3);
  EXPECT_EQ(list[0].Kinds, kAlarmKindOn | kAlarmKindVisual);
  EXPECT_EQ(list[0].Time.Get(), 0x0E1E);
  EXPECT_EQ(list[1].ReminderNumber, 9);
  EXPECT_EQ(list[1].Kinds, kAlarmKindOn | kAlarmKindSound);
  // The list must read as finished after two entries, whatever becomes of reminder 12's time.
  EXPECT_EQ(list[2].Time.Get(), kAlarmListEnd);
}

// With every reminder due the list is full, and the end marker needs one more slot behind the last
// entry.
TEST(Schedule, SixteenDueRemindersKeepTheEndMarkerAndARebuildLeavesNoOldEntries) {
  ReminderBlock r = EmptyTable();
  for (int n = 1; n <= kReminderCount; ++n) {
    r.ReminderDate[n] = Date(2026, 12, 22);
    // Times run from 9:01 for reminder 1 to 9:16 for reminder 16, each one different.
    r.TimeRecord[n - 1].AlarmTime.Set(static_cast<uint16_t>(0x0900 + n));
  }
  AlarmList list{};
  RebuildAlarmList(r, list, kTuesday);
  for (int i = 0; i < kReminderCount; ++i) EXPECT_EQ(list[i].ReminderNumber, i + 1);
  EXPECT_EQ(list[kReminderCount].Time.Get(), kAlarmListEnd);

  // The same list is used again, still full from the first build. Each slot behind the one
  // remaining entry must now hold the end marker, not just the next one.
  for (int n = 2; n <= kReminderCount; ++n) r.ReminderStatus[n] = kReminderOff;
  RebuildAlarmList(r, list, kTuesday);
  EXPECT_EQ(list[0].ReminderNumber, 1);
  for (int i = 1; i <= kReminderCount; ++i) EXPECT_EQ(list[i].Time.Get(), kAlarmListEnd) << i;
}

// The padding gives all texts one width, so that a shorter one written over a longer one leaves
// none of its characters behind.
TEST(Schedule, StatusTextsAreElevenCharacters) {
  EXPECT_EQ(ReminderStatusText(kReminderOn), " On        ");
  EXPECT_EQ(ReminderStatusText(kReminderOff), "Off        ");
  EXPECT_EQ(ReminderStatusText(kReminderAnswered), "Answered.  ");
  EXPECT_EQ(ReminderStatusText(kReminderUnanswered), "Unanswered!");
  EXPECT_EQ(ReminderStatusText(3), "Unanswered!");
}

}  // namespace
}  // namespace qel
