// F3 and F4: the tone and clock switches, their messages, the menu's records and save state.
#include <gtest/gtest.h>

#include <span>

#include "keys/menu.h"
#include "persist/image_loader.h"
#include "keys/switches.h"
#include "tests/keys/keys_fixture.h"

namespace qel::keystest {
namespace {

using testkit::AttrAt;
using shelltest::kF3;
using shelltest::kF4;
using shelltest::kSpace;
using shelltest::ShellOptions;

constexpr Attribute kRed = 0x04, kShiftAlt = 0x0B;

// Starts every switch test at a ready prompt. Menu and MenuAttr read the stored menu image in the
// data block, so the menu need not be open, while Clock reads the screen itself.
struct SwitchRun : ShellRun {
  SwitchRun() { ToPrompt(); }
  std::string Menu(int col, int count) { return MenuChars(data().Image.MenuImage, kStatusRow, col, count); }
  // Attrs is one flat array in row order, so a cell's index is its row times kMenuCols plus its
  // column.
  Attribute MenuAttr(int col) { return data().Image.MenuImage.Attrs[kStatusRow * kMenuCols + col]; }
  // Scans the cells one by one, so a single cell left red in either record, or in the gap between
  // them, is enough to return false.
  bool SwitchAreaSettled() {
    for (int col = 14; col <= 27; ++col) {  // both switch records and what lies between
      if (MenuAttr(col) != kShiftAlt) return false;
    }
    return true;
  }
  std::string Clock() { return ScreenChars(*this, kClockRow, kClockCol, 15); }
};

TEST(ToneSwitch, OffThenOnAgainBackToTheSavedState) {
  SwitchRun s;
  std::string prompt = s.PromptText();
  s.Keys({kF3});
  EXPECT_EQ(s.Row(2), "  Time tones are OFF");
  EXPECT_EQ(s.Row(3), prompt);  // a fresh line below the message
  EXPECT_FALSE(s.data().Image.SaveFlags & kTonesOnBit);
  // Switching the tones off sets every chime mark to 1, and switching them on again clears them
  // all to 0.
  for (uint8_t done : s.data().Image.ChimeDone) EXPECT_EQ(done, 1);
  EXPECT_EQ(s.Menu(kTonesColumn, 3), "OFF");
  EXPECT_EQ(s.MenuAttr(kTonesColumn), kRed);
  EXPECT_EQ(s.Menu(kSaveStateColumn, 9), "NOT SAVED");

  // The second F3 brings the flag back to its saved value, so the red goes and the save state
  // returns to " NONE    " without any save.
  s.Keys({kF3});
  EXPECT_EQ(s.Row(4), "  Time tones are ON");
  EXPECT_TRUE(s.data().Image.SaveFlags & kTonesOnBit);
  for (uint8_t done : s.data().Image.ChimeDone) EXPECT_EQ(done, 0);
  EXPECT_EQ(s.Menu(kTonesColumn, 3), "ON ");
  EXPECT_TRUE(s.SwitchAreaSettled());
  EXPECT_EQ(s.Menu(kSaveStateColumn, 9), " NONE    ");
}

TEST(ClockSwitch, OffBehindThePromptAndOnAgainRemovesTheMessage) {
  SwitchRun s;
  std::string prompt = s.PromptText();
  // The clock has to be visible first, or the blank checks below would pass without F4 doing
  // anything.
  ASSERT_NE(s.Clock(), std::string(15, ' '));
  s.Keys({kF4});
  EXPECT_EQ(s.Row(1), prompt + "  The clock display is OFF");
  EXPECT_EQ(s.Row(2), prompt);
  EXPECT_EQ(s.Clock(), std::string(15, ' '));
  s.run().Advance(2'000'000'000);
  EXPECT_EQ(s.Clock(), std::string(15, ' '));  // stays away while off
  EXPECT_EQ(s.Menu(kClockColumn, 3), "OFF");
  EXPECT_EQ(s.MenuAttr(kClockColumn), kRed);

  s.Keys({kF4});
  EXPECT_EQ(s.Row(1), prompt);  // the message is gone
  // Equal text says nothing about colour, so this samples a cell the message had covered: offset 4
  // from the prompt's end held the "e" of "The".
  EXPECT_EQ(AttrAt(s.m(), 1, static_cast<int>(prompt.size()) + 4), 0x1B);
  EXPECT_EQ(s.Row(2), prompt);  // the line goes on where it was
  s.run().Advance(1'000'000'000);
  EXPECT_EQ(s.Clock(), "  9:01 am      ");
  EXPECT_TRUE(s.SwitchAreaSettled());
  EXPECT_EQ(s.Menu(kSaveStateColumn, 9), " NONE    ");
}

TEST(Switches, DoNothingWhileTheLineHoldsText) {
  SwitchRun s;
  // Taken before the keys, so the comparison below shows that neither F3 nor F4 touched a flag.
  uint8_t flags = s.data().Image.SaveFlags;
  s.Type("ab");
  s.Keys({kF3, kF4});
  EXPECT_EQ(s.Line(), "ab");
  EXPECT_EQ(s.data().Image.SaveFlags, flags);
  EXPECT_EQ(s.Row(2), "");
  EXPECT_EQ(s.Menu(kSaveStateColumn, 9), " NONE    ");
}

TEST(Switches, OneBackAsSavedKeepsTheRedWhileTheOtherDiffers) {
  SwitchRun s;
  // Tones go off, the clock goes off, then the tones come back on. Only the clock now differs from
  // the saved state, yet both records stay red until F4 restores it too.
  s.Keys({kF3, kF4, kF3});
  EXPECT_EQ(s.Menu(kSaveStateColumn, 9), "NOT SAVED");
  EXPECT_EQ(s.Menu(kTonesColumn, 3), "ON ");
  EXPECT_EQ(s.MenuAttr(kTonesColumn), kRed);
  EXPECT_EQ(s.MenuAttr(kClockColumn), kRed);
  s.Keys({kF4});
  EXPECT_TRUE(s.SwitchAreaSettled());
  EXPECT_EQ(s.Menu(kSaveStateColumn, 9), " NONE    ");
}

TEST(Switches, SavedWithF6AndTheRedGoes) {
  SwitchRun s;
  s.Keys({kF3, kF4});
  s.Keys({0x4000});  // F6
  s.Keys({kSpace});  // past the save notice
  std::string bytes = s.dir().Read("QELSHELL");
  LoadedImage loaded = CheckImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(loaded.image.SaveFlags & (kClockOnBit | kTonesOnBit), 0);
  EXPECT_EQ(s.Menu(kTonesColumn, 3), "OFF");
  EXPECT_EQ(s.Menu(kClockColumn, 3), "OFF");
  // Red marks a difference from the saved state, not a switch that is off: both records still read
  // OFF here, in the normal colour.
  EXPECT_TRUE(s.SwitchAreaSettled());
  EXPECT_EQ(s.Menu(kSaveStateColumn, 9), "  SAVED  ");
}

// The saved image holds the switch records in red (the save writes before it takes the red
// off): the next start shows them in their normal colour beside " NONE    ".
TEST(Switches, ARecordSavedRedIsNotRedAfterARestart) {
  SwitchRun first;
  first.Keys({kF4});
  first.Keys({0x4000});  // F6
  first.Keys({kSpace});
  std::string bytes = first.dir().Read("QELSHELL");
  ShellOptions o = shelltest::Shipped();
  // The second shell starts from the image the first one wrote, which carries the clock switched
  // off.
  o.image = CheckImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())).image;
  ShellRun again(o);
  again.ToPrompt();
  const uint8_t* attrs = again.data().Image.MenuImage.Attrs + kStatusRow * kMenuCols;
  for (int col = 14; col <= 27; ++col) EXPECT_EQ(attrs[col], kShiftAlt) << "column " << col;
  EXPECT_EQ(MenuChars(again.data().Image.MenuImage, kStatusRow, kSaveStateColumn, 9), " NONE    ");
}

}  // namespace
}  // namespace qel::keystest
