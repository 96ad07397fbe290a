// The F5 colour command: the chart and its prompts, the values the keys give, the menu image
// recoloured around its red marks, the screen and later programs in the new colour, and the
// monochrome question.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "keys/color_command.h"
#include "keys/color_set.h"
#include "keys/menu.h"
#include "state/save_state.h"
#include "persist/shipped_image.h"
#include "tests/keys/keys_fixture.h"

namespace qel::keystest {
namespace {

using shelltest::kSpace;
using testkit::AttrAt;

constexpr uint16_t kF5 = 0x3F00, kAltB = 0x3000;

ColorSet Colors(ShellRun& s) { return ReadColorSet(s.data().Image); }

// The chart is up while the program waits at the first prompt.
TEST(ColorCommand, ShowsNamesChartAndPromptsWithTheCurrentValues) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF5});
  const char* names[] = {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Brown", "White"};
  for (int n = 0; n < 8; ++n) {
    int row = 3 + 2 * n;
    EXPECT_EQ(ScreenChars(s, row, 0, 25), std::string(11, ' ') + "(" + std::to_string(n) + ") " +
                                              names[n] + std::string(10 - std::string(names[n]).size(), ' '));
    EXPECT_EQ(s.Row(row + 1), "") << row + 1;
    for (int fg = 0; fg < 16; ++fg) {
      int col = 25 + 3 * fg;
      EXPECT_EQ(ScreenChars(s, row, col, 3), std::string(" ") + "01234567"[n] + "0123456789ABCDEF"[fg]);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(AttrAt(s.m(), row, col + i), 16 * n + fg) << row << "," << col + i;
    }
    EXPECT_EQ(ScreenChars(s, row, 73, 7), std::string(7, ' '));
  }
  for (int row : {0, 1, 2, 19, 21, 22, 23, 24}) EXPECT_EQ(s.Row(row), "") << row;

  auto prompt_row = [&](const std::string& text, int col) {
    return std::string(static_cast<size_t>(col), ' ') + text + std::string(80 - col - text.size(), ' ');
  };
  EXPECT_EQ(ScreenChars(s, 20), prompt_row(" Enter Command Screen Color [1B]   <RET> to skip, ESC to Abort ", 6));
  EXPECT_EQ(AttrAt(s.m(), 20, 0), kMessageAttribute);
  EXPECT_EQ(AttrAt(s.m(), 20, 34), kMessageAttribute);
  EXPECT_EQ(AttrAt(s.m(), 20, 35), 0x1B);  // the digits in the colour they name
  EXPECT_EQ(AttrAt(s.m(), 20, 36), 0x1B);
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(20, 35));

  const std::pair<std::string, uint8_t> next[] = {{"   Menu Border Color [07]", 0x07},
                                                  {"  F1-10 & Ctrl-Fkeys [09]", 0x09},
                                                  {"   Shift & Alt-Fkeys [0B]", 0x0B},
                                                  {"  Small Header Boxes [0F]", 0x0F}};
  for (const auto& [text, value] : next) {
    s.Keys({kEnter});
    EXPECT_EQ(ScreenChars(s, 20), prompt_row(text, 13));
    EXPECT_EQ(AttrAt(s.m(), 20, 36), value);
  }
  s.Keys({kEnter});
  EXPECT_EQ(ScreenChars(s, 24, 0, 1), "\xC0");  // the menu
}

TEST(ColorCommand, WithoutAnAnsiDriverTheChartScreenIsClearedDirectly) {
  ShellOptions o = shelltest::Shipped();
  o.ansi_driver = false;
  ShellRun s(o);
  s.ToPrompt();
  ASSERT_FALSE(s.data().Start.AnsiPresent);
  s.Keys({kF5});
  EXPECT_EQ(ScreenChars(s, 3, 0, 28), "           (0) Black      00");
  EXPECT_EQ(ScreenChars(s, 17, 11, 9), "(7) White");
  for (int row : {0, 1, 2, 4, 24}) {
    EXPECT_EQ(s.Row(row), "") << row;
    EXPECT_EQ(AttrAt(s.m(), row, 40), 0x07) << row;
  }
  EXPECT_EQ(AttrAt(s.m(), 9, 25 + 3 * 14 + 2), 0x3E);
  s.Type("1E\x1b");
  s.Keys({kSpace});
  EXPECT_EQ(AttrAt(s.m(), 12, 40), 0x1E);
}

