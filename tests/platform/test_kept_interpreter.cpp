// The interpreter kept for the session (bash): what a line changes carries to the next, the
// user's start-up file is read, keys no line read come back as type-ahead, background jobs
// outlive their line and end with the session, an abort ends the line and not the
// interpreter, and an interpreter that ends is started afresh, or no longer kept when it
// keeps failing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_exec.h"
#include "platform/dos_file_system.h"
#include "platform/keyboard_feed.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "tests/testkit/processes.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

using testkit::PidIn;
using testkit::ProcessEnds;
using testkit::ProcessRunning;
using testkit::ProgramRun;
using testkit::ScreenText;
using testkit::TempDir;
// The tests here are about real children in pseudo-terminals, not the scripted twins.
struct TestMachine : testkit::TestMachine {
  // The base constructor has built the host by the time the body runs, so the switch to real
  // children is made before a test can start a line.
  explicit TestMachine(MachineConfig config = {}) : testkit::TestMachine(std::move(config)) { host.UseRealChildren(); }
};
namespace fs = std::filesystem;

constexpr const char* kBash = "C:\\BIN\\BASH";
// The tests search the screen for these notes with Contains, so the wording here has to match what
// is shown character for character.
constexpr char kEndedNote[] = "The interpreter ended; the next line starts a new one.";
constexpr char kPerLineNote[] = "The interpreter keeps failing; each line now runs in an interpreter of its own.";
constexpr char kStartupNote[] = "The interpreter's start-up file failed; the interpreter started without it.";

// A machine whose user has `home` as HOME (its .bashrc is the start-up file).
MachineConfig BashConfig(const TempDir& home) {
  MachineConfig c;
  // GREETING is there so that a line can unset a variable the interpreter inherited, not one it
  // made itself.
  c.environment = {"PATH=/usr/bin:/bin", "HOME=" + home.path(), "GREETING=hello"};
  c.host_directory = home.path();
  return c;
}

// Runs `line` as the shell does: the interpreter with " /C line", output from row 0 of a
// clear screen.
uint8_t RunBash(Machine& m, const std::string& line) {
  // Scrolling by 0 lines clears the window. Without it a note or output left by an earlier line
  // could satisfy a later check of the screen.
  bios::ScrollUp(m, 0, 0x07, ScreenPos(0, 0), ScreenPos(kScreenRows - 1, kScreenCols - 1));
  bios::SetCursor(m, ScreenPos(0, 0));
  std::string text = " /C " + line;
  // The tail is a length byte, the text and a carriage return the length does not count: "false"
  // gives 9, " /C false", 0Dh. The length is one byte, so the text has to stay within 255
  // characters.
  std::vector<uint8_t> tail{static_cast<uint8_t>(text.size())};
  tail.insert(tail.end(), text.begin(), text.end());
  tail.push_back('\r');
  ExecParameterBlock block;
  // Taken after the last push_back, which could have moved the storage; tail has to live until
  // Execute returns.
  block.command_tail = tail.data();
  EXPECT_EQ(dos::Execute(m, kBash, block), 0) << line;
  // Execute's own result says whether the program could be run. The exit code comes from function
  // 4Dh, in AL.
  Regs r = Regs::Ah(0x4D);
  m.Int(0x21, r);
  return r.al();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(KeptInterpreter, WhatALineChangesCarriesToTheNextLine) {
  TempDir home;
  home.Write(".bashrc", "alias hi='echo from the start-up file'\n");
  fs::create_directory(home.File("sub"));
  TestMachine tm(BashConfig(home));
  struct Step {
    std::string line;
    std::string shown;  // on the screen after the line ("" : nothing asked)
    uint8_t code = 0;
  };
  // The order matters. "false" leaves status 1, which the very next line shows as $?, so nothing
  // may go between them. The first line's variable, removed variable, alias, function and umask
  // are read back by the third and fourth, and "cd sub" by the last, where OLDPWD is the home the
  // session began in.
  const std::vector<Step> steps = {
      {.line = "export FOO=bar; unset GREETING; alias ll='echo LL'; f() { echo F$1; }; umask 027", .shown = ""},
      {.line = "false", .shown = "", .code = 1},
      {.line = "echo \"$? ${FOO} ${GREETING-unset}\"", .shown = "1 bar unset"},
      {.line = "ll; f 1; umask", .shown = "LL\nF1\n0027"},
      {.line = "hi", .shown = "from the start-up file"},
      {.line = "cd sub", .shown = ""},
      {.line = "echo \"[$OLDPWD] [$(basename \"$PWD\")] [$-] [$([[ -o history ]] && echo on || echo off)]\"",
       .shown = "[" + home.path() + "] [sub] [himBHs] [off]"},
  };
  std::vector<std::string> screens;
  std::vector<uint8_t> codes;
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    for (const Step& step : steps) {
      codes.push_back(RunBash(m, step.line));
      // Copied at once, because the next RunBash clears the screen.
      screens.push_back(ScreenText(m));
    }
  });
  // An unfinished run may have left fewer screens and codes than steps, and the loop below indexes
  // them by step.
  ASSERT_TRUE(run.Finished());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(Contains(screens[i], steps[i].shown)) << steps[i].line << "\n" << screens[i];
    EXPECT_EQ(codes[i], steps[i].code) << steps[i].line;
  }
  EXPECT_EQ(tm.host.InterpreterStarts(), 1);
  // The interpreter's cd has to reach the machine's own current directory too. canonical()
  // resolves symbolic links in the temporary path, so that both sides have one spelling.
  EXPECT_EQ(tm.m().files().CurrentHostDirectory(), fs::canonical(home.File("sub")).string());
  // An interactive bash writes its history file as it exits, so looking for the file while the
  // machine still stands would prove nothing.
  tm.machine.reset();
  EXPECT_FALSE(fs::exists(home.File(".bash_history"))) << "the lines are the shell's history, not bash's";
}

