// The console devices: the ANSI driver's terminal emulator writing into video memory at the
// BIOS cursor in its pen colours, its default colours following the program's colour
// sequences, scrolling, cursor placement, glyph and colour mapping, replies to the child, the
// teletype device, and the key encoding both share.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/console_device.h"
#include "platform/machine.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

using testkit::AttrAt;
using testkit::CharAt;
using testkit::RowCp437;
using testkit::TestMachine;

void Program(Machine& m, std::string_view s) {
  m.console().Write(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
void Child(Machine& m, std::string_view s) {
  m.console().WriteChild(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
ScreenPos Cursor(Machine& m) { return bios::GetCursor(m); }
std::string Trimmed(std::string row) { return row.erase(row.find_last_not_of(' ') + 1); }
std::string Replies(Machine& m) {
  uint8_t buf[256];
  size_t n = m.console().TakeReplies(buf, sizeof buf);
  return std::string(reinterpret_cast<char*>(buf), n);
}

std::string Encoded(ConsoleDevice& console, uint16_t key_word, uint8_t shift_flags = 0) {
  uint8_t buf[32];
  size_t n = console.EncodeKey(key_word, shift_flags, buf, sizeof buf);
  return std::string(reinterpret_cast<char*>(buf), n);
}

TEST(AnsiConsoleTest, WritesAtTheBiosCursorInThePenColours) {
  TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(3, 4));
  Child(m, "\x1b[31;42mAB\x1b[1;34;47mC");
  EXPECT_EQ(CharAt(m, 3, 4), 'A');
  EXPECT_EQ(AttrAt(m, 3, 4), 0x24);  // red on green
  EXPECT_EQ(CharAt(m, 3, 5), 'B');
  EXPECT_EQ(AttrAt(m, 3, 6), 0x79);  // bright blue on light grey
  EXPECT_EQ(Cursor(m), ScreenPos(3, 7));
  EXPECT_EQ(m.video().Cursor(), ScreenPos(3, 7));  // the CRT controller follows

  // The shell's probe for the driver: the cursor moves.
  bios::SetCursor(m, ScreenPos(2, 79));
  Program(m, "\x1b[20;25H");
  EXPECT_EQ(Cursor(m), ScreenPos(19, 24));

  // The next write starts wherever the BIOS cursor has been put meanwhile.
  bios::SetCursor(m, ScreenPos(10, 10));
  Child(m, "D");
  EXPECT_EQ(CharAt(m, 10, 10), 'D');
  EXPECT_EQ(Cursor(m), ScreenPos(10, 11));
}

TEST(AnsiConsoleTest, DefaultColoursAreTheCommandScreenColourTheProgramSet) {
  TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(1, 0));
  Program(m, "\x1b[1;36;44m");  // the shell's colour sequence for 1Bh
  Child(m, "\x1b[0;31mX\x1b[0mY\x1b[35m\x1b[39;49mZ");
  EXPECT_EQ(AttrAt(m, 1, 0), 0x14);
  EXPECT_EQ(AttrAt(m, 1, 1), 0x1B);
  EXPECT_EQ(AttrAt(m, 1, 2), 0x1B);
  Child(m, "\x1b[0m\x1b[2J");
  EXPECT_EQ(AttrAt(m, 0, 0), 0x1B);
  EXPECT_EQ(AttrAt(m, 24, 79), 0x1B);

  // The reset-and-clear string makes it grey on black again; a bare SGR 0 changes nothing.
  Program(m, "\x1b[0;37;40m\x1b[2J\x1b[0m");
  Child(m, "\x1b[0mW");
  EXPECT_EQ(AttrAt(m, 0, 0), 0x07);
}

// After the colour command, every child starts in the command-screen colour, whatever the
// child before it left its pen as: not only the first one.
TEST(AnsiConsoleTest, EveryChildAfterTheColourCommandStartsInItsColours) {
  TestMachine tm;
  Machine& m = tm.m();
  Program(m, "\x1b[1;36;44m");  // the shell's colour sequence for 1Bh
  const char* const leaves[] = {"\x1b[31;47m", "\x1b[1;32m", "\x1b[7m", "\x1b[33;41m"};
  for (int child = 0; child < 4; ++child) {
    SCOPED_TRACE(child);
    bios::SetCursor(m, ScreenPos(child, 0));
    Child(m, std::string("x") + leaves[child]);
    m.console().EndChild();
    bios::SetCursor(m, ScreenPos(child, 10));
    Child(m, "y");
    m.console().EndChild();
    EXPECT_EQ(AttrAt(m, child, 10), 0x1B);
  }
}

TEST(AnsiConsoleTest, DefaultColourStartsAsTheAttributeUnderTheCursor) {
  TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(2, 2));
  bios::WriteCell(m, ' ', 0x5E, 1);
  std::unique_ptr<ConsoleDevice> console = MakeAnsiConsole(m);
  EXPECT_EQ(AttrAt(m, 0, 0), 0x07) << "starting the emulator leaves the screen alone";
  console->WriteChild(reinterpret_cast<const uint8_t*>("\x1b[0mQ"), 5);
  EXPECT_EQ(CharAt(m, 2, 2), 'Q');
  EXPECT_EQ(AttrAt(m, 2, 2), 0x5E);
}

TEST(AnsiConsoleTest, ARepeatBeforeAnyCharacterReturns) {
  TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(4, 0));
  Child(m, "\x1b[3bX\x1b[3b");  // nothing to repeat yet (blanks), then the X
  EXPECT_EQ(Trimmed(RowCp437(m, 4)), "   XXXX");
  EXPECT_EQ(Cursor(m), ScreenPos(4, 7));
}

