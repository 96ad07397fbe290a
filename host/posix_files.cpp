/*
 * Carries out file operations through direct system calls and keeps no state between them. The
 * thin wrappers pass on the kernel's result, -1 with the reason in errno, while the two copy
 * methods return 0 or the errno value itself. CopyContents lets the kernel copy and leaves what
 * remains to CopyThroughBuffer, which works through ReadAt and WriteAt. An open directory is owned
 * by its stream object and closed with it.
 */
#include "host/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace qel {
namespace {

class PosixDirectoryStream : public HostDirectoryStream {
 public:
  explicit PosixDirectoryStream(DIR* dir) : dir_(dir) {}
  ~PosixDirectoryStream() override { closedir(dir_); }
  PosixDirectoryStream(const PosixDirectoryStream&) = delete;
  PosixDirectoryStream& operator=(const PosixDirectoryStream&) = delete;

  // False means the end or a read error alike; "." and ".." are handed out like other entries.
  bool Next(std::string* name) override {
    dirent* e = readdir(dir_);
    if (!e) return false;
    name->assign(e->d_name);
    return true;
  }

 private:
  DIR* dir_;
};

}  // namespace

int PosixFiles::Open(const std::string& path, int flags, mode_t mode) { return open(path.c_str(), flags, mode); }
int PosixFiles::Close(int fd) { return close(fd); }

// Only an interrupted call is repeated. A short count goes back as it is, so a caller that needs
// all n bytes must loop.
ssize_t PosixFiles::ReadAt(int fd, void* out, size_t n, uint64_t at) {
  ssize_t r;
  do {
    r = pread(fd, out, n, static_cast<off_t>(at));
  } while (r < 0 && errno == EINTR);
  return r;
}

ssize_t PosixFiles::WriteAt(int fd, const void* data, size_t n, uint64_t at) {
  ssize_t w;
  do {
    w = pwrite(fd, data, n, static_cast<off_t>(at));
  } while (w < 0 && errno == EINTR);
  return w;
}

int PosixFiles::Truncate(int fd, uint64_t length) { return ftruncate(fd, static_cast<off_t>(length)); }
int PosixFiles::Sync(int fd) { return fsync(fd); }
int PosixFiles::StatOf(int fd, struct stat* st) { return fstat(fd, st); }
int PosixFiles::ChangeOwner(int fd, uid_t uid, gid_t gid) { return fchown(fd, uid, gid); }
int PosixFiles::ChangeMode(int fd, mode_t mode) { return fchmod(fd, mode); }

// Explicit offsets leave both descriptors' file positions alone. The target is not truncated, so a
// longer one keeps its tail.
int PosixFiles::CopyContents(int from, int to) {
  off_t in = 0, out = 0;
  for (;;) {
    ssize_t n = copy_file_range(from, &in, to, &out, SSIZE_MAX, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
    break;
  }
  // The offsets have advanced past what the kernel already copied: after 1048576 bytes, the buffer
  // copy resumes at 1048576.
  return CopyThroughBuffer(from, to, static_cast<uint64_t>(in), static_cast<uint64_t>(out));
}

int PosixFiles::CopyThroughBuffer(int from, int to, uint64_t in, uint64_t out) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ReadAt(from, buffer, sizeof buffer, in);
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = WriteAt(to, buffer + done, static_cast<size_t>(n - done), out);
      if (w < 0) return errno;
      // A write that takes nothing yet reports no error would repeat forever.
      if (w == 0) return ENOSPC;
      done += w;
      out += static_cast<uint64_t>(w);
    }
    in += static_cast<uint64_t>(n);
  }
}

int PosixFiles::NameOpenFile(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Following the link is what names the open file itself, not the /proc entry; an existing path
  // makes the call fail.
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

int PosixFiles::Stat(const std::string& path, struct stat* st) { return stat(path.c_str(), st); }
int PosixFiles::Access(const std::string& path, int how) { return access(path.c_str(), how); }
int PosixFiles::Rename(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()); }
int PosixFiles::Unlink(const std::string& path) { return unlink(path.c_str()); }

std::string PosixFiles::RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string out = real;
  free(real);
  return out;
}

std::string PosixFiles::WorkingDirectory() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? cwd : "/";
}

std::unique_ptr<HostDirectoryStream> PosixFiles::OpenDirectory(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return nullptr;
  return std::make_unique<PosixDirectoryStream>(dir);
}

int64_t PosixFiles::FileTimeNowNs() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int PosixFiles::ProcessId() { return static_cast<int>(getpid()); }
// Signal 0 only probes. EPERM means the process exists, so only ESRCH counts as ended; an unreaped
// zombie still counts as present.
bool PosixFiles::ProcessEnded(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace qel
