// The checksum listing of a command-line file name: one file, a wildcard search, the rows
// as they run off the bottom of the screen, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <filesystem>

#include "platform/dos.h"
#include "platform/dos_kernel.h"
#include "tests/bytefix/bytefix_fixture.h"

namespace qel::bytefix_test {
namespace {

// A listing row: the name (or the header text), the count from column 18, and the checksum
// line from column 27 (two blanks, then the text).
std::string ListingRow(std::string_view start, std::string_view count, std::string_view checksum) {
  std::string row(start);
  row.resize(18, ' ');
  row += count;
  row.resize(29, ' ');
  return row + "CHECKSUM (Mod 100h) = " + std::string(checksum);
}

std::string CurrentDirectory(Machine& m) {
  uint8_t dir[64] = {};
  dos::GetCurrentDirectory(m, 0, dir);
  return std::string(1, static_cast<char>('A' + dos::CurrentDrive(m))) + ":\\" + reinterpret_cast<char*>(dir);
}

// Where a machine started in `dir` stands before any program moves it.
std::string StartDirectoryOf(const TempDir& dir) {
  testkit::TestMachine tm(ConfigFor(dir));
  return CurrentDirectory(tm.m());
}

TEST(ChecksumTest, OneFileByItsFullPath) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("NEW"));
  dir.Write("NEW/MYFILE.TXT", TextWithSum(2220, 36));
  // The command was typed on row 4; the cursor is on the row under it.
  Bytefix b(dir, {"D:\\NEW\\MYFILE.TXT"}, 5);
  ASSERT_TRUE(b.Finished());
  EXPECT_EQ(b.ExitCode(), 0);
  EXPECT_EQ(b.Row(5), "");
  EXPECT_EQ(b.Row(6), ListingRow(" Character count: ", "2,220", "036 decimal, 24 hex"));
  EXPECT_EQ(b.Row(7), " Operation complete.");
  EXPECT_EQ(b.Row(8), "");
  // Back in the start directory (the root of D:, which holds the test directory).
  EXPECT_EQ(CurrentDirectory(b.m()), StartDirectoryOf(dir));
  EXPECT_EQ(CurrentDirectory(b.m()), "D:\\");
}

TEST(ChecksumTest, NamesWithAndWithoutDriveAndWildcards) {
  const char* specs[] = {"D:\\NEW\\MYFILE.TXT", "d:\\new\\*.txt", "NEW\\MYFILE.TXT", "new\\my*.*",
                         "/D:\\NEW\\MYFILE.TXT", "D:\\NEW\\MYFILE.TX?"};
  for (const char* spec : specs) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("NEW"));
    dir.Write("NEW/MYFILE.TXT", TextWithSum(2220, 36));
    Bytefix b(dir, {spec}, 1);
    ASSERT_TRUE(b.Finished()) << spec;
    int row = b.FindRow("2,220");
    ASSERT_GE(row, 0) << spec << "\n" << b.Screen();
    EXPECT_NE(b.Row(row).find("CHECKSUM (Mod 100h) = 036 decimal, 24 hex"), std::string::npos) << spec;
    EXPECT_GE(b.FindRow(" Operation complete."), row) << spec;
  }
}

TEST(ChecksumTest, WildcardListsEveryFileOnItsOwnRow) {
  TempDir dir;
  const std::string alpha = TextWithSum(2220, 36);
  const std::string report = TextWithSum(1'234'567, 200);
  dir.Write("ALPHA.TXT", alpha);
  dir.Write("REPORT.DOC", report);
  dir.Write("EMPTY.DAT", "");
  dir.Write("README", "abc");
  Bytefix b(dir, {"*.*"}, 1);
  ASSERT_TRUE(b.Finished());
  EXPECT_EQ(b.Row(2), " Character count:");
  // One row per file, in the order the search finds them.
  std::vector<std::string> expected = {
      ListingRow("ALPHA   .TXT", "2,220", "036 decimal, 24 hex"),
      ListingRow("REPORT  .DOC", "1,234,567", "200 decimal, C8 hex"),
      ListingRow("EMPTY   .DAT", "0", "000 decimal, 00 hex"),
      ListingRow("README", "3", "038 decimal, 26 hex"),
  };
  std::vector<std::string> rows;
  for (int row = 3; row < 7; ++row) rows.push_back(b.Row(row));
  std::sort(rows.begin(), rows.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows, expected) << b.Screen();
  EXPECT_EQ(b.Row(7), " Operation complete.");
}

// A name on the command line comes from the host in UTF-8, as the file's own name does.
TEST(ChecksumTest, ANameOutsideAsciiOnTheCommandLine) {
  TempDir dir;
  dir.Write("Caf\u00E9.txt", TextWithSum(2220, 36));
  for (const char* spec : {"D:\\Caf\u00E9.txt", "D:\\CAF\u00C9.TXT"}) {
    Bytefix b(dir, {spec}, 1);
    ASSERT_TRUE(b.Finished()) << spec;
    EXPECT_EQ(b.Row(2), ListingRow(" Character count: ", "2,220", "036 decimal, 24 hex")) << spec << "\n" << b.Screen();
  }
}