TEST(AnsiConsoleTest, ScrollsAtTheBottomRowInThePenColour) {
  TestMachine tm;
  Machine& m = tm.m();
  for (int row = 0; row < kScreenRows; ++row) {
    bios::SetCursor(m, ScreenPos(row, 0));
    bios::WriteCell(m, static_cast<uint8_t>('a' + row), 0x07, 1);
  }
  bios::SetCursor(m, ScreenPos(24, 1));
  Child(m, "\x1b[44mone\r\ntwo");
  EXPECT_EQ(CharAt(m, 0, 0), 'b');
  EXPECT_EQ(Trimmed(RowCp437(m, 23)), "yone");
  EXPECT_EQ(Trimmed(RowCp437(m, 24)), "two");
  EXPECT_EQ(AttrAt(m, 24, 79), 0x17);
  EXPECT_EQ(Cursor(m), ScreenPos(24, 3));

  // A line longer than the row wraps, and scrolls once more.
  Child(m, "\r\n" + std::string(85, 'x'));
  EXPECT_EQ(Trimmed(RowCp437(m, 23)), std::string(80, 'x'));
  EXPECT_EQ(Trimmed(RowCp437(m, 24)), "xxxxx");
  EXPECT_EQ(Trimmed(RowCp437(m, 22)), "two");
}

TEST(AnsiConsoleTest, ScrollRegionsAndCharacterDeletionMoveOnlyTheirPart) {
  TestMachine tm;
  Machine& m = tm.m();
  Child(m, "row0\r\nrow1\r\nrow2\r\nrow3\r\nrow4\r\nrow5");
  Child(m, "\x1b[2;5r\x1b[5;1H\n\x1b[42mnew\x1b[r");  // rows 1-4 scroll, 0 and 5 stay
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "row0");
  EXPECT_EQ(Trimmed(RowCp437(m, 1)), "row2");
  EXPECT_EQ(Trimmed(RowCp437(m, 3)), "row4");
  EXPECT_EQ(Trimmed(RowCp437(m, 4)), "new");
  EXPECT_EQ(AttrAt(m, 4, 79), 0x07) << "scrolled in before the colour was set";
  EXPECT_EQ(Trimmed(RowCp437(m, 5)), "row5");
  Child(m, "\x1b[1;2H\x1b[2P");  // delete two characters at column 1
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "r0");
  EXPECT_EQ(AttrAt(m, 0, 79), 0x27) << "uncovered cells take the pen";
}

// Plain text is written by the console itself; these inputs check that it lands exactly where
// the emulator would put it, whatever surrounds it.
TEST(AnsiConsoleTest, PlainTextTable) {
  const std::string long_text = "0123456789abcdefghij";
  struct Case {
    const char* name;
    std::string input;
    int row;
    std::string expected;  // the row's text, trailing blanks cut
  };
  const Case cases[] = {
      {.name = "a full row wraps only when the next character comes",
       .input = std::string(80, 'r') + "\r\nnext",
       .row = 1,
       .expected = "next"},
      {.name = "a full row in two writes",
       .input = std::string(80, 's'),  // followed by the second write below
       .row = 1,
       .expected = "tail"},
      {.name = "insert mode pushes the row right",
       .input = long_text + "\r\x1b[4h" + "inserted text\x1b[4l",
       .row = 0,
       .expected = "inserted text" + long_text},
      {.name = "line drawing set",
       .input = "\x1b(0" + std::string(12, 'q') + "\x1b(B" + std::string(10, 'q'),
       .row = 0,
       .expected = std::string(12, '\xC4') + std::string(10, 'q')},
      {.name = "shifted to G1",
       .input = "\x1b)0\x0e" + std::string(10, 'x') + "\x0f" + std::string(9, 'x'),
       .row = 0,
       .expected = std::string(10, '\xB3') + std::string(9, 'x')},
      {.name = "a window title is not text",
       .input = "\x1b]0;a long window title here\x07visible text",
       .row = 0,
       .expected = "visible text"},
      {.name = "a control string is not text",
       .input = "\x1bPsome device control string\x1b\\after the string",
       .row = 0,
       .expected = "after the string"},
      {.name = "controls inside a sequence",
       .input = "\x1b[3\rabcdefghijklm",  // the CR is obeyed, then "a" ends CSI 3 a (move right)
       .row = 0,
       .expected = "   bcdefghijklm"},
      {.name = "text after UTF-8",
       .input = "caf\xC3\xA9 au lait and more text",
       .row = 0,
       .expected = "caf\x82 au lait and more text"},
  };
  for (const Case& c : cases) {
    TestMachine tm;
    Machine& m = tm.m();
    Child(m, c.input);
    if (std::string_view(c.name) == "a full row in two writes") Child(m, "\r\ntail");
    EXPECT_EQ(Trimmed(RowCp437(m, c.row)), c.expected) << c.name;
  }
}

// Written a byte at a time, no run is long enough for the console's own writing: the
// emulator places every character. Whole writes must leave the very same cells, cursor
// included, wherever a byte that ends a run (every byte value) stands against the eight-byte
// words the runs are looked for in, and whatever the modes around the text.
TEST(AnsiConsoleTest, PlainTextLandsAsTheEmulatorWritesIt) {
  std::vector<std::string> inputs;
  for (int b = 0; b < 256; ++b) {
    for (int at = 0; at < 10; ++at) {
      inputs.push_back(std::string(at, 'a') + static_cast<char>(b) + "bcdefghijklmnopqrstuvwxyz0123" +
                       static_cast<char>(b) + "[0m" + std::string(at + 20, 'z') + "\r\n");
    }
  }
  const std::string modes[] = {"", "\x1b[1;33;44m", "\x1b[4h", "\x1b(0", "\x1b)0\x0e", "\x1b[1\"q",
                               "\x1b[?69h\x1b[5;60s", "\x1b#6", "\x1b[3;20r\x1b[20H"};
  for (const std::string& mode : modes) {
    // libvterm decodes a piece of text that begins with a character from 80h up as UTF-8 to
    // its end, ASCII included, without the set in GL: written whole, the letters after such a
    // character are not line drawing. The emulator's own difference, not the console's.
    const bool other_set = mode.find("\x1b(0") != std::string::npos || mode.find("\x1b)0") != std::string::npos;
    TestMachine whole_tm, bytes_tm;
    Machine& whole = whole_tm.m();
    Machine& bytes = bytes_tm.m();
    for (Machine* m : {&whole, &bytes}) bios::SetCursor(*m, ScreenPos(kScreenRows - 3, 0));
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (other_set && i / 10 >= 0x80) continue;
      std::string input = mode + inputs[i] + std::string(90 + i % 90, static_cast<char>('A' + i % 26));
      Child(whole, input);
      for (char c : input) Child(bytes, std::string_view(&c, 1));
      ASSERT_EQ(0, std::memcmp(whole.VideoMemory(), bytes.VideoMemory(), kScreenBytes))
          << "mode " << testing::PrintToString(mode) << ", input " << testing::PrintToString(input);
      ASSERT_EQ(Cursor(whole), Cursor(bytes)) << testing::PrintToString(input);
    }
  }
}

