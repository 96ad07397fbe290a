#include "host/pty_parts.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_kernel.h"

namespace qel::pty {
namespace {

constexpr unsigned short kPtyRows = 25;
constexpr unsigned short kPtyCols = 80;
constexpr size_t kStatBytes = 512;
constexpr int kPollStepMs = 2;
constexpr size_t kChunk = 4096;
constexpr int kSignalExitBase = 128;  // a child ended by signal n reports 128 + n, as shells do
// How long the line discipline's worker may take over keys written before their echo is on again.
constexpr uint64_t kTakenInWaitNs = 1'000'000'000;

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The state letter and session of `pid` from /proc ('\0' when it is gone).
char StateOf(long pid, int* session) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '\0';
  char stat_line[kStatBytes];
  ssize_t got = read(fd, stat_line, sizeof stat_line - 1);
  close(fd);
  if (got <= 0) return '\0';
  stat_line[got] = '\0';
  // "pid (name) state ppid pgrp session ...": the name may hold anything but a last ')'.
  const char* after_name = std::strrchr(stat_line, ')');
  char state;
  int ppid, pgrp, sid;
  if (!after_name || std::sscanf(after_name + 1, " %c %d %d %d", &state, &ppid, &pgrp, &sid) != 4) return '\0';
  if (session) *session = sid;
  return state;
}

// Everything `fd` (non-blocking) has to give.
void ReadAll(int fd, std::string& out) {
  char buf[kChunk];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) out.append(buf, static_cast<size_t>(got));
  }
}

}  // namespace

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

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

std::vector<pid_t> SignalSession(pid_t sid, int sig, bool only_running) {
  std::vector<pid_t> signalled;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return signalled;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    int session = 0;
    char state = StateOf(pid, &session);
    if (state == '\0' || session != sid) continue;
    if (only_running && (state == 'T' || state == 't' || state == 'Z')) continue;
    if (kill(static_cast<pid_t>(pid), sig) == 0) signalled.push_back(static_cast<pid_t>(pid));
  }
  closedir(dir);
  return signalled;
}

bool WaitStopped(pid_t pid, int timeout_ms) {
  for (int waited = 0;; waited += kPollStepMs) {
    char state = StateOf(pid, nullptr);
    if (state == '\0' || state == 'T' || state == 't' || state == 'Z') return true;
    if (waited >= timeout_ms) return false;
    usleep(kPollStepMs * 1000);
  }
}

// Called directly: the C library's declaration is not usable from C++ everywhere.
int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool Exited(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD;  // reaped behind our back: gone all the same
  }
  return info.si_pid == pid;
}

void WaitExit(pid_t pid, int pidfd, int timeout_ms) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    while (poll(&p, 1, timeout_ms) < 0 && errno == EINTR) {
    }
    return;
  }
  for (int waited = 0; waited < timeout_ms && !Exited(pid); waited += kPollStepMs) usleep(kPollStepMs * 1000);
}

int Reap(pid_t pid, int unknown) {
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (got != pid) return unknown;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return (kSignalExitBase + WTERMSIG(status)) & 0xFF;
  return unknown;
}

bool OpenTerminal(UniqueFd* master, UniqueFd* slave, std::string* slave_path) {
  master->Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  char path[128];
  if (master->get() < 0 || grantpt(master->get()) != 0 || unlockpt(master->get()) != 0 ||
      ptsname_r(master->get(), path, sizeof path) != 0) {
    return false;
  }
  *slave_path = path;
  winsize size{};
  size.ws_row = kPtyRows;
  size.ws_col = kPtyCols;
  if (ioctl(master->get(), TIOCSWINSZ, &size) != 0) return false;
  termios modes;
  if (tcgetattr(master->get(), &modes) == 0) {
    modes.c_iflag |= IUTF8;
    tcsetattr(master->get(), TCSANOW, &modes);
  }
  int flags = fcntl(master->get(), F_GETFL);
  if (flags < 0 || fcntl(master->get(), F_SETFL, flags | O_NONBLOCK) != 0) return false;
  slave->Reset(open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  return slave->get() >= 0;
}

// The complete lines of a terminal in canonical mode, as typed. A read gives one line; an empty
// one is the end-of-file key typed on a line of its own, which is put back, so the next reader
// still gets its end of file. (One typed behind text ends that text's line without a mark a
// reader can tell from a line the terminal's change of modes ended: that text comes as it is.)
void ReadLines(int slave, const termios& modes, std::string& out) {
  pollfd p{slave, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLHUP | POLLERR))) return;  // a hung-up side reads empty for ever
  char buf[kChunk];
  for (size_t lines = 0; lines <= kChunk; ++lines) {  // the queue holds fewer lines than this
    ssize_t got = read(slave, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return;  // nothing more
    if (got == 0) out += static_cast<char>(modes.c_cc[VEOF]);
    out.append(buf, static_cast<size_t>(got));
  }
}

