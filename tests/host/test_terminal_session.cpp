#include "host/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "host/key_decoder.h"

namespace qel {
namespace {

// A pseudo-terminal standing in for the user's terminal: the session gets the slave side,
// the test plays the terminal emulator on the master side.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    tcgetattr(slave_, &original_);
  }
  ~Pty() {
    close(slave_);
    close(master_);
  }
  int Slave() const { return slave_; }
  const termios& Original() const { return original_; }
  termios Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  std::string TakeOutput() {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) s.append(buf, n);
    return s;
  }
  void Type(const std::string& s) {
    ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void SetSize(int cols, int rows) {
    winsize ws{.ws_row = static_cast<unsigned short>(rows),
               .ws_col = static_cast<unsigned short>(cols), .ws_xpixel = 0, .ws_ypixel = 0};
    ioctl(master_, TIOCSWINSZ, &ws);
  }

 private:
  int master_ = -1, slave_ = -1;
  termios original_{};
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

TEST(TerminalSession, LeavesPipesAlone) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  {
    TerminalSession session(in[0], out[1]);
    EXPECT_FALSE(session.IsTerminal());
    KeyDecoder decoder;
    std::vector<KeyInput> keys;
    session.EnableKittyKeyboard(decoder, keys);
    EXPECT_FALSE(session.KittyActive());
    uint8_t buf[16];
    EXPECT_EQ(session.Read(buf, sizeof buf), 0u);
    ASSERT_EQ(write(in[1], "ab", 2), 2);
    EXPECT_EQ(session.Read(buf, sizeof buf), 2u);
    close(in[1]);
    EXPECT_EQ(session.Read(buf, sizeof buf), 0u);
    EXPECT_TRUE(session.InputEnded());
  }
  char c;
  EXPECT_EQ(read(out[0], &c, 1), -1);  // nothing was written to the output
  for (int fd : {in[0], out[0], out[1]}) close(fd);
}

