// Load and execute: the interpreter as a child in a pseudo-terminal, its output on the screen
// at the BIOS cursor, its return code, its directory followed, its environment, keys reaching
// it, frozen while a handler waits, ended from a handler, failed starts, and nothing of it
// left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/console_device.h"
#include "platform/dos.h"
#include "platform/dos_exec.h"
#include "platform/dos_file_system.h"
#include "platform/dos_kernel.h"
#include "platform/keyboard_feed.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "tests/testkit/processes.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

using testkit::PidIn;
using testkit::ProcessEnds;
using testkit::ProgramRun;
using testkit::RowCp437;
using testkit::TempDir;
// The tests here are about real children in pseudo-terminals, not the scripted twins.
struct TestMachine : testkit::TestMachine {
  explicit TestMachine(MachineConfig config = {}) : testkit::TestMachine(std::move(config)) { host.UseRealChildren(); }
};
namespace fs = std::filesystem;

// With C: standing for the host's "/", this is /bin/sh; the names are found despite their upper
// case.
constexpr const char* kShell = "C:\\BIN\\SH";
// BIOS key word: the scan code, 1C, in the high byte and the character, 0D, in the low byte.
constexpr uint16_t kEnterKey = 0x1C0D;

MachineConfig ShellConfig() {
  MachineConfig c;
  c.environment = {"PATH=/usr/bin:/bin", "GREETING=hello there", "TERM=xterm-kitty", "COLORTERM=truecolor"};
  return c;
}

// Builds the tail as DOS lays it out: a length byte, the text, then a carriage return that the
// length leaves out. " /C true" gives 8, eight characters and 0D. The length is a single byte, so
// the text must stay under 256 characters. The block only points at the vector, which therefore
// has to live until Execute returns.
uint16_t RunTail(Machine& m, const char* program, const std::string& text) {
  std::vector<uint8_t> tail{static_cast<uint8_t>(text.size())};
  tail.insert(tail.end(), text.begin(), text.end());
  tail.push_back('\r');
  ExecParameterBlock block;
  block.command_tail = tail.data();
  return dos::Execute(m, program, block);
}

// The interpreter with the tail " /C line", as the shell starts it.
uint16_t RunLine(Machine& m, const std::string& line) { return RunTail(m, kShell, " /C " + line); }

// Asks through INT 21h, AH=4Dh, as a program would. Reading uses the code up and a second call
// gives 0, so call it once, straight after the run.
uint8_t ReturnCode(Machine& m) {
  Regs r = Regs::Ah(0x4D);
  m.Int(0x21, r);
  return r.al();
}

// A blank row becomes an empty string: find_last_not_of gives npos, adding 1 wraps it to 0, and
// everything is erased.
std::string Trimmed(std::string row) { return row.erase(row.find_last_not_of(' ') + 1); }

// A file that does not exist yet counts as 0 lines, so callers can poll before the child has
// created it.
size_t LineCount(const std::string& path) {
  std::ifstream f(path);
  size_t n = 0;
  for (std::string line; std::getline(f, line);) ++n;
  return n;
}

// With WNOHANG, waitpid gives 0 for a child still running and a pid for one that ended unreaped.
// Only -1 with ECHILD means there is no child of either kind.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }


// Runs the same line with and without the ANSI driver, as both ways of output must honour the
// cursor. The newline after "hi" takes the cursor from row 5 to the start of row 6.
TEST(DosExecTest, OutputAppearsAtTheBiosCursor) {
  for (bool ansi : {true, false}) {
    MachineConfig config = ShellConfig();
    config.ansi_driver = ansi;
    TestMachine tm(config);
    // Starting values that no successful run gives, so the zeros below prove that both were set.
    uint16_t error = 0xFFFF;
    uint8_t code = 0xFF;
    ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
      bios::SetCursor(m, ScreenPos(5, 10));
      error = RunLine(m, "echo hi");
      code = ReturnCode(m);
    });
    ASSERT_TRUE(run.Finished());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(RowCp437(tm.m(), 5).substr(10, 3), "hi ") << (ansi ? "ANSI" : "teletype");
    EXPECT_EQ(bios::GetCursor(tm.m()), ScreenPos(6, 0));
    EXPECT_TRUE(NoChildLeft());
  }
}

