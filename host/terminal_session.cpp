#include "host/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/key_decoder.h"
#include "platform/types.h"

namespace qel {
namespace {

// Application keypad, no automatic wrap at the right margin, and Alt sending an Escape
// prefix in xterm (its mode 1036, saved first and put back at the end; the kitty protocol,
// where offered, reports Alt by itself). The programs draw on the terminal's own screen, not
// the alternate one: what a program leaves there stays when it ends, as it stays on a PC's
// screen, and the prompt follows its last output. Bracketed paste (mode 2004) marks pasted
// text, which the line editor takes whole.
constexpr std::string_view kSetup = "\x1b=\x1b[?7l\x1b[?1036s\x1b[?1036h\x1b[?2004h";
constexpr std::string_view kCursorQuery = "\x1b[6n";
// The cursor style the user's terminal shows (DECRQSS for DECSCUSR), asked just before the
// cursor position, so its answer (ESC P 1 $ r Ps SP q ESC \\) comes before that one, or not
// at all (tmux, many others).
constexpr std::string_view kCursorStyleQuery = "\x1bP$q q\x1b\\";
constexpr std::string_view kKittyQuery = "\x1b[?u\x1b[c";  // flags, then device attributes
// Everything the session or the renderer may have changed, undone; the first form also pops
// the kitty flags. Written from signal handlers, so it is fixed text.
constexpr std::string_view kRestoreTexts[] = {
    "\x1b[?2026l\x1b[<u\x1b[0m\x1b[?2004l\x1b[?25h\x1b[?7h\x1b[?1036r\x1b>",
    "\x1b[?2026l\x1b[0m\x1b[?2004l\x1b[?25h\x1b[?7h\x1b[?1036r\x1b>",
};
// The terminal's own cursor style, sent only when a program changed it: the style the
// terminal said it had at the start, else style 0, the terminal's default.
constexpr size_t kMaxStyleText = 16;
constexpr int kRestoreWithKitty = 0, kRestorePlain = 1;

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};
constexpr size_t kAltStackSize = 64 * 1024;
// A program asked to end by a signal ends at its next look at the terminal, which cleans up
// behind it (its child, the child's files); should that not happen in this time, the
// process ends as the signal would have ended it.
constexpr unsigned kForcedEndSeconds = 3;

// The terminal state the signal handlers restore. One session owns it at a time.
struct Saved {
  std::atomic<bool> needs_restore{false};
  std::atomic<int> restore_text{kRestorePlain};
  std::atomic<bool> restore_cursor_style{false};
  char cursor_style_text[kMaxStyleText] = "\x1b[0 q";  // written before the handlers read it
  std::atomic<size_t> cursor_style_length{4};
  int in_fd = -1;
  int out_fd = -1;
  termios modes{};
  std::atomic<int> resize_write_fd{-1};
  struct sigaction old_actions[std::size(kTerminatingSignals) + std::size(kCrashSignals) + std::size(kJobSignals)];
  std::atomic<int> ending_signal{0};       // a terminating signal came; the program ends
  std::atomic<bool> stop_requested{false};
  std::atomic<bool> continued{false};
  struct sigaction old_winch{};
  void* alt_stack = nullptr;
  bool atexit_registered = false;
  const TerminalSession* owner = nullptr;
};
Saved g_saved;

// Async-signal-safe: write() and tcsetattr() only.
void WriteNow(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(g_saved.out_fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
}

void RestoreTerminalNow() {
  if (!g_saved.needs_restore.exchange(false)) return;
  WriteNow(kRestoreTexts[g_saved.restore_text.load()]);
  if (g_saved.restore_cursor_style.load()) {
    WriteNow(std::string_view(g_saved.cursor_style_text, g_saved.cursor_style_length.load()));
  }
  tcsetattr(g_saved.in_fd, TCSANOW, &g_saved.modes);
}

void SetDefaultAction(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
}

// Wakes a wait on the session's pipe.
void Wake() {
  int fd = g_saved.resize_write_fd.load();
  char byte = 1;
  if (fd >= 0) (void)!write(fd, &byte, 1);
}

// A crash: the terminal is put back at once and the signal takes its course.
void OnCrashSignal(int sig) {
  int saved_errno = errno;
  RestoreTerminalNow();
  SetDefaultAction(sig);
  raise(sig);  // delivered with the default action once this handler returns
  errno = saved_errno;
}

// The program did not end in time after a terminating signal: the signal ends it now.
void OnForcedEnd(int) { OnCrashSignal(g_saved.ending_signal.load()); }

// SIGTERM, SIGHUP and the like: the program is told, and ends at its next look at the
// terminal; a second one, or the time running out, ends the process at once.
void OnEndingSignal(int sig) {
  int saved_errno = errno;
  int expected = 0;
  if (!g_saved.ending_signal.compare_exchange_strong(expected, sig)) {
    OnCrashSignal(sig);
  } else {
    struct sigaction act {};
    act.sa_handler = OnForcedEnd;
    sigemptyset(&act.sa_mask);
    sigaction(SIGALRM, &act, nullptr);
    alarm(kForcedEndSeconds);
    Wake();
  }
  errno = saved_errno;
}

void OnJobSignal(int sig) {
  int saved_errno = errno;
  (sig == SIGTSTP ? g_saved.stop_requested : g_saved.continued).store(true);
  Wake();
  errno = saved_errno;
}

void OnResize(int) {
  int saved_errno = errno;
  Wake();
  errno = saved_errno;
}

void AtExit() { RestoreTerminalNow(); }

void InstallHandlers() {
  stack_t old_stack{};
  if (sigaltstack(nullptr, &old_stack) == 0 && (old_stack.ss_flags & SS_DISABLE)) {
    // A stack for the crash handler, so a stack overflow still restores the terminal.
    g_saved.alt_stack = std::malloc(kAltStackSize);
    stack_t stack{.ss_sp = g_saved.alt_stack, .ss_flags = 0, .ss_size = kAltStackSize};
    if (g_saved.alt_stack && sigaltstack(&stack, nullptr) != 0) {
      std::free(g_saved.alt_stack);
      g_saved.alt_stack = nullptr;
    }
  }
  struct sigaction act {};
  act.sa_handler = OnEndingSignal;
  sigemptyset(&act.sa_mask);
  size_t slot = 0;
  for (int sig : kTerminatingSignals) sigaction(sig, &act, &g_saved.old_actions[slot++]);
  act.sa_handler = OnCrashSignal;
  act.sa_flags = SA_ONSTACK;
  for (int sig : kCrashSignals) sigaction(sig, &act, &g_saved.old_actions[slot++]);
  act.sa_handler = OnJobSignal;
  act.sa_flags = SA_RESTART;
  for (int sig : kJobSignals) sigaction(sig, &act, &g_saved.old_actions[slot++]);
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  winch.sa_flags = SA_RESTART;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &g_saved.old_winch);
  if (!g_saved.atexit_registered) g_saved.atexit_registered = std::atexit(AtExit) == 0;
}

void UninstallHandlers() {
  size_t slot = 0;
  for (int sig : kTerminatingSignals) sigaction(sig, &g_saved.old_actions[slot++], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &g_saved.old_actions[slot++], nullptr);
  for (int sig : kJobSignals) sigaction(sig, &g_saved.old_actions[slot++], nullptr);
  sigaction(SIGWINCH, &g_saved.old_winch, nullptr);
  if (g_saved.alt_stack) {
    stack_t off{.ss_sp = nullptr, .ss_flags = SS_DISABLE, .ss_size = 0};
    sigaltstack(&off, nullptr);
    std::free(g_saved.alt_stack);
    g_saved.alt_stack = nullptr;
  }
}

termios RawModes(termios modes) {
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_oflag &= ~OPOST;
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

}  // namespace

TerminalSession::TerminalSession(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  if (pipe2(resize_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) resize_pipe_[0] = resize_pipe_[1] = -1;
  if (!isatty(in_fd) || !isatty(out_fd) || g_saved.owner != nullptr) return;
  if (tcgetattr(in_fd, &g_saved.modes) != 0) return;
  TakeOutput(in_fd, out_fd);
  owns_terminal_ = true;
  InstallHandlers();
  termios raw = RawModes(g_saved.modes);
  tcsetattr(in_fd, TCSANOW, &raw);
  WriteAll(kSetup.data(), kSetup.size());
}

void TerminalSession::TakeOutput(int in_fd, int out_fd) {
  g_saved.owner = this;
  g_saved.in_fd = in_fd;
  g_saved.out_fd = out_fd;
  g_saved.resize_write_fd.store(resize_pipe_[1]);
  g_saved.restore_text.store(kRestorePlain);
  g_saved.restore_cursor_style.store(false);
  SetTerminalCursorStyle(0);
  g_saved.ending_signal.store(0);
  g_saved.stop_requested.store(false);
  g_saved.continued.store(false);
  g_saved.needs_restore.store(true);
}

int TerminalSession::EndingSignal() { return g_saved.ending_signal.load(); }

void TerminalSession::EndAsTheSignalSays() {
  int sig = g_saved.ending_signal.load();
  if (sig == 0) return;
  alarm(0);
  SetDefaultAction(sig);
  raise(sig);
}

bool TerminalSession::TakeStopRequest() { return owns_terminal_ && g_saved.stop_requested.exchange(false); }

bool TerminalSession::TakeContinued() { return owns_terminal_ && g_saved.continued.exchange(false); }

void TerminalSession::Suspend() {
  if (!owns_terminal_) return;
  RestoreTerminalNow();
  kill(getpid(), SIGSTOP);
  // Here again after SIGCONT.
  Resume();
}

void TerminalSession::Resume() {
  g_saved.continued.store(false);
  if (!owns_terminal_) return;
  // The modes to give back next time are the terminal's as it is handed back now.
  if (!g_saved.needs_restore.load()) {
    tcgetattr(in_fd_, &g_saved.modes);
    g_saved.restore_text.store(kitty_active_ ? kRestoreWithKitty : kRestorePlain);
    g_saved.needs_restore.store(true);
  }
  termios raw = RawModes(g_saved.modes);
  tcsetattr(in_fd_, TCSANOW, &raw);
  WriteAll(kSetup.data(), kSetup.size());
  if (kitty_active_) {
    std::string push = "\x1b[>" + std::to_string(kKittyFlags) + "u";
    WriteAll(push.data(), push.size());
  }
}

TerminalSession::~TerminalSession() {
  Restore();
  for (int fd : resize_pipe_) {
    if (fd >= 0) close(fd);
  }
}

void TerminalSession::Restore() {
  if (!owns_terminal_) return;
  RestoreTerminalNow();
  UninstallHandlers();
  g_saved.resize_write_fd.store(-1);
  g_saved.owner = nullptr;
  owns_terminal_ = false;
  kitty_active_ = false;
}

bool TerminalSession::TakeResize() {
  bool resized = false;
  char drain[64];
  while (resize_pipe_[0] >= 0 && read(resize_pipe_[0], drain, sizeof drain) > 0) resized = true;
  return resized;
}

void TerminalSession::Size(int* cols, int* rows) const {
  winsize ws{};
  if ((ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 || ioctl(in_fd_, TIOCGWINSZ, &ws) == 0) &&
      ws.ws_col > 0 && ws.ws_row > 0) {
    *cols = ws.ws_col;
    *rows = ws.ws_row;
  } else {
    *cols = kScreenCols;
    *rows = kScreenRows;
  }
}

size_t TerminalSession::Read(uint8_t* buf, size_t n) {
  if (n == 0 || input_ended_) return 0;
  pollfd p{.fd = in_fd_, .events = POLLIN, .revents = 0};
  if (poll(&p, 1, 0) <= 0) return 0;
  if (p.revents & POLLIN) {
    ssize_t got = read(in_fd_, buf, n);
    if (got > 0) return static_cast<size_t>(got);
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) input_ended_ = true;
    return 0;
  }
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) input_ended_ = true;
  return 0;
}

