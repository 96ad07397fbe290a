// readqel as the user meets it, on a scripted machine: the intro, the header and the first
// screen, the movement keys, auto mode and its rates, Q, and every failure report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/bios_data_area.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "tests/testkit/scripted_host.h"
#include "tests/viewer/cell_screen_summary.h"
#include "tests/viewer/page_fixture.h"
#include "viewer/file_buffer.h"
#include "viewer/key_loop.h"
#include "viewer/page_engine.h"
#include "viewer/readqel.h"
#include "viewer/video_cells.h"

namespace qel::testing {
namespace {

using testkit::AttrAt;
using testkit::CharAt;
using testkit::ProgramRun;
using testkit::RowCp437;
using testkit::TempDir;
using testkit::TestMachine;

// A key word holds the scan code in its high byte and the character in its low byte. Keys such as
// 0x5100 have character 0, and the key loop looks for movement keys only among those.
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint64_t kSecondNs = 1'000'000'000;

// Runs the whole program on a scripted machine. The constructor only prepares the directory and
// the machine, so a test can still plant faults or change the manual before Start launches
// ReadqelMain. The screen is read back afterwards from the machine's video memory.
class Readqel {
 public:
  explicit Readqel(std::string manual, AdapterKind adapter = AdapterKind::kEgaColor,
                   std::string program_host_path = {}) {
    dir.Write("MANUAL.QEL", manual);
    MachineConfig config;
    config.adapter = adapter;
    config.program_host_path = std::move(program_host_path);
    config.host_directory = dir.path();
    tm = std::make_unique<TestMachine>(std::move(config));
  }
  Machine& m() { return tm->m(); }
  FaultPlan& Faults() { return tm->host.Faults(); }
  void Start() { run = std::make_unique<ProgramRun>(tm->host, m(), ReadqelMain); }
  // Starts, passes the intro with a key and waits for the first screen.
  void Open() {
    Start();
    Key(kEnter);
  }
  // Runs the program until it is idle again, so a check placed after this call sees the finished
  // effect of the key.
  void Key(uint16_t key_word) {
    tm->host.FeedKeyWord(key_word);
    run->RunUntilIdle();
  }
  std::string Summary() { return SummarizeRows([&](int row) { return RowCp437(m(), row); }); }
  std::string Header() { return RowCp437(m(), 0); }
  std::string Text(int row, int col, size_t n) { return RowCp437(m(), row).substr(col, n); }

