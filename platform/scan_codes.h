// Scan codes by name: the set-1 make codes of the 101-key keyboard, and the codes the BIOS
// puts in a key word's high byte for the combinations that have no make code of their own.
//
// Make codes use the US layout: Esc 01, 1..0 02..0B, - 0C, = 0D, Backspace 0E, Tab 0F,
// Q..P 10..19, [ 1A, ] 1B, Enter 1C, Ctrl 1D, A..L 1E..26, ; 27, ' 28, ` 29, left Shift 2A,
// \ 2B, Z..M 2C..32, , 33, . 34, / 35, right Shift 36, keypad * 37, Alt 38, Space 39,
// Caps Lock 3A, F1..F10 3B..44, Num Lock 45, Scroll Lock 46, keypad 7 8 9 - 4 5 6 + 1 2 3 0 .
// 47..53, F11 57, F12 58. The grey editing keys and arrows are the keypad codes with the E0
// prefix; so are the right Ctrl and Alt, keypad "/" (35) and keypad Enter (1C).
//
// A key word's scan byte is the key's make code for the key alone and with Shift, and for
// Alt with a letter (Alt-R gives 1300h); Shift-Tab gives Tab's (0F00h). The other Ctrl and
// Alt combinations and Shift with a function key have codes of their own (the second group).
#pragma once
#include <cstdint>

namespace qel {
namespace scan {

// Make codes.
inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t kDigit1 = 0x02, kDigit2 = 0x03, kDigit3 = 0x04, kDigit4 = 0x05, kDigit5 = 0x06,
                         kDigit6 = 0x07, kDigit7 = 0x08, kDigit8 = 0x09, kDigit9 = 0x0A, kDigit0 = 0x0B;
inline constexpr uint8_t kMinus = 0x0C;
inline constexpr uint8_t kEquals = 0x0D;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kQ = 0x10, kW = 0x11, kE = 0x12, kR = 0x13, kT = 0x14, kY = 0x15, kU = 0x16,
                         kI = 0x17, kO = 0x18, kP = 0x19;
inline constexpr uint8_t kLeftBracket = 0x1A;
inline constexpr uint8_t kRightBracket = 0x1B;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kCtrl = 0x1D;
inline constexpr uint8_t kA = 0x1E, kS = 0x1F, kD = 0x20, kF = 0x21, kG = 0x22, kH = 0x23, kJ = 0x24,
                         kK = 0x25, kL = 0x26;
inline constexpr uint8_t kSemicolon = 0x27;
inline constexpr uint8_t kApostrophe = 0x28;
inline constexpr uint8_t kBackquote = 0x29;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kBackslash = 0x2B;
inline constexpr uint8_t kZ = 0x2C, kX = 0x2D, kC = 0x2E, kV = 0x2F, kB = 0x30, kN = 0x31, kM = 0x32;
inline constexpr uint8_t kComma = 0x33;
inline constexpr uint8_t kDot = 0x34;
inline constexpr uint8_t kSlash = 0x35;
inline constexpr uint8_t kRightShift = 0x36;
inline constexpr uint8_t kKeypadStar = 0x37;
inline constexpr uint8_t kAlt = 0x38;
inline constexpr uint8_t kSpace = 0x39;
inline constexpr uint8_t kCapsLock = 0x3A;
inline constexpr uint8_t kF1 = 0x3B;  // F1..F10 are 3B..44
inline constexpr uint8_t kF3 = 0x3D;
inline constexpr uint8_t kF6 = 0x40;
inline constexpr uint8_t kF7 = 0x41;
inline constexpr uint8_t kF8 = 0x42;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kNumLock = 0x45;
inline constexpr uint8_t kScrollLock = 0x46;
inline constexpr uint8_t kKeypad7 = 0x47;  // Home
inline constexpr uint8_t kKeypad8 = 0x48;  // Up
inline constexpr uint8_t kKeypad9 = 0x49;  // PgUp
inline constexpr uint8_t kKeypadMinus = 0x4A;
inline constexpr uint8_t kKeypad4 = 0x4B;  // Left
inline constexpr uint8_t kKeypad5 = 0x4C;
inline constexpr uint8_t kKeypad6 = 0x4D;  // Right
inline constexpr uint8_t kKeypadPlus = 0x4E;
inline constexpr uint8_t kKeypad1 = 0x4F;  // End
inline constexpr uint8_t kKeypad2 = 0x50;  // Down
inline constexpr uint8_t kKeypad3 = 0x51;  // PgDn
inline constexpr uint8_t kKeypad0 = 0x52;  // Ins
inline constexpr uint8_t kKeypadDot = 0x53;  // Del
inline constexpr uint8_t kF11 = 0x57;
inline constexpr uint8_t kF12 = 0x58;
inline constexpr uint8_t kLast = kF12;

// The editing keys and arrows by the names on their grey keys (the keypad's codes).
inline constexpr uint8_t kHome = kKeypad7, kUp = kKeypad8, kPgUp = kKeypad9, kLeft = kKeypad4,
                         kRight = kKeypad6, kEnd = kKeypad1, kDown = kKeypad2, kPgDn = kKeypad3,
                         kIns = kKeypad0, kDel = kKeypadDot;

// Codes of the key word's scan byte that no key sends.
inline constexpr uint8_t kShiftF1 = 0x54;  // Shift-F1..F10 are 54..5D
inline constexpr uint8_t kCtrlF1 = 0x5E;   // Ctrl-F1..F10 are 5E..67
inline constexpr uint8_t kAltF1 = 0x68;    // Alt-F1..F10 are 68..71
inline constexpr uint8_t kAltF10 = 0x71;
inline constexpr uint8_t kCtrlPrtSc = 0x72;
inline constexpr uint8_t kCtrlLeft = 0x73;
inline constexpr uint8_t kCtrlRight = 0x74;
inline constexpr uint8_t kCtrlEnd = 0x75;
inline constexpr uint8_t kCtrlPgDn = 0x76;
inline constexpr uint8_t kCtrlHome = 0x77;
inline constexpr uint8_t kAltDigit1 = 0x78;  // Alt-1..Alt-0 are 78..81
inline constexpr uint8_t kAltMinus = 0x82;
inline constexpr uint8_t kAltEquals = 0x83;
inline constexpr uint8_t kCtrlPgUp = 0x84;

}  // namespace scan

// The key word of a key that gives no character (an extended key: F1, Left, Alt-C ...), or of
// a scan code with its character.
constexpr uint16_t KeyWordOf(uint8_t scan, uint8_t ch = 0) { return static_cast<uint16_t>((scan << 8) | ch); }

// The character Ctrl gives with a letter (Ctrl-A 01h ... Ctrl-Z 1Ah).
constexpr uint8_t ControlChar(char letter) { return static_cast<uint8_t>(letter & 0x1F); }

}  // namespace qel
