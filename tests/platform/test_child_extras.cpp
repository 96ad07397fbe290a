// What a child's text shows beyond the PC's attribute (underline on a colour adapter, italic):
// the marks the console device puts beside video memory, as the pictures carry them. The
// program's own output, through DOS, the BIOS or straight into video memory, never shows them;
// they move with the cells they belong to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios.h"
#include "platform/console_device.h"
#include "platform/machine.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

using testkit::AttrAt;
using testkit::TestMachine;

void Program(Machine& m, std::string_view s) {
  m.console().Write(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
void Child(Machine& m, std::string_view s) {
  m.console().WriteChild(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
std::string ExtrasShown(TestMachine& tm, int row) {
  tm.m().Present();
  return tm.host.PresentedExtras(row);
}
void PutDirect(Machine& m, int row, int col, std::string_view text, Attribute attr) {
  uint8_t* cell = m.VideoMemory() + (row * kScreenCols + col) * 2;
  for (char c : text) *cell++ = static_cast<uint8_t>(c), *cell++ = attr;
}

TEST(ChildExtrasTest, TheChildsRenditionsMarkItsCells) {
  struct Case {
    const char* output;
    const char* extras;
  };
  const Case kCases[] = {
      {.output = "\x1b[4mman\x1b[24m page", .extras = "uuu"},
      {.output = "\x1b[3mit\x1b[23m \x1b[3;4mboth\x1b[m", .extras = "ii.UUUU"},
      {.output = "\x1b[4m  \x1b[m", .extras = "uu"},  // vim's cursor line is underlined blanks
      // A run of plain text the console writes by itself, and a wide character's two halves.
      {.output = "ab\x1b[4mlong run of plain text\x1b[0m", .extras = "..uuuuuuuuuuuuuuuuuuuuuu"},
      {.output = "\x1b[4m\xe4\xb8\xad\x1b[m", .extras = "uu"},
      {.output = "\x1b[4;8mhidden\x1b[m", .extras = ""},  // concealed text shows nothing
  };
  for (const Case& c : kCases) {
    TestMachine tm;
    bios::SetCursor(tm.m(), ScreenPos(2, 0));
    Child(tm.m(), c.output);
    EXPECT_EQ(ExtrasShown(tm, 2), c.extras) << c.output;
  }
}

TEST(ChildExtrasTest, ThePcsAttributeStaysAsItWasAndOwnOutputClearsTheMarks) {
  TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(0, 0));
  Child(m, "\x1b[4mabcdef\x1b[m plain");
  // Underlined text in the default colours keeps the colour of its own it has on the PC.
  EXPECT_NE(AttrAt(m, 0, 0), AttrAt(m, 0, 8));
  EXPECT_EQ(ExtrasShown(tm, 0), "uuuuuu");
  // DOS output over the same characters in the same colour.
  Attribute underlined = AttrAt(m, 0, 1);
  bios::SetCursor(m, ScreenPos(0, 0));
  Program(m, "a");
  EXPECT_EQ(ExtrasShown(tm, 0), ".uuuuu");
  // The BIOS writing a cell as it was.
  bios::SetCursor(m, ScreenPos(0, 1));
  bios::WriteCell(m, 'b', underlined, 1);
  EXPECT_EQ(ExtrasShown(tm, 0), "..uuuu");
  // The program's colour command clears the screen through the BIOS.
  bios::ScrollUp(m, 0, 0x1B, ScreenPos(0, 0), ScreenPos(kScreenRows - 1, kScreenCols - 1));
  EXPECT_EQ(ExtrasShown(tm, 0), "");
}

// A pop-up or an alarm writes video memory directly: the marked cells it covers show its own
// text plainly, and when it puts back what it saved, they are the child's again.
TEST(ChildExtrasTest, APopUpOverMarkedCellsHidesThemUntilItPutsThemBack) {
  TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(0, 0));
  Child(m, "\x1b[4munderlined words on the top row\x1b[m");
  std::vector<uint8_t> saved(m.VideoMemory(), m.VideoMemory() + kScreenBytes);
  PutDirect(m, 0, 4, "ALARM", 0x4F);
  EXPECT_EQ(ExtrasShown(tm, 0), "uuuu....." + std::string(22, 'u'));
  std::memcpy(m.VideoMemory(), saved.data(), saved.size());
  EXPECT_EQ(ExtrasShown(tm, 0), std::string(31, 'u'));
}

TEST(ChildExtrasTest, MarksMoveWithTheirCells) {
  TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(kScreenRows - 1, 0));
  Child(m, "\x1b[4mfirst\x1b[m\r\n\x1b[3mnext\x1b[m");
  EXPECT_EQ(ExtrasShown(tm, kScreenRows - 2), "uuuuu");
  EXPECT_EQ(ExtrasShown(tm, kScreenRows - 1), "iiii");
  // Characters inserted and deleted in the row, an erase of the line's end.
  Child(m, "\r\x1b[2@\x1b[A\x1b[1P");
  EXPECT_EQ(ExtrasShown(tm, kScreenRows - 2), "uuuu");
  EXPECT_EQ(ExtrasShown(tm, kScreenRows - 1), "..iiii");
  Child(m, "\x1b[B\x1b[4G\x1b[K");
  EXPECT_EQ(ExtrasShown(tm, kScreenRows - 1), "..i");
  // A flood: the marked rows leave the screen with their marks, for the scrollback.
  std::string flood;
  for (int i = 0; i < 40; ++i) flood += "\r\nline of plain output " + std::to_string(i);
  Child(m, flood);
  for (int row = 0; row < kScreenRows; ++row) EXPECT_EQ(ExtrasShown(tm, row), "") << row;
  EXPECT_EQ(tm.host.ScrolledOffExtras(), (std::vector<std::string>{"uuuu", "..i"}));
  // A scroll of the BIOS moves them too.
  bios::SetCursor(m, ScreenPos(10, 0));
  Child(m, "\x1b[4mten\x1b[m");
  bios::ScrollUp(m, 3, 0x07, ScreenPos(5, 0), ScreenPos(20, kScreenCols - 1));
  EXPECT_EQ(ExtrasShown(tm, 10), "");
  EXPECT_EQ(ExtrasShown(tm, 7), "uuu");
}

TEST(ChildExtrasTest, TheAlternateScreenGivesTheMarksUnderItBack) {
  TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(3, 0));
  Child(m, "\x1b[4mshell's underlined\x1b[m");
  Child(m, "\x1b[?1049h\x1b[H\x1b[2J\x1b[5;1H\x1b[4m    \x1b[m");
  EXPECT_EQ(ExtrasShown(tm, 3), "");
  EXPECT_EQ(ExtrasShown(tm, 4), "uuuu");
  Child(m, "\x1b[?1049l");
  EXPECT_EQ(ExtrasShown(tm, 3), std::string(18, 'u'));
  EXPECT_EQ(ExtrasShown(tm, 4), "");
}

