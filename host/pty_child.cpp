// The child process behind load-and-execute. It is spawned as the leader of a new session
// whose controlling terminal is the slave side of a fresh pseudo-terminal; the layer keeps the
// master side. Every descriptor of the layer is closed in the child. The process group is the
// unit of control: Freeze and Thaw stop and continue it, Kill and the child's end take down
// whatever is left of it, and the leader is always reaped.
//
// The descriptor the pump waits on is an epoll set holding the master side and, where the
// kernel has them, a pidfd of the leader: it becomes readable when output waits or when the
// child has ended, even if something it left behind still holds the terminal open.
//
// Keys typed ahead for the child are on its terminal's input queue before it starts.
//
// The layer holds the slave side open too, from the start, so keys typed while the child runs
// and never read by it stay in the terminal's input queue however quickly it ends. Once the
// leader has ended (and what it left in its group is killed), they are taken out and the slave
// let go: the master's hang-up then says, as it would without the layer's hold, that the last
// of the child has closed the terminal and all its output waits on the master side.
#include "host/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/pty_parts.h"
#include "platform/dos_exec.h"
#include "platform/dos_kernel.h"

namespace qel {
namespace {

using pty::UniqueFd;

constexpr int kKillGraceMs = 100;     // time a hung-up child gets to clean up before SIGKILL
constexpr int kQuickHangupMs = 20;    // leftovers usually let go of the terminal this fast
constexpr int kHangupWaitMs = 200;
constexpr size_t kMaxDirectoryBytes = 4096;

// A private, empty file for the child's final directory; "" when none can be made.
std::string MakeDirectoryFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-cwd-XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return "";
  close(fd);
  return path;
}

class PtyChild final : public HostChild {
 public:
  PtyChild(pid_t pid, UniqueFd master, UniqueFd slave, UniqueFd pidfd, UniqueFd waitset,
           std::string directory_file)
      : pid_(pid),
        master_(std::move(master)),
        slave_(std::move(slave)),
        pidfd_(std::move(pidfd)),
        waitset_(std::move(waitset)),
        directory_file_(std::move(directory_file)) {}

  ~PtyChild() override {
    Kill();
    if (!directory_file_.empty()) unlink(directory_file_.c_str());
  }

  int OutputFd() const override { return waitset_.get(); }

  size_t ReadOutput(uint8_t* buf, size_t n) override {
    while (!hung_up_) {
      ssize_t got = read(master_.get(), buf, n);
      if (got > 0) return static_cast<size_t>(got);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return 0;
      // The last holder of the terminal has closed it: nothing more will come.
      hung_up_ = true;
      epoll_ctl(waitset_.get(), EPOLL_CTL_DEL, master_.get(), nullptr);
    }
    return 0;
  }

  // Keys a child does not read are dropped once the terminal's input queue is full, as a
  // full keyboard buffer drops them. Keys passed on after the child's end join what it left
  // unread.
  void WriteInput(const uint8_t* data, size_t n) override {
    if (input_taken_) {
      unread_.append(reinterpret_cast<const char*>(data), n);
      return;
    }
    if (!hung_up_) pty::WriteAll(master_.get(), {reinterpret_cast<const char*>(data), n});
  }

  // The child's session leader has opened the terminal as its controlling terminal: it has a
  // foreground process group to interrupt (or the child has ended, and keys join what it left).
  // The terminal's session is asked too, so a group of a session before this one never counts.
  bool TakesKeys() override {
    return input_taken_ || hung_up_ || (tcgetpgrp(master_.get()) > 0 && tcgetsid(master_.get()) == pid_);
  }

  // The kernel tells the terminal's foreground process group (SIGWINCH) of a new size; the
  // same size again is told by hand.
  void Resize(CellSize size) override {
    if (!hung_up_) pty::ResizeTerminal(master_.get(), size);
  }

  void Freeze() override {
    if (!reaped_) killpg(pid_, SIGSTOP);
  }
  void Thaw() override {
    if (!reaped_) killpg(pid_, SIGCONT);
  }

  void Kill() override {
    if (reaped_) return;
    for (int sig : {SIGHUP, SIGTERM, SIGCONT}) killpg(pid_, sig);
    WaitLeaderExit(kKillGraceMs);
    killpg(pid_, SIGKILL);
    pty::SignalSession(pid_, SIGKILL);
    Reap();
  }

  bool Ended(int* exit_code) override {
    if (!reaped_) {
      if (!LeaderExited()) return false;
      EndLeftovers();
      Reap();
    }
    *exit_code = exit_code_;
    return true;
  }

