// A small file system of its own for a test: a size-limited tmpfs mounted on a directory of
// the test's temporary directory, and a way to fill it. Mounting needs the right to mount;
// where that is missing, `Mounted()` is false and the test skips with `SkipReason()`.
#pragma once
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qel::testkit {

class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& directory, size_t bytes) : path_(directory) {
    std::filesystem::create_directories(path_);
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      reason_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
    }
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& SkipReason() const { return reason_; }
  const std::string& path() const { return path_; }

  // Takes every free block with a file of its own, so the next block any file needs fails.
  void Fill() const {
    int fd = open((path_ + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::vector<char> chunk(4096, 'f');
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    close(fd);
  }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace qel::testkit
