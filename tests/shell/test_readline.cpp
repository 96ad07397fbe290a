// The keys a bash user expects at the prompt beside the editor's own: readline's control keys
// (a table of keys and the line and cursor they leave), Up and Down through the ring and the
// history file, Ctrl-R's search, the history file itself, and pasted text taken whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/history_file.h"
#include "state/history.h"
#include "tests/shell/key_cases.h"
#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {
namespace {

constexpr uint16_t kCtrlA = 0x1E01, kCtrlB = 0x3002, kCtrlD = 0x2004, kCtrlE = 0x1205, kCtrlF = 0x2106;
constexpr uint16_t kCtrlG = 0x2207, kCtrlH = 0x2308, kCtrlJ = 0x240A, kCtrlK = 0x250B, kCtrlL = 0x260C;
constexpr uint16_t kCtrlR = 0x1312, kCtrlT = 0x1414, kCtrlU = 0x1615, kCtrlW = 0x1117, kCtrlY = 0x1519;
constexpr uint16_t kDown = 0x5000;

const KeyCase kKeyCases[] = {
    {.name = "ctrl-a to the start", .typed = "abc", .keys = {kCtrlA}, .line = "abc", .cursor = 0},
    {.name = "ctrl-e to the end", .typed = "abc", .keys = {kHome, kCtrlE}, .line = "abc", .cursor = 3},
    {.name = "ctrl-b one back", .typed = "abc", .keys = {kCtrlB, kCtrlB}, .line = "abc", .cursor = 1},
    {.name = "ctrl-b at the start", .typed = "abc", .keys = {kHome, kCtrlB}, .line = "abc", .cursor = 0},
    {.name = "ctrl-f one on", .typed = "abc", .keys = {kHome, kCtrlF}, .line = "abc", .cursor = 1},
    {.name = "ctrl-f at the end", .typed = "abc", .keys = {kCtrlF}, .line = "abc", .cursor = 3},
    {.name = "ctrl-k cuts to the end", .typed = "abcd", .keys = {kHome, kCtrlF, kCtrlK}, .line = "a", .cursor = 1},
    {.name = "ctrl-u cuts to the start", .typed = "abcd", .keys = {kCtrlB, kCtrlU}, .line = "d", .cursor = 0},
    {.name = "ctrl-w cuts a word", .typed = "ls -la foo", .keys = {kCtrlW}, .line = "ls -la ", .cursor = 7},
    {.name = "ctrl-w takes the blanks", .typed = "ls foo  ", .keys = {kCtrlW}, .line = "ls ", .cursor = 3},
    {.name = "ctrl-w inside a word", .typed = "echo abcd", .keys = {kCtrlB, kCtrlB, kCtrlW}, .line = "echo cd",
     .cursor = 5},
    {.name = "ctrl-y puts the cut back", .typed = "ls foo", .keys = {kCtrlW, kCtrlA, kCtrlY}, .line = "fools ",
     .cursor = 3},
    {.name = "ctrl-y twice", .typed = "ab", .keys = {kCtrlU, kCtrlY, kCtrlY}, .line = "abab", .cursor = 4},
    {.name = "ctrl-d deletes", .typed = "abc", .keys = {kHome, kCtrlD}, .line = "bc", .cursor = 0},
    {.name = "ctrl-h is backspace", .typed = "abc", .keys = {kCtrlH}, .line = "ab", .cursor = 2},
    {.name = "ctrl-t is refused", .typed = "ab", .keys = {kCtrlT}, .line = "ab", .cursor = 2},
    {.name = "ctrl-g is refused", .typed = "ab", .keys = {kCtrlG}, .line = "ab", .cursor = 2},
    {.name = "up without history", .typed = "ab", .keys = {kUp, kDown}, .line = "ab", .cursor = 2},
};

class ReadlineKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(ReadlineKeys, LeaveLineCursorAndScreen) { ExpectKeysLeave(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, ReadlineKeys, testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return KeyCaseTestName(info.param); });

// The new keys drop no waiting key (the Part's cursor keys drop one each).
TEST(Readline, ControlKeysDropNoWaitingKey) {
  ShellRun s;
  s.ToPrompt();
  s.Type("abcdef");
  s.host().FeedKeys({kCtrlB, kCtrlB, kCtrlB, kCtrlB});
  s.run().Advance(100'000'000);
  EXPECT_EQ(s.data().Line.CursorIndex, 2);
}

TEST(Readline, CtrlJRunsTheLineAndCtrlLKeepsItOnRowZero) {
  ShellRun s;
  s.ToPrompt();
  s.Type("echo ran-by-ctrl-j");
  s.Keys({kCtrlJ});
  s.Settle();
  EXPECT_EQ(s.Row(2), "ran-by-ctrl-j");
  s.Type("echo kept");
  s.Keys({kCtrlB, kCtrlB, kCtrlL});
  std::string prompt = s.PromptText();
  EXPECT_EQ(s.Row(0), prompt + "echo kept");
  EXPECT_EQ(s.Row(1), "");
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(0, static_cast<int>(prompt.size()) + 7));
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(s.Row(1), "kept");
}

