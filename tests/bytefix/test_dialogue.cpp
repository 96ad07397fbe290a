// The dialogue up to the file: the caution, the file name entry, the number entry, and
// the checksum taken from the dialogue.
#include <gtest/gtest.h>

#include "bytefix/state.h"
#include "tests/bytefix/bytefix_fixture.h"

namespace qel::bytefix_test {
namespace {

constexpr int kPromptRow = 12;
constexpr int kSpecRow = 16;  // the "Path\filename : " row
constexpr int kSpecColumn = 32;

TEST(DialogueTest, CautionThenNoEndsWithoutEcho) {
  TempDir dir;
  Bytefix b(dir);
  EXPECT_EQ(b.Row(1), "");
  EXPECT_EQ(b.Row(2), "          CAUTION!!! Unless you use only the Checksum facility, this");
  EXPECT_EQ(b.Row(4), "          program can permanently alter a file! Call that facility");
  EXPECT_EQ(b.Row(6), "          with parameters, i.e. 'BYTEFIX D:\\NEW\\MYFILE.TXT'. Wildcards");
  EXPECT_EQ(b.Row(8), "          OK. You may discontinue now if you need to back up the file");
  EXPECT_EQ(b.Row(10), "          you intend to process in other ways.");
  EXPECT_EQ(b.Row(kPromptRow), "                         Continue (y/n)?");
  EXPECT_EQ(b.m().video().CursorShape(), 0x0107);  // the block cursor
  // Keys other than Y and N are ignored.
  b.Key(kEsc);
  b.Type("q");
  b.Key(kEnter);
  EXPECT_FALSE(b.Finished());
  b.Type("n");
  ASSERT_TRUE(b.Finished());
  EXPECT_EQ(b.ExitCode(), 0);
  EXPECT_EQ(b.Row(kPromptRow), "                         Continue (y/n)?");
  EXPECT_EQ(b.Row(14), " Operation aborted by user.");
  EXPECT_EQ(b.m().video().CursorShape(), 0x0707);  // the normal cursor again
}

TEST(DialogueTest, FileNameEntryFoldsRefusesAndStartsAgain) {
  TempDir dir;
  Bytefix b(dir);
  b.Type("y");
  EXPECT_EQ(b.Row(kPromptRow), "                         Continue (y/n)? Y");
  EXPECT_EQ(b.Row(14), "                Enter the complete filespec of the file to process.");
  EXPECT_EQ(b.Row(kSpecRow), "                Path\\filename :");
  b.Key(kBackspace);  // nothing to erase
  b.Type("d");
  EXPECT_EQ(b.Row(kSpecRow).substr(kSpecColumn), "D:\\");
  b.Key(kBackspace);  // the letter, the colon and the backslash go at once
  EXPECT_EQ(b.Row(kSpecRow), "                Path\\filename :");
  b.Type("c");
  b.Key(kF1);
  b.Type("new?*:,\\my file.txt");
  b.Key(kBackspace);
  EXPECT_EQ(b.Row(kSpecRow).substr(kSpecColumn), "C:\\NEW\\MY FILE.TX");
  b.Key(kEnter);
  EXPECT_EQ(b.Row(18), "                     Checksum only? (y/n) :");
  b.Type("n");
  // The file does not exist: its name as typed, with the zero byte behind it as a blank.
  ASSERT_TRUE(b.Finished());
  EXPECT_EQ(b.Row(18), "                     Checksum only? (y/n) :N");
  EXPECT_EQ(b.Row(19), " Unable to open file  C:\\NEW\\MY FILE.TX");
  EXPECT_EQ(b.Row(21), " Exiting.");
}

TEST(DialogueTest, EmptyFileNameAndOverlongEntry) {
  {
    TempDir dir;
    Bytefix b(dir);
    b.Type("y");
    b.Key(kEnter);
    b.Type("y");
    ASSERT_TRUE(b.Finished());
    EXPECT_GE(b.FindRow(" Unable to open file  -  no filename given."), 0) << b.Screen();
    EXPECT_GE(b.FindRow(" Exiting."), 0);
  }
  {
    TempDir dir;
    Bytefix b(dir);
    b.Type("y");
    b.Type("d" + std::string(71, 'a'));  // 74 characters with the ":\"
    b.Type("b");                          // the 75th is still taken
    EXPECT_FALSE(b.Finished());
    b.Type("c");
    ASSERT_TRUE(b.Finished());
    EXPECT_GE(b.FindRow(" Pathname too long."), 0) << b.Screen();
    EXPECT_NE(b.Screen().find("ABC"), std::string::npos);  // the 76th was echoed
  }
}

TEST(DialogueTest, ChecksumOnlyFromTheDialogue) {
  TempDir dir;
  const std::string text = TextWithSum(2220, 36);
  dir.Write("MYFILE.TXT", text);
  Bytefix b(dir);
  b.Type("yd");
  b.Type("myfile.txt");
  b.Key(kEnter);
  b.Type("y");
  ASSERT_TRUE(b.Finished());
  EXPECT_EQ(b.Row(18), "                     Checksum only? (y/n) :Y");
  EXPECT_EQ(b.Row(20), " Character count: 2,220      CHECKSUM (Mod 100h) = 036 decimal, 24 hex");
  EXPECT_EQ(b.Row(21), " Operation complete.");
  EXPECT_EQ(dir.Read("MYFILE.TXT"), text);
}

// A host name that is no DOS name is chosen by its alias (typed with "~"), and a name with
// letters of code page 437 as the user types it (small letters become their capitals).
TEST(DialogueTest, SelectsAFileByItsAliasAndByANameOutsideAscii) {
  struct Case {
    std::string host_name;
    std::string typed;  // code page 437
    std::string shown;  // the entry as echoed, in UTF-8 as the screen reads back
  };
  const Case cases[] = {
      {"Long file name.txt", "longfi~1.txt", "D:\\LONGFI~1.TXT"},
      {"ma\u00F1ana.txt", "ma\xA4" "ana.txt", "D:\\MA\u00D1ANA.TXT"},   // n with tilde
      {"Caf\u00E9.txt", "caf\x82.txt", "D:\\CAF\u00C9.TXT"},         // e acute
      {"\u00E1rbol.txt", "\xA0rbol.txt", "D:\\\u00E1RBOL.TXT"},      // a acute has no capital
      {"{x}.txt", "{x}.txt", "D:\\{X}.TXT"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write(c.host_name, TextWithSum(2220, 36));
    Bytefix b(dir);
    b.Type("yd");
    b.Type(c.typed);
    EXPECT_EQ(b.Row(kSpecRow).substr(kSpecColumn), c.shown) << c.host_name;
    b.Key(kEnter);
    b.Type("y");
    ASSERT_TRUE(b.Finished()) << c.host_name;
    EXPECT_EQ(b.Row(20), " Character count: 2,220      CHECKSUM (Mod 100h) = 036 decimal, 24 hex")
        << c.host_name << "\n" << b.Screen();
  }
}

// ReadNumber on its own: the keys typed, the value, whether the entry ended by itself.
TEST(ReadNumberTest, DigitRules) {
  struct Case {
    std::string keys;
    bool enter;  // Enter typed after the keys
    std::optional<uint8_t> value;
    std::string echo;
  };
  const Case cases[] = {
      {.keys = "7", .enter = true, .value = 7, .echo = "7"},
      {.keys = "07", .enter = true, .value = 7, .echo = "07"},
      {.keys = "255", .enter = false, .value = 255, .echo = "255"},  // three digits end it
      {.keys = "256", .enter = true, .value = 25, .echo = "25"},     // the 6 is ignored
      {.keys = "2590", .enter = false, .value = 250, .echo = "250"},
      {.keys = "65", .enter = false, .value = 65, .echo = "65"},     // no third digit can follow
      {.keys = "26", .enter = false, .value = 26, .echo = "26"},
      {.keys = "30", .enter = false, .value = 30, .echo = "30"},
      {.keys = "199", .enter = false, .value = 199, .echo = "199"},
      {.keys = "1a-2 3", .enter = false, .value = 123, .echo = "123"},
      {.keys = "000", .enter = false, .value = 0, .echo = "000"},
      {.keys = "", .enter = true, .value = std::nullopt, .echo = ""},
  };
  for (const Case& c : cases) {
    testkit::TestMachine tm;
    std::optional<uint8_t> value = 99;
    testkit::ProgramRun run(tm.host, tm.m(), [&](Machine& m) { value = bytefix::ReadNumber(m); });
    tm.host.FeedText(c.keys);
    run.RunUntilIdle();
    EXPECT_EQ(run.Finished(), !c.enter) << c.keys;
    if (c.enter) {
      tm.host.FeedKeyWord(kEnter);
      run.RunUntilIdle();
    }
    ASSERT_TRUE(run.Finished()) << c.keys;
    EXPECT_EQ(value, c.value) << c.keys;
    std::string row = testkit::ScreenRow(tm.m(), 0);
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.echo) << c.keys;
  }
}

}  // namespace
}  // namespace qel::bytefix_test
