// A manual in memory, the page engine over it, and the screen read back as a short summary:
// "S" for the StartBar, "E" for the EndBar, line numbers as runs ("S 1-23", "48-60 E S 1-9").
#pragma once
#include <memory>
#include <string>

#include "tests/viewer/cell_screen_summary.h"
#include "viewer/file_buffer.h"
#include "viewer/page_engine.h"

namespace qel::testing {

// Lines "Line 1" ... "Line n", each ended by CR LF.
inline std::string NumberedLines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "Line " + std::to_string(i) + "\r\n";
  return s;
}

struct PagedManual {
  // `block_size` 0: held whole whatever its size.
  explicit PagedManual(std::string bytes, uint32_t block_size = BlockSize)
      : text(std::move(bytes)),
        file(text),
        buffer(file, file.Size(), block_size == 0 ? file.Size() + 1 : block_size),
        engine(buffer, screen, kText) {
    ok = buffer.ReadBlock(buffer.BlockMode() ? BlockKind::kFirst : BlockKind::kWholeFile) &&
         engine.MoveHome();
  }
  std::string Summary() const { return SummarizeScreen(screen); }

  static constexpr Attribute kText = 0x07;
  std::string text;
  MemoryManualFile file;
  CellScreen screen{kText};
  FileBuffer buffer;
  PageEngine engine;
  bool ok = false;
};

}  // namespace qel::testing