struct ValueCase {
  const char* name;
  std::string keys;
  ColorSet expect;  // command screen, border, F-keys, Shift and Alt, boxes
};

constexpr ColorSet kShipped{0x1B, 0x07, 0x09, 0x0B, 0x0F, 0x04};

ColorSet With(Attribute ColorSet::*member, Attribute value, ColorSet base = kShipped) {
  base.*member = value;
  base.ChangedItem = ChangedItemOn(base.ShiftAltKeys);
  return base;
}

TEST(ColorCommand, ValuesTheKeysGive) {
  const ColorSet all{0x1E, 0x70, 0x17, 0x3E, 0x70, 0x34};
  const ValueCase cases[] = {
      {.name = "five Returns keep everything", .keys = "\r\r\r\r\r", .expect = kShipped},
      {.name = "two digits then Escape", .keys = "1E\x1b", .expect = With(&ColorSet::CommandScreen, 0x1E)},
      {.name = "the foreground in lower case", .keys = "1e\x1b", .expect = With(&ColorSet::CommandScreen, 0x1E)},
      {.name = "the same digit twice is refused", .keys = "22" "77" "1E\x1b", .expect = With(&ColorSet::CommandScreen, 0x1E)},
      {.name = "first digit only 0 to 7", .keys = "89xF 1E\x1b", .expect = With(&ColorSet::CommandScreen, 0x1E)},
      {.name = "second digit only hexadecimal", .keys = "1gz-E\x1b", .expect = With(&ColorSet::CommandScreen, 0x1E)},
      {.name = "Return after one digit keeps", .keys = "3\r\x1b", .expect = kShipped},
      {.name = "Escape after one digit", .keys = "3\x1b", .expect = kShipped},
      {.name = "red on the border is accepted", .keys = "\r41\x1b", .expect = With(&ColorSet::MenuBorder, 0x41)},
      {.name = "red refused for the F-keys", .keys = "\r\r" "41" "14" "1C\x1b", .expect = With(&ColorSet::FKeys, 0x1C)},
      {.name = "red refused for Shift and Alt", .keys = "\r\r\r" "34" "43" "3E\x1b", .expect = With(&ColorSet::ShiftAltKeys, 0x3E)},
      {.name = "red refused for the boxes", .keys = "\r\r\r\r" "4F" "74" "70", .expect = With(&ColorSet::HeaderBoxes, 0x70)},
      {.name = "a red command screen is accepted", .keys = "4E\x1b", .expect = With(&ColorSet::CommandScreen, 0x4E)},
      {.name = "Escape at the third prompt keeps the first two",
       .keys = "1E" "70" "\x1b",
       .expect = With(&ColorSet::MenuBorder, 0x70, With(&ColorSet::CommandScreen, 0x1E))},
      {.name = "all five", .keys = "1E" "70" "17" "3E" "70", .expect = all},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShellRun s;
    s.ToPrompt();
    s.Keys({kF5});
    s.Type(c.keys);
    EXPECT_EQ(ScreenChars(s, 24, 0, 1), "\xC0");  // the menu stands
    s.Keys({kSpace});
    EXPECT_EQ(Colors(s), c.expect);
    EXPECT_EQ(s.data().Image.ChangedItemColor, c.expect.ChangedItem);
    if (c.expect == kShipped) {
      const MenuPlanes& menu = s.data().Image.MenuImage;
      EXPECT_TRUE(std::equal(menu.Attrs, menu.Attrs + kMenuCells, ShippedImage().MenuImage.Attrs));
    }
  }
}

TEST(ColorCommand, ExtendedKeysNeverReadAsDigits) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF5});
  s.Type("1");
  s.Keys({kAltB, kF1, kUp});  // Alt-B's scan code is the character "0"
  s.Type("E\x1b");
  s.Keys({kSpace});
  EXPECT_EQ(Colors(s).CommandScreen, 0x1E);
}

TEST(ColorCommand, RefusedEntryGoesBackOverItsDigits) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF5});
  s.Type("\r\r2");  // the F-keys prompt
  EXPECT_EQ(ScreenChars(s, 20, 35, 2), "29");
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(20, 36));
  s.Type("2");
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(20, 35));
  s.Type("4C");
  EXPECT_EQ(ScreenChars(s, 20, 35, 2), "4c");  // echoed in lower case, then refused: red
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(20, 35));
  s.Type("\x1b");
  s.Keys({kSpace});
  EXPECT_EQ(Colors(s), kShipped);
}

