// A manual of about 70 000 bytes, read a block at a time, against the same text held whole:
// every movement gives the same screen, also when a line end straddles the block edge.
// Below it, the block reads themselves.
#include <gtest/gtest.h>

#include <functional>

#include "tests/viewer/page_fixture.h"

namespace qel::testing {
namespace {

constexpr uint32_t kBigManual = 70'000;

// Numbered lines of varying length up to about kBigManual bytes. With `cr_at`, the line
// that covers that offset is cut so that its CR lies exactly there.
std::string BigManual(std::optional<uint32_t> cr_at) {
  // Line n carries n % 50 dots, so line ends fall at uneven distances. The last line is finished
  // even when it passes kBigManual.
  std::string s;
  for (int n = 1; s.size() < kBigManual; ++n) {
    std::string line = "Line " + std::to_string(n) + std::string(n % 50, '.');
    // True for the one line whose text, CR or LF covers the offset. If s holds 100 bytes and the
    // line has 20, its CR would be at 120: for an offset of 110 the line is cut to 10 characters,
    // and for 121, where the LF was, it grows by one '-'.
    if (cr_at && s.size() <= *cr_at && s.size() + line.size() + 2 > *cr_at) {
      line.resize(*cr_at - s.size(), '-');
    }
    s += line + "\r\n";
  }
  return s;
}

// Two engines over one text that have to stay in step: a movement made on one alone would make
// every later comparison meaningless.
class HeldWholeAndInBlocks {
 public:
  explicit HeldWholeAndInBlocks(const std::string& text) : whole_(text, 0), blocks_(text) {}

  // Runs the movement on both and compares every row of the two screens.
  void Check(const std::function<bool(PageEngine&)>& move, const std::string& what) {
    // A failed ASSERT leaves only Check, not the walk that called it, so one difference may be
    // followed by reports from later steps.
    ASSERT_TRUE(move(whole_.engine)) << what;
    ASSERT_TRUE(move(blocks_.engine)) << what;
    for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
      ASSERT_EQ(whole_.screen.Text(row), blocks_.screen.Text(row)) << what << ", row " << row;
    }
    // Rows and continuation are compared as well, since a wrong position may not show on this
    // screen but would spoil the next movement.
    ASSERT_EQ(whole_.engine.Rows(), blocks_.engine.Rows()) << what;
    ASSERT_EQ(whole_.engine.Continuation(), blocks_.engine.Continuation()) << what;
  }
  PagedManual& Blocks() { return blocks_; }
  PagedManual& Whole() { return whole_; }

