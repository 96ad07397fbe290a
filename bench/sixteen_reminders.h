// Sixteen reminders in use, as a busy user keeps them: every one On, with sound or only the
// visual alarm, of every recurrence kind, dated to fire one after another from an hour after
// `now` (the next day for those that would pass midnight), so that none fires while a
// measurement runs.
#pragma once
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "state/settings_image.h"
#include "reminders/fields.h"
#include "reminders/schedule.h"

namespace qel::bench {

inline void FillSixteenReminders(ReminderBlock& r, std::time_t now) {
  for (int n = 1; n <= kReminderCount; ++n) {
    std::time_t at = now + 3600 + 60 * n;
    std::tm t{};
    localtime_r(&at, &t);
    r.ReminderStatus[n] = kReminderOn;
    r.SoundFlag[n] = n % 3 != 0;
    r.VisualFlag[n] = 1;
    r.ReminderDate[n].Year.Set(static_cast<uint16_t>(t.tm_year + 1900));
    r.ReminderDate[n].Month = static_cast<uint8_t>(t.tm_mon + 1);
    r.ReminderDate[n].Day = static_cast<uint8_t>(t.tm_mday);
    r.LastRecurDate[n] = StoredDate{};
    const RecurChoice& kind = kRecurChoiceTable[(n - 1) % 6];  // never the blank seventh choice
    r.RecurKind[n] = static_cast<uint8_t>((n - 1) % 6);
    r.RecurBits[n] = static_cast<uint8_t>(kind.Bits | t.tm_wday);
    r.TimeRecord[n - 1] = StoredTimeOf(static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min));
    StoredMessage& m = r.MessageRecord[n - 1];
    m.Count.Set(kMessageChars);
    char text[kMessageChars + 1];
    std::snprintf(text, sizeof text, "%11s%-29s", "", ("Reminder number " + std::to_string(n)).c_str());
    std::memcpy(m.Text, text, kMessageChars);
  }
}

}  // namespace qel::bench
