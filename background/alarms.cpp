// The alarms the work slot finds due, and the missed ones it finds past.
#include "background/alarms.h"

#include <cstring>
#include <string>

#include "background/reminder_calls.h"
#include "background/tones.h"
#include "console/console.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace qel {
namespace {

constexpr int kVisualRow = 0, kVisualCol = 20;
constexpr Attribute kAlarmAttribute = 0xCF;  // blinking bright white on red
constexpr int kMarkRow = 0, kMarkCol = 79;
constexpr uint8_t kMarkChar = '!';
// TickHandler leaves TickCount at 99 before the walk, so SoundLoop counts 100 and 101, plays the
// pattern twice and stops at 102.
constexpr uint8_t kSoundLoopEnd = 102;   // the tick count at which an unanswered alarm stops
// Counting on from 99, SilentLoop runs for 100 to 129: thirty pauses of 11 ticks, about 18 s at
// 18.2 ticks a second.
constexpr uint8_t kSilentLoopEnd = 130;
constexpr uint32_t kSilentPauseTicks = 11;  // about 0.6 s
constexpr uint16_t kSilentAnswerKey = KeyWordOf(scan::kF7);

uint8_t* VisualCells(Machine& m, DataBlock& d) {
  return VideoCells(m, d.Console) + CellOffset(kVisualRow, kVisualCol);
}

// The cursor and the covered cells are saved before they are changed, because RemoveVisualAlarm
// restores both from ReminderState. Records count from 0, so reminder 1 has its text in
// MessageRecord[0].
void ShowVisualAlarm(Machine& m, DataBlock& d, int n) {
  ReminderState& s = d.Reminders;
  s.VisualCursor = bios::GetCursor(m, &s.VisualCursorShape);
  HideCursor(m, d.Console);
  VideoOff(m, d.Console);
  CellRun cells(VisualCells(m, d));
  std::memcpy(s.VisualSave.data(), cells.Bytes(), s.VisualSave.size());
  const uint8_t* text = d.Image.ReminderData.MessageRecord[n - 1].Text;
  for (int i = 0; i < kMessageChars; ++i) cells[i].Set(text[i], kAlarmAttribute);
  VideoOn(m, d.Console);
}

void RemoveVisualAlarm(Machine& m, DataBlock& d) {
  ReminderState& s = d.Reminders;
  VideoOff(m, d.Console);
  std::memcpy(VisualCells(m, d), s.VisualSave.data(), s.VisualSave.size());
  VideoOn(m, d.Console);
  bios::SetCursorShape(m, s.VisualCursorShape);
  bios::SetCursor(m, s.VisualCursor);
}

// Expects AlarmAnswered to be false on entry; ToneWait sets it on F3, which cuts the pattern
// short. The fast timer is stopped before the flag is tested, so an answered alarm also leaves the
// timer at its normal rate.
void SoundLoop(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  while (++b.TickCount != kSoundLoopEnd) {
    StartFastTimer(m, d);
    PlayAlarmPattern(m, d);
    StopFastTimer(m, d);
    if (b.AlarmAnswered) return;
  }
}

// A pause of about 0.6 s on the tick count, then one look at the keyboard: F7 answers, any
// other key is swallowed.
void SilentLoop(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  while (++b.TickCount != kSilentLoopEnd) {
    // The subtraction is unsigned: if the count drops below `start`, as the BIOS count does at
    // midnight, the difference becomes huge and the pause ends early instead of hanging.
    const uint32_t start = bios::TickCount(m);
    while (bios::TickCount(m) - start < kSilentPauseTicks) dos::KeyWaiting(m);
    if (auto key = bios::PeekKey(m)) {
      // The key is taken out before it is judged; otherwise one that is not F7 would stay at the
      // head of the buffer and hide an F7 typed after it.
      bios::ReadKey(m);
      if (key->word == kSilentAnswerKey) {
        b.AlarmAnswered = true;
        return;
      }
    }
  }
}

// The message as a desktop notice too, with one bell, for a terminal that is out of sight.
void NotifyAlarm(Machine& m, DataBlock& d, int n) {
  const uint8_t* text = d.Image.ReminderData.MessageRecord[n - 1].Text;
  m.host().Notify({reinterpret_cast<const char*>(text), kMessageChars});
}

}  // namespace