  // Members are destroyed in reverse order: the run goes first, then the machine it refers to,
  // then the directory that machine was given. Reordering them would leave the run with a dead
  // machine.
  TempDir dir;
  std::unique_ptr<TestMachine> tm;
  std::unique_ptr<ProgramRun> run;
};

TEST(Readqel, ShowsTheIntroThenTheHeaderAndTheFirstScreen) {
  Readqel r(NumberedLines(60));
  r.Start();
  EXPECT_EQ(r.Text(0, 0, 23), "  READQEL.EXE  Ver. 1.0");
  EXPECT_EQ(AttrAt(r.m(), 0, 0), 0x0A);
  EXPECT_EQ(RowCp437(r.m(), 1), std::string(80, '\xDC'));
  EXPECT_EQ(RowCp437(r.m(), 24), std::string(80, '\xDF'));
  EXPECT_EQ(AttrAt(r.m(), 24, 5), 0x08);
  EXPECT_EQ(r.Text(2, 7, 22), "READQEL.EXE is a simpl");
  EXPECT_EQ(r.Text(12, 32, 15), "COMMAND SUMMARY");
  EXPECT_EQ(r.Text(23, 24, 29), "PRESS  ANY  KEY  TO  CONTINUE");
  EXPECT_EQ(AttrAt(r.m(), 23, 24), 0x0B);
  // Row 25 lies just below the last text row, 24, which parks the cursor off the screen.
  EXPECT_EQ(r.m().video().Cursor(), ScreenPos(25, 0));

  r.Key(kEnter);
  EXPECT_EQ(r.Header(),
            "\xB0\x1F\xB0 (A)uto  (OFF) \xB0 Rate  +0   \xB0 (Q)uit \xB0 \x19 = Next Line \xB0"
            " PgDn-PgUp-Home-End \xB0\x1F\xB0");
  // These columns are the two direction marks (1 and 78), the auto state (13), the rate field (26
  // to 28) and the first and last letter of "Next Line" (46 and 54). That label is lit before any
  // movement key has been pressed, which matches auto mode starting with scrolling.
  for (int col : {1, 13, 26, 27, 28, 46, 54, 78}) EXPECT_EQ(AttrAt(r.m(), 0, col), 0x0B) << col;
  for (int col : {0, 2, 20, 42, 58, 79}) EXPECT_EQ(AttrAt(r.m(), 0, col), 0x01) << col;
  EXPECT_EQ(r.Summary(), "S 1-23");
  EXPECT_EQ(r.m().video().Cursor(), ScreenPos(25, 0));
  EXPECT_EQ(r.m().video().CursorShape(), 0x2007);
}

// The two delay calibrations before the intro count the ticks they must (two each at least:
// one to find a tick's edge, one to count over), but they only spin waiting for the tick, so
// the machine's clock takes the lead and the intro comes without the user's clock moving.
// Their result is the reference figure: the auto-scroll below steps at its measured times.
TEST(Readqel, TheDelayCalibrationsCostNoWaiting) {
  Readqel r(NumberedLines(60));
  auto ticks = [&] { return r.m().memory().Read32(bda::kSegment, bda::kTickCount); };
  uint32_t ticks_at_start = ticks();
  uint64_t clock_at_start = r.tm->host.Clock();
  r.Start();
  ASSERT_EQ(r.Text(23, 24, 29), "PRESS  ANY  KEY  TO  CONTINUE");
  EXPECT_GE(ticks() - ticks_at_start, 4u);
  EXPECT_LT(r.tm->host.Clock() - clock_at_start, kTickNs / 4);
}

TEST(Readqel, MovementKeysLayTheScreensOut) {
  struct Step {
    uint16_t key;
    const char* screen;
    uint8_t mark;       // the direction mark in columns 1 and 78
    int label_column;   // the highlighted label (0: none)
  };
  const Step steps[] = {
      {0x5100, "24-47", 0x1F, 58},        {0x5100, "48-60 E S 1-9", 0x1F, 58},
      {0x4900, "24-47", 0x1E, 63},        {0x4700, "S 1-23", 0x1F, 63},
      {0x4F00, "40-60 E S 1", 0x1F, 63},  {0x5000, "41-60 E S 1-2", 0x1F, 46},
      {0x4900, "17-40", 0x1E, 63},        {0x4F00, "40-60 E S 1", 0x1E, 63},
      // Left moves nothing and the header stays; the grey "+" does nothing by hand.
      {0x4B00, "40-60 E S 1", 0x1E, 63},  {0x4E2B, "40-60 E S 1", 0x1E, 63},
      {0x4700, "S 1-23", 0x1F, 0},
  };
  Readqel r(NumberedLines(60));
  r.Open();
  for (const Step& s : steps) {
    r.Key(s.key);
    EXPECT_EQ(r.Summary(), s.screen) << std::hex << s.key;
    EXPECT_EQ(CharAt(r.m(), 0, 1), s.mark) << std::hex << s.key;
    EXPECT_EQ(CharAt(r.m(), 0, 78), s.mark) << std::hex << s.key;
    for (int col : {46, 58, 63}) {
      EXPECT_EQ(AttrAt(r.m(), 0, col), col == s.label_column ? 0x0B : 0x01) << std::hex << s.key;
    }
  }
}

TEST(Readqel, AutoScrollsAndPagesAtTheRatesShown) {
  Readqel r(NumberedLines(60));
  r.Open();
  r.Key('a');  // after no movement: auto-scroll at scroll rate 0
  EXPECT_EQ(r.Text(0, 13, 3), "ON ");
  EXPECT_EQ(r.Summary(), "S 1-23");
  // A page wait of 7552 units is 16 times this one, so 472 units take about 1.04 s. Advancing 1.1
  // s therefore covers one step and stops well short of a second.
  r.run->Advance(kSecondNs * 11 / 10);  // one step at 472 units
  EXPECT_EQ(r.Summary(), "1-24");

  r.Key(0x4E2B);
  EXPECT_EQ(r.Text(0, 26, 4), "+1  ");
  r.Key(0x4A2D);
  r.Key(0x4A2D);
  EXPECT_EQ(r.Text(0, 26, 4), "-1  ");
  // It has the same character as the grey key but scan code 0D instead of 4E, and auto mode
  // compares the whole key word.
  r.Key(0x0D2B);  // the "+" of the main keyboard is swallowed
  EXPECT_EQ(r.Text(0, 26, 4), "-1  ");

  // PgDn becomes the last movement key, which switches auto mode from the scroll table and its
  // rate to the page table and its own. The -1 just set belongs to scrolling, so the header goes
  // back to +0. The key also moves one page at once, and the full page wait starts afresh after
  // it.
  r.Key(0x5100);  // auto-page now, at the unchanged page rate
  EXPECT_EQ(r.Text(0, 26, 4), "+0  ");
  EXPECT_EQ(AttrAt(r.m(), 0, 58), 0x0B);
  EXPECT_EQ(r.Summary(), "25-48");
  r.run->Advance(kSecondNs * 10);  // 7552 units take about 16.7 s
  EXPECT_EQ(r.Summary(), "25-48");
  r.run->Advance(kSecondNs * 10);
  EXPECT_EQ(r.Summary(), "49-60 E S 1-10");

  r.Key('A');
  EXPECT_EQ(r.Text(0, 13, 3), "OFF");
  std::string still = r.Summary();
  // Thirty seconds would be enough for a page step at this rate, so an unchanged screen shows that
  // the automatic movement has stopped.
  r.run->Advance(kSecondNs * 30);
  EXPECT_EQ(r.Summary(), still);
}

TEST(Readqel, HomeTurnsAutomaticPagingForwardAndEndKeepsItsDirection) {
  Readqel r(NumberedLines(60));
  r.Open();
  r.Key(0x4900);  // backward, from the first screen to the last
  r.Key('a');
  // Home sets the direction to forward but leaves the movement count at a page, so the next
  // automatic step is a page down rather than a line or another page up.
  r.Key(0x4700);
  EXPECT_EQ(r.Summary(), "S 1-23");
  EXPECT_EQ(CharAt(r.m(), 0, 1), 0x1F);
  r.run->Advance(kSecondNs * 20);
  EXPECT_EQ(r.Summary(), "24-47");

  r.Key(0x4900);
  // Paging back to the top puts the EndBar above the StartBar, so 22 lines fit. Home shows the
  // StartBar alone with 23.
  EXPECT_EQ(r.Summary(), "E S 1-22");
  r.Key(0x4F00);
  EXPECT_EQ(r.Summary(), "40-60 E S 1");
  EXPECT_EQ(CharAt(r.m(), 0, 1), 0x1E);
  r.run->Advance(kSecondNs * 20);
  EXPECT_EQ(r.Summary(), "16-39");
}

TEST(Readqel, TheFastestPageRateMovesTwoScreensEvenByHand) {
  Readqel r(NumberedLines(100));
  r.Open();
  // PgDn comes before auto mode so that the 63 key presses raise the page rate. Without it auto
  // mode would start in scrolling and they would change the scroll rate.
  r.Key(0x5100);
  r.Key('a');
  for (int rate = 1; rate <= 63; ++rate) r.Key(0x4E2B);
  EXPECT_EQ(r.Text(0, 26, 4), "+63 ");
  r.Key(0x4E2B);  // the highest rate stays
  EXPECT_EQ(r.Text(0, 26, 4), "+63 ");
  // Switching auto mode off leaves the delay count at the fastest rate's single unit. Paging by
  // hand looks at the same count, so it still moves two screens. The Home that follows gives a
  // known starting point whatever the automatic steps did.
  r.Key('a');
  r.Key(0x4700);
  r.Key(0x5100);
  EXPECT_EQ(r.Summary(), "48-71");
  r.Key(0x4900);  // 48 lines back: the BarPair
  EXPECT_EQ(r.Summary(), "E S 1-22");
}

// PgDn and PgUp move two screens while the delay count is below 16, one screen from 16 on.
// No rate of the tables lands there, so the key loop runs with the count set by hand.
TEST(Readqel, FastPagingBeginsJustBelowItsThreshold) {
  struct Case {
    uint16_t delay_count;
    uint16_t key;
    const char* screen;
  };
  const Case cases[] = {
      {.delay_count = 15, .key = kKeyPgDn, .screen = "48-71"},
      {.delay_count = 16, .key = kKeyPgDn, .screen = "24-47"},
      {.delay_count = 15, .key = kKeyPgUp, .screen = "54-77"},
      {.delay_count = 16, .key = kKeyPgUp, .screen = "80-100 E S 1"},
  };
  const std::string manual = NumberedLines(100);
  for (const Case& c : cases) {
    TestMachine tm;
    ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
      Viewer v{m};
      DetectDisplay(m, v.console);
      v.tables = BuildDelayTables(m, v.console);
      MemoryManualFile file(manual);
      FileBuffer buffer(file, file.Size());
      VideoTextArea area(m, v.console, v.state.NormalAttribute);
      PageEngine engine(buffer, area, v.state.NormalAttribute);
      v.engine = &engine;
      if (!buffer.ReadBlock(BlockKind::kWholeFile) || !engine.MoveHome()) return;
      // The count is set after the tables are built and before the loop starts. While auto mode is
      // off, the header refresh before a movement does not overwrite it from a table.
      v.state.DelayCount = c.delay_count;
      RunKeyLoop(v);
    });
    // Lets the program reach its first key read, with the count in place, before the key is fed.
    run.RunUntilIdle();
    tm.host.FeedKeyWord(c.key);
    run.RunUntilIdle();
    EXPECT_EQ(SummarizeRows([&](int row) { return RowCp437(tm.m(), row); }), c.screen)
        << c.delay_count << " " << std::hex << c.key;
  }
}