// A child on its alternate screen gets the window's size and is told (SIGWINCH); back on the
// main screen it has 80 x 25 again. Each size is waited for (five seconds at most), not
// slept for.
TEST(DosExecTest, AFullScreenChildsTerminalTakesTheWindowsSize) {
  TempDir dir;
  TestMachine tm(ShellConfig());
  tm.host.SetWindowSize({120, 40});
  const std::string wait_for_size =
      "i=0; while [ \"$(stty size)\" != \"$want\" ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i+1)); done; ";
  dir.Write("child.sh", "trap 'echo >> signals' WINCH; stty size > start; printf '\\033[?1049h'; want='40 120'; " +
                            wait_for_size + "stty size > alternate; printf '\\033[?1049l'; want='25 80'; " +
                            wait_for_size + "stty size > main\n");
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) { RunLine(m, "cd " + dir.path() + " && sh child.sh"); });
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(dir.Read("start"), "25 80\n");
  EXPECT_EQ(dir.Read("alternate"), "40 120\n");
  EXPECT_EQ(dir.Read("main"), "25 80\n");
  EXPECT_GE(LineCount(dir.File("signals")), 2u) << "told of each size";
  EXPECT_EQ(tm.m().console().FullWindow(), nullptr);
  EXPECT_TRUE(NoChildLeft());
}

// When a flood pauses, what it left shows at the next frame, while the child still runs; the
// rows turned as a ring during each write come out straight.
TEST(DosExecTest, AFloodOfOutputShowsWhenItPauses) {
  TempDir dir;
  const std::string go = dir.File("go");
  TestMachine tm(ShellConfig());
  bool shown_while_running = false;
  // The child ends only once the test has seen the flood's last row (or 5 s have passed).
  std::jthread watcher([&] {
    shown_while_running =
        testkit::Eventually([&] { return Trimmed(tm.host.PresentedRow(kScreenRows - 2)) == "200000"; });
    dir.Write("go", "");
  });
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    bios::SetCursor(m, ScreenPos(0, 0));
    RunLine(m, "seq 1 200000; i=0; until [ -e " + go + " ] || [ $i -ge 500 ]; do sleep 0.01; i=$((i+1)); done");
  });
  watcher.join();
  ASSERT_TRUE(run.Finished());
  EXPECT_TRUE(shown_while_running) << "waited 5 s for the flood's last row to be shown while the child ran";
  for (int row = 0; row < kScreenRows - 1; ++row) {
    EXPECT_EQ(Trimmed(RowCp437(tm.m(), row)), std::to_string(200000 - (kScreenRows - 2) + row)) << row;
  }
  EXPECT_EQ(bios::GetCursor(tm.m()), ScreenPos(kScreenRows - 1, 0));
}

TEST(DosExecTest, CommandTailTable) {
  struct Case {
    const char* program;
    std::string tail;
    std::string shown;  // row 0 afterwards
  };
  const Case cases[] = {
      {"C:\\BIN\\ECHO", "  one   two ", "one two"},       // not a shell: arguments at blanks
      {kShell, " /C echo caf\x82  au  lait", "caf\x82 au lait"},  // code page 437 as UTF-8 and back
      {kShell, " /cecho joined", "joined"},                  // the switch needs no blank
      {kShell, " /C echo \"$0\"", "/bin/sh"},
  };
  for (const Case& c : cases) {
    // A new machine for each case, so that row 0 holds nothing from the one before.
    TestMachine tm(ShellConfig());
    ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
      bios::SetCursor(m, ScreenPos(0, 0));
      EXPECT_EQ(RunTail(m, c.program, c.tail), 0) << c.tail;
    });
    EXPECT_EQ(Trimmed(RowCp437(tm.m(), 0)), c.shown) << c.tail;
  }
}

