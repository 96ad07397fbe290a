// The child process behind load-and-execute. It is spawned as the leader of a new session
// whose controlling terminal is the slave side of a fresh pseudo-terminal; the layer keeps the
// master side. Every descriptor of the layer is closed in the child. The process group is the
// unit of control: Freeze and Thaw stop and continue it, Kill and the child's end take down
// whatever is left of it, and the leader is always reaped.
//
// The descriptor the pump waits on is an epoll set holding the master side and, where the
// kernel has them, a pidfd of the leader: it becomes readable when output waits or when the
// child has ended, even if something it left behind still holds the terminal open.
#include "host/pty_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_exec.h"
#include "platform/dos_kernel.h"

namespace qel {
namespace {

constexpr int kPtyRows = kScreenRows;  // a full-screen child's grows to the window's size
constexpr int kPtyCols = kScreenCols;
constexpr int kKillGraceMs = 100;     // time a hung-up child gets to clean up before SIGKILL
constexpr int kQuickHangupMs = 20;    // leftovers usually let go of the terminal this fast
constexpr int kHangupWaitMs = 200;
constexpr int kPollStepMs = 5;
constexpr int kSignalExitBase = 128;  // a child ended by signal n reports 128 + n, as shells do
constexpr size_t kMaxDirectoryBytes = 4096;
constexpr size_t kStatBytes = 512;

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

uint16_t DosErrorOfErrno(int e) {
  switch (e) {
    case ENOENT: return dos_error::kFileNotFound;
    case ENOTDIR: return dos_error::kPathNotFound;
    case EACCES:
    case EPERM: return dos_error::kAccessDenied;
    case ENOEXEC: return dos_error::kBadFormat;
    case EMFILE:
    case ENFILE: return dos_error::kTooManyOpenFiles;
    default: return dos_error::kInsufficientMemory;
  }
}

// 0 when `path` is a file the host can run, else the DOS error.
uint16_t CheckProgram(const std::string& path) {
  struct stat st;
  if (path.empty()) return dos_error::kFileNotFound;
  if (stat(path.c_str(), &st) != 0) return DosErrorOfErrno(errno);
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return dos_error::kFileNotFound;
  return 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A private, empty file for the child's final directory; "" when none can be made.
std::string MakeDirectoryFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-cwd-XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return "";
  close(fd);
  return path;
}

// Sends `sig` to every process still in session `sid`, whatever group it moved to.
void SignalSession(pid_t sid, int sig) {
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char stat_line[kStatBytes];
    ssize_t got = read(fd, stat_line, sizeof stat_line - 1);
    close(fd);
    if (got <= 0) continue;
    stat_line[got] = '\0';
    // "pid (name) state ppid pgrp session ...": the name may hold anything but a last ')'.
    const char* after_name = std::strrchr(stat_line, ')');
    char state;
    int ppid, pgrp, session;
    if (after_name && std::sscanf(after_name + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) == 4 &&
        session == sid) {
      kill(static_cast<pid_t>(pid), sig);
    }
  }
  closedir(dir);
}

// A descriptor that becomes readable when `pid` ends (-1 where the kernel has none). Called
// directly: the C library's declaration is not usable from C++ everywhere.
int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool SetTerminalSize(int master, CellSize size) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(size.rows);
  ws.ws_col = static_cast<unsigned short>(size.cols);
  return ioctl(master, TIOCSWINSZ, &ws) == 0;
}

