// The function-key table: scan codes to slots in both ranges, refused keys, undefined macros.
#include <gtest/gtest.h>

#include "keys/function_keys.h"
#include "tests/keys/keys_fixture.h"

namespace qel::keystest {
namespace {

// One scan code and the slot expected from each range; slots count from 1, which leaves 0 free to
// mean refused.
struct ScanCase {
  uint8_t scan;
  int command_line_slot;  // 0: refused
  int editor_slot;
};

TEST(Dispatch, ScanCodesToSlotsInBothRanges) {
  // The codes sit on the edges of two runs: 3Bh to 44h give 1 to 10, and 54h to 71h give 11 to 40.
  // The gap between them takes no slot numbers, so 54h is 11 and not 26.
  const ScanCase cases[] = {
      {.scan = 0x3A, .command_line_slot = 0, .editor_slot = 0},    // Caps Lock's code
      {.scan = 0x3B, .command_line_slot = 1, .editor_slot = 0},    // F1
      {.scan = 0x3C, .command_line_slot = 2, .editor_slot = 0},    // F2
      {.scan = 0x44, .command_line_slot = 10, .editor_slot = 0},   // F10
      {.scan = 0x45, .command_line_slot = 0, .editor_slot = 0},    // keypad keys between
      {.scan = 0x48, .command_line_slot = 0, .editor_slot = 0},    // Up
      {.scan = 0x53, .command_line_slot = 0, .editor_slot = 0},    // Del
      {.scan = 0x54, .command_line_slot = 11, .editor_slot = 11},  // Shift-F1
      {.scan = 0x5D, .command_line_slot = 20, .editor_slot = 20},  // Shift-F10
      {.scan = 0x5E, .command_line_slot = 21, .editor_slot = 21},  // Ctrl-F1
      {.scan = 0x67, .command_line_slot = 30, .editor_slot = 30},  // Ctrl-F10
      {.scan = 0x68, .command_line_slot = 31, .editor_slot = 31},  // Alt-F1
      {.scan = 0x71, .command_line_slot = 40, .editor_slot = 40},  // Alt-F10
      {.scan = 0x72, .command_line_slot = 0, .editor_slot = 0},    // Ctrl-PrtSc
      {.scan = 0x78, .command_line_slot = 0, .editor_slot = 0},    // Alt-1
      {.scan = 0x83, .command_line_slot = 0, .editor_slot = 0},    // Alt-equals
      {.scan = 0xFF, .command_line_slot = 0, .editor_slot = 0},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(SlotOfScan(c.scan, scan::kF1, scan::kAltF10), c.command_line_slot) << std::hex << int(c.scan);
    // Raising the lower bound past F10 refuses F1 to F10 but does not renumber the rest: Shift-F1
    // is still slot 11.
    EXPECT_EQ(SlotOfScan(c.scan, kScanAfterF10, scan::kAltF10), c.editor_slot) << std::hex << int(c.scan);
  }
}

TEST(Dispatch, UndefinedMacroKeysSayNoCommandAndOpenANewLine) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Type("echo x");
  s.Keys({kShiftF1});  // the message stands at the cursor, the new prompt below it
  EXPECT_EQ(s.Row(1), prompt + "echo x" + std::string(kNoCommandText));
  EXPECT_EQ(s.Row(2), prompt);
  EXPECT_EQ(s.Line(), "");
  s.Keys({kCtrlF5});
  // Row 2 already held the fresh prompt with nothing typed, so the message follows it directly.
  EXPECT_EQ(s.Row(2), prompt + std::string(kNoCommandText));
  s.Keys({kAltF10});
  EXPECT_EQ(s.Row(3), prompt + std::string(kNoCommandText));
  EXPECT_EQ(s.Row(4), prompt);
  // CurrentSlot holds twice the slot number: the last key, Alt-F10, is slot 40 and leaves 80.
  EXPECT_EQ(s.data().Image.CurrentSlot.Get(), 2 * 40);
}

TEST(Dispatch, RefusedKeysLeaveTheLineAlone) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  s.Type("echo x");
  // The scan code is the high byte of each key word: 78h, 83h and 85h lie above Alt-F10's 71h, and
  // 4Ch falls in the gap after F10.
  s.Keys({kAlt1, kAltEquals, 0x4C00 /* keypad 5 */, 0x8500 /* F11 */});
  EXPECT_EQ(s.Row(1), prompt + "echo x");
  EXPECT_EQ(s.Row(2), "");
  EXPECT_EQ(s.Line(), "echo x");
  // "echo x" has six characters, so index 6 is still just behind the last one.
  EXPECT_EQ(s.data().Line.CursorIndex, 6);
}

TEST(Dispatch, ClearScreenKeyWorksAndLaterCommandsDoNothingYet) {
  ShellRun s;
  s.ToPrompt();
  std::string prompt = s.PromptText();
  // Output on row 2 gives the later clear something to remove.
  s.RunLine("echo before");
  EXPECT_EQ(s.Row(2), "before");
  s.Type("echo x");
  // Unlike refused keys, these have slots, 3 and 4 (3Dh - 3Bh + 1 = 3), yet the typed line must
  // survive them.
  s.Keys({0x3D00, 0x3E00});  // F3, F4: not part of the program yet
  EXPECT_EQ(s.Line(), "echo x");
  s.Keys({0x4300});  // F9
  EXPECT_EQ(s.Row(2), "");
  // Only the prompt's own length is compared, so text after it on the row is left open.
  EXPECT_EQ(s.Row(1).substr(0, prompt.size()), prompt);
}

}  // namespace
}  // namespace qel::keystest