class WithHistoryFile : public testing::Test {
 protected:
  testkit::TempDir files;
  std::string path = files.File("state/qel/history");
  ShellOptions Options() {
    ShellOptions o = Shipped();
    o.environment.push_back("QEL_HISTFILE=" + path);
    return o;
  }
};

// Up steps back through the ring's entries, then into the file; Down comes back to the line as
// typed; neither moves a position of the ring, and a recalled line run unchanged goes to the
// file again but not to the ring.
TEST_F(WithHistoryFile, UpAndDownStepThroughRingAndFile) {
  AppendHistoryFile(path, "echo yesterday");
  AppendHistoryFile(path, "echo first");  // also in the ring: shown once
  ShellRun s(Options());
  s.ToPrompt();
  s.RunLine("echo first");
  s.RunLine("echo second");
  s.Type("xy");
  uint16_t write_pos = s.data().Image.HistoryState.HistoryWritePos.Get();
  bool unsaved = s.data().Save.UnsavedChanges;
  const std::vector<std::string> expected = {"echo second", "echo first", "echo yesterday", "echo yesterday"};
  for (const std::string& line : expected) {
    s.Keys({kUp});
    EXPECT_EQ(s.Line(), line);
    EXPECT_EQ(s.data().Line.CursorIndex, line.size());
  }
  s.Keys({kDown});
  EXPECT_EQ(s.Line(), "echo first");
  s.Keys({kDown, kDown});
  EXPECT_EQ(s.Line(), "xy");
  EXPECT_EQ(s.Row(s.data().Line.LineStart.Row()), s.PromptText() + "xy");
  EXPECT_EQ(s.data().Image.HistoryState.HistoryWritePos.Get(), write_pos);
  EXPECT_EQ(s.data().Save.UnsavedChanges, unsaved);

  s.Keys({kCtrlU, kUp});
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(s.data().Image.HistoryState.HistoryWritePos.Get(), write_pos);  // not in the ring again
  std::vector<std::string> file = ReadHistoryFile(path);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.back(), "echo second");
}

