// The state of qelshell's background machinery: the hooks on interrupts 09h, 13h and 1Ch and
// their work slots, the pop-up, the clock on the bottom row and the fast timer of the tones.
// A part of the shell's DataBlock; the handlers reach it through the block they were given
// when they were registered, never through the interrupted program's data.
#pragma once
#include <array>
#include <cstdint>

#include "platform/scan_codes.h"
#include "platform/types.h"
#include "state/settings_image.h"

namespace qel {

// One entry of the day's alarm list.
inline constexpr uint8_t kAlarmKindOn = 0x01;
inline constexpr uint8_t kAlarmKindVisual = 0x02;
inline constexpr uint8_t kAlarmKindSound = 0x04;
inline constexpr uint16_t kAlarmListEnd = 0xEEEE;
inline constexpr uint16_t kAlarmSpent = 0xFFFF;  // fired or missed, never due again

struct AlarmEntry {
  uint8_t ReminderNumber;
  uint8_t Kinds;
  LeWord Time;  // hour * 256 + minute, or one of the two markers above
};
static_assert(sizeof(AlarmEntry) == 4);

// The working list: room for every reminder and the end marker behind the sixteenth (the
// 64 stored bytes hold no end marker after sixteen entries, and are rebuilt at every start).
using AlarmList = std::array<AlarmEntry, kReminderCount + 1>;

inline constexpr uint8_t kShippedHotkeyScan = scan::kK;  // the hotkey is Alt-K

// Whose the next Alt-hotkey press is (HotkeyMode). The saved mode byte holds 0 for every press
// or 1 for alternating presses, which start with the program's.
enum class HotkeyAlternation : uint8_t {
  kEveryPress = 0,   // every press pops up the reminder screen
  kProgramNext = 1,  // the next press belongs to the other program
  kPopupNext = 2,    // the next press pops up the reminder screen
};
constexpr HotkeyAlternation HotkeyModeOfSaved(uint8_t saved_mode) {
  return saved_mode == 0 ? HotkeyAlternation::kEveryPress : HotkeyAlternation::kProgramNext;
}

// Read and written by the keyboard hook; preceded by its marker text as it lies beside the
// hook's code.
struct HotkeyState {
  std::array<char, 8> Marker{'q', 'e', 'l', '_', 'f', 'l', 'a', 'g'};
  bool PopupRequest = false;  // the hotkey was pressed, the pop-up is pending
  uint8_t HotkeyScan = kShippedHotkeyScan;
  HotkeyAlternation HotkeyMode = HotkeyAlternation::kEveryPress;
};

inline constexpr uint8_t kNotTextMode = 0x78;  // PopupVideoState's mode for a mode without text

// What the pop-up found on the screen of the interrupted program.
struct PopupVideoState {
  uint8_t Mode = 0;
  uint8_t Page = 0;
  uint16_t CursorShape = 0;
  uint8_t Row = 0;
  uint8_t Column = 0;
};

// The clock field: a blank, hour, ":", minute, a blank, an 8-character suffix.
inline constexpr int kClockTextChars = 15;
inline constexpr uint16_t kNoClockMinute = 0xFFFF;

struct TimeSnapshot {
  uint8_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

struct BackgroundState {
  HotkeyState Hotkey;
  uint16_t DiskBusy = 0;
  FarPtr InDosPointer;
  FarPtr PreviousKeyboard, PreviousDisk, PreviousTick, PreviousTimer;
  bool TickHooksInstalled = false;
  bool KeyHookInstalled = false;
  bool TickArmed = false;
  uint8_t TickCount = 0;
  bool AlarmsOff = false;
  bool AlarmAnswered = false;
  bool PopupActive = false;
  PopupVideoState PopupVideo;
  // The day's alarms the work slot looks through, rebuilt by the reminders (at start-up and
  // in the minute 00:00); empty until then.
  AlarmList DayAlarmList{};

  // The handlers, registered once at start-up.
  FarPtr KeyboardHook, DiskHook, TickHandler, FastTimerHandler;

  // The clock.
  std::array<uint8_t, kClockTextChars> ClockText{};
  uint16_t LastClockMinute = kNoClockMinute;  // hour * 256 + minute of the last drawing
  bool ClockCurrent = false;
  std::array<uint8_t, 2> AmPmText{'a', 'm'};
  TimeSnapshot Time;

  // The fast timer.
  bool FastTimerOn = false;
  uint16_t DivideCounter = 0;
  uint16_t FastTickCount = 0;
};

}  // namespace qel
