// Running lines: the interpreter's output below the line and the prompt after it, CD forms
// and the prompt that follows them, the history ring, the last command, a failed load and
// the disk-error prompt at a directory that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "persist/shipped_image.h"
#include "platform/dos.h"
#include "platform/dos_exec.h"
#include "platform/pic.h"
#include "platform/machine.h"
#include "shell/execute.h"
#include "state/history.h"
#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {
namespace {

using testkit::AttrAt;
using testkit::ChildPlay;
using testkit::LeavesIn;
using testkit::Prints;

struct CdCase {
  const char* line;
  uint8_t drive;
  uint8_t drive_after;
};

TEST(CdDetection, Forms) {
  const CdCase cases[] = {
      {.line = "cd /tmp", .drive = 'C', .drive_after = kNoDrive},
      {.line = "CD d:\\UTIL", .drive = 'D', .drive_after = 'D'},
      {.line = "cd e:\\x", .drive = 'E', .drive_after = 'E'},
      {.line = "cd  d:", .drive = 'C', .drive_after = kNoDrive},  // two blanks: the current drive
      {.line = "cd z:", .drive = 0, .drive_after = kNoDrive},
      {.line = "cd\\dos", .drive = 'C', .drive_after = kNoDrive},
      {.line = "cd..", .drive = 'C', .drive_after = kNoDrive},
      {.line = "   Cd /", .drive = 'C', .drive_after = kNoDrive},
      {.line = "cd", .drive = 'C', .drive_after = kNoDrive},
      {.line = "cdrecord x", .drive = 0, .drive_after = kNoDrive},
      {.line = "echo cd", .drive = 0, .drive_after = kNoDrive},
      {.line = "c", .drive = 0, .drive_after = kNoDrive},
  };
  for (const CdCase& c : cases) {
    std::string text = std::string(c.line) + "\r";
    CdLine cd = DetectCd(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), 'C');
    EXPECT_EQ(cd.drive, c.drive) << c.line;
    EXPECT_EQ(cd.drive_after, c.drive_after) << c.line;
  }
}

TEST(Execute, OutputBelowTheLineAndThePromptAfterIt) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.RunLine("echo one; echo two", Prints("one\ntwo\n"));
  EXPECT_EQ(s.Row(1), prompt + "echo one; echo two");
  EXPECT_EQ(s.Row(2), "one");
  EXPECT_EQ(s.Row(3), "two");
  EXPECT_EQ(s.Row(4), prompt);
  // The interpreter got the line, in the shell's directory.
  const testkit::ChildRecord started = s.host().Children().Last();
  EXPECT_EQ(started.spec.program, "/bin/sh");
  ASSERT_EQ(started.spec.args.size(), 2u);
  EXPECT_EQ(started.spec.args[0], "-c");
  EXPECT_TRUE(started.spec.args[1].ends_with(" EXIT; echo one; echo two")) << started.spec.args[1];
  EXPECT_EQ(started.spec.directory, s.dir().path());
  s.RunLine("true");  // no output: the prompt on the row below the line
  EXPECT_EQ(s.Row(5), prompt);
  s.RunLine("printf abc", Prints("abc"));  // output that does not end its line stays; the prompt goes below
  EXPECT_EQ(s.Row(6), "abc");
  EXPECT_EQ(s.Row(7), prompt);
}

TEST(Execute, CdChangesThePrompt) {
  ShellOptions o = Shipped();
  o.environment.push_back("HOME=/");
  ShellRun s(o);
  s.ToPrompt();
  const std::string start = s.PromptText();
  s.RunLine("cd /", LeavesIn("/"));
  EXPECT_EQ(s.PromptText(), "C:\\)");
  EXPECT_EQ(s.Row(2), "C:\\)");
  s.RunLine("cd /usr/bin", LeavesIn("/usr/bin"));
  EXPECT_EQ(s.PromptText(), "C:\\USR\\BIN\\)");
  // The next child starts there, told where it came from.
  s.RunLine("cd", LeavesIn("/"));
  const testkit::ChildRecord started = s.host().Children().Last();
  EXPECT_EQ(started.spec.directory, "/usr/bin");
  EXPECT_NE(std::find(started.spec.env.begin(), started.spec.env.end(), "OLDPWD=/"), started.spec.env.end());
  EXPECT_EQ(s.PromptText(), "C:\\)");
  // Any line that moves the interpreter moves the prompt, not only one starting with CD.
  s.RunLine("true; cd /usr", LeavesIn("/usr"));
  EXPECT_EQ(s.PromptText(), "C:\\USR\\)");
  // A directory the child left that is gone by then: its nearest existing ancestor.
  s.RunLine("cd " + s.dir().path(), LeavesIn(s.dir().path()));
  s.RunLine("mkdir -p x/y && cd x/y && rm -r ../../x", LeavesIn(s.dir().File("x/y")));
  EXPECT_EQ(s.PromptText(), start);
}

