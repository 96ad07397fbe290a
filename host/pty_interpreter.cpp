// One bash for the whole session, interactive, on a pseudo-terminal of its own.
//
// Its standard input is a pipe from the layer, not the terminal: it reads each line there,
// sent as `__qel_at DIR; eval 'LINE' 0<&7 7<&- 9>&-`, so the line's commands read the terminal
// (descriptor 7 is the slave) and see neither channel, and keys typed meanwhile stay in the
// terminal's queue. After every line bash runs PROMPT_COMMAND, which writes the line's status
// and the directory, each ended by a NUL, to descriptor 9, a pipe back to the layer: that is
// the line's end. It first writes a mark onto the terminal (OSC 133 D, the "command end" of
// semantic prompts, carrying a token of this session), which the layer takes out of the
// output: what came before it is the line's, so none of the line's output is taken for a
// background job's even though the terminal delivers it a moment after the report. A line interrupted by SIGINT is abandoned by bash and reported the same way
// (status 130). Being interactive, bash reads the user's ~/.bashrc (the layer's start-up file
// sources it, as bash would), runs jobs in process groups of their own with the terminal's
// job control (a background job that reads the terminal is stopped by SIGTTIN), sends them
// SIGHUP when it is hung up, and, fed from a pipe with history off, records no history.
#include "host/pty_interpreter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/pty_parts.h"
#include "platform/dos_kernel.h"

namespace qel {
namespace {

using pty::UniqueFd;

constexpr int kTerminalFd = 7;           // the slave, for the lines' commands
constexpr int kReportFd = 9;             // the end reports
constexpr int kHighFd = 20;              // the layer's pipe ends move above what the child places
constexpr int kStartupWaitMs = 5000;     // a start-up file that has not handed back by then failed
constexpr int kInterruptGraceMs = 2000;  // SIGINT, then SIGKILL
constexpr int kAfterKillWaitMs = 300;
constexpr int kHangupGraceMs = 2000;     // bash passes the hang-up on to its jobs and ends; a busy
                                         // machine may take long to let it
constexpr size_t kChunk = 4096;
constexpr uint64_t kMarkWaitNs = 200'000'000;  // a report's mark comes within this or not at all
constexpr uint64_t kBuiltinLineNs = 100'000'000;  // a line that starts no job gets keys after this

// The layer's start-up file for bash; `%STARTUP%` stands where the user's files are read.
constexpr std::string_view kBashStartup = R"(%STARTUP%
__qel_status=0
__qel_end() {
  __qel_status=$?
  builtin printf '\033]133;D;%s\007' %TOKEN% >&7
  builtin printf '%s\0%s\0' "$__qel_status" "$PWD" >&9
  return $__qel_status
}
__qel_at() { [ "$PWD" = "$1" ] || builtin cd -- "$1"; return $__qel_status; }
PROMPT_COMMAND=__qel_end
readonly PROMPT_COMMAND
readonly -f __qel_end __qel_at
PS1= PS2= PS0=
unset HISTFILE
set +o history
)";
constexpr std::string_view kUserStartup = "[ -r /etc/bash.bashrc ] && . /etc/bash.bashrc\n[ -r ~/.bashrc ] && . ~/.bashrc";

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Quoted(std::string_view text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The start-up file in a private temporary file; "" when none can be made.
std::string WriteStartupFile(bool startup_file, const std::string& token) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-rc-XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return "";
  std::string text(kBashStartup);
  text.replace(text.find("%STARTUP%"), 9, startup_file ? kUserStartup : "");
  text.replace(text.find("%TOKEN%"), 7, token);
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!ok) {
    unlink(path.c_str());
    return "";
  }
  return path;
}

// A token no output of the user's is likely to hold.
std::string SessionToken() {
  std::random_device random;
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", random(), random());
  return text;
}

int MoveHigh(int fd) {
  int high = fcntl(fd, F_DUPFD_CLOEXEC, kHighFd);
  close(fd);
  return high;
}