// Every line run reaches the file at once, short ones too; one starting with a blank does not.
TEST_F(WithHistoryFile, LinesRunAreAppended) {
  ShellRun s(Options());
  s.ToPrompt();
  s.RunLine("ls");
  s.RunLine(" echo secret");
  s.RunLine("echo x\x82");  // é in code page 437 is the file's UTF-8
  EXPECT_EQ(ReadHistoryFile(path), (std::vector<std::string>{"ls", "echo x\xc3\xa9"}));
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(WithHistoryFile, CtrlRSearchesOlderMatches) {
  AppendHistoryFile(path, "make test");
  AppendHistoryFile(path, "echo older-match");
  AppendHistoryFile(path, "echo newer-match");
  ShellRun s(Options());
  s.ToPrompt();
  s.Type("typed");
  s.Keys({kCtrlR});
  s.Type("match");
  EXPECT_EQ(s.Line(), "echo newer-match");
  EXPECT_EQ(s.Row(2), "(reverse-i-search)`match':");
  s.Keys({kCtrlR});
  EXPECT_EQ(s.Line(), "echo older-match");
  s.Keys({kCtrlR});  // no older one: it stays
  EXPECT_EQ(s.Line(), "echo older-match");
  s.Keys({kEsc});  // the line as typed comes back
  EXPECT_EQ(s.Line(), "typed");
  EXPECT_EQ(s.Row(2), "");
  s.Keys({kCtrlU, kCtrlR});
  s.Type("make");
  s.Keys({kEnd});  // taken for editing
  EXPECT_EQ(s.Line(), "make test");
  EXPECT_EQ(s.data().Line.CursorIndex, 9);
  s.Keys({kCtrlU, kCtrlR});
  s.Type("older");
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(s.Row(s.data().Line.LineStart.Row() - 1), "older-match");
}

// Two writers appending at once lose no line; the file is trimmed once it passes its bound.
TEST(HistoryFile, AppendsFromSeveralWritersAndTrims) {
  testkit::TempDir files;
  std::string path = files.File("history");
  constexpr int kLinesEach = 300;
  auto writer = [&](char tag) {
    for (int i = 0; i < kLinesEach; ++i) AppendHistoryFile(path, std::string(1, tag) + std::to_string(i));
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  EXPECT_EQ(ReadHistoryFile(path).size(), 2u * kLinesEach);

  std::string many;
  for (size_t i = 0; i < kHistoryFileTrimAbove; ++i) many += "line " + std::to_string(i) + "\n";
  files.Write("history", many);
  AppendHistoryFile(path, "the newest");
  std::vector<std::string> lines = ReadHistoryFile(path);
  ASSERT_EQ(lines.size(), kHistoryFileKeep);
  EXPECT_EQ(lines.back(), "the newest");
  EXPECT_EQ(lines.front(), "line " + std::to_string(kHistoryFileTrimAbove + 1 - kHistoryFileKeep));
  EXPECT_EQ(HistoryFilePath({"HOME=/home/u"}), "/home/u/.local/state/qel/history");
  EXPECT_EQ(HistoryFilePath({"HOME=/home/u", "XDG_STATE_HOME=/s"}), "/s/qel/history");
  EXPECT_EQ(HistoryFilePath({"HOME=/home/u", "QEL_HISTFILE="}), "");
}

// A paste is taken whole: Backspace and Tab inside it flush nothing, and its tab is a
// character of the line.
TEST(Paste, IsTakenWithoutFlushes) {
  ShellRun s;
  s.ToPrompt();
  s.host().FeedBytes("\x1b[200~abc\x7f" "def\tg\x1b[201~");
  s.run().Advance(500'000'000);
  EXPECT_EQ(s.Line(), "abdef\tg");
  EXPECT_EQ(s.Row(1), s.PromptText() + "abdef g");
  s.host().FeedBytes("\x7f");  // typed again: the Part's Backspace
  s.run().Advance(100'000'000);
  EXPECT_EQ(s.Line(), "abdef\t");
}

// A pasted line longer than the line holds stops the paste there: nothing runs cut, the line
// stays at the prompt, and a note counts the lines not run.
TEST(Paste, StopsAtALineTooLong) {
  ShellRun s(WithDosInterpreter());
  s.ToPrompt();
  std::string lng = "echo " + std::string(90, 'x');
  s.host().FeedBytes("\x1b[200~" + lng + "\recho next\recho last\r\x1b[201~");
  s.run().Advance(1'000'000'000);
  s.Settle();
  EXPECT_EQ(s.data().Exec.LastCommandLength, 0);
  EXPECT_EQ(s.Line(), lng.substr(0, 80));
  EXPECT_EQ(s.Row(3), "Paste stopped: a line over 80 characters; 2 more lines not run.");
  EXPECT_EQ(s.Row(4).substr(s.PromptText().size()), lng.substr(0, 80 - s.PromptText().size()));
}

}  // namespace
}  // namespace qel::shelltest