// The screen and the menu after 1 and E for the command screen.
TEST(ColorCommand, NewCommandScreenColourTakesTheScreenAndMarksTheMenu) {
  ShellRun s;
  s.ToPrompt();
  s.Type("echo x");
  std::string row1 = ScreenChars(s, 1);
  s.Keys({kF5});
  s.Type("1E\x1b");
  EXPECT_EQ(ScreenChars(s, 2, 52, 8), "Color 1E");
  EXPECT_EQ(AttrAt(s.m(), 2, 52), kChangedRed);
  EXPECT_EQ(AttrAt(s.m(), 2, 56), kChangedRed);
  EXPECT_EQ(AttrAt(s.m(), 2, 57), 0x1E);
  EXPECT_EQ(AttrAt(s.m(), 2, 59), 0x1E);
  EXPECT_EQ(ScreenChars(s, 2, 69, 9), "NOT SAVED");
  EXPECT_EQ(AttrAt(s.m(), 2, 69), 0x04);
  s.Keys({kSpace});
  EXPECT_EQ(ScreenChars(s, 1), row1);  // the screen as it was, in the new colour
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) ASSERT_EQ(AttrAt(s.m(), row, col), 0x1E) << row << "," << col;
  }
  EXPECT_EQ(s.Line(), "echo x");
  EXPECT_EQ(s.m().video().Border(), 0x01);

  const SettingsImage& image = s.data().Image;
  EXPECT_EQ(image.CommandScreenColor, 0x1E);
  EXPECT_EQ(image.HelpScreenColor, 0x1E);
  EXPECT_EQ(image.ColorCopy, 0x1E);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.ColorDigits), 2), "1E");
  EXPECT_EQ(image.SaveFlags & (kColorsSavedBit | kFileOpenedBit), 0);

  // Programs started afterwards write in it, and F9 clears in it.
  s.Keys({kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace});
  s.RunLine("printf 'yellow\\n'", testkit::Prints("yellow\n"));
  int row = 0;
  while (row < 25 && s.Row(row) != "yellow") ++row;
  ASSERT_LT(row, 25) << testkit::ScreenText(s.m());
  EXPECT_EQ(AttrAt(s.m(), row, 0), 0x1E);
  s.Keys({shelltest::kF9});
  EXPECT_EQ(AttrAt(s.m(), 10, 10), 0x1E);
}

TEST(ColorCommand, SettingTheSavedColoursAgainLeavesNothingUnsaved) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF5});
  s.Type("1E" "70\x1b");
  s.Keys({kSpace, kF5});
  s.Type("1B" "07\x1b");
  EXPECT_EQ(ScreenChars(s, 2, 52, 8), "Color 1B");
  for (int col = 52; col < 60; ++col) EXPECT_EQ(AttrAt(s.m(), 2, col), 0x1B) << col;
  EXPECT_EQ(ScreenChars(s, 2, 69, 9), " NONE    ");
  EXPECT_EQ(AttrAt(s.m(), 2, 69), 0x0B);
  s.Keys({kSpace});
  EXPECT_FALSE(s.data().Save.UnsavedChanges);
  EXPECT_EQ(s.data().Image.HelpScreenColor, 0x1B);
}

TEST(ColorCommand, AMenuColourAloneIsUnsavedWithoutMarkingTheColorWord) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF5});
  s.Type("\r" "70\x1b");
  EXPECT_EQ(ScreenChars(s, 2, 69, 9), "NOT SAVED");
  EXPECT_EQ(AttrAt(s.m(), 2, 69), 0x04);
  for (int col = 52; col < 60; ++col) EXPECT_EQ(AttrAt(s.m(), 2, col), 0x1B) << col;
  s.Keys({kSpace});
  EXPECT_TRUE(s.data().Save.UnsavedChanges);
  EXPECT_EQ(s.data().Image.SaveFlags & kColorsSavedBit, 0);
  EXPECT_NE(s.data().Image.SaveFlags & kFileOpenedBit, 0);  // only a new command-screen colour clears it
}

