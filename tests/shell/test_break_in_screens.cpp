// Ctrl-Break (Ctrl-C in a screen of the shell's own) leaves nothing of the screen behind: the
// screen it covered is back under a fresh prompt, the reminder screen's flag is down, the
// hooks stand as after a start, and the next line is typed at the prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/keyboard_feed.h"
#include "platform/machine.h"
#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {
namespace {

constexpr uint16_t kF1 = 0x3B00, kF2 = 0x3C00, kF5 = 0x3F00, kF6 = 0x4000, kF8 = 0x4200, kF10 = 0x4400;
constexpr uint16_t kCtrlBreak = 0;  // stands for the Break key: fed as Ctrl with scan 46h

struct ScreenCase {
  const char* name;
  std::vector<uint16_t> open;  // the keys that bring the screen up
  bool read_only = false;      // the program file cannot be written (the path request)
  uint16_t leave = kCtrlC;
};

void Feed(ShellRun& s, uint16_t key) {
  if (key == kCtrlBreak) {
    s.host().FeedInput(KeyInput{.kind = KeyInput::Kind::kStroke, .scan = 0x46, .mods = kModCtrl});
    s.run().Advance(100'000'000);
  } else {
    s.Keys({key});
  }
}

TEST(BreakInScreens, EveryScreenLeftByABreakLeavesNothingBehind) {
  const ScreenCase cases[] = {
      {.name = "menu F1", .open = {kF1}},
      {.name = "exit F2", .open = {kF4, kF2}},
      {.name = "exit's save", .open = {kF4, kF2, 'y'}, .read_only = true},
      {.name = "colours F5", .open = {kF5}},
      {.name = "path request F6", .open = {kF4, kF6}, .read_only = true},
      {.name = "path request F6, Esc", .open = {kF4, kF6}, .read_only = true, .leave = kEsc},
      {.name = "path request F6, Ctrl-Break", .open = {kF4, kF6}, .read_only = true, .leave = kCtrlBreak},
      {.name = "reminders F7", .open = {kF7}},
      {.name = "reminders F7, Ctrl-Break", .open = {kF7}, .leave = kCtrlBreak},
      {.name = "reminders F7 editing", .open = {kF7, kHome, kRight}},
      {.name = "path request from F7", .open = {kF7, kHome, kRight, '2', kEsc, kF6}, .read_only = true},
      {.name = "recall F8", .open = {kF8}},
      {.name = "macro editor F10", .open = {kF10}},
      {.name = "help box Alt-H", .open = {kAltH}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShellRun s;
    s.ToPrompt();
    s.RunLine("echo before");
    if (c.read_only) chmod(s.program().c_str(), 0555);
    std::vector<std::string> before;
    for (int row = 0; row < 3; ++row) before.push_back(s.Row(row));
    const bool unsaved = s.data().Save.UnsavedChanges;
    for (uint16_t key : c.open) Feed(s, key);
    Feed(s, c.leave);
    s.run().Advance(500'000'000);

    ASSERT_FALSE(s.run().Finished());
    const DataBlock& d = s.data();
    EXPECT_FALSE(d.Exec.ReminderScreenUp);
    EXPECT_FALSE(d.Console.ScreenSaveInhibit);
    EXPECT_FALSE(d.Console.ScreenSaved);
    EXPECT_TRUE(d.Background.TickHooksInstalled);
    EXPECT_FALSE(d.Background.KeyHookInstalled);
    EXPECT_FALSE(d.Background.PopupActive);
    EXPECT_FALSE(s.m().keyboard_feed().CtrlCIsBreak());
    if (c.read_only) {
      EXPECT_EQ(d.Save.UnsavedChanges, unsaved);
    }
    // What stood above the prompt is as it was: the screen is gone, not left standing.
    for (int row = 0; row < 2; ++row) EXPECT_EQ(s.Row(row), before[static_cast<size_t>(row)]) << "row " << row;
    // The next line is typed at the prompt and runs.
    s.Type("echo after");
    EXPECT_EQ(s.Line(), "echo after");
    const ScreenPos cursor = GetCursor(s.m());
    EXPECT_NE(s.Row(cursor.Row()).find("echo after"), std::string::npos);
    s.Keys({kEnter});
    s.Settle();
    bool ran = false;
    for (int row = 0; row < 25; ++row) ran = ran || s.Row(row) == "after";
    EXPECT_TRUE(ran);
    if (!ran) for (int row = 0; row < 25; ++row) std::printf("%2d|%s\n", row, s.Row(row).c_str());
    if (c.read_only) chmod(s.program().c_str(), 0755);
  }
}

}  // namespace
}  // namespace qel::shelltest