int PollMs(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int ready;
  while ((ready = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return ready > 0 ? p.revents : 0;
}

class PtyInterpreter final : public HostInterpreter {
 public:
  PtyInterpreter(pid_t pid, UniqueFd master, UniqueFd slave, UniqueFd lines, UniqueFd reports, UniqueFd pidfd,
                 const std::string& token)
      : marker_("\x1b]133;D;" + token + "\x07"),
        pid_(pid),
        master_(std::move(master)),
        slave_(std::move(slave)),
        lines_(std::move(lines)),
        reports_(std::move(reports)),
        pidfd_(std::move(pidfd)),
        waitset_(pty::WaitSet({master_.get(), reports_.get(), pidfd_.get()})) {}

  // The session ends as a terminal's does: the interpreter is hung up and hangs up its jobs
  // (those started with nohup live on), then the terminal closes. Jobs it had no time to
  // reach (a busy machine) get the hang-up from here, as the terminal's closing gives it.
  ~PtyInterpreter() override {
    Thaw();
    if (!reaped_) {
      kill(pid_, SIGHUP);
      kill(pid_, SIGCONT);
      lines_.Reset();
      WaitEnd(kHangupGraceMs);
      if (!Gone()) kill(pid_, SIGKILL);
      Reap();
    }
    for (pid_t job : pty::SignalSession(pid_, SIGHUP)) kill(job, SIGCONT);
  }

  // A start that failed: nothing it started lives on.
  void Abandon() {
    Thaw();
    pty::SignalSession(pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap();
  }

  // Waits for the first report, which the start-up file's PROMPT_COMMAND gives once the user's
  // files have been read; output meanwhile is kept for the first line.
  bool AwaitReady() {
    LineEnd end;
    running_ = true;
    for (int waited = 0; waited < kStartupWaitMs; waited += 10) {
      Drain();
      if (LineEnded(&end)) return !end.interpreter_ended;
      PollMs(waitset_.get(), POLLIN, 10);
    }
    return false;
  }

  int OutputFd() const override { return waitset_.get(); }

  size_t ReadOutput(uint8_t* buf, size_t n) override {
    Drain();
    // The start of a mark that may be completed by the next read is kept back meanwhile.
    size_t ready = held_.size();
    if (!marker_seen_) {
      for (size_t k = std::min(held_.size(), marker_.size() - 1); k > 0; --k) {
        if (held_.compare(held_.size() - k, k, marker_, 0, k) == 0) {
          ready = held_.size() - k;
          break;
        }
      }
    }
    size_t k = std::min(n, ready);
    std::copy_n(held_.begin(), k, buf);
    held_.erase(0, k);
    return k;
  }

  bool OutputWaiting() override {
    Drain();
    return !held_.empty();
  }

  void WriteInput(const uint8_t* data, size_t n) override {
    pty::WriteAll(master_.get(), {reinterpret_cast<const char*>(data), n});
  }

  // Sent before the line, while nothing reads the terminal.
  void QueueTypedAhead(std::string_view bytes) override { pty::QueueUnechoed(master_.get(), slave_.get(), bytes); }

  void SendLine(std::string_view directory, std::string_view line) override {
    std::string text = "__qel_at " + Quoted(directory) + "; eval " + Quoted(line) + " 0<&7 7<&- 9>&-\n";
    std::replace(text.begin(), text.end() - 1, '\n', ' ');  // one line is one line
    running_ = true;
    line_taken_at_ns_ = 0;
    marker_seen_ = false;
    report_at_ns_ = 0;
    pty::WriteAll(lines_.get(), text);  // short only when the interpreter has gone: LineEnded says so
  }

  // The interpreter has read all of the line from its channel (an interrupt before would cut
  // it), and a job of the line that runs a program holds the terminal's foreground, or a
  // moment has passed (a line of the interpreter's own builtins, a subshell): an interrupt
  // that comes while the interpreter starts a job, before the job's program runs, is lost on
  // the interpreter's own handler.
  bool TakesKeys() override {
    int waiting = 0;
    if (ioctl(lines_.get(), FIONREAD, &waiting) == 0 && waiting > 0) return false;
    if (line_taken_at_ns_ == 0) line_taken_at_ns_ = NowNs();
    if (NowNs() - line_taken_at_ns_ >= kBuiltinLineNs) return true;
    const pid_t foreground = tcgetpgrp(master_.get());
    if (foreground <= 0 || foreground == pid_) return false;
    if (program_.empty()) program_ = ProgramOf(pid_);  // the interpreter's own never changes
    return ProgramOf(foreground) != program_;
  }

  bool LineEnded(LineEnd* end) override {
    if (!running_) return false;
    char buf[kChunk];
    ssize_t got;
    while ((got = read(reports_.get(), buf, sizeof buf)) > 0) report_.append(buf, static_cast<size_t>(got));
    size_t status_end = report_.find('\0');
    size_t dir_end = status_end == std::string::npos ? status_end : report_.find('\0', status_end + 1);
    if (dir_end != std::string::npos) {
      // The report is in; the line's output is all in once its mark has come through the
      // terminal (or, where a line closed the interpreter's descriptor of it, a moment later).
      Drain();
      if (report_at_ns_ == 0) report_at_ns_ = NowNs();
      if (!marker_seen_ && NowNs() - report_at_ns_ < kMarkWaitNs) return false;
      end->status = std::atoi(report_.substr(0, status_end).c_str());
      end->directory = report_.substr(status_end + 1, dir_end - status_end - 1);
      end->interpreter_ended = false;
      report_.erase(0, dir_end + 1);
      running_ = false;
      return true;
    }
    if (!Gone()) return false;
    Reap();
    end->status = exit_code_;
    end->directory.clear();
    end->interpreter_ended = true;
    running_ = false;
    return true;
  }

  void Freeze() override {
    if (frozen_ || reaped_) return;
    frozen_ = true;
    // The interpreter first, so it cannot take its stopped job for one the user stopped.
    kill(pid_, SIGSTOP);
    pty::WaitStopped(pid_, 50);
    stopped_ = pty::SignalSession(pid_, SIGSTOP, true);
  }

  void Thaw() override {
    if (!frozen_) return;
    frozen_ = false;
    for (pid_t p : stopped_) kill(p, SIGCONT);
    stopped_.clear();
    kill(pid_, SIGCONT);
  }

  void Resize(CellSize size) override { pty::ResizeTerminal(master_.get(), size); }

  void Interrupt() override {
    Thaw();
    pid_t group = tcgetpgrp(master_.get());
    if (group <= 0) group = pid_;
    killpg(group, SIGINT);
    if (WaitLineEnd(kInterruptGraceMs)) return;
    killpg(group, SIGKILL);
    WaitLineEnd(kAfterKillWaitMs);
  }

  std::string TakeUnreadInput() override { return pty::TakeUnreadInput(slave_.get()); }

 private:
  static uint64_t NowNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }

  // The program process `pid` runs ("" when it is gone).
  static std::string ProgramOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
    char target[4096];
    ssize_t n = readlink(path, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
  }

  // Takes what the terminal has, and the line's end mark out of it. Output is also kept aside
  // while waiting, so a line writing much cannot block its own end.
  void Drain() {
    char buf[kChunk];
    ssize_t got;
    while ((got = read(master_.get(), buf, sizeof buf)) > 0) held_.append(buf, static_cast<size_t>(got));
    if (marker_seen_) return;
    size_t at = held_.find(marker_);
    if (at == std::string::npos) return;
    held_.erase(at, marker_.size());
    marker_seen_ = true;
  }

  bool WaitLineEnd(int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
      Drain();
      if (ReportWaiting() || Gone()) return true;
      PollMs(waitset_.get(), POLLIN, 10);
    }
    return false;
  }

  bool ReportWaiting() { return PollMs(reports_.get(), POLLIN, 0) & POLLIN; }

  bool Gone() { return reaped_ || pty::Exited(pid_); }
  void WaitEnd(int timeout_ms) { pty::WaitExit(pid_, pidfd_.get(), timeout_ms); }

  void Reap() {
    if (reaped_) return;
    exit_code_ = pty::Reap(pid_, exit_code_);
    reaped_ = true;
  }

  const std::string marker_;  // the line's end mark on the terminal
  pid_t pid_;
  std::string program_;  // the program the interpreter runs, once asked
  UniqueFd master_;
  UniqueFd slave_;    // held open, so what no one read stays in the terminal's queue
  UniqueFd lines_;
  UniqueFd reports_;
  UniqueFd pidfd_;
  UniqueFd waitset_;
  std::string held_;           // output read from the terminal, not yet given
  bool marker_seen_ = false;   // the line's end mark has come through
  uint64_t report_at_ns_ = 0;  // when the line's report came (0: not yet)
  uint64_t line_taken_at_ns_ = 0;  // when the line was seen read from its channel (0: not yet)
  std::string report_;
  std::vector<pid_t> stopped_;
  bool running_ = false;
  bool frozen_ = false;
  bool reaped_ = false;
  int exit_code_ = 0;
};

}  // namespace

