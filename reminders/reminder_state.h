// The reminders' part of the shell's data: the day's working alarm list, the alarm switch,
// and the reminder screen's current reminder and line, the flags of an editing session and
// the screen under its window.
#pragma once
#include <array>
#include <cstdint>

#include "reminders/schedule.h"

namespace qel {

// The lines of the window, in the order Up and Down visit them.
enum class ReminderLine : uint8_t {
  PresentTime, SetDate, Number, Visual, Sound, Recurring, Time, DayOfWeek, Date, Message,
};
inline constexpr int kReminderLines = 10;

inline constexpr int kReminderWindowRows = 22, kReminderWindowCols = 50;

struct ReminderState {
  AlarmList Alarms{};        // today's alarms; the stored 64 bytes are only its image
  uint8_t AlarmsOff = 0;     // Alt-R: no alarm and no pop-up until switched on again
  uint8_t EditEnabled = 0;
  uint8_t ReminderDataChanged = 0;
  uint8_t CurrentReminder = 1;
  ReminderLine CurrentLine = ReminderLine::Number;
  uint16_t LastFieldKey = 0;
  uint8_t AbortConfirmed = 0;
  std::array<uint8_t, kReminderWindowRows * kReminderWindowCols * 2> WindowSave{};
};

}  // namespace qel
