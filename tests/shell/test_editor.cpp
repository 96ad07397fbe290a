// The line editor: typing and the editor's keys with the line, cursor and screen they leave,
// blank and short lines, the 80-character limit, the bottom row, the help box, drive paths,
// Alt-L, Alt-X and the keys passed on to the function-key dispatch.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/key_input.h"
#include "platform/machine.h"
#include "tests/shell/key_cases.h"
#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {
namespace {

using testkit::AttrAt;
using testkit::LeavesIn;
using testkit::Prints;

using EditCase = KeyCase;

// Each row gives the text typed, the keys pressed after it, and the line and cursor index they
// must leave. A key is the scan code in the high byte and the character in the low one, so 0x2D78
// is x, and typed inside the line it replaces a character instead of pushing the rest along. Tab
// goes from 0 to 8 and then stops at the line's end, 10, short of 16; Shift-Tab goes from 10 back
// to 2. Ins opens a blank at the cursor, which stays where it is.
const EditCase kEditCases[] = {
    {.name = "typing", .typed = "abc", .keys = {}, .line = "abc", .cursor = 3},
    {.name = "left twice", .typed = "abc", .keys = {kLeft, kLeft}, .line = "abc", .cursor = 1},
    {.name = "home", .typed = "abc", .keys = {kHome}, .line = "abc", .cursor = 0},
    {.name = "home then end", .typed = "abc", .keys = {kHome, kEnd}, .line = "abc", .cursor = 3},
    {.name = "right stops at the end", .typed = "abc", .keys = {kRight}, .line = "abc", .cursor = 3},
    {.name = "left then right", .typed = "abc", .keys = {kLeft, kLeft, kRight}, .line = "abc", .cursor = 2},
    {.name = "overwrite", .typed = "abc", .keys = {kHome, 0x2D78}, .line = "xbc", .cursor = 1},
    {.name = "backspace inside", .typed = "abcd", .keys = {kLeft, kLeft, kBackspace}, .line = "acd", .cursor = 1},
    {.name = "backspace at the end", .typed = "abc", .keys = {kBackspace}, .line = "ab", .cursor = 2},
    {.name = "backspace at index 0", .typed = "abc", .keys = {kHome, kBackspace}, .line = "abc", .cursor = 0},
    {.name = "backspace empties", .typed = "a", .keys = {kBackspace}, .line = "", .cursor = 0},
    {.name = "del at the start", .typed = "abc", .keys = {kHome, kDel}, .line = "bc", .cursor = 0},
    {.name = "del at the end", .typed = "abc", .keys = {kDel}, .line = "abc", .cursor = 3},
    {.name = "ins makes room", .typed = "abc", .keys = {kHome, kIns}, .line = " abc", .cursor = 0},
    {.name = "ins at the end", .typed = "abc", .keys = {kIns}, .line = "abc", .cursor = 3},
    {.name = "tab", .typed = "abcdefghij", .keys = {kHome, kTab}, .line = "abcdefghij", .cursor = 8},
    {.name = "tab to the end", .typed = "abcdefghij", .keys = {kHome, kTab, kTab}, .line = "abcdefghij", .cursor = 10},
    {.name = "shift-tab", .typed = "abcdefghij", .keys = {kShiftTab}, .line = "abcdefghij", .cursor = 2},
    {.name = "esc keeps the line", .typed = "ab", .keys = {kEsc}, .line = "ab", .cursor = 2},
    {.name = "up is ignored", .typed = "ab", .keys = {kUp}, .line = "ab", .cursor = 2},
    {.name = "function key refused", .typed = "ab", .keys = {kF3}, .line = "ab", .cursor = 2},
};

class EditorKeys : public testing::TestWithParam<EditCase> {};

TEST_P(EditorKeys, LeaveLineCursorAndScreen) { ExpectKeysLeave(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, EditorKeys, testing::ValuesIn(kEditCases),
                         [](const auto& info) { return KeyCaseTestName(info.param); });

TEST(Editor, EachCursorKeyDropsTheNextWaitingKey) {
  ShellRun s;
  s.ToPrompt();
  s.Type("abcdef");
  // The four keys are queued together, so that some still wait while one is handled; the table's
  // cases, which lose no Left, don't show this. Typing leaves the cursor at 6, and two steps left
  // make 4.
  s.host().FeedKeys({kLeft, kLeft, kLeft, kLeft});
  s.run().Advance(100'000'000);
  EXPECT_EQ(s.data().Line.CursorIndex, 4);  // two handled, two dropped
}

TEST(Editor, BlankAndEmptyLinesAreNotRun) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Keys({kEnter});
  EXPECT_EQ(s.Row(1), prompt);
  EXPECT_EQ(s.Row(2), "");
  s.Type("   ");
  s.Keys({kEnter});
  EXPECT_EQ(s.Row(1), prompt);  // a new prompt on the same row
  EXPECT_EQ(s.Row(2), "");
  // The length is still zero after both Enters, so neither the empty line nor the three blanks
  // counted as a command.
  EXPECT_EQ(s.data().Exec.LastCommandLength, 0);
}

TEST(Editor, RefusedKeyOnAnEmptyLineKeepsThePrompt) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  constexpr uint16_t kCtrlPgUp = 0x8400;  // a key the editor ignores
  s.Keys({kCtrlPgUp, kCtrlPgUp});
  EXPECT_EQ(s.Row(1), prompt);
  EXPECT_EQ(s.Row(2), "");
  s.Type("ok");
  EXPECT_EQ(s.Row(1), prompt + "ok");
}