TEST(ChildExtrasTest, AFullScreenChildsPictureCarriesItsMarksAtTheWindowsSize) {
  TestMachine tm;
  Machine& m = tm.m();
  tm.host.SetWindowSize({120, 40});
  bios::SetCursor(m, ScreenPos(3, 0));
  Child(m, "\x1b[4mkept\x1b[m");
  Child(m, "\x1b[?1049h\x1b[H\x1b[2J\x1b[31;101H\x1b[4mcursor line\x1b[m\x1b[1;1H\x1b[3mtop\x1b[m");
  m.Present();
  EXPECT_EQ(tm.host.PresentedFullExtras(30), std::string(100, '.') + std::string(11, 'u'));
  EXPECT_EQ(tm.host.PresentedFullExtras(0), "iii");
  // The window shrinks: what fits keeps its marks.
  tm.host.SetWindowSize({115, 35});
  CellSize size;
  ASSERT_TRUE(m.console().TakeChildSize(&size));
  Child(m, "\x1b[1;4H!");
  m.Present();
  EXPECT_EQ(tm.host.PresentedFullExtras(30), std::string(100, '.') + std::string(11, 'u'));
  Child(m, "\x1b[?1049l");
  EXPECT_EQ(ExtrasShown(tm, 3), "uuuu");
  EXPECT_EQ(ExtrasShown(tm, 0), "");
}

// The monochrome adapter has underline among its attributes; italic it has not.
TEST(ChildExtrasTest, OnAMonochromeAdapterUnderlineIsTheAttribute) {
  MachineConfig config;
  config.adapter = AdapterKind::kMda;
  TestMachine tm(config);
  bios::SetCursor(tm.m(), ScreenPos(1, 0));
  Child(tm.m(), "\x1b[4mu\x1b[24;3mi\x1b[m");
  EXPECT_EQ(AttrAt(tm.m(), 1, 0) & 0x07, 0x01);
  EXPECT_EQ(ExtrasShown(tm, 1), ".i");
}

}  // namespace
}  // namespace qel
