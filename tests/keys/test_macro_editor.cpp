// The macro editor: choosing the key, typing the text and how it ends, the return position,
// the 77-character limit, what the menu and the table show afterwards.
#include <gtest/gtest.h>

#include <string>

#include "keys/menu.h"
#include "persist/shipped_image.h"
#include "tests/keys/keys_fixture.h"

namespace qel::keystest {
namespace {

using testkit::AttrAt;

const std::string kMessageRowBlank(80, ' ');

std::string SlotText(ShellRun& s, int macro) {
  const uint8_t* slot = s.data().Image.MacroBuffer[macro];
  std::string text;
  for (int i = 0; i < kMacroTextMax && slot[i] != kMacroTextEnd; ++i) text.push_back(static_cast<char>(slot[i]));
  return text;
}
int BackStep(ShellRun& s, int macro) {
  return s.data().Image.MacroBuffer[macro][SlotText(s, macro).size() + 1];
}
uint16_t Command(ShellRun& s, int slot) { return s.data().Image.SlotCommand[slot - 1].Get(); }
constexpr uint16_t Id(CommandId id) { return static_cast<uint16_t>(id); }

TEST(MacroEditor, KeyPromptIgnoresOtherKeysShowsTheMenuOnF1AndEscapeChangesNothing) {
  ShellRun s;
  s.ToPrompt();
  s.Type("echo x");
  s.Keys({kF10});
  EXPECT_EQ(ScreenChars(s, 0), " F1 = View Macros    ESC = Abort    Press Key Combination to EDIT [            ]");
  s.Keys({kF2, kUp});
  s.Type("a");
  EXPECT_EQ(ScreenChars(s, 0, 67, 12), "            ");
  s.Keys({kF1});
  EXPECT_EQ(ScreenChars(s, 24, 0, 1), "\xC0");  // the menu
  s.Type(" ");
  EXPECT_EQ(ScreenChars(s, 0, 0, 17), " F1 = View Macros");
  s.Keys({kEsc});
  EXPECT_EQ(ScreenChars(s, 0), kMessageRowBlank);
  EXPECT_EQ(s.Line(), "echo x");
  EXPECT_NE(s.data().Image.SaveFlags & kMacrosSavedBit, 0);  // macros still unchanged
  s.Type("y");
  EXPECT_EQ(s.Line(), "echo xy");
}

TEST(MacroEditor, ReturnMakesATypeAndRunMacroShownRedWithNotSaved) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF10, kShiftF1});
  EXPECT_EQ(ScreenChars(s, 0, 67, 12), "  Shift-F1  ");
  EXPECT_EQ(ScreenChars(s, 0, 0, 39), " ESC, RET or Alt[-] ends. Enter Macro: ");
  s.Type(" echo hi");  // the leading blank is not stored, the later one is
  EXPECT_EQ(ScreenChars(s, 0, 39, 8), "echo hi ");
  s.Keys({kEnter});
  // The menu stands, the new macro in red.
  EXPECT_EQ(ScreenChars(s, 8, 11, 9), std::string("echo hi\xAA\0", 9));
  EXPECT_EQ(AttrAt(s.m(), 8, 11), 0x04);
  EXPECT_EQ(AttrAt(s.m(), 8, 39), 0x04);
  EXPECT_EQ(ScreenChars(s, 2, 69, 9), "NOT SAVED");
  EXPECT_EQ(AttrAt(s.m(), 2, 69), 0x04);
  s.Type(" ");
  EXPECT_EQ(SlotText(s, 0), "echo hi\r");
  EXPECT_EQ(Command(s, 11), Id(CommandId::MacroTypeAndRun));
  EXPECT_EQ(s.data().Image.SaveFlags & (kMacrosSavedBit | kFileOpenedBit), 0);
  EXPECT_EQ(s.data().Image.AlarmHoldFlags[0], 0);
  EXPECT_EQ(ScreenChars(s, 0), kMessageRowBlank);

  s.Keys({kShiftF1});
  s.Settle();
  EXPECT_EQ(s.Row(2), "hi");
}

TEST(MacroEditor, EscapeAtOnceEmptiesTheKey) {
  ShellOptions o = shelltest::Shipped();
  PutMacro(o, 22, "old");
  ShellRun s(o);
  s.ToPrompt();
  s.Keys({kF10, kAltF3, kEsc});
  EXPECT_EQ(ScreenChars(s, 19, 11, 9), std::string("-       \0", 9));
  s.Type(" ");
  EXPECT_EQ(SlotText(s, 22), "");
  EXPECT_EQ(Command(s, 33), Id(CommandId::NoCommand));
  s.Keys({kAltF3});
  EXPECT_EQ(s.Row(1), s.PromptText() + std::string(kNoCommandText));
}

