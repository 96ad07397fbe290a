// The page engine over any manual: no movement may hang, crash or read outside the buffer,
// and a manual read in small blocks must give the screens of the same bytes held whole.
//
// Input: one byte choosing the block size, eight bytes of movements, then the manual.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "viewer/file_buffer.h"
#include "viewer/page_engine.h"
#include "viewer/text_area.h"

namespace {

constexpr size_t kMovementBytes = 8;
constexpr qel::Attribute kText = 0x07;

struct Viewed {
  explicit Viewed(std::string_view text, uint32_t block_size)
      : file(text), buffer(file, file.Size(), block_size), engine(buffer, screen, kText) {}
  bool Open() {
    return buffer.ReadBlock(buffer.BlockMode() ? qel::BlockKind::kFirst : qel::BlockKind::kWholeFile) &&
           engine.MoveHome();
  }
  bool Move(uint8_t code) {
    switch (code % 7) {
      case 0: return engine.MoveHome();
      case 1: return engine.MoveEnd();
      case 2: return engine.PageDown(false);
      case 3: return engine.PageDown(true);
      case 4: return engine.PageUp(false);
      case 5: return engine.PageUp(true);
      default: return engine.LineDown();
    }
  }
  qel::MemoryManualFile file;
  qel::CellScreen screen{kText};
  qel::FileBuffer buffer;
  qel::PageEngine engine;
};

void Same(const Viewed& a, const Viewed& b) {
  for (int row = qel::kFirstTextRow; row <= qel::kLastTextRow; ++row) {
    if (a.screen.Row(row) != b.screen.Row(row)) std::abort();
  }
  if (a.engine.Rows() != b.engine.Rows() || a.engine.Continuation() != b.engine.Continuation()) {
    std::abort();
  }
  // Every screen of a manual with lines ends with a line.
  if (a.buffer.FileSize() > 0 && !a.engine.Rows().back().IsLine()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + kMovementBytes) return 0;
  const uint32_t block_size = 1 + data[0] * 3u;
  const uint8_t* moves = data + 1;
  std::string_view text(reinterpret_cast<const char*>(data + 1 + kMovementBytes),
                        size - 1 - kMovementBytes);

  Viewed whole(text, static_cast<uint32_t>(text.size()) + 1);
  Viewed blocks(text, block_size);
  if (!whole.Open()) {
    // Only a manual ending in a lone CR cannot be read; in blocks it may fail on any
    // movement that reaches the end, and must simply say so.
    if (text.empty() || text.back() != '\r') std::abort();
    if (blocks.Open()) {
      for (size_t i = 0; i < kMovementBytes; ++i) {
        if (!blocks.Move(moves[i])) break;
      }
    }
    return 0;
  }
  if (!blocks.Open()) std::abort();
  Same(whole, blocks);
  for (size_t i = 0; i < kMovementBytes; ++i) {
    if (!whole.Move(moves[i]) || !blocks.Move(moves[i])) std::abort();
    Same(whole, blocks);
  }
  return 0;
}
