// Macro playback: type-only and type-and-run, the return position, the alarm-hold mark, a full
// line, a text too long for the line and a BackStep that points before the text.
#include <gtest/gtest.h>

#include <string>

#include "tests/keys/keys_fixture.h"

namespace qel::keystest {
namespace {

ShellOptions WithMacros() {
  ShellOptions o = shelltest::Shipped();
  PutMacro(o, 0, "echo hi\r");                   // Shift-F1 runs
  PutMacro(o, 1, "abc");                         // Shift-F2 types
  PutMacro(o, 10, "copy  x.txt", 5);             // Ctrl-F1 with its return position
  PutMacro(o, 11, std::string("echo hold\0", 10), 0, 1);  // Ctrl-F2: alarm-hold mark
  PutMacro(o, 20, "echo held\r\r", 0, 1);        // Alt-F1: run with alarms held
  PutMacro(o, 21, "xyz", 200);                   // Alt-F2: a BackStep beyond its text
  PutMacro(o, 22, std::string(25, 'q'));         // Alt-F3: long
  PutMacro(o, 2, "\r");                          // Shift-F3: a Return alone
  return o;
}

TEST(Macros, TypeOnlyTypesAtTheCursorAndKeepsEditing) {
  ShellRun s(WithMacros());
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Type("x ");
  s.Keys({kShiftF2});
  EXPECT_EQ(s.Line(), "x abc");
  EXPECT_EQ(s.Row(1), prompt + "x abc");
  EXPECT_EQ(s.data().Line.CursorIndex, 5);
  s.Type("d");
  EXPECT_EQ(s.Line(), "x abcd");
}

TEST(Macros, TypeAndRunRunsTheLineWithTheMacroAppended) {
  ShellRun s(WithMacros());
  s.ToPrompt();
  s.Keys({kShiftF1});
  s.Settle();
  EXPECT_EQ(s.Row(2), "hi");
  s.Type("echo x");
  s.Keys({kShiftF1});
  s.Settle();
  EXPECT_EQ(s.Row(4), "xecho hi");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data().Image.LastCommand), 14), "echo xecho hi\r");
}

TEST(Macros, AReturnAloneOnAnEmptyLineDoesWhatEnterDoes) {
  ShellRun enter(WithMacros());
  enter.ToPrompt();
  enter.Keys({kEnter});
  enter.Settle();
  ShellRun macro(WithMacros());
  macro.ToPrompt();
  macro.Keys({0x5600});  // Shift-F3
  macro.Settle();
  // The two start in directories of their own: their prompts differ only in the name.
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(macro.Row(row) == macro.PromptText(), enter.Row(row) == enter.PromptText()) << row;
    if (macro.Row(row) != macro.PromptText()) {
      EXPECT_EQ(macro.Row(row), enter.Row(row)) << row;
    }
  }
  EXPECT_EQ(macro.m().video().Cursor(), enter.m().video().Cursor());
  EXPECT_EQ(macro.data().Exec.LastCommandLength, 0);  // no interpreter was started
}

TEST(Macros, ReturnPositionPutsTheCursorBackAndNeverBeforeTheText) {
  ShellRun s(WithMacros());
  s.ToPrompt();
  s.Keys({kCtrlF1});
  EXPECT_EQ(s.Line(), "copy  x.txt");
  EXPECT_EQ(s.data().Line.CursorIndex, 6);  // under the fifth character from the end
  s.Keys({kEsc});
  s.Type("a");
  EXPECT_EQ(s.Line(), "copy  a.txt");

  ShellRun t(WithMacros());
  t.ToPrompt();
  t.Type("ab");
  t.Keys({kAltF2});
  EXPECT_EQ(t.Line(), "abxyz");
  EXPECT_EQ(t.data().Line.CursorIndex, 2);  // the start of the macro's text at most
}

TEST(Macros, AlarmHoldMarkShowsAsABulletAndRunsWithoutReachingTheInterpreter) {
  ShellRun s(WithMacros());
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Keys({kCtrlF2});
  EXPECT_EQ(s.Line(), std::string("echo hold\0", 10));
  EXPECT_EQ(ScreenChars(s, 1, static_cast<int>(prompt.size()), 10), "echo hold\xF9");
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(s.Row(2), "hold");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data().Image.LastCommand), 10), "echo hold\r");

  s.Keys({kAltF1});  // the hold of the slot's flag rides on the line as its mark
  s.Settle();
  EXPECT_EQ(s.Row(4), "held");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data().Image.LastCommand), 10), "echo held\r");
  EXPECT_FALSE(s.data().Line.AlarmHoldRequest);

  // Alt-L brings the line back without the bullet it showed.
  ShellRun t(WithMacros());
  t.ToPrompt();
  prompt = t.PromptText();
  t.Keys({kCtrlF2, kEnter});
  t.Settle();
  t.Keys({0x2600});  // Alt-L
  EXPECT_EQ(t.Row(1), prompt + "echo hold");
}

TEST(Macros, AFullLineTakesNoMacroAndALongTextIsRefusedWhole) {
  ShellRun s(WithDosInterpreter(WithMacros()));
  s.ToPrompt();
  std::string line = "echo " + std::string(65, 'a');
  s.Type(line);
  s.Keys({kShiftF2});
  EXPECT_EQ(s.Line(), line);
  EXPECT_EQ(s.data().Line.CursorIndex, 70);
  s.Keys({kShiftF1});  // runs the line as it stands
  s.Settle();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data().Image.LastCommand), 71), line + "\r");

  ShellRun t(WithDosInterpreter(WithMacros()));
  t.ToPrompt();
  std::string sixty = "echo " + std::string(55, 'b');
  t.Type(sixty);
  t.Keys({kAltF3});  // 25 more would pass the line's 80 characters
  EXPECT_EQ(t.Line(), sixty);
  EXPECT_EQ(t.data().Line.CursorIndex, 60);
}

}  // namespace
}  // namespace qel::keystest
