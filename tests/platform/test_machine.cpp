// The machine model: interrupt delivery, vectors, the keyboard path and pacing.
#include <gtest/gtest.h>

#include <cstring>

#include "console/console.h"
#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "platform/dos_kernel.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

using testkit::ProgramRun;
using testkit::TestMachine;

TEST(InterruptTest, TimerTicksReachTheUserHookAndTheCount) {
  TestMachine tm;
  Machine& m = tm.m();
  int hook_calls = 0;
  FarPtr saved = m.GetVector(0x1C);
  m.SetVector(0x1C, m.RegisterHandler("test tick", [&](Machine& mm, Regs& r) {
    ++hook_calls;
    mm.CallFar(saved, r);
  }));
  uint32_t before = bios::TickCount(m);
  m.Spin(20 * 40 * 160);  // about twenty ticks of busy loop
  EXPECT_GE(hook_calls, 19);
  EXPECT_LE(hook_calls, 21);
  EXPECT_EQ(bios::TickCount(m) - before, static_cast<uint32_t>(hook_calls));
}

// Ticks gathered while the host slept (a waiting program wakes it once a second) all reach a
// hook on 1Ch, also one that enables interrupts and calls the layer while it is served, as
// background work does: none is lost behind the one still in service.
TEST(InterruptTest, GatheredTicksAllReachABusyTickHook) {
  TestMachine tm;
  Machine& m = tm.m();
  uint32_t hook_calls = 0;
  FarPtr saved = m.GetVector(0x1C);
  m.SetVector(0x1C, m.RegisterHandler("busy tick", [&](Machine& mm, Regs& r) {
    ++hook_calls;
    mm.CallFar(saved, r);
    mm.Sti();
    for (int i = 0; i < 200; ++i) mm.In(kPicCommandPort);  // calls into the layer, each a safe point
  }));
  uint32_t ticks = 0;
  uint64_t elapsed_ns = 0;
  ProgramRun run(tm.host, m, [&](Machine& mm) {
    const uint32_t before = bios::TickCount(mm);
    const uint64_t start = mm.NowNs();
    while (mm.NowNs() - start < 60'000'000'000) mm.WaitForInput(start + 60'000'000'000);
    ticks = bios::TickCount(mm) - before;
    elapsed_ns = mm.NowNs() - start;
  });
  run.Advance(61'000'000'000);
  ASSERT_TRUE(run.Finished());
  const uint64_t due = elapsed_ns / m.pit().Channel0PeriodNs();
  EXPECT_GE(ticks + 2, due) << "a minute's ticks";
  EXPECT_EQ(hook_calls, ticks) << "every tick the BIOS counted reached the hook";
}

TEST(InterruptTest, NestedDeliveryWaitsForEndOfInterrupt) {
  TestMachine tm;
  Machine& m = tm.m();
  int depth = 0, max_depth = 0, entered = 0;
  bool send_eoi = false;
  FarPtr bios_timer = m.GetVector(0x08);
  m.SetVector(0x08, m.RegisterHandler("long timer", [&](Machine& mm, Regs& r) {
    ++entered;
    ++depth;
    max_depth = std::max(max_depth, depth);
    if (entered == 1) {
      if (send_eoi) mm.Out(kPicCommandPort, kPicEndOfInterrupt);
      mm.Sti();
      mm.Spin(3 * 40 * 160);  // long work: three ticks pass
      mm.Cli();
      --depth;
      if (!send_eoi) mm.Out(kPicCommandPort, kPicEndOfInterrupt);
      return;
    }
    mm.CallFar(bios_timer, r);
    --depth;
  }));
  // Without its own end-of-interrupt the handler is never interrupted by the next tick.
  m.Spin(2 * 40 * 160);
  EXPECT_EQ(max_depth, 1);
  // With it, and interrupts enabled, the ticks nest inside the long work.
  entered = 0;
  max_depth = 0;
  send_eoi = true;
  m.Spin(2 * 40 * 160);
  EXPECT_EQ(max_depth, 2);
  EXPECT_GE(entered, 3);
}

// A non-specific end-of-interrupt ends the highest-priority level in service and no other.
TEST(InterruptTest, EndOfInterruptClearsOnlyTheHighestLevelInService) {
  struct Case {
    uint8_t first, second;  // taken in this order (the second nests in the first)
    uint8_t after_one_eoi, after_two;
  };
  const Case cases[] = {
      {.first = kIrqKeyboard, .second = kIrqTimer, .after_one_eoi = 0b10, .after_two = 0},
      {.first = kIrqTimer, .second = kIrqKeyboard, .after_one_eoi = 0b10, .after_two = 0},
      {.first = 3, .second = 5, .after_one_eoi = 0b10'0000, .after_two = 0},
  };
  for (const Case& c : cases) {
    Pic pic;
    pic.Acknowledge(c.first);
    pic.Acknowledge(c.second);
    pic.WriteCommand(kPicEndOfInterrupt);
    EXPECT_EQ(pic.InServiceRegister(), c.after_one_eoi) << int{c.first} << "," << int{c.second};
    pic.WriteCommand(kPicEndOfInterrupt);
    EXPECT_EQ(pic.InServiceRegister(), c.after_two) << int{c.first} << "," << int{c.second};
  }
  // On the machine: the keyboard handler's work is interrupted by a tick whose handler sends
  // its end-of-interrupt; the keyboard level stays in service until its own.
  TestMachine tm;
  Machine& m = tm.m();
  m.pic().Acknowledge(kIrqKeyboard);
  m.pic().Acknowledge(kIrqTimer);
  m.Out(kPicCommandPort, kPicEndOfInterrupt);
  EXPECT_FALSE(m.pic().InService(kIrqTimer));
  EXPECT_TRUE(m.pic().InService(kIrqKeyboard));
  m.Out(kPicCommandPort, kPicEndOfInterrupt);
  EXPECT_EQ(m.pic().InServiceRegister(), 0);
}

TEST(InterruptTest, DisabledInterruptsHoldDeliveryUntilEnabled) {
  TestMachine tm;
  Machine& m = tm.m();
  int ticks = 0;
  m.SetVector(0x1C, m.RegisterHandler("count", [&](Machine&, Regs&) { ++ticks; }));
  m.Cli();
  m.Spin(3 * 40 * 160);
  EXPECT_EQ(ticks, 0);
  m.Sti();
  EXPECT_EQ(ticks, 1);  // one request was pending; the others were lost as on a PC
}

TEST(VectorTest, SnapshotAndRestoreAreByteCopiesOfTheTable) {
  TestMachine tm;
  Machine& m = tm.m();
  uint8_t snapshot[256];
  std::memcpy(snapshot, m.memory().At(0), sizeof snapshot);
  FarPtr mine = m.RegisterHandler("mine", [](Machine&, Regs&) {});
  dos::SetVector(m, 0x23, mine);
  dos::SetVector(m, 0x09, mine);
  EXPECT_EQ(dos::GetVector(m, 0x23), mine);
  EXPECT_NE(std::memcmp(snapshot, m.memory().At(0), sizeof snapshot), 0);
  for (uint8_t v = 0; v < 0x40; ++v) {
    uint32_t far = 0;
    std::memcpy(&far, snapshot + v * 4, 4);
    dos::SetVector(m, v, FarPtr(far));
  }
  EXPECT_EQ(std::memcmp(snapshot, m.memory().At(0), sizeof snapshot), 0);
  EXPECT_EQ(m.HandlerName(m.GetVector(0x09)), "BIOS keyboard interrupt");
}

TEST(KeyboardTest, HookThatConsumesAKeyKeepsItFromTheBuffer) {
  TestMachine tm;
  Machine& m = tm.m();
  FarPtr bios_keyboard = m.GetVector(0x09);
  int hot = 0;
  m.SetVector(0x09, m.RegisterHandler("hotkey", [&](Machine& mm, Regs& r) {
    uint8_t scan = mm.In(0x60);
    bool alt = bios::ShiftState(mm) & 0x08;
    if (alt && scan == 0x13) {  // Alt-R make: take it
      ++hot;
      uint8_t b = mm.In(0x61);
      mm.Out(0x61, b | 0x80);
      mm.Out(0x61, b);
      mm.Out(kPicCommandPort, kPicEndOfInterrupt);
      return;
    }
    mm.CallFar(bios_keyboard, r);
  }));
  tm.host.FeedKeys({0x1300, 0x1E61});  // Alt-R, then a
  m.FullSafePoint();
  for (int i = 0; i < 20; ++i) m.FullSafePoint();
  EXPECT_EQ(hot, 1);
  ASSERT_TRUE(bios::PeekKey(m));
  EXPECT_EQ(bios::ReadKey(m).word, 0x1E61);  // Alt released before the a arrived
  EXPECT_FALSE(bios::PeekKey(m));
}

TEST(KeyboardTest, ModifiersOfALegacyStrokeAreHeldUntilTheKeyIsRead) {
  TestMachine tm;
  Machine& m = tm.m();
  tm.host.FeedKeyWord(0x5400);  // Shift-F1
  for (int i = 0; i < 10; ++i) m.FullSafePoint();
  EXPECT_TRUE(m.memory().Read8(bda::kSegment, bda::kShiftFlags) & 0x02);
  EXPECT_EQ(bios::ReadKey(m).word, 0x5400);
  for (int i = 0; i < 10; ++i) m.FullSafePoint();
  EXPECT_FALSE(bios::ShiftState(m) & 0x0F);
}

// Thirteen keys typed ahead and Alt-X behind them, none read: a program that waits for the
// modifiers to be let go before it reads a key gets them let go, one look sees them held, and
// every key is still there in order, with the rest of a long paste behind them.
TEST(KeyboardTest, AWaitForModifiersToBeLetGoEndsWhileTheirKeyWaitsUnread) {
  TestMachine tm;
  Machine& m = tm.m();
  const std::string letters = "abcdefghijklm";
  tm.host.FeedText(letters);
  tm.host.FeedKeyWord(0x2D00);  // Alt-X
  tm.host.FeedText(std::string(2000, 'z'));
  for (int i = 0; i < 100; ++i) m.FullSafePoint();
  EXPECT_TRUE(bios::ShiftState(m) & 0x08);  // a look right after the key: Alt is down
  int reads = 0;
  while ((bios::ShiftState(m) & 0x0F) && reads < 1000) ++reads;
  EXPECT_LT(reads, 1000) << "the wait for Alt to be let go never ends";
  std::string typed;
  for (size_t i = 0; i < letters.size(); ++i) typed += static_cast<char>(bios::ReadKey(m).Char());
  EXPECT_EQ(typed, letters);
  EXPECT_EQ(bios::ReadKey(m).word, 0x2D00);
  int zs = 0;
  while (zs < 2000 && bios::ReadKey(m).Char() == 'z') ++zs;
  EXPECT_EQ(zs, 2000);
}

struct KeyCase {
  uint8_t scan;
  bool extended;
  uint8_t flags;
  uint16_t word;
};

TEST(KeyboardTest, ScanCodeTranslation) {
  constexpr uint8_t kShift = 0x02, kCtrl = 0x04, kAlt = 0x08, kNum = 0x20, kCaps = 0x40;
  const KeyCase cases[] = {
      {.scan = 0x1E, .extended = false, .flags = 0, .word = 0x1E61},         // a
      {.scan = 0x1E, .extended = false, .flags = kShift, .word = 0x1E41},    // A
      {.scan = 0x1E, .extended = false, .flags = kCaps, .word = 0x1E41},     // Caps A
      {.scan = 0x1E, .extended = false, .flags = kCaps | kShift, .word = 0x1E61},
      {.scan = 0x1E, .extended = false, .flags = kCtrl, .word = 0x1E01},     // Ctrl-A
      {.scan = 0x1E, .extended = false, .flags = kAlt, .word = 0x1E00},      // Alt-A
      {.scan = 0x2E, .extended = false, .flags = kCtrl, .word = 0x2E03},     // Ctrl-C
      {.scan = 0x02, .extended = false, .flags = kShift, .word = 0x0221},    // !
      {.scan = 0x0C, .extended = false, .flags = kAlt, .word = 0x8200},      // Alt-minus
      {.scan = 0x3B, .extended = false, .flags = 0, .word = 0x3B00},         // F1
      {.scan = 0x3B, .extended = false, .flags = kShift, .word = 0x5400},    // Shift-F1
      {.scan = 0x3B, .extended = false, .flags = kCtrl, .word = 0x5E00},     // Ctrl-F1
      {.scan = 0x3B, .extended = false, .flags = kAlt, .word = 0x6800},      // Alt-F1
      {.scan = 0x44, .extended = false, .flags = kAlt, .word = 0x7100},      // Alt-F10
      {.scan = 0x3F, .extended = false, .flags = kCtrl, .word = 0x6200},     // Ctrl-F5
      {.scan = 0x4E, .extended = false, .flags = kNum, .word = 0x4E2B},      // grey +
      {.scan = 0x4A, .extended = false, .flags = kNum, .word = 0x4A2D},      // grey -
      {.scan = 0x48, .extended = true, .flags = kNum, .word = 0x4800},       // grey Up
      {.scan = 0x48, .extended = false, .flags = kNum, .word = 0x4838},      // keypad 8
      {.scan = 0x48, .extended = false, .flags = 0, .word = 0x4800},         // keypad Up
      {.scan = 0x47, .extended = true, .flags = kCtrl, .word = 0x7700},      // Ctrl-Home
      {.scan = 0x0F, .extended = false, .flags = kShift, .word = 0x0F00},    // Shift-Tab
      {.scan = 0x1C, .extended = false, .flags = 0, .word = 0x1C0D},         // Enter
      {.scan = 0x01, .extended = false, .flags = 0, .word = 0x011B},         // Esc
      {.scan = 0x35, .extended = true, .flags = 0, .word = 0x352F},          // keypad /
      {.scan = 0x2A, .extended = false, .flags = 0, .word = 0x0000},         // Shift alone
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(TranslateScanCode(c.scan, c.extended, c.flags).word, c.word)
        << std::hex << "scan " << int(c.scan) << " ext " << c.extended << " flags " << int(c.flags);
  }
}

TEST(KeyboardTest, TerminalBytesBecomeKeyWords) {
  TestMachine tm;
  Machine& m = tm.m();
  tm.host.FeedBytes("a\x1b[1;2P\x1bOk\x1b[A");  // a, Shift-F1, grey +, Up
  uint16_t expected[] = {0x1E61, 0x5400, 0x4E2B, 0x4800};
  for (uint16_t want : expected) {
    for (int i = 0; i < 10 && !bios::PeekKey(m); ++i) m.FullSafePoint();
    EXPECT_EQ(bios::ReadKey(m).word, want);
  }
}

// The keypad's Enter and "/" keep scan code E0h in the buffer, as an enhanced keyboard's BIOS
// keeps them: the extended read gives that, the standard read the main keys' words.
TEST(KeyboardTest, KeypadEnterAndSlashAreApartForTheExtendedRead) {
  TestMachine tm;
  Machine& m = tm.m();
  tm.host.FeedBytes("\x1bOM\x1bOo\x1bOM\r");
  auto next = [&](bool extended) {
    for (int i = 0; i < 10 && !bios::PeekKey(m); ++i) m.FullSafePoint();
    return extended ? bios::ReadExtendedKey(m).word : bios::ReadKey(m).word;
  };
  EXPECT_EQ(next(true), 0xE00D);
  EXPECT_EQ(next(true), 0xE02F);
  EXPECT_EQ(next(false), 0x1C0D);
  EXPECT_EQ(next(true), 0x1C0D) << "the main Enter";
}

TEST(PacingTest, CalibrationGivesTheReferenceCount) {
  TestMachine tm;
  ConsoleState c;
  CalibrateDelay(tm.m(), c);
  EXPECT_EQ(c.LoopsPerTick, 40);
  CalibrateDelay(tm.m(), c);
  EXPECT_EQ(c.LoopsPerTick, 40);
}

TEST(PacingTest, AProgramWaitingForAKeyIsIdleAndWakesOnTheKey) {
  TestMachine tm;
  uint16_t got = 0;
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) { got = bios::ReadKey(m).word; });
  EXPECT_FALSE(run.Finished());
  uint64_t clock = tm.host.Clock();
  run.RunUntilIdle();
  EXPECT_EQ(tm.host.Clock(), clock);  // no time passes while it waits
  tm.host.FeedKeyWord(0x1C0D);
  run.RunUntilIdle();
  EXPECT_TRUE(run.Finished());
  EXPECT_EQ(got, 0x1C0D);
}

