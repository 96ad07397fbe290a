// Keys typed ahead while a command runs, at the prompt: the editor takes the next line, and what
// follows it is that command's input, as on a terminal, whatever the interpreter (bash kept for
// the session, /bin/sh run per line, a DOS interpreter run per line); a bracketed paste keeps
// its rest for the prompts after it. Nothing typed is lost, run twice, reordered or echoed twice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/dos_exec.h"
#include "platform/machine.h"
#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {
namespace {

constexpr uint16_t kCtrlD = 0x2004;
constexpr int kWaitRounds = 500;  // of 20 ms real time each: 10 s for real interpreters to run

// These run real interpreters in pseudo-terminals: what is under test is how their terminal
// takes the keys.
ShellOptions RealChildren(ShellOptions o) {
  o.real_children = true;
  return o;
}

ShellOptions WithBash(const testkit::TempDir& home) {
  ShellOptions o = RealChildren(Shipped());
  o.environment = {"COMSPEC=C:\\BIN\\BASH", "PATH=/usr/bin:/bin", "HOME=" + home.path()};
  return o;
}

std::vector<std::string> Rows(ShellRun& s) {
  std::vector<std::string> rows;
  for (int row = 0; row < kScreenRows - 1; ++row) rows.push_back(s.Row(row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// Runs the shell on until its screen, from row 1 on, ends with `rows` ("$" stands for the
// prompt) and no command runs; fails saying what it waited for.
void WaitForRows(ShellRun& s, std::vector<std::string> rows) {
  for (std::string& row : rows) {
    if (row.starts_with("$")) row = s.PromptText() + row.substr(1);
  }
  std::vector<std::string> shown;
  for (int round = 0; round < kWaitRounds; ++round) {
    usleep(20'000);
    s.run().Advance(100'000'000);
    shown = Rows(s);
    if (!s.m().exec().ChildRunning() && shown.size() == rows.size() + 1 &&
        std::equal(rows.begin(), rows.end(), shown.begin() + 1)) {
      return;
    }
  }
  ADD_FAILURE() << "waited 10 s for the rows\n"
                << Joined(rows) << "the screen shows" << (s.m().exec().ChildRunning() ? ", a command still running" : "")
                << "\n" << Joined(shown);
}

struct Interpreter {
  const char* name;
  bool bash;
  bool dos;
};
constexpr Interpreter kInterpreters[] = {
    {.name = "bash kept for the session", .bash = true, .dos = false},
    {.name = "/bin/sh per line", .bash = false, .dos = false},
    {.name = "a DOS interpreter per line", .bash = false, .dos = true},
};

ShellOptions OptionsFor(const Interpreter& in, const testkit::TempDir& home) {
  if (in.bash) return WithBash(home);
  return RealChildren(in.dos ? WithDosInterpreter() : Shipped());
}

// Typed at once behind `sleep 0.3`: the terminal echoes the keys once as they reach it, the
// next prompt runs the next line, and the keys behind that line are its command's input, not
// shown again; what it leaves unread comes back at the prompt after it.
TEST(TypeAhead, BeyondTheNextLineIsThatCommandsInput) {
  struct Case {
    const char* name;
    std::string typed;
    bool ctrl_d;  // behind the text
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {.name = "cat reads the line behind it and its end of file",
       .typed = "sleep 0.3\rcat\rhello\r",
       .ctrl_d = true,
       .rows = {"$sleep 0.3", "cat", "hello", "$cat", "hello", "$"}},
      {.name = "three lines run in turn",
       .typed = "sleep 0.3\recho two\recho three\recho four\r",
       .ctrl_d = false,
       .rows = {"$sleep 0.3", "echo two", "echo three", "echo four", "$echo two", "two", "$echo three", "three",
                "$echo four", "four", "$"}},
      {.name = "a line read, the rest run",
       .typed = "sleep 0.3\rread x; echo got-$x\rabc\recho after\r",
       .ctrl_d = false,
       .rows = {"$sleep 0.3", "read x; echo got-$x", "abc", "echo after", "$read x; echo got-$x", "got-abc",
                "$echo after", "after", "$"}},
  };
  for (const Interpreter& in : kInterpreters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(in.name) + ": " + c.name);
      testkit::TempDir home;
      ShellRun s(OptionsFor(in, home));
      s.ToPrompt();
      s.host().FeedText(c.typed);
      if (c.ctrl_d) s.host().FeedKeyWord(kCtrlD);
      WaitForRows(s, c.rows);
    }
  }
}

// The characters the PC lacks reach the command behind the line exactly as typed.
TEST(TypeAhead, ReachesTheCommandExactly) {
  testkit::TempDir home;
  ShellRun s(WithBash(home));
  s.ToPrompt();
  s.host().FeedBytes("sleep 0.3\rcat > out\r\xC5\x81\xC3\xB3\x64\xC5\xBA \xE2\x82\xAC\r\x04");
  WaitForRows(s, {"$sleep 0.3", "cat > out", "L\xC3\xB3" "dz E", "$cat > out", "$"});
  EXPECT_EQ(s.dir().Read("out"), "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE2\x82\xAC\n");
}

// A pasted block keeps its lines for the prompts after its first, whatever that line's
// command reads: `read` gets the line typed behind the paste, and the pasted line behind it
// runs at the next prompt; the rest of the paste comes before keys typed while it ran.
TEST(TypeAhead, APasteKeepsItsRestForTheNextPrompts) {
  for (const Interpreter& in : kInterpreters) {
    SCOPED_TRACE(in.name);
    testkit::TempDir home;
    ShellRun s(OptionsFor(in, home));
    s.ToPrompt();
    s.host().FeedBytes("\x1b[200~read x; echo got-$x\recho pasted\r\x1b[201~typed\r");
    WaitForRows(s, {"$read x; echo got-$x", "typed", "got-typed", "$echo pasted", "pasted", "$"});
  }
  testkit::TempDir home;
  ShellRun s(WithBash(home));
  s.ToPrompt();
  s.host().FeedBytes("\x1b[200~sleep 0.3\recho pasted\r\x1b[201~echo typed\r");
  WaitForRows(s, {"$sleep 0.3", "echo typed", "$echo pasted", "pasted", "$echo typed", "typed", "$"});
}

// A Ctrl-C typed ahead (kept as a key by a command that had its terminal's interrupt
// character off) interrupts the command it comes behind, as it would on its terminal, for an
// interpreter run per line. (With bash kept for the session the key goes to the terminal once
// bash has the line, or a little later for a line of its own builtins; on a busy machine bash
// may not yet be running it then, and takes the interrupt for the line before, as it would on
// a terminal: that case is left out, since it would hang on such a machine.)
TEST(TypeAhead, ACtrlCInterruptsTheCommandItComesBehind) {
  for (const Interpreter& in : kInterpreters) {
    if (in.bash) continue;
    SCOPED_TRACE(in.name);
    testkit::TempDir home;
    ShellRun s(OptionsFor(in, home));
    // Run by exec: a shell that forked it could be caught with the interrupt ignored in the
    // moment between its fork and the program's start, on a terminal as here.
    const std::string line = "exec sleep 30";
    // Takes the interrupt character off, says so, and waits until both lines typed behind it,
    // the command and the Ctrl-C with its Return, are whole on its terminal (a terminal in lines
    // counts only whole lines as waiting), so the Ctrl-C is a character there, never a signal.
    const std::string typed_ahead = std::to_string(line.size() + 3);
    s.dir().Write("hold",
                  "import fcntl, struct, termios, time\n"
                  "modes = termios.tcgetattr(0)\n"
                  "quiet = list(modes)\n"
                  "quiet[3] &= ~termios.ISIG\n"
                  "termios.tcsetattr(0, termios.TCSANOW, quiet)\n"
                  "open('ready', 'w').close()\n"
                  "for _ in range(1000):\n"
                  "    if struct.unpack('i', fcntl.ioctl(0, termios.FIONREAD, b'\\0' * 4))[0] >= " +
                      typed_ahead + ": break\n"
                  "    time.sleep(0.01)\n"
                  "termios.tcsetattr(0, termios.TCSANOW, modes)\n");
    s.ToPrompt();
    std::jthread typist([&] {  // joined however the test leaves
      for (int i = 0; i < kWaitRounds && access(s.dir().File("ready").c_str(), F_OK) != 0; ++i) usleep(20'000);
      s.host().FeedText(line + "\r");
      s.host().FeedKeyWord(kCtrlC);
      s.host().FeedText("\r");
    });
    s.host().FeedText("python3 hold\r");
    WaitForRows(s, {"$python3 hold", line, "^C", "$" + line, "^C", "$"});
  }
}

}  // namespace
}  // namespace qel::shelltest
