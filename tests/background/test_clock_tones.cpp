// The clock on the bottom row and the time tones of a scripted qelshell, on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "background/clock.h"
#include "platform/bios_data_area.h"
#include "platform/dos_exec.h"
#include "platform/pit.h"
#include "tests/shell/shell_fixture.h"

namespace qel {
namespace {

using shelltest::ShellOptions;
using shelltest::ShellRun;

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr int64_t kMinuteNs = 60 * kSecondNs;
constexpr double kFastTickMs = 16384.0 * 1000.0 / kTimerInputHz;  // 13.73 ms

// The scripted machine's day at hh:mm:ss.
int64_t At(int hour, int minute, int second = 0) {
  // The default wall time is 09:00, so hours before nine give a negative offset on the same day:
  // At(0, 30) is (0 - 9) * 60 + 30 = -510 minutes, half past midnight.
  return testkit::kDefaultWallNs + ((hour - 9) * 60 + minute) * kMinuteNs + second * kSecondNs;
}

ShellOptions StartingAt(int64_t wall_ns) {
  ShellOptions o = shelltest::Shipped();
  o.wall_clock_ns = wall_ns;
  return o;
}

std::string ClockCells(ShellRun& s) { return testkit::ScreenRow(s.m(), kClockRow).substr(kClockCol, kClockTextChars); }

TEST(Clock, TheFieldsCellsOnTheBottomRow) {
  struct Case {
    int hour, minute;
    std::string cells;
  };
  const Case cases[] = {
      {.hour = 12, .minute = 0, .cells = " 12:00 noon    "},
      {.hour = 0, .minute = 0, .cells = " 12:00 midnight"},
      {.hour = 0, .minute = 30, .cells = " 12:30 am      "},
      {.hour = 13, .minute = 5, .cells = "  1:05 pm      "},
      {.hour = 9, .minute = 5, .cells = "  9:05 am      "},
      {.hour = 12, .minute = 59, .cells = " 12:59 pm      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    ShellRun s(StartingAt(At(c.hour, c.minute, 10)));
    s.ToPrompt();
    s.run().Advance(kSecondNs);
    EXPECT_EQ(ClockCells(s), c.cells);
    for (int col = kClockCol; col < kClockCol + kClockTextChars; ++col) {
      EXPECT_EQ(testkit::AttrAt(s.m(), kClockRow, col), 0x1B) << col;  // the command-screen colour
    }
    std::array<uint8_t, 2> am_pm;
    // Called directly, since the cells show noon and midnight as words: the letter handed back
    // still has to be 'p' for hour 12 and 'a' for hour 0.
    BuildClockText(static_cast<uint8_t>(c.hour), static_cast<uint8_t>(c.minute), am_pm);
    EXPECT_EQ(am_pm[0], c.hour >= 12 ? 'p' : 'a');
  }
}

TEST(Clock, ChangesWithTheMinuteAndNotOnTheBottomRowInUse) {
  ShellRun s(StartingAt(At(9, 1, 40)));
  s.ToPrompt();
  EXPECT_EQ(ClockCells(s), "  9:01 am      ");
  s.run().Advance(20 * kSecondNs);
  EXPECT_EQ(ClockCells(s), "  9:02 am      ");
  s.data().Line.BottomRowInUse = true;
  s.data().Console.WriteClockField("");
  s.run().Advance(2 * kSecondNs);
  EXPECT_EQ(ClockCells(s), std::string(kClockTextChars, ' '));
}

struct Tone {
  double hz;
  double sound_ms;
};

// The tones the speaker sounded after `from_ns`: frequency and how long each lasted.
std::vector<Tone> TonesSince(ShellRun& s, uint64_t from_ns) {
  std::vector<Tone> tones;
  uint32_t hz = 0;
  uint64_t on_at = 0;
  for (const testkit::ToneEvent& e : s.host().Tones()) {
    if (e.at_ns < from_ns) continue;
    // An event ends the tone before it, and 0 Hz is silence, which is not listed. With 1329 Hz at
    // 0 ms, 1047 Hz at 137 ms and 0 at 275 ms the result is two tones, 137 and 138 ms long. A tone
    // with no later event is left out, so one still sounding does not count yet.
    if (hz != 0) tones.push_back({double(hz), double(e.at_ns - on_at) / 1e6});
    hz = e.hz;
    on_at = e.at_ns;
  }
  return tones;
}

const std::vector<Tone> kQuarter = {{1328.7, 10 * kFastTickMs}, {1046.7, 10 * kFastTickMs}};
// These add up to 459 fast ticks, about 6.3 s, so a test must advance at least that far past the
// hour to hear the whole chime.
const std::vector<Tone> kHour = {
    {164.8, 56 * kFastTickMs}, {130.8, 51 * kFastTickMs}, {146.8, 51 * kFastTickMs}, {98.0, 56 * kFastTickMs},
    {98.0, 56 * kFastTickMs},  {146.8, 56 * kFastTickMs}, {164.8, 56 * kFastTickMs}, {130.8, 77 * kFastTickMs},
};

// Tone i is held against entry i modulo the table's size: with two repeats of the quarter chime,
// tone 2 is compared with entry 0 again. A wrong count ends this helper only, and the calling test
// goes on.
void ExpectTones(const std::vector<Tone>& heard, const std::vector<Tone>& table, int repeats) {
  ASSERT_EQ(heard.size(), table.size() * repeats);
  for (size_t i = 0; i < heard.size(); ++i) {
    const Tone& want = table[i % table.size()];
    // Recorded frequencies are whole hertz; one percent leaves room for the fraction, as with 130
    // or 131 for 130.8, where the limit is 1.3.
    EXPECT_NEAR(heard[i].hz, want.hz, want.hz * 0.01) << "tone " << i;
    EXPECT_NEAR(heard[i].sound_ms, want.sound_ms, 1.0) << "tone " << i;
  }
}

TEST(TimeTones, EachQuarterHourChimesOnceWithItsTones) {
  struct Case {
    int hour, minute;
    const std::vector<Tone>* table;
    int repeats;
  };
  const Case cases[] = {
      {.hour = 9, .minute = 15, .table = &kQuarter, .repeats = 1},
      {.hour = 9, .minute = 30, .table = &kQuarter, .repeats = 2},
      {.hour = 9, .minute = 45, .table = &kQuarter, .repeats = 3},
      {.hour = 10, .minute = 0, .table = &kHour, .repeats = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    // Starting eight seconds early leaves the shell time to reach its prompt before the quarter
    // hour, so `from` is taken ahead of the first tone.
    ShellRun s(StartingAt(At(c.hour, c.minute, 0) - 8 * kSecondNs));
    s.ToPrompt();
    uint64_t from = s.host().Clock();
    EXPECT_TRUE(TonesSince(s, from).empty());
    s.run().Advance(20 * kSecondNs);  // into the quarter hour, and on for a while in it
    ExpectTones(TonesSince(s, from), *c.table, c.repeats);
    s.run().Advance(kMinuteNs);       // the next minute clears the flags and sounds nothing
    ExpectTones(TonesSince(s, from), *c.table, c.repeats);
    // After the chime the timer must be back at its default rate with the BIOS handler on
    // interrupt 08h. Left at a divisor of 16384, it would tick four times as fast as the BIOS
    // count expects.
    EXPECT_EQ(s.m().HandlerName(s.m().GetVector(0x08)), "BIOS timer interrupt");
    EXPECT_EQ(s.m().pit().Divisor(0), kDefaultDivisor);
  }
}

// Every quarter of every hour chimes once, not only the first ones after the start: from
// 09:15 to 12:00, and over midnight (23:45, 00:00, 00:15).
TEST(TimeTones, EveryQuarterOfEveryHourChimesOnce) {
  struct Span {
    int hour, minute, quarters;
  };
  for (const Span& span : {Span{9, 15, 12}, Span{23, 45, 3}}) {
    ShellRun s(StartingAt(At(span.hour, span.minute, 0) - 8 * kSecondNs));
    s.ToPrompt();
    int minute_of_day = span.hour * 60 + span.minute;
    for (int q = 0; q < span.quarters; ++q, minute_of_day += 15) {
      const int quarter = (minute_of_day % 60) / 15;
      SCOPED_TRACE(std::to_string(minute_of_day / 60 % 24) + ":" + std::to_string(minute_of_day % 60));
      uint64_t from = s.host().Clock();
      s.run().Advance(15 * kMinuteNs);
      if (quarter == 0) {
        ExpectTones(TonesSince(s, from), kHour, 1);
      } else {
        ExpectTones(TonesSince(s, from), kQuarter, quarter);
      }
    }
  }
}

// Runs a shell started 6 s before 10:00 to its prompt and 4 s on, into the hour chime;
// sets the clock its tones are counted from.
void IntoTheHourChime(ShellRun& s, uint64_t* from) {
  s.ToPrompt();
  *from = s.host().Clock();
  s.run().Advance(4 * kSecondNs);
  const size_t sounded = TonesSince(s, *from).size();
  ASSERT_GE(sounded, 1u);
  ASSERT_LT(sounded, kHour.size());
}

TEST(TimeTones, F3DuringAChimeStopsItAndIsNotTyped) {
  ShellRun s(StartingAt(At(10, 0, 0) - 6 * kSecondNs));
  uint64_t from = 0;
  ASSERT_NO_FATAL_FAILURE(IntoTheHourChime(s, &from));
  const size_t before = TonesSince(s, from).size();
  s.Keys({shelltest::kF3});
  s.run().Advance(10 * kSecondNs);
  std::vector<Tone> heard = TonesSince(s, from);
  EXPECT_EQ(heard.size(), before + 1);  // the note that sounded when F3 came, then silence
  EXPECT_EQ(s.host().Tones().back().hz, 0u);
  EXPECT_EQ(s.Line(), "");
  EXPECT_TRUE(s.data().Image.SaveFlags & kTonesOnBit);  // the key did not reach the switch
  for (int row = 0; row < kScreenRows; ++row) EXPECT_EQ(s.Row(row).find("Time tones"), std::string::npos);
}

// Keys typed while a chime sounds wait for the line, in order; F3 typed after them still
// stops the chime, and only F3 is taken.
TEST(TimeTones, KeysTypedDuringAChimeReachTheLine) {
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "then F3" : "no F3");
    ShellRun s(StartingAt(At(10, 0, 0) - 6 * kSecondNs));
    uint64_t from = 0;
    ASSERT_NO_FATAL_FAILURE(IntoTheHourChime(s, &from));
    const size_t before = TonesSince(s, from).size();
    s.host().FeedText("echo a");  // typed at once, with F3 behind them
    if (answer) s.host().FeedKeyWord(shelltest::kF3);
    s.run().Advance(10 * kSecondNs);
    EXPECT_EQ(TonesSince(s, from).size(), answer ? before + 1 : kHour.size());
    EXPECT_EQ(s.Line(), "echo a");
    EXPECT_TRUE(s.data().Image.SaveFlags & kTonesOnBit);
  }
}

// The count goes on at its rate while the fast timer times the chime. It cannot match the
// clock exactly: each change of the timer's rate starts its count afresh, so the part of a
// tick that had run when the chime began is lost (under one tick), and so are the fast ticks
// counted towards the next one when it ends, with the part of the last one that had run (under
// one tick); and a whole count read against the clock is up to one tick behind. Where in its
// tick the chime begins and ends follows the program's passes (the lead the start-up's
// calibration takes moves them, so does anything that moves the program's time against the
// ticks), so the bound holds for every such phase: a handler that passes on every third or
// fifth fast tick, or none, is off by tens.
TEST(TimeTones, TheTimeOfDayAdvancesNormallyThroughAChime) {
  ShellRun s(StartingAt(At(10, 0, 0) - 5 * kSecondNs));
  s.ToPrompt();
  auto ticks = [&] { return s.m().memory().Read32(bda::kSegment, bda::kTickCount); };
  uint32_t ticks_before = ticks();
  uint64_t clock_before = s.host().Clock();
  s.run().Advance(20 * kSecondNs);
  ASSERT_EQ(TonesSince(s, clock_before).size(), kHour.size());
  double expected = double(s.host().Clock() - clock_before) / double(kTickNs);
  double counted = double(ticks() - ticks_before);
  EXPECT_GT(counted, expected - 3.0);
  EXPECT_LT(counted, expected + 1.0);
}

TEST(TimeTones, SoundWithTheClockOffAndNotWithTheTonesOff) {
  for (uint8_t flags : {uint8_t(kTonesOnBit), uint8_t(kClockOnBit)}) {
    ShellOptions o = StartingAt(At(9, 15, 0) - 8 * kSecondNs);
    // Both bits are cleared before the one under test is set, so each pass has exactly one of them
    // on, whatever the image held.
    o.image.SaveFlags = static_cast<uint8_t>((o.image.SaveFlags & ~(kClockOnBit | kTonesOnBit)) | flags);
    o.image.LastSaveFlags = o.image.SaveFlags;
    ShellRun s(o);
    s.ToPrompt();
    uint64_t from = s.host().Clock();
    s.run().Advance(20 * kSecondNs);
    EXPECT_EQ(TonesSince(s, from).size(), flags == kTonesOnBit ? kQuarter.size() : 0u);
  }
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

// Which handlers the vectors lead to while a command line's program runs: the keyboard hook
// beside the tick and disk hooks, or, for a line run with Alt-minus, no hook at all; and the
// prompt's arrangement again afterwards.
TEST(CommandHooks, ALineRunsWithTheKeyHookOrWithNoHooksAtAll) {
  for (bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "Alt-minus" : "Enter");
    ShellRun s;
    s.ToPrompt();
    Machine& m = s.m();
    EXPECT_EQ(m.HandlerName(m.GetVector(0x1C)), "qelshell tick handler");
    EXPECT_EQ(m.HandlerName(m.GetVector(0x09)), "BIOS keyboard interrupt");
    s.Type("sleep 2");
    testkit::ChildPlay sleeps;
    sleeps.ends_at_ns = 2'000'000'000;
    s.host().Children().Next(sleeps);
    s.host().FeedKeyWord(hold ? shelltest::kAltMinus : shelltest::kEnter);
    s.run().Advance(100'000'000);
    ASSERT_TRUE(m.exec().ChildRunning());
    // Read while the program waits on its child; the vectors do not change meanwhile.
    EXPECT_EQ(m.HandlerName(m.GetVector(0x09)), hold ? "BIOS keyboard interrupt" : "qelshell keyboard hook");
    EXPECT_EQ(m.HandlerName(m.GetVector(0x1C)), hold ? "BIOS user tick" : "qelshell tick handler");
    EXPECT_EQ(m.HandlerName(m.GetVector(0x13)), hold ? "BIOS disk service" : "qelshell disk hook");
    s.Settle();
    EXPECT_EQ(m.HandlerName(m.GetVector(0x1C)), "qelshell tick handler");
    EXPECT_EQ(m.HandlerName(m.GetVector(0x09)), "BIOS keyboard interrupt");
    EXPECT_FALSE(s.data().Line.AlarmHoldRequest);
  }
}

}  // namespace
}  // namespace qel