TEST(DosExecTest, ReturnCodeTable) {
  struct Case {
    const char* line;
    uint8_t code;
  };
  // Death by a signal is reported the way a shell does, as 128 plus its number: SIGTERM is 15,
  // giving 143. In that case $$ makes the shell kill itself.
  const Case cases[] = {
      {"true", 0}, {"false", 1}, {"exit 3", 3}, {"cd /tmp; exit 42", 42}, {"kill -TERM $$", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    TestMachine tm(ShellConfig());
    uint8_t code = 0xFF, second = 0xFF;
    ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
      RunLine(m, c.line);
      code = ReturnCode(m);
      second = ReturnCode(m);
    });
    EXPECT_EQ(code, c.code) << c.line;
    EXPECT_EQ(second, 0) << "DOS gives the code once";
  }
}

TEST(DosExecTest, TheChildStartsInTheCurrentDirectoryAndItsCdIsFollowed) {
  TempDir dir;
  fs::create_directory(dir.File("sub"));
  // The path is resolved first because `pwd -P` prints it without symbolic links, and the
  // temporary directory may be reached through one.
  std::string root = fs::canonical(dir.path()).string();
  MachineConfig config = ShellConfig();
  config.drives = {{'D', root}};
  config.host_directory = root;
  TestMachine tm(config);
  std::string started_in;
  uint8_t drive = 0xFF;
  uint8_t directory[64] = {};
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    bios::SetCursor(m, ScreenPos(0, 0));
    RunLine(m, "pwd -P; cd sub");
    started_in = Trimmed(RowCp437(m, 0));
    drive = dos::CurrentDrive(m);
    // Drive 0 means the current one. The answer has neither drive letter nor leading backslash,
    // hence plain "SUB" below.
    dos::GetCurrentDirectory(m, 0, directory);
  });
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(started_in, root);
  EXPECT_EQ(tm.m().files().CurrentHostDirectory(), root + "/sub");
  EXPECT_EQ(drive, 3);  // D:
  EXPECT_STREQ(reinterpret_cast<char*>(directory), "SUB");

  // C: is "/" and holds everything else.
  TestMachine tm2(ShellConfig());
  // Without a D: drive the same host directory must still be followed, now as a path on C:.
  ProgramRun run2(tm2.host, tm2.m(), [&](Machine& m) { RunLine(m, "cd " + root + "/sub"); });
  EXPECT_EQ(tm2.m().files().CurrentHostDirectory(), root + "/sub");
}

TEST(DosExecTest, TheChildGetsTheEnvironmentAndTheConsoleTerminalType) {
  TestMachine tm(ShellConfig());
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    bios::SetCursor(m, ScreenPos(2, 0));
    RunLine(m, "echo \"$GREETING/$TERM/${COLORTERM-none}/$(stty size)\"");
  });
  // The console's sixteen colours, not the user's terminal's 24-bit ones.
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 2)), "hello there/xterm-16color/none/25 80");
}

TEST(DosExecTest, TheShellsMessagesCountTheLinesAsTheUsersShellWould) {
  TestMachine tm(ShellConfig());
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    bios::SetCursor(m, ScreenPos(0, 0));
    RunLine(m, "no-such-command-qel");
  });
  std::string message = Trimmed(RowCp437(tm.m(), 0));
  EXPECT_NE(message.find("1: no-such-command-qel"), std::string::npos) << message;  // not line 2
}

