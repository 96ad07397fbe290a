// What the two kinds of child in a pseudo-terminal share: the child of one load-and-execute
// (pty_child.*) and the interpreter kept for the session (pty_interpreter.*). Private to host/.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace qel::pty {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { Reset(); }
  int get() const { return fd_; }
  void Reset(int fd = -1);

 private:
  int fd_;
};

uint16_t DosErrorOfErrno(int e);
// 0 when `path` is a file the host can run, else the DOS error.
uint16_t CheckProgram(const std::string& path);
bool IsDirectory(const std::string& path);

// Sends `sig` to every process still in session `sid`, whatever group it moved to; with
// `only_running`, to those not stopped already. Gives the pids signalled.
std::vector<pid_t> SignalSession(pid_t sid, int sig, bool only_running = false);
// True once `pid` is stopped (or gone), looked for up to `timeout_ms`.
bool WaitStopped(pid_t pid, int timeout_ms);
// A descriptor that becomes readable when `pid` ends (-1 where the kernel has none).
int PidFd(pid_t pid);
// True once our child `pid` has ended; it stays a zombie (its pid and group id taken) until
// reaped.
bool Exited(pid_t pid);
// Waits up to `timeout_ms` for `pid` to end, through `pidfd` where there is one.
void WaitExit(pid_t pid, int pidfd, int timeout_ms);
// Reaps `pid`; its exit code as a shell gives it (128 + n for signal n), or `unknown` when it
// had been reaped already.
int Reap(pid_t pid, int unknown);

// A fresh pseudo-terminal of 80 x 25 with UTF-8 line editing: the master side (non-blocking),
// the slave's path, and the slave side held open by the layer (non-blocking, never its
// controlling terminal), so what no process reads stays in the terminal's input queue however
// the child ends; false when none is free.
bool OpenTerminal(UniqueFd* master, UniqueFd* slave, std::string* slave_path);

// What was typed onto the terminal whose slave side is `slave` and never read, as typed
// (Return as CR), taken out of its input queue: the complete lines, then the unfinished rest.
// The terminal's modes are as they were afterwards.
std::string TakeUnreadInput(int slave);

// Writes all of `bytes` to `fd` (a terminal's master side, a pipe); false when it takes no more:
// a terminal's input queue is full (keys beyond it are dropped, as a full keyboard buffer drops
// them), or the reader has gone.
bool WriteAll(int fd, std::string_view bytes);

// Puts `bytes` on the input queue of the terminal whose master side is `master` (its slave side
// `slave`, held by the layer) without the terminal's echo: keys typed ahead, shown once already
// when they were first typed. The terminal's modes are as they were afterwards.
void QueueUnechoed(int master, int slave, std::string_view bytes);

// Gives the terminal `size`; the kernel tells its foreground process group (SIGWINCH) of a
// new size, and the same size again is told by hand (a full-screen program may have missed
// the first while it started).
void ResizeTerminal(int master, CellSize size);

// Where the descriptors of a spawned child come from: each (from, to) pair is placed with
// dup2 after the slave has been opened as descriptors 0 to 2 (`to` 0 replaces the slave as
// standard input); every other descriptor is closed.
struct SpawnFds {
  std::vector<std::pair<int, int>> placed;
  int highest = 2;  // descriptors above this are closed
};
// Spawns `program` with `args` as the leader of a new session whose controlling terminal is
// `slave`, signals at their defaults and none blocked. Returns 0 or the errno.
int Spawn(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> env,
          const std::string& directory, const std::string& slave, const SpawnFds& fds, pid_t* pid);

// An epoll set watching `fds` for input (negative ones skipped).
UniqueFd WaitSet(std::initializer_list<int> fds);

}  // namespace qel::pty