TEST(AnsiConsoleTest, CursorPlacementHonoursOriginModeAndScrollRegions) {
  TestMachine tm;
  Machine& m = tm.m();
  Child(m, "\x1b[5;10r\x1b[?6h");
  bios::SetCursor(m, ScreenPos(7, 3));
  Child(m, "Y");
  EXPECT_EQ(CharAt(m, 7, 3), 'Y');
  bios::SetCursor(m, ScreenPos(20, 0));
  Child(m, "Z");
  EXPECT_EQ(CharAt(m, 20, 0), 'Z');
  EXPECT_EQ(Cursor(m), ScreenPos(20, 1));
}

TEST(AnsiConsoleTest, GlyphsAndColoursMapToThePc) {
  TestMachine tm;
  Machine& m = tm.m();
  Child(m, "\x1b(0lqk\x1b(B \xC3\xA9\xE4\xB8\xAD|");
  EXPECT_EQ(RowCp437(m, 0).substr(0, 8), "\xDA\xC4\xBF \x82? |");
  Program(m, "\r\n\xC4\xB3");  // the program writes code page 437 itself
  EXPECT_EQ(RowCp437(m, 1).substr(0, 2), "\xC4\xB3");

  Child(m, "\r\n\x1b[0;38;5;226mA\x1b[48;2;0;0;170mB\x1b[0;97mC\x1b[0;7mD\x1b[0;5;33mE");
  EXPECT_EQ(AttrAt(m, 2, 0), 0x0E);  // 256-colour yellow
  EXPECT_EQ(AttrAt(m, 2, 1), 0x1E);  // on an RGB blue
  EXPECT_EQ(AttrAt(m, 2, 2), 0x0F);  // bright white
  EXPECT_EQ(AttrAt(m, 2, 3), 0x70);  // reverse
  EXPECT_EQ(AttrAt(m, 2, 4), 0x86);  // blinking brown
}

TEST(AnsiConsoleTest, RepliesGoToTheChildOnly) {
  TestMachine tm;
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(2, 3));
  Child(m, "\x1b[6n");
  EXPECT_EQ(Replies(m), "\x1b[3;4R");
  Program(m, "\x1b[6n\x1b[c");
  EXPECT_EQ(Replies(m), "");
}

// What the child learns of the terminal matches what the screen shows: no emulator known
// for 256 colours, and the default colours of the command screen (bright cyan on blue).
TEST(AnsiConsoleTest, TheChildLearnsTheConsolesIdentityAndColours) {
  TestMachine tm;
  Machine& m = tm.m();
  Program(m, "\x1b[0;1;36;44m");
  Child(m, "\x1b[>c");
  EXPECT_EQ(Replies(m), "\x1b[>1;10;0c");
  Child(m, "\x1b]11;?\x07\x1b]10;?\x1b\\");
  EXPECT_EQ(Replies(m), "\x1b]11;rgb:0000/0000/aaaa\x1b\\\x1b]10;rgb:5555/ffff/ffff\x1b\\");
  Child(m, "\x1b]11;rgb:ffff/ffff/ffff\x07\x1b]0;title\x07");  // no answer to what sets
  EXPECT_EQ(Replies(m), "");
  Program(m, "\x1b]11;?\x07");
  EXPECT_EQ(Replies(m), "");
}

// The emulator's parser cannot hold more than sixteen parameters; the rest never reach it.
TEST(AnsiConsoleTest, OverlongParameterListsAreCut) {
  TestMachine tm;
  Machine& m = tm.m();
  std::string many = "\x1b[31";
  for (int i = 0; i < 40; ++i) many += ";1";
  Child(m, many.substr(0, many.size() / 2));
  Child(m, many.substr(many.size() / 2) + ":5;42mX\x1b[1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17:18mY");
  EXPECT_EQ(CharAt(m, 0, 0), 'X');
  EXPECT_EQ(AttrAt(m, 0, 0), 0x0C);
  EXPECT_EQ(CharAt(m, 0, 1), 'Y');
  // Wherever the emulator starts a sequence: after intermediates, odd bytes, inside strings.
  for (std::string start : {"\x1b \xC4[", "\x1b(\x7f[", "\x1b]0;title\x1b[", "\x1bPq\x1b[", "\x1b[?\r"}) {
    Child(m, start + many.substr(6) + "m");
  }
  Child(m, "\x1b[0m\x1b[1;3HZ");  // and the emulator still works
  EXPECT_EQ(CharAt(m, 0, 2), 'Z');
}

// The emulator would take a C1 control in UTF-8 for a character of width -1.
TEST(AnsiConsoleTest, C1ControlsInUtf8DoNotMoveTheCursor) {
  TestMachine tm;
  Machine& m = tm.m();
  Child(m, "\xC2\x88");
  EXPECT_EQ(Cursor(m), ScreenPos(0, 0));
  // Split by a sequence: the cut lead and the stray second byte each show as "?" where they
  // stand; then a real two-byte character.
  Child(m, "ab\xC2\x1b[m\x9B\xC2\xA3");
  EXPECT_EQ(RowCp437(m, 0).substr(0, 5), "ab??\x9C");
  EXPECT_EQ(Cursor(m), ScreenPos(0, 5));
}