// A pipe among the files is no file to open: its row says so and the listing goes on.
TEST(ChecksumTest, APipeAmongTheFilesIsReportedOnItsRowAndTheListingGoesOn) {
  TempDir dir;
  dir.Write("ALPHA.TXT", TextWithSum(2220, 36));
  ASSERT_EQ(mkfifo(dir.File("PIPE").c_str(), 0644), 0);
  dir.Write("ZULU.TXT", "abc");
  Bytefix b(dir, {"*.*"}, 1);
  ASSERT_TRUE(b.Finished());
  std::vector<std::string> rows;
  for (int row = 3; row < 6; ++row) rows.push_back(b.Row(row));
  std::sort(rows.begin(), rows.end());
  const std::vector<std::string> expected = {
      ListingRow("ALPHA   .TXT", "2,220", "036 decimal, 24 hex"),
      "PIPE              Unable to open file",
      ListingRow("ZULU    .TXT", "3", "038 decimal, 26 hex"),
  };
  EXPECT_EQ(rows, expected) << b.Screen();
  EXPECT_EQ(b.Row(6), " Operation complete.");
}

TEST(ChecksumTest, SeveralNamesAreListedInTheOrderGivenUnderOneHeader) {
  // As the user's shell passes them: host names first (in the 8.3 layout when they fit it,
  // otherwise as given), a quoted DOS pattern among them still a pattern, and a name that finds nothing
  // or cannot be opened with a row that says so.
  TempDir dir;
  dir.Write("ALPHA.TXT", TextWithSum(2220, 36));
  dir.Write("BETA.TXT", "abc");
  dir.Write("notes", "x");
  std::filesystem::create_directory(dir.File("SUB"));
  dir.Write("SUB/INNER.DAT", "ab");
  Bytefix b(dir, {"ALPHA.TXT", "missing.txt", "notes", "SUB\\*.DAT", "beta.txt", "SUB", "/BETA.TXT", "*.TXT"}, 1);
  ASSERT_TRUE(b.Finished());
  EXPECT_EQ(b.Row(2), " Character count:") << b.Screen();
  EXPECT_EQ(b.Row(3), ListingRow("ALPHA   .TXT", "2,220", "036 decimal, 24 hex")) << b.Screen();
  EXPECT_EQ(b.Row(4), "MISSING .TXT      File or directory not found");
  EXPECT_EQ(b.Row(5), ListingRow("NOTES", "1", "120 decimal, 78 hex"));
  EXPECT_EQ(b.Row(6), ListingRow("INNER   .DAT", "2", "195 decimal, C3 hex"));
  EXPECT_EQ(b.Row(7), ListingRow("BETA    .TXT", "3", "038 decimal, 26 hex"));
  EXPECT_EQ(b.Row(8), "SUB               Unable to open file");
  // Nothing of that name at the host's root: the DOS switch character is skipped.
  EXPECT_EQ(b.Row(9), ListingRow("BETA    .TXT", "3", "038 decimal, 26 hex"));
  // A pattern lists every file it finds, in the directory's order.
  std::set<std::string> found = {b.Row(10), b.Row(11)};
  EXPECT_EQ(found, (std::set<std::string>{ListingRow("ALPHA   .TXT", "2,220", "036 decimal, 24 hex"),
                                          ListingRow("BETA    .TXT", "3", "038 decimal, 26 hex")}));
  EXPECT_EQ(b.Row(12), " Operation complete.");
}

// `bytefix sub/*.txt`, an absolute path, a name with a blank and one outside ASCII: each file
// is read where the host has it; a name longer than the 8.3 layout has its row, and the
// counts follow on the next one at their columns.
TEST(ChecksumTest, HostPathsAsTheShellPassesThem) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("sub/one.txt", "abc");
  dir.Write("sub/two.txt", "ab");
  dir.Write("Long Name.txt", TextWithSum(2220, 36));
  dir.Write("\u00FCber.txt", "x");
  const std::string absolute = dir.File("sub/two.txt");
  Bytefix b(dir, {"sub/one.txt", "sub/two.txt", "Long Name.txt", "\u00FCber.txt", absolute}, 1);
  ASSERT_TRUE(b.Finished());
  EXPECT_EQ(b.Row(3), ListingRow("sub/one.txt", "3", "038 decimal, 26 hex")) << b.Screen();
  EXPECT_EQ(b.Row(4), ListingRow("sub/two.txt", "2", "195 decimal, C3 hex"));
  EXPECT_EQ(b.Row(5), "Long Name.txt");
  EXPECT_EQ(b.Row(6), ListingRow("", "2,220", "036 decimal, 24 hex"));
  EXPECT_EQ(b.Row(7), ListingRow(" ber.txt", "1", "120 decimal, 78 hex").replace(0, 1, "\u00FC"));  // one cell
  // The absolute path, wider than the screen, goes on on the next row.
  int row = 8;
  std::string shown;
  for (; row < kScreenRows && b.Row(row).find("CHECKSUM") == std::string::npos; ++row) shown += b.Row(row);
  EXPECT_EQ(shown, absolute) << b.Screen();
  EXPECT_EQ(b.Row(row), ListingRow("", "2", "195 decimal, C3 hex"));
  EXPECT_EQ(b.Row(row + 1), " Operation complete.");
}

