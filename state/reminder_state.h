// The reminders' part of the shell's data: the reminder screen's current reminder and line,
// the flags of an editing session and the screen under its window; what an alarm covers on
// the top row, and the unanswered mark. (The day's alarm list and the alarm switch belong to
// the background work.)
#pragma once
#include <array>
#include <cstdint>

#include "state/settings_image.h"
#include "platform/types.h"

namespace qel {

// A day of the calendar, and the status and recurrence bits of a stored reminder.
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

// The lines of the window, in the order Up and Down visit them.
enum class ReminderLine : uint8_t {
  PresentTime, SetDate, Number, Visual, Sound, Recurring, Time, DayOfWeek, Date, Message,
};
inline constexpr int kReminderLines = 10;

inline constexpr int kReminderWindowRows = 22, kReminderWindowCols = 50;

struct ReminderState {
  bool EditEnabled = false;
  bool ReminderDataChanged = false;
  uint8_t CurrentReminder = 1;
  ReminderLine CurrentLine = ReminderLine::Number;
  uint16_t LastFieldKey = 0;
  bool AbortConfirmed = false;
  std::array<uint8_t, CellBytes(kReminderWindowRows * kReminderWindowCols)> WindowSave{};

  // A visual alarm: the 40 cells of row 0 it covers, and the cursor it found.
  std::array<uint8_t, CellBytes(kMessageChars)> VisualSave{};
  ScreenPos VisualCursor;
  uint16_t VisualCursorShape = 0;
  // The unanswered mark at the top right, and the cell it covers.
  bool MarkShown = false;
  uint8_t MarkCovers = ' ';
  Attribute MarkCoversAttr = 0x07;
};

}  // namespace qel
