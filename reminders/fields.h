// The time and date lines of the reminder screen: the spinning columns of a time, the month,
// day and year columns of a date, and the date texts. Each field runs until a key that leaves
// it, and answers that key.
#pragma once
#include <string_view>
#include <cstdint>

#include "platform/scan_codes.h"
#include "state/data_block.h"

namespace qel {

class Machine;

namespace field_key {
inline constexpr uint16_t kLeft = KeyWordOf(scan::kLeft), kRight = KeyWordOf(scan::kRight),
                          kUp = KeyWordOf(scan::kUp), kDown = KeyWordOf(scan::kDown);
inline constexpr uint16_t kHome = KeyWordOf(scan::kHome), kEnd = KeyWordOf(scan::kEnd),
                          kPgUp = KeyWordOf(scan::kPgUp), kPgDn = KeyWordOf(scan::kPgDn);
inline constexpr uint16_t kEnter = KeyWordOf(scan::kEnter, '\r'), kEsc = KeyWordOf(scan::kEsc, 0x1B),
                          kBackspace = KeyWordOf(scan::kBackspace, '\b');
inline constexpr uint16_t kF1 = KeyWordOf(scan::kF1), kF6 = KeyWordOf(scan::kF6), kAltC = KeyWordOf(scan::kC);
// Up, Down, Home, PgUp, End, PgDn and Esc end a field.
bool LeavesField(uint16_t key);
}  // namespace field_key

// Screen rows of the window's lines and the column their values start at.
inline constexpr int kPresentTimeRow = 3, kSetDateRow = 4, kNumberRow = 6, kVisualRow = 7;
inline constexpr int kSoundRow = 8, kRecurringRow = 9, kTimeRow = 10, kDayOfWeekRow = 11;
inline constexpr int kDateRow = 12, kMessageRow = 14;
inline constexpr int kValueColumn = 41, kSystemDateColumn = 33, kClockColumn = 40;
// The reminder date's label, which the date's editing clears with the rest of its line.
inline constexpr int kDateLabelColumn = 34;
inline constexpr std::string_view kDateLabel = "Date :";

// A key from the BIOS, the cursor hidden.
uint16_t ReadFieldKey(Machine& m, DataBlock& d);

// A time of day as a reminder's time record stores it (digits, am/pm and the alarm word).
StoredTime StoredTimeOf(uint8_t hour, uint8_t minute);

// The "Set present time" line: leaving it sets the DOS time to what it shows.
uint16_t SystemTimeField(Machine& m, DataBlock& d);
// The reminder's "Time" line.
uint16_t ReminderTimeField(Machine& m, DataBlock& d, int n);
// The "Set date" line: the DOS date follows every accepted change.
uint16_t SystemDateField(Machine& m, DataBlock& d);
// The reminder's "Date" line: the DOS date is today's again afterwards.
uint16_t ReminderDateField(Machine& m, DataBlock& d, int n);

// The "Set date" line's text for the current DOS date.
void ShowSystemDate(Machine& m, DataBlock& d);
// A reminder's "Day of week" and "Date" values, or blanks for a reminder without a date.
void ShowReminderDate(Machine& m, DataBlock& d, int n);
// A reminder's time on the "Time" line: hour, colon, minutes, a blank, am/pm.
void ShowReminderTime(Machine& m, DataBlock& d, int n);
// The 15-character clock text of the present time, as the "Set present time" line shows it.
void ShowPresentTime(Machine& m, DataBlock& d);

}  // namespace qel