// Everything F5 changes lives in the settings image: a program started with the image as F5
// left it comes up in those colours.
TEST(ColorCommand, ColoursComeBackWithTheImage) {
  ShellRun first;
  first.ToPrompt();
  first.Keys({kF5});
  first.Type("1E" "70" "17" "3E" "70");
  first.Keys({kSpace});
  ShellOptions o = shelltest::Shipped();
  o.image = first.data().Image;
  ShellRun s(o);
  s.ToPrompt();
  EXPECT_EQ(AttrAt(s.m(), 10, 10), 0x1E);
  EXPECT_EQ(s.m().video().Border(), 0x01);
  EXPECT_EQ(Colors(s), (ColorSet{0x1E, 0x70, 0x17, 0x3E, 0x70, 0x34}));
  s.Keys({kF1});
  EXPECT_EQ(AttrAt(s.m(), 1, 0), 0x70);   // border
  EXPECT_EQ(AttrAt(s.m(), 4, 20), 0x17);  // F-keys block
  EXPECT_EQ(AttrAt(s.m(), 10, 20), 0x3E); // Shift block
  EXPECT_EQ(AttrAt(s.m(), 3, 1), 0x70);   // box frame
  EXPECT_EQ(AttrAt(s.m(), 23, 37), 0x34); // the changed-item colour on the new background
  EXPECT_EQ(AttrAt(s.m(), 2, 69), 0x3E);  // " NONE    "
  EXPECT_EQ(AttrAt(s.m(), 2, 52), 0x1E);  // "Color" no longer red: nothing is unsaved
  s.Keys({kSpace});
}

// Recolouring the menu image, straight on a data block with the shipped image.
struct Cell {
  int row, col;
  uint8_t attr;
};

TEST(ApplyMenuColors, ReplacesOnlyCellsInTheOldColourAndKeepsRedMarks) {
  DataBlock d;
  d.Image = ShippedImage();
  PrepareMenuImage(d);
  MenuPlanes& menu = d.Image.MenuImage;
  // Red marks: a changed macro in each kind of block, a switch, "NOT SAVED", the Color word.
  int ctrl_field = MacroFieldCell(10), shift_field = MacroFieldCell(1);
  std::fill_n(menu.Attrs + ctrl_field, kMacroFieldCells, kChangedRed);
  std::fill_n(menu.Attrs + shift_field, kMacroFieldCells, kChangedRed);
  std::fill_n(menu.Attrs + 2 * kMenuCols + 14, 3, kChangedRed);
  PaintSaveState(d, kSaveStateNotSaved);
  std::fill_n(menu.Attrs + 2 * kMenuCols + 52, 5, kChangedRed);

  WriteColorSet(d.Image, ColorSet{.CommandScreen = 0x1B, .MenuBorder = 0x02, .FKeys = 0x1A,
                                  .ShiftAltKeys = 0x3E, .HeaderBoxes = 0x5D});
  ApplyMenuColors(d);
  const Cell cells[] = {
      // F-keys colour: built-in and Ctrl entries, letters and blanks inside their boxes.
      {3, 7, 0x1A}, {7, 39, 0x1A}, {5, 46, 0x1A}, {17, 78, 0x1A}, {3, 2, 0x1A}, {4, 3, 0x1A}, {15, 43, 0x1A},
      // Their box frames take the boxes colour.
      {3, 1, 0x5D}, {3, 3, 0x5D}, {7, 6, 0x5D}, {13, 40, 0x5D}, {22, 45, 0x5D},
      // Shift and Alt colour: their entries and box letters, row 2 texts, row 23 text.
      {8, 7, 0x3E}, {12, 78, 0x3E}, {18, 20, 0x3E}, {22, 50, 0x3E}, {9, 3, 0x3E}, {19, 42, 0x3E},
      {2, 1, 0x3E}, {2, 13, 0x3E}, {2, 17, 0x3E}, {2, 29, 0x3E}, {2, 50, 0x3E}, {2, 60, 0x3E}, {2, 78, 0x3E},
      {23, 1, 0x3E}, {23, 36, 0x3E}, {23, 38, 0x3E}, {23, 78, 0x3E},
      // The changed-item colour moves onto the new background in rows 2 and 23.
      {23, 37, 0x34}, {23, 51, 0x34}, {23, 53, 0x34}, {23, 64, 0x34}, {2, 69, 0x34}, {2, 77, 0x34},
      {2, 14, 0x34}, {2, 16, 0x34}, {2, 52, 0x34}, {2, 56, 0x34},
      // The colour status keeps the command-screen colour; the macro marks keep their red.
      {2, 57, 0x1B}, {2, 59, 0x1B}, {13, 11, kChangedRed}, {13, 39, kChangedRed}, {8, 50, kChangedRed},
      {8, 78, kChangedRed},
      // The border and the white title.
      {0, 30, 0x02}, {0, 49, 0x02}, {1, 0, 0x02}, {1, 30, 0x02}, {1, 49, 0x02}, {1, 79, 0x02}, {2, 30, 0x02},
      {2, 49, 0x02}, {2, 0, 0x02}, {12, 79, 0x02}, {23, 0, 0x02}, {24, 0, 0x02}, {24, 40, 0x02}, {24, 79, 0x02},
      {1, 31, 0x0F}, {1, 48, 0x0F},
      // Row 0 outside the title box stays black.
      {0, 0, 0x00}, {0, 29, 0x00}, {0, 50, 0x00}, {0, 79, 0x00},
  };
  for (const Cell& c : cells) EXPECT_EQ(menu.Attrs[c.row * kMenuCols + c.col], c.attr) << c.row << "," << c.col;
  EXPECT_EQ(d.Colors.MenuPainted, CurrentColors(d.Image));

  // A second change starts from the colours just painted.
  ColorSet again = ReadColorSet(d.Image);
  again.FKeys = 0x2B;
  WriteColorSet(d.Image, again);
  ApplyMenuColors(d);
  EXPECT_EQ(menu.Attrs[4 * kMenuCols + 20], 0x2B);
  EXPECT_EQ(menu.Attrs[13 * kMenuCols + 20], kChangedRed);
  EXPECT_EQ(menu.Attrs[10 * kMenuCols + 20], 0x3E);
}