TEST(DosTest, DateAndTimeMoveTheLayersOffsetOnly) {
  TestMachine tm;
  Machine& m = tm.m();
  dos::Date d = dos::GetDate(m);
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 22);
  EXPECT_EQ(d.day_of_week, 2);  // Tuesday
  struct DateCase {
    uint16_t y;
    uint8_t mo, d;
    bool ok;
  };
  const DateCase cases[] = {{2024, 2, 29, true},  {2023, 2, 29, false}, {1979, 12, 31, false},
                            {2100, 1, 1, false},  {2099, 12, 31, true}, {2026, 4, 31, false},
                            {2000, 2, 29, true},  {2026, 13, 1, false}, {2026, 1, 0, false}};
  for (const DateCase& c : cases) EXPECT_EQ(dos::SetDate(m, c.y, c.mo, c.d), c.ok) << c.y << "-" << int(c.mo) << "-" << int(c.d);
  ASSERT_TRUE(dos::SetDate(m, 2027, 1, 1));
  ASSERT_TRUE(dos::SetTime(m, {23, 59, 30, 0}));
  EXPECT_FALSE(dos::SetTime(m, {24, 0, 0, 0}));
  d = dos::GetDate(m);
  dos::Time t = dos::GetTime(m);
  EXPECT_EQ(d.year, 2027);
  EXPECT_EQ(d.day_of_week, 5);  // a Friday
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(tm.host.LocalWallNs() / 1'000'000'000 / 86400, testkit::kDefaultWallNs / 1'000'000'000 / 86400);
}