TEST(DosExecTest, ABigEnvironmentIsPassedWholeAndWhatCannotFitIsNamed) {
  MachineConfig config = ShellConfig();
  config.environment.insert(config.environment.begin(), "BIG=" + std::string(20'000, 'x'));
  // Both go in front of the small variables, HUGE first, so GREETING arrives only if dropping one
  // variable does not end the copying of the rest.
  config.environment.insert(config.environment.begin(), "HUGE=" + std::string(40'000, 'y'));
  TestMachine tm(config);
  EXPECT_EQ(tm.m().dos().DroppedVariables(), std::vector<std::string>{"HUGE"});
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    bios::SetCursor(m, ScreenPos(2, 0));
    // Prints the length of BIG instead of its text, and "none" where HUGE is unset.
    RunLine(m, "echo \"$GREETING/${#BIG}/${HUGE:-none}\"");
  });
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 2)), "hello there/20000/none");
}

TEST(DosExecTest, TheChildKnowsThePreviousDirectoryAndARemovedOneIsLeftForItsAncestor) {
  TempDir dir;
  fs::create_directories(dir.File("sub/gone"));
  std::string root = fs::canonical(dir.path()).string();
  MachineConfig config = ShellConfig();
  config.drives = {{'D', root}};
  config.host_directory = root;
  TestMachine tm(config);
  // Four runs on one machine, each starting where the last one ended. The second sees sub as PWD
  // and the root as OLDPWD, and `cd -` goes back to the root, from where the third can reach
  // sub/gone. Removing that leaves the machine in sub, where the last run prints its path.
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    bios::SetCursor(m, ScreenPos(0, 0));
    RunLine(m, "cd sub");
    RunLine(m, "echo \"$PWD|$OLDPWD\"; cd -");
    RunLine(m, "cd sub/gone && rmdir \"$PWD\"");
    RunLine(m, "pwd");
  });
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 0)), root + "/sub|" + root);
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 1)), root);  // what `cd -` prints
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 2)), "D:\\SUB\\GONE no longer exists; running in D:\\SUB");
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 3)), root + "/sub");
  EXPECT_EQ(tm.m().files().CurrentHostDirectory(), root + "/sub");
}

TEST(DosExecTest, KeysReachTheChildThroughTheBiosBuffer) {
  TestMachine tm(ShellConfig());
  // The keys are queued before the program starts, so they wait in the machine until the child
  // reads.
  tm.host.FeedText("abc");
  tm.host.FeedKeyWord(kEnterKey);
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    bios::SetCursor(m, ScreenPos(0, 0));
    RunLine(m, "read x; echo \"got $x\"");
  });
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 0)), "abc");  // the terminal's echo
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 1)), "got abc");
}

// Keys a child run for one line did not read outlive it: they come back in order, flagged as
// type-ahead, for the next reader, whether the child read some of them or none, and whatever
// mode it left its terminal in.
TEST(DosExecTest, KeysTheChildDidNotReadComeBackAsTypeAhead) {
  struct Case {
    const char* name;
    std::string line;
    std::string typed;
    std::string shown;  // on the screen after the line, beside the terminal's echo
    std::string back;
  };
  const std::vector<Case> cases = {
      {"a line read, the next one and a half left", "IFS= read -r a; echo \"got $a\"", "one\rtwo\rthr", "got one",
       "two\rthr"},
      {"nothing read while it waited for the line", "bash -c 'until read -t 0; do sleep 0.01; done'",
       "echo two\r", "echo two", "echo two\r"},
      {"left without canonical mode", "stty -icanon min 1; head -c 2 >/dev/null; echo read", "abcd\re", "read",
       "cd\re"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm(ShellConfig());
    tm.host.FeedText(c.typed);
    std::string screen;
    std::string keys;
    std::vector<bool> pasted;
    ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
      bios::SetCursor(m, ScreenPos(0, 0));
      RunLine(m, c.line);
      screen = testkit::ScreenText(m);
      for (size_t i = 0; i < c.back.size(); ++i) {
        for (int pass = 0; pass < 1000 && !bios::PeekKey(m); ++pass) m.FullSafePoint();
        pasted.push_back(m.keyboard_feed().HeadKeyPasted());
        keys += static_cast<char>(bios::ReadKey(m).word & 0xFF);
      }
    });
    ASSERT_TRUE(run.Finished());
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    EXPECT_EQ(tm.host.KeptTypeAhead(), c.back);
    EXPECT_EQ(keys, c.back);
    EXPECT_EQ(pasted, std::vector<bool>(c.back.size(), true));
    EXPECT_TRUE(NoChildLeft());
  }
}