void TerminalSession::EnableKittyKeyboard(KeyDecoder& decoder, std::vector<KeyInput>& early_keys,
                                          int timeout_ms) {
  if (!owns_terminal_) return;
  decoder.AwaitQueryAnswers();
  WriteAll(kKittyQuery.data(), kKittyQuery.size());
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t buf[256];
  while (!decoder.DeviceAttributesSeen() && !input_ended_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{.fd = in_fd_, .events = POLLIN, .revents = 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    decoder.Feed(buf, Read(buf, sizeof buf), early_keys);
  }
  ActivateKittyIfOffered(decoder);
}

void TerminalSession::RestoreCursorStyleAtEnd() { g_saved.restore_cursor_style.store(true); }

void TerminalSession::SetTerminalCursorStyle(int style) {
  terminal_cursor_style_ = style;
  std::string text = "\x1b[" + std::to_string(style) + " q";
  g_saved.cursor_style_length.store(0);
  std::memcpy(g_saved.cursor_style_text, text.data(), text.size());
  g_saved.cursor_style_length.store(text.size());
}

std::optional<int> TakeCursorStyleAnswer(std::vector<uint8_t>& in) {
  constexpr std::string_view kStart = "\x1bP", kEnd = "\x1b\\";
  std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
  size_t at = text.find(kStart);
  // Only the answer to our query: a flag digit, then "$r" (older xterms swapped the flag's
  // meanings, so the setting's text decides).
  if (at == std::string_view::npos || text.size() < at + 5 || text.substr(at + 3, 2) != "$r") return std::nullopt;
  size_t end = text.find(kEnd, at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view setting = text.substr(at + 5, end - at - 5);
  std::optional<int> style;
  constexpr int kLastStyle = 6;  // DECSCUSR: 0-6 (blinking and steady block, underline, bar)
  if (setting.size() == 3 && setting[0] >= '0' && setting[0] <= '0' + kLastStyle && setting.substr(1) == " q") {
    style = setting[0] - '0';
  }
  in.erase(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(end + kEnd.size()));
  return style.has_value() ? style : std::optional<int>(kUnknownCursorStyle);
}

bool TerminalSession::QueryCursor(int* row, int* col, std::vector<uint8_t>* other_input, int timeout_ms) {
  if (!owns_terminal_) return false;
  WriteAll(kCursorStyleQuery.data(), kCursorStyleQuery.size());
  return QueryCursorPosition(row, col, other_input, timeout_ms);
}

bool TerminalSession::QueryCursorPosition(int* row, int* col, std::vector<uint8_t>* other_input, int timeout_ms) {
  if (!owns_terminal_) return false;
  WriteAll(kCursorQuery.data(), kCursorQuery.size());
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<uint8_t>& in = *other_input;
  while (!input_ended_) {
    if (std::optional<int> style = TakeCursorStyleAnswer(in); style && *style != kUnknownCursorStyle) {
      SetTerminalCursorStyle(*style);
    }
    // The answer is ESC [ row ; column R; whatever else came is kept for the key decoder.
    for (size_t at = 0; at + 1 < in.size(); ++at) {
      if (in[at] != 0x1b || in[at + 1] != '[') continue;
      size_t i = at + 2;
      int r = 0, c = 0, fields = 0;
      bool digits = false;
      for (; i < in.size() && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';'); ++i) {
        if (in[i] == ';') {
          ++fields;
        } else {
          (fields == 0 ? r : c) = (fields == 0 ? r : c) * 10 + (in[i] - '0');
          digits = true;
        }
      }
      if (i == in.size()) break;  // not complete yet
      if (in[i] == 'R' && fields == 1 && digits && r >= 1 && c >= 1) {
        *row = r - 1;
        *col = c - 1;
        in.erase(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return true;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{.fd = in_fd_, .events = POLLIN, .revents = 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    uint8_t buf[256];
    size_t got = Read(buf, sizeof buf);
    in.insert(in.end(), buf, buf + got);
  }
  return false;
}

void TerminalSession::QueryKittyKeyboard(KeyDecoder& decoder) {
  if (!owns_terminal_) return;
  decoder.AwaitQueryAnswers();
  WriteAll(kKittyQuery.data(), kKittyQuery.size());
}

void TerminalSession::ActivateKittyIfOffered(KeyDecoder& decoder) {
  if (!owns_terminal_ || kitty_active_ || !decoder.KittySupported()) return;
  g_saved.restore_text.store(kRestoreWithKitty);  // before the push, so a signal pops it
  std::string push = "\x1b[>" + std::to_string(kKittyFlags) + "u";
  WriteAll(push.data(), push.size());
  decoder.SetKittyActive(true);
  kitty_active_ = true;
}

void TerminalSession::WriteAll(const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(out_fd_, data + done, n - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (!(w < 0 && errno == EINTR)) {
      return;
    }
  }
}

}  // namespace qel