TEST(DosTest, MemoryResizeAndInjectedFailures) {
  TestMachine tm;
  Machine& m = tm.m();
  uint16_t psp = dos::PspSegment(m);
  EXPECT_EQ(dos::ResizeBlock(m, psp, 0x200), 0);
  uint16_t largest = 0;
  EXPECT_EQ(dos::ResizeBlock(m, psp, 0xF000, &largest), 8);
  EXPECT_GT(largest, 0x1000);
  for (uint16_t error : {7, 8, 9}) {
    tm.host.Faults().resize_error = error;
    EXPECT_EQ(dos::ResizeBlock(m, psp, 0x200), error);
  }
}

TEST(DosTest, DefaultBreakHandlerEndsTheProgram) {
  TestMachine tm;
  bool after = false;
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    while (!dos::KeyWaiting(m)) {
    }
    after = true;
  });
  tm.host.FeedKeyWord(0x2E03);  // Ctrl-C
  run.RunUntilIdle();
  EXPECT_TRUE(run.Finished());
  EXPECT_FALSE(after);
}

// A test that calls the machine itself and lets the program wait for a key it never gives
// (a drive fault bringing up the critical-error question, say) ends within seconds, saying
// what the program waited for, instead of at the test's time limit.
TEST(ScriptedHostDeathTest, AnUnansweredKeyWaitEndsTheTestSayingSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestMachine tm;
        bios::ReadKey(tm.m());
      },
      "waits for a key");
}

