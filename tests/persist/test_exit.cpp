// The exit (F2): straight to the marquee with nothing changed, the save question with its
// summary, N, Y, Escape at each stage, the ten sweeps, Friday's text, Shift alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "persist/image_loader.h"
#include "platform/key_input.h"
#include "tests/keys/keys_fixture.h"

namespace qel::keystest {
namespace {

constexpr std::string_view kExitPrompt = "               Press any key to exit - <ESC> to abort Exit";
constexpr std::string_view kQuestion = " Save changes (Y/N) - Y ?  <RETURN> = YES    <ESC> = Abort Exit";
constexpr uint64_t kSecond = 1'000'000'000;

struct FileStamp {
  std::string bytes;
  timespec mtime;
  bool operator==(const FileStamp& o) const {
    return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};
FileStamp Stamp(ShellRun& s) {
  struct stat st;
  stat(s.program().c_str(), &st);
  return {s.dir().Read("QELSHELL"), st.st_mtim};
}

void DefineMacro(ShellRun& s) {
  s.Keys({kF10, kShiftF1});
  s.Type("echo saved");
  s.Keys({kEnter});
  s.PastMenu();
}

// The box's seven group rows, each 10 characters between its sides.
std::string SummaryRows(ShellRun& s) {
  std::string rows;
  for (int row = 2; row <= 8; ++row) rows += ScreenChars(s, row, 35, 10) + "|";
  return rows;
}

TEST(Exit, NothingChangedGoesStraightToTheMarqueeAndAnyKeyEndsWithZero) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF2});
  // The prompt stands on row 0; the marquee's first cells (from column 1) are on their way.
  EXPECT_EQ(s.Row(0).substr(20), kExitPrompt.substr(20));
  EXPECT_FALSE(s.run().Finished());
  s.run().Advance(kSecond);  // the marquee runs along row 0
  EXPECT_EQ(ScreenChars(s, 0, 1, 1), " ");
  s.Type("x");
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.run().ExitCode(), 0);
}

// The terminal keeps what the shell showed before its exit's prompt and farewell, and nothing
// when the exit is aborted.
TEST(Exit, TheTerminalKeepsThePictureBeforeTheFarewell) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt_row = s.Row(1);
  ASSERT_NE(prompt_row, "");
  s.Keys({kF2});
  s.run().Advance(kSecond);
  s.Keys({kEsc});
  EXPECT_EQ(s.host().KeptRowAtEnd(1), "");
  s.Keys({kF2});
  s.run().Advance(kSecond);
  s.Type("x");
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.host().KeptRowAtEnd(0), "");  // no exit prompt, no marquee
  EXPECT_EQ(s.host().KeptRowAtEnd(1), prompt_row);
  EXPECT_EQ(s.Row(1), "");                  // the screen itself was cleared, as DOS had it
}

TEST(Exit, TenSweepsWithoutAKeyEndTheProgram) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF2});
  s.run().Advance(60 * kSecond);
  EXPECT_FALSE(s.run().Finished());
  s.run().Advance(60 * kSecond);
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.run().ExitCode(), 0);
}

TEST(Exit, AChangeShowsTheQuestionWithTheSummaryAndNLeavesTheFileUntouched) {
  ShellRun s;
  s.ToPrompt();
  DefineMacro(s);
  FileStamp before = Stamp(s);
  s.Keys({kF2});
  EXPECT_EQ(s.Row(0), kQuestion);
  EXPECT_EQ(SummaryRows(s), "* macros  |  colors  |  buffer  |  alarms  |  hotkey  |  tones   |  clock   |");
  EXPECT_EQ(ScreenChars(s, 1, 34, 1), "\xDA");
  s.Type("q");  // no answer: asked again
  EXPECT_EQ(s.Row(0), kQuestion);
  s.Type("n");
  EXPECT_EQ(s.Row(0).substr(15, 44), kExitPrompt.substr(15));
  EXPECT_NE(ScreenChars(s, 2, 34, 1), "\xB3");  // the box has gone
  s.Type("x");
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.run().ExitCode(), 0);
  EXPECT_TRUE(Stamp(s) == before);
}

