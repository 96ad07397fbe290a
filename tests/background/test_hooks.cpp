// The resident hooks on a bare machine: the work slot's rules, the disk hook's flags, the
// hotkey's alternation and the pop-up's return to the interrupted screen.
#include <gtest/gtest.h>

#include <memory>

#include "background/hooks.h"
#include "persist/shipped_image.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "shell/room_wiring.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

using testkit::TestMachine;

constexpr uint16_t kAltK = 0x2500, kPlainK = 0x256B, kEsc = 0x011B;

// A machine with the shell's background set up and the tick hooks in, the clock at 09:00.
struct HookRig {
  TestMachine tm;
  std::unique_ptr<DataBlock> d = std::make_unique<DataBlock>();
  Machine& m = tm.m();

  explicit HookRig(bool install = true) {
    d->Image = ShippedImage();
    WireRoomCalls(*d);
    SetUpBackground(m, *d);
    if (install) InstallTickHooks(m, *d);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Regs r;
      m.Int(0x1C, r);
    }
  }
  // An alarm of 08:30, missed by 09:00: the first work slot marks it done.
  void PutMissedAlarm() { d->Background.DayAlarmList[0].Time.Set(0x0830); }
  bool AlarmWalked() const { return d->Background.DayAlarmList[0].Time.Get() == kAlarmSpent; }
  void SetInDos(uint8_t v) {
    FarPtr at = dos::InDosAddress(m);
    m.memory().Write8(at.Segment(), at.Offset(), v);
  }
};

TEST(TickHandler, WorkComesOnceEvery99Ticks) {
  HookRig rig;
  rig.PutMissedAlarm();
  rig.Ticks(97);
  EXPECT_FALSE(rig.AlarmWalked());
  rig.Ticks(1);
  EXPECT_TRUE(rig.AlarmWalked());
  EXPECT_EQ(rig.d->Background.TickCount, 99);
  EXPECT_TRUE(TickHooksInstalled(*rig.d));  // put back after the work
  EXPECT_EQ(rig.m.HandlerName(rig.m.GetVector(0x1C)), "qelshell tick handler");
}

// The slot that falls while DOS or a disk call is busy is skipped, and the next one comes a
// whole round later.
TEST(TickHandler, ABusySlotIsRefusedAndNotRetried) {
  for (bool disk : {false, true}) {
    SCOPED_TRACE(disk ? "disk busy" : "InDOS");
    HookRig rig(false);
    FarPtr bios_disk = rig.m.GetVector(0x13);
    bool tick_in_disk_call = false;
    rig.m.SetVector(0x13, rig.m.RegisterHandler("disk that ticks", [&](Machine& mm, Regs& r) {
      if (tick_in_disk_call) {
        Regs t;
        mm.Int(0x1C, t);
      }
      mm.CallFar(bios_disk, r);
    }));
    InstallTickHooks(rig.m, *rig.d);
    rig.PutMissedAlarm();
    rig.d->Background.TickCount = 97;
    if (disk) {
      tick_in_disk_call = true;
      Regs r;
      r.set_ah(0x02);
      rig.m.Int(0x13, r);
      tick_in_disk_call = false;
    } else {
      rig.SetInDos(1);
      rig.Ticks(1);
      rig.SetInDos(0);
    }
    EXPECT_FALSE(rig.AlarmWalked());
    EXPECT_EQ(rig.d->Background.TickCount, 99);
    rig.Ticks(98);
    EXPECT_FALSE(rig.AlarmWalked());
    rig.Ticks(1);
    EXPECT_TRUE(rig.AlarmWalked());
  }
}

// A tick already waiting behind the one being served (ticks gathered while the host slept)
// comes as soon as the end-of-interrupt is sent; it must not enter the handler again before
// the hooks are out, or it would start the count over under the work (an alarm counts its
// rounds on it).
TEST(TickHandler, ATickWaitingAtTheEndOfInterruptDoesNotEnterTheSlot) {
  HookRig rig;
  rig.PutMissedAlarm();
  rig.d->Background.TickCount = 97;
  const uint32_t ticks_before = bios::TickCount(rig.m);
  rig.m.pic().Request(kIrqTimer);
  rig.m.pic().Acknowledge(kIrqTimer);  // the tick being served
  rig.m.pic().Request(kIrqTimer);      // and the next one, waiting
  rig.Ticks(1);
  EXPECT_TRUE(rig.AlarmWalked());
  EXPECT_EQ(rig.d->Background.TickCount, 99);
  EXPECT_EQ(bios::TickCount(rig.m), ticks_before + 1);  // the waiting tick still counted the time
  EXPECT_FALSE(rig.m.pic().InService(kIrqTimer));
}