// Keys reach the child exactly as typed, however many come in one read: an Esc and a shifted
// character behind it keep the Shift (vim's quick Esc :wq), and characters that code page 437
// lacks arrive as the user's own UTF-8, not as the glyph the PC shows for them.
TEST(DosExecTest, KeysReachTheChildExactlyAsTyped) {
  struct Case {
    const char* name;
    std::string typed;
    const char* received;  // od -An -tx1
  };
  const Case cases[] = {
      {.name = "esc then colon", .typed = "\x1b:wq", .received = "1b 3a 77 71"},
      {.name = "esc then capitals", .typed = "\x1b" "A!?", .received = "1b 41 21 3f"},
      {.name = "polish and euro", .typed = "\xc5\x81\xc3\xb3" "d\xc5\xba \xe2\x82\xac",
       .received = "c5 81 c3 b3 64 c5 ba 20 e2 82 ac"},
      {.name = "cjk and quotes", .typed = "\xe4\xb8\xad\xe2\x80\x9c",
       .received = "e4 b8 ad e2 80 9c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string out = dir.path() + "/received";
    size_t count = (std::string(c.received).size() + 1) / 3;
    TestMachine tm(ShellConfig());
    tm.host.FeedBytes(c.typed);  // all in one read
    ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
      RunLine(m, "stty raw -echo; head -c " + std::to_string(count) + " | od -An -tx1 > " + out);
    });
    ASSERT_TRUE(run.Finished());
    std::ifstream f(out);
    std::string received;
    std::getline(f, received);
    EXPECT_EQ(Trimmed(received.substr(received.find_first_not_of(' '))), c.received);
  }
}

// The keypad's Enter reaches a child that asked for application keypad codes as ESC O M,
// not as the main Enter; the shell itself still reads it as Enter.
TEST(DosExecTest, TheKeypadsEnterReachesTheChildAsItsOwnKey) {
  TempDir dir;
  const std::string raw = dir.File("raw");
  TestMachine tm(ShellConfig());
  bool typed = false;
  std::jthread typist([&] {
    typed = testkit::Eventually([&] { return fs::exists(raw); });  // its keypad mode is out, its terminal raw
    tm.host.FeedBytes("\x1bOM");  // the user's terminal is in application keypad mode
  });
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    bios::SetCursor(m, ScreenPos(0, 0));
    RunLine(m, "printf '\\033='; stty raw -echo; : > " + raw + "; head -c 3 | od -An -c");
  });
  typist.join();
  ASSERT_TRUE(typed) << "waited 5 s for the child to switch its terminal to raw";
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 0)), " 033   O   M");
}

TEST(DosExecTest, CtrlCAndCtrlBreakGoToTheChildsTerminal) {
  for (bool ctrl_break : {false, true}) {
    TempDir dir;
    const std::string running = dir.File("running");
    TestMachine tm(ShellConfig());
    uint8_t code = 0;
    bool ran = false;
    auto start = std::chrono::steady_clock::now();
    std::jthread typist([&] {
      // Once the child has become `sleep` itself, so that the ^C meets a program waiting in the
      // foreground, as a user's would.
      ran = testkit::Eventually([&] {
        return testkit::ProcessName(testkit::PidIn(running)) == "sleep";
      });
      if (ctrl_break) {
        KeyInput key;
        key.scan = 0x46;  // Scroll Lock, which is Break with Ctrl
        key.mods = kModCtrl;
        tm.host.FeedInput(key);
      } else {
        tm.host.FeedKeyWord(0x2E03);
      }
    });
    ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
      RunLine(m, "echo $$ > " + running + "; exec sleep 20");
      code = ReturnCode(m);
    });
    typist.join();
    ASSERT_TRUE(ran) << "waited 5 s for the child to become sleep";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(code, 128 + SIGINT) << (ctrl_break ? "Ctrl-Break" : "Ctrl-C");
    EXPECT_EQ(tm.m().memory().Read8(bda::kSegment, bda::kBreakFlag), 0) << "DOS sees no break afterwards";
  }
}

