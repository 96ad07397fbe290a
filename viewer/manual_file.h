// Where the page engine's bytes come from: the manual file opened by the viewer, or a block of
// memory (the engine's own checks, the fuzz target and the benchmark).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace qel {

class ManualFile {
 public:
  virtual ~ManualFile() = default;
  // Reads up to `out.size()` bytes from `offset`; gives the number read (0 at the end of the
  // file), or nothing when the read fails.
  virtual std::optional<uint32_t> ReadAt(uint32_t offset, std::span<uint8_t> out) = 0;
};

// A manual held in memory (not owned). Counts the reads, so a check can see what a movement
// cost.
class MemoryManualFile : public ManualFile {
 public:
  explicit MemoryManualFile(std::string_view bytes) : bytes_(bytes) {}
  std::optional<uint32_t> ReadAt(uint32_t offset, std::span<uint8_t> out) override {
    ++reads_;
    if (offset >= bytes_.size()) return 0u;
    size_t n = std::min(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return static_cast<uint32_t>(n);
  }
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  int Reads() const { return reads_; }

 private:
  std::string_view bytes_;
  int reads_ = 0;
};

}  // namespace qel