// Runs with the tick hooks removed, so TickHandler cannot change TickCount under the loops. The
// notice goes out for every valid reminder; an entry without the sound bit waits in SilentLoop,
// whether or not it is visual.
void FireAlarm(Machine& m, DataBlock& d, AlarmEntry& entry) {
  const int n = entry.ReminderNumber;
  if (n < 1 || n > kReminderCount) {  // a damaged list names no reminder: nothing to show
    entry.Time.Set(kAlarmSpent);
    return;
  }
  const bool visual = entry.Kinds & kAlarmKindVisual;
  if (visual) ShowVisualAlarm(m, d, n);
  NotifyAlarm(m, d, n);
  if (entry.Kinds & kAlarmKindSound) {
    SoundLoop(m, d);
  } else {
    SilentLoop(m, d);
  }
  entry.Time.Set(kAlarmSpent);
  // The row is restored before the outcome is recorded, so the cell saved under the mark comes
  // from the program's screen and not from the alarm text.
  if (visual) RemoveVisualAlarm(m, d);
  RecordAlarmOutcome(m, d, n);
}

// Clearing AlarmAnswered forces the unanswered branch below, whatever an earlier alarm left in the
// flag.
void RecordUnanswered(Machine& m, DataBlock& d, AlarmEntry& entry) {
  d.Background.AlarmAnswered = false;
  RecordAlarmOutcome(m, d, entry.ReminderNumber);
}

void RecordAlarmOutcome(Machine& m, DataBlock& d, int n) {
  if (n < 1 || n > kReminderCount) return;
  ReminderState& s = d.Reminders;
  // An answered alarm returns without touching the mark, so one left by an earlier reminder stays
  // up.
  if (d.Background.AlarmAnswered) {
    d.Image.ReminderData.ReminderStatus[n] = kReminderAnswered;
    return;
  }
  d.Image.ReminderData.ReminderStatus[n] = kReminderUnanswered;
  s.CurrentReminder = static_cast<uint8_t>(n);
  const ScreenPos cursor = bios::GetCursor(m);
  bios::SetCursor(m, ScreenPos(kMarkRow, kMarkCol));
  // A second unanswered alarm must not save the cell again, or it would save the "!" itself. The
  // low byte is the character and the high byte the attribute: 0x0741 is 'A' in attribute 0x07.
  if (!s.MarkShown) {
    const uint16_t cell = bios::ReadCell(m);
    s.MarkCovers = static_cast<uint8_t>(cell);
    s.MarkCoversAttr = static_cast<Attribute>(cell >> 8);
  }
  s.MarkShown = true;
  bios::WriteCell(m, kMarkChar, kAlarmAttribute, 1);
  bios::SetCursor(m, cursor);
}

// Writes the saved cell back without testing MarkShown, so it belongs after an unanswered outcome.
// Clearing the flag makes the next one save the cell afresh.
void RemoveUnansweredMark(Machine& m, DataBlock& d) {
  ReminderState& s = d.Reminders;
  const ScreenPos cursor = bios::GetCursor(m);
  bios::SetCursor(m, ScreenPos(kMarkRow, kMarkCol));
  bios::WriteCell(m, s.MarkCovers, s.MarkCoversAttr, 1);
  s.MarkShown = false;
  bios::SetCursor(m, cursor);
}

void RunReminderPopup(Machine& m, DataBlock& d) { d.Calls.ReminderPopup(m, d, d.Background.Hotkey.PopupRequest); }

}  // namespace qel
