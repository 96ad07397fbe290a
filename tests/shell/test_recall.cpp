// The recall screen (F8) on the scripted machine: the window beside the line and where it lies,
// the ring shown byte for byte with the selected entry in yellow, the preview at the cursor,
// stepping, Enter, Ins, Del, the fit test, what is and is not appended, the ring compacted after
// a wrap, an entry with carriage returns, and a damaged ring in the program file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "persist/shipped_image.h"
#include "state/history.h"
#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {
namespace {

using testkit::AttrAt;
using testkit::CharAt;
using testkit::RowCp437;

constexpr uint16_t kF8 = 0x4200, kShiftF1 = 0x5400;
constexpr Attribute kGrey = 0x08, kYellow = 0x0E;

std::string RingOf(const SettingsImage& image) {
  return std::string(reinterpret_cast<const char*>(image.HistoryBuffer.Ring), kHistoryRingBytes);
}
std::string Entry(const std::string& text) {
  return std::string("\xF4") + static_cast<char>(text.size()) + text;
}
void Append(SettingsImage& image, const std::string& line) {
  std::string with_return = line + "\r";
  AppendHistory(image, reinterpret_cast<const uint8_t*>(with_return.data()), static_cast<uint16_t>(with_return.size()));
  image.HistoryState.HistoryNotEmpty = 1;
}
// The attributes of `count` cells from (row, col).
std::vector<Attribute> Attrs(ShellRun& s, int row, int col, int count) {
  std::vector<Attribute> attrs;
  for (int i = 0; i < count; ++i) attrs.push_back(AttrAt(s.m(), row, col + i));
  return attrs;
}
std::vector<Attribute> Same(Attribute a, int count) { return std::vector<Attribute>(static_cast<size_t>(count), a); }

const std::string kKeyBar = std::string(" \x1B") +
                            " prior     Ins ^ into line     Del cmd     cr - execute    F8 - quit   next " + "\x1A ";

TEST(Recall, BeforeAnyCommandThePlaceholderShowsAndAnyKeyCloses) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Keys({kF8});
  // Cursor on row 1: the window lies below it, a free row between, the key bar last.
  EXPECT_EQ(RowCp437(s.m(), 3).substr(0, 8), "   nul  ");
  EXPECT_EQ(Attrs(s, 3, 0, 80), Same(kGrey, 80));  // nothing is selected
  EXPECT_EQ(RowCp437(s.m(), 11), kKeyBar);
  EXPECT_EQ(AttrAt(s.m(), 11, 0), 0x6E);
  for (int col : {11, 30, 42, 59, 71}) EXPECT_EQ(AttrAt(s.m(), 11, col), 0x0E) << col;
  EXPECT_EQ(s.Row(1), prompt);  // no preview
  s.Type("x");                  // closes the window and is not typed
  EXPECT_EQ(s.Row(11), "");
  EXPECT_EQ(s.Row(3), "");
  EXPECT_EQ(s.Line(), "");
  s.Type("ab");  // the line goes on
  EXPECT_EQ(s.Line(), "ab");
}

TEST(Recall, TheNewestIsSelectedAndPreviewedLeftAndRightStepEnterRunsIt) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.RunLine("echo one");
  s.RunLine("echo two");  // the prompt now stands on row 5: the window on rows 7 to 15
  const HistoryStateBlock& h = s.data().Image.HistoryState;
  s.Keys({kF8});
  EXPECT_EQ(RowCp437(s.m(), 7).substr(0, 22), "  echo one  echo two  ");
  EXPECT_EQ(Attrs(s, 7, 2, 8), Same(kGrey, 8));
  EXPECT_EQ(Attrs(s, 7, 12, 8), Same(kYellow, 8));
  EXPECT_EQ(s.Row(5), prompt + "echo two");
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(5, static_cast<int>(prompt.size()) + 8));
  EXPECT_EQ(s.Line(), "");  // only shown

  s.Keys({kLeft});
  EXPECT_EQ(s.Row(5), prompt + "echo one");
  EXPECT_EQ(Attrs(s, 7, 2, 8), Same(kYellow, 8));
  EXPECT_EQ(Attrs(s, 7, 12, 8), Same(kGrey, 8));
  s.Keys({kRight});
  EXPECT_EQ(s.Row(5), prompt + "echo two");
  s.Keys({kRight});  // from the newest round to the oldest
  EXPECT_EQ(s.Row(5), prompt + "echo one");

  uint16_t write_pos = h.HistoryWritePos.Get();
  s.host().FeedKeyWord(kEnter);
  s.Settle();
  EXPECT_EQ(s.Row(15), "");  // the window is gone
  EXPECT_EQ(s.Row(5), prompt + "echo one");
  EXPECT_EQ(s.Row(6), "one");
  EXPECT_EQ(s.Row(7), prompt);
  EXPECT_EQ(h.HistoryWritePos.Get(), write_pos);  // taken unchanged: not appended again
}