TEST(Editor, EightyCharactersAtMostAndEnterStillRuns) {
  // The limit of 80 belongs to the tail of a DOS interpreter, so the shell is started with one.
  ShellRun s(WithDosInterpreter());
  s.ToPrompt();
  // "echo " and 75 characters fill the 80 exactly, so the five y typed behind them must all be
  // refused.
  std::string body(75, 'x');
  s.Type("echo " + body + "yyyyy");
  EXPECT_EQ(s.data().Line.LineLength, 80);
  EXPECT_EQ(s.Line(), "echo " + body);
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(s.data().Exec.LastCommandLength, 80);
  // The DOS interpreter got all 80 characters in its tail.
  const std::vector<std::string> args = {"/C", "echo", body};
  EXPECT_EQ(s.host().Children().Last().spec.args, args);
}

TEST(Editor, ThePromptNeverStaysOnTheBottomRow) {
  ShellRun s;
  s.ToPrompt();
  s.RunLine("seq 30", Seq(1, 30));
  // Rows count from 0, so 24 is the bottom one: thirty lines of output scroll the screen until the
  // last stands on 22 and the prompt on 23.
  EXPECT_EQ(s.Row(23), s.PromptText());
  EXPECT_EQ(s.Row(24), std::string(35, ' ') + "9:01 am");  // the clock alone
  EXPECT_EQ(s.Row(22), "30");
  EXPECT_EQ(s.data().Line.LineStart.Row(), 23);
}

