// The reminder screen popped up with Alt-K over a child of the shell, and its closing
// prompt there: Alt-C asks whether to end the program underneath, F6 leaves the save until the
// program has ended. On the shell's own F7 screen Alt-C means nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos_exec.h"
#include "tests/keys/keys_fixture.h"

namespace qel {
namespace {

using keystest::ScreenChars;
using shelltest::ShellRun;
using testkit::AttrAt;

constexpr uint16_t kAltK = 0x2500, kAltC = 0x2E00, kF6 = 0x4000, kF7 = 0x4100;
constexpr uint16_t kEsc = 0x011B, kEnter = 0x1C0D, kHome = 0x4700, kRight = 0x4D00;
constexpr char kAbortPrompt[] = " ABORT COMMAND !!! ARE YOU SURE ? (Y/N) ";
constexpr char kSavePrompt[] = " To save changes - Type F6 ";
constexpr char kAborted[] = "          Program aborted by user.";

// The row on which `text` starts a row of the screen, or -1.
int RowStarting(ShellRun& s, const std::string& text) {
  for (int row = 0; row < kScreenRows; ++row) {
    if (s.Row(row).rfind(text, 0) == 0) return row;
  }
  return -1;
}

// Starts `line` as a child playing `play`, presses the hotkey while it runs (the keyboard hook
// is in from before the child starts, so the press is the hotkey's, not a key for the child)
// and runs until the pop-up over it waits for its first key.
void PopUpOver(ShellRun& s, std::string_view line, testkit::ChildPlay play) {
  s.Type(line);
  s.host().Children().Next(std::move(play));
  s.host().FeedKeyWord(kEnter);
  s.run().Advance(100'000'000);
  ASSERT_TRUE(s.m().exec().ChildRunning());
  s.host().FeedKeyWord(kAltK);
  s.run().Advance(100'000'000);
  ASSERT_TRUE(s.m().exec().ChildRunning());
  ASSERT_TRUE(s.data().Background.PopupActive);
  ASSERT_EQ(ScreenChars(s, 6, 28, 12), "Reminder # :");
}

// A child that prints `text` a second into its run (doing `action` then), and ends: frozen
// under the pop-up, it gets there only after the pop-up, however long that stood.
testkit::ChildPlay GoesOnAfterASecond(std::string text, std::function<void()> action = {}) {
  testkit::ChildPlay play;
  play.prints.push_back({.at_ns = 1'000'000'000, .text = std::move(text), .action = std::move(action)});
  return play;
}

// Alt-C at the closing prompt asks; keys other than Y and N leave the question up; N closes
// the screen and the program goes on to its end.
TEST(ReminderPopup, AltCAsksAndNLetsTheProgramGoOn) {
  ShellRun s;
  s.ToPrompt();
  const std::string before = s.dir().Read("QELSHELL");
  ASSERT_NO_FATAL_FAILURE(PopUpOver(s, "sleep 1; echo went on", GoesOnAfterASecond("went on\n")));
  s.Keys({kEnter, kEsc});  // editing enabled, then the closing prompt
  EXPECT_EQ(ScreenChars(s, 6, 27, 27), kSavePrompt);
  s.Keys({kAltC});
  EXPECT_EQ(ScreenChars(s, 6, 20, 40), kAbortPrompt);
  EXPECT_EQ(AttrAt(s.m(), 6, 20), 0xCF);
  EXPECT_EQ(AttrAt(s.m(), 6, 59), 0xCF);
  EXPECT_FALSE(s.data().Background.Hotkey.PopupRequest);
  s.Type("x");
  s.Keys({kEsc, kF6, kEnter});
  EXPECT_EQ(ScreenChars(s, 6, 20, 40), kAbortPrompt);  // still asking
  EXPECT_TRUE(s.data().Exec.ReminderScreenUp);
  EXPECT_TRUE(s.m().exec().ChildRunning());  // frozen all along: a second of its own has not passed
  EXPECT_EQ(RowStarting(s, "went on"), -1);
  s.Type("n");  // the child goes on
  EXPECT_FALSE(s.data().Exec.ReminderScreenUp);
  s.Settle();
  EXPECT_FALSE(s.m().exec().ChildRunning());
  EXPECT_FALSE(s.host().Children().Last().killed);
  const int went_on = RowStarting(s, "went on");
  ASSERT_GE(went_on, 0);
  EXPECT_EQ(s.Row(went_on + 1), s.PromptText());
  EXPECT_EQ(RowStarting(s, kAborted), -1);
  EXPECT_FALSE(s.data().Exec.SaveAfterCommand);
  EXPECT_EQ(s.dir().Read("QELSHELL"), before);  // N closes without saving
  EXPECT_FALSE(s.data().Background.KeyHookInstalled);
}

// Y ends the program underneath through the break's restart: the notice, then a fresh prompt.
TEST(ReminderPopup, AltCAndYEndTheProgramUnderneath) {
  ShellRun s;
  s.ToPrompt();
  const FarPtr tick_vector = s.m().GetVector(0x1C);
  ASSERT_NO_FATAL_FAILURE(PopUpOver(s, "sleep 30; echo never", testkit::RunsUntilEnded()));
  s.Keys({kEnter, kEsc, kAltC});
  s.Type("Y");
  EXPECT_FALSE(s.m().exec().ChildRunning());
  EXPECT_TRUE(s.host().Children().Last().killed);
  EXPECT_EQ(s.Row(22), kAborted);
  EXPECT_EQ(s.Row(23), s.PromptText());
  EXPECT_EQ(RowStarting(s, "never"), -1);
  EXPECT_FALSE(s.data().Exec.ReminderScreenUp);
  EXPECT_FALSE(s.data().Background.PopupActive);
  EXPECT_EQ(s.m().GetVector(0x1C), tick_vector);  // the tick hook is in again
  EXPECT_EQ(s.m().GetVector(0x23), s.data().Start.BreakHandler);
  s.RunLine("echo again");
  EXPECT_GE(RowStarting(s, "again"), 0);
}

// F6 in the pop-up saves nothing while the program runs (the child copies the program file as
// it finds it after the pop-up); the save comes when the program has ended.
TEST(ReminderPopup, F6LeavesTheSaveUntilTheProgramHasEnded) {
  ShellRun s;
  s.ToPrompt();
  const std::string before = s.dir().Read("QELSHELL");
  const std::string program = s.program(), during = s.dir().File("during");
  ASSERT_NO_FATAL_FAILURE(PopUpOver(s, "sleep 1; cp QELSHELL during", GoesOnAfterASecond("", [program, during] {
                                      std::filesystem::copy_file(program, during);
                                    })));
  s.Keys({kHome, kEnter, kRight, kEsc});  // reminder 1 switched off, then the closing prompt
  EXPECT_EQ(s.data().Image.ReminderData.ReminderStatus[1], 0);
  s.Keys({kF6});
  s.Settle();  // runs until the save notice after the program waits for its key
  EXPECT_FALSE(s.m().exec().ChildRunning());
  EXPECT_EQ(s.dir().Read("during"), before);
  const std::string after = s.dir().Read("QELSHELL");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after, before);
  SettingsImage saved;
  std::memcpy(&saved, after.data() + after.size() - sizeof saved, sizeof saved);
  EXPECT_EQ(saved.ReminderData.ReminderStatus[1], 0);
  EXPECT_FALSE(s.data().Exec.SaveAfterCommand);
  s.Keys({kEsc});
  s.Settle();
  EXPECT_FALSE(s.data().Exec.ReminderScreenUp);
}

// With no program underneath Alt-C is one more key the closing prompt ignores.
TEST(ReminderPopup, AltCOnTheShellsOwnScreenDoesNothing) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF7, kHome, kEsc});
  ASSERT_EQ(ScreenChars(s, 6, 27, 27), kSavePrompt);
  s.Keys({kAltC});
  EXPECT_EQ(ScreenChars(s, 6, 27, 27), kSavePrompt);
  EXPECT_NE(ScreenChars(s, 6, 20, 40), kAbortPrompt);
  s.Type("y");
  EXPECT_TRUE(s.data().Exec.ReminderScreenUp);
  s.Keys({kEsc});
  EXPECT_FALSE(s.data().Exec.ReminderScreenUp);
  EXPECT_EQ(RowStarting(s, kAborted), -1);
  s.Type("ok");
  EXPECT_EQ(s.Line(), "ok");
}

}  // namespace
}  // namespace qel