TEST(DosExecTest, TheChildIsFrozenWhileAHandlerWaitsForAKey) {
  TempDir dir;
  std::string counter = dir.File("count");
  TestMachine tm(ShellConfig());
  Machine& m = tm.m();
  FarPtr bios_tick = m.GetVector(0x1C);
  bool fired = false;
  size_t lines_at_wait = 0, lines_after_key = 0;
  m.SetVector(0x1C, m.RegisterHandler("test tick", [&](Machine& mm, Regs& r) {
    if (!fired && LineCount(counter) >= 3) {
      fired = true;
      mm.Out(kPicCommandPort, kPicEndOfInterrupt);
      lines_at_wait = LineCount(counter);
      bios::ReadKey(mm);
      lines_after_key = LineCount(counter);
    }
    mm.CallFar(bios_tick, r);
  }));
  const std::string pid_file = dir.File("pid");
  ProgramRun run(tm.host, m, [&](Machine& mm) {
    RunLine(mm, "echo $$ > " + pid_file + "; for i in $(seq 20); do echo x >> " + counter + "; sleep 0.02; done");
  });
  ASSERT_FALSE(run.Finished()) << "the handler waits for its key";
  const pid_t child = PidIn(pid_file);
  ASSERT_TRUE(testkit::ProcessGroupStops(child)) << "waited 5 s for the frozen child (" << child
                                            << ") and its process group to stand stopped; its state: " << testkit::ProcessState(child);
  const size_t frozen_at = LineCount(counter);
  tm.host.FeedKeyWord(kEnterKey);
  run.RunUntilIdle();
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(lines_after_key, lines_at_wait);
  EXPECT_EQ(lines_after_key, frozen_at) << "a frozen child does not run";
  EXPECT_EQ(LineCount(counter), 20u) << "thawed, the child ran to its end";
}

TEST(DosExecTest, EndingTheProgramFromAHandlerEndsTheChild) {
  TempDir dir;
  std::string pid_file = dir.File("pid");
  TestMachine tm(ShellConfig());
  Machine& m = tm.m();
  FarPtr bios_tick = m.GetVector(0x1C);
  m.SetVector(0x1C, m.RegisterHandler("test tick", [&](Machine& mm, Regs& r) {
    if (LineCount(pid_file) > 0) {  // as the pop-up's abort: a key, then the end
      mm.Out(kPicCommandPort, kPicEndOfInterrupt);
      bios::ReadKey(mm);
      dos::Terminate(mm, 7);
    }
    mm.CallFar(bios_tick, r);
  }));
  uint16_t error = 0xFFFF;
  uint8_t code = 0;
  int depth_after = -1, ticks_after = 0;
  auto start = std::chrono::steady_clock::now();
  ProgramRun run(tm.host, m, [&](Machine& mm) {
    error = RunLine(mm, "sleep 30 & echo $! > " + pid_file + "; sleep 30");
    code = ReturnCode(mm);
    // The machine goes on as before: back in the program, ticks reach the hooks again.
    depth_after = mm.InterruptDepth();
    const std::string ticked = dir.File("ticked");
    mm.SetVector(0x1C, mm.RegisterHandler("count", [&](Machine& m3, Regs& r) {
      if (++ticks_after == 3) dir.Write("ticked", "");
      m3.CallFar(bios_tick, r);
    }));
    // The child runs until three ticks have reached the hook (5 s at the most).
    RunLine(mm, "i=0; until [ -e " + ticked + " ] || [ $i -ge 500 ]; do sleep 0.01; i=$((i+1)); done");
  });
  ASSERT_FALSE(run.Finished()) << "the handler waits for its key, the child frozen";
  tm.host.FeedKeyWord(kEnterKey);
  run.RunUntilIdle();
  ASSERT_TRUE(run.Finished());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(depth_after, 0);
  EXPECT_GE(ticks_after, 3);
  EXPECT_TRUE(NoChildLeft());
  pid_t background = PidIn(pid_file);
  ASSERT_GT(background, 0);
  EXPECT_TRUE(ProcessEnds(background)) << "the whole process group ends";
}

