#include "platform/dos_host_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/bios.h"

namespace qel {
namespace {

constexpr uint64_t kPageBytes = 4096;

uint64_t PageStart(uint64_t offset) { return offset & ~(kPageBytes - 1); }

// Writes all `n` bytes unless the host fails; gives the count written and the failing errno.
size_t WriteAll(HostFiles& files, int fd, const uint8_t* data, size_t n, uint64_t at, int* error) {
  size_t done = 0;
  *error = 0;
  while (done < n) {
    ssize_t w = files.WriteAt(fd, data + done, n - done, at + done);
    if (w <= 0) {
      *error = w < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(w);
  }
  return done;
}

// A full disk (or a file-size limit) is not a fault in DOS: the write comes back short.
bool IsOutOfRoom(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

int64_t ModifiedNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

void DiskCall(Machine* m, const std::function<void()>& work) {
  if (m) {
    RunDiskCall(*m, work);
  } else {
    work();
  }
}

HostFile::HostFile(HostFiles& files, int fd, uint64_t size)
    : files_(files),
      fd_(fd),
      host_size_(size),
      window_(static_cast<uint8_t*>(std::aligned_alloc(kWindowAlignment, kWindowBytes))) {
  if (!window_) throw std::bad_alloc();
  NoteHostState();
}

void HostFile::NoteHostState() {
  struct stat st;
  if (files_.StatOf(fd_, &st) == 0) noted_mtime_ns_ = ModifiedNs(st);
}

void HostFile::Revalidate(Machine* m) {
  struct stat st;
  bool same = false;
  DiskCall(m, [&] {
    same = files_.StatOf(fd_, &st) != 0 ||
           (static_cast<uint64_t>(st.st_size) == host_size_ && ModifiedNs(st) == noted_mtime_ns_);
  });
  if (same) return;
  // The program's own writes still go back (DOS would have written them already); nothing it
  // read before the change is used again.
  if (Flush(m) != Status::kOk) {
    deferred_fault_ = true;
    return;
  }
  window_bytes_ = 0;
  host_size_ = static_cast<uint64_t>(st.st_size);
  noted_mtime_ns_ = ModifiedNs(st);
}

HostFile::~HostFile() {
  if (fd_ >= 0) files_.Close(fd_);
}

HostFile::Status HostFile::Close(Machine* m) {
  Status status = Flush(m);
  int result = 0;
  DiskCall(m, [&] { result = files_.Close(fd_); });
  fd_ = -1;
  // A host that reports a failed write-back only at the close (a network file system, a
  // full disk under delayed allocation) has lost bytes this handle wrote.
  if (result != 0 && wrote_) return Status::kWriteFault;
  return status;
}

HostFile::Status HostFile::Flush(Machine* m) {
  if (dirty_from_ >= dirty_to_) return Status::kOk;
  int error = 0;
  size_t length = dirty_to_ - dirty_from_;
  size_t written = 0;
  DiskCall(m, [&] {
    wrote_ = true;
    written = WriteAll(files_, fd_, window_.get() + dirty_from_, length, window_start_ + dirty_from_, &error);
    NoteHostState();
  });
  if (written < length) {
    dirty_from_ += written;  // what did reach the host is clean; the rest stays dirty
    return Status::kWriteFault;
  }
  dirty_from_ = UINT64_MAX;
  dirty_to_ = 0;
  deferred_fault_ = false;
  return Status::kOk;
}

HostFile::Status HostFile::Refill(Machine* m, uint64_t at, size_t n) {
  if (Flush(m) != Status::kOk) return Status::kWriteFault;
  uint64_t start = at;
  if (window_bytes_ > 0 && at < window_start_) {
    // Moving backwards through the file: keep the window ending after the bytes wanted.
    start = at + n > kWindowBytes ? at + n - kWindowBytes : 0;
  }
  start = PageStart(start);
  size_t want = static_cast<size_t>(std::min<uint64_t>(kWindowBytes, host_size_ - start));
  size_t got = 0;
  bool failed = false;
  DiskCall(m, [&] {
    while (got < want) {
      ssize_t r = files_.ReadAt(fd_, window_.get() + got, want - got, start + got);
      if (r < 0) failed = true;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
  });
  window_start_ = start;
  window_bytes_ = failed ? 0 : got;
  if (failed) return Status::kReadFault;
  if (got < want) host_size_ = start + got;  // the file was cut short on the host meanwhile
  return Status::kOk;
}

HostFile::Transfer HostFile::ReadOutsideWindow(Machine* m, uint8_t* out, size_t n) {
  uint64_t start_position = position_;
  size_t done = 0;
  while (done < n && position_ < host_size_) {
    uint64_t offset = position_ - window_start_;
    if (position_ >= window_start_ && offset < window_bytes_) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(n - done, window_bytes_ - offset));
      std::memcpy(out + done, window_.get() + offset, take);
      done += take;
      position_ += take;
      continue;
    }
    if (dirty_from_ < dirty_to_ && Flush(m) != Status::kOk) {
      // The program's bytes cannot reach the host now: they stay, and a write or the close
      // reports it. This read goes around them.
      deferred_fault_ = true;
      position_ = start_position;
      return ReadAroundWindow(m, out, n);
    }
    Status status = Refill(m, position_, n - done);
    if (status != Status::kOk) {
      position_ = start_position;
      return {0, status};
    }
  }
  return {done, Status::kOk};
}

HostFile::Transfer HostFile::ReadAroundWindow(Machine* m, uint8_t* out, size_t n) {
  size_t want = static_cast<size_t>(std::min<uint64_t>(n, host_size_ > position_ ? host_size_ - position_ : 0));
  size_t got = 0;
  bool failed = false;
  DiskCall(m, [&] {
    while (got < want) {
      ssize_t r = files_.ReadAt(fd_, out + got, want - got, position_ + got);
      if (r < 0) failed = true;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
  });
  if (failed) return {0, Status::kReadFault};
  // The program's own bytes, where the read covers them, are the ones it wrote.
  uint64_t from = std::max(position_, window_start_ + dirty_from_);
  uint64_t to = std::min(position_ + got, window_start_ + dirty_to_);
  if (from < to) std::memcpy(out + (from - position_), window_.get() + (from - window_start_), to - from);
  position_ += got;
  return {got, Status::kOk};
}

HostFile::Transfer HostFile::WriteOutsideWindow(Machine* m, const uint8_t* data, size_t n) {
  if (Flush(m) != Status::kOk) return {0, Status::kWriteFault};
  if (position_ + n <= host_size_) {
    // Inside the file: take the bytes into the window when they fit there, else start a new
    // window here.
    uint64_t offset = position_ - window_start_;
    if (!(offset <= window_bytes_ && n <= kWindowBytes - offset)) {
      window_start_ = position_;
      window_bytes_ = 0;
    }
    return Write(m, data, n);
  }
  // The file grows: write through, so the count says what the host had room for.
  int error = 0;
  size_t written = 0;
  DiskCall(m, [&] {
    wrote_ = true;
    written = WriteAll(files_, fd_, data, n, position_, &error);
    NoteHostState();
  });
  if (written < n && !IsOutOfRoom(error) && written == 0) return {0, Status::kWriteFault};
  uint64_t end = position_ + written;
  uint64_t window_end = window_start_ + window_bytes_;
  uint64_t from = std::max(position_, window_start_);
  uint64_t to = std::min(end, window_end);
  if (from < to) std::memcpy(window_.get() + (from - window_start_), data + (from - position_), to - from);
  host_size_ = std::max(host_size_, end);
  position_ = end;
  return {written, Status::kOk};
}

HostFile::Status HostFile::Truncate(Machine* m) {
  if (Flush(m) != Status::kOk) return Status::kWriteFault;
  int result = 0;
  DiskCall(m, [&] {
    wrote_ = true;
    result = files_.Truncate(fd_, position_);
    NoteHostState();
  });
  if (result != 0) return Status::kWriteFault;
  host_size_ = position_;
  if (window_start_ >= host_size_) {
    window_bytes_ = 0;
  } else {
    window_bytes_ = std::min(window_bytes_, host_size_ - window_start_);
  }
  return Status::kOk;
}

}  // namespace qel
