// Drives, paths, directories, file handles and directory search (DOS functions 0Dh, 0Eh, 19h,
// 1Ah, 3Bh, 3Dh, 3Eh, 3Fh, 40h, 42h, 47h, 4Eh, 4Fh) over the host file system.
//
// Drive letters map to host directories (C: is "/" unless the drive list names it); an
// unmapped drive is an empty drive bay. Each drive keeps its current directory, and the host
// working directory follows the current drive's. DOS names are matched case-insensitively
// against host names; a host name that does not fit 8.3 is offered under a short alias
// ("LONGFI~1.TXT") that opens it.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace qel {

class DosKernel;

class DosFileSystem {
 public:
  DosFileSystem(Machine& m, const std::vector<DriveMapping>& drives,
                const std::string& host_start_directory);
  // Handles still open are written back and closed, except copy-and-replace handles: their
  // copies are dropped and the originals stay as they were (only a close replaces a file).
  ~DosFileSystem();
  void Install(DosKernel& dos);

  // The DOS form ("C:\USR\BIN\QELSHELL") of a host path, for the program path behind the
  // environment; empty when no drive holds it.
  std::string DosPathOfHost(const std::string& host_path) const;
  // The host path a DOS path names: an existing file or directory, or a new name in an
  // existing directory (what a command given to the host's interpreter must name). Empty when
  // the drive is not mapped or the directory does not exist.
  std::string HostPathOfDos(std::string_view dos_path) const;
  // Which host file a DOS path names (device and inode), to tell one file under two names;
  // 0, 0 when it names none.
  struct HostFileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const HostFileId&) const = default;
  };
  HostFileId HostFileIdOfDos(std::string_view dos_path) const;
  // Whether drive `drive` (0 = A) is mapped to a host directory.
  bool DriveMapped(int drive) const;
  // The same for a file the program must reach whatever the drives (its own program file, the
  // command interpreter); one outside every drive gets the last free drive letter, rooted at
  // its directory, so that it keeps a DOS path (the program's name shows in the shell's
  // banner, its settings load and save; the interpreter runs). Empty only when no letter is
  // free.
  std::string DosPathOfHostFile(const std::string& host_path);
  // The host directory of the current drive's current directory (a child starts there).
  std::string CurrentHostDirectory() const;
  // Its DOS form with the drive: "C:\TMP\WORK".
  std::string CurrentDosDirectory() const;
  // Makes the drive and directory that hold `host_dir` current (a child changed directory).
  // A directory too deep for DOS's 63 characters, or outside every drive, becomes the root of
  // a spare drive letter of its own (so it is never replaced by an ancestor). False when it
  // is not a directory, or no letter is left for it.
  bool FollowHostDirectory(const std::string& host_dir);
  // Empty, or why the start directory cannot be made current (a program must not start then).
  const std::string& StartRefusal() const { return start_refusal_; }

  // Why the last open for copy-and-replace could make no copy (DOS can only say "access
  // denied" or "write fault"): no room beside the file, or a directory this process cannot
  // write. kNone after any other outcome.
  enum class CopyFailure : uint8_t { kNone, kNoRoom, kDirectoryNotWritable };
  CopyFailure LastCopyFailure() const;

  // Writes back what every handle holds unwritten (before another process reads the files).
  void FlushAll();
  // Closes every handle the program left open, as DOS does when a program ends.
  void CloseAll();

  struct State;
  State& state() { return *s_; }

 private:
  Machine& m_;
  std::unique_ptr<State> s_;
  std::string start_refusal_;
};

}  // namespace qel
