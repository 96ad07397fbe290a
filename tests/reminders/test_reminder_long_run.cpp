// Two days of a scripted shell with all sixteen reminders in use: from Thursday 31 December
// 2026, 09:01, past the turn of the year to Saturday 2 January 2027, 09:01. Every alarm due
// fires once at its minute (or, past at start-up, is recorded unanswered), none comes twice,
// recurring reminders move on as their kind says, and the table and the day's list stay
// sound. One alarm comes while a child runs. The clock jumps ahead where nothing is due
// (the machine simply sees a later time); every alarm minute and both midnights are run
// through tick by tick.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_exec.h"
#include "reminders/schedule.h"
#include "tests/keys/keys_fixture.h"

namespace qel {
namespace {

using keystest::ScreenChars;
using shelltest::ShellOptions;
using shelltest::ShellRun;

constexpr uint16_t kF3 = 0x3D00, kF7 = 0x4100, kEsc = 0x011B, kEnter = 0x1C0D;
constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kDay = 86'400 * kSecond;
// Thursday 31 December 2026, 00:00 local time: nine days after the scripted machine's day.
constexpr int64_t kThursdayMidnight = testkit::kDefaultWallNs - 9 * 3600 * kSecond + 9 * kDay;

struct Day {
  uint16_t year;
  uint8_t month, day;
};
constexpr Day kThu{2026, 12, 31}, kFri{2027, 1, 1}, kSat{2027, 1, 2};
constexpr Day kNoDay{0, 0, 0};

int64_t WallAt(int day, int hour, int minute, int second = 0) {
  return kThursdayMidnight + day * kDay + ((hour * 60 + minute) * 60 + second) * kSecond;
}

enum class Answer { kF3, kF7, kNone };
constexpr uint8_t kOnce = 0, kDaily = 1, kEachWeekday = 2, kWeekly = 3, kMonthly = 4, kYearly = 5, kBlank = 6;

// A reminder as set up, and as it must stand at the end.
struct Reminder {
  uint8_t kind;
  Day date;
  uint8_t hour, minute;
  bool visual, sound;
  uint8_t status;
  uint8_t final_status;
  Day final_date, final_last;
};

constexpr uint8_t kOff = kReminderOff, kOn = kReminderOn, kAns = kReminderAnswered, kUna = kReminderUnanswered;

// Indexed by reminder number - 1.
const Reminder kReminders[kReminderCount] = {
    /* 1 */ {kOnce, kThu, 9, 10, true, true, kOn, kAns, kThu, kNoDay},
    /* 2 */ {kOnce, kFri, 0, 0, true, true, kOn, kAns, kFri, kNoDay},
    /* 3 */ {kOnce, {2026, 12, 20}, 11, 0, true, true, kOn, kOn, {2026, 12, 20}, kNoDay},  // past: never listed
    /* 4 */ {kDaily, {2026, 12, 1}, 8, 30, true, true, kOn, kAns, kSat, kSat},
    /* 5 */ {kDaily, {2026, 12, 1}, 0, 0, true, false, kOn, kAns, kSat, kSat},
    /* 6 */ {kDaily, kSat, 7, 5, false, true, kOn, kAns, kSat, kSat},  // not moved back to today
    /* 7 */ {kEachWeekday, {2026, 12, 1}, 13, 5, true, true, kOn, kAns, kFri, kFri},  // not on Saturday
    /* 8 */ {kWeekly, {2026, 12, 24}, 15, 45, true, true, kOn, kAns, kThu, kThu},  // Thursdays, at a chime
    /* 9 */ {kWeekly, {2026, 12, 26}, 5, 5, false, true, kOn, kUna, kSat, kSat},   // Saturdays
    /* 10 */ {kMonthly, {2026, 10, 31}, 20, 5, true, true, kOn, kAns, kThu, kThu},  // on the 31st
    /* 11 */ {kMonthly, {2026, 12, 1}, 14, 5, true, false, kOn, kAns, kFri, kFri},  // on the 1st
    /* 12 */ {kYearly, {2026, 1, 1}, 11, 11, true, true, kOn, kAns, kFri, kFri},
    /* 13 */ {kYearly, {2024, 2, 29}, 10, 0, true, true, kAns, kAns, {2024, 2, 29}, kNoDay},
    /* 14 */ {kBlank, {2026, 12, 1}, 17, 5, true, true, kOff, kAns, kFri, kFri},  // as each weekday
    /* 15 */ {kOnce, kThu, 10, 0, true, true, kOff, kOff, kThu, kNoDay},  // off: never fires
    /* 16 */ {kDaily, {2026, 12, 1}, 22, 31, true, true, kOn, kOn, kSat, kSat},  // armed for tonight
};

// The run, in order: an alarm of reminder `n` at day and minute, answered so; or (n 0) the
// day's list at that moment, by reminder number, with the entries still to come (after the
// reminder screen was opened and closed, if so marked: that rebuilds the list, and takes the
// unanswered mark away).
struct Step {
  int day, hour, minute;
  int n;
  Answer answer;
  std::vector<int> list = {};
  std::vector<int> pending = {};
  bool over_child = false;
  bool through_screen = false;
};

const std::vector<Step> kSteps = {
    {.day = 0, .hour = 9, .minute = 2, .n = 0, .answer = Answer::kNone,
     .list = {1, 4, 5, 7, 8, 10, 14, 16}, .pending = {1, 7, 8, 10, 14, 16}},
    {.day = 0, .hour = 9, .minute = 10, .n = 1, .answer = Answer::kF3},
    {.day = 0, .hour = 13, .minute = 5, .n = 7, .answer = Answer::kNone},
    {.day = 0, .hour = 15, .minute = 45, .n = 8, .answer = Answer::kF3},
    {.day = 0, .hour = 17, .minute = 5, .n = 14, .answer = Answer::kF3},
    {.day = 0, .hour = 20, .minute = 5, .n = 10, .answer = Answer::kF3},
    {.day = 0, .hour = 22, .minute = 31, .n = 16, .answer = Answer::kNone, .over_child = true},
    // Midnight: the list is rebuilt in every work slot of the minute; the two alarms of 00:00
    // fire one after the other, and neither comes back with the next rebuild.
    {.day = 1, .hour = 0, .minute = 0, .n = 2, .answer = Answer::kF3},
    {.day = 1, .hour = 0, .minute = 0, .n = 5, .answer = Answer::kNone},
    {.day = 1, .hour = 0, .minute = 1, .n = 0, .answer = Answer::kNone,
     .list = {4, 7, 11, 12, 14, 16}, .pending = {4, 7, 11, 12, 14, 16}},
    {.day = 1, .hour = 8, .minute = 30, .n = 4, .answer = Answer::kF3},
    {.day = 1, .hour = 11, .minute = 11, .n = 12, .answer = Answer::kF3},
    {.day = 1, .hour = 13, .minute = 5, .n = 7, .answer = Answer::kF3},
    {.day = 1, .hour = 14, .minute = 5, .n = 11, .answer = Answer::kF7},
    // A rebuild in the middle of the day lists only what is still to come: none of the
    // reminders already answered or missed today is armed again.
    {.day = 1, .hour = 15, .minute = 2, .n = 0, .answer = Answer::kNone,
     .list = {14, 16}, .pending = {14, 16}, .through_screen = true},
    {.day = 1, .hour = 17, .minute = 5, .n = 14, .answer = Answer::kF3},
    {.day = 1, .hour = 22, .minute = 31, .n = 16, .answer = Answer::kF3},
    {.day = 2, .hour = 0, .minute = 0, .n = 5, .answer = Answer::kF7},
    {.day = 2, .hour = 0, .minute = 1, .n = 0, .answer = Answer::kNone,
     .list = {4, 6, 9, 16}, .pending = {4, 6, 9, 16}},
    {.day = 2, .hour = 5, .minute = 5, .n = 9, .answer = Answer::kNone},
    {.day = 2, .hour = 7, .minute = 5, .n = 6, .answer = Answer::kF3},
    {.day = 2, .hour = 8, .minute = 30, .n = 4, .answer = Answer::kF3},
    {.day = 2, .hour = 9, .minute = 1, .n = 0, .answer = Answer::kNone, .list = {4, 6, 9, 16}, .pending = {16}},
    {.day = 2, .hour = 9, .minute = 2, .n = 0, .answer = Answer::kNone, .list = {16}, .pending = {16},
     .through_screen = true},
};

std::string Message(int n) {
  std::string text = "        reminder " + std::to_string(n) + " of sixteen";
  text.resize(kMessageChars, ' ');
  return text;
}

void PutTime(StoredTime& t, int hour, int minute) {
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  t.Digits[0] = h12 >= 10 ? '1' : ' ';
  t.Digits[1] = static_cast<uint8_t>('0' + h12 % 10);
  t.Digits[2] = static_cast<uint8_t>('0' + minute / 10);
  t.Digits[3] = static_cast<uint8_t>('0' + minute % 10);
  std::memcpy(t.AmPm, hour < 12 ? "am" : "pm", 2);
  t.AlarmTime.Set(static_cast<uint16_t>(hour << 8 | minute));
}

void PutDate(StoredDate& date, const Day& day) {
  date.Year.Set(day.year);
  date.Month = day.month;
  date.Day = day.day;
}

// The day of the week, 0 for Sunday (Zeller's congruence).
uint8_t Weekday(const Day& d) {
  int y = d.year, m = d.month;
  if (m < 3) {
    m += 12;
    --y;
  }
  const int h = (d.day + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400) % 7;  // 0 Saturday
  return static_cast<uint8_t>((h + 6) % 7);
}

ShellOptions SixteenReminders() {
  ShellOptions o = shelltest::Shipped();
  o.wall_clock_ns = WallAt(0, 9, 1);
  ReminderBlock& r = o.image.ReminderData;
  for (int n = 1; n <= kReminderCount; ++n) {
    const Reminder& p = kReminders[n - 1];
    r.ReminderStatus[n] = p.status;
    r.VisualFlag[n] = p.visual;
    r.SoundFlag[n] = p.sound;
    PutDate(r.ReminderDate[n], p.date);
    r.RecurKind[n] = p.kind;
    r.RecurBits[n] = static_cast<uint8_t>(kRecurChoiceTable[p.kind].Bits | Weekday(p.date));
    PutTime(r.TimeRecord[n - 1], p.hour, p.minute);
    const std::string text = Message(n);
    std::memcpy(r.MessageRecord[n - 1].Text, text.data(), kMessageChars);
  }
  return o;
}

bool SameDay(const StoredDate& date, const Day& day) {
  return date.Year.Get() == day.year && date.Month == day.month && date.Day == day.day;
}

// The day's list: in reminder number order, each entry on, its kinds and time those of its
// reminder (or spent), then nothing but end markers.
void ExpectList(ShellRun& s, const Step& step) {
  SCOPED_TRACE("the list at day " + std::to_string(step.day) + ", " + std::to_string(step.hour) + ":" +
               std::to_string(step.minute));
  const AlarmList& list = s.data().Background.DayAlarmList;
  const ReminderBlock& r = s.data().Image.ReminderData;
  size_t i = 0;
  for (; i < list.size() && list[i].Time.Get() != kAlarmListEnd; ++i) {
    const AlarmEntry& e = list[i];
    ASSERT_LT(i, step.list.size());
    EXPECT_EQ(e.ReminderNumber, step.list[i]);
    const int n = e.ReminderNumber;
    ASSERT_TRUE(n >= 1 && n <= kReminderCount);
    EXPECT_EQ(e.Kinds, kAlarmKindOn | (r.VisualFlag[n] ? kAlarmKindVisual : 0) | (r.SoundFlag[n] ? kAlarmKindSound : 0));
    const bool pending = std::set<int>(step.pending.begin(), step.pending.end()).count(n) > 0;
    EXPECT_EQ(e.Time.Get(), pending ? r.TimeRecord[n - 1].AlarmTime.Get() : kAlarmSpent) << "reminder " << n;
  }
  EXPECT_EQ(i, step.list.size());
  ASSERT_LT(i, list.size());  // the end marker is there, also behind a full list
  for (; i < list.size(); ++i) EXPECT_EQ(list[i].Time.Get(), kAlarmListEnd);
}

class LongRun {
 public:
  explicit LongRun(ShellRun& s) : s_(s) {}

