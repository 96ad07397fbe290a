// The F1 menu: the shipped image against its layout, its showing and leaving, and what start-up
// prepares in it.
#include <gtest/gtest.h>

#include <string>

#include "keys/menu.h"
#include "persist/shipped_image.h"
#include "platform/key_input.h"
#include "tests/keys/keys_fixture.h"

namespace qel::keystest {
namespace {

using testkit::AttrAt;

// n must not be negative: the cast would turn -1 into a huge length and the string constructor
// would throw.
std::string Rep(int n, char ch) { return std::string(static_cast<size_t>(n), ch); }
const std::string kH = "\xC4", kV = "\xB3";

// Every full row must come to 80 cells. In a key row that is a frame cell, two halves of 39 and a
// frame cell, each half being a 6-cell key box and 33 cells of text. The left text therefore
// starts at column 7 and the right one at column 46; with "F1  " taking four cells, the macro
// fields start at columns 11 and 50.
TEST(MenuImage, ShippedRowsReadAsLaidOut) {
  MenuPlanes menu = ShippedMenu();
  EXPECT_EQ(MenuChars(menu, 0), Rep(30, ' ') + "\xDA" + Rep(18, '\xC4') + "\xBF" + Rep(30, ' '));
  EXPECT_EQ(MenuChars(menu, 1), "\xDA" + Rep(29, '\xC4') + "\xB4    Q    E    L   \xC3" + Rep(29, '\xC4') + "\xBF");
  EXPECT_EQ(MenuChars(menu, 2), kV + "  Time tones ON  Clock ON    \xC0" + Rep(18, '\xC4') +
                                    "\xD9  Color 1B Changes           " + kV);
  // The literals are split after \xDA and \xBF because a hex escape takes in every hex digit that
  // follows: "\xDAF" would be read as one escape with the F inside it.
  EXPECT_EQ(MenuChars(menu, 3), kV + "\xDA" "F\xC4\xC4\xC4\xBF" "F1  QEL MENU" + Rep(21, ' ') +
                                    "\xDA" "F\xC4\xC4\xC4\xBF" "F2  EXIT" + Rep(25, ' ') + kV);
  EXPECT_EQ(MenuChars(menu, 6), kV + "\xB3   Y\xB3" "F7  TIME-DATE-REMINDERS" + Rep(10, ' ') +
                                    "\xB3   Y\xB3" "F8  RECALL" + Rep(23, ' ') + kV);
  EXPECT_EQ(MenuChars(menu, 7), kV + "\xC0\xC4\xC4\xC4\xC4\xD9" "F9  CLS" + Rep(26, ' ') +
                                    "\xC0\xC4\xC4\xC4\xC4\xD9" "F10 EDIT KEYS" + Rep(20, ' ') + kV);
  EXPECT_EQ(MenuChars(menu, 8, 0, 11), kV + "\xDA" "S\xC4\xC4\xC4\xBF" "F1  ");
  EXPECT_EQ(MenuChars(menu, 18, 0, 11), kV + "\xDA\xC4\xC4\xC4\xC4\xBF" "F1  ");  // Alt: no letter on top
  EXPECT_EQ(MenuChars(menu, 19, 40, 10), "\xB3 A  \xB3" "F4  ");
  EXPECT_EQ(MenuChars(menu, 21, 0, 7), kV + "\xB3   T\xB3");
  EXPECT_EQ(MenuChars(menu, 15, 40, 6), "\xB3  R \xB3");  // C, T, R, L down the diagonal
  EXPECT_EQ(MenuChars(menu, 23), kV + "  HIT ANY KEY FOR COMMAND LINE- ANY \x18 COMMANDS IN RED HAVE NOT \x18 BEEN SAVED.  " + kV);
  EXPECT_EQ(MenuChars(menu, 24), "\xC0" + Rep(78, '\xC4') + "\xD9");
}

// A run of count cells from row and col that share one attribute. The run has to end by column 79,
// since the cell index would otherwise carry on into the next row.
struct AttrCase {
  int row, col, count;
  uint8_t attr;
};

TEST(MenuImage, ShippedAttributesFollowTheColourRegions) {
  MenuPlanes menu = ShippedMenu();
  const AttrCase cases[] = {
      {.row = 0, .col = 0, .count = 30, .attr = 0x00},   // row 0 outside the title box
      {.row = 0, .col = 30, .count = 20, .attr = 0x07},  // title box
      {.row = 1, .col = 0, .count = 31, .attr = 0x07},   // frame
      {.row = 1, .col = 31, .count = 18, .attr = 0x0F},  // title letters
      {.row = 2, .col = 1, .count = 29, .attr = 0x0B},   // switches
      {.row = 2, .col = 50, .count = 2, .attr = 0x0B},
      {.row = 2, .col = 52, .count = 8, .attr = 0x1B},   // the command-screen colour itself
      {.row = 2, .col = 60, .count = 19, .attr = 0x0B},
      {.row = 12, .col = 0, .count = 1, .attr = 0x07},
      {.row = 12, .col = 79, .count = 1, .attr = 0x07},
      {.row = 3, .col = 1, .count = 1, .attr = 0x0F},    // header box frame
      {.row = 3, .col = 2, .count = 1, .attr = 0x09},    // its letter
      {.row = 4, .col = 2, .count = 1, .attr = 0x09},    // blank inside
      {.row = 4, .col = 7, .count = 33, .attr = 0x09},   // built-in entries
      {.row = 4, .col = 46, .count = 33, .attr = 0x09},
      {.row = 10, .col = 7, .count = 33, .attr = 0x0B},  // Shift block
      {.row = 10, .col = 1, .count = 1, .attr = 0x0F},
      {.row = 10, .col = 4, .count = 1, .attr = 0x0B},
      {.row = 15, .col = 7, .count = 33, .attr = 0x09},  // Ctrl block
      {.row = 20, .col = 46, .count = 33, .attr = 0x0B}, // Alt block
      {.row = 19, .col = 42, .count = 1, .attr = 0x0B},  // Alt's A
      {.row = 23, .col = 1, .count = 36, .attr = 0x0B},
      {.row = 23, .col = 37, .count = 1, .attr = 0x04},  // arrows and RED
      {.row = 23, .col = 38, .count = 13, .attr = 0x0B},
      {.row = 23, .col = 51, .count = 3, .attr = 0x04},
      {.row = 23, .col = 54, .count = 10, .attr = 0x0B},
      {.row = 23, .col = 64, .count = 1, .attr = 0x04},
      {.row = 23, .col = 65, .count = 14, .attr = 0x0B},
      {.row = 24, .col = 0, .count = 80, .attr = 0x07},
  };
  // Each cell is checked by itself, so a failure names its exact row and column. Row 23, column 37
  // is index 23 * 80 + 37 = 1877, the first red arrow.
  for (const AttrCase& c : cases) {
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(menu.Attrs[c.row * kMenuCols + c.col + i], c.attr) << c.row << "," << c.col + i;
    }
  }
}

TEST(Menu, F1ShowsTheMenuWithTheProgramsNameAndAnyKeyLeavesTheLineAlone) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Type("echo x");
  // Row 1 is kept as it looks before the menu covers it, so that leaving can be checked to restore
  // the screen and not just to remove the menu.
  std::string row1 = ScreenChars(s, 1);
  s.Keys({kF1});
  // The box is 20 cells wide with 18 inside; eight letters with blanks between them take 15,
  // leaving two blanks before and one after. The shipped image has only Q, E and L here.
  EXPECT_EQ(ScreenChars(s, 1, 30, 20), "\xB4  Q E L S H E L L \xC3");  // QELSHELL, 8 letters
  EXPECT_EQ(ScreenChars(s, 2, 52, 8), "Color 1B");
  EXPECT_EQ(ScreenChars(s, 2, 69, 9), " NONE    ");
  EXPECT_EQ(AttrAt(s.m(), 8, 20), 0x0B);
  EXPECT_EQ(s.m().video().Border(), 0x00);
  s.Type("z");  // taken, never typed
  EXPECT_EQ(ScreenChars(s, 1), row1);
  EXPECT_EQ(s.Line(), "echo x");
  // The border follows the high digit of the screen colour: 1Bh gives 1.
  EXPECT_EQ(s.m().video().Border(), 0x01);  // the command screen's background