TEST(ApplyMenuColors, BoxFramesAndLettersStayApartWhenTheyShareAColour) {
  DataBlock d;
  d.Image = ShippedImage();
  d.Image.HeaderBoxColor.Set(0x09);  // frames in the F-keys colour
  for (int row = 3; row <= 22; ++row) {
    for (int col : {1, 2, 3, 4, 5, 6, 40, 41, 42, 43, 44, 45}) {
      int at = row * kMenuCols + col;
      if (d.Image.MenuImage.Chars[at] >= 0x80) d.Image.MenuImage.Attrs[at] = 0x09;
    }
  }
  PrepareMenuImage(d);
  ColorSet colors = ReadColorSet(d.Image);
  colors.FKeys = 0x0A;
  WriteColorSet(d.Image, colors);
  ApplyMenuColors(d);
  const MenuPlanes& menu = d.Image.MenuImage;
  EXPECT_EQ(menu.Attrs[3 * kMenuCols + 2], 0x0A);  // the letter F
  EXPECT_EQ(menu.Attrs[3 * kMenuCols + 1], 0x09);  // the frame around it
  EXPECT_EQ(menu.Attrs[7 * kMenuCols + 3], 0x09);
}

TEST(ColorCommand, MonochromeQuestionUntilAnsweredYes) {
  ShellOptions o = shelltest::Shipped();
  o.adapter = AdapterKind::kMda;
  ShellRun s(o);
  s.ToPrompt();
  std::string row0 = ScreenChars(s, 0);
  std::string row1 = ScreenChars(s, 1);
  s.Keys({kF5});
  const std::string question = " A Monochrome adapter will display shades of Gray. Continue (Y/N)? : [Y]";
  EXPECT_EQ(ScreenChars(s, 0), " " + question + std::string(7, ' '));
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(0, 71));
  s.Type("\rx1");
  EXPECT_EQ(ScreenChars(s, 0, 1, 72), question);  // no other key counts
  s.Type("n");
  EXPECT_EQ(ScreenChars(s, 0), row0);
  EXPECT_EQ(ScreenChars(s, 1), row1);
  EXPECT_EQ(Colors(s).CommandScreen, 0x07);  // the monochrome display's colour

  s.Keys({kF5});
  EXPECT_EQ(ScreenChars(s, 0, 1, 72), question);  // asked again
  s.Type("Y");
  EXPECT_EQ(ScreenChars(s, 20, 6, 28), " Enter Command Screen Color ");
  s.Type("70\x1b");
  EXPECT_EQ(AttrAt(s.m(), 3, 7), 0x09);  // the menu in its own attributes now
  s.Keys({kSpace});
  EXPECT_EQ(AttrAt(s.m(), 1, 0), 0x70);
  EXPECT_EQ(Colors(s).CommandScreen, 0x70);

  s.Keys({kF5});  // accepted once: straight to the chart
  EXPECT_EQ(ScreenChars(s, 20, 6, 28), " Enter Command Screen Color ");
  s.Type("\x1b");
  s.Keys({kSpace});
}

}  // namespace
}  // namespace qel::keystest