TEST(TickHandler, APendingPopUpIsTriedEveryTickAndPutsTheKeyHookBack) {
  HookRig rig;
  Machine& m = rig.m;
  bios::SetCursor(m, ScreenPos(7, 12));
  bios::SetCursorShape(m, 0x0B0C);
  m.VideoMemory()[0] = 'v';
  rig.d->Background.Hotkey.PopupRequest = true;
  rig.SetInDos(1);
  rig.Ticks(3);
  EXPECT_TRUE(rig.d->Background.Hotkey.PopupRequest);
  rig.SetInDos(0);
  rig.tm.host.FeedKeyWord(kEsc);  // the key that closes the pop-up
  rig.Ticks(1);
  EXPECT_FALSE(rig.d->Background.Hotkey.PopupRequest);
  EXPECT_TRUE(rig.d->Background.KeyHookInstalled);
  EXPECT_FALSE(bios::PeekKey(m));  // the pop-up took the key
  EXPECT_EQ(m.VideoMemory()[0], 'v');
  uint16_t shape = 0;
  EXPECT_EQ(bios::GetCursor(m, &shape).word, ScreenPos(7, 12).word);
  EXPECT_EQ(shape, 0x0B0C);
}

TEST(TickHandler, AlarmsOffLeavesTheHooksOutAfterTheSlot) {
  HookRig rig;
  rig.PutMissedAlarm();
  rig.d->Background.AlarmsOff = true;
  rig.d->Background.Hotkey.PopupRequest = true;
  rig.Ticks(1);
  EXPECT_FALSE(TickHooksInstalled(*rig.d));
  EXPECT_FALSE(rig.AlarmWalked());
  EXPECT_TRUE(rig.d->Background.Hotkey.PopupRequest);  // it waits for the alarms to come back
}

TEST(AlarmWalk, OneDueAlarmPerSlotAndMissedOnesMarked) {
  HookRig rig;
  AlarmList& list = rig.d->Background.DayAlarmList;
  const uint16_t times[] = {0x0830, 0x0900, 0x0900, 0x0930, kAlarmListEnd};
  for (int i = 0; i < 5; ++i) list[i].Time.Set(times[i]);
  WalkAlarmList(rig.m, *rig.d, 0x0900);
  EXPECT_EQ(list[0].Time.Get(), kAlarmSpent);  // missed
  EXPECT_EQ(list[1].Time.Get(), kAlarmSpent);  // fired
  EXPECT_EQ(list[2].Time.Get(), 0x0900);       // the next slot's
  WalkAlarmList(rig.m, *rig.d, 0x0900);
  EXPECT_EQ(list[2].Time.Get(), kAlarmSpent);
  EXPECT_EQ(list[3].Time.Get(), 0x0930);       // still to come
}

// In the minute 00:00 the work slot rebuilds the day's list from the reminders.
TEST(TickHandler, AtMidnightTheListIsRebuiltForTheNewDay) {
  HookRig rig;
  rig.tm.host.SetWallClock(testkit::kDefaultWallNs + 15 * 3'600'000'000'000LL);  // 00:00 the next day
  ReminderBlock& r = rig.d->Image.ReminderData;
  r.ReminderStatus[3] = kReminderOn;
  dos::Date today = dos::GetDate(rig.m);
  r.ReminderDate[3].Year.Set(today.year);
  r.ReminderDate[3].Month = today.month;
  r.ReminderDate[3].Day = today.day;
  r.TimeRecord[2].AlarmTime.Set(0x0830);
  rig.d->Background.TickCount = 97;
  rig.Ticks(1);
  EXPECT_EQ(rig.d->Background.DayAlarmList[0].ReminderNumber, 3);
  EXPECT_EQ(rig.d->Background.DayAlarmList[0].Time.Get(), 0x0830);
  EXPECT_EQ(rig.d->Background.DayAlarmList[1].Time.Get(), kAlarmListEnd);
}

