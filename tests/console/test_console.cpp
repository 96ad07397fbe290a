// Console primitives on every adapter kind.
#include <gtest/gtest.h>

#include "console/console.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

using testkit::AttrAt;
using testkit::CharAt;
using testkit::ProgramRun;
using testkit::RowCp437;
using testkit::TestMachine;

struct AdapterCase {
  const char* name;
  AdapterKind adapter;
  DisplayAdapterClass display_class;
  uint16_t segment;
  uint16_t cursor;
  bool blanks;  // the display is switched off around block copies
};

// The two EGA rows share a display class but differ in segment, cursor and blanking, so code that
// decides these by class alone fails on one of them.
const AdapterCase kAdapters[] = {
    {"ega", AdapterKind::kEgaColor, DisplayAdapterClass::kEga, 0xB800, 0x0707, true},
    {"cga", AdapterKind::kCga, DisplayAdapterClass::kCga, 0xB800, 0x0707, true},
    {"mda", AdapterKind::kMda, DisplayAdapterClass::kMonochrome, 0xB000, 0x0C0D, false},
    // Class 2 with retrace waits, but a monochrome display does not decode port 3D8h.
    {"egamono", AdapterKind::kEgaMono, DisplayAdapterClass::kEga, 0xB000, 0x0C0D, false},
};
// Shown by name in the test list and in failures, not as the case's bytes.
void PrintTo(const AdapterCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state. Each test builds its own machine from GetParam(), so nothing carries
// over from one adapter to the next.
class ConsoleOnAdapter : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(ConsoleOnAdapter, DetectionSetsClassSegmentAndCursor) {
  const AdapterCase& a = GetParam();
  TestMachine tm(MachineConfig{.adapter = a.adapter});
  Machine& m = tm.m();
  ConsoleState c;
  // Starts at a colour value so that both outcomes show: detection writes 07h through the pointer
  // on a monochrome adapter and must leave 1Bh alone on a colour one. The pointer has to be set
  // before DetectDisplay runs.
  Attribute command_screen = 0x1B;
  c.CommandScreenAttribute = &command_screen;
  DetectDisplay(m, c);
  EXPECT_EQ(c.DisplayClass, a.display_class);
  EXPECT_EQ(c.VideoSegment, a.segment);
  EXPECT_EQ(c.NormalCursorShape, a.cursor);
  EXPECT_EQ(m.video().CursorShape(), a.cursor);
  EXPECT_EQ(command_screen, IsMonochrome(a.adapter) ? 0x07 : 0x1B);
  EXPECT_EQ(c.CrtcPort, IsMonochrome(a.adapter) ? 0x3B4 : 0x3D4);
  EXPECT_EQ(VideoCells(m, c), m.VideoMemory());
}

TEST_P(ConsoleOnAdapter, BlankingAroundBlockCopies) {
  const AdapterCase& a = GetParam();
  TestMachine tm(MachineConfig{.adapter = a.adapter});
  Machine& m = tm.m();
  ConsoleState c;
  DetectDisplay(m, c);
  uint8_t before = m.video().ModeControl();
  VideoOff(m, c);
  EXPECT_EQ(m.video().DisplayEnabled(), !a.blanks);
  VideoOn(m, c);
  EXPECT_TRUE(m.video().DisplayEnabled());
  // Where the display blanks, the register must end at 29h whatever it held before; elsewhere the
  // off and on pair must leave it as it was.
  EXPECT_EQ(m.video().ModeControl(), a.blanks ? 0x29 : before);
}

TEST_P(ConsoleOnAdapter, MessageLineOverASavedRow) {
  TestMachine tm(MachineConfig{.adapter = GetParam().adapter});
  Machine& m = tm.m();
  ConsoleState c;
  DetectDisplay(m, c);
  uint8_t* cells = VideoCells(m, c);
  // Only the character bytes are written, as a pattern that shows later whether the row came back
  // in place.
  for (int col = 0; col < 80; ++col) cells[CellOffset(3, col)] = 'a' + col % 26;
  c.CursorPos = ScreenPos(10, 4);
  c.RowSavePending = true;
  c.MessageRow = 3;
  // The record gives 20 blanks, 30 characters of text and cursor column 48. Offset 28 in the text
  // is the N between the brackets, and 20 + 28 = 48; the remaining 30 columns are blanked.
  ShowMessageLine(m, c, PromptRecord{20, 30, 48, " DISK ERROR - RETRY (Y/N)? [N]"});
  EXPECT_EQ(RowCp437(m, 3), std::string(20, ' ') + " DISK ERROR - RETRY (Y/N)? [N]" + std::string(30, ' '));
  EXPECT_EQ(AttrAt(m, 3, 0), 0x0B);
  EXPECT_EQ(bios::GetCursor(m), ScreenPos(3, 48));
  EXPECT_EQ(CharAt(m, 3, 48), 'N');
  // Set again so that the restore does not depend on what ShowMessageLine left in the flag.
  c.RowSavePending = true;
  RestoreMessageRow(m, c);
  EXPECT_EQ(CharAt(m, 3, 0), 'a');
  EXPECT_EQ(CharAt(m, 3, 79), 'a' + 79 % 26);
  EXPECT_EQ(bios::GetCursor(m), ScreenPos(10, 4));
  // Without a pending save nothing happens, not even a cursor move.
  bios::SetCursor(m, ScreenPos(1, 1));
  // A marker that differs from the saved 'a': a second restore would overwrite it. This relies on
  // the first restore having cleared RowSavePending.
  cells[CellOffset(3, 0)] = 'Z';
  RestoreMessageRow(m, c);
  EXPECT_EQ(CharAt(m, 3, 0), 'Z');
  EXPECT_EQ(bios::GetCursor(m), ScreenPos(1, 1));
}

// The row's name becomes the test's suffix, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Adapters, ConsoleOnAdapter, ::testing::ValuesIn(kAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleTest, BoxSavesAndRestoresTheCellsUnderIt) {
  TestMachine tm;
  Machine& m = tm.m();
  ConsoleState c;
  DetectDisplay(m, c);
  uint8_t* cells = VideoCells(m, c);
  for (int i = 0; i < kScreenCells; ++i) cells[CellOffset(i)] = static_cast<uint8_t>('0' + i % 10);
  // 108 characters fill 9 rows of 12, rows 1 to 9 and columns 34 to 45. The checks below take two
  // opposite corners and the first cells outside them.
  std::string box(108, '#');
  int refreshed = 0;
  c.RefreshSaveMarks = [&] { ++refreshed; };
  ShowBox(m, c, box);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(CharAt(m, 1, 34), '#');
  EXPECT_EQ(CharAt(m, 9, 45), '#');
  EXPECT_EQ(AttrAt(m, 9, 45), 0x0B);
  EXPECT_EQ(CharAt(m, 9, 46), '0' + (9 * 80 + 46) % 10);
  EXPECT_EQ(CharAt(m, 10, 34), '0' + (10 * 80 + 34) % 10);
  RestoreBox(m, c);
  EXPECT_EQ(CharAt(m, 1, 34), '0' + (80 + 34) % 10);
  EXPECT_EQ(CharAt(m, 9, 45), '0' + (9 * 80 + 45) % 10);
}

