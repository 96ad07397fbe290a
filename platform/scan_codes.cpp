// The BIOS translation of make codes into key words: one row per key of the 101-key
// keyboard, with the word it gives alone, with Shift, with Ctrl and with Alt (0: none).
#include <array>

#include "platform/bios_data_area.h"
#include "platform/bios_keyboard.h"
#include "platform/scan_codes.h"

namespace qel {
namespace {

// Each word is a scan byte in the high half and a character in the low half, so `a` alone is
// 1E61h. A low byte of 0 means a key without a character, while a word of 0 means no key at all.
struct KeyRow {
  uint16_t normal, shift, ctrl, alt;
};

// Indexed by make code 00h..58h, keys of the main block and the number pad.
constexpr std::array<KeyRow, scan::kLast + 1> kMainKeys = [] {
  // Value-initialised, so make codes that get no row below, such as Ctrl (1Dh) or the Shift keys,
  // keep four zeros and translate to no word.
  std::array<KeyRow, scan::kLast + 1> t{};
  auto row = [&](uint8_t scan, uint16_t n, uint16_t s, uint16_t c, uint16_t a) {
    t[scan] = {n, s, c, a};
  };
  row(scan::kEsc, 0x011B, 0x011B, 0x011B, 0x0100);  // Esc
  row(scan::kDigit1, 0x0231, 0x0221, 0x0000, 0x7800);  // 1 !
  // Ctrl-2 is 0300h, a real word with character 0, so only the whole word tells whether there is a
  // key.
  row(scan::kDigit2, 0x0332, 0x0340, 0x0300, 0x7900);  // 2 @
  row(scan::kDigit3, 0x0433, 0x0423, 0x0000, 0x7A00);  // 3 #
  row(scan::kDigit4, 0x0534, 0x0524, 0x0000, 0x7B00);  // 4 $
  row(scan::kDigit5, 0x0635, 0x0625, 0x0000, 0x7C00);  // 5 %
  row(scan::kDigit6, 0x0736, 0x075E, 0x071E, 0x7D00);  // 6 ^
  row(scan::kDigit7, 0x0837, 0x0826, 0x0000, 0x7E00);  // 7 &
  row(scan::kDigit8, 0x0938, 0x092A, 0x0000, 0x7F00);  // 8 *
  row(scan::kDigit9, 0x0A39, 0x0A28, 0x0000, 0x8000);  // 9 (
  row(scan::kDigit0, 0x0B30, 0x0B29, 0x0000, 0x8100);  // 0 )
  row(scan::kMinus, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200);  // - _
  row(scan::kEquals, 0x0D3D, 0x0D2B, 0x0000, 0x8300);  // = +
  row(scan::kBackspace, 0x0E08, 0x0E08, 0x0E7F, 0x0E00);  // Backspace
  row(scan::kTab, 0x0F09, 0x0F00, 0x9400, 0xA500);  // Tab
  const char* letters_row1 = "qwertyuiop";
  for (int i = 0; i < 10; ++i) {
    // The string must follow the order of the make codes, which run without gaps from Q (10h) to P
    // (19h). The variable `scan` does not get in the way of `scan::`, since the lookup before `::`
    // skips variables.
    uint8_t scan = static_cast<uint8_t>(scan::kQ + i);
    uint8_t ch = static_cast<uint8_t>(letters_row1[i]);
    // For `q` (scan 10h, character 71h) this gives 1071h, with Shift 1051h, with Ctrl 1011h (71h -
    // 60h = 11h) and with Alt 1000h.
    row(scan, (scan << 8) | ch, (scan << 8) | (ch - 0x20), (scan << 8) | (ch - 0x60), scan << 8);
  }
  row(scan::kLeftBracket, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00);  // [ {
  row(scan::kRightBracket, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00);  // ] }
  row(scan::kEnter, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00);  // Enter
  const char* letters_row2 = "asdfghjkl";
  for (int i = 0; i < 9; ++i) {
    uint8_t scan = static_cast<uint8_t>(scan::kA + i);
    uint8_t ch = static_cast<uint8_t>(letters_row2[i]);
    row(scan, (scan << 8) | ch, (scan << 8) | (ch - 0x20), (scan << 8) | (ch - 0x60), scan << 8);
  }
  row(scan::kSemicolon, 0x273B, 0x273A, 0x0000, 0x2700);  // ; :
  row(scan::kApostrophe, 0x2827, 0x2822, 0x0000, 0x2800);  // ' "
  row(scan::kBackquote, 0x2960, 0x297E, 0x0000, 0x2900);  // ` ~
  row(scan::kBackslash, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00);  // \ |
  const char* letters_row3 = "zxcvbnm";
  for (int i = 0; i < 7; ++i) {
    uint8_t scan = static_cast<uint8_t>(scan::kZ + i);
    uint8_t ch = static_cast<uint8_t>(letters_row3[i]);
    row(scan, (scan << 8) | ch, (scan << 8) | (ch - 0x20), (scan << 8) | (ch - 0x60), scan << 8);
  }
  row(scan::kComma, 0x332C, 0x333C, 0x0000, 0x3300);  // , <
  row(scan::kDot, 0x342E, 0x343E, 0x0000, 0x3400);  // . >
  row(scan::kSlash, 0x352F, 0x353F, 0x0000, 0x3500);  // / ?
  row(scan::kKeypadStar, 0x372A, 0x372A, 0x9600, 0x3700);  // keypad *
  row(scan::kSpace, 0x3920, 0x3920, 0x3920, 0x3920);  // Space
  for (int i = 0; i < 10; ++i) {              // F1..F10
    uint8_t scan = static_cast<uint8_t>(scan::kF1 + i);
    // Shift, Ctrl and Alt move the scan byte to runs of ten codes of their own: F1 gives 3B00h,
    // 5400h, 5E00h and 6800h, F10 gives 4400h, 5D00h, 6700h and 7100h.
    row(scan, scan << 8, (scan::kShiftF1 + i) << 8, (scan::kCtrlF1 + i) << 8, (scan::kAltF1 + i) << 8);
  }
  // Number pad: the navigation word alone, the digit with Shift (Num Lock swaps them).
  row(scan::kKeypad7, 0x4700, 0x4737, 0x7700, 0x0000);  // 7 Home
  row(scan::kKeypad8, 0x4800, 0x4838, 0x8D00, 0x0000);  // 8 Up
  row(scan::kKeypad9, 0x4900, 0x4939, 0x8400, 0x0000);  // 9 PgUp
  // Grey minus and plus give the same word with and without Shift, and `IsNumberPadDigit` leaves
  // them out, so Num Lock does not change them.
  row(scan::kKeypadMinus, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00);  // grey -
  row(scan::kKeypad4, 0x4B00, 0x4B34, 0x7300, 0x0000);  // 4 Left
  row(scan::kKeypad5, 0x4C00, 0x4C35, 0x8F00, 0x0000);  // 5
  row(scan::kKeypad6, 0x4D00, 0x4D36, 0x7400, 0x0000);  // 6 Right
  row(scan::kKeypadPlus, 0x4E2B, 0x4E2B, 0x9000, 0x4E00);  // grey +
  row(scan::kKeypad1, 0x4F00, 0x4F31, 0x7500, 0x0000);  // 1 End
  row(scan::kKeypad2, 0x5000, 0x5032, 0x9100, 0x0000);  // 2 Down
  row(scan::kKeypad3, 0x5100, 0x5133, 0x7600, 0x0000);  // 3 PgDn
  row(scan::kKeypad0, 0x5200, 0x5230, 0x9200, 0x0000);  // 0 Ins
  row(scan::kKeypadDot, 0x5300, 0x532E, 0x9300, 0x0000);  // . Del
  // F11 and F12 stand apart from the loop above because their make codes (57h, 58h) do not follow
  // F10's 44h, and their scan bytes are not their make codes even when pressed alone.
  row(scan::kF11, 0x8500, 0x8700, 0x8900, 0x8B00);  // F11
  row(scan::kF12, 0x8600, 0x8800, 0x8A00, 0x8C00);  // F12
  return t;
}();

// The grey keys (E0 prefix): they ignore Num Lock.
struct GreyRow {
  // The code that follows the E0 prefix; it equals that of a main or number pad key, so it means a
  // grey key only together with `extended`.
  uint8_t scan;
  KeyRow words;
};
// The normal and Shift words are equal in every row. With Alt these keys have words of their own,
// where the number pad's digits give none.
constexpr GreyRow kGreyKeys[] = {
    {scan::kEnter, {0x1C0D, 0x1C0D, 0x1C0A, 0xA600}},  // keypad Enter
    {scan::kSlash, {0x352F, 0x352F, 0x9500, 0xA400}},  // keypad /
    {scan::kHome, {0x4700, 0x4700, 0x7700, 0x9700}},  // Home
    {scan::kUp, {0x4800, 0x4800, 0x8D00, 0x9800}},  // Up
    {scan::kPgUp, {0x4900, 0x4900, 0x8400, 0x9900}},  // PgUp
    {scan::kLeft, {0x4B00, 0x4B00, 0x7300, 0x9B00}},  // Left
    {scan::kRight, {0x4D00, 0x4D00, 0x7400, 0x9D00}},  // Right
    {scan::kEnd, {0x4F00, 0x4F00, 0x7500, 0x9F00}},  // End
    {scan::kDown, {0x5000, 0x5000, 0x9100, 0xA000}},  // Down
    {scan::kPgDn, {0x5100, 0x5100, 0x7600, 0xA100}},  // PgDn
    {scan::kIns, {0x5200, 0x5200, 0x9200, 0xA200}},  // Insert
    {scan::kDel, {0x5300, 0x5300, 0x9300, 0xA300}},  // Delete
};

constexpr uint8_t kShiftBits = 0x03, kCtrlBit = 0x04, kAltBit = 0x08, kNumLockBit = 0x20,
                  kCapsLockBit = 0x40;

// Three ranges, because punctuation, Enter and Ctrl have the make codes between the letter rows.
bool IsLetter(uint8_t scan) {
  return (scan >= scan::kQ && scan <= scan::kP) || (scan >= scan::kA && scan <= scan::kL) ||
         (scan >= scan::kZ && scan <= scan::kM);
}
bool IsNumberPadDigit(uint8_t scan) {
  return scan >= scan::kKeypad7 && scan <= scan::kKeypadDot && scan != scan::kKeypadMinus &&
         scan != scan::kKeypadPlus;
}

}  // namespace

// Alt outranks Ctrl, and Ctrl outranks Shift: Q with all three held gives 1000h. A key or
// combination without a word gives `KeyWord(0)`.
KeyWord TranslateScanCode(uint8_t scan, bool extended, uint8_t flags) {
  const KeyRow* row = nullptr;
  if (extended) {
    // Codes are unique in the table, so running on after a match changes nothing; a code that is
    // not there leaves `row` null.
    for (const GreyRow& g : kGreyKeys) {
      if (g.scan == scan) row = &g.words;
    }
  } else if (scan < kMainKeys.size()) {
    // The bound matters because `scan` can be any byte and the table ends at 58h.
    row = &kMainKeys[scan];
  }
  if (row == nullptr) return KeyWord(0);
  if (flags & kAltBit) return KeyWord(row->alt);
  if (flags & kCtrlBit) return KeyWord(row->ctrl);
  bool shifted = flags & kShiftBits;
  // Caps Lock inverts Shift rather than forcing capitals: with both, A gives 1E61h, a small `a`.
  if (!extended && IsLetter(scan) && (flags & kCapsLockBit)) shifted = !shifted;
  // With Num Lock on, keypad 7 gives 4737h alone and 4700h with Shift. The `extended` test keeps
  // out grey Home, which has the same code 47h.
  if (!extended && IsNumberPadDigit(scan) && (flags & kNumLockBit)) shifted = !shifted;
  return KeyWord(shifted ? row->shift : row->normal);
}

}  // namespace qel
