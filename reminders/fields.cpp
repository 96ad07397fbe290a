// Time and date fields. A time is four spinning columns over an eight-byte buffer laid out as
// a time record; a date is month, day and year columns checked after every step.
#include "reminders/fields.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "background/clock.h"
#include "console/console.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "reminders/date_fields.h"
#include "reminders/window_cells.h"

namespace qel {

// Enter, Left and Right are absent because the field loops handle them themselves, so a loop has
// to test them separately from this call.
bool field_key::LeavesField(uint16_t key) {
  return key == kUp || key == kDown || key == kHome || key == kPgUp || key == kEnd || key == kPgDn ||
         key == kEsc;
}

namespace {

using namespace field_key;

// Each value in a list has the same width, since SpinColumn copies and compares as many bytes as
// the first value has; hence the blank before a single digit.
constexpr std::array<std::string_view, 12> kHours{" 1", " 2", " 3", " 4", " 5", " 6",
                                                  " 7", " 8", " 9", "10", "11", "12"};
constexpr std::array<std::string_view, 6> kMinuteTens{"0", "1", "2", "3", "4", "5"};
constexpr std::array<std::string_view, 10> kMinuteUnits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr std::array<std::string_view, 2> kAmPm{"pm", "am"};

// One spinning column: where it shows, and the values it steps through.
struct SpinList {
  int column;
  // Hours take bytes 0 and 1, the minute digits bytes 2 and 3, am/pm bytes 4 and 5. The screen
  // columns skip 43 and 46, where the colon and the blank stand.
  int buffer_offset;  // in the eight-byte time buffer
  std::span<const std::string_view> values;
};
constexpr std::array<SpinList, 4> kTimeColumns{{
    {41, 0, kHours},
    {44, 2, kMinuteTens},
    {45, 3, kMinuteUnits},
    {47, 4, kAmPm},
}};

constexpr int kDateClearCells = 30;
constexpr uint32_t kSetTimePausePasses = 32'768;  // empty loop passes after the time is set
constexpr int kWeekdayCells = 12, kDateCells = 24;
constexpr int kNoTimeCells = 8;

std::string_view Text(const uint8_t* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }

void NoteChange(DataBlock& d) { d.Reminders.ReminderDataChanged = true; }

// Runs one column: Left and Right step its value, Enter and the leaving keys end it.
uint16_t SpinColumn(Machine& m, DataBlock& d, int row, const SpinList& list, uint8_t* buffer) {
  uint8_t* value = buffer + list.buffer_offset;
  const size_t width = list.values[0].size();
  // Text that matches no value starts at the first one, so the hour "00" of a time never set
  // becomes " 1".
  size_t index = 0;
  for (size_t i = 0; i < list.values.size(); ++i) {
    if (list.values[i] == Text(value, width)) index = i;
  }
  for (;;) {
    // The buffer is brought up to date before each key is read, so it already holds the shown
    // value whichever key ends the column.
    std::memcpy(value, list.values[index].data(), width);
    window::Put(m, d.Console, row, list.column, list.values[index], window::kEditing);
    const uint16_t key = ReadFieldKey(m, d);
    if (key == kLeft || key == kRight) {
      const size_t n = list.values.size();
      // Adding n before subtracting keeps the unsigned index from going below zero: from " 1",
      // Left gives (0 + 12 - 1) % 12 = 11, which is "12".
      index = key == kLeft ? (index + n - 1) % n : (index + 1) % n;
      NoteChange(d);
    } else if (key == kEnter || LeavesField(key)) {
      window::Put(m, d.Console, row, list.column, list.values[index], window::kText);
      return key;
    }
  }
}

// The columns in turn; Enter on am/pm applies the time and starts again at the hour.
template <typename Apply>
uint16_t TimeColumns(Machine& m, DataBlock& d, int row, StoredTime& buffer, Apply apply) {
  auto* bytes = reinterpret_cast<uint8_t*>(&buffer);
  for (size_t column = 0;;) {
    const uint16_t key = SpinColumn(m, d, row, kTimeColumns[column], bytes);
    // Any leaving key applies the time, Esc included, so there is no way out that drops the steps
    // made. Enter never leaves a time field.
    if (key != kEnter) {
      apply();
      return key;
    }
    if (++column == kTimeColumns.size()) {
      apply();
      column = 0;
    }
  }
}

CalendarDay Today(Machine& m) {
  const dos::Date t = dos::GetDate(m);
  return {t.year, t.month, t.day, t.day_of_week};
}

void SetDosDate(Machine& m, const EditDate& e) { dos::SetDate(m, e.Year, e.Month, e.Day); }

// Where the columns of a date being edited stand on its line.
struct DateColumns {
  int month, day, year;
};
// The columns move with the lengths of the texts. For March 5, "March " is 6 cells and "5, " is 3,
// so the month stands at 41, the day at 47 and the year at 50. The index (3 + 11) % 12 = 2 picks
// March.
DateColumns ColumnsOf(const EditDate& e) {
  const int month = kValueColumn;
  const int day = month + static_cast<int>(kMonthNames[(e.Month + 11) % 12].size());
  const int year = day + static_cast<int>(DayText(e.Day).size());
  return {month, day, year};
}

enum class DateColumn { Month, Day, Year };

void ShowDateBeingEdited(Machine& m, DataBlock& d, int row, const EditDate& e, DateColumn active) {
  const DateColumns at = ColumnsOf(e);
  auto attr = [&](DateColumn col) { return col == active ? window::kEditing : window::kText; };
  // Clearing comes first because a shorter month or day would leave cells of the old text behind.
  // On a reminder's date line this also wipes the label at column 34, which ReminderDateField puts
  // back.
  window::Put(m, d.Console, row, kSystemDateColumn, std::string(kDateClearCells, ' '), window::kText);
  window::Put(m, d.Console, row, at.month, kMonthNames[(e.Month + 11) % 12], attr(DateColumn::Month));
  window::Put(m, d.Console, row, at.day, DayText(e.Day), attr(DateColumn::Day));
  window::Put(m, d.Console, row, at.year, std::to_string(e.Year), attr(DateColumn::Year));
}

void ShowWeekday(Machine& m, DataBlock& d, const EditDate& e) {
  window::Put(m, d.Console, kDayOfWeekRow, kValueColumn, ReminderWeekdayText(e), window::kText);
}

// The date as the editing checks leave it; a reminder takes it, with its weekday, at once.
EditDate Accept(Machine& m, DataBlock& d, EditDate e, const CalendarDay& today, DateMode mode,
                bool year_stepped_down, int n) {
  // The slot n is used only in reminder mode; the system date passes 0. The DOS date is set in
  // both modes, so ReminderDateField has to restore it when the editing is over.
  e = CheckDate(e, today, mode, year_stepped_down);
  SetDosDate(m, e);
  if (mode == DateMode::Reminder) {
    ReminderBlock& r = d.Image.ReminderData;
    r.ReminderDate[n].Year.Set(e.Year);
    r.ReminderDate[n].Month = e.Month;
    r.ReminderDate[n].Day = e.Day;
    // Only the weekday part is replaced and the recurrence bits stay; RecurringField does the
    // opposite when it stores a choice.
    r.RecurBits[n] = static_cast<uint8_t>((r.RecurBits[n] & kRecurMask) | WeekdayOf(e));
    ShowWeekday(m, d, e);
  }
  return e;
}

// The three columns in turn; any leaving key, or Enter on the year, ends the field.
uint16_t DateColumns3(Machine& m, DataBlock& d, int row, EditDate& e, const CalendarDay& today,
                      DateMode mode, int n) {
  DateColumn column = DateColumn::Month;
  for (;;) {
    ShowDateBeingEdited(m, d, row, e, column);
    const uint16_t key = ReadFieldKey(m, d);
    // Returns without checking the date, which may still have a day the month lacks; both callers
    // run Accept once more after this.
    if (LeavesField(key)) return key;
    if (key == kEnter) {
      if (column == DateColumn::Year) return key;
      column = column == DateColumn::Month ? DateColumn::Day : DateColumn::Year;
      // Month steps are not checked, so January 31 can become February 31 on the screen. Entering
      // the day column takes such a day down before the date is accepted.
      if (column == DateColumn::Day) e = Accept(m, d, ClampDayDown(e), today, mode, false, n);
      continue;
    }
    if (key != kLeft && key != kRight) continue;
    NoteChange(d);
    const bool left = key == kLeft;
    switch (column) {
      case DateColumn::Month:
        e.Month = left ? (e.Month <= 1 ? 12 : e.Month - 1) : (e.Month >= 12 ? 1 : e.Month + 1);
        break;
      case DateColumn::Day:
        e = Accept(m, d, left ? StepDayDown(e) : StepDayUp(e), today, mode, false, n);
        break;
      case DateColumn::Year:
        e.Year = static_cast<uint16_t>(left ? e.Year - 1 : e.Year + 1);
        // Passing `left` makes a reminder's year wrap: with today in 2024, Left from 2024 gives a
        // past date, which CheckDate sends to 2099.
        e = Accept(m, d, e, today, mode, left, n);
        break;
    }
  }
}

}  // namespace

uint16_t ReadFieldKey(Machine& m, DataBlock& d) {
  HideCursor(m, d.Console);
  return bios::ReadKey(m).word;
}

void ShowPresentTime(Machine& m, DataBlock& d) {
  const dos::Time t = dos::GetTime(m);
  std::array<uint8_t, 2> am_pm{};
  const auto clock = BuildClockText(t.hour, t.minute, am_pm);
  window::Put(m, d.Console, kPresentTimeRow, kClockColumn, Text(clock.data(), clock.size()), window::kText);
}

StoredTime StoredTimeOf(uint8_t hour, uint8_t minute) {
  std::array<uint8_t, 2> am_pm{};
  const auto clock = BuildClockText(hour, minute, am_pm);
  StoredTime t{};
  // The hour digits are at 1 and 2 of the clock text and the minutes at 4 and 5. The alarm word
  // comes last because it is worked out from the digits and am/pm just copied.
  std::memcpy(t.Digits, clock.data() + 1, 2);
  std::memcpy(t.Digits + 2, clock.data() + 4, 2);
  std::memcpy(t.AmPm, am_pm.data(), 2);
  t.AlarmTime.Set(AlarmTimeOf(t));
  return t;
}

uint16_t SystemTimeField(Machine& m, DataBlock& d) {
  const dos::Time now = dos::GetTime(m);
  StoredTime buffer = StoredTimeOf(now.hour, now.minute);
  return TimeColumns(m, d, kPresentTimeRow, buffer, [&] {
    // The hour is in the high byte and the minute in the low one: 1:05 pm is 13 * 256 + 5 = 3333,
    // which splits back into 13 and 5.
    const uint16_t time = AlarmTimeOf(buffer);
    dos::SetTime(m, {static_cast<uint8_t>(time >> 8), static_cast<uint8_t>(time & 0xFF), 0, 0});
    // The pause, then the clock and the tones brought up to date (an hour set so chimes).
    m.Spin(kSetTimePausePasses);
    d.Background.ClockCurrent = false;
    UpdateClockAndTones(m, d);
    ShowPresentTime(m, d);
  });
}

uint16_t ReminderTimeField(Machine& m, DataBlock& d, int n) {
  StoredTime& record = d.Image.ReminderData.TimeRecord[n - 1];
  // The columns work on a copy; the reminder's own record changes only when the time is applied.
  StoredTime buffer = record;
  if (buffer.Digits[0] == '0' && buffer.Digits[1] == '0') {
    // The line of a time never set is blank, and the columns draw only their own cells, so this
    // supplies the colon between them.
    window::Put(m, d.Console, kTimeRow, kValueColumn, "00:00", window::kText);
  }
  return TimeColumns(m, d, kTimeRow, buffer, [&] {
    // The alarm word has to follow the new digits before the record is stored, or the two would
    // disagree.
    buffer.AlarmTime.Set(AlarmTimeOf(buffer));
    record = buffer;
  });
}

uint16_t SystemDateField(Machine& m, DataBlock& d) {
  const CalendarDay today = Today(m);
  EditDate e{today.Year, today.Month, today.Day};
  const uint16_t key = DateColumns3(m, d, kSetDateRow, e, today, DateMode::System, 0);
  // Catches a date left from the month column, whose steps are not checked while editing.
  Accept(m, d, e, today, DateMode::System, false, 0);
  ShowSystemDate(m, d);
  return key;
}

uint16_t ReminderDateField(Machine& m, DataBlock& d, int n) {
  // Read before the editing moves the DOS date, since this value is both the lower limit for the
  // reminder and what DOS gets back.
  const CalendarDay today = Today(m);
  EditDate e = StartingReminderDate(d.Image.ReminderData.ReminderDate[n], today);
  const uint16_t key = DateColumns3(m, d, kDateRow, e, today, DateMode::Reminder, n);
  Accept(m, d, e, today, DateMode::Reminder, false, n);
  // Must follow the last Accept, which sets the DOS date to the reminder's.
  SetDosDate(m, {today.Year, today.Month, today.Day});
  ShowReminderDate(m, d, n);
  window::Put(m, d.Console, kDateRow, kDateLabelColumn, kDateLabel, window::kText);  // hidden only while editing
  return key;
}

void ShowSystemDate(Machine& m, DataBlock& d) {
  const CalendarDay today = Today(m);
  window::Put(m, d.Console, kSetDateRow, kSystemDateColumn,
              SystemDateText({today.Year, today.Month, today.Day}), window::kText);
}

void ShowReminderDate(Machine& m, DataBlock& d, int n) {
  const StoredDate& date = d.Image.ReminderData.ReminderDate[n];
  // A zero in any part means no date; the blanks wipe what the reminder shown before left on both
  // lines.
  if (date.Year.Get() == 0 || date.Month == 0 || date.Day == 0) {
    window::Put(m, d.Console, kDateRow, kValueColumn, std::string(kDateCells, ' '), window::kText);
    window::Put(m, d.Console, kDayOfWeekRow, kValueColumn, std::string(kWeekdayCells, ' '), window::kText);
    return;
  }
  const EditDate e{date.Year.Get(), date.Month, date.Day};
  ShowWeekday(m, d, e);
  window::Put(m, d.Console, kDateRow, kValueColumn, ReminderDateText(e), window::kText);
}

void ShowReminderTime(Machine& m, DataBlock& d, int n) {
  const StoredTime& t = d.Image.ReminderData.TimeRecord[n - 1];
  // Hour digits "00" mark a time never set. The eight blanks cover a full text such as "12:30 pm".
  if (t.Digits[0] == '0' && t.Digits[1] == '0') {
    window::Put(m, d.Console, kTimeRow, kValueColumn, std::string(kNoTimeCells, ' '), window::kText);
    return;
  }
  std::string text = std::string(Text(t.Digits, 2)) + ":" + std::string(Text(t.Digits + 2, 2)) + " " +
                     std::string(Text(t.AmPm, 2));
  window::Put(m, d.Console, kTimeRow, kValueColumn, text, window::kText);
}

}  // namespace qel
