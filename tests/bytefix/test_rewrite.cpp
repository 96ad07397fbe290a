// Rewriting a file in place: the defaults, the operations, the text test, the limits, and the
// failures that must leave the file whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/dos_kernel.h"
#include "tests/bytefix/bytefix_fixture.h"
#include "tests/testkit/small_file_system.h"

namespace qel::bytefix_test {
namespace {

constexpr size_t kBlock = 1024;
constexpr std::string_view kNotText = "DOES NOT APPEAR TO BE A TEXT FILE!";

// Up to the parameters: Y to the caution, the name on drive D, N to "Checksum only?".
void StartRewrite(Bytefix& b, std::string_view name) {
  b.Type("y");
  b.Type("d");
  b.Type(name);
  b.Key(kEnter);
  b.Type("n");
}

// Decimal with one comma before the last three digits.
std::string Grouped(uint32_t value) {
  std::string s = std::to_string(value);
  return s.size() > 3 ? s.substr(0, s.size() - 3) + "," + s.substr(s.size() - 3) : s;
}

// The count header of a rewrite with its two counts: the file count 13 columns to the right
// of the range count.
std::string HeaderRow(std::string_view operation, uint32_t range, uint32_t file) {
  std::string row = " Character count: " + std::string(operation) + ": ";
  const size_t file_column = row.size() + 13;
  row += Grouped(range);
  row.resize(file_column, ' ');
  return row + "File character count : " + Grouped(file);
}

std::string Mapped(std::string_view bytes, const std::function<uint8_t(uint8_t)>& f) {
  std::string out(bytes);
  for (char& ch : out) ch = static_cast<char>(f(static_cast<uint8_t>(ch)));
  return out;
}

uint8_t DefaultAlteration(uint8_t b) { return b >= 127 ? 32 : b; }

TEST(RewriteTest, DefaultsTurnHighBitTextIntoPlainAscii) {
  TempDir dir;
  const std::string text = TextWithHighBits(4 * kBlock);  // ends with a read of nothing
  dir.Write("MYFILE.TXT", text);
  Bytefix b(dir);
  StartRewrite(b, "myfile.txt");
  EXPECT_GE(b.FindRow("          By default, Ascii characters from 127 to 255 are (R)eplaced"), 0) << b.Screen();
  EXPECT_GE(b.FindRow("          with spaces (032). These parameters may be changed."), 0);
  EXPECT_GE(b.FindRow("                Are these defaults acceptable? (y/n):"), 0);
  b.Type("y");
  EXPECT_GE(b.FindRow("              Do you want characters :"), 0) << b.Screen();
  for (std::string_view op : {" (R)eplaced", " (A)nd-ed", " (O)r-ed", " (X)clusive or-ed"}) {
    EXPECT_GE(b.FindRow(std::string(37, ' ') + std::string(op)), 0) << op;
  }
  b.Type("q");  // not an operation
  EXPECT_FALSE(b.Finished());
  b.Type("r");
  ASSERT_TRUE(b.Finished());
  EXPECT_GE(b.FindRow("     with the value given? (R/A/O/X) : R"), 0) << b.Screen();
  EXPECT_LT(b.FindRow(kNotText), 0);
  const std::string expected = Mapped(text, DefaultAlteration);
  uint32_t altered = 0;
  for (char ch : text) altered += static_cast<uint8_t>(ch) >= 127;
  EXPECT_EQ(dir.Read("MYFILE.TXT"), expected);
  int header = b.FindRow(" Character count:");
  ASSERT_GE(header, 0) << b.Screen();
  EXPECT_EQ(b.Row(header), HeaderRow(" (R)eplaced ", altered, 4 * kBlock));
  EXPECT_EQ(b.Row(header + 1), " Operation complete.");
}

// A 768-byte file of every value three times has three CRs: below its limit of 7.
TEST(RewriteTest, EveryByteValueWarnsThenFollowsTheAnswer) {
  struct Case {
    std::string answer;     // to " Continue anyway (y/n) : "
    std::string operation;  // the key for the operation
    std::function<uint8_t(uint8_t)> result;
    std::string header;
  };
  const Case cases[] = {
      {.answer = "n", .operation = "r", .result = [](uint8_t b) { return b; }, .header = ""},
      {.answer = "y", .operation = "r", .result = DefaultAlteration, .header = HeaderRow(" (R)eplaced ", 387, 768)},
      {.answer = "y",
       .operation = "a",
       .result = [](uint8_t b) { return static_cast<uint8_t>(b >= 127 ? b & 32 : b); },
       .header = HeaderRow(" (A)nd-ed ", 387, 768)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string bytes = EveryByteThreeTimes();
    dir.Write("ALL.BIN", bytes);
    Bytefix b(dir);
    StartRewrite(b, "all.bin");
    b.Type("y");
    b.Type(c.operation);
    int warning = b.FindRow(kNotText);
    ASSERT_GE(warning, 0) << b.Screen();
    EXPECT_EQ(b.Row(warning), "            D:\\ALL.BIN DOES NOT APPEAR TO BE A TEXT FILE!");
    EXPECT_EQ(b.Row(warning + 2), "                     Continue anyway (y/n) :");
    b.Type(c.answer);
    ASSERT_TRUE(b.Finished());
    EXPECT_EQ(dir.Read("ALL.BIN"), Mapped(bytes, c.result)) << c.answer << c.operation;
    if (c.header.empty()) {
      EXPECT_GE(b.FindRow(" Exiting."), 0);
      EXPECT_LT(b.FindRow(" Character count:"), 0);
    } else {
      EXPECT_EQ(b.Row(b.FindRow(" Character count:")), c.header) << b.Screen();
      EXPECT_GE(b.FindRow(" Operation complete."), 0);
    }
  }
}

TEST(RewriteTest, TextTestLimits) {
  struct Case {
    std::string first_block;
    bool warns;
  };
  const Case cases[] = {
      {.first_block = std::string(49, 'a') + "\r", .warns = true},  // the last byte is not counted
      {.first_block = std::string(48, 'a') + "\r\n", .warns = false},
      {.first_block = std::string(99, 'a'), .warns = true},  // limit 0, no CR
      {.first_block = std::string(10, '\r') + std::string(kBlock - 10, 'a'), .warns = true},  // not above 10
      {.first_block = std::string(11, '\r') + std::string(kBlock - 11, 'a'), .warns = false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // A full first block is followed by more, which the test never looks at.
    dir.Write("T.TXT", c.first_block.size() < kBlock ? c.first_block : c.first_block + std::string(3000, 'b'));
    Bytefix b(dir);
    StartRewrite(b, "t.txt");
    b.Type("yr");
    EXPECT_EQ(b.FindRow(kNotText) >= 0, c.warns) << c.first_block.size() << "\n" << b.Screen();
    EXPECT_EQ(b.Finished(), !c.warns);
  }
}

TEST(RewriteTest, ChosenLimitsAndValues) {
  struct Case {
    std::string keys;  // after N to the defaults, through the operation
    std::function<uint8_t(uint8_t)> result;
    std::vector<std::string> rows;  // shown somewhere on the final screen
  };
  const std::string text = TextWithHighBits(1500);
  const Case cases[] = {
      {.keys = "200100",
       .result = [](uint8_t b) { return b; },
       .rows = {" High and low limits incorrect. No replacements would occur.", " Exiting."}},
      {.keys = "1\r2\r0\rr",
       .result = [](uint8_t b) { return b; },
       .rows = {HeaderRow(" (R)eplaced ", 0, 1500), "                No character(s) found in given range.",
                " Operation complete."}},
      // 65 ends by itself; the Enter typed after it leaves the highest value at 255, the next
      // Enter keeps the value 32.
      {.keys = "65\r\rx",
       .result = [](uint8_t b) { return static_cast<uint8_t>(b >= 65 ? b ^ 32 : b); },
       .rows = {" Operation complete."}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("T.TXT", text);
    Bytefix b(dir);
    StartRewrite(b, "t.txt");
    b.Type("n");
    EXPECT_GE(b.FindRow("          Enter  LOWEST  Ascii value to be altered (0-255):"), 0) << b.Screen();
    b.Type(c.keys);
    ASSERT_TRUE(b.Finished()) << c.keys << "\n" << b.Screen();
    EXPECT_EQ(dir.Read("T.TXT"), Mapped(text, c.result)) << c.keys;
    for (const std::string& row : c.rows) EXPECT_GE(b.FindRow(row), 0) << row << "\n" << b.Screen();
  }
}

// A failure in the middle of a rewrite: the blocks before it are rewritten whole, the others
// are as they were.
TEST(RewriteTest, FailuresLeaveEveryBlockWhole) {
  struct Case {
    FaultPlan faults;
    std::string message;
  };
  FaultPlan read, write, seek;  // each fails the fourth call of its kind
  read.read_error = dos_error::kReadFault;
  read.reads_before_read_error = 3;
  write.write_error = dos_error::kWriteFault;
  write.writes_before_write_error = 3;
  seek.seek_error = dos_error::kInvalidFunction;
  seek.seeks_before_seek_error = 3;
  const Case cases[] = {{read, " Error reading file."}, {write, " Error writing file."}, {seek, " Error writing file."}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string text = TextWithHighBits(10 * kBlock + 300);
    dir.Write("BIG.TXT", text);
    Bytefix b(dir, {}, 0, c.faults);
    StartRewrite(b, "big.txt");
    b.Type("yr");
    ASSERT_TRUE(b.Finished()) << c.message;
    EXPECT_GE(b.FindRow(c.message), 0) << c.message << "\n" << b.Screen();
    const std::string after = dir.Read("BIG.TXT");
    ASSERT_EQ(after.size(), text.size());
    const std::string converted = Mapped(text, DefaultAlteration);
    for (size_t at = 0; at < text.size(); at += kBlock) {
      const bool done = at < 3 * kBlock;
      EXPECT_EQ(after.substr(at, kBlock), (done ? converted : text).substr(at, kBlock))
          << c.message << ", block at " << at;
    }
  }
}

TEST(RewriteTest, FileThatCannotBeOpenedForWritingIsLeftAlone) {
  TempDir dir;
  const std::string text = "\xB0\xB1 read-only\r\n";
  dir.Write("RO.TXT", text);
  std::filesystem::permissions(dir.File("RO.TXT"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
  std::filesystem::create_directory(dir.File("SUB"));
  // The read-only file is refused by DOS whoever runs the test.
  FaultPlan refused;
  refused.open_error = dos_error::kAccessDenied;
  refused.open_match = "RO.TXT";
  for (std::string name : {"ro.txt", "sub"}) {
    Bytefix b(dir, {}, 0, refused);
    StartRewrite(b, name);
    ASSERT_TRUE(b.Finished()) << name << "\n" << b.Screen();
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_GE(b.FindRow(" Unable to open file  D:\\" + name), 0) << b.Screen();
    EXPECT_GE(b.FindRow(" Exiting."), 0);
    EXPECT_LT(b.FindRow("defaults acceptable"), 0);
  }
  EXPECT_EQ(dir.Read("RO.TXT"), text);
}

// A file with a hole in its middle on a file system with no free block: writing the hole's
// blocks back fails, and the rewrite says so instead of completing.
TEST(RewriteTest, AFullFileSystemIsAWriteErrorNeverACompletion) {
  TempDir dir;
  testkit::SmallFileSystem fs(dir.File("small"), 1 << 20);
  if (!fs.Mounted()) GTEST_SKIP() << fs.SkipReason();
  const std::string part = TextWithHighBits(8 * kBlock);
  constexpr off_t kTailAt = 600 * kBlock;
  {
    int fd = open(dir.File("small/BIG.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, part.data(), part.size(), 0), static_cast<ssize_t>(part.size()));
    ASSERT_EQ(pwrite(fd, part.data(), part.size(), kTailAt), static_cast<ssize_t>(part.size()));
    close(fd);
  }
  fs.Fill();
  Bytefix b(dir);
  StartRewrite(b, "small\\big.txt");
  b.Type("yr");
  ASSERT_TRUE(b.Finished()) << b.Screen();
  EXPECT_GE(b.FindRow(" Error writing file."), 0) << b.Screen();
  EXPECT_LT(b.FindRow("Operation complete."), 0) << b.Screen();
  const std::string after = dir.Read("small/BIG.TXT");
  ASSERT_EQ(after.size(), kTailAt + part.size());
  EXPECT_EQ(after.substr(0, part.size()), Mapped(part, DefaultAlteration));
  EXPECT_EQ(after.substr(kTailAt), part);
}

// The file is cut to nothing on the host while the program asks whether to go on: what it read
// before the question is not written back, beyond the one block it holds and was told to write.
TEST(RewriteTest, AFileCutShortDuringTheQuestionIsNotWrittenBackWhole) {
  TempDir dir;
  const std::string bytes = EveryByteThreeTimes() + std::string(9 * kBlock, '\xB0');
  dir.Write("CUT.BIN", bytes);
  Bytefix b(dir);
  StartRewrite(b, "cut.bin");
  b.Type("yr");
  ASSERT_GE(b.FindRow(" Continue anyway (y/n) : "), 0) << b.Screen();
  std::filesystem::resize_file(dir.File("CUT.BIN"), 0);
  b.Type("y");
  ASSERT_TRUE(b.Finished()) << b.Screen();
  EXPECT_EQ(dir.Read("CUT.BIN"), Mapped(bytes.substr(0, kBlock), DefaultAlteration));
}

}  // namespace
}  // namespace qel::bytefix_test