TEST(ChecksumTest, OneHostNameIsListedAsOneFile) {
  TempDir dir;
  dir.Write("Long Name.txt", TextWithSum(2220, 36));
  std::filesystem::create_directory(dir.File("abs"));
  dir.Write("abs/b.txt", "abc");
  const struct {
    std::string name;
    std::string_view count, checksum;
  } cases[] = {
      {.name = "Long Name.txt", .count = "2,220", .checksum = "036 decimal, 24 hex"},
      {.name = dir.File("abs/b.txt"), .count = "3", .checksum = "038 decimal, 26 hex"},
      {.name = "abs/b.txt", .count = "3", .checksum = "038 decimal, 26 hex"},
  };
  for (const auto& c : cases) {
    Bytefix b(dir, {c.name}, 1);
    ASSERT_TRUE(b.Finished()) << c.name;
    EXPECT_EQ(b.Row(2), ListingRow(" Character count: ", c.count, c.checksum)) << c.name << "\n" << b.Screen();
    EXPECT_EQ(b.Row(3), " Operation complete.") << c.name;
  }
  Bytefix missing(dir, {"No Such Name.txt"}, 1);
  ASSERT_TRUE(missing.Finished());
  EXPECT_GE(missing.FindRow(" Unable to open file  No Such Name.txt"), 0) << missing.Screen();
}

TEST(ChecksumTest, LongListingScrollsAndKeepsEachNameWithItsCounts) {
  // The command typed at the top, and typed so that the header lands on row 23.
  for (int start_row : {1, 22}) {
    TempDir dir;
    for (int n = 0; n < 30; ++n) dir.Write("F" + std::to_string(n) + ".TXT", std::string(n, 'a'));
    Bytefix b(dir, {"*.TXT"}, start_row);
    ASSERT_TRUE(b.Finished());
    int listed = 0;
    for (int row = 0; row < kScreenRows; ++row) {
      std::string text = b.Row(row);
      if (text.empty() || text[0] != 'F') continue;
      ++listed;
      ASSERT_GE(text.size(), 28u) << start_row << "\n" << b.Screen();
      int count = std::stoi(text.substr(18));
      size_t digits = text.find('.');
      EXPECT_EQ(std::stoi(text.substr(1, digits - 1)), count) << text;
      EXPECT_NE(text.find("CHECKSUM"), std::string::npos) << text;
    }
    EXPECT_GE(listed, 15) << b.Screen();
    EXPECT_EQ(b.Row(24), "") << b.Screen();
    EXPECT_GE(b.FindRow(" Operation complete."), 0) << b.Screen();
  }
}

TEST(ChecksumTest, NothingFoundReplacesTheHeader) {
  TempDir dir;
  dir.Write("ONE.TXT", "x");
  Bytefix b(dir, {"D:\\*.XYZ"}, 1);
  ASSERT_TRUE(b.Finished());
  EXPECT_EQ(b.Row(2), " File or directory not found");
  EXPECT_EQ(b.Row(4), " Exiting.");
}

TEST(ChecksumTest, Failures) {
  struct Case {
    std::string spec;
    FaultPlan faults;
    std::string row_text;
  };
  FaultPlan read_fault;
  read_fault.read_error = dos_error::kReadFault;
  read_fault.reads_before_read_error = 1;
  FaultPlan no_memory;
  no_memory.resize_error = dos_error::kInsufficientMemory;
  const Case cases[] = {
      {.spec = "D:\\ONE.TXT", .faults = no_memory, .row_text = " Unable to allocate memory."},
      {.spec = "D:\\NOPE.TXT", .faults = {}, .row_text = " Unable to open file  D:\\NOPE.TXT"},
      {.spec = "D:\\ONE.TXT", .faults = read_fault, .row_text = " Error reading file."},
      {.spec = std::string("D:\\") + std::string(73, 'A'), .faults = {}, .row_text = " Pathname too long."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("ONE.TXT", std::string(3000, 'z'));
    Bytefix b(dir, {c.spec}, 1, c.faults);
    ASSERT_TRUE(b.Finished()) << c.spec;
    EXPECT_GE(b.FindRow(c.row_text), 0) << c.row_text << "\n" << b.Screen();
  }
}

}  // namespace
}  // namespace qel::bytefix_test