  s.Keys({kF1});
  EXPECT_EQ(ScreenChars(s, 24, 0, 1), "\xC0");
  // Shift alone yields no character or key word, so its press and release are fed as raw input,
  // with time to run after each.
  s.host().FeedInput(KeyInput{.kind = KeyInput::Kind::kPress, .scan = 0x2A});  // Shift alone
  s.run().Advance(100'000'000);
  s.host().FeedInput(KeyInput{.kind = KeyInput::Kind::kRelease, .scan = 0x2A});
  s.run().Advance(100'000'000);
  EXPECT_EQ(ScreenChars(s, 1), row1);
  // The y also proves that the menu had gone: a menu still standing would have swallowed it, as it
  // did the z.
  s.Type("y");
  EXPECT_EQ(s.Line(), "echo xy");
}

TEST(Menu, OnAMonochromeAdapterOnlyTheCharactersChange) {
  ShellOptions o = shelltest::Shipped();
  o.adapter = AdapterKind::kMda;
  ShellRun s(o);
  s.ToPrompt();
  s.Keys({kF1});
  EXPECT_EQ(ScreenChars(s, 3, 7, 12), "F1  QEL MENU");
  EXPECT_EQ(AttrAt(s.m(), 3, 7), 0x07);
  // This cell is 0x04 in the shipped image, so finding 0x07 shows that the menu's own attributes
  // were not copied to the screen.
  EXPECT_EQ(AttrAt(s.m(), 23, 37), 0x07);
  s.Type(" ");
  EXPECT_EQ(s.Row(1), s.PromptText());
}