TEST(Editor, TypingOverTheBottomRowScrolls) {
  ShellRun s;
  s.ToPrompt();
  s.RunLine("seq 30", Seq(1, 30));
  std::string prompt = s.PromptText();
  // The text fills the rest of the prompt's row and runs five characters over. As the prompt
  // stands on row 23, those five land on the bottom row.
  std::string text(80 - prompt.size() + 5, 'z');
  s.Type(text);
  s.run().Advance(1'000'000'000);  // idle: the line leaves the bottom row
  EXPECT_LE(s.m().video().Cursor().Row(), 23);
  // The scroll moves the prompt's row too, so the row is taken from LineStart and not assumed to
  // be 23 still.
  EXPECT_EQ(s.Row(s.data().Line.LineStart.Row()), prompt + text.substr(0, 80 - prompt.size()));
}

TEST(Editor, HelpBoxAndBack) {
  ShellRun s;
  s.ToPrompt();
  s.Type("ab");
  // Row 5 lies inside the box, which covers rows 4 to 16, so it shows whether the screen
  // underneath comes back.
  std::string before = s.Row(5);
  s.Keys({kAltH});
  // DAh and D9h are the box's upper left and lower right corners in code page 437. With the sides
  // at columns 12 and 66, the text between them starts at 13 and is 53 wide.
  EXPECT_EQ(testkit::CharAt(s.m(), 4, 12), 0xDA);
  EXPECT_EQ(testkit::RowCp437(s.m(), 5).substr(13, 53), "ALT-(A,B,C,D,E,F)....DRIVE AND SUBDIRECTORY TO SCREEN");
  EXPECT_EQ(testkit::RowCp437(s.m(), 15).substr(13, 53), "SHIFT-TAB....(IN MACRO-EDIT)RETURN TO A POS IN STRING");
  EXPECT_EQ(testkit::CharAt(s.m(), 16, 66), 0xD9);
  EXPECT_EQ(AttrAt(s.m(), 10, 30), 0x1B);
  // The key that closes the box is used up by it: no blank may turn up in the line.
  s.Keys({kSpace});
  EXPECT_EQ(s.Row(5), before);
  EXPECT_EQ(s.Line(), "ab");
}

TEST(Editor, AltDriveTypesThePathAndAltShiftRunsIt) {
  // For a DOS interpreter the DOS form, up to its last backslash.
  ShellOptions dos_interpreter = Shipped();
  // Entry 0 is the default COMSPEC, so it is replaced here; pushing another would leave two in the
  // environment.
  dos_interpreter.environment[0] = "COMSPEC=C:\\BIN\\TRUE";
  ShellRun s(dos_interpreter);
  s.ToPrompt();
  std::string prompt = s.PromptText();
  std::string path = prompt.substr(0, prompt.size() - 1);
  s.Keys({kAltC});
  EXPECT_EQ(s.Line(), path);
  EXPECT_EQ(s.data().Line.CursorIndex, path.size());
  EXPECT_EQ(s.Row(1), prompt + path);

  // For a POSIX shell the host path, which it can use, quoted where it must be.
  ShellRun posix;
  // The name has both a blank and an apostrophe, so the path can't be typed bare, nor simply put
  // between single quotes.
  std::filesystem::create_directory(posix.dir().path() + "/it's here");
  posix.ToPrompt();
  posix.Keys({kAltC});
  EXPECT_EQ(posix.Line(), posix.dir().path() + "/");
  posix.Keys({kEnter});  // the shell says it is a directory
  posix.Settle();
  // The child is scripted and changes no directory itself; LeavesIn tells the shell where it
  // ended, and that is the path Alt-C must type next.
  posix.RunLine("cd \"it's here\"", LeavesIn(posix.dir().path() + "/it's here"));
  posix.Keys({kAltC});
  // An apostrophe can't stand inside single quotes, so the quote is closed, an escaped apostrophe
  // follows, and the quote is opened again.
  EXPECT_EQ(posix.Line(), "'" + posix.dir().path() + "/it'\\''s here/'");
  posix.Type("x");
  posix.Keys({kEnter});
  posix.Settle();

  ShellRun t;
  t.ToPrompt();
  t.Type("echo ");
  // The stroke is fed with its modifiers because kAltD alone can't say that Shift is down too.
  // Scan 20h is D, and no Enter follows: the key itself must run the line.
  t.host().FeedInput(KeyInput{.kind = KeyInput::Kind::kStroke, .scan = 0x20, .mods = kModAlt | kModLeftShift});
  t.run().Advance(100'000'000);
  t.Settle();
  // Drive D has not been current yet: its entry is D:\ as at start.
  EXPECT_TRUE(t.host().Children().Last().spec.args.back().ends_with("; echo D:\\"))
      << t.host().Children().Last().spec.args.back();
}

TEST(Editor, AltLBringsBackTheLastCommand) {
  ShellRun s;
  s.ToPrompt();
  s.RunLine("echo hello");
  std::string prompt = s.PromptText();
  s.Keys({kAltL});
  EXPECT_EQ(s.Line(), "echo hello");
  EXPECT_EQ(s.data().Line.CursorIndex, 0);
  EXPECT_EQ(s.Row(1), prompt + "echo hello");
  // The echo had printed hello on this row, so an empty row shows that the old output was wiped
  // when the line went back to row 1.
  EXPECT_EQ(s.Row(2), "");  // everything below is cleared
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(1, static_cast<int>(prompt.size())));
}