std::string TakeUnreadInput(int slave) {
  std::string typed;
  termios modes;
  if (slave < 0 || tcgetattr(slave, &modes) != 0) return typed;
  if (!(modes.c_lflag & ICANON)) {
    ReadAll(slave, typed);
  } else {
    ReadLines(slave, modes, typed);
    termios raw = modes;  // the unfinished rest comes out without canonical mode
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &raw);
    ReadAll(slave, typed);
    tcsetattr(slave, TCSANOW, &modes);  // never TCSAFLUSH: that would drop input
  }
  // The line discipline made the typed Return a line feed.
  if (modes.c_iflag & ICRNL) std::replace(typed.begin(), typed.end(), '\n', '\r');
  return typed;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

namespace {

int QueuedLineBytes(int slave) {
  int queued = 0;
  return ioctl(slave, TIOCINQ, &queued) == 0 ? queued : -1;
}

}  // namespace

void QueueUnechoed(int master, int slave, std::string_view bytes) {
  if (bytes.empty()) return;
  termios modes;
  const bool echoes = slave >= 0 && tcgetattr(slave, &modes) == 0 && (modes.c_lflag & (ECHO | ECHONL));
  if (!echoes) {
    WriteAll(master, bytes);
    return;
  }
  termios quiet = modes;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  tcsetattr(slave, TCSANOW, &quiet);
  // The line discipline takes in what the master wrote on a worker of its own, a moment later,
  // and with the modes of that moment: the echo comes back on only once it has taken all. A
  // look at the slave side while no complete line waits there waits for that work; behind a
  // complete line, a line written is taken in once the count of bytes in complete lines grows.
  const bool canonical = modes.c_lflag & ICANON;
  const char eof = static_cast<char>(modes.c_cc[VEOF]);
  const bool return_ends = (modes.c_iflag & ICRNL) && !(modes.c_iflag & IGNCR);
  const auto ends_line = [&](char c) { return c == '\n' || (c == '\r' && return_ends); };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kTakenInWaitNs);
  while (!bytes.empty()) {
    size_t size = canonical ? 1 : bytes.size();  // up to the end of a line, or all that is left
    while (size < bytes.size() && !ends_line(bytes[size - 1]) && bytes[size - 1] != eof) ++size;
    const std::string_view piece = bytes.substr(0, size);
    bytes.remove_prefix(size);
    const int before = QueuedLineBytes(slave);
    if (!WriteAll(master, piece)) break;
    pollfd look{slave, POLLIN, 0};
    poll(&look, 1, 0);
    // A line ended by its line end, or by the end-of-file key behind text, adds to the count.
    const bool counted = canonical && (ends_line(piece.back()) || (piece.back() == eof && piece.size() > 1));
    if (!counted || before < 0) continue;
    while (QueuedLineBytes(slave) == before && std::chrono::steady_clock::now() < give_up) sched_yield();
  }
  tcsetattr(slave, TCSANOW, &modes);
}

void ResizeTerminal(int master, CellSize size) {
  winsize now{};
  const bool same = ioctl(master, TIOCGWINSZ, &now) == 0 && now.ws_col == size.cols && now.ws_row == size.rows;
  winsize wanted{};
  wanted.ws_row = static_cast<unsigned short>(size.rows);
  wanted.ws_col = static_cast<unsigned short>(size.cols);
  if (!same) {
    ioctl(master, TIOCSWINSZ, &wanted);
    return;
  }
  const pid_t foreground = tcgetpgrp(master);
  if (foreground > 0) killpg(foreground, SIGWINCH);
}

int Spawn(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> env,
          const std::string& directory, const std::string& slave, const SpawnFds& fds, pid_t* pid) {
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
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
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  for (auto [from, to] : fds.placed) posix_spawn_file_actions_adddup2(&actions, from, to);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, fds.highest + 1);

  int rc = posix_spawn(pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc;
}

UniqueFd WaitSet(std::initializer_list<int> fds) {
  UniqueFd set(epoll_create1(EPOLL_CLOEXEC));
  for (int fd : fds) {
    if (fd < 0) continue;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(set.get(), EPOLL_CTL_ADD, fd, &ev);
  }
  return set;
}

}  // namespace qel::pty
