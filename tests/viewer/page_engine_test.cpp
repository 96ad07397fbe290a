// The page engine over manuals in memory: the screens of the movements, the bars at the
// file's edges, the odd files, and the same screens whether the manual is held whole or in
// blocks.
#include <gtest/gtest.h>

#include "tests/viewer/page_fixture.h"

namespace qel::testing {
namespace {

enum class Move { kNone, kHome, kEnd, kPageDown, kPageUp, kLineDown };

// Where a case starts: the first screen, the last screen, or a screen that starts with a line.
constexpr int kFromHome = 0;
// Negative, so that it cannot be taken for a line number, which starts at 1.
constexpr int kFromEnd = -1;

uint32_t OffsetOfLine(const std::string& text, int line) {
  uint32_t offset = 0;
  for (int n = 1; n < line; ++n) offset = static_cast<uint32_t>(text.find("\r\n", offset) + 2);
  return offset;
}

// Only the page movements use `fast`; the others do the same with or without it.
bool Do(PagedManual& p, Move move, bool fast = false) {
  switch (move) {
    case Move::kNone: return true;
    case Move::kHome: return p.engine.MoveHome();
    case Move::kEnd: return p.engine.MoveEnd();
    case Move::kPageDown: return p.engine.PageDown(fast);
    case Move::kPageUp: return p.engine.PageUp(fast);
    case Move::kLineDown: return p.engine.LineDown();
  }
  return false;
}

bool Start(PagedManual& p, int from) {
  if (from == kFromHome) return p.engine.MoveHome();
  if (from == kFromEnd) return p.engine.MoveEnd();
  // Puts the wanted line on the top row, so a case can begin anywhere without a chain of movements
  // before it.
  return p.engine.FillScreen(CyclePos::Line(OffsetOfLine(p.text, from)));
}

// `screen` is the expected summary in the form SummarizeRows gives, always 24 rows in all.
struct MoveCase {
  int lines;
  int from;
  Move move;
  bool fast;
  const char* screen;
};

constexpr MoveCase kMoveCases[] = {
    {.lines = 60, .from = kFromHome, .move = Move::kNone, .fast = false, .screen = "S 1-23"},
    {.lines = 60, .from = kFromHome, .move = Move::kPageDown, .fast = false, .screen = "24-47"},
    {.lines = 60, .from = 24, .move = Move::kPageDown, .fast = false, .screen = "48-60 E S 1-9"},
    {.lines = 60, .from = 48, .move = Move::kPageDown, .fast = false, .screen = "10-33"},
    {.lines = 60, .from = kFromEnd, .move = Move::kNone, .fast = false, .screen = "40-60 E S 1"},
    {.lines = 60, .from = kFromEnd, .move = Move::kPageDown, .fast = false, .screen = "2-25"},
    {.lines = 60, .from = 49, .move = Move::kPageUp, .fast = false, .screen = "25-48"},
    {.lines = 60, .from = 25, .move = Move::kPageDown, .fast = false, .screen = "49-60 E S 1-10"},
    {.lines = 60, .from = 25, .move = Move::kPageUp, .fast = false, .screen = "1-24"},
    {.lines = 60, .from = 24, .move = Move::kPageUp, .fast = false, .screen = "E S 1-22"},
    {.lines = 60, .from = 5, .move = Move::kPageUp, .fast = false, .screen = "42-60 E S 1-3"},
    {.lines = 60, .from = kFromHome, .move = Move::kPageUp, .fast = false, .screen = "40-60 E S 1"},
    {.lines = 60, .from = 37, .move = Move::kLineDown, .fast = false, .screen = "40-60 E S 1"},
    {.lines = 60, .from = kFromHome, .move = Move::kLineDown, .fast = false, .screen = "1-24"},
    {.lines = 100, .from = 24, .move = Move::kPageDown, .fast = true, .screen = "72-95"},
    {.lines = 100, .from = 72, .move = Move::kPageDown, .fast = true, .screen = "E S 1-22"},
    {.lines = 100, .from = 72, .move = Move::kPageUp, .fast = true, .screen = "24-47"},
    {.lines = 10, .from = kFromHome, .move = Move::kNone, .fast = false, .screen = "2-10 E S 1-10 E S 1"},
    {.lines = 10, .from = kFromHome, .move = Move::kPageDown, .fast = false, .screen = "2-10 E S 1-10 E S 1"},
    // End on a manual shorter than a screen counts back through the bars: the bottom rows
    // are still the last line, the bars and line 1.
    {.lines = 10, .from = kFromEnd, .move = Move::kNone, .fast = false, .screen = "2-10 E S 1-10 E S 1"},
    {.lines = 20, .from = kFromEnd, .move = Move::kNone, .fast = false, .screen = "S 1-20 E S 1"},
    {.lines = 21, .from = kFromEnd, .move = Move::kNone, .fast = false, .screen = "1-21 E S 1"},
    {.lines = 1, .from = kFromEnd, .move = Move::kNone, .fast = false,
     .screen = "E S 1 E S 1 E S 1 E S 1 E S 1 E S 1 E S 1 E S 1"},
};

// Whole, and in blocks far smaller than the file, so the movements cross many block edges.
class MoveScreens : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MoveScreens, MatchTheExamples) {
  for (const MoveCase& c : kMoveCases) {
    // A new manual for each case, so no position or block is left over from the one before.
    PagedManual p(NumberedLines(c.lines), GetParam());
    ASSERT_TRUE(p.ok);
    ASSERT_TRUE(Start(p, c.from));
    ASSERT_TRUE(Do(p, c.move, c.fast));
    EXPECT_EQ(p.Summary(), c.screen)
        << c.lines << " lines, from " << c.from << ", move " << static_cast<int>(c.move);
  }
}

INSTANTIATE_TEST_SUITE_P(HeldWholeOrInBlocks, MoveScreens, ::testing::Values(0u, 1u, 7u, 64u, 200u));

TEST(PageEngine, ScreensStartWhereTheRowsSay) {
  PagedManual p(NumberedLines(60));
  ASSERT_TRUE(Start(p, 37));
  ASSERT_TRUE(p.engine.LineDown());
  EXPECT_EQ(p.engine.TopMark(), CyclePos::Line(OffsetOfLine(p.text, 40)));
  EXPECT_EQ(p.engine.Continuation(), CyclePos::Line(OffsetOfLine(p.text, 2)));
  ASSERT_TRUE(p.engine.MoveHome());
  EXPECT_EQ(p.engine.TopMark(), CyclePos::StartBar());
  // The top row is the start bar, so the first line is looked for below it.
  EXPECT_EQ(p.engine.FirstLine(), CyclePos::Line(0));
  EXPECT_GT(p.screen.Parks(), 2);
}

TEST(PageEngine, BarsCarryTheirLabels) {
  PagedManual p(NumberedLines(60));
  ASSERT_TRUE(Start(p, 48));
  const RowCells& end = p.screen.Row(14);
  const RowCells& start = p.screen.Row(15);
  std::string end_label, start_label;
  // The low byte of a cell is its character and the high byte its colour, so the mask leaves the
  // label text.
  for (int col = 60; col <= 78; ++col) end_label += static_cast<char>(end[col] & 0xFF);
  for (int col = 4; col <= 22; ++col) start_label += static_cast<char>(start[col] & 0xFF);
  EXPECT_EQ(end_label, " \x1E  End    File  \x1E ");
  EXPECT_EQ(start_label, " \x1F  Start  File  \x1F ");
  EXPECT_EQ(end[0], Cell(0xDB, 0x08));
  EXPECT_EQ(end[79], Cell(0xDB, 0x08));
  EXPECT_EQ(end[61], Cell(0x1E, 0x09));
  EXPECT_EQ(start[23], Cell(0xDB, 0x08));
}

TEST(PageEngine, EveryByteButALineEndShowsAsItsCharacter) {
  // The literal is split before "C" because the hex escape would otherwise take it in as a digit.
  // The zero byte is added as a string of its own, since it would end a literal.
  PagedManual p("A\tB\x1A" "C" + std::string(1, '\0') + "D\r\nab\rcd\r\nef\ngh\r\n");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.screen.Text(2).substr(0, 7), std::string("A\tB\x1A" "C") + '\0' + "D");
  EXPECT_EQ(p.screen.Row(2)[0], Cell('A', PagedManual::kText));
  // A lone CR or a lone LF neither ends the line nor takes up a column; only the pair starts a new
  // row.
  EXPECT_EQ(p.screen.Text(3).substr(0, 5), "abcd ");
  EXPECT_EQ(p.screen.Text(4).substr(0, 5), "efgh ");
  EXPECT_EQ(p.screen.Text(5)[0], '\xDB');  // the EndBar follows the third line
}