  int64_t Now() { return s_.host().LocalWallNs(); }
  // Ahead to `wall` without running the time between, if that is still to come.
  void JumpTo(int64_t wall) {
    if (Now() < wall) s_.host().SetWallClock(wall);
  }
  void RunTo(int64_t wall) {
    while (Now() < wall) s_.run().Advance(static_cast<uint64_t>(std::min<int64_t>(wall - Now(), kSecond)));
  }
  size_t Fired() { return s_.host().notifications.size(); }

  void Alarm(const Step& step) {
    const int64_t minute = WallAt(step.day, step.hour, step.minute);
    SCOPED_TRACE("reminder " + std::to_string(step.n) + " on day " + std::to_string(step.day));
    const size_t before = Fired();
    const std::string top = ScreenChars(s_, 0, 20, 40);
    if (step.over_child) {
      JumpTo(minute - 20 * kSecond);
      StartChildAtTheMinute(minute);
    } else if (Now() < minute - 20 * kSecond) {
      JumpTo(minute - 20 * kSecond);
      RunTo(minute);
      EXPECT_EQ(Fired(), before) << "an alarm before its minute";
    }
    for (int i = 0; i < 60 && Fired() == before; ++i) s_.run().Advance(kSecond);
    ASSERT_EQ(Fired(), before + 1);
    EXPECT_NE(s_.host().notifications.back().find(Message(step.n)), std::string::npos)
        << s_.host().notifications.back();
    EXPECT_LT(Now(), minute + 60 * kSecond) << "fired after its minute";
    EXPECT_EQ(s_.m().exec().ChildRunning(), step.over_child);
    if (kReminders[step.n - 1].visual) {
      EXPECT_EQ(ScreenChars(s_, 0, 20, 40), Message(step.n));
    }
    if (step.answer == Answer::kF3) s_.Keys({kF3});
    if (step.answer == Answer::kF7) s_.Keys({kF7});
    uint8_t& status = s_.data().Image.ReminderData.ReminderStatus[step.n];
    for (int i = 0; i < 60 && status == kReminderOn; ++i) s_.run().Advance(kSecond);
    EXPECT_EQ(status, step.answer == Answer::kNone ? kReminderUnanswered : kReminderAnswered);
    EXPECT_EQ(ScreenChars(s_, 0, 20, 40), top);  // the top row as it was
    if (step.answer == Answer::kNone) {
      EXPECT_EQ(ScreenChars(s_, 0, 79, 1), "!");
    }
    if (step.over_child) {
      s_.Settle();
      EXPECT_FALSE(s_.m().exec().ChildRunning());
      EXPECT_NE(testkit::ScreenText(s_.m()).find("\nchild done\n"), std::string::npos);  // it went on
    }
  }