TEST(Recall, InsPutsTheEntryIntoALineWithTextAtTheCursor) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.RunLine("echo two");
  s.Type("echo A");
  s.Keys({kLeft, kF8});
  EXPECT_EQ(s.Row(3), prompt + "echo echo twoA");  // the preview, the tail behind it
  s.Keys({kIns});
  EXPECT_EQ(s.Line(), "echo echo twoA");
  EXPECT_EQ(s.data().Line.CursorIndex, 13);
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(3, static_cast<int>(prompt.size()) + 13));
  EXPECT_EQ(s.Row(5), "");  // the window is gone
  s.Type("B");
  EXPECT_EQ(s.Line(), "echo echo twoB");
  const HistoryStateBlock& h = s.data().Image.HistoryState;
  uint16_t write_pos = h.HistoryWritePos.Get();
  s.host().FeedKeyWord(kEnter);
  s.Settle();
  EXPECT_EQ(s.Row(4), "echo twoB");
  EXPECT_NE(h.HistoryWritePos.Get(), write_pos);  // a new line: appended
  EXPECT_EQ(RingOf(s.data().Image).substr(0, 27), Entry("echo two") + Entry("echo echo twoB") + "\xFD");
}

TEST(Recall, LinesThatAreNotAppended) {
  ShellOptions o = Shipped();
  std::memcpy(o.image.MacroBuffer[0], "echo macro\r$", 13);  // BackStep 0
  o.image.SlotCommand[kBuiltInSlots].Set(static_cast<uint16_t>(CommandId::MacroTypeAndRun));
  ShellRun s(o);
  s.ToPrompt();
  s.RunLine("echo kept");
  const HistoryStateBlock& h = s.data().Image.HistoryState;
  const std::string ring = RingOf(s.data().Image);
  s.RunLine("pwd");  // three characters
  s.Keys({kShiftF1});  // a macro run on an empty line
  s.Settle();
  EXPECT_NE(testkit::ScreenText(s.m()).find("\nmacro\n"), std::string::npos);
  s.Keys({kF8, kEnter});  // taken unchanged from the history and run
  s.Settle();
  EXPECT_EQ(RingOf(s.data().Image), ring);
  EXPECT_EQ(h.HistoryWritePos.Get(), 11);
}

TEST(Recall, AnEntryThatDoesNotFitIsRefusedWithItsMessage) {
  ShellRun s(WithDosInterpreter());
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.RunLine("echo hi");
  s.RunLine("echo " + std::string(20, 'x'));  // 25 characters, the newest
  std::string typed = "echo " + std::string(55, 'y');
  s.Type(typed);  // 60 characters: 85 with the newest entry
  int row = s.m().video().Cursor().Row();
  s.Keys({kF8});
  EXPECT_EQ(RowCp437(s.m(), row + 1).substr(10, 53), "< Can't recall this line. Character(s) would be lost.");
  EXPECT_EQ(Attrs(s, row + 1, 10, 53), Same(0x04, 53));
  s.Keys({kEnter, kIns});  // not accepted: Enter is ignored, Ins moves on to the next entry
  EXPECT_EQ(s.Row(row + 1).find("Can't"), std::string::npos);
  EXPECT_EQ(s.Line(), typed);
  EXPECT_EQ(s.data().Image.HistoryState.SelectedLength.Get(), 7);
  EXPECT_EQ(s.Row(row) + s.Row(row + 1), prompt + typed + "echo hi");
  s.Keys({kRight, kUp});  // the long one again, then any other extended key moves on
  EXPECT_EQ(s.data().Image.HistoryState.SelectedLength.Get(), 7);
  EXPECT_EQ(s.data().Image.HistoryState.RecallOverflow, 0);
  s.Keys({kEsc});
  EXPECT_EQ(s.Line(), typed);
  EXPECT_EQ(s.Row(row) + s.Row(row + 1), prompt + typed);
}