TEST(Execute, TheLineIsKeptAndRecordedUnlessShort) {
  ShellRun s;
  s.ToPrompt();
  const HistoryStateBlock& h = s.data().Image.HistoryState;
  s.RunLine("pwd");
  EXPECT_EQ(h.HistoryWritePos.Get(), 0);  // three characters: not recorded
  EXPECT_EQ(s.data().Exec.LastCommandLength, 3);
  s.RunLine("echo hi");
  EXPECT_EQ(h.HistoryWritePos.Get(), 9);
  EXPECT_EQ(h.HistoryNotEmpty, 1);
  const uint8_t* ring = s.data().Image.HistoryBuffer.Ring;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ring), 10), "\xF4\x07" "echo hi\xFD");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data().Image.LastCommand), 8), "echo hi\r");
}

TEST(History, AppendWrapsAndOverwrites) {
  SettingsImage image = ShippedImage();
  image.HistoryState.HistoryWritePos.Set(kHistoryRingBytes - 4);
  std::string line = "abcdefgh\r";
  AppendHistory(image, reinterpret_cast<const uint8_t*>(line.data()), static_cast<uint16_t>(line.size()));
  const uint8_t* ring = image.HistoryBuffer.Ring;
  EXPECT_EQ(ring[kHistoryRingBytes - 4], kHistoryEntryStart);
  EXPECT_EQ(ring[kHistoryRingBytes - 3], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ring + kHistoryRingBytes - 2), 2), "ab");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ring), 6), "cdefgh");
  EXPECT_EQ(ring[6], kHistoryWriteMarker);
  EXPECT_EQ(image.HistoryState.HistoryWritePos.Get(), 6);
  EXPECT_EQ(image.HistoryBuffer.EndMarker, kHistoryEndMarker);  // never written over
}

TEST(History, ReturnsAtTheEndBecomeBlanks) {
  SettingsImage image = ShippedImage();
  std::string line = "dir\r\r\r";
  AppendHistory(image, reinterpret_cast<const uint8_t*>(line.data()), static_cast<uint16_t>(line.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.HistoryBuffer.Ring), 8), "\xF4\x05" "dir  \xFD");
}

// A macro line whose Returns straddle the ring's end: blanks on both sides of the wrap, and
// not one byte of the image changes but the entry's, the write marker's and the positions.
TEST(History, ReturnsAcrossTheRingsEndBecomeBlanksAndNothingElseIsTouched) {
  SettingsImage image = ShippedImage();
  image.HistoryState.HistoryWritePos.Set(kHistoryRingBytes - 4);
  SettingsImage expected = image;
  std::string line = "e\r\r\r\r\r";  // five characters: "e" and four Returns
  AppendHistory(image, reinterpret_cast<const uint8_t*>(line.data()), static_cast<uint16_t>(line.size()));

  uint8_t* ring = expected.HistoryBuffer.Ring;
  const uint8_t before_wrap[] = {kHistoryEntryStart, 5, 'e', ' '};
  const uint8_t after_wrap[] = {' ', ' ', ' ', kHistoryWriteMarker};
  std::memcpy(ring + kHistoryRingBytes - 4, before_wrap, sizeof before_wrap);
  std::memcpy(ring, after_wrap, sizeof after_wrap);
  expected.HistoryState.HistoryWritePos.Set(3);
  expected.HistoryState.HistoryViewPos.Set(3);
  EXPECT_EQ(std::memcmp(&image, &expected, sizeof image), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.HistoryBuffer.Ring + kHistoryRingBytes - 2), 2), "e ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.HistoryBuffer.Ring), 4), "   \xFD");
  EXPECT_EQ(image.HistoryBuffer.Guard, kHistoryGuard);
  EXPECT_EQ(image.HistoryBuffer.EndMarker, kHistoryEndMarker);
  EXPECT_EQ(image.HistoryBuffer.Sentinel, kHistorySentinel);
}

