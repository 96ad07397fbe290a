#include "shell/history_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace qel {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirectoryMode = 0700;
constexpr int kLockAttempts = 8;  // the file renamed under us again and again: give up

// Makes the directories above `path` that are missing.
void MakeParents(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    std::string dir = path.substr(0, at);
    if (mkdir(dir.c_str(), kDirectoryMode) != 0 && errno != EEXIST) return;
  }
}

bool ReadAll(int fd, std::string& out) {
  out.clear();
  if (lseek(fd, 0, SEEK_SET) < 0) return false;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Opens the file for appending and locks it; the lock is taken on the file the path names
// now (a copy that trimmed it meanwhile renamed a new one over it). -1 on failure.
int OpenLocked(const std::string& path) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0 && errno == ENOENT) {
      MakeParents(path);
      fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    }
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd);
        return -1;
      }
    }
    struct stat open_file {}, named_file {};
    if (fstat(fd, &open_file) == 0 && stat(path.c_str(), &named_file) == 0 && open_file.st_dev == named_file.st_dev &&
        open_file.st_ino == named_file.st_ino) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

// Under the lock: rewrites the file to its last kHistoryFileKeep lines once it holds more
// than kHistoryFileTrimAbove.
void TrimLocked(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  bool read_ok = ReadAll(fd, text);
  close(fd);
  if (!read_ok) return;
  size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  if (lines <= kHistoryFileTrimAbove) return;
  size_t drop = lines - kHistoryFileKeep, at = 0;
  for (size_t k = 0; k < drop; ++k) at = text.find('\n', at) + 1;
  std::string temporary = path + ".trim." + std::to_string(getpid());
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (out < 0) return;
  bool written = WriteAll(out, std::string_view(text).substr(at)) && fsync(out) == 0;
  close(out);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

}  // namespace

std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name, bool* set) {
  for (const std::string& entry : environment) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      if (set) *set = true;
      return entry.substr(name.size() + 1);
    }
  }
  if (set) *set = false;
  return {};
}

std::string HistoryFilePath(const std::vector<std::string>& environment) {
  bool set = false;
  std::string named = EnvironmentValue(environment, "QEL_HISTFILE", &set);
  if (set) return named;
  std::string state = EnvironmentValue(environment, "XDG_STATE_HOME", &set);
  if (set && !state.empty() && state[0] == '/') return state + "/qel/history";
  std::string home = EnvironmentValue(environment, "HOME", &set);
  if (set && !home.empty()) return home + "/.local/state/qel/history";
  return {};
}

bool AppendHistoryFile(const std::string& path, std::string_view line) {
  if (path.empty()) return false;
  int fd = OpenLocked(path);
  if (fd < 0) return false;
  std::string record(line);
  record += '\n';
  bool written = WriteAll(fd, record);  // one write: O_APPEND puts it behind every other copy's
  TrimLocked(path);
  close(fd);  // lets the lock go
  return written;
}

std::vector<std::string> ReadHistoryFile(const std::string& path) {
  std::vector<std::string> lines;
  if (path.empty()) return lines;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lines;
  std::string text;
  bool read_ok = ReadAll(fd, text);
  close(fd);
  if (!read_ok) return lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.emplace_back(text, at, end - at);
    at = end + 1;
  }
  return lines;
}

}  // namespace qel
