// Start-up: the banner and its pause, the refusals (a running copy, no memory, no COMSPEC, an
// old DOS), a program file without a settings image, Ctrl-Break's restart, the colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include "keys/color_set.h"
#include "persist/shipped_image.h"
#include "platform/machine.h"
#include "shell/running_copy.h"
#include "shell/startup.h"
#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {
namespace {

using testkit::AttrAt;

ShellOptions WithRuns(uint16_t runs, uint16_t pause = kShippedBannerPause) {
  ShellOptions o = Shipped();
  o.image.RunCounter.Set(runs);
  o.image.BannerPause.Set(pause);
  return o;
}

TEST(Startup, FirstStartWaitsUnderTheBanner) {
  ShellRun s;
  s.run().Advance(5'000'000'000);
  EXPECT_EQ(s.Row(0).substr(0, 22), "QELSHELL Ver 1.30  Key");
  EXPECT_EQ(s.Row(0).substr(76), "001");
  EXPECT_EQ(AttrAt(s.m(), 0, 0), 0x0A);
  s.ToPrompt();
  EXPECT_EQ(s.Row(0), "");
  EXPECT_EQ(s.Row(1), s.PromptText());
  EXPECT_EQ(AttrAt(s.m(), 10, 10), 0x1B);  // the command screen's colour
  EXPECT_EQ(s.data().Image.RunCounter.Get(), 1);
}

TEST(Startup, LaterStartsOnlyPauseAndThePauseShrinksToItsFloor) {
  struct Case {
    uint16_t pause, after;
  };
  for (Case c : {Case{0x2600, 0x2500}, Case{0x1400, 0x1300}, Case{0x1300, 0x1300}}) {
    ShellRun s(WithRuns(1041, c.pause));
    s.run().RunUntilIdle();
    EXPECT_EQ(s.Row(0).substr(76), "042");  // the count modulo 1000
    s.run().Advance(5'000'000'000);         // no key needed
    s.PastMenu();
    EXPECT_EQ(s.Row(1), s.PromptText());
    EXPECT_EQ(s.data().Image.BannerPause.Get(), c.after);
  }
}

// The run count on the banner: three digits of the count modulo 1000, whatever its size.
TEST(Startup, TheBannerShowsAllThreeDigitsOfTheRunCount) {
  struct Case {
    uint16_t stored;    // in the program file; the start adds one
    const char* shown;  // columns 76 to 78
  };
  const Case cases[] = {
      {.stored = 98, .shown = "099"},  {.stored = 99, .shown = "100"},   {.stored = 122, .shown = "123"},
      {.stored = 998, .shown = "999"}, {.stored = 999, .shown = "000"},  {.stored = 1233, .shown = "234"},
  };
  for (const Case& c : cases) {
    ShellRun s(WithRuns(c.stored));
    s.run().RunUntilIdle();
    EXPECT_EQ(s.Row(0).substr(76), c.shown) << c.stored;
    EXPECT_EQ(s.data().Image.RunCounter.Get(), c.stored + 1) << c.stored;
  }
}

// Colours that hide the text and a pause longer than shipped are damage like any other: the
// screen comes up in the shipped colour, the pause in its shipped length, with the notice.
TEST(Startup, InvisibleColoursAndAnOverlongPauseAreRepairedWithTheNotice) {
  ShellOptions o = WithRuns(7, 0xFFFF);
  o.image.CommandScreenColor = 0x00;
  o.image.HelpScreenColor = 0x00;
  ShellRun s(o);
  s.run().RunUntilIdle();
  s.run().Advance(5'000'000'000);  // the shipped pause, well within; 0xFFFF polls would not be
  s.PastMenu();
  EXPECT_EQ(s.data().Image.BannerPause.Get(), kShippedBannerPause - 0x100);
  EXPECT_EQ(s.data().Image.CommandScreenColor, kShippedCommandScreenColor);
  EXPECT_EQ(s.Row(1), " Damaged settings reset to the shipped ones: colors, banner pause.");
  EXPECT_EQ(AttrAt(s.m(), 10, 10), kShippedCommandScreenColor);
}

TEST(Startup, ARunningCopyRefusesUnlessTheTailSaysDr) {
  ShellOptions o = Shipped();
  o.copy_running = true;
  ShellRun s(o);
  s.run().RunUntilIdle();
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.run().ExitCode(), 0);
  EXPECT_EQ(s.Row(0), " Program already active !");

  o.arguments = {"x", "/dR"};
  ShellRun t(o);
  t.ToPrompt();
  EXPECT_FALSE(t.run().Finished());
  EXPECT_EQ(t.Row(1), t.PromptText());
}

TEST(Startup, TailSwitchOnlyInTheFirstSixteenCharacters) {
  auto skips = [](std::string tail) {
    return TailSkipsCopyCheck(reinterpret_cast<const uint8_t*>(tail.data()), static_cast<uint8_t>(tail.size()));
  };
  EXPECT_TRUE(skips(" /dr"));
  EXPECT_TRUE(skips(" /DR"));
  EXPECT_TRUE(skips("            /Dr"));  // ends at the 15th character
  EXPECT_FALSE(skips("               /DR"));
  EXPECT_FALSE(skips(" /D R"));
  EXPECT_FALSE(skips(""));
}

TEST(Startup, AncestorsRunningTheSameFileAreFound) {
  EXPECT_TRUE(ProcessTreeRuns(getpid(), "/proc/self/exe"));
  EXPECT_FALSE(ProcessTreeRuns(getppid(), "/proc/self/exe"));
  EXPECT_FALSE(ProcessTreeRuns(getpid(), "/nonexistent/qelshell"));
  EXPECT_TRUE(ProcessTreeHas(getpid(), getppid()));  // the mark of another copy's file
  EXPECT_FALSE(ProcessTreeHas(getppid(), getpid()));
}

TEST(Startup, NoComspecEndsBeforeAnyVectorIsTouched) {
  ShellOptions o = Shipped();
  o.environment = {"PATH=/bin"};
  ShellRun s(o);
  FarPtr dos_break = s.m().GetVector(0x23);
  s.run().RunUntilIdle();
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.run().ExitCode(), 1);
  EXPECT_EQ(s.Row(1), "No COMSPEC variable in environment.");
  EXPECT_EQ(s.m().GetVector(0x23), dos_break);
}

TEST(Startup, NoMemoryEndsWithCodeOne) {
  ShellOptions o = Shipped();
  o.resize_error = 8;
  ShellRun s(o);
  s.run().RunUntilIdle();
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.run().ExitCode(), 1);
  EXPECT_EQ(s.Row(1), "Unable to allocate memory.");
}

TEST(Startup, OldDosShowsTheBannerAndEnds) {
  ShellOptions o = Shipped();
  o.dos_major = 1;
  ShellRun s(o);
  s.run().RunUntilIdle();
  ASSERT_TRUE(s.run().Finished());
  EXPECT_EQ(s.run().ExitCode(), 0);
  EXPECT_EQ(s.Row(1), "  Program requires DOS version 2.00 or later.");
  EXPECT_EQ(s.Row(0).substr(0, 8), "QELSHELL");
}

TEST(Startup, AFileWithoutAnImageStartsWithTheShippedOneAndSaysSo) {
  ShellOptions o = Shipped();
  o.append_image = false;
  ShellRun s(o);
  s.ToPrompt();
  EXPECT_FALSE(s.run().Finished());
  EXPECT_NE(s.Row(1), "");
  EXPECT_EQ(s.Row(2), s.PromptText());
  EXPECT_EQ(s.data().Image.CommandScreenColor, kShippedCommandScreenColor);
}

TEST(Startup, VersionTextAndProgramPath) {
  ShellRun s;
  s.ToPrompt();
  EXPECT_STREQ(s.data().Start.DosVersionText.data(), "(dos Ver 3.30)");
  std::string path(reinterpret_cast<const char*>(s.data().Image.ProgramPath));
  EXPECT_EQ(path, s.PromptText().substr(0, s.PromptText().size() - 1) + "QELSHELL");
  EXPECT_TRUE(s.data().Start.AnsiPresent);
  const uint8_t* title = s.data().Image.MenuImage.Chars + 80 + 31;
  EXPECT_EQ(std::string(title, title + 18), "  Q E L S H E L L ");
}

// A program file that no drive holds is given a drive letter of its own: its name is in the
// banner and the menu title, and its settings are its own.
TEST(Startup, AProgramFileOutsideEveryDriveKeepsItsName) {
  testkit::TempDir elsewhere;
  ShellOptions o = Shipped();
  o.c_drive_root = elsewhere.path();
  ShellRun s(o);
  s.run().RunUntilIdle();
  EXPECT_EQ(s.Row(0).substr(0, 8), "QELSHELL") << s.Row(0);
  s.ToPrompt();
  std::string path(reinterpret_cast<const char*>(s.data().Image.ProgramPath));
  EXPECT_EQ(path, "Z:\\QELSHELL");
  const uint8_t* title = s.data().Image.MenuImage.Chars + 80 + 31;
  EXPECT_EQ(std::string(title, title + 18), "  Q E L S H E L L ");
  EXPECT_EQ(s.data().Image.CommandScreenColor, kShippedCommandScreenColor);
}

TEST(Startup, MenuTitleSpreadsTheName) {
  auto title = [](std::string_view name) {
    auto t = MenuTitle(name);
    return std::string(t.begin(), t.end());
  };
  EXPECT_EQ(title("QEL"), "    Q    E    L   ");
  EXPECT_EQ(title("qelshell"), "  Q E L S H E L L ");
  EXPECT_EQ(title("Q"), "        Q         ");
  EXPECT_EQ(title("ab-1.exe"), "   A   B   -   1  ");
  EXPECT_EQ(title("QELSHE~1.EXE"), "  Q E L S H E ~ 1 ");
}

TEST(Startup, CtrlCGivesAFreshPromptWithTheVectorsOfTheStart) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.m().SetVector(0x3F, FarPtr(0x1234, 0x5678));  // something changed the table meanwhile
  s.Type("abc");
  s.Keys({kCtrlC});
  EXPECT_EQ(s.Row(1), prompt + "abc^C");
  EXPECT_EQ(s.Row(2), prompt);
  EXPECT_EQ(s.Line(), "");
  EXPECT_EQ(s.m().GetVector(0x3F).value, s.data().Start.VectorSnapshot[0x3F]);
  EXPECT_EQ(s.m().GetVector(0x23), s.data().Start.BreakHandler);
  EXPECT_EQ(s.m().GetVector(0x24), s.data().Start.CriticalErrorHandler);
  s.Type("xy");  // the editor works as after a start
  EXPECT_EQ(s.Row(2), prompt + "xy");
}

