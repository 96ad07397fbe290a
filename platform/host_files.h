// The host's file system as the DOS file services use it: descriptors, paths, directory
// streams. The real back-end is the host's own (host/posix_files.h); the scripted one of the
// tests works on the test's own directory and can make the host fail where a test asks (a
// failing write-back at close, a full disk).
//
// Calls keep the host's conventions: 0 (or a count, or a descriptor) on success, -1 with
// `errno` set on failure, so the services map host errors to DOS errors in one place.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qel {

// The entries of one host directory, one at a time in the host's order ("." and ".."
// included); nothing is held but the stream itself, whatever the directory's size.
class HostDirectoryStream {
 public:
  virtual ~HostDirectoryStream() = default;
  // The next entry's name; false at the end (or when the directory can no longer be read).
  virtual bool Next(std::string* name) = 0;
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  virtual int Open(const std::string& path, int flags, mode_t mode = 0) = 0;
  virtual int Close(int fd) = 0;
  virtual ssize_t ReadAt(int fd, void* out, size_t n, uint64_t at) = 0;
  virtual ssize_t WriteAt(int fd, const void* data, size_t n, uint64_t at) = 0;
  virtual int Truncate(int fd, uint64_t length) = 0;
  virtual int Sync(int fd) = 0;
  virtual int StatOf(int fd, struct stat* st) = 0;
  virtual int ChangeOwner(int fd, uid_t uid, gid_t gid) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;
  // Copies all of `from` into `to`, both from offset 0; gives 0 or an errno.
  virtual int CopyContents(int from, int to) = 0;
  // Gives an open file without a name (or with another one) the name `path`.
  virtual int NameOpenFile(int fd, const std::string& path) = 0;

  virtual int Stat(const std::string& path, struct stat* st) = 0;
  virtual int Access(const std::string& path, int how) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // The path with every symbolic link resolved; empty (errno set) when it does not exist.
  virtual std::string RealPath(const std::string& path) = 0;
  // The host working directory the process started in ("/" when it cannot be told).
  virtual std::string WorkingDirectory() = 0;
  // Null (errno set) when the directory cannot be read.
  virtual std::unique_ptr<HostDirectoryStream> OpenDirectory(const std::string& path) = 0;

  // The host's clock as file time stamps count it: nanoseconds since 1970-01-01 UTC.
  virtual int64_t FileTimeNowNs() = 0;

  // This process's id, and whether the process that left a file named after its id has
  // ended (copies of a file left by a process that died are swept away).
  virtual int ProcessId() = 0;
  virtual bool ProcessEnded(int pid) = 0;
};

}  // namespace qel
