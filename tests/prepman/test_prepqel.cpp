// prepqel: the notice, the answer, the conversion in place and its reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/bios.h"
#include "prepman/prepman.h"
#include "tests/testkit/scripted_host.h"
#include "tests/testkit/small_file_system.h"
#include "viewer/text_markup.h"

namespace qel {
namespace {

using testkit::ProgramRun;
using testkit::ScreenRow;
using testkit::TempDir;
using testkit::TestMachine;

std::string Trimmed(Machine& m, int row) {
  std::string s = ScreenRow(m, row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// 40,500 bytes of lines that hold the PC's block characters, and the bytes at the edge of
// the range: 7Fh (stays) and 80h (the first to go), and FFh (the last).
std::string SampleManual() {
  std::string text;
  const std::string line = "Heading \xB0\xB1\xDB text \x7F\x80\xFF of the manual, line ";
  for (int n = 0; text.size() < 40'500; ++n) text += line + std::to_string(n) + "\r\n";
  text.resize(40'500);
  return text;
}

struct PrepRun {
  explicit PrepRun(const TempDir& dir) : PrepRun(dir.path()) {}
  explicit PrepRun(const std::string& directory)
      : tm(MachineConfig{.host_directory = directory}), run(tm.host, tm.m(), PrepqelMain) {}
  TestMachine tm;
  ProgramRun run;
};

TEST(PrepqelTest, NoticeAndPromptLayout) {
  TempDir dir;
  PrepRun r(dir);
  Machine& m = r.tm.m();
  EXPECT_EQ(Trimmed(m, 2), "     This program will prepare MANUAL.QEL for a printer unable to reproduce");
  EXPECT_EQ(Trimmed(m, 3), "     it correctly.  It will remove all high-bit characters from the file.");
  EXPECT_EQ(Trimmed(m, 5), "                 MANUAL.QEL must be in the current directory.");
  EXPECT_EQ(Trimmed(m, 7), "     If that is your intent, and if you already have a backup, proceed with");
  EXPECT_EQ(Trimmed(m, 8), "     a 'Y' at the prompt.    Any other key terminates.");
  EXPECT_EQ(ScreenRow(m, 10).substr(0, 41), "                      CONTINUE ? (y/n) : ");
  EXPECT_EQ(m.video().CursorShape(), 0x0107);  // the block cursor during the prompt
}

TEST(PrepqelTest, ConvertsInPlaceWithDotsAndCompletion) {
  TempDir dir;
  std::string manual = SampleManual();
  dir.Write("MANUAL.QEL", manual);
  PrepRun r(dir);
  Machine& m = r.tm.m();
  r.tm.host.FeedText("y");
  r.run.RunUntilIdle();
  ASSERT_TRUE(r.run.Finished());
  EXPECT_EQ(r.run.ExitCode(), 0);
  std::string after = dir.Read("MANUAL.QEL");
  ASSERT_EQ(after.size(), manual.size());
  for (size_t i = 0; i < after.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(manual[i]);
    ASSERT_EQ(static_cast<uint8_t>(after[i]), b >= 0x80 ? 0x20 : b) << "at " << i;
  }
  EXPECT_EQ(ScreenRow(m, 10).substr(41, 1), "y");
  std::string preparing = Trimmed(m, 12);
  EXPECT_EQ(preparing.substr(0, 15), "     Preparing ");
  // The DOS path, and beside it the path the host knows the file by.
  EXPECT_NE(preparing.find("\\MANUAL.QEL  (" + dir.File("MANUAL.QEL") + ")"), std::string::npos) << preparing;
  EXPECT_EQ(Trimmed(m, 13), "     \u2219\u2219\u2219\u2219");  // four small dots from column 5
  EXPECT_EQ(Trimmed(m, 15), "       Operation complete.");
  EXPECT_EQ(m.video().CursorShape(), 0x0707);
}

TEST(PrepqelTest, AnyOtherKeyCancelsAndLeavesTheFile) {
  for (uint16_t key : {0x316E, 0x011B, 0x1C0D, 0x3B00}) {  // n, Esc, Enter, F1
    TempDir dir;
    dir.Write("MANUAL.QEL", "\xB0\xB1\r\n");
    PrepRun r(dir);
    r.tm.host.FeedKeyWord(key);
    r.run.RunUntilIdle();
    ASSERT_TRUE(r.run.Finished());
    EXPECT_EQ(dir.Read("MANUAL.QEL"), "\xB0\xB1\r\n");
    EXPECT_EQ(Trimmed(r.tm.m(), 12), "     Operation cancelled.") << std::hex << key;
  }
}

TEST(PrepqelTest, MissingManualReportsTheFullPathOnItsOwnRow) {
  TempDir dir;
  PrepRun r(dir);
  Machine& m = r.tm.m();
  r.tm.host.FeedText("Y");
  r.run.RunUntilIdle();
  ASSERT_TRUE(r.run.Finished());
  EXPECT_EQ(Trimmed(m, 11), " Unable to open file.");
  std::string path = Trimmed(m, 13);
  EXPECT_EQ(path.substr(0, 4), " C:\\");
  EXPECT_EQ(path.substr(path.size() - 11), "\\MANUAL.QEL");
  EXPECT_EQ(Trimmed(m, 14), " " + dir.File("MANUAL.QEL"));
  EXPECT_EQ(Trimmed(m, 15), " is not found in the current directory.");
}

TEST(PrepqelTest, ReadAndWriteErrorsAreReported) {
  struct Case {
    uint16_t read_error, write_error;
    const char* message;
  };
  for (const Case& c : {Case{30, 0, "     Error reading file."}, Case{0, 29, "     Error writing file."}}) {
    TempDir dir;
    std::string manual = SampleManual();
    dir.Write("MANUAL.QEL", manual);
    PrepRun r(dir);
    r.tm.host.Faults().read_error = c.read_error;
    r.tm.host.Faults().reads_before_read_error = 3;
    r.tm.host.Faults().write_error = c.write_error;
    r.tm.host.Faults().writes_before_write_error = 3;
    r.tm.host.FeedText("Y");
    r.run.RunUntilIdle();
    ASSERT_TRUE(r.run.Finished());
    EXPECT_NE(testkit::ScreenText(r.tm.m()).find(c.message), std::string::npos) << c.message;
    std::string after = dir.Read("MANUAL.QEL");
    ASSERT_EQ(after.size(), manual.size());
    // The blocks before the failure are converted, the rest is as it was.
    EXPECT_EQ(static_cast<uint8_t>(after[8]), 0x20);
    EXPECT_EQ(after.substr(4 * 1024), manual.substr(4 * 1024));
  }
}

// A manual with a hole in the middle on a file system with no free block: the host refuses
// the blocks of the hole when they are written back.
TEST(PrepqelTest, AFullFileSystemIsAWriteErrorNeverACompletion) {
  TempDir dir;
  testkit::SmallFileSystem fs(dir.File("small"), 1 << 20);
  if (!fs.Mounted()) GTEST_SKIP() << fs.SkipReason();
  const std::string head = SampleManual().substr(0, 8 * 1024);
  const std::string tail = SampleManual().substr(0, 8 * 1024);
  constexpr off_t kTailAt = 600 * 1024;
  {
    int fd = open((fs.path() + "/MANUAL.QEL").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), kTailAt), static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  fs.Fill();
  PrepRun r(fs.path());
  r.tm.host.FeedText("Y");
  r.run.RunUntilIdle();
  ASSERT_TRUE(r.run.Finished());
  const std::string screen = testkit::ScreenText(r.tm.m());
  EXPECT_NE(screen.find("     Error writing file."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Operation complete."), std::string::npos) << screen;
  // What reached the disk is converted; the blocks after the failure are as they were.
  std::string after = dir.Read("small/MANUAL.QEL");
  ASSERT_EQ(after.size(), kTailAt + tail.size());
  for (size_t i = 0; i < head.size(); ++i) {
    ASSERT_LT(static_cast<uint8_t>(after[i]), 0x80) << "at " << i;
  }
  EXPECT_EQ(after.substr(kTailAt), tail);
}

TEST(TextMarkupTest, VariantsDifferInNewLinesEndScrollAndNul) {
  TestMachine tm;
  Machine& m = tm.m();
  // A message ending on row 24 scrolls four rows and moves the cursor up with them.
  bios::SetCursor(m, ScreenPos(23, 0));
  PrintMarkup(m, MarkupVariant::kBytefix, Markup().Lines(1).Blanks(2).Text("end").End());
  EXPECT_EQ(Trimmed(m, 20), "  end");
  EXPECT_EQ(bios::GetCursor(m), ScreenPos(20, 5));
  // The viewer's new line only moves the cursor and leaves no scroll after the end.
  bios::SetCursor(m, ScreenPos(23, 9));
  PrintMarkup(m, MarkupVariant::kViewer, Markup().Lines(1).Blanks(1).Text(std::string_view("a\0b", 3)).End());
  EXPECT_EQ(testkit::RowCp437(m, 24).substr(0, 4), std::string(" a\0b", 4));
  EXPECT_EQ(bios::GetCursor(m), ScreenPos(24, 4));
  bios::SetCursor(m, ScreenPos(5, 0));
  PrintMarkup(m, MarkupVariant::kPrepman, Markup().Blanks(0).Text(std::string_view("a\0bx", 4)).End());
  EXPECT_EQ(Trimmed(m, 5), "abx");
}

}  // namespace
}  // namespace qel
