// Stands in for the reminders' screens until they are part of the program: a due alarm shows
// nothing, and the pop-up shows a one-line notice over the interrupted program until a key
// is pressed, then puts the row back as it was.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "background/reminder_calls.h"
#include "console/console.h"
#include "platform/bios.h"
#include "platform/machine.h"

namespace qel {
namespace {

constexpr int kNoticeRow = 0;
constexpr Attribute kNoticeAttribute = 0x4F;  // white on red
constexpr std::string_view kNoticeText = " Reminder screen not available yet.        Press any key to resume program.";

}  // namespace

void FireAlarm(Machine&, DataBlock&, AlarmEntry&) {}

void RecordUnanswered(Machine&, DataBlock&, AlarmEntry&) {}

void RunReminderPopup(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  uint8_t* row = VideoCells(m, c) + kNoticeRow * kRowBytes;
  std::array<uint8_t, kRowBytes> saved;
  std::memcpy(saved.data(), row, kRowBytes);
  VideoOff(m, c);
  for (int col = 0; col < kScreenCols; ++col) {
    row[col * 2] = col < static_cast<int>(kNoticeText.size()) ? static_cast<uint8_t>(kNoticeText[col]) : ' ';
    row[col * 2 + 1] = kNoticeAttribute;
  }
  VideoOn(m, c);
  bios::SetCursor(m, ScreenPos(kNoticeRow, static_cast<int>(std::min<size_t>(kNoticeText.size(), kScreenCols - 1))));
  bios::ReadKey(m);
  VideoOff(m, c);
  std::memcpy(row, saved.data(), kRowBytes);
  VideoOn(m, c);
}

}  // namespace qel