  std::string TakeUnreadInput() override {
    TakeInputBack();
    return std::exchange(unread_, {});
  }

  std::string FinalDirectory() override {
    if (!reaped_ || directory_file_.empty()) return final_directory_;
    int fd = open(directory_file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[kMaxDirectoryBytes];
      ssize_t got = read(fd, buf, sizeof buf);
      close(fd);
      if (got > 0) final_directory_.assign(buf, static_cast<size_t>(got));
    }
    while (!final_directory_.empty() && final_directory_.back() == '\n') final_directory_.pop_back();
    unlink(directory_file_.c_str());
    directory_file_.clear();
    return final_directory_;
  }

 private:
  bool LeaderExited() { return pty::Exited(pid_); }
  void WaitLeaderExit(int timeout_ms) { pty::WaitExit(pid_, pidfd_.get(), timeout_ms); }

  // True once no process holds the terminal's slave side any more (its output is then all in
  // the master's queue, ready to be drained).
  bool WaitHangup(int timeout_ms) {
    if (hung_up_) return true;
    pollfd p{master_.get(), 0, 0};  // only hang-up is of interest
    int ready;
    while ((ready = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0 && (p.revents & POLLHUP);
  }

  // What no one read comes out of the terminal's input queue, and the layer lets go of the
  // slave side.
  void TakeInputBack() {
    if (input_taken_) return;
    unread_ += pty::TakeUnreadInput(slave_.get());
    slave_.Reset();
    input_taken_ = true;
  }

  // Whatever the leader left running in its group or session ends with it: nothing of a child
  // outlives it, as on DOS.
  void EndLeftovers() {
    killpg(pid_, SIGKILL);
    TakeInputBack();
    if (WaitHangup(kQuickHangupMs)) return;
    pty::SignalSession(pid_, SIGKILL);
    WaitHangup(kHangupWaitMs);
  }

  void Reap() {
    exit_code_ = pty::Reap(pid_, exit_code_);
    reaped_ = true;
  }

  pid_t pid_;
  UniqueFd master_;
  UniqueFd slave_;  // held until the child's end, so what it did not read stays queued
  UniqueFd pidfd_;
  UniqueFd waitset_;
  std::string directory_file_;
  std::string final_directory_;
  std::string unread_;        // typed and never read, as typed
  bool input_taken_ = false;  // taken out of the terminal, the slave let go
  bool hung_up_ = false;
  bool reaped_ = false;
  int exit_code_ = 0;
};

std::vector<std::string> ChildEnvironment(const ChildSpec& spec, const std::string& directory_file) {
  std::string prefix = std::string(kChildDirectoryFileVariable) + "=";
  std::vector<std::string> env;
  for (const std::string& var : spec.env) {
    if (var.compare(0, prefix.size(), prefix) != 0) env.push_back(var);
  }
  if (!directory_file.empty()) env.push_back(prefix + directory_file);
  return env;
}

}  // namespace

std::unique_ptr<HostChild> StartPtyChild(const ChildSpec& spec, int* dos_error) {
  auto fail = [&](uint16_t code) -> std::unique_ptr<HostChild> {
    if (dos_error) *dos_error = code;
    return nullptr;
  };
  if (uint16_t e = pty::CheckProgram(spec.program)) return fail(e);
  if (!spec.directory.empty() && !pty::IsDirectory(spec.directory)) return fail(dos_error::kPathNotFound);

  UniqueFd master, held_slave;
  std::string slave;
  if (!pty::OpenTerminal(&master, &held_slave, &slave)) return fail(dos_error::kTooManyOpenFiles);

  pty::QueueUnechoed(master.get(), held_slave.get(), spec.typed_ahead);
  std::string directory_file = MakeDirectoryFile();
  std::vector<std::string> env = ChildEnvironment(spec, directory_file);
  pid_t pid = 0;
  if (int rc = pty::Spawn(spec.program, spec.args, std::move(env), spec.directory, slave, {}, &pid)) {
    if (!directory_file.empty()) unlink(directory_file.c_str());
    return fail(pty::DosErrorOfErrno(rc));
  }

  UniqueFd pidfd(pty::PidFd(pid));
  // Without a pidfd only the master's hang-up wakes the pump at the child's end, and it comes
  // only once the layer no longer holds the slave: type-ahead is then not kept.
  if (pidfd.get() < 0) held_slave.Reset();
  UniqueFd waitset = pty::WaitSet({master.get(), pidfd.get()});
  return std::make_unique<PtyChild>(pid, std::move(master), std::move(held_slave), std::move(pidfd),
                                    std::move(waitset), std::move(directory_file));
}

}  // namespace qel
