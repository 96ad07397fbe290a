// Whatever reminder bytes an image holds, the schedule and the day's list must never crash or
// loop, must list only reminders 1 to 16 that are On and dated today, and must always end the
// list; the calendar of the date fields must always hand back a date DOS accepts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "state/settings_image.h"
#include "reminders/date_fields.h"
#include "reminders/schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qel::ReminderBlock r{};
  constexpr size_t kDay = 6;
  if (size < kDay) return 0;
  const uint16_t year = static_cast<uint16_t>(qel::kFirstDosYear + (data[0] | data[1] << 8) % 120);
  const uint8_t month = static_cast<uint8_t>(1 + data[2] % 12);
  const uint8_t day = static_cast<uint8_t>(1 + data[3] % qel::DaysInMonth(year, month));
  const qel::CalendarDay today = qel::CalendarDayOf({year, month, day});
  std::memcpy(&r, data + kDay, std::min(size - kDay, sizeof r));

  qel::AlarmList list{};
  qel::RebuildAlarmList(r, list, today);
  bool ended = false;
  for (const qel::AlarmEntry& e : list) {
    if (e.Time.Get() == qel::kAlarmListEnd) {
      ended = true;
      continue;
    }
    if (ended) std::abort();  // an entry behind the end marker
    const int n = e.ReminderNumber;
    if (n < 1 || n > qel::kReminderCount || r.ReminderStatus[n] != qel::kReminderOn) std::abort();
    if (r.ReminderDate[n].Year.Get() != year || r.ReminderDate[n].Month != month || r.ReminderDate[n].Day != day) std::abort();
  }
  if (!ended) std::abort();

  for (int n = 1; n <= qel::kReminderCount; ++n) {
    const qel::StoredDate& s = r.ReminderDate[n];
    const qel::EditDate start = qel::StartingReminderDate(s, today);
    for (bool down : {false, true}) {
      const qel::EditDate checked = qel::CheckDate(start, today, qel::DateMode::Reminder, down);
      if (!qel::DosAcceptsDate(checked)) std::abort();
      const qel::EditDate system = qel::CheckDate({s.Year.Get(), s.Month, s.Day}, today, qel::DateMode::System, down);
      if (!qel::DosAcceptsDate(system)) std::abort();
    }
    (void)qel::AlarmTimeOf(r.TimeRecord[n - 1]);
    (void)qel::ReminderStatusText(r.ReminderStatus[n]);
  }
  return 0;
}