TEST(ConsoleTest, InsertAndDeleteRunOnThroughTheNextRow) {
  TestMachine tm;
  Machine& m = tm.m();
  ConsoleState c;
  DetectDisplay(m, c);
  uint8_t* cells = VideoCells(m, c);
  for (int col = 0; col < 80; ++col) {
    // The attribute is the column number, so a check can tell whether an attribute stayed in its
    // cell or moved with the character.
    CellRef(cells + CellOffset(5, col)).Set(static_cast<uint8_t>('A' + col % 26), static_cast<uint8_t>(col));
  }
  bios::SetCursor(m, ScreenPos(5, 78));
  InsertCellAtCursor(m, c, 2);  // "AB" at 78, 79 move to 79 and row 6 column 0
  EXPECT_EQ(CharAt(m, 5, 78), ' ');
  EXPECT_EQ(AttrAt(m, 5, 78), 78);  // the blank keeps the cell's attribute
  EXPECT_EQ(CharAt(m, 5, 79), 'A' + 78 % 26);
  EXPECT_EQ(CharAt(m, 6, 0), 'A' + 79 % 26);
  DeleteCellAtCursor(m, c, 2);
  EXPECT_EQ(CharAt(m, 5, 78), 'A' + 78 % 26);
  EXPECT_EQ(CharAt(m, 5, 79), 'A' + 79 % 26);
  EXPECT_EQ(CharAt(m, 6, 0), ' ');
  // At the last cell of the screen nothing moves beyond it.
  bios::SetCursor(m, ScreenPos(24, 79));
  // The cursor is on cell 1999, the last of 2000, so a count of 5 reaches past the screen and has
  // to be cut short.
  InsertCellAtCursor(m, c, 5);
  DeleteCellAtCursor(m, c, 5);
  EXPECT_EQ(CharAt(m, 24, 79), ' ');
}