// What each sequence leaves on the screen: the text of a row, the attribute of one cell and
// the cursor. Children write after the program set the screen colour, as the shell does; a
// case may end the child (the console's reset) and have the program write afterwards.
struct SequenceCase {
  const char* name;
  std::vector<std::string> child{};  // the child's writes, one by one
  bool ends = false;               // the child ends after them
  std::string program_after{};     // written by the program after the end
  int row = 0;
  std::string text{};              // the row, trailing blanks cut
  int attr_col = -1;               // -1: the attribute is not checked
  Attribute attr = 0;
  ScreenPos cursor = ScreenPos(0xFF, 0xFF);  // 0xFF: not checked
  std::string screen = "\x1b[0;37;40m";      // the program's colour (grey on black)
};

const std::string kCommandScreen = "\x1b[0;1;36;44m";  // bright cyan on blue

const SequenceCase kSequenceCases[] = {
    // A child's modes end with it; screen and cursor stay.
    {.name = "insert mode ends with the child",
     .child = {"abcdef\r\x1b[4h"}, .ends = true, .program_after = "XY",
     .text = "XYcdef", .cursor = ScreenPos(0, 2)},
    {.name = "the line-drawing set ends with the child",
     .child = {"\x1b(0qq"}, .ends = true, .program_after = "q", .text = "\xC4\xC4q"},
    {.name = "shifted-out G1 ends with the child",
     .child = {"\x1b)0\x0eq"}, .ends = true, .program_after = "q", .text = "\xC4q"},
    {.name = "the pen ends with the child",
     .child = {"\x1b[1;31;7;5mA"}, .ends = true, .program_after = "B",
     .text = "AB", .attr_col = 1, .attr = 0x07},
    {.name = "an unfinished sequence ends with the child",
     .child = {"ab\x1b[3"}, .ends = true, .program_after = "cd", .text = "abcd"},
    {.name = "an unfinished control string ends with the child",
     .child = {"ab\x1b]0;title"}, .ends = true, .program_after = "cd", .text = "abcd"},
    {.name = "an unfinished character is dropped at the end",
     .child = {"ab\xE2\x94"}, .ends = true, .program_after = "\xB3" "cd", .text = "ab\xB3" "cd",
     .cursor = ScreenPos(0, 5)},
    {.name = "origin mode and margins end with the child",
     .child = {"\x1b[5;10r\x1b[?6h"}, .ends = true, .program_after = "\x1b[HX", .text = "X",
     .cursor = ScreenPos(0, 1)},
    {.name = "the screen and cursor stay at the end",
     .child = {"\x1b[?6h\x1b[5;10rhello\x1b[4h"}, .ends = true, .row = 4, .text = "hello",
     .cursor = ScreenPos(4, 5)},
    // Save and restore the cursor.
    {.name = "CSI s and CSI u", .child = {"ab\x1b[sXY\x1b[uZ"}, .text = "abZY", .cursor = ScreenPos(0, 3)},
    {.name = "CSI u across writes", .child = {"\x1b[2;3H\x1b[s\x1b[H", "\x1b[u*"}, .row = 1,
     .text = "  *"},
    {.name = "ESC 8 brings back the character set",
     .child = {"\x1b(0\x1b" "7\x1b(Bxx\x1b" "8qq"}, .text = "\xC4\xC4"},
    {.name = "CSI u brings back the character set",
     .child = {"\x1b[s\x1b(0\x1b[uq"}, .text = "q"},
    {.name = "leaving the alternate screen brings back the character set",
     .child = {"\x1b[?1049h\x1b(0qq\x1b[?1049lq"}, .text = "q"},
    {.name = "ESC 8 brings back the shift", .child = {"\x1b)0\x1b" "7\x0eq\x1b" "8q"}, .text = "q"},
    {.name = "with side margins CSI s sets them (and homes)",
     .child = {"ab\x1b[?69h\x1b[3;10sX\x1b[?69l"}, .text = "Xb"},
    // Broken and cut UTF-8 shows in place.
    {.name = "a stray Latin-1 byte in a word",
     .child = {"na\xEFve and the rest of a long line"},
     .text = "na?ve and the rest of a long line"},
    {.name = "a lead byte without its continuation",
     .child = {"x\xC3y and more text to follow"}, .text = "x?y and more text to follow"},
    {.name = "a character split between writes", .child = {"a\xE2\x94", "\x80z"}, .text = "a\xC4z"},
    {.name = "a four-byte character cut twice", .child = {"\xF0\x9F", "\x98", "\x80|"},
     .text = "? |", .cursor = ScreenPos(0, 3)},
    {.name = "bytes no character starts with", .child = {"\xFF\xC0\x80ok"}, .text = "???ok"},
    {.name = "a C1 control is dropped", .child = {"a\xC2\x9B" "1mb"}, .text = "a1mb"},
    // Stand-ins for what code page 437 lacks.
    {.name = "dashes, quotes, signs",
     .child = {"a\u2010b \u2013 \u2014 \u201Cq\u201D \u2018s\u2019 \u00A9 x\u2026 \u2212"},
     .text = "a-b - - \"q\" 's' c x. -"},
    {.name = "triangles and arrows", .child = {"\u25B6\u25C0\u25B2\u25BC\u25B8\u2192\u2190\u21D2"},
     .text = "\x10\x11\x1E\x1F\x10\x1A\x1B\x1A"},
    {.name = "DEC less, greater, not equal, pi, pound, dot",
     .child = {"\x1b(0yz|{}~\x1b(B"}, .text = "\xF3\xF2\xD8\xE3\x9C\xFA"},
    {.name = "DEC control pictures", .child = {"\x1b(0bcdeh\x1b(B"}, .text = "\x09\x0C\x0D\x0A\x0A"},
    {.name = "accented letters the PC lacks", .child = {"\u0160koda \u0141\u00F3d\u017A \u00C1"},
     .text = "Skoda L\xA2" "dz A"},
    {.name = "wide characters keep two cells", .child = {"\u4E2D|\U0001F600|"}, .text = "? |? |",
     .cursor = ScreenPos(0, 6)},
    {.name = "combining marks are dropped", .child = {"e\u0301x and further text\u0308"},
     .text = "ex and further text", .cursor = ScreenPos(0, 19)},
    // Attributes on the command screen (bright cyan on blue) and on grey on black.
    {.name = "bold on a bright foreground is white", .child = {"\x1b[1mB"}, .text = "B",
     .attr_col = 0, .attr = 0x1F, .screen = kCommandScreen},
    {.name = "blue on the blue screen is grey", .child = {"\x1b[34mC"}, .text = "C", .attr_col = 0,
     .attr = 0x17, .screen = kCommandScreen},
    {.name = "the program's own colours stay as chosen", .program_after = "\x1b[1;34;44mP", .text = "P",
     .attr_col = 0, .attr = 0x19},
    {.name = "bold blue on the blue screen is white", .child = {"\x1b[1;34mD"}, .text = "D",
     .attr_col = 0, .attr = 0x1F, .screen = kCommandScreen},
    {.name = "reverse on the command screen", .child = {"\x1b[7mE"}, .text = "E", .attr_col = 0,
     .attr = 0x39, .screen = kCommandScreen},
    {.name = "dim on the command screen", .child = {"\x1b[2mF"}, .text = "F", .attr_col = 0,
     .attr = 0x13, .screen = kCommandScreen},
    {.name = "underline on the command screen is yellow", .child = {"\x1b[4mG"}, .text = "G",
     .attr_col = 0, .attr = 0x1E, .screen = kCommandScreen},
    {.name = "italic on the command screen is bright green", .child = {"\x1b[3mH"}, .text = "H",
     .attr_col = 0, .attr = 0x1A, .screen = kCommandScreen},
    {.name = "concealed text is hidden", .child = {"\x1b[8mI"}, .text = "I", .attr_col = 0,
     .attr = 0x11, .screen = kCommandScreen},
    {.name = "revealed again", .child = {"\x1b[8m\x1b[28mI"}, .text = "I", .attr_col = 0,
     .attr = 0x1B, .screen = kCommandScreen},
    {.name = "a bright background is steady", .child = {"\x1b[30;107mJ"}, .text = "J",
     .attr_col = 0, .attr = 0x70, .screen = kCommandScreen},
    {.name = "a light 256-colour background is steady", .child = {"\x1b[48;5;231mK"}, .text = "K",
     .attr_col = 0, .attr = 0x7B, .screen = kCommandScreen},
    {.name = "a light RGB background is steady", .child = {"\x1b[48;2;250;250;250;34mL"},
     .text = "L", .attr_col = 0, .attr = 0x71, .screen = kCommandScreen},
    {.name = "bold cyan stays apart from the bright cyan text", .child = {"\x1b[1;36mN"}, .text = "N",
     .attr_col = 0, .attr = 0x13, .screen = kCommandScreen},
    {.name = "a chosen bright cyan is as chosen", .child = {"\x1b[96mN"}, .text = "N",
     .attr_col = 0, .attr = 0x1B, .screen = kCommandScreen},
    {.name = "vim's search: black on yellow is black on brown", .child = {"\x1b[30;103mO"}, .text = "O",
     .attr_col = 0, .attr = 0x60, .screen = kCommandScreen},
    {.name = "blink still blinks", .child = {"\x1b[5mM"}, .text = "M", .attr_col = 0, .attr = 0x9B,
     .screen = kCommandScreen},
    {.name = "bold grey is white", .child = {"\x1b[1mA"}, .text = "A", .attr_col = 0, .attr = 0x0F},
    {.name = "underline on grey is bright cyan", .child = {"\x1b[4mA"}, .text = "A", .attr_col = 0,
     .attr = 0x0B},
    {.name = "dim grey is dark grey", .child = {"\x1b[2mA"}, .text = "A", .attr_col = 0, .attr = 0x08},
    {.name = "normal intensity ends dim", .child = {"\x1b[2;22mA"}, .text = "A", .attr_col = 0,
     .attr = 0x07},
    {.name = "dark grey on black stays", .child = {"\x1b[90mA"}, .text = "A", .attr_col = 0,
     .attr = 0x08},
    {.name = "black on black is grey", .child = {"\x1b[30mA"}, .text = "A", .attr_col = 0,
     .attr = 0x07},
    {.name = "white on grey is black", .child = {"\x1b[97;47mA"}, .text = "A", .attr_col = 0,
     .attr = 0x70},
    {.name = "a colour index 2 is not dim", .child = {"\x1b[38;5;2mA"}, .text = "A", .attr_col = 0,
     .attr = 0x02},
    {.name = "concealed survives a colour change", .child = {"\x1b[8m\x1b[31mA"}, .text = "A",
     .attr_col = 0, .attr = 0x00},
    {.name = "ESC 8 brings back the rendition", .child = {"\x1b" "7\x1b[2;8m\x1b" "8A"}, .text = "A",
     .attr_col = 0, .attr = 0x07},
    {.name = "SGR 0 ends concealed", .child = {"\x1b[8m\x1b[0mA"}, .text = "A", .attr_col = 0,
     .attr = 0x07},
    {.name = "ESC 8 brings back a shift out met inside plain text",
     .child = {"\x1b)0abcdefghijklmnopqrst\x0e" + std::string(16, 'q') + "\x1b" "7\x0f\x1b" "8q"},
     .text = "abcdefghijklmnopqrst" + std::string(17, '\xC4')},
    {.name = "a plain run in the pen", .child = {"\x1b[2mabcdefghijklmnopq"}, .text = "abcdefghijklmnopq",
     .attr_col = 5, .attr = 0x08},
    // Screen operations.
    {.name = "a one-line scroll region is refused",
     .child = {"\x1b[3;4H\x1b[5;5r*\x1b[25r+"}, .row = 2, .text = "   *+", .cursor = ScreenPos(2, 5)},
    {.name = "a refused region leaves the old one",
     .child = {"top\x1b[2;3r\x1b[4;4r\x1b[3;1H\n\n\nX"}, .row = 0, .text = "top"},
    {.name = "selective erase keeps protected cells",
     .child = {"AB\x1b[1\"qCD\x1b[0\"qEF\x1b[1;1H\x1b[?K"}, .text = "  CD", .cursor = ScreenPos(0, 0)},
    {.name = "selective erase of the display",
     .child = {"\x1b[1\"qkeep\x1b[0\"q and a long stretch of text\x1b[?2J"}, .text = "keep"},
    {.name = "plain text over a protected cell unprotects it",
     .child = {"\x1b[1\"qPP\x1b[0\"q\rordinary text written over\x1b[?2J"}, .text = ""},
    {.name = "mode 47 is an alternate screen",
     .child = {"main\x1b[?47h\x1b[Halt"}, .text = "alt"},
    {.name = "mode 47 gives the screen back", .child = {"main\x1b[?47h\x1b[Halt\x1b[?47l"},
     .text = "main", .cursor = ScreenPos(0, 3)},
    {.name = "column mode clears and homes",
     .child = {"text\x1b[5;10r\x1b[4;4H\x1b[?3h*"}, .text = "*", .cursor = ScreenPos(0, 1)},
    {.name = "column mode back clears too", .child = {"text\x1b[?3l"}, .text = "", .cursor = ScreenPos(0, 0)},
    // Already right, to stay right.
    {.name = "colours", .child = {"\x1b[31;42mA"}, .text = "A", .attr_col = 0, .attr = 0x24},
    {.name = "line drawing", .child = {"\x1b(0lqk\x1b(B"}, .text = "\xDA\xC4\xBF"},
    {.name = "cursor position", .child = {"\x1b[3;5HX"}, .row = 2, .text = "    X", .cursor = ScreenPos(2, 5)},
    {.name = "erase in line in the pen", .child = {"abc\x1b[44m\x1b[1K"}, .text = "", .attr_col = 1,
     .attr = 0x17},
};