// "one" is read by the line; "two" was typed ahead and comes back for the next reader, flagged.
TEST(KeptInterpreter, KeysTheLineDidNotReadComeBackAsTypeAhead) {
  TempDir home;
  TestMachine tm(BashConfig(home));
  std::string screen;
  std::vector<uint16_t> next_keys;
  std::vector<bool> pasted;
  tm.host.FeedText("one\rtwo\r");
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    RunBash(m, "IFS= read -r a; echo \"got $a\"");
    screen = ScreenText(m);
    for (int i = 0; i < 4; ++i) {
      // The wait is bounded, and the pasted flag is asked before ReadKey because it describes the
      // key at the head, which the read removes.
      for (int pass = 0; pass < 1000 && !bios::PeekKey(m); ++pass) m.FullSafePoint();
      pasted.push_back(m.keyboard_feed().HeadKeyPasted());
      next_keys.push_back(bios::ReadKey(m).word);
    }
  });
  ASSERT_TRUE(run.Finished());
  EXPECT_TRUE(Contains(screen, "got one")) << screen;
  EXPECT_EQ(tm.host.KeptTypeAhead(), "two\r");
  // Each word is the scan code over the character: 14h with 74h is t, then w, o and Enter, the
  // four keys of "two\r".
  EXPECT_EQ(next_keys, (std::vector<uint16_t>{0x1474, 0x1177, 0x186F, 0x1C0D}));
  EXPECT_EQ(pasted, (std::vector<bool>{true, true, true, true}));
}