TEST(Execute, AMacroLineEndingInZeroRunsWithoutTheZero) {
  ShellRun s;
  s.ToPrompt();
  s.Type("echo z");
  s.data().Line.LineText[6] = 0;  // as a macro leaves it
  s.data().Line.LineLength = 7;
  s.data().Line.ContentCount = 7;
  s.host().Children().Next(Prints("z\n"));
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(s.Row(2), "z");
  EXPECT_EQ(s.data().Exec.LastCommandLength, 6);
  EXPECT_TRUE(s.host().Children().Last().spec.args.back().ends_with("; echo z"));
  EXPECT_FALSE(s.data().Line.AlarmHoldRequest);
}

TEST(Execute, AFailedLoadSaysSoAndGoesOn) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.host().Faults().exec_error = 8;
  s.RunLine("echo never");
  EXPECT_EQ(s.Row(3), "EXEC of COMMAND.COM failed.");
  EXPECT_EQ(s.Row(4), prompt);
  s.host().Faults().exec_error = 0;
  s.RunLine("echo again", Prints("again\n"));
  EXPECT_EQ(s.Row(5), "again");
}

TEST(Execute, DiskErrorPromptRetriesOnY) {
  ShellRun s;
  s.ToPrompt();
  s.host().Faults().getcwd_error = 21;
  s.RunLine("cd .");
  // The prompt row is 2; the message two rows below it.
  EXPECT_EQ(testkit::RowCp437(s.m(), 4).substr(20, 30), " DISK ERROR - RETRY (Y/N)? [N]");
  EXPECT_EQ(AttrAt(s.m(), 4, 25), 0x4F);
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(4, 48));
  s.Keys({kEnter, 0x2D78});  // neither Y nor N
  EXPECT_EQ(testkit::RowCp437(s.m(), 4).substr(20, 11), " DISK ERROR");
  s.host().Faults().getcwd_error = 0;
  s.Keys({0x1579});  // y
  EXPECT_EQ(s.Row(4), "");
  EXPECT_EQ(s.Row(2), s.PromptText());
  s.Type("ok");
  EXPECT_EQ(s.Row(2), s.PromptText() + "ok");
}

TEST(Execute, DiskErrorPromptRestartsOnN) {
  ShellRun s;
  s.ToPrompt();
  s.host().Faults().getcwd_error = 21;
  s.RunLine("cd .");
  s.host().Faults().getcwd_error = 0;
  s.Keys({0x314E});  // N
  EXPECT_EQ(s.Row(4), "");
  EXPECT_EQ(s.Row(2), s.PromptText());
  EXPECT_EQ(s.m().GetVector(0x23), s.data().Start.BreakHandler);
}

TEST(Execute, AbortFromAHandlerEndsTheProgramAndRestarts) {
  ShellRun s;
  s.ToPrompt();
  std::atomic<bool> started = false;
  DataBlock& d = s.data();
  FarPtr bios_tick = s.m().GetVector(0x1C);
  s.m().SetVector(0x1C, s.m().RegisterHandler("test pop-up", [&](Machine& mm, Regs& r) {
    if (mm.exec().ChildRunning() && started) {
      mm.Out(kPicCommandPort, kPicEndOfInterrupt);
      AbortRunningProgram(mm, d);
    }
    mm.CallFar(bios_tick, r);
  }));
  ChildPlay sleeps = testkit::RunsUntilEnded();
  sleeps.prints[0].action = [&] { started = true; };
  s.RunLine("sleep 30", sleeps);
  EXPECT_TRUE(s.host().Children().Last().killed);
  EXPECT_EQ(s.Row(22), "          Program aborted by user.");
  EXPECT_EQ(s.Row(23), s.PromptText());
  EXPECT_EQ(s.m().GetVector(0x1C), bios_tick);  // the vectors of the start are back
  EXPECT_FALSE(d.Exec.AbortRequested);
}