TEST(MacroEditor, ShiftTabMarksTheReturnPosition) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF10, kCtrlF1});
  s.Type("abcde");
  s.Keys({kShiftTab});
  s.Type("fgh");
  s.Keys({kEsc});
  s.Type(" ");
  EXPECT_EQ(SlotText(s, 10), "abcdefgh");
  EXPECT_EQ(BackStep(s, 10), 3);
  EXPECT_EQ(Command(s, 21), Id(CommandId::MacroType));
  s.Keys({kCtrlF1});
  EXPECT_EQ(s.Line(), "abcdefgh");
  EXPECT_EQ(s.data().Line.CursorIndex, 5);  // under the sixth character

  // A Return behind a return position is dropped; Backspace pulls the mark back with the text.
  s.Keys({kEsc});
  s.Keys({kF10, kCtrlF10});
  s.Type("abcd");
  s.Keys({kShiftTab, kBackspace, kBackspace});
  s.Type("x");
  s.Keys({kEnter});
  s.Type(" ");
  EXPECT_EQ(SlotText(s, 19), "abx");
  EXPECT_EQ(BackStep(s, 19), 1);
  EXPECT_EQ(Command(s, 30), Id(CommandId::MacroType));
}

TEST(MacroEditor, AltMinusHoldsAlarmsWithOrWithoutAReturnPosition) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF10, kAltF1});
  s.Type("echo h");
  s.Keys({kF1});  // the menu during the entry; the key that leaves it is not stored
  EXPECT_EQ(ScreenChars(s, 24, 0, 1), "\xC0");
  s.Type("q");
  EXPECT_EQ(ScreenChars(s, 0, 39, 7), "echo h ");
  s.Keys({kAltMinus});
  EXPECT_EQ(ScreenChars(s, 18, 11, 9), std::string("echo h\xFA\xAA\0", 9));  // the NUL as FAh
  s.Type(" ");
  EXPECT_EQ(SlotText(s, 20), "echo h\r\r");  // short: the NUL becomes a second Return
  EXPECT_EQ(s.data().Image.AlarmHoldFlags[20], 1);
  EXPECT_EQ(Command(s, 31), Id(CommandId::MacroTypeAndRun));
  EXPECT_FALSE(s.data().Line.AlarmHoldRequest);

  s.Keys({kF10, kAltF2});
  s.Type("ab");
  s.Keys({kShiftTab});
  s.Type("c");
  s.Keys({kAltMinus});
  EXPECT_EQ(ScreenChars(s, 18, 50, 5), std::string("abc\xFA\0", 5));
  s.Type(" ");
  EXPECT_EQ(SlotText(s, 21), std::string("abc\0", 4));
  EXPECT_EQ(BackStep(s, 21), 2);
  EXPECT_EQ(s.data().Image.AlarmHoldFlags[21], 1);
  EXPECT_EQ(Command(s, 32), Id(CommandId::MacroType));
}

TEST(MacroEditor, SeventySevenCharactersTakeOnlyBackspaceAndTheFieldScrolls) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF10, kShiftF2});
  std::string text;
  for (int i = 0; i < 77; ++i) text.push_back(static_cast<char>('A' + i % 26));
  s.Type(text.substr(0, 45));
  EXPECT_EQ(ScreenChars(s, 0, 39, 41), text.substr(5, 40) + " ");  // the end stays in view
  s.Keys({kBackspace});
  EXPECT_EQ(ScreenChars(s, 0, 39, 41), text.substr(4, 40) + " ");
  s.Type(text.substr(44));
  s.Type("$");
  s.Keys({kEnter, kEsc, kAltMinus});  // all ignored at 77
  s.Type("z");
  EXPECT_EQ(SlotText(s, 1), text);
  s.Keys({kBackspace});
  s.Type("$");  // refused: it would end the text for every reader
  s.Keys({kEnter});
  s.Type(" ");
  EXPECT_EQ(SlotText(s, 1), text.substr(0, 76) + "\r");
  EXPECT_EQ(ScreenChars(s, 0), kMessageRowBlank);
  s.Keys({kF1});
  EXPECT_EQ(ScreenChars(s, 8, 50, 29), text.substr(0, 28) + "+");
}

}  // namespace
}  // namespace qel::keystest
