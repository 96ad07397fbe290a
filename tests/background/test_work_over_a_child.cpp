// Background work over a running child, on the scripted twin and the virtual clock: the tick
// handler's work slot keeps its rate of one every 99 ticks through a minute of a child, and
// sixteen silent alarms due in one minute over a child each show, are answered or recorded
// unanswered, and give the child's screen back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/bios_data_area.h"
#include "platform/dos_exec.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "tests/keys/keys_fixture.h"

namespace qel {
namespace {

using keystest::ScreenChars;
using shelltest::kEnter;
using shelltest::kF7;
using shelltest::ShellOptions;
using shelltest::ShellRun;
using testkit::AttrAt;

constexpr uint8_t kGetTime = 0x2C;
constexpr uint64_t kSecond = 1'000'000'000;
constexpr uint32_t kSlotTicks = 99;       // the work slot's period
constexpr uint32_t kSilentPauseTicks = 11;  // one pause of a silent alarm, about 0.6 s
constexpr uint8_t kAlarmAttribute = 0xCF;
// 09:02 on the scripted machine's day, the minute every alarm here is due in.
constexpr int64_t kAlarmMinute = testkit::kDefaultWallNs + 2 * 60 * 1'000'000'000LL;

// One work slot as the tick handler began it: its call for the time, the only one made while
// a child runs (the clock on the bottom row is the prompt's).
struct Slot {
  uint32_t bios_ticks;  // the BIOS tick count then
  uint64_t at_ns;       // the machine's time then
};

// Records the work slots from now on, in front of DOS on interrupt 21h.
void RecordSlots(ShellRun& s, std::vector<Slot>& slots) {
  Machine& m = s.m();
  const FarPtr dos = m.GetVector(0x21);
  m.SetVector(0x21, m.RegisterHandler("slot recorder", [&slots, dos](Machine& mm, Regs& r) {
    if (r.ah() == kGetTime && mm.exec().ChildRunning()) {
      slots.push_back({mm.memory().Read32(bda::kSegment, bda::kTickCount), mm.NowNs()});
    }
    mm.CallFar(dos, r);
  }));
}

// Starts a child that prints `text` at once and `last` after `run_ns` of its own time, and ends.
void StartChild(ShellRun& s, const std::string& text, uint64_t run_ns, const std::string& last = "done\n") {
  s.Type("long-job");
  testkit::ChildPlay play = testkit::Prints(text);
  play.prints.push_back({.at_ns = run_ns, .text = last, .action = {}});
  s.host().Children().Next(play);
  s.host().FeedKeyWord(kEnter);
  s.run().Advance(100'000'000);
  ASSERT_TRUE(s.m().exec().ChildRunning());
}

// A minute of a child, the test looking every `step_ns`: one tick (a host that wakes at every
// tick), or a second (as the machine lets ticks gather while a hook on 1Ch alone counts them
// and no key comes, waking the host once a second).
void WorkSlotsThroughAMinute(uint64_t step_ns) {
  ShellRun s;
  s.ToPrompt();
  std::vector<Slot> slots;
  RecordSlots(s, slots);
  ASSERT_NO_FATAL_FAILURE(StartChild(s, "working\n", 90 * kSecond));
  const uint32_t ticks_before = s.m().memory().Read32(bda::kSegment, bda::kTickCount);
  const uint64_t start = s.m().NowNs();
  while (s.m().NowNs() - start < 60 * kSecond) s.run().Advance(step_ns);
  ASSERT_TRUE(s.m().exec().ChildRunning());

  // Every tick of the minute reached the machine, at its moment.
  const double ticks = double(s.m().memory().Read32(bda::kSegment, bda::kTickCount) - ticks_before);
  const double expected = double(s.m().NowNs() - start) / double(kTickNs);
  EXPECT_NEAR(ticks, expected, 2.0);
  // One slot every 99 of them: ten or eleven in the minute, each 99 ticks (5.44 s) after the
  // one before.
  ASSERT_GE(slots.size(), 10u);
  EXPECT_LE(slots.size(), 11u);
  for (size_t i = 1; i < slots.size(); ++i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    EXPECT_EQ(slots[i].bios_ticks - slots[i - 1].bios_ticks, kSlotTicks);
    // Ticks that gather come together, a slot up to one look late.
    EXPECT_NEAR(double(slots[i].at_ns - slots[i - 1].at_ns), double(kSlotTicks * kTickNs), double(kTickNs + step_ns));
  }
  // The child ran on undisturbed: no slot had work that froze it.
  EXPECT_EQ(s.host().Children().Last().freezes, 0);
}

TEST(WorkOverAChild, TheWorkSlotComesEvery99TicksThroughAMinute) { WorkSlotsThroughAMinute(kTickNs); }

// Of the ticks gathered in one wait, those after the one that starts a work slot are served
// after its handler returns, with the hooks back in: every one of them counts.
TEST(WorkOverAChild, TicksGatheredInOneWaitAllCountForTheWorkSlot) { WorkSlotsThroughAMinute(kSecond); }

std::string Message(int n) {
  std::string text = "     silent reminder " + std::to_string(n) + " of sixteen";
  text.resize(kMessageChars, ' ');
  return text;
}

// All sixteen reminders due today at 09:02, shown and silent.
ShellOptions SixteenSilentAt0902() {
  ShellOptions o = shelltest::Shipped();
  ReminderBlock& r = o.image.ReminderData;
  for (int n = 1; n <= kReminderCount; ++n) {
    r.ReminderStatus[n] = kReminderOn;
    r.VisualFlag[n] = 1;
    r.SoundFlag[n] = 0;
    r.ReminderDate[n].Year.Set(2026);
    r.ReminderDate[n].Month = 12;
    r.ReminderDate[n].Day = 22;
    std::memcpy(r.TimeRecord[n - 1].Digits, " 902", 4);
    std::memcpy(r.TimeRecord[n - 1].AmPm, "am", 2);
    r.TimeRecord[n - 1].AlarmTime.Set(0x0902);
    const std::string text = Message(n);
    std::memcpy(r.MessageRecord[n - 1].Text, text.data(), kMessageChars);
  }
  return o;
}

// The child's screen: thirty long lines, so that its text stands under the alarms' cells.
std::string ChildScreen() {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "the child's line " + std::to_string(i) + std::string(50, '.') + "\n";
  return text;
}

// The alarms of one minute come one per work slot, in the list's (reminder number) order. Each
// silent alarm shows its message on row 0 in CFh and waits in pauses of 11 ticks for F7, the
// child frozen; F7 after the first pause answers it, and the next slot is 99 ticks later: an
// alarm every 110 ticks (6.04 s), ten of them from the minute's first slot at 0.44 s. The six
// left are past at the slot after the minute: recorded unanswered there, none fired late and
// none lost, with the one "!" at the top right. After each alarm row 0 holds the child's text
// again, and the child goes on to its end.
TEST(WorkOverAChild, SixteenSilentAlarmsInOneMinute) {
  ShellRun s(SixteenSilentAt0902());
  s.ToPrompt();
  std::vector<Slot> slots;
  RecordSlots(s, slots);
  ASSERT_NO_FATAL_FAILURE(StartChild(s, ChildScreen(), 90 * kSecond, "the child's end\n"));
  s.run().Advance(kSecond);
  const std::string top = testkit::RowCp437(s.m(), 0);
  ASSERT_EQ(top.substr(0, 19), "the child's line 7.");
  std::vector<uint8_t> top_attrs;
  for (int col = 0; col < kScreenCols; ++col) top_attrs.push_back(AttrAt(s.m(), 0, col));

  // The minute begins 8 ticks before a slot.
  for (int i = 0; i < 500 && s.data().Background.TickCount != 90; ++i) s.run().Advance(20'000'000);
  ASSERT_EQ(s.data().Background.TickCount, 90);
  s.host().SetWallClock(kAlarmMinute);
  const uint64_t minute_start = s.m().NowNs();

  struct Shown {
    int n;
    uint64_t at_ns;
  };
  std::vector<Shown> shown;
  const ReminderBlock& r = s.data().Image.ReminderData;
  while (s.host().LocalWallNs() < kAlarmMinute + 70 * static_cast<int64_t>(kSecond)) {
    s.run().Advance(kTickNs);  // a look at every tick: F7 comes within an alarm's first pause
    const std::string cells = ScreenChars(s, 0, 20, 40);
    if (AttrAt(s.m(), 0, 20) != kAlarmAttribute) {
      ASSERT_EQ(testkit::RowCp437(s.m(), 0).substr(0, 79), top.substr(0, 79)) << "the child's row 0 is back";
      continue;
    }
    int n = 0;
    for (int k = 1; k <= kReminderCount; ++k) n = cells == Message(k) ? k : n;
    ASSERT_NE(n, 0) << "an alarm's message: " << cells;
    if (!shown.empty() && shown.back().n == n) continue;  // still the same one
    SCOPED_TRACE("reminder " + std::to_string(n));
    shown.push_back({n, s.m().NowNs()});
    EXPECT_TRUE(s.m().exec().ChildRunning());
    EXPECT_EQ(s.host().Children().Last().freezes, static_cast<int>(shown.size())) << "frozen under the alarm";
    for (int col = 20; col < 60; ++col) EXPECT_EQ(AttrAt(s.m(), 0, col), kAlarmAttribute);
    EXPECT_EQ(r.ReminderStatus[n], kReminderOn);
    s.host().FeedKeyWord(kF7);
  }

  // Ten shown, in order, one every 110 ticks from 0.44 s into the minute, all within it.
  ASSERT_EQ(shown.size(), 10u);
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE("alarm " + std::to_string(i + 1));
    EXPECT_EQ(shown[i].n, static_cast<int>(i) + 1);
    const double due = double(minute_start) + double(8 + i * (kSlotTicks + kSilentPauseTicks)) * double(kTickNs);
    EXPECT_NEAR(double(shown[i].at_ns), due, 2.0 * double(kTickNs));
    EXPECT_NE(s.host().notifications[i].find(Message(static_cast<int>(i) + 1)), std::string::npos);
  }
  EXPECT_EQ(s.host().notifications.size(), 10u);
  // A slot every 110 ticks, the one after the minute's too.
  ASSERT_GE(slots.size(), 11u);
  for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(slots[i].bios_ticks - slots[i - 1].bios_ticks, kSlotTicks + kSilentPauseTicks);