bool CanKeepInterpreter(std::string_view program) { return BaseName(program) == "bash"; }

std::unique_ptr<HostInterpreter> StartPtyInterpreter(const ChildSpec& spec, bool startup_file,
                                                     InterpreterFailure* failure, int* dos_error) {
  auto fail = [&](uint16_t code) -> std::unique_ptr<HostInterpreter> {
    *failure = InterpreterFailure::kCannotStart;
    if (dos_error) *dos_error = code;
    return nullptr;
  };
  *failure = InterpreterFailure::kNone;
  if (!CanKeepInterpreter(spec.program)) return fail(dos_error::kFileNotFound);
  if (uint16_t e = pty::CheckProgram(spec.program)) return fail(e);
  if (!spec.directory.empty() && !pty::IsDirectory(spec.directory)) return fail(dos_error::kPathNotFound);

  UniqueFd master, slave;
  std::string slave_path;
  if (!pty::OpenTerminal(&master, &slave, &slave_path)) return fail(dos_error::kTooManyOpenFiles);
  int line_pipe[2], report_pipe[2];
  if (pipe2(line_pipe, O_CLOEXEC) != 0) return fail(dos_error::kTooManyOpenFiles);
  if (pipe2(report_pipe, O_CLOEXEC) != 0) {
    close(line_pipe[0]);
    close(line_pipe[1]);
    return fail(dos_error::kTooManyOpenFiles);
  }
  UniqueFd line_read(MoveHigh(line_pipe[0])), lines(line_pipe[1]);
  UniqueFd reports(report_pipe[0]), report_write(MoveHigh(report_pipe[1]));
  fcntl(reports.get(), F_SETFL, O_NONBLOCK);

  const std::string token = SessionToken();
  std::string rcfile = WriteStartupFile(startup_file, token);
  if (rcfile.empty()) return fail(dos_error::kTooManyOpenFiles);
  pty::SpawnFds fds;
  fds.placed = {{STDIN_FILENO, kTerminalFd}, {line_read.get(), STDIN_FILENO}, {report_write.get(), kReportFd}};
  fds.highest = kReportFd;
  pid_t pid = 0;
  int rc = pty::Spawn(spec.program, {"--rcfile", rcfile, "--noediting", "-i"}, spec.env, spec.directory, slave_path,
                      fds, &pid);
  line_read.Reset();
  report_write.Reset();
  if (rc != 0) {
    unlink(rcfile.c_str());
    return fail(pty::DosErrorOfErrno(rc));
  }
  auto interpreter = std::make_unique<PtyInterpreter>(pid, std::move(master), std::move(slave), std::move(lines),
                                                      std::move(reports), UniqueFd(pty::PidFd(pid)), token);
  bool ready = interpreter->AwaitReady();
  unlink(rcfile.c_str());
  if (!ready) {
    interpreter->Abandon();
    *failure = InterpreterFailure::kStartupFile;
    return nullptr;
  }
  return interpreter;
}

}  // namespace qel
