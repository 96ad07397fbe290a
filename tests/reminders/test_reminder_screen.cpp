// The reminder screen on a scripted shell (2026-12-22, a Tuesday, 09:01): the window, its
// fields, the closing prompt, and what closing does to the alarm list and the save state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "reminders/reminder_screen.h"
#include "tests/keys/keys_fixture.h"

namespace qel {
namespace {

using keystest::ScreenChars;
using shelltest::ShellOptions;
using shelltest::ShellRun;
using testkit::AttrAt;

// Each key word holds the scan code in its high byte and the ASCII code in its low one, so Escape
// is 0x01 with 0x1B, while function and arrow keys have a low byte of 0.
constexpr uint16_t kF7 = 0x4100, kF6 = 0x4000, kEsc = 0x011B, kEnter = 0x1C0D;
constexpr uint16_t kLeft = 0x4B00, kRight = 0x4D00, kUp = 0x4800, kDown = 0x5000;
constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900, kPgDn = 0x5100;
constexpr uint16_t kAltR = 0x1300;

// Searches row by row, so text that runs on from one row into the next isn't found.
bool ScreenShows(ShellRun& s, const std::string& text) {
  for (int row = 0; row < kScreenRows; ++row) {
    if (ScreenChars(s, row).find(text) != std::string::npos) return true;
  }
  return false;
}

// `n` counts from 1. The message and time records are indexed by `n - 1`, but the status, flag and
// date arrays by `n` itself. The padding spaces are part of the result.
std::string StoredMessage(ShellRun& s, int n) {
  return {reinterpret_cast<const char*>(s.data().Image.ReminderData.MessageRecord[n - 1].Text), kMessageChars};
}

// Sets only the date and leaves the weekday in RecurBits alone. It changes the options, so it must
// run before the ShellRun is built from them.
void SetDate(ShellOptions& o, int n, uint16_t year, uint8_t month, uint8_t day) {
  o.image.ReminderData.ReminderDate[n].Year.Set(year);
  o.image.ReminderData.ReminderDate[n].Month = month;
  o.image.ReminderData.ReminderDate[n].Day = day;
}

TEST(ReminderScreen, OpensOverTheScreenAndEscapeAtOnceRestoresIt) {
  ShellRun s;
  s.ToPrompt();
  s.RunLine("echo before");
  const std::string row2 = ScreenChars(s, 2), row14 = ScreenChars(s, 14);
  const uint8_t flags = s.data().Image.SaveFlags;
  s.Keys({kF7});
  EXPECT_EQ(ScreenChars(s, 1, 16, 3), "\xC9\xCD\xCD");
  EXPECT_EQ(AttrAt(s.m(), 1, 16), 0x74);
  EXPECT_EQ(ScreenChars(s, 3, 22, 18), "Set present time :");
  EXPECT_EQ(ScreenChars(s, 3, 40, 15), "  9:01 am      ");
  EXPECT_EQ(ScreenChars(s, 4, 33, 30), "Tuesday, December 22, 2026    ");
  EXPECT_EQ(ScreenChars(s, 6, 28, 12), "Reminder # :");
  EXPECT_EQ(AttrAt(s.m(), 6, 17), 0x74);  // "Reminder #" is current
  EXPECT_EQ(AttrAt(s.m(), 7, 40), 0x00);  // no value shows yet
  EXPECT_EQ(ScreenChars(s, 14, 20, 1), "\"");
  EXPECT_EQ(ScreenChars(s, 16, 20, 19), "HOME :start entries");
  EXPECT_EQ(AttrAt(s.m(), 16, 20), 0x0A);
  s.Keys({kEsc});
  EXPECT_EQ(ScreenChars(s, 2), row2);
  EXPECT_EQ(ScreenChars(s, 14), row14);
  EXPECT_EQ(s.data().Image.SaveFlags, flags);
  EXPECT_FALSE(s.data().Exec.ReminderScreenUp);
}

TEST(ReminderScreen, StatusChangeAsksToSaveAndMarksTheRemindersChanged) {
  ShellRun s;
  s.ToPrompt();
  // Settles first, so that the flags are not read while work from start-up is still pending.
  const uint8_t flags = [&] { s.Settle(); return s.data().Image.SaveFlags; }();
  s.Keys({kF7, kHome});
  EXPECT_EQ(ScreenChars(s, 6, 41, 2), "1 ");
  EXPECT_EQ(AttrAt(s.m(), 6, 41), 0x04);
  EXPECT_EQ(ScreenChars(s, 6, 45, 11), " On        ");
  // Left from 1 wraps round to 16; the two Rights below then go 16, 1, 2.
  s.Keys({kLeft});
  EXPECT_EQ(ScreenChars(s, 6, 41, 2), "16");
  s.Keys({kRight, kRight});
  EXPECT_EQ(ScreenChars(s, 6, 41, 2), "2 ");
  // Enter passes from the number to the status, and Right switches it from On to Off.
  s.Keys({kEnter, kRight});
  EXPECT_EQ(ScreenChars(s, 6, 45, 11), "Off        ");
  EXPECT_EQ(AttrAt(s.m(), 6, 45), 0x04);
  s.Keys({kEsc});
  EXPECT_EQ(ScreenChars(s, 6, 27, 27), " To save changes - Type F6 ");
  EXPECT_EQ(AttrAt(s.m(), 6, 27), 0x47);
  s.Keys({kEsc});
  EXPECT_EQ(s.data().Image.ReminderData.ReminderStatus[2], 0);
  // Just these two bits are cleared, even though the screen was closed without saving; the other
  // flags must stand as before.
  EXPECT_EQ(s.data().Image.SaveFlags, flags & ~(kRemindersSavedBit | kFileOpenedBit));
  EXPECT_EQ(s.data().Reminders.CurrentReminder, 2);  // kept for the next opening
}

TEST(ReminderScreen, VisualCannotBeSwitchedOffWhileSoundIsOff) {
  ShellOptions o = shelltest::Shipped();
  o.image.ReminderData.SoundFlag[1] = 0;
  ShellRun s(o);
  s.ToPrompt();
  // Right enters a field, the next Right changes it.
  s.Keys({kF7, kHome, kDown, kRight, kRight, kDown, kRight, kRight});
  // The Right on the visual field was refused because sound was still off at that moment.
  EXPECT_EQ(s.data().Image.ReminderData.VisualFlag[1], 1);
  EXPECT_EQ(s.data().Image.ReminderData.SoundFlag[1], 1);  // sound may come on
  s.Keys({kUp, kRight, kRight});
  EXPECT_EQ(s.data().Image.ReminderData.VisualFlag[1], 0);  // now visual may go
  s.Keys({kEsc, kEsc});
}

TEST(ReminderScreen, BrowsingWithoutEditingChangesNothing) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF7, kDown, kRight, kRight});  // "Visual Status" while editing is not enabled
  EXPECT_EQ(s.data().Image.ReminderData.VisualFlag[1], 1);
  s.Keys({kEsc});  // leaves the field
  s.Keys({kEsc});  // closes: no prompt
  EXPECT_FALSE(s.data().Exec.ReminderScreenUp);
}