  for (int n = 1; n <= kReminderCount; ++n) {
    EXPECT_EQ(r.ReminderStatus[n], n <= 10 ? kReminderAnswered : kReminderUnanswered) << "reminder " << n;
  }
  EXPECT_EQ(s.data().Reminders.CurrentReminder, kReminderCount);  // the last recorded unanswered
  EXPECT_EQ(testkit::CharAt(s.m(), 0, 79), '!');
  EXPECT_EQ(AttrAt(s.m(), 0, 79), kAlarmAttribute);
  // The child's screen given back: row 0 as the child left it but for the mark.
  EXPECT_EQ(testkit::RowCp437(s.m(), 0).substr(0, 79), top.substr(0, 79));
  for (int col = 0; col < 79; ++col) EXPECT_EQ(AttrAt(s.m(), 0, col), top_attrs[static_cast<size_t>(col)]) << col;
  const testkit::ChildRecord child = s.host().Children().Last();
  EXPECT_EQ(child.freezes, child.thaws);
  EXPECT_EQ(child.typed, "") << "the F7s were the alarms', none reached the child";
  EXPECT_TRUE(s.m().exec().ChildRunning());
  s.Settle();
  EXPECT_FALSE(s.host().Children().Last().killed);
  EXPECT_NE(testkit::ScreenText(s.m()).find("\nthe child's end\n"), std::string::npos) << "it went on to its end";
}

}  // namespace
}  // namespace qel
