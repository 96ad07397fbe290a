// A host file behind a DOS handle, with read-ahead and write-behind through one buffer, so
// that many small DOS reads and writes cost few system calls.
//
// The buffer holds a window of the file. A read inside the window is a copy; a read outside
// it writes back what is dirty and reads a new window from the host. A write inside the file's
// host length goes into the window and is written back later, in large pieces, so a
// read-modify-write pass over a file (read, seek back, write) costs one host read and one host
// write per window. A write that extends the file is written through at once: only the host
// can say how much room there is, and DOS reports a full disk as a short count at the write.
//
// Write-behind errors belong to writes. The dirty part of the window is one run of bytes the
// program wrote, nothing else: a write that does not join it writes the run back first. The
// run is written back by the write that fills the window or reaches the end of the file, so a
// pass over a file meets a host error (a full disk under a sparse file, say) at a DOS write;
// what is still dirty at close is written back there. A read that must move the window while
// the run cannot be written keeps it, reads around it, and the next write or the close fails.
//
// The file may change on the host while the program waits for the user. `Revalidate`, called
// after such a wait, looks at the host file again and drops a window that no longer matches
// it, so no byte read before the wait is handed out, or written back, afterwards.
//
// Host calls run through a DiskCall, which puts them inside a BIOS disk call (interrupt 13h)
// so a disk hook sees the activity; without a machine (at teardown) they run directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <memory>

#include "platform/host_files.h"

namespace qel {

class Machine;

// Runs host file work inside a BIOS disk call when a machine is given.
void DiskCall(Machine* m, const std::function<void()>& work);

class HostFile {
 public:
  // 256 KB: large enough that a system call serves hundreds of DOS calls, small enough that
  // the window stays in the processor's cache between the kernel's copy and the program's.
  static constexpr size_t kWindowBytes = size_t{1} << 18;
  static constexpr size_t kWindowAlignment = 4096;

  // Takes ownership of `fd`, a regular file of `size` bytes, opened through `files`.
  HostFile(HostFiles& files, int fd, uint64_t size);
  ~HostFile();  // closes the descriptor; a caller that wants dirty data kept calls Close
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  enum class Status { kOk, kReadFault, kWriteFault };
  struct Transfer {
    size_t bytes = 0;
    Status status = Status::kOk;
  };

  // Reads at the file pointer and moves it on; fewer bytes than asked at the end of the file.
  Transfer Read(Machine* m, uint8_t* out, size_t n) {
    uint64_t offset = position_ - window_start_;  // wraps above window_bytes_ when before it
    if (offset <= window_bytes_ && n <= window_bytes_ - offset) {
      std::memcpy(out, window_.get() + offset, n);
      position_ += n;
      return {n, Status::kOk};
    }
    return ReadOutsideWindow(m, out, n);
  }
  // Writes at the file pointer; a full disk gives a short count with status kOk.
  Transfer Write(Machine* m, const uint8_t* data, size_t n) {
    uint64_t offset = position_ - window_start_;
    if (offset <= window_bytes_ && n <= kWindowBytes - offset && position_ + n <= host_size_ &&
        JoinsDirtyRun(offset, n)) {
      std::memcpy(window_.get() + offset, data, n);
      MarkDirty(offset, offset + n);
      if (offset + n > window_bytes_) window_bytes_ = offset + n;
      position_ += n;
      if (dirty_to_ == kWindowBytes || window_start_ + dirty_to_ == host_size_) {
        if (Flush(m) != Status::kOk) return {0, Status::kWriteFault};
      }
      return {n, Status::kOk};
    }
    return WriteOutsideWindow(m, data, n);
  }
  // Sets the file's length to the file pointer (a DOS write of no bytes).
  Status Truncate(Machine* m);
  // Writes every dirty byte back to the host.
  Status Flush(Machine* m);
  // Writes every dirty byte back and closes the descriptor; a close that fails after this
  // handle wrote counts as a write fault (the host lost what it had taken).
  Status Close(Machine* m);
  // Looks at the host file again: when its length or modification time is not what this
  // handle last left, the window is written back and dropped and the length taken anew.
  // A window that cannot be written back stays, and the next write or the close fails.
  void Revalidate(Machine* m);

  uint64_t Position() const { return position_; }
  void SetPosition(uint64_t p) { position_ = p; }
  uint64_t Size() const { return host_size_; }
  int Fd() const { return fd_; }

 private:
  Transfer ReadOutsideWindow(Machine* m, uint8_t* out, size_t n);
  Transfer WriteOutsideWindow(Machine* m, const uint8_t* data, size_t n);
  // Reads a new window that holds `at` (and the `n` bytes wanted there, where they fit).
  Status Refill(Machine* m, uint64_t at, size_t n);
  // True when a write of `n` bytes at window offset `offset` joins the dirty run (or there is
  // none) and no earlier write-behind has failed.
  bool JoinsDirtyRun(uint64_t offset, size_t n) const {
    if (deferred_fault_) return false;
    return dirty_from_ >= dirty_to_ || (offset <= dirty_to_ && offset + n >= dirty_from_);
  }
  // Reads straight from the host, around a window that must stay.
  Transfer ReadAroundWindow(Machine* m, uint8_t* out, size_t n);
  // Remembers the host file's length and time as this handle leaves them.
  void NoteHostState();
  void MarkDirty(uint64_t from, uint64_t to) {
    if (from < dirty_from_) dirty_from_ = from;
    if (to > dirty_to_) dirty_to_ = to;
  }

  HostFiles& files_;
  int fd_;
  uint64_t host_size_;      // the file's length on the host (writes beyond it go through)
  uint64_t position_ = 0;   // the DOS file pointer
  struct FreeWindow {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // Page-aligned, so the kernel copies into it at full speed.
  std::unique_ptr<uint8_t[], FreeWindow> window_;
  uint64_t window_start_ = 0;          // file offset of window_[0]
  uint64_t window_bytes_ = 0;          // valid bytes in the window
  uint64_t dirty_from_ = UINT64_MAX;   // dirty range, window offsets; empty when from >= to
  uint64_t dirty_to_ = 0;
  bool wrote_ = false;                 // the host has taken a write of this handle
  bool deferred_fault_ = false;        // a write-behind failed where no write could report it
  int64_t noted_mtime_ns_ = -1;        // the host file's time as this handle last left it
};

}  // namespace qel