TEST(Editor, AltLOnAScrolledScreenStartsAFreshOne) {
  ShellRun s;
  s.ToPrompt();
  s.RunLine("seq 30", Seq(1, 30));
  std::string prompt = s.PromptText();
  s.Keys({kAltL});
  EXPECT_EQ(s.Row(1), prompt + "seq 30");
  EXPECT_EQ(s.Row(2), "");
  EXPECT_EQ(s.Row(23), "");
  EXPECT_EQ(s.Line(), "seq 30");
  EXPECT_EQ(s.data().Line.LineStart, ScreenPos(1, static_cast<int>(prompt.size())));
  // The play has to be queued before Enter starts the child; without it the recalled line would
  // print nothing and row 22 would not show 30.
  s.host().Children().Next(Seq(1, 30));
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(s.Row(22), "30");  // it ran again
  EXPECT_EQ(s.Row(23), prompt);
}

TEST(Editor, ADirectoryOfSixtyThreeCharactersStillGivesAWholePrompt) {
  ShellRun s;
  s.ToPrompt();
  std::string base = s.PromptText();  // C:\...\)
  int remaining = 63 - static_cast<int>(base.size() - 5);
  std::string relative;
  char letter = 'a';
  while (remaining > 0) {
    int n = std::min(8, remaining - 1);
    // Each name takes its letters and one separator. A rest of 1 would hold a separator but no
    // letter, so the name gives one up: from 10, a name of 8 would leave 1, while 7 leaves 2,
    // enough for a last name of one letter.
    if (remaining - (n + 1) == 1) --n;
    relative += (relative.empty() ? "" : "/") + std::string(static_cast<size_t>(n), letter++);
    remaining -= n + 1;
  }
  std::filesystem::create_directories(s.dir().File(relative));
  s.RunLine("cd " + relative, LeavesIn(s.dir().File(relative)));
  std::string prompt = s.PromptText();
  // 3 for C:\, 63 for the directory and 2 for \) make 68.
  EXPECT_EQ(prompt.size(), 68u);
  EXPECT_EQ(prompt.substr(66), "\\)");
  int row = s.data().Line.LineStart.Row();
  EXPECT_EQ(s.Row(row), prompt);
  s.Type("ab");
  EXPECT_EQ(s.Row(row), prompt + "ab");
}

// Three characters are too short to be brought back, though a longer line such as echo hello is.
TEST(Editor, AltLAfterAShortCommandDoesNothing) {
  ShellRun s;
  s.ToPrompt();
  s.RunLine("pwd");
  s.Keys({kAltL});
  EXPECT_EQ(s.Line(), "");
}

TEST(Editor, AltXRestoresTheSaveNotice) {
  ShellRun s;
  s.ToPrompt();
  // The switch is cleared first, so that the 1 found afterwards can only come from the key.
  s.data().Image.SaveNoticeSwitch = 0;
  s.Type("abc");
  s.Keys({kAltX});
  EXPECT_EQ(s.data().Image.SaveNoticeSwitch, 1);
  EXPECT_EQ(s.Row(1), s.PromptText() + "abc      Save reminder restored.");
  // The typed text stays on the screen in front of the notice, but the editor has dropped it, so a
  // later Enter would not run abc.
  EXPECT_EQ(s.Line(), "");
}

TEST(Editor, AltMinusRunsTheLine) {
  ShellRun s;
  s.ToPrompt();
  s.Type("echo held");
  s.host().Children().Next(Prints("held\n"));
  // No Enter is sent: Alt-Minus starts the line by itself, and the hold request must be down again
  // once the prompt is back.
  s.Keys({kAltMinus});
  s.Settle();
  EXPECT_EQ(s.Row(2), "held");
  EXPECT_FALSE(s.data().Line.AlarmHoldRequest);
}

}  // namespace
}  // namespace qel::shelltest
