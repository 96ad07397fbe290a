// The key words of the BIOS keyboard (platform/scan_codes.cpp) taken back to the key and the
// modifiers that gave them, then encoded as xterm does: characters as themselves (code page
// 437 as UTF-8), Alt as an ESC prefix, the editing, cursor and function keys as CSI and SS3
// sequences with modifier parameters. Ctrl-Break reaches the program as the terminal's ^C;
// Backspace is DEL and Ctrl-H is 08h, as xterm sends them.
#include "platform/terminal_keys.h"

#include <vterm.h>

#include <algorithm>
#include <vector>

#include "platform/cp437.h"
#include "platform/bios_keyboard.h"
#include "platform/scan_codes.h"

namespace qel {
namespace {

constexpr uint8_t kShiftBits = 0x03, kCtrlBit = 0x04, kAltBit = 0x08, kCapsLockBit = 0x40;
constexpr uint8_t kGreyKeyChar = 0xE0;    // character byte of the grey keys (extended service)
constexpr uint16_t kCtrlBreakWord = 0x0000;
constexpr uint16_t kCtrlTwoWord = KeyWordOf(scan::kDigit2);  // Ctrl-2 (Ctrl-@): the NUL character
constexpr char32_t kCtrlC = 0x03;

constexpr int kAllMods = VTERM_MOD_SHIFT | VTERM_MOD_ALT | VTERM_MOD_CTRL;

// Keys the terminal knows by name, with the modifiers its legacy encoding can carry for them.
struct NamedKey {
  uint8_t scan;  // make code
  int key;       // VTermKey (function keys are computed values)
  int mods;
};
constexpr NamedKey kNamedKeys[] = {
    {scan::kEsc, VTERM_KEY_ESCAPE, VTERM_MOD_ALT},
    {scan::kBackspace, VTERM_KEY_BACKSPACE, VTERM_MOD_ALT},
    {scan::kTab, VTERM_KEY_TAB, VTERM_MOD_ALT | VTERM_MOD_SHIFT},
    {scan::kEnter, VTERM_KEY_ENTER, VTERM_MOD_ALT},
    {scan::kF1, VTERM_KEY_FUNCTION(1), kAllMods},
    {scan::kF1 + 1, VTERM_KEY_FUNCTION(2), kAllMods},
    {scan::kF1 + 2, VTERM_KEY_FUNCTION(3), kAllMods},
    {scan::kF1 + 3, VTERM_KEY_FUNCTION(4), kAllMods},
    {scan::kF1 + 4, VTERM_KEY_FUNCTION(5), kAllMods},
    {scan::kF1 + 5, VTERM_KEY_FUNCTION(6), kAllMods},
    {scan::kF1 + 6, VTERM_KEY_FUNCTION(7), kAllMods},
    {scan::kF1 + 7, VTERM_KEY_FUNCTION(8), kAllMods},
    {scan::kF1 + 8, VTERM_KEY_FUNCTION(9), kAllMods},
    {scan::kF1 + 9, VTERM_KEY_FUNCTION(10), kAllMods},
    {scan::kHome, VTERM_KEY_HOME, kAllMods},
    {scan::kUp, VTERM_KEY_UP, kAllMods},
    {scan::kPgUp, VTERM_KEY_PAGEUP, kAllMods},
    {scan::kLeft, VTERM_KEY_LEFT, kAllMods},
    {scan::kRight, VTERM_KEY_RIGHT, kAllMods},
    {scan::kEnd, VTERM_KEY_END, kAllMods},
    {scan::kDown, VTERM_KEY_DOWN, kAllMods},
    {scan::kPgDn, VTERM_KEY_PAGEDOWN, kAllMods},
    {scan::kIns, VTERM_KEY_INS, kAllMods},
    {scan::kDel, VTERM_KEY_DEL, kAllMods},
    {scan::kF11, VTERM_KEY_FUNCTION(11), kAllMods},
    {scan::kF12, VTERM_KEY_FUNCTION(12), kAllMods},
};

// Keys that type a character but that the terminal tells apart: the number pad (in
// application keypad mode) and the plain Enter (in newline mode).
struct TypingKey {
  uint16_t word;
  VTermKey key;
};
constexpr TypingKey kTypingKeys[] = {
    {0x011B, VTERM_KEY_ESCAPE},  {0x0E08, VTERM_KEY_BACKSPACE}, {0x0F09, VTERM_KEY_TAB},
    {0x1C0D, VTERM_KEY_ENTER},   {0x372A, VTERM_KEY_KP_MULT},   {0x4A2D, VTERM_KEY_KP_MINUS},
    {0x4E2B, VTERM_KEY_KP_PLUS}, {0x4737, VTERM_KEY_KP_7},      {0x4838, VTERM_KEY_KP_8},
    {0x4939, VTERM_KEY_KP_9},    {0x4B34, VTERM_KEY_KP_4},      {0x4C35, VTERM_KEY_KP_5},
    {0x4D36, VTERM_KEY_KP_6},    {0x4F31, VTERM_KEY_KP_1},      {0x5032, VTERM_KEY_KP_2},
    {0x5133, VTERM_KEY_KP_3},    {0x5230, VTERM_KEY_KP_0},      {0x532E, VTERM_KEY_KP_PERIOD},
    {0xE02F, VTERM_KEY_KP_DIVIDE}, {0xE00D, VTERM_KEY_KP_ENTER},
};

// The key and BIOS modifier that give a key word without a character.
struct Stroke {
  uint16_t word;
  uint8_t scan;
  uint8_t mods;  // shift-state bits
};

// Found by running the BIOS translation over every key (grey keys first) and each single
// modifier, Num Lock off; the first key and modifier found for a word stand for it.
const std::vector<Stroke>& Strokes() {
  static const std::vector<Stroke> table = [] {
    std::vector<Stroke> t;
    for (uint8_t mods : {uint8_t{0}, uint8_t{0x02}, kCtrlBit, kAltBit}) {
      for (bool extended : {true, false}) {
        for (int scan = 1; scan <= scan::kLast; ++scan) {
          KeyWord w = TranslateScanCode(static_cast<uint8_t>(scan), extended, mods);
          if (w.word != 0 && w.Char() == 0) t.push_back({w.word, static_cast<uint8_t>(scan), mods});
        }
      }
    }
    std::stable_sort(t.begin(), t.end(), [](const Stroke& a, const Stroke& b) { return a.word < b.word; });
    t.erase(std::unique(t.begin(), t.end(), [](const Stroke& a, const Stroke& b) { return a.word == b.word; }),
            t.end());
    return t;
  }();
  return table;
}

const Stroke* FindStroke(uint16_t word) {
  const std::vector<Stroke>& t = Strokes();
  auto it = std::lower_bound(t.begin(), t.end(), word, [](const Stroke& s, uint16_t w) { return s.word < w; });
  return it != t.end() && it->word == word ? &*it : nullptr;
}

int VtermMods(uint8_t shift_flags) {
  int mods = 0;
  if (shift_flags & kShiftBits) mods |= VTERM_MOD_SHIFT;
  if (shift_flags & kCtrlBit) mods |= VTERM_MOD_CTRL;
  if (shift_flags & kAltBit) mods |= VTERM_MOD_ALT;
  return mods;
}

void SendCharacter(VTerm* vt, uint8_t ch) {
  char32_t c = ch < 0x80 ? ch : Cp437ToUnicode(ch);
  vterm_keyboard_unichar(vt, c, VTERM_MOD_NONE);
}

// A key word without a character: an editing, cursor or function key, or a key with Alt.
void SendExtendedKey(VTerm* vt, KeyWord key, uint8_t shift_flags) {
  const Stroke* stroke = FindStroke(static_cast<uint16_t>(key.Scan() << 8));
  if (stroke == nullptr) return;
  // The grey keys give the same word with and without Shift: the shift state tells; so it
  // does for Ctrl held with Alt.
  int mods = VtermMods(stroke->mods) | VtermMods(shift_flags & kShiftBits);
  if (stroke->mods & kAltBit) mods |= VtermMods(shift_flags & kCtrlBit);
  for (const NamedKey& named : kNamedKeys) {
    if (named.scan == stroke->scan) {
      vterm_keyboard_key(vt, static_cast<VTermKey>(named.key), static_cast<VTermModifier>(mods & named.mods));
      return;
    }
  }
  // Alt with a typing key: ESC and the character the key types with the shift state held;
  // with Ctrl held too, a letter goes as its control character (ESC ^A), as a terminal sends
  // Ctrl-Alt-A. The BIOS word of Alt and Ctrl together is the Alt word.
  uint8_t base = TranslateScanCode(stroke->scan, false, shift_flags & (kShiftBits | kCapsLockBit)).Char();
  if (base >= 'A' && base <= 'Z' && (shift_flags & kCtrlBit)) {
    vterm_keyboard_unichar(vt, base - 'A' + 'a', static_cast<VTermModifier>(VTERM_MOD_ALT | VTERM_MOD_CTRL));
  } else if (base >= 'a' && base <= 'z' && (shift_flags & kCtrlBit)) {
    vterm_keyboard_unichar(vt, base, static_cast<VTermModifier>(VTERM_MOD_ALT | VTERM_MOD_CTRL));
  } else if (base >= 0x20 && base < 0x7F) {
    vterm_keyboard_unichar(vt, base, static_cast<VTermModifier>(mods & VTERM_MOD_ALT));
  }
}

}  // namespace

void SendKeyToTerminal(VTerm* vt, KeyWord key, uint8_t shift_flags, bool application_keypad) {
  if (key.word == kCtrlBreakWord) {
    vterm_keyboard_unichar(vt, kCtrlC, VTERM_MOD_NONE);
    return;
  }
  if (key.word == kCtrlTwoWord) {
    vterm_keyboard_unichar(vt, 0, VTERM_MOD_NONE);
    return;
  }
  for (const TypingKey& typing : kTypingKeys) {
    if (typing.word == key.word) {
      bool plain_enter = typing.key == VTERM_KEY_KP_ENTER && !application_keypad;
      vterm_keyboard_key(vt, plain_enter ? VTERM_KEY_ENTER : typing.key, VTERM_MOD_NONE);
      return;
    }
  }
  bool extended = key.Scan() != 0 && (key.Char() == 0 || key.Char() == kGreyKeyChar);
  if (extended) {
    SendExtendedKey(vt, key, shift_flags);
  } else {
    SendCharacter(vt, key.Char());
  }
}

}  // namespace qel
