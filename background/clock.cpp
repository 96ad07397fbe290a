/*
 * Reads the DOS time, redraws the clock field when the minute has changed, and sounds a chime at
 * each quarter hour. UpdateClockAndTones drives it all: BuildClockText lays out the field,
 * WriteClockField puts it on the screen, and SoundTimeTones decides whether a chime is due. The
 * last minute drawn is kept in BackgroundState and the chimes already sounded in the settings
 * image, so frequent calls neither redraw nor chime needlessly.
 */
#include "background/clock.h"

#include <algorithm>
#include <cstring>

#include "background/hooks.h"
#include "background/tones.h"
#include "console/console.h"
#include "platform/dos.h"

namespace qel {
namespace {

constexpr uint8_t kBlank = ' ';
constexpr std::string_view kNoonSuffix = "noon    ";
constexpr std::string_view kMidnightSuffix = "midnight";
constexpr int kSuffixAt = 7;
constexpr int kHourChimeFlag = 0;  // then quarter past, half past, quarter to

bool ReminderScreenUp(const DataBlock& d) { return d.Exec.ReminderScreenUp; }

// The tick hooks are out while the chime plays, so no alarm or pop-up can start in the middle of
// it. The fast timer must run because ToneWait counts its ticks. Afterwards the hooks are in, even
// if they were not before.
void PlayChime(Machine& m, DataBlock& d, int quarter) {
  RemoveTickHooks(m, d);
  StartFastTimer(m, d);
  if (quarter == kHourChimeFlag) {
    PlayHourChime(m, d);
  } else {
    PlayQuarterChime(m, d, quarter);
  }
  StopFastTimer(m, d);
  InstallTickHooks(m, d);
}

// Minute 30 gives quarter 2, which sounds two quarter chimes once; minute 31 gives -1 and clears
// all four flags for the next round.
void SoundTimeTones(Machine& m, DataBlock& d, uint8_t minute) {
  uint8_t* done = d.Image.ChimeDone;
  int quarter = minute % 15 == 0 ? minute / 15 : -1;
  if (quarter < 0) {
    std::fill_n(done, 4, 0);
    return;
  }
  if (done[quarter] != 0) return;
  // Set before playing, so a chime cut short by F3 is not repeated within the same minute.
  done[quarter] = 1;
  PlayChime(m, d, quarter);
}

}  // namespace

// Hours take columns 1 and 2, minutes 4 and 5, and the suffix starts at 7, where its eight
// characters just fill the field. 00:05 gives "12:05 am" and 13:07 gives " 1:07 pm". At 12:00 the
// field says "noon" but `am_pm` still gets "pm".
std::array<uint8_t, kClockTextChars> BuildClockText(uint8_t hour, uint8_t minute, std::array<uint8_t, 2>& am_pm) {
  std::array<uint8_t, kClockTextChars> text;
  text.fill(kBlank);
  std::string_view suffix = "am";
  int shown = hour;
  if (hour == 12 && minute == 0) {
    suffix = kNoonSuffix;
  } else if (hour == 0 && minute == 0) {
    suffix = kMidnightSuffix;
  } else if (hour >= 12) {
    suffix = "pm";
  }
  am_pm = hour >= 12 ? std::array<uint8_t, 2>{'p', 'm'} : std::array<uint8_t, 2>{'a', 'm'};
  if (shown > 12) shown -= 12;
  if (shown == 0) shown = 12;
  text[1] = shown >= 10 ? static_cast<uint8_t>('0' + shown / 10) : kBlank;
  text[2] = static_cast<uint8_t>('0' + shown % 10);
  text[3] = ':';
  text[4] = static_cast<uint8_t>('0' + minute / 10);
  text[5] = static_cast<uint8_t>('0' + minute % 10);
  std::copy(suffix.begin(), suffix.end(), text.begin() + kSuffixAt);
  return text;
}

void WriteClockField(Machine& m, DataBlock& d, std::string_view text) {
  ConsoleState& c = d.Console;
  bool window = ReminderScreenUp(d);
  int row = window ? kReminderClockRow : kClockRow;
  int col = window ? kReminderClockCol : kClockCol;
  Attribute attr = window ? kReminderWindowTextAttribute : d.Image.CommandScreenColor;
  VideoOff(m, c);
  CellRun cells = VideoCellsAt(m, c, row, col);
  for (int i = 0; i < kClockTextChars; ++i) {
    cells[i].Set(i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : kBlank, attr);
  }
  VideoOn(m, c);
}

void UpdateClockAndTones(Machine& m, DataBlock& d) {
  BackgroundState& b = d.Background;
  dos::Time t = dos::GetTime(m);
  b.Time = {t.hour, t.minute, t.second, t.hundredths};
  if ((d.Image.SaveFlags & kClockOnBit) && !d.Line.BottomRowInUse) {
    if (ReminderScreenUp(d)) SetCursor(m, ScreenPos(kReminderClockRow, kReminderClockCol));
    // Hour and minute share one word, so 14:05 is 0x0E05 and differs from 15:05. A false
    // ClockCurrent forces a redraw within the same minute.
    auto minute = static_cast<uint16_t>(t.hour << 8 | t.minute);
    if (minute == b.LastClockMinute && b.ClockCurrent) return;
    b.LastClockMinute = minute;
    b.ClockText = BuildClockText(t.hour, t.minute, b.AmPmText);
    WriteClockField(m, d, std::string_view(reinterpret_cast<const char*>(b.ClockText.data()), b.ClockText.size()));
  }
  if (d.Image.SaveFlags & kTonesOnBit) SoundTimeTones(m, d, t.minute);
  // An F3 that stopped a chime must not linger, since PlayToneList and ToneWait return at once
  // while this flag is set.
  b.AlarmAnswered = false;
  SetCursor(m, d.Console.CursorPos);
  SetNormalCursor(m, d.Console);
}

}  // namespace qel