  void Check(const Step& step) {
    JumpTo(WallAt(step.day, step.hour, step.minute) - 10 * kSecond);
    RunTo(WallAt(step.day, step.hour, step.minute));
    if (step.through_screen) {
      s_.Keys({kF7, kEsc});
      EXPECT_EQ(ScreenChars(s_, 0, 79, 1), " ");
    }
    ExpectList(s_, step);
  }

 private:
  // A child that sleeps a second, started just as the alarm's minute begins and some ticks
  // before the next work slot: the alarm comes while the child runs.
  void StartChildAtTheMinute(int64_t minute) {
    s_.Type("sleep 1; echo child done");
    for (int i = 0; i < 500 && s_.data().Background.TickCount != 90; ++i) s_.run().Advance(20'000'000);
    s_.host().SetWallClock(minute);
    testkit::ChildPlay child;
    child.prints.push_back({.at_ns = kSecond, .text = "child done\n", .action = {}});
    s_.host().Children().Next(child);
    s_.host().FeedKeyWord(kEnter);
    s_.run().Advance(100'000'000);  // runs until the alarm waits, the child frozen under it
  }

  ShellRun& s_;
};

TEST(ReminderLongRun, TwoDaysOfSixteenReminders) {
  ShellRun s(SixteenReminders());
  s.ToPrompt();
  LongRun run(s);
  const ReminderBlock& r = s.data().Image.ReminderData;

  // Start-up moved the daily 08:30 and 00:00 reminders on to today: both already past, so the
  // first work slot records them unanswered, without an alarm.
  run.RunTo(WallAt(0, 9, 1, 10));
  EXPECT_EQ(r.ReminderStatus[4], kReminderUnanswered);
  EXPECT_EQ(r.ReminderStatus[5], kReminderUnanswered);
  EXPECT_EQ(r.ReminderStatus[14], kReminderOn);  // the blank choice is armed on a weekday
  EXPECT_EQ(ScreenChars(s, 0, 79, 1), "!");
  EXPECT_EQ(run.Fired(), 0u);

  size_t alarms = 0;
  for (const Step& step : kSteps) {
    if (step.n == 0) {
      run.Check(step);
    } else {
      run.Alarm(step);
      ++alarms;
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(run.Fired(), alarms);  // none twice, none unasked

  for (int n = 1; n <= kReminderCount; ++n) {
    SCOPED_TRACE("reminder " + std::to_string(n));
    const Reminder& p = kReminders[n - 1];
    EXPECT_EQ(r.ReminderStatus[n], p.final_status);
    EXPECT_TRUE(SameDay(r.ReminderDate[n], p.final_date));
    EXPECT_TRUE(SameDay(r.LastRecurDate[n], p.final_last));
    EXPECT_EQ(r.RecurBits[n], kRecurChoiceTable[p.kind].Bits | Weekday(p.date));  // the weekday stays the date's
    EXPECT_EQ(r.VisualFlag[n], p.visual);
    EXPECT_EQ(r.SoundFlag[n], p.sound);
  }
}

}  // namespace
}  // namespace qel