TEST(Readqel, QuitLeavesABlankScreenInTheNormalAttribute) {
  Readqel r(NumberedLines(60));
  r.Open();
  r.Key('Q');
  ASSERT_TRUE(r.run->Finished());
  EXPECT_EQ(r.run->ExitCode(), 0);
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(RowCp437(r.m(), row), std::string(80, ' ')) << row;
    EXPECT_EQ(AttrAt(r.m(), row, 0), 0x07) << row;
    EXPECT_EQ(AttrAt(r.m(), row, 79), 0x07) << row;
  }
  EXPECT_EQ(r.m().video().Cursor(), ScreenPos(0, 0));
  EXPECT_EQ(r.m().video().CursorShape(), 0x0707);
}

TEST(Readqel, RunsOnEveryAdapter) {
  for (AdapterKind adapter : {AdapterKind::kCga, AdapterKind::kMda, AdapterKind::kEgaMono}) {
    Readqel r(NumberedLines(60), adapter);
    r.Open();
    EXPECT_EQ(r.Summary(), "S 1-23") << static_cast<int>(adapter);
    r.Key(0x5100);
    EXPECT_EQ(r.Summary(), "24-47") << static_cast<int>(adapter);
    r.Key('q');
    EXPECT_TRUE(r.run->Finished());
    EXPECT_EQ(r.m().video().CursorShape(), IsMonochrome(adapter) ? 0x0C0D : 0x0707);
  }
}