struct SequenceCase {
  Attribute attribute;
  const char* sequence;
};

TEST(ColorSet, SequenceForTheCommandScreenColour) {
  const SequenceCase cases[] = {
      {.attribute = 0x1B, .sequence = "\x1B[1;36;44m"},
      {.attribute = 0x07, .sequence = "\x1B[0;37;40m"},
      {.attribute = 0x4F, .sequence = "\x1B[1;37;41m"},
      {.attribute = 0x61, .sequence = "\x1B[0;34;43m"},
      {.attribute = 0xF0, .sequence = "\x1B[0;30;47m"},  // blink bit not part of it
  };
  for (const SequenceCase& c : cases) {
    auto s = ColorSequence(c.attribute);
    EXPECT_EQ(std::string(s.begin(), s.end()), c.sequence) << int(c.attribute);
  }
}

TEST(ColorSet, ClearScreenUsesTheCommandScreenColourAndTheBorder) {
  ShellOptions o = Shipped();
  o.image.CommandScreenColor = 0x2E;
  o.image.RunCounter.Set(5);
  o.adapter = AdapterKind::kCga;  // the border through BIOS video function 0Bh
  ShellRun s(o);
  s.run().Advance(5'000'000'000);
  s.PastMenu();
  EXPECT_EQ(AttrAt(s.m(), 20, 40), 0x2E);
  EXPECT_EQ(s.m().video().Border(), 0x02);
  s.RunLine("echo coloured");  // the child writes in the command-screen colour
  EXPECT_EQ(s.Row(2), "coloured");
  EXPECT_EQ(AttrAt(s.m(), 2, 0), 0x2E);
  s.RunLine("printf '\\033[31mred\\033[0mreset\\n'", testkit::Prints("\033[31mred\033[0mreset\n"));  // its reset is the same colour
  EXPECT_EQ(s.Row(4), "redreset");
  EXPECT_NE(AttrAt(s.m(), 4, 0), 0x2E);
  EXPECT_EQ(AttrAt(s.m(), 4, 3), 0x2E);
}

TEST(ColorSet, MonochromeLeavesTheBorderAndClearsIn07) {
  ShellOptions o = Shipped();
  o.adapter = AdapterKind::kMda;
  ShellRun s(o);
  s.run().Advance(3'000'000'000);
  s.PastMenu();
  EXPECT_EQ(s.data().Image.CommandScreenColor, 0x07);
  EXPECT_EQ(AttrAt(s.m(), 10, 10), 0x07);
  EXPECT_EQ(s.Row(1), s.PromptText());
}

}  // namespace
}  // namespace qel::shelltest