TEST(PageEngine, ALongLineShowsItsFirst80Characters) {
  std::string longest(200, 'x');
  longest[79] = 'y';
  longest[80] = 'z';
  PagedManual p("Line 1\r\n" + longest + "\r\nLine 3\r\n");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.screen.Text(3), std::string(79, 'x') + "y");
  EXPECT_EQ(p.screen.Text(4).substr(0, 7), "Line 3 ");
}

TEST(PageEngine, TheOddFilesNeverHang) {
  struct OddFile {
    const char* name;
    std::string text;
    std::string home;
  };
  std::string blank_rows;
  // Without any text the two bars take rows 1 and 2, and rows 3 to 24 stay blank.
  for (int row = 3; row <= kLastTextRow; ++row) blank_rows += " _";
  const OddFile files[] = {
      {"no line end at all", "Line 1", "E S 1 E S 1 E S 1 E S 1 E S 1 E S 1 E S 1 E S 1"},
      {"last line without CR LF", "Line 1\r\nLine 2", "2 E S 1-2 E S 1-2 E S 1-2 E S 1-2 E S 1-2 E S 1"},
      {"empty lines only", "\r\n\r\n", "_ E S _ _ E S _ _ E S _ _ E S _ _ E S _ _ E S _"},
      {"empty", "", "S E" + blank_rows},
  };
  for (const OddFile& f : files) {
    PagedManual p(f.text);
    ASSERT_TRUE(p.ok) << f.name;
    EXPECT_EQ(p.Summary(), f.home) << f.name;
    // Each movement runs plain and fast, going on from the screen before. Only its return is
    // checked, as a short ring could keep a search for the next line or bar going for ever.
    for (Move move : {Move::kPageDown, Move::kLineDown, Move::kPageUp, Move::kEnd}) {
      ASSERT_TRUE(Do(p, move)) << f.name;
      ASSERT_TRUE(Do(p, move, true)) << f.name;
    }
  }
}