TEST(Recall, DeletingAnEntryCompactsTheRingAndDeletingTheOnlyOneResetsIt) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  for (const char* line : {"echo one", "echo two", "echo six"}) s.RunLine(line);
  const HistoryStateBlock& h = s.data().Image.HistoryState;
  s.Keys({kF8, kLeft, kDel});  // "echo two" goes; the one before it is selected
  EXPECT_EQ(RingOf(s.data().Image).substr(0, 21), Entry("echo one") + Entry("echo six") + "\xFD");
  EXPECT_EQ(s.Row(7), prompt + "echo one");
  EXPECT_EQ(RowCp437(s.m(), 9).substr(0, 22), "  echo one  echo six  ");
  s.Keys({kDel, kDel});
  // The last entry gone: the window closes and the ring is as shipped.
  EXPECT_EQ(s.Row(17), "");
  EXPECT_EQ(s.Row(7), prompt);
  EXPECT_EQ(RingOf(s.data().Image), RingOf(ShippedImage()));
  EXPECT_EQ(h.HistoryNotEmpty, 0);
  EXPECT_EQ(h.HistoryWritePos.Get(), 0);
  s.Keys({kF8});
  EXPECT_EQ(RowCp437(s.m(), 9).substr(0, 6), "   nul");
  s.Keys({kEsc});
  EXPECT_EQ(s.Row(9), "");
}

TEST(Recall, TheWindowLiesBelowOrAboveTheLine) {
  struct Place {
    int cursor_row;
    int key_bar_row;
    int first_ring_row;
  };
  const Place places[] = {
      {.cursor_row = 1, .key_bar_row = 11, .first_ring_row = 3},
      {.cursor_row = 12, .key_bar_row = 22, .first_ring_row = 14},
      {.cursor_row = 13, .key_bar_row = 4, .first_ring_row = 5},
      {.cursor_row = 23, .key_bar_row = 14, .first_ring_row = 15},
  };
  for (const Place& p : places) {
    ShellRun s;
    s.ToPrompt();
    if (p.cursor_row > 1) s.RunLine("seq 1 " + std::to_string(p.cursor_row - 2), Seq(1, p.cursor_row - 2));
    ASSERT_EQ(s.m().video().Cursor().Row(), p.cursor_row);
    std::vector<std::string> before;
    for (int row = 0; row < kScreenRows; ++row) before.push_back(s.Row(row));
    s.Keys({kF8});
    EXPECT_EQ(RowCp437(s.m(), p.key_bar_row), kKeyBar) << p.cursor_row;
    EXPECT_EQ(AttrAt(s.m(), p.first_ring_row, 0), kGrey) << p.cursor_row;
    s.Keys({kEsc});
    s.run().Advance(1'000'000'000);  // a key on row 23 blanked the clock: the next idle round draws it
    for (int row = 0; row < kScreenRows; ++row) EXPECT_EQ(s.Row(row), before[row]) << p.cursor_row << " " << row;
  }
}

TEST(Recall, WithTheCursorOnRow24TheScreenScrollsUpTwoRowsFirst) {
  ShellRun s(WithDosInterpreter());
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.RunLine("seq 1 21", Seq(1, 21));  // the prompt on row 23
  std::string first = std::string(79 - prompt.size(), 'a');
  s.Type(first);
  // Typed ahead, so that the editor has no idle moment to move the line off row 24.
  s.host().FeedText("abcd");
  s.host().FeedKeyWord(kF8);
  s.run().Advance(100'000'000);
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(22, 11));  // the preview "seq 1 21" behind "bcd"
  EXPECT_EQ(s.Row(22), "bcdseq 1 21");
  EXPECT_EQ(RowCp437(s.m(), 12), kKeyBar);  // the window ends right above the line's first row
  EXPECT_EQ(s.Row(21), prompt + first + "a");  // which it leaves in view
  s.Keys({kEsc});
  EXPECT_EQ(s.Row(21), prompt + first + "a");
  EXPECT_EQ(s.Row(22), "bcd");
  EXPECT_EQ(s.Row(13), "14");
  s.Keys({kHome});  // the editor finds the line where it now stands
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(21, static_cast<int>(prompt.size())));
  s.Type("Z");
  EXPECT_EQ(s.Row(21), prompt + "Z" + first.substr(1) + "a");
}