TEST(ReminderScreen, MessagesAreCentredAndOneCharacterKeepsTheOldOne) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF7, kHome, kEnd, kRight});
  s.Type("abc");
  s.Keys({kDown});
  // Three characters in 40 leave 37 spaces: 18 go before the text and the odd one after it, making
  // 19.
  EXPECT_EQ(StoredMessage(s, 1), std::string(18, ' ') + "abc" + std::string(19, ' '));
  EXPECT_EQ(ScreenChars(s, 14, 21, 40), StoredMessage(s, 1));
  s.Keys({kUp, kRight});
  s.Type("x");
  s.Keys({kDown});
  // Leaving the field with a single character typed puts the old message back.
  EXPECT_EQ(StoredMessage(s, 1), std::string(18, ' ') + "abc" + std::string(19, ' '));
  s.Keys({kEsc, kEsc});
}

TEST(ReminderScreen, EachWeekdayTurnsTheReminderOffUntilTheScheduleArmsItToday) {
  ShellOptions o = shelltest::Shipped();
  // 1 December 2026 is a Tuesday in the past, so the reminder can only be armed today if closing
  // moves its date.
  SetDate(o, 1, 2026, 12, 1);
  ShellRun s(o);
  s.ToPrompt();
  s.Keys({kF7, kHome, kDown, kDown, kDown, kRight, kRight, kRight});
  EXPECT_EQ(ScreenChars(s, 9, 41, 20), "Each weekday        ");
  s.Keys({kDown});
  // Leaving the field with the new kind switches the status off, and it stays off until the list
  // is rebuilt.
  EXPECT_EQ(s.data().Image.ReminderData.ReminderStatus[1], 0);
  s.Keys({kEsc, kEsc});
  // Closing rebuilds the list: on a Tuesday the reminder moves on to today and is armed.
  const ReminderBlock& r = s.data().Image.ReminderData;
  EXPECT_EQ(r.ReminderStatus[1], 1);
  EXPECT_EQ(r.ReminderDate[1].Day, 22);
  EXPECT_EQ(s.data().Background.DayAlarmList[0].ReminderNumber, 1);
}