// An environment exactly as large as the 32 KB block holds is passed whole, the program's
// path still read back from the block's last bytes; one byte more and the variable is named as
// dropped, the rest still passed.
TEST(DosTest, AnEnvironmentThatExactlyFillsTheBlockIsKept) {
  const std::string dos_path = "C:\\USR\\BIN\\ENV";
  // Behind the strings: the empty one, the count word, the path and its zero.
  const size_t fill = kEnvironmentBytes - (1 + 2 + dos_path.size() + 1) - std::string("HOME=/root").size() - 1;
  struct Case {
    size_t var_bytes;
    bool kept;
  } cases[] = {{.var_bytes = fill - 1, .kept = true}, {.var_bytes = fill, .kept = false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.var_bytes);
    const std::string fill_var = "FILL=" + std::string(c.var_bytes - 5, 'f');
    TestMachine tm(MachineConfig{.program_host_path = "/usr/bin/env", .environment = {"HOME=/root", fill_var}});
    Machine& m = tm.m();
    EXPECT_EQ(m.dos().DroppedVariables(), c.kept ? std::vector<std::string>{} : std::vector<std::string>{"FILL"});
    EXPECT_EQ(dos::ProgramPath(m), dos_path);
    uint16_t env = m.memory().Read16(dos::PspSegment(m), kPspEnvironmentOffset);
    const char* p = reinterpret_cast<const char*>(m.memory().At(env * 16));
    EXPECT_STREQ(p, "HOME=/root");
    p += std::strlen(p) + 1;
    if (c.kept) {
      EXPECT_EQ(std::string(p), fill_var);
      p += std::strlen(p) + 1;
      // The path's zero is the block's last byte.
      EXPECT_EQ(p + 3 + dos_path.size(), reinterpret_cast<const char*>(m.memory().At(env * 16)) + kEnvironmentBytes - 1);
    }
    EXPECT_EQ(*p, 0);
    EXPECT_STREQ(p + 3, dos_path.c_str());
  }
}

TEST(DosTest, ProcessHasTailEnvironmentAndProgramPath) {
  TestMachine tm(MachineConfig{.program_host_path = "/usr/bin/env",
                               .arguments = {"/dr", "x"},
                               .environment = {"COMSPEC=/bin/sh", "HOME=/root"}});
  Machine& m = tm.m();
  uint16_t psp = dos::PspSegment(m);
  EXPECT_EQ(m.memory().Read8(psp, 0x80), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.memory().At(psp * 16 + 0x81)), 7), " /dr x\r");
  uint16_t env = m.memory().Read16(psp, 0x2C);
  const char* p = reinterpret_cast<const char*>(m.memory().At(env * 16));
  EXPECT_STREQ(p, "COMSPEC=/bin/sh");
  p += std::strlen(p) + 1;
  EXPECT_STREQ(p, "HOME=/root");
  p += std::strlen(p) + 1;
  EXPECT_EQ(*p, 0);
  EXPECT_STREQ(p + 3, "C:\\USR\\BIN\\ENV");
}

}  // namespace
}  // namespace qel