TEST(TerminalSession, SetsUpAndRestoresTheTerminal) {
  Pty pty;
  pty.SetSize(100, 30);
  {
    TerminalSession session(pty.Slave(), pty.Slave());
    ASSERT_TRUE(session.IsTerminal());
    termios raw = pty.Modes();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(pty.TakeOutput(), "\x1b=\x1b[?7l\x1b[?1036s\x1b[?1036h\x1b[?2004h");

    // Where the cursor is: the answer is taken out of what the terminal sent, keys stay.
    pty.Type("a\x1b[12;5Rb");
    int cursor_row = -1, cursor_col = -1;
    std::vector<uint8_t> typed;
    ASSERT_TRUE(session.QueryCursor(&cursor_row, &cursor_col, &typed, 500));
    EXPECT_EQ(pty.TakeOutput(), "\x1bP$q q\x1b\\\x1b[6n");  // the cursor style, then where it is
    EXPECT_EQ(session.TerminalCursorStyle(), 0);  // no style answer: the terminal's default
    EXPECT_EQ(cursor_row, 11);
    EXPECT_EQ(cursor_col, 4);
    EXPECT_EQ(std::string(typed.begin(), typed.end()), "ab");

    // The terminal answers the kitty query; a key typed meanwhile is kept.
    pty.Type("\x1b[?0u\x1b[?62;22cq");
    KeyDecoder decoder;
    std::vector<KeyInput> keys;
    session.EnableKittyKeyboard(decoder, keys);
    EXPECT_TRUE(session.KittyActive());
    EXPECT_TRUE(decoder.KittyActive());
    EXPECT_EQ(pty.TakeOutput(), "\x1b[?u\x1b[c\x1b[>27u");

    EXPECT_FALSE(session.TakeResize());
    pty.SetSize(120, 40);
    raise(SIGWINCH);
    EXPECT_TRUE(session.TakeResize());
    EXPECT_FALSE(session.TakeResize());
    int cols = 0, rows = 0;
    session.Size(&cols, &rows);
    EXPECT_EQ(cols, 120);
    EXPECT_EQ(rows, 40);

    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].scan, 0x10);

    pty.Type("xy");
    uint8_t buf[8];
    EXPECT_EQ(session.Read(buf, sizeof buf), 2u);
  }
  EXPECT_TRUE(SameModes(pty.Modes(), pty.Original()));
  std::string restore = pty.TakeOutput();
  EXPECT_NE(restore.find("\x1b[<u"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(restore.find("\x1b[?1036r"), std::string::npos);  // Alt as it was
  EXPECT_NE(restore.find("\x1b[?2004l"), std::string::npos);  // no bracketed paste
  EXPECT_EQ(restore.find(" q"), std::string::npos);  // the cursor style was never changed
  EXPECT_EQ(restore.substr(restore.size() - 2), "\x1b>");

  Pty styled;
  {
    TerminalSession session(styled.Slave(), styled.Slave());
    session.RestoreCursorStyleAtEnd();
  }
  EXPECT_NE(styled.TakeOutput().find("\x1b[0 q"), std::string::npos);
}

// The style the terminal answers (xterm: ESC P 1 $ r Ps SP q ESC \) is the one put back at
// the end, so a steady cursor stays steady; an answer that names no style, or none, leaves
// the terminal's default (0).
TEST(TerminalSession, TheCursorStyleTheTerminalHadComesBack) {
  struct Case {
    const char* name;
    std::string answer;
    int style;
  };
  const Case cases[] = {
      {.name = "steady block", .answer = "\x1bP1$r2 q\x1b\\", .style = 2},
      {.name = "steady bar, keys around", .answer = "a\x1bP1$r6 q\x1b\\b", .style = 6},
      {.name = "an older xterm's flag", .answer = "\x1bP0$r4 q\x1b\\", .style = 4},
      {.name = "not understood", .answer = "\x1bP0$r\x1b\\", .style = 0},
      {.name = "no answer (tmux)", .answer = "", .style = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    {
      TerminalSession session(pty.Slave(), pty.Slave());
      pty.TakeOutput();
      pty.Type(c.answer + "\x1b[3;1R");
      int row = -1, col = -1;
      std::vector<uint8_t> typed;
      ASSERT_TRUE(session.QueryCursor(&row, &col, &typed, 500));
      EXPECT_EQ(session.TerminalCursorStyle(), c.style);
      std::string keys(typed.begin(), typed.end());
      EXPECT_EQ(keys, c.answer[0] == 'a' ? "ab" : "");
      pty.TakeOutput();
      session.RestoreCursorStyleAtEnd();
    }
    EXPECT_NE(pty.TakeOutput().find("\x1b[" + std::to_string(c.style) + " q"), std::string::npos);
  }
}

TEST(TerminalSession, WithoutKittyAnswerStaysLegacy) {
  Pty pty;
  TerminalSession session(pty.Slave(), pty.Slave());
  pty.TakeOutput();
  pty.Type("\x1b[?62c");
  KeyDecoder decoder;
  std::vector<KeyInput> keys;
  session.EnableKittyKeyboard(decoder, keys);
  EXPECT_FALSE(session.KittyActive());
  EXPECT_EQ(pty.TakeOutput(), "\x1b[?u\x1b[c");
}

// kill -TSTP: the terminal is given back as at the end (modes, kitty flags popped) and the
// process stops; continued, the session takes the terminal again with the modes and flags.
TEST(TerminalSession, AStopGivesTheTerminalBackAndContinuingTakesItAgain) {
  Pty pty;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalSession session(pty.Slave(), pty.Slave());
    pty.Type("\x1b[?1u\x1b[?62c");
    KeyDecoder decoder;
    std::vector<KeyInput> keys;
    session.EnableKittyKeyboard(decoder, keys);
    if (!session.KittyActive()) _exit(3);
    raise(SIGTSTP);
    if (!session.TakeStopRequest()) _exit(4);
    session.Suspend();  // stops here until continued
    termios now{};
    tcgetattr(pty.Slave(), &now);
    _exit((now.c_lflag & (ICANON | ECHO)) ? 5 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_TRUE(SameModes(pty.Modes(), pty.Original()));
  std::string given_back = pty.TakeOutput();
  EXPECT_NE(given_back.find("\x1b[<u"), std::string::npos);
  EXPECT_NE(given_back.rfind("\x1b[?25h\x1b[?7h\x1b[?1036r\x1b>"), std::string::npos);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(pty.TakeOutput(), "\x1b=\x1b[?7l\x1b[?1036s\x1b[?1036h\x1b[?2004h\x1b[>27u");
}

// A crash ends the program at once; a terminating signal ends it at its next look at the
// terminal (after its cleaning up), or after a few seconds when it never looks.
TEST(TerminalSession, FatalSignalsRestoreTheTerminalAndStillEndTheProgram) {
  enum class Then { kNothing, kLooks, kNeverLooks };
  struct Case {
    int sig;
    Then then;
  };
  const Case cases[] = {{SIGSEGV, Then::kNothing}, {SIGABRT, Then::kNothing}, {SIGTERM, Then::kLooks},
                        {SIGHUP, Then::kLooks},    {SIGINT, Then::kLooks},    {SIGTERM, Then::kNeverLooks}};
  for (const Case& c : cases) {
    const int sig = c.sig;
    Pty pty;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      TerminalSession session(pty.Slave(), pty.Slave());
      if (!session.IsTerminal()) _exit(3);
      raise(sig);
      if (c.then == Then::kNeverLooks) {
        for (;;) pause();
      }
      if (TerminalSession::EndingSignal() != sig) _exit(5);
      session.Restore();
      TerminalSession::EndAsTheSignalSays();
      _exit(4);  // not reached: the signal ends the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(SameModes(pty.Modes(), pty.Original())) << strsignal(sig);
    std::string out = pty.TakeOutput();
    EXPECT_NE(out.find("\x1b[?7h\x1b[?1036r\x1b>"), std::string::npos) << strsignal(sig);
  }
}

}  // namespace
}  // namespace qel