TEST(KeptInterpreter, ABackgroundJobOutlivesItsLineAndEndsWithTheSession) {
  TempDir home;
  const std::string pid_file = home.File("pid");
  // Held by pointer so that the test can end the session midway and then look at what became of
  // the job.
  auto tm = std::make_unique<TestMachine>(BashConfig(home));
  std::string jobs;
  bool alive_between_lines = false;
  {
    // The run refers to the host and machine, so its block closes before tm is reset.
    ProgramRun run(tm->host, tm->m(), [&](Machine& m) {
      RunBash(m, "sleep 100 & echo $! > " + pid_file);
      alive_between_lines = ProcessRunning(PidIn(pid_file));
      // jobs lists what this very interpreter started, so "Running" also shows that the second
      // line reached the same one.
      RunBash(m, "jobs");
      jobs = ScreenText(m);
    });
    ASSERT_TRUE(run.Finished());
  }
  EXPECT_TRUE(alive_between_lines);
  EXPECT_TRUE(Contains(jobs, "Running")) << jobs;
  pid_t job = PidIn(pid_file);
  ASSERT_GT(job, 0);
  EXPECT_TRUE(ProcessRunning(job));
  tm.reset();
  EXPECT_TRUE(ProcessEnds(job)) << "hung up with the session, as a terminal's jobs are";
  // -1 with ECHILD means no child is left, neither running (0) nor ended but not waited for (its
  // pid). The job was the interpreter's child, so it does not count here.
  EXPECT_TRUE(waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD) << "the interpreter is reaped";
}

// The abort from a handler (the pop-up's) ends the line, even one the interpreter runs itself,
// and leaves the interpreter and what it holds.
TEST(KeptInterpreter, AnAbortEndsTheLineAndNotTheInterpreter) {
  TempDir home;
  const std::string marker = home.File("looping");
  TestMachine tm(BashConfig(home));
  Machine& m = tm.m();
  FarPtr bios_tick = m.GetVector(0x1C);
  bool aborted = false;
  m.SetVector(0x1C, m.RegisterHandler("test tick", [&](Machine& mm, Regs& r) {
    // The marker shows that the line has got as far as its loop. It stays on disk afterwards, so
    // without the flag a tick during the second line would abort that one too.
    if (!aborted && mm.exec().ChildRunning() && fs::exists(marker)) {
      aborted = true;
      // Terminate does not come back here, so the BIOS handler never gets to send this. With the
      // timer level left in service, no further tick would be delivered.
      mm.Out(kPicCommandPort, kPicEndOfInterrupt);
      dos::Terminate(mm, 7);
    }
    mm.CallFar(bios_tick, r);
  }));
  uint8_t code = 0;
  std::string after;
  auto start = std::chrono::steady_clock::now();
  ProgramRun run(tm.host, m, [&](Machine& mm) {
    // Built-ins alone, so there is no separate program to end: the loop runs in the interpreter
    // that has to survive with X.
    code = RunBash(mm, "X=kept; : > " + marker + "; while :; do :; done");
    RunBash(mm, "echo \"still $X\"");
    after = ScreenText(mm);
  });
  ASSERT_TRUE(run.Finished());
  EXPECT_TRUE(aborted);
  // The line's code is 1, not the 7 handed to Terminate.
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(Contains(after, "still kept")) << after;
  EXPECT_EQ(tm.host.InterpreterStarts(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(KeptInterpreter, AnInterpreterThatEndsIsStartedAfreshAndOneThatKeepsEndingIsNoLongerKept) {
  TempDir home;
  TestMachine tm(BashConfig(home));
  std::vector<std::string> screens;
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    // "exec true" replaces bash with a program that exits at once. The first ends interpreter one;
    // A is set and read in the second; the next exec ends that. B is then set in one interpreter
    // and read in another, so it is unset, and the count of starts stays at 2.
    for (const char* line : {"exec true", "export A=1", "echo \"A=${A-unset}\"", "exec true", "export B=1",
                             "echo \"B=${B-unset}\""}) {
      RunBash(m, line);
      screens.push_back(ScreenText(m));
    }
  });
  ASSERT_TRUE(run.Finished());
  ASSERT_EQ(screens.size(), 6u);
  EXPECT_TRUE(Contains(screens[0], kEndedNote)) << screens[0];
  EXPECT_FALSE(Contains(screens[0], kPerLineNote));
  EXPECT_TRUE(Contains(screens[2], "A=1")) << "the new interpreter is kept in its turn";
  EXPECT_TRUE(Contains(screens[3], kEndedNote));
  EXPECT_TRUE(Contains(screens[3], kPerLineNote)) << screens[3];
  EXPECT_TRUE(Contains(screens[5], "B=unset")) << "one interpreter per line now";
  EXPECT_EQ(tm.host.InterpreterStarts(), 2);
}

TEST(KeptInterpreter, AStartupFileThatEndsTheInterpreterIsReportedAndLeftOut) {
  TempDir home;
  // The alias comes before the exec, so "no-alias" shows that the second start skipped the whole
  // file rather than keeping the part that had worked.
  home.Write(".bashrc", "alias hi='echo from the start-up file'\nexec true\n");
  TestMachine tm(BashConfig(home));
  std::string first, second;
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    RunBash(m, "echo one; type hi >/dev/null 2>&1 || echo no-alias");
    first = ScreenText(m);
    RunBash(m, "echo two");
    second = ScreenText(m);
  });
  ASSERT_TRUE(run.Finished());
  EXPECT_TRUE(Contains(first, kStartupNote)) << first;
  EXPECT_TRUE(Contains(first, "one\nno-alias")) << first;
  EXPECT_FALSE(Contains(second, kStartupNote)) << "said once";
  EXPECT_TRUE(Contains(second, "two"));
  EXPECT_EQ(tm.host.InterpreterStarts(), 2);
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