TEST(AnsiConsoleTest, SequenceTable) {
  for (const SequenceCase& c : kSequenceCases) {
    TestMachine tm;
    Machine& m = tm.m();
    Program(m, c.screen + "\x1b[2J");
    bios::SetCursor(m, ScreenPos(0, 0));
    for (const std::string& write : c.child) Child(m, write);
    if (c.ends) m.console().EndChild();
    if (!c.program_after.empty()) Program(m, c.program_after);
    EXPECT_EQ(Trimmed(RowCp437(m, c.row)), c.text) << c.name;
    if (c.attr_col >= 0) {
      EXPECT_EQ(AttrAt(m, c.row, c.attr_col), c.attr) << c.name << std::hex << " got " << int(AttrAt(m, c.row, c.attr_col));
    }
    if (c.cursor.Row() != 0xFF) {
      EXPECT_EQ(Cursor(m), c.cursor) << c.name;
    }
  }
}

TEST(AnsiConsoleTest, TheEndOfAChildResetsModesTheScreenDoesNotShow) {
  TestMachine tm;
  Machine& m = tm.m();
  // Scroll margins: a line feed at the bottom row scrolls the whole screen again.
  Child(m, "top\x1b[5;10r");
  m.console().EndChild();
  bios::SetCursor(m, ScreenPos(24, 0));
  Program(m, "\n");
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "");
  // Keypad and cursor-key modes.
  Child(m, "\x1b[?1h\x1b=");
  m.console().EndChild();
  EXPECT_EQ(Encoded(m.console(), 0x4800), "\x1b[A");
  EXPECT_EQ(Encoded(m.console(), 0xE00D), "\r");
  // A child that ends on the alternate screen leaves it as the screen, and the next child's
  // alternate screen gives that back.
  Child(m, "\x1b[H\x1b[2Jshell\x1b[?1049h\x1b[Hcrashed editor");
  m.console().EndChild();
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "crashed editor");
  Child(m, "\x1b[?1049h\x1b[Hnext\x1b[?1049l");
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "crashed editor");
}

