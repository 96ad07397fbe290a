// The current directories: DOS functions 3Bh (change directory) and 47h (get the current
// directory of a drive). Each drive keeps its own, as DOS does. They belong to the machine, not
// to the process: the process's working directory never moves, and a child starts in the
// current drive's directory (dos_exec).
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/dos_file_system_state.h"
#include "platform/dos_kernel.h"
#include "platform/dos_names.h"
#include "platform/dos_paths.h"
#include "platform/interrupts.h"

namespace qel {
namespace {

void ChangeDirectory(Machine& m, Regs& r) {
  DosFileSystem::State& s = m.files().state();
  std::string path;
  if (!TakeDosString(r.ptr, &path) || path.empty()) return SetDosError(r, dos_error::kPathNotFound);
  if (uint16_t error = s.CheckDrive(path)) return SetDosError(r, error);

  uint16_t error = 0;
  ResolvedPath resolved;
  DiskCall(&m, [&] {
    error = ResolvePath(s, path, PathKind::kDirectory, &resolved);
    if (error == 0 && s.files().Access(resolved.host, X_OK) != 0) error = dos_error::kPathNotFound;
  });
  if (error == 0 && DosDirectoryText(resolved.directory).size() > kMaxDirectoryChars) {
    error = dos_error::kPathNotFound;  // deeper than a DOS path can say
  }
  if (error != 0) return SetDosError(r, error);
  s.drives[resolved.drive].current = std::move(resolved.directory);
}

void GetCurrentDirectory(Machine& m, Regs& r) {
  DosFileSystem::State& s = m.files().state();
  int drive = r.dl() == 0 ? s.current_drive : r.dl() - 1;
  if (drive >= kDriveLetters || !s.drives[drive].mapped || !r.ptr) {
    return SetDosError(r, dos_error::kInvalidDrive);
  }
  std::string text = DosDirectoryText(s.drives[drive].current);
  text.resize(std::min(text.size(), kMaxDirectoryChars));
  std::memcpy(r.ptr, text.c_str(), text.size() + 1);
}

// 60h: the full DOS form ("D:\TOOLS\EDIT.COM") of the path at DS:SI into the 128-byte buffer
// at ES:DI. A name written from "/" with forward slashes ("/bin/bash") is a host path, as the
// host's environment names files, and gets the DOS form of the drive that holds it; so a
// program that keeps a file's name for later finds it from every drive.
void TrueName(Machine& m, Regs& r) {
  DosFileSystem::State& s = m.files().state();
  std::string path;
  if (!TakeDosString(r.ptr, &path) || path.empty() || !r.ptr_es) return SetDosError(r, dos_error::kPathNotFound);
  std::string text;
  if (path[0] == '/' && path.find('\\') == std::string::npos) {
    int drive = 0;
    DirectoryPath components;
    if (s.files().Access(path, F_OK) != 0 || !LocateHostPath(s, path, &drive, &components)) {
      return SetDosError(r, dos_error::kPathNotFound);
    }
    text = std::string(1, static_cast<char>('A' + drive)) + ":\\" + DosDirectoryText(components);
  } else {
    if (uint16_t error = s.CheckDrive(path)) return SetDosError(r, error);
    ResolvedPath resolved;
    if (uint16_t error = ResolvePath(s, path, PathKind::kParent, &resolved)) return SetDosError(r, error);
    text = m.files().DosPathOfHost(resolved.host);
    if (!resolved.last.empty()) {
      if (!resolved.directory.empty()) text += '\\';
      text += UpperAscii(resolved.last);
    }
  }
  if (text.size() >= kMaxPathChars) return SetDosError(r, dos_error::kPathNotFound);
  std::memcpy(r.ptr_es, text.c_str(), text.size() + 1);
}

}  // namespace

void InstallDosDirectories(DosKernel& dos) {
  dos.Register(dos_fn::kChangeDirectory, ChangeDirectory);
  dos.Register(dos_fn::kGetCurrentDirectory, GetCurrentDirectory);
  dos.Register(dos_fn::kTrueName, TrueName);
}

}  // namespace qel