TEST(DiskHook, TheCarryOfADiskErrorReachesTheCaller) {
  HookRig rig(false);
  uint16_t busy_inside = 0;
  rig.m.SetVector(0x13, rig.m.RegisterHandler("failing disk", [&](Machine&, Regs& r) {
    busy_inside = rig.d->Background.DiskBusy;
    r.carry = true;
    r.set_ah(0x04);  // sector not found
  }));
  InstallTickHooks(rig.m, *rig.d);
  Regs r;
  r.set_ah(0x02);
  rig.m.Int(0x13, r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), 0x04);
  EXPECT_EQ(busy_inside, 1);
  EXPECT_EQ(rig.d->Background.DiskBusy, 0);
}

// Presses of the hotkey with the keyboard hook in: which are taken as a pop-up request and
// which reach the program.
TEST(KeyboardHook, TheHotkeyIsTakenOnlyWithAltAndInItsTurn) {
  struct Case {
    const char* name;
    HotkeyAlternation mode;
    std::vector<uint16_t> presses;
    std::vector<bool> taken;
  };
  const Case cases[] = {
      {.name = "every press", .mode = HotkeyAlternation::kEveryPress, .presses = {kAltK}, .taken = {true}},
      {.name = "without Alt", .mode = HotkeyAlternation::kEveryPress, .presses = {kPlainK}, .taken = {false}},
      {.name = "other program first", .mode = HotkeyAlternation::kProgramNext, .presses = {kAltK, kAltK, kAltK}, .taken = {false, true, false}},
      {.name = "pop-up first", .mode = HotkeyAlternation::kPopupNext, .presses = {kAltK, kAltK}, .taken = {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HookRig rig(false);  // no work slot: a pop-up would wait for a key
    Machine& m = rig.m;
    HotkeyState& h = rig.d->Background.Hotkey;
    h.HotkeyMode = c.mode;
    InstallKeyHook(m, *rig.d);
    for (size_t i = 0; i < c.presses.size(); ++i) {
      rig.tm.host.FeedKeyWord(c.presses[i]);
      for (int k = 0; k < 5; ++k) m.Charge(20'000'000, WaitKind::kPacing);
      auto key = bios::PeekKey(m);
      EXPECT_EQ(h.PopupRequest, c.taken[i]) << "press " << i;
      EXPECT_EQ(!key.has_value(), c.taken[i]) << "press " << i;
      if (key) {
        EXPECT_EQ(bios::ReadKey(m).word, c.presses[i]);
      }
      if (h.PopupRequest) {
        EXPECT_FALSE(rig.d->Background.KeyHookInstalled);  // taken out by itself
        h.PopupRequest = false;  // as after the pop-up
        InstallKeyHook(m, *rig.d);
      }
    }
  }
}

TEST(Hooks, InstallAndRemoveAreSafeToRepeatAndPutTheVectorsBack) {
  HookRig rig(false);
  Machine& m = rig.m;
  FarPtr tick = m.GetVector(0x1C), disk = m.GetVector(0x13), key = m.GetVector(0x09);
  for (int i = 0; i < 2; ++i) InstallTickHooks(m, *rig.d);
  for (int i = 0; i < 2; ++i) InstallKeyHook(m, *rig.d);
  EXPECT_EQ(m.HandlerName(m.GetVector(0x13)), "qelshell disk hook");
  EXPECT_EQ(m.HandlerName(m.GetVector(0x09)), "qelshell keyboard hook");
  for (int i = 0; i < 2; ++i) RemoveTickHooks(m, *rig.d);
  for (int i = 0; i < 2; ++i) RemoveKeyHook(m, *rig.d);
  EXPECT_EQ(m.GetVector(0x1C), tick);
  EXPECT_EQ(m.GetVector(0x13), disk);
  EXPECT_EQ(m.GetVector(0x09), key);
  EXPECT_TRUE(m.InterruptsEnabled());
}

}  // namespace
}  // namespace qel
