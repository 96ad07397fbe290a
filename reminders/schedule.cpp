// Recurrences and the day's alarm list.
#include "reminders/schedule.h"

namespace qel {
namespace {

// Ordered for the switch in ReminderStatusText, not by status value: kReminderOn is 1, but its
// text is entry 0.
constexpr std::array<std::string_view, 4> kStatusTexts{
    " On        ", "Off        ", "Answered.  ", "Unanswered!"};

// Dates compare by year first, then by month * 256 + day.
int CompareDates(const StoredDate& date, const CalendarDay& day) {
  if (date.Year.Get() != day.Year) return date.Year.Get() < day.Year ? -1 : 1;
  const int a = date.Month * 256 + date.Day;
  const int b = day.Month * 256 + day.Day;
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool SameMonthAndDay(const StoredDate& date, const CalendarDay& day) {
  return date.Month == day.Month && date.Day == day.Day;
}

// A time of day the clock can reach; a damaged record's time (which might read as one of the
// list's markers) never is.
bool IsTimeOfDay(uint16_t time) { return (time >> 8) < 24 && (time & 0xFF) < 60; }

bool IsWorkday(const CalendarDay& day) { return day.Weekday >= 1 && day.Weekday <= 5; }

// Whether a reminder with this first recurrence bit moves on today.
bool DueToMoveOn(uint8_t bit, uint8_t recur_bits, const StoredDate& date, const StoredDate& last,
                 const CalendarDay& today) {
  switch (bit) {
    case kRecurDaily:
      return CompareDates(last, today) != 0;
    case kRecurWeekday:
      return IsWorkday(today) && !SameMonthAndDay(last, today);
    case kRecurWeekly:
      // The low three bits hold the weekday, so 0x23 comes due on Wednesdays (3), once per date.
      return today.Weekday == (recur_bits & kRecurWeekdayOfDate) && !SameMonthAndDay(last, today);
    case kRecurMonthly:
      // A reminder dated the 31st waits through shorter months and keeps its 31, since the date
      // changes only on a matching day.
      return today.Day == date.Day && last.Month != today.Month;
    case kRecurYearly:
      return SameMonthAndDay(date, today) && last.Year.Get() != today.Year;
    default:
      return false;
  }
}

// The lowest set bit wins, so the blank choice's 0x30 counts as kRecurWeekday. Starting at 0x08
// passes over the weekday in bits 0 to 2, and shifting 0x80 leaves 0 in the byte, which ends the
// loop.
uint8_t FirstRecurrenceBit(uint8_t recur_bits) {
  for (uint8_t bit = kRecurDaily; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
    if (recur_bits & bit) return bit;
  }
  return 0;
}

void SetToday(StoredDate& date, const CalendarDay& today) {
  date.Year.Set(today.Year);
  date.Month = today.Month;
  date.Day = today.Day;
}

}  // namespace

std::string_view ReminderStatusText(uint8_t status) {
  switch (status) {
    case kReminderOn: return kStatusTexts[0];
    case kReminderOff: return kStatusTexts[1];
    case kReminderAnswered: return kStatusTexts[2];
    default: return kStatusTexts[3];
  }
}

void AdvanceRecurrences(ReminderBlock& r, const CalendarDay& today) {
  for (int n = 1; n <= kReminderCount; ++n) {
    StoredDate& date = r.ReminderDate[n];
    // A recurrence does not begin before its first date.
    if (CompareDates(date, today) > 0) continue;
    const uint8_t bit = FirstRecurrenceBit(r.RecurBits[n]);
    if (bit == 0) continue;
    if (!DueToMoveOn(bit, r.RecurBits[n], date, r.LastRecurDate[n], today)) continue;
    SetToday(date, today);
    // With the last recurrence set to today, DueToMoveOn answers false until the day changes, so a
    // second rebuild today does not turn an answered reminder On again.
    SetToday(r.LastRecurDate[n], today);
    r.ReminderStatus[n] = kReminderOn;
  }
}

void RebuildAlarmList(ReminderBlock& r, AlarmList& list, const CalendarDay& today) {
  // Must come first: the selection below reads the date and status that this sets.
  AdvanceRecurrences(r, today);
  // Every entry starts as an end marker and at most kReminderCount are overwritten, so a scan
  // meets one even when the list is full.
  for (AlarmEntry& e : list) {
    e.ReminderNumber = 0;
    e.Kinds = 0;
    e.Time.Set(kAlarmListEnd);
  }
  int used = 0;
  for (int n = 1; n <= kReminderCount; ++n) {
    if (r.ReminderStatus[n] != kReminderOn || CompareDates(r.ReminderDate[n], today) != 0) continue;
    // TimeRecord counts from 0, the other reminder arrays from 1.
    if (!IsTimeOfDay(r.TimeRecord[n - 1].AlarmTime.Get())) continue;
    AlarmEntry& e = list[used++];
    e.ReminderNumber = static_cast<uint8_t>(n);
    e.Kinds = static_cast<uint8_t>(kAlarmKindOn | (r.VisualFlag[n] ? kAlarmKindVisual : 0) |
                                   (r.SoundFlag[n] ? kAlarmKindSound : 0));
    e.Time = r.TimeRecord[n - 1].AlarmTime;
  }
}

}  // namespace qel
