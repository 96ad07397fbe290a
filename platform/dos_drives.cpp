// The drives: the mapping of drive letters to host directories, the current drive, and DOS
// functions 0Dh (disk reset), 0Eh (select drive) and 19h (current drive). Also the file
// system's own setup and teardown.
#include <sys/stat.h>

#include <cstring>

#include "platform/dos_file_system_state.h"
#include "platform/dos_kernel.h"
#include "platform/dos_paths.h"
#include "platform/interrupts.h"

namespace qel {
namespace {

// Gives 0 for A to 25 for Z in either case, and -1 for anything else. Callers must test for -1
// before indexing the drives.
int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

void ResetDisk(Machine& m, Regs&) { m.files().FlushAll(); }

void SelectDrive(Machine& m, Regs& r) {
  DosFileSystem::State& s = m.files().state();
  uint8_t drive = r.dl();
  // An empty bay cannot become the current drive: the current one stays.
  if (drive < kDriveLetters && s.drives[drive].mapped && drive != s.current_drive) {
    s.current_drive = drive;
  }
  // Set whether or not the drive changed, since this call has no way to report an error.
  r.set_al(static_cast<uint8_t>(s.LastDrive()));
}

void CurrentDrive(Machine& m, Regs& r) { r.set_al(static_cast<uint8_t>(m.files().state().current_drive)); }

}  // namespace

// Gives the drive and directory that stand for a host directory. A mapped drive is preferred; if
// none holds it, or its DOS form would be too long, the spare drive is rooted at the directory
// itself, which leaves an empty path. Fails only when there is no spare letter either.
bool DosFileSystem::State::PlaceHostDirectory(const std::string& host_dir, int* drive, DirectoryPath* dir) {
  if (LocateHostPath(*this, host_dir, drive, dir) && DosDirectoryText(*dir).size() <= kMaxDirectoryChars) {
    return true;
  }
  if (spare_drive < 0) return false;
  // Replaces the whole entry, so a later directory that needs the spare drive moves the same
  // letter to a new root.
  drives[spare_drive] = {true, CleanHostPath(files(), host_dir), {}};
  *drive = spare_drive;
  dir->clear();
  return true;
}

bool TakeDosString(const void* ptr, std::string* out) {
  if (!ptr) return false;
  const char* text = static_cast<const char*>(ptr);
  // The search for the zero stops after kMaxPathChars bytes, so a string without one is refused
  // instead of being read on. `out` is left alone on failure.
  const void* end = std::memchr(text, 0, kMaxPathChars);
  if (!end) return false;
  out->assign(text, static_cast<const char*>(end));
  return true;
}

// A count, not an index: with F (index 5) as the highest mapped letter it gives 6, unless
// kMinLastDrive is larger. Unmapped letters below the highest are counted too.
int DosFileSystem::State::LastDrive() const {
  int last = kMinLastDrive;
  for (int d = 0; d < kDriveLetters; ++d) {
    if (drives[d].mapped && d + 1 > last) last = d + 1;
  }
  return last;
}

std::string DosFileSystem::State::HostPath(int drive, const DirectoryPath& dir) const {
  std::string path = drives[drive].root;
  // Joins the host's spelling of each component, not the DOS one, so the result can be handed to
  // host calls.
  for (const PathComponent& c : dir) path = JoinHost(path, c.host);
  return path;
}

uint16_t DosFileSystem::State::DriveNotReady(int drive) {
  // The critical error handler is asked again for as long as it answers retry; every other answer
  // ends in the not-ready error.
  while (m.dos().CriticalError(static_cast<uint8_t>(drive), kCriticalNotReady, false) == kCriticalRetry) {
  }
  return dos_error::kNotReady;
}

// Something before the colon that is no letter is a bad path and fails at once. A letter without a
// mapping counts as a drive that is not ready and goes through the critical error handler first,
// so call this before resolving the path.
uint16_t DosFileSystem::State::CheckDrive(std::string_view dos_path) {
  int drive = DriveOfPath(dos_path);
  if (drive < 0) return dos_error::kPathNotFound;
  return drives[drive].mapped ? 0 : DriveNotReady(drive);
}

int DosFileSystem::State::DriveOfPath(std::string_view dos_path) const {
  if (dos_path.size() >= 2 && dos_path[1] == ':') return DriveIndex(dos_path[0]);
  return current_drive;
}

DosFileSystem::DosFileSystem(Machine& m, const std::vector<DriveMapping>& drives,
                             const std::string& host_start_directory)
    : m_(m), s_(std::make_unique<State>(m)) {
  // C starts as the whole host file system. The mappings are applied afterwards, so one for C
  // replaces this root, and of two for the same letter the later one wins.
  s_->drives[kDriveC] = {true, "/", {}};
  for (const DriveMapping& mapping : drives) {
    int d = DriveIndex(mapping.letter);
    if (d < 0 || mapping.host_root.empty()) continue;
    s_->drives[d] = {true, CleanHostPath(s_->files(), mapping.host_root), {}};
  }
  std::string start = host_start_directory;
  if (start.empty()) start = s_->files().WorkingDirectory();
  // Chosen after the mappings, so the spare letter is one they left free. It stays unmapped until
  // PlaceHostDirectory needs it.
  for (int d = kFirstSpareDrive; d < kDriveLetters && s_->spare_drive < 0; ++d) {
    if (!s_->drives[d].mapped) s_->spare_drive = d;
  }
  int drive = kDriveC;
  DirectoryPath dir;
  if (s_->PlaceHostDirectory(start, &drive, &dir)) {
    s_->current_drive = drive;
    s_->drives[drive].current = std::move(dir);
  } else {
    // The constructor does not throw here. It keeps the reason in `start_refusal_` and leaves the
    // current drive as State set it up.
    start_refusal_ = "the directory " + start + " lies outside every drive, and no drive letter is left for it";
  }
}

DosFileSystem::~DosFileSystem() {
  // The machine is going away: no disk calls now, and no replacing of files.
  for (uint16_t h = kFirstFileHandle; h < kHandleCount; ++h) {
    uint16_t error = 0;
    if (s_->handles[h]) s_->CloseHandle(h, false, &error);
  }
}

void DosFileSystem::Install(DosKernel& dos) {
  InstallDosDrives(dos);
  InstallDosDirectories(dos);
  InstallDosSearch(dos);
  InstallDosHandles(dos);
}

void InstallDosDrives(DosKernel& dos) {
  dos.Register(dos_fn::kResetDisk, ResetDisk);
  dos.Register(dos_fn::kSelectDrive, SelectDrive);
  dos.Register(dos_fn::kCurrentDrive, CurrentDrive);
}

std::string DosFileSystem::DosPathOfHost(const std::string& host_path) const {
  int drive = 0;
  DirectoryPath components;
  if (host_path.empty() || !LocateHostPath(*s_, host_path, &drive, &components)) return "";
  return std::string(1, static_cast<char>('A' + drive)) + ":\\" + DosDirectoryText(components);
}

// Tries an existing entry first, then a directory, and last a name that need not exist inside a
// parent that does. That last step gives a file about to be created its host path; names with
// wildcards are excluded because they stand for no single file.
std::string DosFileSystem::HostPathOfDos(std::string_view dos_path) const {
  ResolvedPath r;
  if (ResolvePath(*s_, dos_path, PathKind::kEntry, &r) == 0) return r.host;
  if (ResolvePath(*s_, dos_path, PathKind::kDirectory, &r) == 0) return r.host;
  if (ResolvePath(*s_, dos_path, PathKind::kParent, &r) == 0 && !r.last.empty() &&
      r.last.find_first_of("*?") == std::string::npos) {
    return JoinHost(r.host, r.last);
  }
  return "";
}

DosFileSystem::CopyFailure DosFileSystem::LastCopyFailure() const { return s_->last_copy_failure; }

// Device and inode together identify a file on the host, so two DOS paths to the same file compare
// equal. stat follows symbolic links, so a link has the id of its target. On failure the id is a
// default one.
DosFileSystem::HostFileId DosFileSystem::HostFileIdOfDos(std::string_view dos_path) const {
  ResolvedPath r;
  struct stat st {};
  if (ResolvePath(*s_, dos_path, PathKind::kEntry, &r) != 0 || stat(r.host.c_str(), &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Unlike DosPathOfHost this may change the drive table: when no drive holds the file, its
// directory becomes the root of a free letter, which stays mapped. For /data/x/a.txt that root is
// /data/x.
std::string DosFileSystem::DosPathOfHostFile(const std::string& host_path) {
  std::string path = DosPathOfHost(host_path);
  if (!path.empty() || host_path.empty()) return path;
  std::string clean = CleanHostPath(s_->files(), host_path);
  std::string directory = clean.substr(0, clean.rfind('/'));
  // For a file directly under "/", the text before the last slash is empty.
  if (directory.empty()) directory = "/";
  // Searches from the last letter down, while the spare letter was picked from the low end, so the
  // two meet only when every higher letter is taken.
  for (int d = kDriveLetters - 1; d > kDriveC; --d) {
    if (s_->drives[d].mapped) continue;
    s_->drives[d] = Drive{true, directory, {}};
    return DosPathOfHost(clean);
  }
  return "";
}

bool DosFileSystem::DriveMapped(int drive) const {
  return drive >= 0 && drive < kDriveLetters && s_->drives[drive].mapped;
}

std::string DosFileSystem::CurrentHostDirectory() const { return s_->CurrentHostDirectory(); }

std::string DosFileSystem::CurrentDosDirectory() const {
  return std::string(1, static_cast<char>('A' + s_->current_drive)) + ":\\" +
         DosDirectoryText(s_->drives[s_->current_drive].current);
}

bool DosFileSystem::FollowHostDirectory(const std::string& host_dir) {
  int drive = 0;
  DirectoryPath dir;
  struct stat st;
  // The order matters: PlaceHostDirectory may move the spare drive, so it runs only once the path
  // is known to be a directory. A refused path leaves the drives and the current drive as they
  // were.
  if (host_dir.empty() || s_->files().Stat(host_dir, &st) != 0 || !S_ISDIR(st.st_mode) ||
      !s_->PlaceHostDirectory(host_dir, &drive, &dir)) {
    return false;
  }
  s_->current_drive = drive;
  s_->drives[drive].current = std::move(dir);
  return true;
}

}  // namespace qel
