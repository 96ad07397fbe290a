/*
 * Hands file calls on to the host's own files, after applying the test's fault plan to descriptors
 * that were opened for writing under a matching path. Open decides whether a descriptor is
 * watched, WriteAt marks it as written, and Close needs that mark to refuse before it forgets the
 * descriptor. The lock guards this table and is let go before the real write, sync or close.
 */
#include "tests/testkit/scripted_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qel::testkit {

int ScriptedFiles::Open(const std::string& path, int flags, mode_t mode) {
  int fd = PosixFiles::Open(path, flags, mode);
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  std::lock_guard lock(mu_);
  if (fd >= 0 && writing && (plan_.match.empty() || path.find(plan_.match) != std::string::npos)) {
    watched_[fd] = Watched{};
  }
  return fd;
}

ScriptedFiles::Watched* ScriptedFiles::WatchedFile(int fd) {
  auto it = watched_.find(fd);
  return it == watched_.end() ? nullptr : &it->second;
}

int ScriptedFiles::Close(int fd) {
  bool refuse = false;
  {
    std::lock_guard lock(mu_);
    Watched* w = WatchedFile(fd);
    refuse = w && w->written && plan_.close_error != 0;
    if (refuse) ++closes_refused_;
    // Forgotten before the real close: from then on the system may give the same number to another
    // file, which must not inherit the mark.
    watched_.erase(fd);
  }
  int result = PosixFiles::Close(fd);  // the descriptor goes whatever the close reports
  if (refuse) {
    errno = plan_.close_error;
    return -1;
  }
  return result;
}

ssize_t ScriptedFiles::WriteAt(int fd, const void* data, size_t n, uint64_t at) {
  {
    std::lock_guard lock(mu_);
    Watched* w = WatchedFile(fd);
    if (w && plan_.room_bytes >= 0) {
      struct stat st;
      uint64_t size = fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
      // Overwriting costs no room. A write of 50 bytes at 80 into a 100-byte file grows it by 130
      // - 100 = 30; with room for 10, 50 - (30 - 10) = 30 bytes are written.
      uint64_t growth = at + n > size ? at + n - std::max(size, at) : 0;
      if (growth > static_cast<uint64_t>(plan_.room_bytes)) {
        // Only what fits is written; with no room at all the write fails.
        size_t fits = n - static_cast<size_t>(growth - static_cast<uint64_t>(plan_.room_bytes));
        if (fits == 0) {
          errno = ENOSPC;
          return -1;
        }
        n = fits;
        growth = static_cast<uint64_t>(plan_.room_bytes);
      }
      plan_.room_bytes -= static_cast<int64_t>(growth);
    }
    if (w) w->written = true;
  }
  return PosixFiles::WriteAt(fd, data, n, at);
}

int ScriptedFiles::Sync(int fd) {
  {
    std::lock_guard lock(mu_);
    if (WatchedFile(fd) && plan_.sync_error != 0) {
      ++syncs_refused_;
      errno = plan_.sync_error;
      return -1;
    }
  }
  return PosixFiles::Sync(fd);
}

int ScriptedFiles::CopyContents(int from, int to) {
  // Through this back-end's own writes, so a limited disk sees every byte of the copy.
  return CopyThroughBuffer(from, to, 0, 0);
}

}  // namespace qel::testkit