 private:
  PagedManual whole_;
  PagedManual blocks_;
};

void WalkTheManual(HeldWholeAndInBlocks& both) {
  // Without these two checks the walk could compare two manuals held the same way and prove
  // nothing.
  ASSERT_TRUE(both.Blocks().buffer.BlockMode());
  ASSERT_FALSE(both.Whole().buffer.BlockMode());
  auto home = [](PageEngine& e) { return e.MoveHome(); };
  auto end = [](PageEngine& e) { return e.MoveEnd(); };
  auto down = [](PageEngine& e) { return e.PageDown(false); };
  auto up = [](PageEngine& e) { return e.PageUp(false); };
  auto fast_down = [](PageEngine& e) { return e.PageDown(true); };
  auto fast_up = [](PageEngine& e) { return e.PageUp(true); };
  auto line = [](PageEngine& e) { return e.LineDown(); };
  both.Check(home, "Home");
  // The manual has about 2,000 lines, some 84 pages of 24 rows, so 400 pages go round past the end
  // more than four times.
  for (int i = 0; i < 400; ++i) both.Check(down, "PgDn " + std::to_string(i));
  for (int i = 0; i < 400; ++i) both.Check(up, "PgUp " + std::to_string(i));
  both.Check(end, "End");
  for (int i = 0; i < 60; ++i) both.Check(line, "Down past the end " + std::to_string(i));
  both.Check(home, "Home");
  for (int i = 0; i < 200; ++i) both.Check(fast_down, "fast PgDn " + std::to_string(i));
  for (int i = 0; i < 200; ++i) both.Check(fast_up, "fast PgUp " + std::to_string(i));
  // Scroll row by row across the first block edge.
  both.Check(home, "Home");
  while (both.Blocks().engine.Continuation().offset < BlockSize - 2'000) both.Check(down, "to the edge");
  // 300 lines of about 35 bytes are some 10,500 bytes, well over the 2,000 left before the edge.
  // The 30 pages back are 720 rows and cross it again.
  for (int i = 0; i < 300; ++i) both.Check(line, "Down across the edge " + std::to_string(i));
  for (int i = 0; i < 30; ++i) both.Check(up, "PgUp back across the edge " + std::to_string(i));
}

TEST(BlockMode, GivesTheScreensOfTheTextHeldWhole) {
  HeldWholeAndInBlocks both(BigManual(std::nullopt));
  WalkTheManual(both);
}

TEST(BlockMode, ALineEndSplitByTheBlockEdgeIsOneLineEnd) {
  // Puts the CR in the last byte of the first block and its LF in the first byte after it.
  std::string text = BigManual(BlockSize - 1);
  ASSERT_EQ(text.substr(BlockSize - 1, 2), "\r\n");
  HeldWholeAndInBlocks both(text);
  WalkTheManual(both);
}

TEST(BlockMode, PagingThroughCostsAboutOneReadPerBlock) {
  PagedManual p(BigManual(std::nullopt));
  int reads = p.file.Reads();
  // Once through and round to the start: the second block, then the first again.
  int pages = 0;
  // An 'E' in the summary can come only from the end bar, as text rows appear as numbers. The
  // limit of 1000 pages stops the loop if the bar never shows.
  while (p.Summary().find('E') == std::string::npos && pages++ < 1000) {
    ASSERT_TRUE(p.engine.PageDown(false));
  }
  ASSERT_TRUE(p.engine.PageDown(false));
  // Makes sure the loop really paged through the text; an early stop would keep the read count low
  // for the wrong reason.
  EXPECT_GT(pages, 50);
  EXPECT_EQ(p.buffer.State(), BlockState::kFirstBlock);
  EXPECT_LE(p.file.Reads() - reads, 2);
}

// The block reads on a 100-byte manual in blocks of 30.
struct ReadCase {
  std::vector<BlockKind> reads;
  uint32_t start, end;
  BlockState state;
};

// Next and Previous wrap around the file, and a rest shorter than a block is read as it is. Three
// Next reads after First go 30-60, 60-90 and 90-100, while Last reads a full block, 70-100.
TEST(ReadBlock, FindsEachBlockAndItsState) {
  std::string text(100, 'x');
  const ReadCase cases[] = {
      {{BlockKind::kFirst}, 0, 30, BlockState::kFirstBlock},
      {{BlockKind::kFirst, BlockKind::kNext}, 30, 60, BlockState::kMiddleBlock},
      {{BlockKind::kLast}, 70, 100, BlockState::kLastBlock},
      {{BlockKind::kLast, BlockKind::kNext}, 0, 30, BlockState::kFirstBlock},
      {{BlockKind::kFirst, BlockKind::kPrevious}, 70, 100, BlockState::kLastBlock},
      {{BlockKind::kLast, BlockKind::kPrevious}, 40, 70, BlockState::kMiddleBlock},
      {{BlockKind::kFirst, BlockKind::kNext, BlockKind::kNext, BlockKind::kNext}, 90, 100,
       BlockState::kLastBlock},
      {{BlockKind::kLast, BlockKind::kPrevious, BlockKind::kPrevious, BlockKind::kPrevious}, 0, 10,
       BlockState::kFirstBlock},
  };
  for (const ReadCase& c : cases) {
    MemoryManualFile file(text);
    FileBuffer buffer(file, file.Size(), 30);
    for (BlockKind kind : c.reads) ASSERT_TRUE(buffer.ReadBlock(kind));
    EXPECT_EQ(buffer.Start(), c.start);
    EXPECT_EQ(buffer.End(), c.end);
    EXPECT_EQ(buffer.State(), c.state);
  }
}

TEST(ReadBlock, TakesInTheLfOfALineEndAtTheEdge) {
  std::string text(100, 'x');
  text[29] = '\r';
  text[30] = '\n';
  MemoryManualFile file(text);
  FileBuffer buffer(file, file.Size(), 30);
  ASSERT_TRUE(buffer.ReadBlock(BlockKind::kFirst));
  // The CR is byte 29, the last of the block, so the block grows by one byte to hold the LF at 30.
  // The next one starts at 31, and the LF is not seen twice as a line end of its own.
  EXPECT_EQ(buffer.End(), 31u);
  EXPECT_EQ(buffer.At(30), '\n');
  ASSERT_TRUE(buffer.ReadBlock(BlockKind::kNext));
  EXPECT_EQ(buffer.Start(), 31u);
}

class FailingFile : public ManualFile {
 public:
  FailingFile(std::string_view text, int good_reads) : inner_(text), good_reads_(good_reads) {}
  std::optional<uint32_t> ReadAt(uint32_t offset, std::span<uint8_t> out) override {
    // Counts down on each call, so after good_reads successes all further reads fail.
    if (good_reads_-- <= 0) return std::nullopt;
    return inner_.ReadAt(offset, out);
  }

 private:
  MemoryManualFile inner_;
  int good_reads_;
};

TEST(ReadBlock, FailsOnAFailedReadAndOnAFileThatShrank) {
  std::string text = NumberedLines(30);
  FailingFile failing(text, 0);
  FileBuffer buffer(failing, static_cast<uint32_t>(text.size()));
  EXPECT_FALSE(buffer.ReadBlock(BlockKind::kWholeFile));

  // The buffer is told the full size while the file holds 100 bytes, so the read comes back short
  // and has to count as failed.
  MemoryManualFile shorter(std::string_view(text).substr(0, 100));
  FileBuffer expects_more(shorter, static_cast<uint32_t>(text.size()));
  EXPECT_FALSE(expects_more.ReadBlock(BlockKind::kWholeFile));
}

TEST(ReadBlock, AFailureInTheMiddleOfAMovementIsReported) {
  std::string text = BigManual(std::nullopt);
  // With no CR in the last byte there is no LF to fetch beyond the first block, so the single good
  // read is spent on that block alone.
  ASSERT_NE(text[BlockSize - 1], '\r');
  FailingFile failing(text, 1);
  CellScreen screen;
  FileBuffer buffer(failing, static_cast<uint32_t>(text.size()));
  PageEngine engine(buffer, screen, 0x07);
  ASSERT_TRUE(buffer.ReadBlock(BlockKind::kFirst));
  ASSERT_TRUE(engine.MoveHome());
  // Home was served from the block already held; End needs the last block, and that second read
  // fails.
  EXPECT_FALSE(engine.MoveEnd());
}

}  // namespace
}  // namespace qel::testing
