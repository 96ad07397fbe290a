// What the file services keep between calls: the drives with their current directories, the
// open handles and the directory searches in progress. Private to the dos_* file services.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file_system.h"
#include "platform/host_files.h"
#include "platform/dos_host_file.h"
#include "platform/dos_replacement.h"

namespace qel {

inline constexpr int kDriveLetters = 26;
inline constexpr int kDriveC = 2;
inline constexpr int kFirstSpareDrive = 3;        // D: is the first a directory may be given
inline constexpr int kMinLastDrive = 5;            // DOS reports at least A: to E:
inline constexpr uint16_t kHandleCount = 20;       // DOS's job file table
inline constexpr uint16_t kFirstFileHandle = 5;    // 0-4: stdin, stdout, stderr, aux, prn
inline constexpr uint16_t kStdin = 0, kStdout = 1, kStderr = 2;
inline constexpr size_t kMaxDirectoryChars = 63;   // 47h fills 64 bytes with the zero
inline constexpr size_t kMaxPathChars = 128;       // longest path text a call may pass

// One directory level: its host name and the DOS name it is shown under.
struct PathComponent {
  std::string host;
  std::string dos;
};
using DirectoryPath = std::vector<PathComponent>;  // from a drive's root down

struct Drive {
  bool mapped = false;
  std::string root;       // host directory, absolute and lexically clean
  DirectoryPath current;  // the drive's current directory
};

enum class HandleAccess : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

struct OpenFile {
  std::unique_ptr<HostFile> file;
  HandleAccess access = HandleAccess::kRead;
  bool replacing = false;  // works on a copy that replaces `replacement.target` at close
  Replacement replacement;
  uint64_t seen_host_waits = 0;  // the machine's HostWaits when the host file was last looked at
};

// One entry a directory search found, ready for the disk transfer area.
struct FoundEntry {
  std::string name;  // DOS name, upper case
  uint8_t attributes = 0;
  uint16_t time = 0, date = 0;  // DOS packed forms
  uint32_t size = 0;
};

class DirectoryNames;

// A directory search in progress: it reads the directory as it goes, so it holds one entry at
// a time whatever the directory's size.
struct Search {
  uint32_t id = 0;
  std::string host_dir;
  std::array<char, 11> pattern{};  // FcbName
  uint16_t attributes = 0;
  bool below_root = false;         // the directory has "." and ".."
  int dots_left = 0;               // "." and ".." still to offer, first
  uint32_t returned = 0;           // entries given so far
  std::unique_ptr<HostDirectoryStream> stream;
  std::shared_ptr<const DirectoryNames> names;
};

// The DOS names of a directory as last made, with the state of the directory they were made
// from (see NamesOfDirectory).
struct MadeNames {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  std::shared_ptr<const DirectoryNames> names;
};

struct DosFileSystem::State {
  explicit State(Machine& machine) : m(machine) {}

  Machine& m;
  std::array<Drive, kDriveLetters> drives;
  int current_drive = kDriveC;
  // The first letter no setting maps (-1: none): it becomes the drive of a directory that no
  // other drive can name (see PlaceHostDirectory).
  int spare_drive = -1;
  std::array<std::unique_ptr<OpenFile>, kHandleCount> handles;
  std::deque<Search> searches;  // the most recent last
  uint32_t next_search_id = 1;
  std::string console_input;    // keyboard line typed for handle 0 and not read yet
  DosFileSystem::CopyFailure last_copy_failure = DosFileSystem::CopyFailure::kNone;
  mutable std::map<std::string, MadeNames> names;  // by host directory

  HostFiles& files() const { return m.host().Files(); }

  // The drive and DOS directory under which a host directory is current. A directory whose
  // DOS form would not fit DOS's 63 characters, or that lies outside every drive, is never
  // replaced by an ancestor: the spare drive letter is rooted at the directory itself (it
  // moves there from any directory it held before). False only when there is no spare letter.
  bool PlaceHostDirectory(const std::string& host_dir, int* drive, DirectoryPath* dir);
  int LastDrive() const;  // the drive count function 0Eh reports
  std::string HostPath(int drive, const DirectoryPath& dir) const;
  std::string CurrentHostDirectory() const { return HostPath(current_drive, drives[current_drive].current); }
  // An access to an unmapped drive: DOS asks the critical-error handler, as for a drive with
  // no disk in it. Gives the error the call then fails with.
  uint16_t DriveNotReady(int drive);
  // The drive a path names (its letter, else the current drive); -1 for a bad letter.
  int DriveOfPath(std::string_view dos_path) const;
  // 0 when the path's drive is mapped; otherwise the error the call fails with (an unmapped
  // drive after the critical-error handler had its say).
  uint16_t CheckDrive(std::string_view dos_path);
  void CloseHandle(uint16_t handle, bool commit, uint16_t* error);
};

// The path text a call passes (ASCIIZ); false when it has no end within kMaxPathChars.
bool TakeDosString(const void* ptr, std::string* out);

// Groups of functions, each in its own file.
void InstallDosDrives(DosKernel& dos);       // 0Dh 0Eh 19h
void InstallDosDirectories(DosKernel& dos);  // 3Bh 47h 60h
void InstallDosSearch(DosKernel& dos);       // 1Ah 4Eh 4Fh
void InstallDosHandles(DosKernel& dos);      // 3Dh 3Eh 3Fh 40h 42h

}  // namespace qel