TEST(Recall, AfterTheRingRanOverItsEndF8ShowsItCompacted) {
  ShellOptions o = Shipped();
  for (int k = 0; k < 11; ++k) Append(o.image, std::string(62, static_cast<char>('a' + k)));
  ShellRun s(o);
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Keys({kF8});
  std::string compacted;
  for (int k = 2; k <= 10; ++k) compacted += Entry(std::string(62, static_cast<char>('a' + k)));
  EXPECT_EQ(RingOf(s.data().Image), compacted + "\xFD" + std::string(63, '\0'));
  // Eight ring rows from row 3: the fragment behind the old marker is gone, the newest entry
  // stands last and is selected and previewed.
  EXPECT_EQ(RowCp437(s.m(), 3), "  " + std::string(62, 'c') + "  " + std::string(14, 'd'));
  EXPECT_EQ(RowCp437(s.m(), 10).substr(0, 16), std::string(16, 'k'));
  EXPECT_EQ(Attrs(s, 10, 0, 16), Same(kYellow, 16));
  EXPECT_EQ(RowCp437(s.m(), 10).substr(16), std::string(64, ' '));
  EXPECT_EQ(s.Row(1), prompt + std::string(62, 'k'));
  s.Keys({kEsc});
}

TEST(Recall, AnEntryWithCarriageReturnsIsShownAndInsertedWhole) {
  ShellOptions o = Shipped();
  Append(o.image, "echo a\recho b");
  ShellRun s(o);
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Keys({kF8});
  EXPECT_EQ(s.Row(1), prompt + "echo a echo b");
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(1, static_cast<int>(prompt.size()) + 13));
  s.Keys({kIns});
  EXPECT_EQ(s.Line(), "echo a echo b");
  s.host().FeedKeyWord(kEnter);
  s.Settle();
  EXPECT_EQ(s.Row(2), "a echo b");  // the whole line reached the interpreter
}

TEST(Recall, ARingTheRecallScreenLeftIsTakenAsItStandsAtTheNextStart) {
  ShellOptions o = Shipped();
  {
    ShellRun s;
    s.ToPrompt();
    for (const char* line : {"echo one", "echo two", "echo six"}) s.RunLine(line);
    s.Keys({kF8, kLeft, kDel, kEsc});
    o.image = s.data().Image;  // what a save would write
  }
  ShellRun s(o);
  s.ToPrompt();
  EXPECT_EQ(testkit::ScreenText(s.m()).find("Damaged"), std::string::npos);
  EXPECT_EQ(RingOf(s.data().Image), RingOf(o.image));
  s.Keys({kF8});
  EXPECT_EQ(RowCp437(s.m(), 3).substr(0, 22), "  echo one  echo six  ");
  EXPECT_EQ(s.Row(1), s.PromptText() + "echo six");
  s.Keys({kEsc});
}

TEST(Recall, TheHistoryIsSavedWithF6AndDeletingAnEntryCountsAsAChange) {
  ShellOptions o = Shipped();
  {
    ShellRun s;
    s.ToPrompt();
    for (const char* line : {"echo one", "echo two"}) s.RunLine(line);
    EXPECT_TRUE(s.data().Save.UnsavedChanges);
    s.Keys({0x4000});  // F6
    EXPECT_FALSE(s.data().Save.UnsavedChanges);
    s.Type("x");  // past the notice
    std::string file = s.dir().Read("QELSHELL");
    std::memcpy(&o.image, file.data() + file.size() - kSettingsImageSize, kSettingsImageSize);
  }
  ShellRun s(o);
  s.ToPrompt();
  EXPECT_FALSE(s.data().Save.UnsavedChanges);
  s.Keys({kF8});
  EXPECT_EQ(RowCp437(s.m(), 3).substr(0, 22), "  echo one  echo two  ");
  EXPECT_EQ(s.Row(1), s.PromptText() + "echo two");
  s.Keys({kDel, kEsc});
  EXPECT_EQ(RingOf(s.data().Image).substr(0, 11), Entry("echo one") + "\xFD");
  EXPECT_TRUE(s.data().Save.UnsavedChanges);
}

TEST(Recall, ADamagedRingInTheProgramFileIsResetWithTheNotice) {
  ShellOptions o = Shipped();
  Append(o.image, "echo one");
  o.image.HistoryBuffer.Ring[200] = kHistoryWriteMarker;  // a second write marker
  ShellRun s(o);
  s.ToPrompt();
  EXPECT_NE(testkit::ScreenText(s.m()).find("Damaged settings reset to the shipped ones: command history."),
            std::string::npos);
  EXPECT_EQ(RingOf(s.data().Image), RingOf(ShippedImage()));
  s.Keys({kF8});
  EXPECT_NE(RowCp437(s.m(), 4).find("nul"), std::string::npos);
  s.Keys({kEsc});
}

}  // namespace
}  // namespace qel::shelltest