// While a handler waits (the pop-up over a running line), everything on the interpreter's
// terminal stands still: the interpreter, the line and a job it started in the background.
TEST(KeptInterpreter, ALineAndItsJobsStandStillWhileAHandlerWaits) {
  TempDir home;
  const std::string counter = home.File("count");
  TestMachine tm(BashConfig(home));
  Machine& m = tm.m();
  FarPtr bios_tick = m.GetVector(0x1C);
  bool fired = false;
  m.SetVector(0x1C, m.RegisterHandler("test tick", [&](Machine& mm, Regs& r) {
    std::ifstream f(counter);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Each round of the job appends "x" and a newline, 2 bytes, so 6 bytes mean three of the 20
    // rounds are done and the job is well short of its 40.
    if (!fired && all.size() >= 6) {
      fired = true;
      // Sent before the wait, since the keyboard ranks below the timer and its interrupt would be
      // held off while the tick is in service. Ticks can then nest, which is why fired is set
      // first.
      mm.Out(kPicCommandPort, kPicEndOfInterrupt);
      bios::ReadKey(mm);
    }
    mm.CallFar(bios_tick, r);
  }));
  const std::string pid_file = home.File("job");
  ProgramRun run(tm.host, m, [&](Machine& mm) {
    // The closing wait keeps the line running as long as its background job, so the handler
    // interrupts both.
    RunBash(mm, "(for i in $(seq 20); do echo x >> " + counter + "; sleep 0.02; done) & echo $! > " + pid_file +
                    "; wait");
  });
  ASSERT_FALSE(run.Finished()) << "the handler waits for its key";
  auto size = [&] { return fs::exists(counter) ? fs::file_size(counter) : 0; };
  const pid_t job = PidIn(pid_file);
  // Stopping takes effect some time after it is asked for, so the file is measured once the group
  // is seen to stand still.
  ASSERT_TRUE(testkit::ProcessGroupStops(job)) << "waited 5 s for the frozen job (" << job
                                          << ") and its process group to stand stopped; its state: " << testkit::ProcessState(job);
  const auto frozen_at = size();
  EXPECT_LT(frozen_at, 40u) << "frozen before its end";
  // Enter answers the handler's ReadKey; the tick then goes on to the BIOS handler and the line
  // resumes.
  tm.host.FeedKeyWord(0x1C0D);
  run.RunUntilIdle();
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(size(), 40u) << "thawed, the job ran to its end and the line with it";
}

}  // namespace
}  // namespace qel
