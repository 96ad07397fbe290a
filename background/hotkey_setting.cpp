/*
 * Asks for the letter that, with Alt, calls the pop-up, and whether another program shares that
 * key. ConfigureHotkey writes each answer both to the live HotkeyState, which KeyboardHook reads,
 * and to the settings image, from which SetUpBackground loads it at start-up. The two converters
 * go between letters and scan codes through one table, whose entries run from A to Z.
 */
#include "background/hotkey_setting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "console/console.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/scan_codes.h"

namespace qel {
namespace {

constexpr std::string_view kAskLetter =
    " Hotkey for external programs is ALT-K. Enter new key (letter only): ALT-[ ]    ";
// Columns count from 0: the K at 37 is overwritten with the current letter, and the cursor goes
// between the brackets at 74. Rewording the text means moving both.
constexpr int kAskLetterAt = 37, kAskLetterCursor = 74;
constexpr std::string_view kAskShared =
    "  Is the new hotkey (ALT-K) used by another program now in use? (y/n) : [ ]     ";
constexpr int kAskSharedAt = 25, kAskSharedCursor = 73;
constexpr std::string_view kAlternate =
    " The programs will alternate in the use of this key. Press any key to resume.   ";
constexpr uint8_t kMessageLine = 0;

void Show(Machine& m, DataBlock& d, const std::string& text, int cursor) {
  ShowMessageLine(m, d.Console, {0, static_cast<uint8_t>(text.size()), static_cast<uint8_t>(cursor), text});
}

}  // namespace

char ScanToLetter(uint8_t scan) {
  const uint8_t* found = std::find(std::begin(kLetterScanCodes), std::end(kLetterScanCodes), scan);
  return found == std::end(kLetterScanCodes) ? ' ' : static_cast<char>('A' + (found - std::begin(kLetterScanCodes)));
}

// The 0 for anything but a letter serves as "false" in ConfigureHotkey's input loop. The cast
// keeps bytes above 127 from reaching toupper as negative values.
uint8_t LetterToScan(char letter) {
  const int upper = std::toupper(static_cast<unsigned char>(letter));
  return upper >= 'A' && upper <= 'Z' ? kLetterScanCodes[upper - 'A'] : 0;
}

void ConfigureHotkey(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  HotkeyState& h = d.Background.Hotkey;
  DiscardKey(m);
  std::string ask_letter(kAskLetter);
  ask_letter[kAskLetterAt] = ScanToLetter(h.HotkeyScan);
  c.MessageRow = kMessageLine;
  c.RowSavePending = true;
  Show(m, d, ask_letter, kAskLetterCursor);
  SetBlockCursor(m);

  char letter = 0;
  // Only a letter ends this loop; there is no key to cancel with.
  while (!letter) {
    const char ch = static_cast<char>(bios::ReadKey(m).Char());
    if (LetterToScan(ch)) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  dos::PutChar(m, static_cast<uint8_t>(letter));
  h.HotkeyScan = LetterToScan(letter);
  // The scan code goes in the high byte, where SetUpBackground looks for it: 0x25 is stored as
  // 0x2500.
  d.Image.Hotkey.Set(static_cast<uint16_t>(h.HotkeyScan << 8));

  std::string ask_shared(kAskShared);
  ask_shared[kAskSharedAt] = letter;
  Show(m, d, ask_shared, kAskSharedCursor);
  SetBlockCursor(m);
  for (;;) {
    const uint8_t typed = bios::ReadKey(m).Char();
    const char ch = static_cast<char>(std::tolower(typed));
    if (ch == 'y') {
      bios::Teletype(m, typed);
      d.Image.HotkeyMode = 1;
      // KeyboardHook flips the live mode at each shared press but leaves the image alone, so
      // converting the saved value again restarts the alternation just as start-up does.
      h.HotkeyMode = HotkeyModeOfSaved(d.Image.HotkeyMode);
      HideCursor(m, c);
      Show(m, d, std::string(kAlternate), 0);
      WaitKey(m, c);
      break;
    }
    if (ch == 'n') {
      d.Image.HotkeyMode = 0;
      h.HotkeyMode = HotkeyModeOfSaved(d.Image.HotkeyMode);
      break;
    }
  }
  SetUnderlineCursor(m);
  SetNormalCursor(m, c);
  c.RowSavePending = true;
  RestoreMessageRow(m, c);
  UpdateSaveState(d);
}

}  // namespace qel
