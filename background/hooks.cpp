// The hooks on 09h, 13h and 1Ch and the work slot of the tick handler.
//
// On this machine a far pointer in the vector table leads to a registered routine, so each
// hook is a routine registered once at start-up that holds the shell's DataBlock; installing
// and removing are the vector exchanges a PC program makes, with interrupts disabled.
#include "background/hooks.h"

#include "background/clock.h"
#include "background/reminder_calls.h"
#include "background/tones.h"
#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/dos.h"
#include "platform/interrupts.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/video_adapter.h"
#include "state/transient_state.h"

namespace qel {
namespace {

constexpr uint8_t kAltBit = 0x08;
constexpr uint8_t kTicksPerRound = 100;
constexpr uint8_t kWorkFromTick = 98;   // work is due once the count reaches this
constexpr uint8_t kAfterWork = 99;      // the next tick starts the count again from 0
constexpr uint16_t kMidnight = 0x0000;
constexpr uint16_t kCursorAddressMask = 0x07FF;

// The interrupt flag is off while the vectors change, and as it was afterwards (as PUSHF, CLI
// ... POPF leave it). Putting it back delivers nothing here: an interrupt due meanwhile comes
// at the next call into the layer, so the restore never reaches the host from a destructor.
struct InterruptsOff {
  Machine& m;
  bool was_enabled;
  explicit InterruptsOff(Machine& machine) : m(machine), was_enabled(machine.InterruptsEnabled()) { m.Cli(); }
  ~InterruptsOff() { m.RestoreInterruptFlag(was_enabled); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;
};

void SendEndOfInterrupt(Machine& m) { m.Out(kPicCommandPort, kPicEndOfInterrupt); }

bool TextMode(uint8_t mode) { return mode == 2 || mode == 3 || mode == 7; }

uint16_t ReadCrtc(Machine& m, uint16_t port, uint8_t index) {
  m.Out(port, index);
  return m.In(static_cast<uint16_t>(port + 1));
}

}  // namespace

void SetUpBackground(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  DataBlock* block = &d;
  if (b.TickHandler.value == 0) {
    b.KeyboardHook = m.RegisterHandler("qelshell keyboard hook",
                                       [block](Machine& mm, Regs& r) { KeyboardHook(mm, *block, r); });
    b.DiskHook = m.RegisterHandler("qelshell disk hook", [block](Machine& mm, Regs& r) { DiskHook(mm, *block, r); });
    b.TickHandler = m.RegisterHandler("qelshell tick handler",
                                      [block](Machine& mm, Regs& r) { TickHandler(mm, *block, r); });
    b.FastTimerHandler = m.RegisterHandler("qelshell fast timer",
                                           [block](Machine& mm, Regs& r) { FastTimerHandler(mm, *block, r); });
  }
  d.Console.WriteClockField = [&m, block](std::string_view text) { WriteClockField(m, *block, text); };
  for (AlarmEntry& entry : b.DayAlarmList) entry.Time.Set(kAlarmListEnd);  // until the reminders build it
  b.Hotkey.HotkeyScan = static_cast<uint8_t>(d.Image.Hotkey.Get() >> 8);
  b.Hotkey.HotkeyMode = HotkeyModeOfSaved(d.Image.HotkeyMode);
  if (d.Image.SaveFlags & kTonesOnBit) {
    for (uint8_t& done : d.Image.ChimeDone) done = 0;
  }
}

void ResetHookFlags(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  ResetRestartFlags(d);
  // A break that came while a tone sounded leaves the timer fast and the speaker on; the
  // vectors are the snapshot's again, so only the chip and the speaker are brought back.
  if (b.FastTimerOn) {
    b.FastTimerOn = false;
    ProgramTimerRate(m, kNormalTimerDivisor);
    SpeakerOff(m);
  }
}

void InstallTickHooks(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  if (b.TickHooksInstalled) return;
  InterruptsOff off(m);
  b.TickHooksInstalled = true;
  b.TickArmed = false;
  b.InDosPointer = dos::InDosAddress(m);
  b.PreviousTick = dos::GetVector(m, vec::kUserTick);
  dos::SetVector(m, vec::kUserTick, b.TickHandler);
  b.PreviousDisk = dos::GetVector(m, vec::kDisk);
  dos::SetVector(m, vec::kDisk, b.DiskHook);
  b.TickArmed = true;
}

void RemoveTickHooks(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  InterruptsOff off(m);
  if (!b.TickHooksInstalled) return;
  b.TickHooksInstalled = false;
  b.TickArmed = false;
  // Put back whatever was saved, even if another program has hooked the vectors since.
  dos::SetVector(m, vec::kUserTick, b.PreviousTick);
  dos::SetVector(m, vec::kDisk, b.PreviousDisk);
}

void InstallKeyHook(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  if (b.KeyHookInstalled) return;
  b.KeyHookInstalled = true;
  b.PreviousKeyboard = dos::GetVector(m, vec::kKeyboard);
  dos::SetVector(m, vec::kKeyboard, b.KeyboardHook);
}

void RemoveKeyHook(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  if (!b.KeyHookInstalled) return;
  b.KeyHookInstalled = false;
  dos::SetVector(m, vec::kKeyboard, b.PreviousKeyboard);
}

void KeyboardHook(Machine& m, DataBlock& d, Regs& r) {
  BackgroundState& b = d.Background;
  HotkeyState& h = b.Hotkey;
  FarPtr previous = b.PreviousKeyboard;
  if (h.PopupRequest) {
    m.CallFar(previous, r);
    return;
  }
  m.Sti();
  uint8_t scan = m.In(kKbdDataPort);
  // A release has its top bit set and never matches.
  if (scan != h.HotkeyScan || !(bios::ShiftState(m) & kAltBit)) {
    m.CallFar(previous, r);
    return;
  }
  switch (h.HotkeyMode) {
    case HotkeyAlternation::kEveryPress: break;
    case HotkeyAlternation::kPopupNext: h.HotkeyMode = HotkeyAlternation::kProgramNext; break;
    case HotkeyAlternation::kProgramNext:
      h.HotkeyMode = HotkeyAlternation::kPopupNext;  // this press belongs to the other program
      m.CallFar(previous, r);
      return;
  }
  uint8_t port_b = m.In(kSystemPortB);
  m.Out(kSystemPortB, port_b | kPortBKbdAck);
  m.Out(kSystemPortB, port_b);
  SendEndOfInterrupt(m);
  RemoveKeyHook(m, d);
  // Asked for only once the keyboard's interrupt has ended: a tick coming in between would
  // otherwise run the pop-up with the keyboard's level still in service, and no key could
  // reach it.
  h.PopupRequest = true;
}

void DiskHook(Machine& m, DataBlock& d, Regs& r) {
  BackgroundState& b = d.Background;
  struct Busy {
    uint16_t& flag;
    explicit Busy(uint16_t& f) : flag(f) { flag = 1; }
    ~Busy() { flag = 0; }
  } busy(b.DiskBusy);
  m.CallFar(b.PreviousDisk, r);  // its results and flags, the carry among them, go back as they are
}

void TickHandler(Machine& m, DataBlock& d, Regs& r) {
  BackgroundState& b = d.Background;
  HotkeyState& h = b.Hotkey;
  m.CallFar(b.PreviousTick, r);
  m.Sti();
  if (!b.TickArmed) return;
  if (!h.PopupRequest) {
    if (++b.TickCount >= kTicksPerRound) b.TickCount = 0;
    if (b.TickCount < kWorkFromTick) return;
  }
  b.TickCount = kAfterWork;
  // A refused slot waits for the next round: the count starts from 0 on the next tick.
  if (m.memory().Read8(b.InDosPointer.Segment(), b.InDosPointer.Offset()) != 0) return;
  if (b.DiskBusy != 0) return;
  // The timer and the keyboard go on while the work takes its time; but a tick already
  // waiting (ticks gather while the host sleeps) would come at the end-of-interrupt and enter
  // this handler again, starting the count over under the work. So interrupts stay off until
  // the hooks are out.
  m.Cli();
  SendEndOfInterrupt(m);
  b.AlarmAnswered = false;
  RemoveTickHooks(m, d);
  m.Sti();
  if (b.AlarmsOff) return;  // put back by whoever installs the hooks next
  if (h.PopupRequest) {
    RunPopup(m, d);
    h.PopupRequest = false;
    InstallKeyHook(m, d);
  } else {
    dos::Time t = dos::GetTime(m);
    uint16_t now = static_cast<uint16_t>(t.hour << 8 | t.minute);
    if (now == kMidnight) {
      dos::Date date = dos::GetDate(m);
      d.Calls.RebuildAlarmList(d.Image.ReminderData, b.DayAlarmList, {date.year, date.month, date.day, date.day_of_week});
    }
    WalkAlarmList(m, d, now);
  }
  InstallTickHooks(m, d);
}

void WalkAlarmList(Machine& m, DataBlock& d, uint16_t now) {
  for (AlarmEntry& entry : d.Background.DayAlarmList) {
    uint16_t time = entry.Time.Get();
    if (time == kAlarmListEnd) return;
    if (time == kAlarmSpent || now < time) continue;
    bool due = now == time;
    if (due) {
      FireAlarm(m, d, entry);
    } else {
      RecordUnanswered(m, d, entry);  // missed, say while DOS was busy in its minute
    }
    entry.Time.Set(kAlarmSpent);
    if (due) return;  // one alarm per slot; one of the same minute fires in the next
  }
}

void RunPopup(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  PopupVideoState& v = b.PopupVideo;
  // Up until the pop-up is done, also when the program underneath is ended from inside it.
  struct Active {
    bool& flag;
    explicit Active(bool& f) : flag(f) { flag = true; }
    ~Active() { flag = false; }
  } active(b.PopupActive);
  v.Mode = bios::GetMode(m);
  v.Page = 0;  // the adapter has one display page
  if (TextMode(v.Mode)) {
    bios::GetCursor(m, &v.CursorShape);
    uint16_t port = m.memory().Read16(bda::kSegment, bda::kCrtcPort);
    uint16_t address = static_cast<uint16_t>(ReadCrtc(m, port, kCrtcCursorHigh) << 8 | ReadCrtc(m, port, kCrtcCursorLow));
    address &= kCursorAddressMask;
    v.Row = static_cast<uint8_t>(address / kScreenCols);
    v.Column = static_cast<uint8_t>(address % kScreenCols);
    RunReminderPopup(m, d);
    bios::SetCursor(m, ScreenPos(v.Row, v.Column));
    bios::SetCursorShape(m, v.CursorShape);
  } else {
    v.Mode = kNotTextMode;  // no pop-up over a graphics screen: the request is dropped
  }
  v.Page = 0;
}

}  // namespace qel