TEST(Readqel, ReadsALargeManualInBlocks) {
  std::string text = NumberedLines(9000);
  ASSERT_GT(text.size(), BlockSize);
  Readqel r(text);
  r.Open();
  EXPECT_EQ(r.Summary(), "S 1-23");
  r.Key(0x4F00);
  EXPECT_EQ(r.Summary(), "8980-9000 E S 1");
  r.Key(0x5100);
  EXPECT_EQ(r.Summary(), "2-25");
  r.Key(0x4900);
  EXPECT_EQ(r.Summary(), "8980-9000 E S 1");
  r.Key(0x4900);
  EXPECT_EQ(r.Summary(), "8956-8979");
}

TEST(Readqel, ASearchThatFailsStillGivesTheSize) {
  Readqel r(NumberedLines(60));
  r.Faults().find_error = 18;
  r.Open();
  EXPECT_EQ(r.Summary(), "S 1-23");
}

// The setup runs after the manual is written and before the program starts. The row is where the
// report is expected: 1 when the manual cannot be opened, 2 for memory and read errors.
struct FailureCase {
  const char* name;
  std::function<void(Readqel&)> setup;
  int row;
  const char* text;
};

TEST(Readqel, ReportsEveryFailureAndEndsWithZero) {
  // Codes 7, 8 and 9 are the DOS memory errors with their own wording, and 1 stands for the rest.
  // In the last case the file ends in a CR with no byte behind it, which the file buffer refuses
  // as a failed read.
  const FailureCase cases[] = {
      {"blocks destroyed", [](Readqel& r) { r.Faults().resize_error = 7; }, 2,
       " Memory control blocks destroyed."},
      {"insufficient", [](Readqel& r) { r.Faults().resize_error = 8; }, 2, " Insufficient memory."},
      {"bad block", [](Readqel& r) { r.Faults().resize_error = 9; }, 2, " Memory allocation error."},
      {"other", [](Readqel& r) { r.Faults().resize_error = 1; }, 2,
       " Unexplained error allocating memory."},
      {"open", [](Readqel& r) { r.Faults().open_error = 5; }, 1, " Unable to open file."},
      {"no manual", [](Readqel& r) { std::remove(r.dir.File("MANUAL.QEL").c_str()); }, 1,
       " Unable to open file."},
      {"no directory", [](Readqel& r) { r.Faults().getcwd_error = 15; }, 1, " Unable to open file."},
      {"read", [](Readqel& r) { r.Faults().read_error = 30; }, 2, " Error reading file."},
      {"lone CR at the end", [](Readqel& r) { r.dir.Write("MANUAL.QEL", "Line 1\r\nLine 2\r"); }, 2,
       " Error reading file."},
  };
  for (const FailureCase& c : cases) {
    Readqel r(NumberedLines(60));
    c.setup(r);
    r.Start();
    if (!r.run->Finished()) r.Key(kEnter);  // the intro comes before the file is read
    ASSERT_TRUE(r.run->Finished()) << c.name;
    EXPECT_EQ(r.run->ExitCode(), 0) << c.name;
    std::string row = RowCp437(r.m(), c.row);
    // Cuts the trailing blanks. On a blank row the search gives npos, and adding 1 wraps it to 0,
    // so the result is an empty string.
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.text) << c.name;
    EXPECT_EQ(r.m().video().CursorShape(), 0x0707) << c.name;
    if (c.row == 1) {
      EXPECT_EQ(r.Text(3, 0, 47), " MANUAL.QEL should be in the current directory.") << c.name;
    }
  }
}