TEST(Menu, StartUpSettlesTheMacroFieldsAndTheSaveState) {
  ShellOptions o = shelltest::Shipped();
  o.image.RunCounter.Set(3);
  MenuPlanes& menu = o.image.MenuImage;
  // Macro fields count from 0 through the Shift, Ctrl and Alt blocks of ten. Field 4 is Shift-F5,
  // at row 10, column 11; field 25 is Alt-F6, at row 20, column 50.
  int emptied = MacroFieldCell(4), kept = MacroFieldCell(25);
  menu.Chars[emptied] = '-';
  // The image is left as an unsaved edit would leave it: one field emptied, marked by a dash and
  // red throughout, one with text and a red first cell, and the save state reading NOT SAVED.
  // Start-up has to blank the dash, keep the text, and return both colours to 0x0B.
  std::fill_n(menu.Attrs + emptied, kMacroFieldCells, kChangedRed);
  menu.Chars[kept] = 'd';
  menu.Attrs[kept] = kChangedRed;
  std::copy_n("NOT SAVED", 9, menu.Chars + 2 * kMenuCols + kSaveStateColumn);
  ShellRun s(o);
  // No key is sent before the checks, because the first one would take the start-up menu away;
  // PastMenu does that at the end.
  s.run().Advance(5'000'000'000);
  // The start-up menu stands until a key.
  EXPECT_EQ(ScreenChars(s, 2, 69, 9), " NONE    ");
  EXPECT_EQ(ScreenChars(s, 10, 11, 3), "   ");  // Shift-F5's emptied field
  EXPECT_EQ(AttrAt(s.m(), 10, 11), 0x0B);
  EXPECT_EQ(ScreenChars(s, 20, 50, 1), "d");     // Alt-F6's field keeps its text
  EXPECT_EQ(AttrAt(s.m(), 20, 50), 0x0B);
  s.PastMenu();
  EXPECT_EQ(s.Row(1), s.PromptText());
}

}  // namespace
}  // namespace qel::keystest