TEST(ReminderScreen, ADateOfThe31stMovedToFebruaryTakesItsLastDayAndTodayComesBack) {
  ShellOptions o = shelltest::Shipped();
  SetDate(o, 1, 2027, 1, 31);
  ShellRun s(o);
  s.ToPrompt();
  s.Keys({kF7, kHome, kPgDn, kRight});
  EXPECT_EQ(ScreenChars(s, 12, 41, 9), "February ");
  EXPECT_EQ(ScreenChars(s, 12, 34, 6), "      ");  // the label is hidden while the date is edited
  s.Keys({kEnter});
  EXPECT_EQ(ScreenChars(s, 12, 50, 4), "28, ");
  s.Keys({kEnter, kEnter});
  const ReminderBlock& r = s.data().Image.ReminderData;
  EXPECT_EQ(r.ReminderDate[1].Month, 2);
  EXPECT_EQ(r.ReminderDate[1].Day, 28);
  EXPECT_EQ(r.RecurBits[1] & 7, 0);  // 28 February 2027 is a Sunday
  EXPECT_EQ(ScreenChars(s, 11, 41, 12), "Sunday      ");
  EXPECT_EQ(ScreenChars(s, 12, 41, 22), "February 28, 2027     ");
  s.Keys({kDown});  // Enter on the year began the date again; Down leaves it
  EXPECT_EQ(ScreenChars(s, 12, 34, 6), "Date :");  // the label is back once the date is done
  s.Keys({kEsc, kEsc});
  const dos::Date today = dos::GetDate(s.m());
  EXPECT_EQ(today.year, 2026);
  EXPECT_EQ(today.day, 22);
}

TEST(ReminderScreen, AnEmptyDateStartsAsTodayAndATimeIsSetByItsColumns) {
  ShellRun s;
  s.ToPrompt();
  // PgDn goes straight to the date; the three Enters accept month, day and year as offered.
  s.Keys({kF7, kHome, kPgDn, kEnter, kEnter, kEnter});
  EXPECT_EQ(s.data().Image.ReminderData.ReminderDate[1].Day, 22);
  s.Keys({kPgUp});
  // Hour " 1", then Right to " 2"; minutes 3 and 0; am/pm from "pm" to "am".
  s.Keys({kRight, kEnter, kRight, kRight, kRight, kEnter, kEnter, kRight, kDown});
  const StoredTime& t = s.data().Image.ReminderData.TimeRecord[0];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Digits), 4), " 230");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.AmPm), 2), "am");
  // Hour in the high byte, on the 24-hour clock, and minute in the low one: 2 and 30 (0x1E).
  EXPECT_EQ(t.AlarmTime.Get(), 0x021E);
  EXPECT_EQ(ScreenChars(s, 10, 41, 8), " 2:30 am");
  s.Keys({kEsc, kEsc});
  EXPECT_EQ(s.data().Background.DayAlarmList[0].ReminderNumber, 1);
  // 2:30 is already past at 9:01, yet the fresh entry carries its own time and isn't marked spent
  // here.
  EXPECT_EQ(s.data().Background.DayAlarmList[0].Time.Get(), 0x021E);
}

TEST(ReminderScreen, AltRSwitchesAlarmsOffAndOn) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kAltR});
  s.Settle();
  EXPECT_TRUE(s.data().Background.AlarmsOff);
  EXPECT_TRUE(ScreenShows(s, "               ALARMS OFF !!"));
  s.Keys({kAltR});
  s.Settle();
  EXPECT_FALSE(s.data().Background.AlarmsOff);
  EXPECT_TRUE(ScreenShows(s, "  ALARMS RESTORED."));
}

// "Set present time" applied at the full hour: the clock and tones are brought up to date,
// so the hour chime sounds.
TEST(ReminderScreen, SettingThePresentTimeToTheHourSoundsTheChime) {
  ShellRun s;
  s.ToPrompt();
  ASSERT_NE(s.data().Image.SaveFlags & kTonesOnBit, 0);
  const size_t tones_before = s.host().Tones().size();
  // 9:01 am: up to the present time, into its columns; minutes 1 -> 0; am/pm applies.
  s.Keys({kF7, kUp, kUp, kRight, kEnter, kEnter, kLeft, kEnter, kEnter});
  s.run().Advance(3'000'000'000);
  EXPECT_EQ(ScreenChars(s, 3, 40, 8), "  9:00 a");
  EXPECT_GT(s.host().Tones().size(), tones_before);
  s.Keys({kEsc, kEsc});
}

}  // namespace
}  // namespace qel
