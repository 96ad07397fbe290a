// The scripted back-end's files: the host's own files (a test works in its TempDir), with
// host-level faults a test plans. Where the fault injector in front of DOS makes a DOS call
// fail, these make the host fail under a DOS call that works: a write-back refused at the
// last moment, a disk that fills up. All off by default.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "host/posix_files.h"

namespace qel::testkit {

struct HostFaultPlan {
  // Only files whose host path contains this text are touched (empty: every file opened for
  // writing). An unnamed copy counts under its directory's path.
  std::string match;
  // The errno of every sync of such a file (fsync), and of the close of such a file after it
  // was written: the host took the bytes and could not keep them.
  int sync_error = 0;
  int close_error = 0;
  // Bytes the disk still takes (-1: no limit): writes that grow such files draw on it, and a
  // write beyond it stops short with ENOSPC, as a full disk does.
  int64_t room_bytes = -1;
};

class ScriptedFiles : public PosixFiles {
 public:
  // The plan is read at every call, so a test may change it while the program runs.
  HostFaultPlan& Faults() { return plan_; }
  // How many syncs and closes of written files the faults turned down.
  int SyncsRefused() const { return syncs_refused_; }
  int ClosesRefused() const { return closes_refused_; }

  int Open(const std::string& path, int flags, mode_t mode = 0) override;
  int Close(int fd) override;
  ssize_t WriteAt(int fd, const void* data, size_t n, uint64_t at) override;
  int Sync(int fd) override;
  int CopyContents(int from, int to) override;

 private:
  struct Watched {
    bool written = false;
  };
  // The watched descriptor `fd`, or null.
  Watched* WatchedFile(int fd);

  std::mutex mu_;
  HostFaultPlan plan_;
  std::map<int, Watched> watched_;  // descriptors of files the plan touches, opened for writing
  int syncs_refused_ = 0;
  int closes_refused_ = 0;
};

}  // namespace qel::testkit