TEST(PageEngine, ALastLineWithoutCrLfPagesLikeOneWithIt) {
  PagedManual bare(NumberedLines(59) + "Line 60");
  PagedManual ended(NumberedLines(60));
  // The movements are chained, not started afresh, so a difference in position left by one would
  // carry on into the screens after it.
  for (Move move : {Move::kEnd, Move::kPageDown, Move::kPageUp, Move::kPageUp, Move::kLineDown}) {
    ASSERT_TRUE(Do(bare, move));
    ASSERT_TRUE(Do(ended, move));
    EXPECT_EQ(bare.Summary(), ended.Summary());
  }
}

TEST(PageEngine, AFileEndingInALoneCrCannotBeRead) {
  // Held whole, the closing CR is part of the very first read, so the manual fails as soon as it
  // is loaded.
  PagedManual whole("Line 1\r\nLine 2\r");
  EXPECT_FALSE(whole.ok);
  // 9,000 lines come to nearly 98,000 bytes, enough to be read in blocks, with the lone CR in the
  // last one.
  std::string big = NumberedLines(9000) + "\r";
  PagedManual blocks(big);
  ASSERT_TRUE(blocks.ok);  // the first block reads; the last one cannot
  EXPECT_FALSE(blocks.engine.MoveEnd());
}

}  // namespace
}  // namespace qel::testing