class PtyChild final : public HostChild {
 public:
  PtyChild(pid_t pid, UniqueFd master, UniqueFd pidfd, UniqueFd waitset, std::string directory_file)
      : pid_(pid),
        master_(std::move(master)),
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
  // full keyboard buffer drops them.
  void WriteInput(const uint8_t* data, size_t n) override {
    while (n > 0 && !hung_up_) {
      ssize_t put = write(master_.get(), data, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;
      data += put;
      n -= static_cast<size_t>(put);
    }
  }

  // The kernel tells the terminal's foreground process group (SIGWINCH) of a new size; the
  // same size again is told by hand.
  void Resize(CellSize size) override {
    if (hung_up_) return;
    winsize now{};
    bool same = ioctl(master_.get(), TIOCGWINSZ, &now) == 0 && now.ws_col == size.cols && now.ws_row == size.rows;
    SetTerminalSize(master_.get(), size);
    pid_t foreground = same ? tcgetpgrp(master_.get()) : -1;
    if (foreground > 0) killpg(foreground, SIGWINCH);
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
    SignalSession(pid_, SIGKILL);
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
  // The leader has ended; it stays a zombie (and its pid and group id stay taken) until Reap.
  bool LeaderExited() {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return errno == ECHILD;  // reaped behind our back: gone all the same
    }
    return info.si_pid == pid_;
  }

  void WaitLeaderExit(int timeout_ms) {
    if (pidfd_.get() >= 0) {
      pollfd p{pidfd_.get(), POLLIN, 0};
      while (poll(&p, 1, timeout_ms) < 0 && errno == EINTR) {
      }
      return;
    }
    for (int waited = 0; waited < timeout_ms && !LeaderExited(); waited += kPollStepMs) {
      usleep(kPollStepMs * 1000);
    }
  }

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

  // Whatever the leader left running in its group or session ends with it: nothing of a child
  // outlives it, as on DOS.
  void EndLeftovers() {
    killpg(pid_, SIGKILL);
    if (WaitHangup(kQuickHangupMs)) return;
    SignalSession(pid_, SIGKILL);
    WaitHangup(kHangupWaitMs);
  }

  void Reap() {
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (got != pid_) return;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) exit_code_ = (kSignalExitBase + WTERMSIG(status)) & 0xFF;
  }

  pid_t pid_;
  UniqueFd master_;
  UniqueFd pidfd_;
  UniqueFd waitset_;
  std::string directory_file_;
  std::string final_directory_;
  bool hung_up_ = false;
  bool reaped_ = false;
  int exit_code_ = 0;
};

// The terminal a child gets: 80 x 25, UTF-8 aware line editing.
bool ConfigureTerminal(int master) {
  if (!SetTerminalSize(master, CellSize{kPtyCols, kPtyRows})) return false;
  termios modes;
  if (tcgetattr(master, &modes) == 0) {
    modes.c_iflag |= IUTF8;
    tcsetattr(master, TCSANOW, &modes);
  }
  int flags = fcntl(master, F_GETFL);
  return flags >= 0 && fcntl(master, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::vector<std::string> ChildEnvironment(const ChildSpec& spec, const std::string& directory_file) {
  std::string prefix = std::string(kChildDirectoryFileVariable) + "=";
  std::vector<std::string> env;
  for (const std::string& var : spec.env) {
    if (var.compare(0, prefix.size(), prefix) != 0) env.push_back(var);
  }
  if (!directory_file.empty()) env.push_back(prefix + directory_file);
  return env;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Spawns the leader of a new session with the slave side as its controlling terminal and as
// its standard input, output and error; every other descriptor closed; signals at their
// defaults and none blocked. Returns 0 or the errno.
int Spawn(const ChildSpec& spec, const char* slave, std::vector<std::string>& env, pid_t* pid) {
  std::vector<std::string> argv_strings{spec.program};
  argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv = PointersTo(argv_strings);
  std::vector<char*> envp = PointersTo(env);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened after setsid and without O_NOCTTY: it becomes the controlling terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave, O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  if (!spec.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.directory.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  int rc = posix_spawn(pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace

std::unique_ptr<HostChild> StartPtyChild(const ChildSpec& spec, int* dos_error) {
  auto fail = [&](uint16_t code) -> std::unique_ptr<HostChild> {
    if (dos_error) *dos_error = code;
    return nullptr;
  };
  if (uint16_t e = CheckProgram(spec.program)) return fail(e);
  if (!spec.directory.empty() && !IsDirectory(spec.directory)) return fail(dos_error::kPathNotFound);

  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  char slave[128];
  if (master.get() < 0 || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
      ptsname_r(master.get(), slave, sizeof slave) != 0 || !ConfigureTerminal(master.get())) {
    return fail(dos_error::kTooManyOpenFiles);
  }

  std::string directory_file = MakeDirectoryFile();
  std::vector<std::string> env = ChildEnvironment(spec, directory_file);
  pid_t pid = 0;
  if (int rc = Spawn(spec, slave, env, &pid)) {
    if (!directory_file.empty()) unlink(directory_file.c_str());
    return fail(DosErrorOfErrno(rc));
  }

  UniqueFd pidfd(PidFd(pid));
  UniqueFd waitset(epoll_create1(EPOLL_CLOEXEC));
  for (int fd : {master.get(), pidfd.get()}) {
    if (fd < 0) continue;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(waitset.get(), EPOLL_CTL_ADD, fd, &ev);
  }
  return std::make_unique<PtyChild>(pid, std::move(master), std::move(pidfd), std::move(waitset),
                                    std::move(directory_file));
}

}  // namespace qel