TEST(ConsoleTest, WaitKeyNormalisesAndTimesOut) {
  TestMachine tm;
  ConsoleState c;
  std::vector<uint16_t> got;
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    CalibrateDelay(m, c);
    got.push_back(WaitKey(m, c));
    got.push_back(WaitKey(m, c));
    // Arms a single wait: it returns 0 after about one tick when no key comes, and the flag is
    // clear afterwards.
    c.TimedWaitArmed = true;
    uint64_t start = m.NowNs();
    got.push_back(WaitKey(m, c));
    got.push_back(static_cast<uint16_t>((m.NowNs() - start) / 1'000'000));  // ms
    got.push_back(c.LastKey);
    got.push_back(c.TimedWaitArmed);
  });
  tm.host.FeedKeyWord(0x1E61);
  run.RunUntilIdle();
  tm.host.FeedKeyWord(0x3B00);
  run.RunUntilIdle();
  // 100 ms is well over one 55 ms tick, so the timed wait runs out with no key fed.
  run.Advance(100'000'000);
  ASSERT_TRUE(run.Finished());
  // A key with a character returns it in both bytes (1E61h gives 6161h); one without returns its
  // scan code in the low byte (3B00h gives 003Bh).
  EXPECT_EQ(got[0], 0x6161);
  EXPECT_EQ(got[1], 0x003B);
  EXPECT_EQ(got[2], 0);
  EXPECT_NEAR(got[3], 55, 3);  // about one tick
  EXPECT_EQ(got[4], 0);
  EXPECT_EQ(got[5], 0);
}

TEST(ConsoleTest, WaitKeyEnteredWithAltHeldIgnoresItsRelease) {
  TestMachine tm;
  ConsoleState c;
  uint16_t got = 0xFFFF;
  KeyInput alt{.kind = KeyInput::Kind::kPress, .scan = 0x38};
  tm.host.FeedInput(alt);
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    // Waits for the BIOS Alt flag, so that WaitKey starts with Alt already down and the release
    // comes during the wait.
    while (!(bios::ShiftState(m) & 0x08)) {
    }
    got = WaitKey(m, c);
  });
  alt.kind = KeyInput::Kind::kRelease;
  tm.host.FeedInput(alt);
  run.RunUntilIdle();
  EXPECT_FALSE(run.Finished());
  tm.host.FeedInput(KeyInput{.kind = KeyInput::Kind::kPress, .scan = 0x2A});  // Shift down
  run.RunUntilIdle();
  EXPECT_TRUE(run.Finished());
  EXPECT_EQ(got, 0x0222);  // a change of the shift state: 02h high, the new flags low (Num Lock on)
}

TEST(ConsoleTest, MarqueeStepsFromColumnOneAndStopsOnEscape) {
  TestMachine tm;
  ConsoleState c;
  // Set only once FarewellMarquee has returned, so it stays 0 while the marquee is running.
  int steps_seen = 0;
  ProgramRun run(tm.host, tm.m(), [&](Machine& m) {
    DetectDisplay(m, c);
    CalibrateDelay(m, c);
    uint8_t* cells = VideoCells(m, c);
    cells[0] = 'Q';
    bios::SetCursor(m, ScreenPos(0, 40));
    c.SavedCursor = ScreenPos(12, 3);
    FarewellMarquee(m, c);
    steps_seen = 1;
  });
  run.Advance(11 * 55'000'000);  // about eleven steps
  EXPECT_EQ(CharAt(tm.m(), 0, 0), 'Q');  // column 0 is left to the backward sweep
  EXPECT_EQ(testkit::RowCp437(tm.m(), 0).substr(1, 10), "          ");
  // The attribute proves that the marquee drew these blanks; the characters alone would look the
  // same on an untouched row.
  EXPECT_EQ(AttrAt(tm.m(), 0, 1), 0x0B);
  tm.host.FeedKeyWord(0x011B);
  run.RunUntilIdle();
  ASSERT_TRUE(run.Finished());
  EXPECT_EQ(steps_seen, 1);
  EXPECT_EQ(c.LastKey, 0x1B1B);
  EXPECT_EQ(bios::GetCursor(tm.m()), ScreenPos(12, 3));
}

TEST(ConsoleTest, FarewellDayFollowsTheWeekday) {
  TestMachine tm;
  ConsoleState c;
  SetFarewellDay(tm.m(), c);  // the scripted clock starts on a Tuesday
  // Leaves out the last byte, the FFh that ends the text at index 79.
  std::string text(c.FarewellText.begin(), c.FarewellText.end() - 1);
  EXPECT_EQ(text, "                  Have a nice DAY !   -   Q E L   SOFTWARE                     ");
  EXPECT_EQ(c.FarewellText[79], 0xFF);
  tm.host.SetWallClock(testkit::kDefaultWallNs + 3 * 86'400'000'000'000);  // Friday
  // Runs on the same state, so the longer WEEKEND has to replace DAY in place: the text still
  // starts at column 18 and the rest moves right by four.
  SetFarewellDay(tm.m(), c);
  text.assign(c.FarewellText.begin(), c.FarewellText.end() - 1);
  EXPECT_EQ(text.substr(18, 47), "Have a nice WEEKEND !   -   Q E L   SOFTWARE   ");
  EXPECT_EQ(std::string(c.ExitHintText.begin(), c.ExitHintText.begin() + 25), "                    Press");
}

}  // namespace
}  // namespace qel
