// The real back-end of the host file system: the calls of the host's own kernel.
#pragma once
#include "platform/host_files.h"

namespace qel {

class PosixFiles : public HostFiles {
 public:
  int Open(const std::string& path, int flags, mode_t mode = 0) override;
  int Close(int fd) override;
  ssize_t ReadAt(int fd, void* out, size_t n, uint64_t at) override;
  ssize_t WriteAt(int fd, const void* data, size_t n, uint64_t at) override;
  int Truncate(int fd, uint64_t length) override;
  int Sync(int fd) override;
  int StatOf(int fd, struct stat* st) override;
  int ChangeOwner(int fd, uid_t uid, gid_t gid) override;
  int ChangeMode(int fd, mode_t mode) override;
  int CopyContents(int from, int to) override;
  int NameOpenFile(int fd, const std::string& path) override;
  int Stat(const std::string& path, struct stat* st) override;
  int Access(const std::string& path, int how) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  std::string RealPath(const std::string& path) override;
  std::string WorkingDirectory() override;
  std::unique_ptr<HostDirectoryStream> OpenDirectory(const std::string& path) override;
  int64_t FileTimeNowNs() override;
  int ProcessId() override;
  bool ProcessEnded(int pid) override;

 protected:
  // The copy through a buffer, by this object's own ReadAt and WriteAt (where the kernel
  // cannot copy between the two files itself, and for a back-end that watches every write).
  int CopyThroughBuffer(int from, int to, uint64_t in, uint64_t out);
};

}  // namespace qel
