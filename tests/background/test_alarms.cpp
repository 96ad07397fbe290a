// Alarms on a scripted shell (2026-12-22, 09:01 at start): a reminder due at 09:02 fires at
// the prompt; its answer, or none, is recorded; the unanswered mark stays until the reminder
// screen closes. And Alt-J, the hotkey's setting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "background/hotkey_setting.h"
#include "tests/keys/keys_fixture.h"

namespace qel {
namespace {

using keystest::ScreenChars;
using shelltest::ShellOptions;
using shelltest::ShellRun;
using testkit::AttrAt;

constexpr uint16_t kF3 = 0x3D00, kF7 = 0x4100, kEsc = 0x011B, kAltJ = 0x2400, kAltH = 0x2300;
constexpr uint64_t kSecond = 1'000'000'000;

// Reminder 2 due today at 09:02 with its message.
ShellOptions DueAt0902(bool visual, bool sound) {
  ShellOptions o = shelltest::Shipped();
  ReminderBlock& r = o.image.ReminderData;
  r.ReminderStatus[2] = 1;
  r.VisualFlag[2] = visual;
  r.SoundFlag[2] = sound;
  r.ReminderDate[2].Year.Set(2026);
  r.ReminderDate[2].Month = 12;
  r.ReminderDate[2].Day = 22;
  std::memcpy(r.TimeRecord[1].Digits, " 902", 4);
  std::memcpy(r.TimeRecord[1].AmPm, "am", 2);
  r.TimeRecord[1].AlarmTime.Set(0x0902);
  const std::string text = "              Call the dentist          ";
  std::memcpy(r.MessageRecord[1].Text, text.data(), kMessageChars);
  return o;
}

// Runs on until the alarm's minute has come and its first work slot has begun.
void ToTheAlarm(ShellRun& s) {
  s.ToPrompt();
  s.run().Advance(66 * kSecond);
}

TEST(Alarms, AnUnansweredSoundAlarmShowsItsMessageThenLeavesTheMark) {
  ShellRun s(DueAt0902(true, true));
  ToTheAlarm(s);
  EXPECT_EQ(ScreenChars(s, 0, 20, 40), "              Call the dentist          ");
  EXPECT_EQ(AttrAt(s.m(), 0, 30), 0xCF);
  ASSERT_EQ(s.host().notifications.size(), 1u);
  EXPECT_NE(s.host().notifications[0].find("Call the dentist"), std::string::npos);
  s.run().Advance(30 * kSecond);
  EXPECT_EQ(s.data().Image.ReminderData.ReminderStatus[2], 4);
  EXPECT_EQ(ScreenChars(s, 0, 20, 40), std::string(40, ' '));
  EXPECT_EQ(ScreenChars(s, 0, 79, 1), "!");
  EXPECT_EQ(AttrAt(s.m(), 0, 79), 0xCF);
  EXPECT_EQ(s.data().Reminders.CurrentReminder, 2);
  EXPECT_EQ(s.data().Background.DayAlarmList[0].Time.Get(), kAlarmSpent);

  // The reminder screen shows that reminder first; closing it takes the mark away.
  s.Keys({kF7, 0x4700});
  EXPECT_EQ(ScreenChars(s, 6, 41, 2), "2 ");
  EXPECT_EQ(ScreenChars(s, 6, 45, 11), "Unanswered!");
  s.Keys({kEsc, kEsc, kEsc});
  EXPECT_EQ(ScreenChars(s, 0, 79, 1), " ");
  EXPECT_FALSE(s.data().Reminders.MarkShown);
}

// A second alarm left unanswered while the mark from the first still shows keeps the cell
// the first one covered: closing the reminder screen puts back what was there before both.
TEST(Alarms, ASecondUnansweredMarkKeepsTheCellTheFirstCovered) {
  ShellOptions o = DueAt0902(true, true);
  ReminderBlock& r = o.image.ReminderData;
  r.ReminderStatus[5] = 1;
  r.VisualFlag[5] = 1;
  r.SoundFlag[5] = 1;
  r.ReminderDate[5] = r.ReminderDate[2];
  std::memcpy(r.TimeRecord[4].Digits, " 903", 4);
  std::memcpy(r.TimeRecord[4].AmPm, "am", 2);
  r.TimeRecord[4].AlarmTime.Set(0x0903);
  r.MessageRecord[4] = r.MessageRecord[1];
  ShellRun s(o);
  s.ToPrompt();
  constexpr uint16_t kMarkCell = CellOffset(0, 79);
  s.m().memory().Write8(0xB800, kMarkCell, 'Z');
  s.m().memory().Write8(0xB800, kMarkCell + 1, 0x1E);
  s.run().Advance(66 * kSecond + 30 * kSecond);  // the first, unanswered
  ASSERT_EQ(s.data().Image.ReminderData.ReminderStatus[2], 4);
  ASSERT_EQ(ScreenChars(s, 0, 79, 1), "!");
  s.run().Advance(60 * kSecond);  // the second, unanswered too
  ASSERT_EQ(s.data().Image.ReminderData.ReminderStatus[5], 4);
  EXPECT_EQ(ScreenChars(s, 0, 79, 1), "!");
  s.Keys({kF7, 0x4700, kEsc, kEsc, kEsc});
  EXPECT_EQ(ScreenChars(s, 0, 79, 1), "Z");
  EXPECT_EQ(AttrAt(s.m(), 0, 79), 0x1E);
}

TEST(Alarms, F3WhileTheBeepsSoundAnswersAndIsNotTyped) {
  ShellRun s(DueAt0902(true, true));
  ToTheAlarm(s);
  s.Keys({kF3});
  s.run().Advance(10 * kSecond);
  EXPECT_EQ(s.data().Image.ReminderData.ReminderStatus[2], 2);
  EXPECT_EQ(ScreenChars(s, 0, 79, 1), " ");
  EXPECT_EQ(s.data().Image.SaveFlags & kTonesOnBit, shelltest::Shipped().image.SaveFlags & kTonesOnBit);
}

TEST(Alarms, ASilentAlarmIsAnsweredByF7AndOtherKeysAreSwallowed) {
  ShellRun s(DueAt0902(true, false));
  ToTheAlarm(s);
  s.Type("x");
  s.Keys({kF7});
  s.run().Advance(5 * kSecond);
  EXPECT_EQ(s.data().Image.ReminderData.ReminderStatus[2], 2);
  EXPECT_EQ(ScreenChars(s, 0, 20, 40), std::string(40, ' '));
  EXPECT_EQ(s.Line(), "");  // neither the x nor the F7 reached the line or the screen
  EXPECT_FALSE(s.data().Exec.ReminderScreenUp);
}

TEST(Alarms, AMissedAlarmIsRecordedUnansweredWithoutShowing) {
  ShellOptions o = DueAt0902(true, true);
  o.image.ReminderData.TimeRecord[1].AlarmTime.Set(0x0830);  // already past at start
  ShellRun s(o);
  s.ToPrompt();
  s.run().Advance(10 * kSecond);
  EXPECT_EQ(s.data().Image.ReminderData.ReminderStatus[2], 4);
  EXPECT_EQ(ScreenChars(s, 0, 79, 1), "!");
  EXPECT_TRUE(s.host().notifications.empty());
}

// Two reminders due in the same minute: the first in list order fires in one work slot, the
// second in the next one, a round of the tick count after the first has ended.
TEST(Alarms, TwoAlarmsOfOneMinuteFireOneAfterTheOther) {
  ShellOptions o = DueAt0902(true, true);
  ReminderBlock& r = o.image.ReminderData;
  r.ReminderStatus[5] = 1;
  r.VisualFlag[5] = 1;
  r.SoundFlag[5] = 0;  // silent: answered with F7
  r.ReminderDate[5] = r.ReminderDate[2];
  r.TimeRecord[4] = r.TimeRecord[1];
  const std::string text = "             Water the plants           ";
  std::memcpy(r.MessageRecord[4].Text, text.data(), kMessageChars);
  ShellRun s(o);
  ToTheAlarm(s);
  EXPECT_EQ(ScreenChars(s, 0, 20, 40), "              Call the dentist          ");
  ASSERT_EQ(s.host().notifications.size(), 1u);
  EXPECT_EQ(s.data().Background.DayAlarmList[1].Time.Get(), 0x0902);  // waits for its slot
  s.Keys({kF3});
  EXPECT_EQ(s.data().Image.ReminderData.ReminderStatus[2], 2);
  s.run().Advance(6 * kSecond);
  EXPECT_EQ(ScreenChars(s, 0, 20, 40), text);
  ASSERT_EQ(s.host().notifications.size(), 2u);
  EXPECT_NE(s.host().notifications[1].find("Water the plants"), std::string::npos);
  s.Keys({kF7});
  s.run().Advance(kSecond);
  EXPECT_EQ(s.data().Image.ReminderData.ReminderStatus[5], 2);
  EXPECT_EQ(ScreenChars(s, 0, 20, 40), std::string(40, ' '));
  EXPECT_EQ(s.data().Background.DayAlarmList[0].Time.Get(), kAlarmSpent);
  EXPECT_EQ(s.data().Background.DayAlarmList[1].Time.Get(), kAlarmSpent);
  s.run().Advance(60 * kSecond);
  EXPECT_EQ(s.host().notifications.size(), 2u);  // neither comes back
  EXPECT_EQ(ScreenChars(s, 0, 79, 1), " ");
}

TEST(Hotkey, AltJTakesALetterAndTheAlternationAnswer) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kAltJ});
  EXPECT_EQ(ScreenChars(s, 0), " Hotkey for external programs is ALT-K. Enter new key (letter only): ALT-[ ]    ");
  s.Type("7;");  // not letters: the question stays
  EXPECT_EQ(ScreenChars(s, 0, 0, 10), " Hotkey fo");
  s.Type("j");
  EXPECT_EQ(ScreenChars(s, 0), "  Is the new hotkey (ALT-J) used by another program now in use? (y/n) : [ ]     ");
  s.Type("N");
  EXPECT_EQ(s.data().Background.Hotkey.HotkeyScan, 0x24);
  EXPECT_EQ(s.data().Background.Hotkey.HotkeyMode, HotkeyAlternation::kEveryPress);
  EXPECT_EQ(s.data().Image.Hotkey.Get(), 0x2400);
  EXPECT_EQ(s.data().Image.SaveFlags & kHotkeySavedBit, 0);
  s.Keys({kAltH});
  EXPECT_EQ(ScreenChars(s, 9, 13, 5), "ALT-J");  // the help box's hotkey line
  s.Keys({kEsc});

  s.Keys({kAltJ});
  s.Type("ky");
  EXPECT_EQ(ScreenChars(s, 0, 0, 52), " The programs will alternate in the use of this key.");
  s.Type(" ");
  EXPECT_EQ(s.data().Background.Hotkey.HotkeyMode, HotkeyAlternation::kProgramNext);
  EXPECT_EQ(s.data().Image.HotkeyMode, 1);
  EXPECT_EQ(s.data().Image.SaveFlags & kHotkeySavedBit, kHotkeySavedBit);  // K again: as saved
}

TEST(Hotkey, LetterTables) {
  EXPECT_EQ(LetterToScan('a'), 0x1E);
  EXPECT_EQ(LetterToScan('Z'), 0x2C);
  EXPECT_EQ(LetterToScan('1'), 0);
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(ScanToLetter(LetterToScan(c)), c);
  EXPECT_EQ(ScanToLetter(0x1A), ' ');
  EXPECT_EQ(ScanToLetter(0x50), ' ');
}

}  // namespace
}  // namespace qel