TEST(DosExecTest, NothingOfAChildOutlivesIt) {
  TempDir dir;
  std::string pid_file = dir.File("pid");
  TempDir tmp;  // where the directory report goes
  const char* saved_tmpdir = getenv("TMPDIR");
  std::string saved = saved_tmpdir ? saved_tmpdir : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  int leaked = dup2(open("/dev/null", O_RDONLY), 47);  // a descriptor without close-on-exec
  ASSERT_EQ(leaked, 47);
  TestMachine tm(ShellConfig());
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    bios::SetCursor(m, ScreenPos(0, 0));
    // No pipe: the shell would hold its ends while ls looks.
    RunLine(m, "ls -m /proc/$$/fd; sleep 30 & echo $! > " + pid_file);
  });
  close(47);
  if (saved_tmpdir) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(Trimmed(RowCp437(tm.m(), 0)), "0, 1, 2");
  EXPECT_TRUE(NoChildLeft());
  EXPECT_TRUE(ProcessEnds(PidIn(pid_file))) << "left running in the background";
  EXPECT_TRUE(fs::is_empty(tmp.path())) << "the directory report is deleted";
}

TEST(DosExecTest, FailedStartsTable) {
  struct Case {
    const char* name;
    const char* program;
    uint8_t subfunction;
    uint16_t injected;
    uint16_t error;
  };
  // A missing last name and a missing directory give different errors. Something that exists but
  // cannot be run, such as a plain file or a directory, is reported as not found.
  const Case cases[] = {
      {"no such program", "C:\\BIN\\NO-SUCH", 0, 0, dos_error::kFileNotFound},
      {"no such directory", "C:\\NO-SUCH\\SH", 0, 0, dos_error::kPathNotFound},
      {"not a program", "C:\\ETC\\PASSWD", 0, 0, dos_error::kFileNotFound},
      {"a directory", "C:\\ETC", 0, 0, dos_error::kFileNotFound},
      {"injected failure", kShell, 0, dos_error::kInsufficientMemory, dos_error::kInsufficientMemory},
      {"other subfunction", kShell, 3, 0, dos_error::kInvalidFunction},
  };
  for (const Case& c : cases) {
    TestMachine tm(ShellConfig());
    // Zero injects nothing, so only the case that names an error has its start failed by the host.
    tm.host.Faults().exec_error = c.injected;
    uint16_t error = 0;
    ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
      std::vector<uint8_t> tail{0, '\r'};
      ExecParameterBlock block;
      block.command_tail = tail.data();
      // Calls INT 21h, AH=4Bh, directly, since the subfunction in AL has to vary and the error is
      // to be seen as a program sees it.
      Regs r = Regs::Ah(0x4B);
      r.set_al(c.subfunction);
      r.ptr = const_cast<char*>(c.program);
      r.ptr_es = &block;
      m.Int(0x21, r);
      // AX holds an error code only when carry is set, so a start that succeeded would show as 0
      // and fail its case.
      error = r.carry ? r.ax : 0;
    });
    EXPECT_EQ(error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace qel