TEST(AnsiConsoleTest, CursorVisibilityHidesTheBiosCursor) {
  constexpr uint16_t kHidden = 0x2000;
  TestMachine tm;
  Machine& m = tm.m();
  uint16_t shape = 0;
  bios::GetCursor(m, &shape);
  Child(m, "\x1b[?25l");
  EXPECT_EQ(m.video().CursorShape(), shape | kHidden);
  Child(m, "\x1b[?25h");
  EXPECT_EQ(m.video().CursorShape(), shape);
  Child(m, "\x1b[?25l");
  m.console().EndChild();
  EXPECT_EQ(m.video().CursorShape(), shape) << "the shell's cursor is back";
  // A cursor the program hid itself stays hidden.
  bios::SetCursorShape(m, 0x2607);
  Child(m, "\x1b[?25l\x1b[?25h");
  m.console().EndChild();
  EXPECT_EQ(m.video().CursorShape(), 0x2607);
}

TEST(AnsiConsoleTest, UnderlineOnAMonochromeAdapterIsTheUnderlineAttribute) {
  MachineConfig config;
  config.adapter = AdapterKind::kMda;
  TestMachine tm(config);
  Machine& m = tm.m();
  Child(m, "\x1b[4mA\x1b[1mB\x1b[0;3mC\x1b[0;2mD");
  EXPECT_EQ(AttrAt(m, 0, 0), 0x01);
  EXPECT_EQ(AttrAt(m, 0, 1), 0x09);
  EXPECT_EQ(AttrAt(m, 0, 2), 0x01);
  EXPECT_EQ(AttrAt(m, 0, 3), 0x07) << "dark grey would not show";
}

