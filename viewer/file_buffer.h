// The manual in memory: the whole file when it is shorter than a block, otherwise one block of
// it. A block that would end between the CR and the LF of a line end is given the LF as well,
// so a line end is never split by a block edge.
#pragma once
#include <cstdint>
#include <vector>

#include "viewer/manual_file.h"

namespace qel {

// Files shorter than this are held whole; longer ones a block at a time. A block and the
// viewer's data fit together in one 64 KB segment.
inline constexpr uint32_t BlockSize = 61'440;

inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kLf = 0x0A;

enum class BlockKind : uint8_t { kWholeFile, kFirst, kNext, kPrevious, kLast };
enum class BlockState : uint8_t { kWholeFile, kFirstBlock, kMiddleBlock, kLastBlock };

class FileBuffer {
 public:
  // `block_size` is BlockSize in the viewer; the checks use small blocks to cross many edges.
  FileBuffer(ManualFile& file, uint32_t file_size, uint32_t block_size = BlockSize);

  bool BlockMode() const { return block_mode_; }
  uint32_t FileSize() const { return file_size_; }

  // Fills the buffer with the whole file, or with the first, next, previous or last block.
  // The next block after the last is the first; the previous block before the first is the
  // last. False when a read fails (or gives fewer bytes than the file holds there), or when
  // the bytes end with a CR that has no byte behind it.
  [[nodiscard]] bool ReadBlock(BlockKind which);

  // Makes the buffer hold `offset` (below the file size): nothing when it does already,
  // otherwise the neighbouring block in the direction of the offset, the first block for
  // offset 0 and the last block for the last BlockSize bytes. False when a read fails.
  [[nodiscard]] bool Bring(uint32_t offset);

  bool Holds(uint32_t offset) const { return offset - start_ < length_; }
  uint8_t At(uint32_t offset) const { return bytes_[offset - start_]; }
  // The held bytes from `offset` (which the buffer holds) to the end of the buffer.
  const uint8_t* From(uint32_t offset) const { return bytes_.data() + (offset - start_); }
  uint32_t Start() const { return start_; }
  uint32_t End() const { return start_ + length_; }
  BlockState State() const { return state_; }

 private:
  bool Load(uint32_t from, uint32_t count);

  ManualFile& file_;
  uint32_t file_size_;
  uint32_t block_size_;
  bool block_mode_;
  std::vector<uint8_t> bytes_;  // the data and room for the LF a split line end takes in
  uint32_t start_ = 0;
  uint32_t length_ = 0;
  BlockState state_ = BlockState::kWholeFile;
};

}  // namespace qel
