// The farewell marquee that Exit shows on its last row, and its texts.
#include <cstring>

#include "console/console.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace qel {
namespace {

constexpr std::string_view kFarewellStart = "                  Have a nice ";
constexpr std::string_view kWeekdayPart = "DAY !   -   Q E L   SOFTWARE       ";
constexpr std::string_view kWeekendPart = "WEEKEND !   -   Q E L   SOFTWARE   ";
constexpr std::string_view kFarewellEnd = "              ";
constexpr std::string_view kExitHint =
    "                    Press any key to exit - <ESC> to abort exit                 ";
constexpr int kPasses = 10;
constexpr int kLastColumn = kScreenCols - 1;
constexpr Attribute kMarqueeAttribute = 0x0B;
constexpr Attribute kHiddenAttribute = 0x00;

// 30 + 35 + 14 characters make 79, one for each of the columns 1 to 79. The weekend text needs no
// sum of its own because the next check holds it to the same length.
static_assert(kFarewellStart.size() + kWeekdayPart.size() + kFarewellEnd.size() == kFarewellTextLength);
static_assert(kWeekendPart.size() == kWeekdayPart.size());
static_assert(kExitHint.size() == kExitHintTextLength);

template <size_t N>
void Fill(std::array<uint8_t, N>& text, std::initializer_list<std::string_view> parts) {
  // Writes the parts one after another without a bounds check; the length checks above leave
  // exactly one cell for the end mark.
  size_t at = 0;
  for (std::string_view p : parts) {
    std::memcpy(text.data() + at, p.data(), p.size());
    at += p.size();
  }
  text[at] = kTextEndMark;
}

// The next character of a text stream; at the end mark it starts again from `restart`.
template <size_t N>
uint8_t NextChar(const std::array<uint8_t, N>& text, int& pos, int restart) {
  if (text[pos] == kTextEndMark) pos = restart;
  return text[pos++];
}

// One step's pause of about a tick; true when a key or a shift change ended it.
bool Pause(Machine& m, ConsoleState& c) {
  c.TimedWaitArmed = true;
  // A wait that runs out gives 0, whereas a key leaves its character or scan code in the low byte.
  return (WaitKey(m, c) & 0xFF) != 0;
}

}  // namespace

void SetFarewellDay(Machine& m, ConsoleState& c) {
  uint8_t day = dos::GetDate(m).day_of_week;
  // DOS counts the days from 0 for Sunday, so 5 and 6 are Friday and Saturday: Friday already gets
  // the weekend text.
  bool weekend = day == 0 || day >= 5;
  Fill(c.FarewellText, {kFarewellStart, weekend ? kWeekendPart : kWeekdayPart, kFarewellEnd});
  // The hint does not depend on the day and is filled just once; a zero first byte means that the
  // buffer is still empty.
  if (c.ExitHintText[0] == 0) Fill(c.ExitHintText, {kExitHint});
}

void ResetMarqueeTexts(ConsoleState& c) {
  c.FarewellPos = 0;
  c.ExitHintPos = 0;
}

void FarewellMarquee(Machine& m, ConsoleState& c) {
  if (c.FarewellText[0] == 0) SetFarewellDay(m, c);
  int row = CursorToLineStart(m).Row();
  SetBlockCursor(m);
  bool stopped = false;
  for (int pass = 0; pass < kPasses && !stopped; ++pass) {
    for (int col = 1; col <= kLastColumn && !stopped; ++col) {
      SetCursor(m, ScreenPos(row, col));
      // The hint has 80 characters for 79 columns. Its first pass shows characters 0 to 78; the
      // next begins with 79, meets the end mark and goes on from 1, so column 2 shows character 1
      // again. Restarting at 0 would shift the text one column to the right.
      uint8_t ch = pass % 2 == 0 ? NextChar(c.FarewellText, c.FarewellPos, 0)
                                 : NextChar(c.ExitHintText, c.ExitHintPos, 1);
      bios::WriteCell(m, ch, kMarqueeAttribute, 1);
      stopped = Pause(m, c);
    }
    // Wipes the row from right to left: each character is read back and rewritten with attribute
    // 0, black on black.
    for (int col = kLastColumn; col >= 0 && !stopped; --col) {
      SetCursor(m, ScreenPos(row, col));
      uint8_t ch = static_cast<uint8_t>(bios::ReadCell(m));
      bios::WriteCell(m, ch, kHiddenAttribute, 1);
      stopped = Pause(m, c);
    }
  }
  if (stopped) {
    // WaitKey has already taken the key that stopped the marquee and left it in LastKey for the
    // caller; this drops one more if it waits.
    DiscardKey(m);
  } else {
    c.LastKey = 0;
  }
  // SavedCursor is not recorded here: it must hold the wanted position before the call, as it does
  // after ShowMessageLine.
  SetCursor(m, c.SavedCursor);
}

}  // namespace qel