// `clear` sends CSI 3 J after its CSI 2 J: the rows that left the screen go, the screen is
// not erased a second time, and an alternate screen's erase leaves the history alone.
TEST(AnsiConsoleTest, AnEraseOfTheSavedLinesErasesTheScrolledOffRowsOnly) {
  TestMachine tm;
  Machine& m = tm.m();
  m.Present();
  for (int i = 0; i < 30; ++i) Child(m, "line\r\n");
  Child(m, "\x1b[H\x1b[2J\x1b[3Jkept");
  m.Present();
  EXPECT_EQ(tm.host.ScrollbackErases(), 1);
  EXPECT_EQ(tm.host.ScrolledOffRows(), 0);
  EXPECT_EQ(RowCp437(m, 0).substr(0, 5), "kept ");
  Child(m, "\r\n\x1b[?1049h\x1b[3J\x1b[?1049l");
  m.Present();
  EXPECT_EQ(tm.host.ScrollbackErases(), 1);
  EXPECT_EQ(RowCp437(m, 0).substr(0, 5), "kept ");
}

TEST(AnsiConsoleTest, AlternateScreenGivesTheScreenBack) {
  TestMachine tm;
  Machine& m = tm.m();
  Child(m, "shell screen");
  Child(m, "\x1b[?1049h\x1b[Hfull-screen program");
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "full-screen program");
  Child(m, "\x1b[?1049l");
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "shell screen");
  EXPECT_EQ(Cursor(m), ScreenPos(0, 12));
}

std::string FullRow(Machine& m, int row) {
  const FullWindowPicture* full = m.console().FullWindow();
  std::string text;
  for (int col = 0; full != nullptr && col < full->size.cols; ++col) {
    text += static_cast<char>(full->cells[CellOffset(row, col, full->size.cols)]);
  }
  return Trimmed(text);
}

std::optional<CellSize> ChildSize(Machine& m) {
  CellSize size;
  if (!m.console().TakeChildSize(&size)) return std::nullopt;
  return size;
}

TEST(AnsiConsoleTest, AFullScreenChildHasTheWholeWindowOnItsAlternateScreen) {
  TestMachine tm;
  Machine& m = tm.m();
  tm.host.SetWindowSize({120, 40});
  Child(m, "shell screen");
  EXPECT_EQ(ChildSize(m), std::nullopt) << "line output keeps 80 columns";
  Child(m, "\x1b[?1049h\x1b[H\x1b[2Jtop-left\x1b[40;119HZ");
  ASSERT_NE(m.console().FullWindow(), nullptr);
  EXPECT_EQ(m.console().FullWindow()->size, (CellSize{120, 40}));
  EXPECT_EQ(ChildSize(m), (CellSize{120, 40}));
  EXPECT_EQ(ChildSize(m), std::nullopt) << "told once";
  // The emulator's cursor stays beyond the BIOS cursor's reach between writes.
  Child(m, "Y");
  EXPECT_EQ(FullRow(m, 39), std::string(118, ' ') + "ZY");
  EXPECT_EQ(m.console().FullWindow()->cursor_row, 39);
  EXPECT_EQ(m.console().FullWindow()->cursor_col, 119);
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "top-left") << "video memory holds the top-left 80 x 25";
  // A program that moves the BIOS cursor moves the emulator's.
  bios::SetCursor(m, ScreenPos(2, 3));
  Child(m, "here");
  EXPECT_EQ(FullRow(m, 2), "   here");
  // Scrolling moves all 40 rows.
  Child(m, "\x1b[40;1H\n");
  EXPECT_EQ(FullRow(m, 0), "");
  EXPECT_EQ(FullRow(m, 1), "   here");
  EXPECT_EQ(FullRow(m, 38), std::string(118, ' ') + "ZY");
  // The window shrinks: the child follows, keeping what fits.
  tm.host.SetWindowSize({100, 30});
  EXPECT_EQ(ChildSize(m), (CellSize{100, 30}));
  EXPECT_EQ(FullRow(m, 1), "   here");
  // Leaving the alternate screen gives the 80 x 25 screen back as it was.
  Child(m, "\x1b[?1049l");
  EXPECT_EQ(m.console().FullWindow(), nullptr);
  EXPECT_EQ(ChildSize(m), (CellSize{80, 25}));
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "shell screen");
  EXPECT_EQ(Cursor(m), ScreenPos(0, 12));
  Child(m, " and more");
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "shell screen and more");
}

// A full-screen child gets the window's size, larger or smaller than the screen (a narrow or
// short terminal); only a window of exactly 80 x 25 is the screen itself.
TEST(AnsiConsoleTest, TheWholeWindowWhereverItIsNotTheScreensSize) {
  for (CellSize window : {CellSize{80, 25}, CellSize{80, 24}, CellSize{200, 24}, CellSize{79, 60}, CellSize{71, 20}}) {
    SCOPED_TRACE(std::to_string(window.cols) + "x" + std::to_string(window.rows));
    TestMachine tm;
    Machine& m = tm.m();
    tm.host.SetWindowSize(window);
    Child(m, "\x1b[?1049h\x1b[Hfull");
    if (window == CellSize{kScreenCols, kScreenRows}) {
      EXPECT_EQ(m.console().FullWindow(), nullptr);
      EXPECT_EQ(ChildSize(m), std::nullopt);
    } else {
      EXPECT_EQ(ChildSize(m), window);
      EXPECT_EQ(FullRow(m, 0), "full");
    }
    EXPECT_EQ(Trimmed(RowCp437(m, 0)), "full");  // the screen holds the picture's top left
    // The window grows while the child is on its alternate screen: it gets it.
    tm.host.SetWindowSize({90, 30});
    EXPECT_EQ(ChildSize(m), (CellSize{90, 30}));
    EXPECT_EQ(FullRow(m, 0), "full");
  }
}

