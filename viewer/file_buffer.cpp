#include "viewer/file_buffer.h"

#include <algorithm>
#include <span>

namespace qel {

FileBuffer::FileBuffer(ManualFile& file, uint32_t file_size, uint32_t block_size)
    : file_(file),
      file_size_(file_size),
      block_size_(block_size),
      block_mode_(file_size >= block_size),
      bytes_((block_mode_ ? block_size : file_size) + 1) {}

bool FileBuffer::ReadBlock(BlockKind which) {
  switch (which) {
    case BlockKind::kWholeFile:
      return Load(0, file_size_);
    case BlockKind::kFirst:
      return Load(0, block_size_);
    case BlockKind::kNext:
      if (End() >= file_size_) return Load(0, block_size_);  // nothing follows the last block
      return Load(End(), block_size_);
    case BlockKind::kPrevious:
      if (start_ == 0) return ReadBlock(BlockKind::kLast);
      if (start_ < block_size_) return Load(0, start_);
      return Load(start_ - block_size_, block_size_);
    case BlockKind::kLast:
      return Load(file_size_ > block_size_ ? file_size_ - block_size_ : 0, block_size_);
  }
  return false;
}

bool FileBuffer::Load(uint32_t from, uint32_t count) {
  // Never beyond the size the file had when it was opened: a file that changes under the
  // viewer shows as a read error instead of as a block that does not fit the others.
  uint32_t want = std::min(count, file_size_ - std::min(from, file_size_));
  std::optional<uint32_t> got = file_.ReadAt(from, std::span(bytes_.data(), want));
  if (!got || *got != want) return false;
  uint32_t n = want;
  if (n > 0 && bytes_[n - 1] == kCr) {
    // Take in the LF of the line end the edge would split; a CR at the end of the file has
    // nothing behind it.
    if (from + n >= file_size_) return false;
    std::optional<uint32_t> one = file_.ReadAt(from + n, std::span(bytes_.data() + n, 1));
    if (!one || *one != 1) return false;
    ++n;
  }
  start_ = from;
  length_ = n;
  if (!block_mode_) {
    state_ = BlockState::kWholeFile;
  } else if (start_ == 0) {
    state_ = BlockState::kFirstBlock;
  } else if (End() >= file_size_) {
    state_ = BlockState::kLastBlock;
  } else {
    state_ = BlockState::kMiddleBlock;
  }
  return true;
}

bool FileBuffer::Bring(uint32_t offset) {
  if (Holds(offset)) return true;
  if (!block_mode_) return ReadBlock(BlockKind::kWholeFile) && Holds(offset);
  if (offset == 0) return ReadBlock(BlockKind::kFirst);
  if (offset >= file_size_ - block_size_) return ReadBlock(BlockKind::kLast);
  // Every read moves the buffer at least one byte towards the offset.
  while (!Holds(offset)) {
    if (!ReadBlock(offset >= End() ? BlockKind::kNext : BlockKind::kPrevious)) return false;
  }
  return true;
}

}  // namespace qel
