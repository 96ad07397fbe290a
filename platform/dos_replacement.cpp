#include "platform/dos_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

namespace qel {
namespace {

constexpr std::string_view kTempPrefix = ".~qel-";
constexpr size_t kTempStemChars = 64;  // of the original's name, inside the temporary name
constexpr int kTempAttempts = 100;
constexpr mode_t kPrivateMode = 0600;

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ".~qel-NAME-PID-TAG": the process that made the copy is part of its name, so that a copy
// left by a process that died between naming it and the rename can be recognised.
std::string TempStem(const Replacement& r) {
  return std::string(kTempPrefix) + r.target.substr(r.target.rfind('/') + 1).substr(0, kTempStemChars) + "-";
}

std::string TempPath(const Replacement& r, int attempt) {
  unsigned long tag = static_cast<unsigned long>(time(nullptr)) * 7919UL + static_cast<unsigned>(attempt);
  std::string dir = r.directory == "/" ? "" : r.directory;
  return dir + "/" + TempStem(r) + std::to_string(getpid()) + "-" + std::to_string(tag % 1'000'000'000UL);
}

// Removes the copies of this file that processes which no longer run left behind.
void SweepLeftCopies(const Replacement& r) {
  DIR* dir = opendir(r.directory.c_str());
  if (!dir) return;
  std::string stem = TempStem(r);
  std::vector<std::string> stale;
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (!name.starts_with(stem)) continue;
    std::string_view rest = name.substr(stem.size());
    size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0) continue;
    pid_t pid = 0;
    for (char ch : rest.substr(0, dash)) {
      if (ch < '0' || ch > '9') {
        pid = 0;
        break;
      }
      pid = pid * 10 + (ch - '0');
    }
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(name);
  }
  closedir(dir);
  std::string prefix = r.directory == "/" ? "" : r.directory;
  for (const std::string& name : stale) unlink((prefix + "/" + name).c_str());
}

// Copies all of `from` into `to` (both at offset 0); gives 0 or an errno.
int CopyContents(int from, int to) {
  off_t in = 0, out = 0;
  for (;;) {
    ssize_t n = copy_file_range(from, &in, to, &out, SSIZE_MAX, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
    break;
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = pread(from, buffer, sizeof buffer, in);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = pwrite(to, buffer + done, static_cast<size_t>(n - done), out);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      done += w;
      out += w;
    }
    in += n;
  }
}

// Gives the copy the original's owner and mode (owner first: a change of owner clears the
// set-user-ID bits). Refuses when the owner cannot be kept.
int TakeOwnerAndMode(int fd, const struct stat& original) {
  struct stat now;
  if (fchown(fd, original.st_uid, original.st_gid) != 0 &&
      (fstat(fd, &now) != 0 || now.st_uid != original.st_uid || now.st_gid != original.st_gid)) {
    return EPERM;
  }
  if (fchmod(fd, original.st_mode & 07777) != 0) return errno;
  return 0;
}

// A named temporary that only this call created.
int CreateNamedTemp(const Replacement& r, std::string* path) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    *path = TempPath(r, attempt);
    int fd = open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed copy a temporary name; falls back to a named copy of its contents.
int NameTheCopy(int fd, const Replacement& r, std::string* path) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    *path = TempPath(r, attempt);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path->c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) break;
  }
  int named = CreateNamedTemp(r, path);
  if (named < 0) return errno;
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : TakeOwnerAndMode(named, st);
  if (error == 0) error = CopyContents(fd, named);
  if (error == 0 && fsync(named) != 0) error = errno;
  close(named);
  if (error != 0) unlink(path->c_str());
  return error;
}

}  // namespace

bool IsReplacementName(std::string_view host_name) { return host_name.starts_with(kTempPrefix); }

int OpenReplacement(const std::string& host_path, Replacement* out) {
  char* real = realpath(host_path.c_str(), nullptr);
  if (!real) return -1;
  out->target = real;
  free(real);
  out->directory = DirectoryOf(out->target);
  SweepLeftCopies(*out);

  int original = open(out->target.c_str(), O_RDONLY | O_CLOEXEC);
  if (original < 0) return -1;
  struct stat st;
  int error = fstat(original, &st) != 0 ? errno : 0;
  int copy = -1;
  std::string named_path;
  if (error == 0) {
    copy = open(out->directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
    // Without unnamed files on this file system, a hidden named one; a crash can leave it
    // behind, but never in place of the original.
    if (copy < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      copy = CreateNamedTemp(*out, &named_path);
      if (copy >= 0) unlink(named_path.c_str());  // the name only had to be unique; it goes
    }
    if (copy < 0) error = errno;
  }
  if (error == 0) error = TakeOwnerAndMode(copy, st);
  if (error == 0) error = CopyContents(original, copy);
  close(original);
  if (error != 0) {
    if (copy >= 0) close(copy);
    errno = error;
    return -1;
  }
  return copy;
}

int CommitReplacement(int fd, const Replacement& r) {
  if (fsync(fd) != 0) return errno;
  std::string temp;
  int error = NameTheCopy(fd, r, &temp);
  if (error != 0) return error;
  if (rename(temp.c_str(), r.target.c_str()) != 0) {
    error = errno;
    unlink(temp.c_str());
    return error;
  }
  int dir = open(r.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

}  // namespace qel