TEST(AnsiConsoleTest, AChildEndingOnTheWholeWindowLeavesItsTopLeftAsTheScreen) {
  TestMachine tm;
  Machine& m = tm.m();
  tm.host.SetWindowSize({132, 50});
  Child(m, "\x1b[?1049h\x1b[Hcrashed editor\x1b[50;132H");
  EXPECT_EQ(ChildSize(m), (CellSize{132, 50}));
  m.console().EndChild();
  EXPECT_EQ(m.console().FullWindow(), nullptr);
  EXPECT_EQ(ChildSize(m), std::nullopt) << "the next child's terminal starts at 80 x 25";
  EXPECT_EQ(Trimmed(RowCp437(m, 0)), "crashed editor");
  bios::SetCursor(m, ScreenPos(1, 0));
  Program(m, "prompt");
  EXPECT_EQ(Trimmed(RowCp437(m, 1)), "prompt");
}

TEST(TeletypeConsoleTest, FollowsTheBiosTeletype) {
  MachineConfig config;
  config.ansi_driver = false;
  TestMachine tm(config);
  Machine& m = tm.m();
  bios::SetCursor(m, ScreenPos(24, 0));
  Program(m, "ab\tc\r\n\x1b[0m");
  EXPECT_EQ(Trimmed(RowCp437(m, 23)), "ab      c");
  EXPECT_EQ(Trimmed(RowCp437(m, 24)), "\x1b[0m");  // no escape sequences without the driver
  Child(m, "\r\ncaf\xC3\xA9 \xE4\xB8\xAD");
  EXPECT_EQ(Trimmed(RowCp437(m, 24)), "caf\x82 ?");
  EXPECT_EQ(Cursor(m), ScreenPos(24, 6));
}

TEST(KeyEncodingTest, KeyWordTableForBothDevices) {
  constexpr uint8_t kShift = 0x02, kCtrl = 0x04, kCtrlAlt = 0x0C;
  struct Case {
    uint16_t word;
    uint8_t shift_flags;
    const char* bytes;
  };
  const Case cases[] = {
      {0x1E61, 0, "a"},           {0x1E41, kShift, "A"},      {0x2E03, 0, "\x03"},
      {0x0000, 0, "\x03"},        {0x0300, 0, std::string_view("\0", 1).data()},
      {0x1C0D, 0, "\r"},          {0x1C0A, 0, "\n"},          {0x0F09, 0, "\t"},
      {0x0F00, kShift, "\x1b[Z"}, {0x0E08, 0, "\x7f"},        {0x011B, 0, "\x1b"},
      {0x4800, 0, "\x1b[A"},      {0x4800, kShift, "\x1b[1;2A"}, {0x8D00, 0, "\x1b[1;5A"},
      {0x9800, 0, "\x1b[1;3A"},   {0x5000, 0, "\x1b[B"},      {0x4B00, 0, "\x1b[D"},
      {0x7400, 0, "\x1b[1;5C"},   {0x4700, 0, "\x1b[H"},      {0x4F00, 0, "\x1b[F"},
      {0x4900, 0, "\x1b[5~"},     {0x5100, 0, "\x1b[6~"},     {0x5200, 0, "\x1b[2~"},
      {0x5300, 0, "\x1b[3~"},     {0x9300, 0, "\x1b[3;5~"},   {0x3B00, 0, "\x1bOP"},
      {0x4400, 0, "\x1b[21~"},    {0x5400, kShift, "\x1b[1;2P"}, {0x5E00, 0, "\x1b[1;5P"},
      {0x6800, 0, "\x1b[1;3P"},   {0x8500, 0, "\x1b[23~"},    {0x8600, 0, "\x1b[24~"},
      {0x8C00, 0, "\x1b[24;3~"},  {0x2D00, 0, "\x1bx"},       {0x7800, 0, "\x1b" "1"},
      {0x8200, 0, "\x1b-"},       {0x0E00, 0, "\x1b\x7f"},    {0x4E2B, 0, "+"},
      {0x0082, 0, "\xC3\xA9"},    {0x00E0, 0, "\xCE\xB1"},     {0x48E0, 0, "\x1b[A"},
      {0x2308, kCtrl, "\x08"},    {0x1E00, kCtrlAlt, "\x1b\x01"}, {0x1E00, kCtrlAlt | kShift, "\x1b\x01"},
      {0x9800, kCtrlAlt, "\x1b[1;7A"}, {0x7800, kCtrlAlt, "\x1b" "1"}, {0xE02F, 0, "/"},
      {0xE00D, 0, "\r"},
  };
  for (bool ansi : {true, false}) {
    MachineConfig config;
    config.ansi_driver = ansi;
    TestMachine tm(config);
    for (const Case& c : cases) {
      std::string expected = c.word == 0x0300 ? std::string(1, '\0') : std::string(c.bytes);
      EXPECT_EQ(Encoded(tm.m().console(), c.word, c.shift_flags), expected)
          << std::hex << c.word << (ansi ? " ANSI" : " teletype");
    }
  }
}

TEST(KeyEncodingTest, FollowsTheModesTheChildChose) {
  TestMachine tm;
  Machine& m = tm.m();
  Child(m, "\x1b[?1h\x1b=");  // application cursor keys and keypad
  EXPECT_EQ(Encoded(m.console(), 0x4800), "\x1bOA");
  EXPECT_EQ(Encoded(m.console(), 0x4E2B), "\x1bOk");
  EXPECT_EQ(Encoded(m.console(), 0xE02F), "\x1bOo");  // keypad /
  EXPECT_EQ(Encoded(m.console(), 0xE00D), "\x1bOM");  // keypad Enter
  Child(m, "\x1b[?1l\x1b>\x1b[20h");  // back, and newline mode
  EXPECT_EQ(Encoded(m.console(), 0x4800), "\x1b[A");
  EXPECT_EQ(Encoded(m.console(), 0x1C0D), "\r\n");
}

}  // namespace
}  // namespace qel