// Keys typed while a program runs are the program's as far as it reads them; what it leaves
// is the editor's next line, typed ahead.
TEST(Execute, WhatTheChildLeftUnreadIsTypedAheadAtThePrompt) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  ChildPlay reads_a_line;
  reads_a_line.reads_from_ns = 0;
  reads_a_line.lines = 1;
  reads_a_line.answer = [](const std::string& line) { return "got " + line.substr(0, line.size() - 1) + "\n"; };
  s.Type("read x; echo got $x");
  s.host().Children().Next(reads_a_line);
  s.Keys({kEnter});
  ASSERT_TRUE(s.m().exec().ChildRunning());
  s.host().FeedText("one\recho two\r");
  s.Settle();
  const std::vector<testkit::ChildRecord> started = s.host().Children().Started();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].received, "one\r");
  EXPECT_EQ(LineOf(started[1]), "echo two");
  EXPECT_EQ(s.host().KeptTypeAhead(), "echo two\r");
  EXPECT_EQ(s.Row(2), "got one");
  EXPECT_EQ(s.Row(3), prompt + "echo two");
  EXPECT_EQ(s.Row(4), "two");
  EXPECT_EQ(s.Row(5), prompt);
}

}  // namespace
}  // namespace qel::shelltest

namespace qel::shelltest {
namespace {

ShellOptions WithBash(const testkit::TempDir& home) {
  ShellOptions o = Shipped();
  o.environment = {"COMSPEC=C:\\BIN\\BASH", "PATH=/usr/bin:/bin", "HOME=" + home.path()};
  return o;
}

// Background output that comes while the prompt is up goes above the prompt and the line
// being edited, which stand again below it, still being edited.
TEST(KeptInterpreterAtThePrompt, ABackgroundJobsOutputGoesAboveTheLineBeingEdited) {
  testkit::TempDir home;
  ShellRun s(WithBash(home));
  s.ToPrompt();
  // The line ends at once, its job prints a few seconds later.
  ChildPlay job = Prints("[1] 4242\n");
  job.ends_at_ns = 0;
  job.prints.push_back({.at_ns = 5'000'000'000, .text = "from the job\n", .action = {}});
  s.RunLine("sleep 5 && echo from the job &", job);
  const int prompt_row = 3;  // below the line and the job's number
  ASSERT_EQ(s.Row(prompt_row), s.PromptText());
  s.Type("echo abc");
  EXPECT_EQ(s.Row(prompt_row), s.PromptText() + "echo abc");
  s.run().Advance(5'000'000'000);
  ASSERT_EQ(s.Row(prompt_row), "from the job");
  EXPECT_EQ(s.Row(prompt_row + 1), s.PromptText() + "echo abc");
  s.Type("d");
  s.RunLine("", Prints("abcd\n"));
  EXPECT_EQ(s.Row(prompt_row + 2), "abcd");
  EXPECT_EQ(s.host().Children().Last().line, "echo abcd");
  EXPECT_EQ(s.host().InterpreterStarts(), 1);  // one interpreter kept for both lines
}

}  // namespace
}  // namespace qel::shelltest

namespace qel::shelltest {
namespace {

// `exit` alone leaves as F2 does (here up to its question); with more on the line it is the
// interpreter's.
TEST(Execute, ALineThatIsExitAloneStartsTheExit) {
  for (const char* line : {"exit", "  EXIT "}) {
    ShellRun s;
    s.ToPrompt();
    s.RunLine(line);
    bool asked = false;
    for (int row = 0; row < kScreenRows; ++row) {
      asked |= s.Row(row).find("Save changes") != std::string::npos || s.Row(row).find("to exit") != std::string::npos;
    }
    EXPECT_TRUE(asked) << line;
  }
  ShellRun s;
  s.ToPrompt();
  s.RunLine("exit 3");
  EXPECT_EQ(s.Row(1), s.PromptText() + "exit 3");
  EXPECT_EQ(s.Row(2), s.PromptText());
}

}  // namespace
}  // namespace qel::shelltest
