// Files by handle: DOS functions 3Dh (open), 3Eh (close), 3Fh (read), 40h (write) and 42h
// (move the file pointer). Handles 0 to 4 are the standard devices: 0 reads a line from the
// keyboard, 1 and 2 write to the console, 3 and 4 (aux, printer) take and give nothing.
// Handles from 5 on are host files (see dos_host_file.h for the buffering).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>  // W_OK

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/bios.h"
#include "platform/console_device.h"
#include "platform/dos_file_system_state.h"
#include "platform/dos_kernel.h"
#include "platform/dos_paths.h"
#include "platform/interrupts.h"

namespace qel {
namespace {

constexpr uint8_t kAccessMask = 0x07;  // the sharing-mode bits above are not kept
// Bit 3, reserved in DOS: write through a copy that replaces the file at close.
constexpr uint8_t kReplaceOnClose = 0x08;
// A move before the start of the file: DOS would take it and then write at a position four
// gigabytes on; the layer refuses it with DOS's seek error instead.
constexpr uint16_t kSeekError = 25;
constexpr uint16_t kStdAux = 3, kStdPrn = 4;
constexpr size_t kConsoleLineChars = 126;
constexpr uint8_t kBackspace = 0x08, kReturn = 0x0D;

uint16_t ErrorOfErrno(int e) {
  switch (e) {
    case ENOENT: return dos_error::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos_error::kTooManyOpenFiles;
    default: return dos_error::kAccessDenied;
  }
}

// Why a copy beside a file could not be made, where the cause is one the user can mend.
DosFileSystem::CopyFailure CopyFailureOf(int e) {
  switch (e) {
    case ENOSPC:
    case EDQUOT: return DosFileSystem::CopyFailure::kNoRoom;
    case EACCES:
    case EPERM: return DosFileSystem::CopyFailure::kDirectoryNotWritable;
    default: return DosFileSystem::CopyFailure::kNone;
  }
}

uint16_t ErrorOf(HostFile::Status status) {
  return status == HostFile::Status::kReadFault ? dos_error::kReadFault : dos_error::kWriteFault;
}

bool SameFile(HostFiles& files, const struct stat& a, const std::string& path) {
  struct stat b;
  return !path.empty() && files.Stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The running program's own file is never rewritten in place: its pages are in use.
bool IsRunningProgram(Machine& m, const std::string& host_path) {
  HostFiles& files = m.host().Files();
  struct stat st;
  if (files.Stat(host_path, &st) != 0) return false;
  return SameFile(files, st, m.config().program_host_path) || SameFile(files, st, "/proc/self/exe");
}

OpenFile* FileOf(DosFileSystem::State& s, uint16_t handle) {
  return handle < kHandleCount ? s.handles[handle].get() : nullptr;
}

// After the machine has waited on the host, the file may have changed there: look again
// before the window serves or takes another byte.
void LookAgainAfterWait(Machine& m, OpenFile* f) {
  if (f->seen_host_waits == m.HostWaits()) return;
  f->seen_host_waits = m.HostWaits();
  f->file->Revalidate(&m);
}

// Opens the host file for a handle; gives 0 or the DOS error.
// A file is writable to DOS when its mode gives someone write permission and the host lets
// this process write it (root's host rights alone do not count).
bool WritableFile(HostFiles& files, const std::string& host) {
  struct stat st;
  return files.Stat(host, &st) == 0 && (st.st_mode & 0222) != 0 && files.Access(host, W_OK) == 0;
}

uint16_t OpenHost(Machine& m, const std::string& host, HandleAccess access, bool replace, OpenFile* f) {
  static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  HostFiles& files = m.host().Files();
  bool writing = access != HandleAccess::kRead;
  bool own_program = writing && IsRunningProgram(m, host);
  bool copy = own_program || (writing && replace);
  // A read-only file stays read-only through the copy too.
  if (copy && !WritableFile(files, host)) return dos_error::kAccessDenied;
  int fd = -1;
  if (!copy) fd = files.Open(host, kFlags[static_cast<int>(access)] | O_CLOEXEC | O_NOCTTY);
  // A file the host will not open for writing because it is being run: work on a copy.
  if (copy || (fd < 0 && writing && errno == ETXTBSY)) {
    fd = OpenReplacement(files, host, &f->replacement);
    f->replacing = fd >= 0;
    if (fd < 0) {
      const int e = errno;
      const auto failure = CopyFailureOf(e);
      // Another file may be rewritten in place when no copy can be made beside it (the caller
      // reads back what it wrote); the running program's own file never is.
      if (failure != DosFileSystem::CopyFailure::kNone && !own_program) {
        fd = open(host.c_str(), kFlags[static_cast<int>(access)] | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) m.files().state().last_copy_failure = failure;
      } else {
        m.files().state().last_copy_failure = failure;
      }
      if (fd < 0) return failure == DosFileSystem::CopyFailure::kNoRoom ? dos_error::kWriteFault : ErrorOfErrno(e);
    }
  }
  if (fd < 0) return ErrorOfErrno(errno);
  struct stat st;
  if (files.StatOf(fd, &st) != 0) {
    int e = errno;
    files.Close(fd);
    return ErrorOfErrno(e);
  }
  // A file without write permission is read-only to DOS, whoever runs the program (root's
  // host rights would otherwise let a write through).
  if (writing && !copy && !f->replacing && (st.st_mode & 0222) == 0) {
    files.Close(fd);
    return dos_error::kAccessDenied;
  }
  f->file = std::make_unique<HostFile>(files, fd, static_cast<uint64_t>(st.st_size));
  f->access = access;
  f->seen_host_waits = m.HostWaits();
  return 0;
}

void Open(Machine& m, Regs& r) {
  DosFileSystem::State& s = m.files().state();
  uint8_t mode = r.al() & kAccessMask;
  bool replace = (r.al() & kReplaceOnClose) != 0;
  if (mode > static_cast<uint8_t>(HandleAccess::kReadWrite)) return SetDosError(r, dos_error::kInvalidAccess);
  std::string path;
  if (!TakeDosString(r.ptr, &path)) return SetDosError(r, dos_error::kPathNotFound);
  if (uint16_t error = s.CheckDrive(path)) return SetDosError(r, error);
  uint16_t handle = kFirstFileHandle;
  while (handle < kHandleCount && s.handles[handle]) ++handle;
  if (handle == kHandleCount) return SetDosError(r, dos_error::kTooManyOpenFiles);

  auto f = std::make_unique<OpenFile>();
  uint16_t error = 0;
  s.last_copy_failure = DosFileSystem::CopyFailure::kNone;
  DiskCall(&m, [&] {
    ResolvedPath resolved;
    error = ResolvePath(s, path, PathKind::kEntry, &resolved);
    // DOS opens files only: a directory, a device or a pipe is refused.
    if (error == 0 && !resolved.is_regular) error = dos_error::kAccessDenied;
    if (error == 0) error = OpenHost(m, resolved.host, static_cast<HandleAccess>(mode), replace, f.get());
  });
  if (error != 0) return SetDosError(r, error);
  s.handles[handle] = std::move(f);
  r.ax = handle;
}

void Close(Machine& m, Regs& r) {
  DosFileSystem::State& s = m.files().state();
  if (r.bx < kFirstFileHandle) return;  // the standard devices stay
  if (!FileOf(s, r.bx)) return SetDosError(r, dos_error::kInvalidHandle);
  uint16_t error = 0;
  s.CloseHandle(r.bx, true, &error);
  if (error != 0) SetDosError(r, error);
}

// Handle 0: a line typed at the keyboard, echoed, ended by Enter (given as CR LF).
void ReadConsole(Machine& m, Regs& r) {
  std::string& pending = m.files().state().console_input;
  while (pending.empty()) {
    std::string line;
    for (;;) {
      uint8_t ch = bios::ReadKey(m).Char();
      if (ch == kReturn) {
        static const uint8_t kNewLine[] = {'\r', '\n'};
        m.console().Write(kNewLine, sizeof kNewLine);
        line += "\r\n";
        break;
      }
      if (ch == kBackspace) {
        if (line.empty()) continue;
        line.pop_back();
        static const uint8_t kRubOut[] = {kBackspace, ' ', kBackspace};
        m.console().Write(kRubOut, sizeof kRubOut);
      } else if (ch != 0 && line.size() < kConsoleLineChars) {
        line += static_cast<char>(ch);
        m.console().Write(&ch, 1);
      }
    }
    pending = std::move(line);
  }
  size_t n = std::min<size_t>(r.cx, pending.size());
  std::memcpy(r.ptr, pending.data(), n);
  pending.erase(0, n);
  r.ax = static_cast<uint16_t>(n);
}

void Read(Machine& m, Regs& r) {
  OpenFile* f = FileOf(m.files().state(), r.bx);
  if (!f) {
    if (r.bx == kStdin || r.bx == kStdout || r.bx == kStderr) return ReadConsole(m, r);
    if (r.bx == kStdAux || r.bx == kStdPrn) {
      r.ax = 0;
      return;
    }
    return SetDosError(r, dos_error::kInvalidHandle);
  }
  if (f->access == HandleAccess::kWrite) return SetDosError(r, dos_error::kAccessDenied);
  LookAgainAfterWait(m, f);
  HostFile::Transfer t = f->file->Read(&m, static_cast<uint8_t*>(r.ptr), r.cx);
  if (t.status != HostFile::Status::kOk) return SetDosError(r, ErrorOf(t.status));
  r.ax = static_cast<uint16_t>(t.bytes);
}

void Write(Machine& m, Regs& r) {
  OpenFile* f = FileOf(m.files().state(), r.bx);
  if (!f) {
    if (r.bx == kStdin || r.bx == kStdout || r.bx == kStderr) {
      m.console().Write(static_cast<const uint8_t*>(r.ptr), r.cx);
    } else if (r.bx != kStdAux && r.bx != kStdPrn) {
      return SetDosError(r, dos_error::kInvalidHandle);
    }
    r.ax = r.cx;
    return;
  }
  if (f->access == HandleAccess::kRead) return SetDosError(r, dos_error::kAccessDenied);
  LookAgainAfterWait(m, f);
  if (r.cx == 0) {
    // A write of nothing sets the file's length to the file pointer.
    HostFile::Status status = f->file->Truncate(&m);
    if (status != HostFile::Status::kOk) return SetDosError(r, ErrorOf(status));
    r.ax = 0;
    return;
  }
  HostFile::Transfer t = f->file->Write(&m, static_cast<const uint8_t*>(r.ptr), r.cx);
  if (t.status != HostFile::Status::kOk) return SetDosError(r, ErrorOf(t.status));
  r.ax = static_cast<uint16_t>(t.bytes);
}

void Seek(Machine& m, Regs& r) {
  OpenFile* f = FileOf(m.files().state(), r.bx);
  if (!f && r.bx >= kFirstFileHandle) return SetDosError(r, dos_error::kInvalidHandle);
  if (r.al() > 2) return SetDosError(r, dos_error::kInvalidFunction);
  if (!f) {  // a device has no position
    r.ax = r.dx = 0;
    return;
  }
  if (r.al() == 2) LookAgainAfterWait(m, f);  // the end is where the host has it now
  // CX:DX is a position from the start, or a signed distance from the pointer or the end.
  uint32_t value = (uint32_t{r.cx} << 16) | r.dx;
  int64_t target = r.al() == 0 ? int64_t{value}
                               : static_cast<int64_t>(r.al() == 1 ? f->file->Position() : f->file->Size()) +
                                     static_cast<int32_t>(value);
  if (target < 0) return SetDosError(r, kSeekError);
  f->file->SetPosition(static_cast<uint64_t>(target));
  r.ax = static_cast<uint16_t>(target);
  r.dx = static_cast<uint16_t>(target >> 16);
}

}  // namespace

void DosFileSystem::State::CloseHandle(uint16_t handle, bool commit, uint16_t* error) {
  OpenFile& f = *handles[handle];
  Machine* disk = commit ? &m : nullptr;
  if (f.replacing) {
    if (f.file->Flush(disk) != HostFile::Status::kOk) *error = dos_error::kWriteFault;
    if (commit && *error == 0) {
      int result = 0;
      DiskCall(disk, [&] { result = CommitReplacement(m.host().Files(), f.file->Fd(), f.replacement); });
      if (result != 0) *error = dos_error::kWriteFault;  // the original stays as it was
    }
  } else if (f.file->Close(disk) != HostFile::Status::kOk) {
    *error = dos_error::kWriteFault;
  }
  handles[handle].reset();  // an uncommitted copy has no name and goes with its descriptor
}

void DosFileSystem::FlushAll() {
  for (auto& f : s_->handles) {
    if (f) f->file->Flush(&m_);
  }
}

void DosFileSystem::CloseAll() {
  for (uint16_t h = kFirstFileHandle; h < kHandleCount; ++h) {
    uint16_t error = 0;
    if (s_->handles[h]) s_->CloseHandle(h, true, &error);
  }
  s_->console_input.clear();
}

void InstallDosHandles(DosKernel& dos) {
  dos.Register(dos_fn::kOpen, Open);
  dos.Register(dos_fn::kClose, Close);
  dos.Register(dos_fn::kRead, Read);
  dos.Register(dos_fn::kWrite, Write);
  dos.Register(dos_fn::kSeek, Seek);
}

}  // namespace qel
