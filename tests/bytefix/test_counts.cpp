// Counts of every size: bytes counted in 64 bits, and each count shown whole on its row with
// the text after it moved out of its way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "bytefix/state.h"
#include "tests/bytefix/bytefix_fixture.h"

namespace qel::bytefix_test {
namespace {

// A file of zero bytes (a hole on the host) of any length, written in no time.
void Sparse(const TempDir& dir, const std::string& name, uintmax_t size) {
  dir.Write(name, "");
  std::filesystem::resize_file(dir.File(name), size);
}

TEST(CountsTest, EveryGroupOfThreeDigitsHasItsComma) {
  const struct {
    uint64_t value;
    std::string_view text;
  } cases[] = {
      {.value = 0, .text = "0"},
      {.value = 999, .text = "999"},
      {.value = 1'000, .text = "1,000"},
      {.value = 999'999, .text = "999,999"},
      {.value = 1'000'000, .text = "1,000,000"},
      {.value = 10'000'000, .text = "10,000,000"},
      {.value = 4'294'967'300, .text = "4,294,967,300"},
      {.value = UINT64_MAX, .text = "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytefix::FormatCount(c.value), c.text) << c.value;
}

TEST(CountsTest, ListingRowsHoldEveryCountWholeBeforeTheChecksum) {
  TempDir dir;
  dir.Write("SMALL.TXT", TextWithSum(2220, 36));
  Sparse(dir, "WIDE.BIN", 99'999'999);
  Sparse(dir, "HUNDRED.BIN", 100'000'000);
  Bytefix b(dir, {"*.*"}, 1);
  ASSERT_TRUE(b.Finished());
  // The checksum text starts at column 29 (two blanks from column 27), or two blanks after a
  // count that reaches column 27.
  const std::vector<std::string> expected = [] {
    std::vector<std::string> rows = {
        "SMALL   .TXT      2,220      CHECKSUM (Mod 100h) = 036 decimal, 24 hex",
        "WIDE    .BIN      99,999,999  CHECKSUM (Mod 100h) = 000 decimal, 00 hex",
        "HUNDRED .BIN      100,000,000  CHECKSUM (Mod 100h) = 000 decimal, 00 hex",
    };
    std::sort(rows.begin(), rows.end());
    return rows;
  }();
  std::vector<std::string> rows;
  for (int row = 3; row < 6; ++row) rows.push_back(b.Row(row));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, expected) << b.Screen();
  EXPECT_EQ(b.Row(6), " Operation complete.");
}

// Four gibibytes and a block: counted modulo 2^32 it would be 1,024. (Reading it takes seconds;
// under the sanitizers, minutes.)
TEST(CountsTest, AFileOverFourGibibytesIsCountedWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "4 GiB through the sanitizers takes too long; the plain build runs this";
#endif
  TempDir dir;
  Sparse(dir, "HUGE.BIN", (uintmax_t{1} << 32) + 1024);
  Bytefix b(dir, {"D:\\HUGE.BIN"}, 1);
  ASSERT_TRUE(b.Finished());
  EXPECT_EQ(b.Row(2), " Character count: 4,294,968,320  CHECKSUM (Mod 100h) = 000 decimal, 00 hex");
}

// Behind " (X)clusive or-ed " the file count has six columns beside it: from 100,000 bytes it
// moves to the row below, and the messages follow under it.
TEST(CountsTest, RewriteMovesTheFileCountBelowWhenItOutgrowsItsRow) {
  struct Case {
    size_t size;
    std::string_view operation;  // the key
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {99'999, "x",
       {" Character count:  (X)clusive or-ed : 0            File character count : 99,999"}},
      {100'000, "x",
       {" Character count:  (X)clusive or-ed : 0", " File character count : 100,000"}},
      {1'000'000, "r",
       {" Character count:  (R)eplaced : 0            File character count : 1,000,000"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("BIG.TXT", TextWithSum(c.size, 7));
    Bytefix b(dir);
    b.Type("ydbig.txt\rn");
    b.Type("n");          // new limits: only byte 1, which the text does not hold
    b.Type("1\r2\r65\r");
    b.Type(c.operation);
    ASSERT_TRUE(b.Finished()) << b.Screen();
    const int row = b.FindRow(" Character count: ");
    ASSERT_GE(row, 0) << b.Screen();
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(b.Row(row + static_cast<int>(i)), c.rows[i]) << c.size << "\n" << b.Screen();
    }
    EXPECT_GT(b.FindRow("                No character(s) found in given range."),
              row + static_cast<int>(c.rows.size()))
        << b.Screen();
  }
}

}  // namespace
}  // namespace qel::bytefix_test