TEST(Exit, YSavesThenTheNoticeKeyLeadsToTheMarquee) {
  ShellRun s;
  s.ToPrompt();
  DefineMacro(s);
  s.Keys({kF2});
  s.Keys({kEnter});  // Return counts as yes
  EXPECT_EQ(s.Row(16).substr(0, 35), "        Factors have been saved to ");
  s.Type(" ");
  EXPECT_EQ(s.Row(0).substr(15, 44), kExitPrompt.substr(15));
  s.Type("x");
  ASSERT_TRUE(s.run().Finished());
  std::string bytes = s.dir().Read("QELSHELL");
  LoadedImage stored = CheckImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(stored.outcome, ImageOutcome::kStored);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.image.MacroBuffer[0]), 10), "echo saved");
}

// S in the notice of the exit's save: the exit runs the copy, then the marquee follows.
TEST(Exit, TheCopyChosenInTheExitsNoticeRunsBeforeTheMarquee) {
  testkit::TempDir target;
  ShellOptions o = shelltest::Shipped();
  o.drives = {{'D', target.path()}};
  o.real_children = true;  // the copy is the real `cp` of the line the save runs
  ShellRun s(o);
  s.ToPrompt();
  DefineMacro(s);
  s.Keys({kF2});
  s.Type("ysd");
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(s.Row(0).substr(20), kExitPrompt.substr(20));
  EXPECT_TRUE(target.Read("QELSHELL") == s.dir().Read("QELSHELL"));
  s.Type("x");
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.run().ExitCode(), 0);
}

// Escape at the question, at the notice (after the save) and during the marquee: a fresh
// command line, the screen as it was, the marquee from its beginning next time.
TEST(Exit, EscapeAtEachStageAbortsToAFreshCommandLine) {
  struct Case {
    const char* name;
    bool change;
    std::initializer_list<uint16_t> keys;
    bool saved;
  };
  const Case cases[] = {
      {"question", true, {kEsc}, false},
      {"notice", true, {'y', kEsc}, true},
      {"marquee", false, {kEsc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellRun s;
    s.ToPrompt();
    if (c.change) DefineMacro(s);
    std::string row1 = s.Row(1);
    s.Keys({kF2});
    s.run().Advance(kSecond);
    for (uint16_t k : c.keys) {
      if (k == 'y') {
        s.Type("y");
      } else {
        s.Keys({k});
      }
    }
    EXPECT_FALSE(s.run().Finished());
    EXPECT_TRUE(s.m().video().DisplayEnabled());
    EXPECT_EQ(s.Row(0), "");
    EXPECT_EQ(s.Row(1), row1);
    EXPECT_EQ(s.data().Console.FarewellPos, 0);
    EXPECT_EQ(s.data().Console.ExitHintPos, 0);
    EXPECT_EQ(s.data().Save.UnsavedChanges, c.saved || !c.change ? 0 : 1);
    s.Type("ab");
    EXPECT_EQ(s.Line(), "ab");
  }
}

TEST(Exit, AFailedSaveLeavesItsMessageReadableAndTheExitGoesOn) {
  ShellRun s;
  s.ToPrompt();
  DefineMacro(s);
  int row = s.data().Console.CursorPos.Row();
  s.host().Faults().write_error = 29;
  s.Keys({kF2});
  s.Type("y");
  s.host().Faults() = FaultPlan{};
  EXPECT_NE(s.Row(row).find("Write to File Error."), std::string::npos) << s.Row(row);
  EXPECT_EQ(s.Row(0).substr(20), kExitPrompt.substr(20));
  EXPECT_TRUE(s.data().Save.UnsavedChanges);
  s.Keys({kEsc});  // stays, the macro still unsaved
  EXPECT_FALSE(s.run().Finished());
}

TEST(Exit, FridayGivesTheWeekendText) {
  ShellRun s;
  // Tuesday + 3 days, a minute past the hour (on the hour a chime would take the keys).
  s.host().SetWallClock(testkit::kDefaultWallNs + 3 * 86'400 * kSecond + 60 * kSecond);
  s.ToPrompt();
  s.Keys({kF2});
  std::string text(reinterpret_cast<const char*>(s.data().Console.FarewellText.data()), kFarewellTextLength);
  EXPECT_EQ(text.substr(18, 21), "Have a nice WEEKEND !");
  s.Keys({kEsc});
}

TEST(Exit, ShiftAloneEndsTheMarqueeWhereTheTerminalReportsIt) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF2});
  s.run().Advance(kSecond);
  s.host().FeedInput(KeyInput{.kind = KeyInput::Kind::kPress, .scan = 0x2A});
  s.run().Advance(kSecond);
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.run().ExitCode(), 0);
}

}  // namespace
}  // namespace qel::keystest