// Without a manual in the current directory, the one that came with the programs: beside the
// program (the build's bin/), else the installed one in share/qel/ beside the programs' bin/.
TEST(Readqel, WithoutAManualHereShowsTheOneThatCameWithThePrograms) {
  // A null text means that file is not created. The texts differ by place, so the line on the
  // screen tells which manual was opened.
  struct Case {
    const char* name;
    bool here;
    const char* beside;     // bin/MANUAL.QEL
    const char* installed;  // share/qel/MANUAL.QEL
    const char* shown;      // the first line on the first screen, or the failure report
  };
  const Case cases[] = {
      {"the current directory's first", true, "Beside", "Installed", "Line 1"},
      {"beside the program", false, "Beside", "Installed", "Beside 1"},
      {"installed", false, nullptr, "Installed", "Installed 1"},
      {"none anywhere", false, nullptr, nullptr, " Unable to open file."},
  };
  for (const Case& c : cases) {
    TempDir tree;
    std::filesystem::create_directories(tree.File("usr/bin"));
    std::filesystem::create_directories(tree.File("usr/share/qel"));
    tree.Write("usr/bin/readqel", "");
    auto lines = [](const char* word) { return std::string(word) + " 1\r\n" + word + " 2\r\n"; };
    if (c.beside) tree.Write("usr/bin/MANUAL.QEL", lines(c.beside));
    if (c.installed) tree.Write("usr/share/qel/MANUAL.QEL", lines(c.installed));
    Readqel r(NumberedLines(60), AdapterKind::kEgaColor, tree.File("usr/bin/readqel"));
    if (!c.here) std::remove(r.dir.File("MANUAL.QEL").c_str());
    r.Open();
    std::vector<std::string> rows;
    // Rows are searched from 1 on because the place varies: a manual's first line stands below the
    // StartBar, while the failure report is on row 1 itself.
    for (int row = 1; row < kScreenRows; ++row) {
      std::string text = RowCp437(r.m(), row);
      rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    EXPECT_NE(std::find(rows.begin(), rows.end(), c.shown), rows.end()) << c.name;
  }
}

TEST(ManualPath, IsDriveDirectoryAndName) {
  struct PathCase {
    uint8_t drive;
    std::string directory;
    std::optional<std::string> path;
  };
  // Drive numbers count from 0 for A, so 2 is C. An empty directory must not produce a second
  // backslash. With 63 characters the path comes to 77; with 67 it would be 81 and is refused.
  const PathCase cases[] = {
      {2, "", "C:\\MANUAL.QEL"},
      {3, "DOCS\\QEL", "D:\\DOCS\\QEL\\MANUAL.QEL"},
      {2, std::string(63, 'D'), "C:\\" + std::string(63, 'D') + "\\MANUAL.QEL"},
      {2, std::string(67, 'D'), std::nullopt},
      {2, std::string(100, 'D'), std::nullopt},
  };
  for (const PathCase& c : cases) {
    std::vector<uint8_t> bytes(c.directory.begin(), c.directory.end());
    bytes.push_back(0);
    EXPECT_EQ(ComposeManualPath(c.drive, bytes), c.path) << c.directory.size();
  }
  // Forty characters would fit, so it is the missing zero byte that makes this one fail.
  std::vector<uint8_t> unterminated(40, 'D');
  EXPECT_EQ(ComposeManualPath(2, unterminated), std::nullopt);
}

}  // namespace
}  // namespace qel::testing
