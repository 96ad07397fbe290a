#include "platform/dos_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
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

std::string TempPath(HostFiles& files, const Replacement& r, int attempt) {
  const auto seconds = static_cast<unsigned long>(files.FileTimeNowNs() / 1'000'000'000);
  unsigned long tag = seconds * 7919UL + static_cast<unsigned>(attempt);
  std::string dir = r.directory == "/" ? "" : r.directory;
  return dir + "/" + TempStem(r) + std::to_string(files.ProcessId()) + "-" + std::to_string(tag % 1'000'000'000UL);
}

// Removes the copies of this file that processes which no longer run left behind.
void SweepLeftCopies(HostFiles& files, const Replacement& r) {
  auto dir = files.OpenDirectory(r.directory);
  if (!dir) return;
  std::string stem = TempStem(r);
  std::vector<std::string> stale;
  std::string name;
  while (dir->Next(&name)) {
    if (!name.starts_with(stem)) continue;
    std::string_view rest = std::string_view(name).substr(stem.size());
    size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0) continue;
    int pid = 0;
    for (char ch : rest.substr(0, dash)) {
      if (ch < '0' || ch > '9') {
        pid = 0;
        break;
      }
      pid = pid * 10 + (ch - '0');
    }
    if (pid > 0 && files.ProcessEnded(pid)) stale.push_back(name);
  }
  dir.reset();
  std::string prefix = r.directory == "/" ? "" : r.directory;
  for (const std::string& left : stale) files.Unlink(prefix + "/" + left);
}

// Gives the copy the original's owner and mode (owner first: a change of owner clears the
// set-user-ID bits). Refuses when the owner cannot be kept.
int TakeOwnerAndMode(HostFiles& files, int fd, const struct stat& original) {
  struct stat now;
  if (files.ChangeOwner(fd, original.st_uid, original.st_gid) != 0 &&
      (files.StatOf(fd, &now) != 0 || now.st_uid != original.st_uid || now.st_gid != original.st_gid)) {
    return EPERM;
  }
  if (files.ChangeMode(fd, original.st_mode & 07777) != 0) return errno;
  return 0;
}

// A named temporary that only this call created.
int CreateNamedTemp(HostFiles& files, const Replacement& r, std::string* path) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    *path = TempPath(files, r, attempt);
    int fd = files.Open(*path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed copy a temporary name; falls back to a named copy of its contents.
int NameTheCopy(HostFiles& files, int fd, const Replacement& r, std::string* path) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    *path = TempPath(files, r, attempt);
    if (files.NameOpenFile(fd, *path) == 0) return 0;
    if (errno != EEXIST) break;
  }
  int named = CreateNamedTemp(files, r, path);
  if (named < 0) return errno;
  struct stat st;
  int error = files.StatOf(fd, &st) != 0 ? errno : TakeOwnerAndMode(files, named, st);
  if (error == 0) error = files.CopyContents(fd, named);
  if (error == 0 && files.Sync(named) != 0) error = errno;
  if (files.Close(named) != 0 && error == 0) error = errno;
  if (error != 0) files.Unlink(*path);
  return error;
}

}  // namespace

bool IsReplacementName(std::string_view host_name) { return host_name.starts_with(kTempPrefix); }

int OpenReplacement(HostFiles& files, const std::string& host_path, Replacement* out) {
  out->target = files.RealPath(host_path);
  if (out->target.empty()) return -1;
  out->directory = DirectoryOf(out->target);
  SweepLeftCopies(files, *out);

  int original = files.Open(out->target, O_RDONLY | O_CLOEXEC);
  if (original < 0) return -1;
  struct stat st;
  int error = files.StatOf(original, &st) != 0 ? errno : 0;
  int copy = -1;
  std::string named_path;
  if (error == 0) {
    copy = files.Open(out->directory, O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
    // Without unnamed files on this file system, a hidden named one; a crash can leave it
    // behind, but never in place of the original.
    if (copy < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      copy = CreateNamedTemp(files, *out, &named_path);
      if (copy >= 0) files.Unlink(named_path);  // the name only had to be unique; it goes
    }
    if (copy < 0) error = errno;
  }
  if (error == 0) error = TakeOwnerAndMode(files, copy, st);
  if (error == 0) error = files.CopyContents(original, copy);
  files.Close(original);
  if (error != 0) {
    if (copy >= 0) files.Close(copy);
    errno = error;
    return -1;
  }
  return copy;
}

int CommitReplacement(HostFiles& files, int fd, const Replacement& r) {
  if (files.Sync(fd) != 0) return errno;
  std::string temp;
  int error = NameTheCopy(files, fd, r, &temp);
  if (error != 0) return error;
  if (files.Rename(temp, r.target) != 0) {
    error = errno;
    files.Unlink(temp);
    return error;
  }
  int dir = files.Open(r.directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    files.Sync(dir);
    files.Close(dir);
  }
  return 0;
}

}  // namespace qel
