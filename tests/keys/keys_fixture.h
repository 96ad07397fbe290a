// Function keys on a scripted qelshell: key words, macros put into the program file's image,
// and the screen's characters read back as code page 437 bytes.
#pragma once
#include <string>
#include <string_view>

#include "tests/shell/shell_fixture.h"

namespace qel::keystest {

using shelltest::ShellOptions;
using shelltest::ShellRun;

inline constexpr uint16_t kF1 = 0x3B00, kF2 = 0x3C00, kF10 = 0x4400;
inline constexpr uint16_t kShiftF1 = 0x5400, kShiftF2 = 0x5500, kCtrlF1 = 0x5E00, kCtrlF2 = 0x5F00, kCtrlF5 = 0x6200;
inline constexpr uint16_t kCtrlF10 = 0x6700, kAltF1 = 0x6800, kAltF2 = 0x6900, kAltF3 = 0x6A00;
inline constexpr uint16_t kAltF10 = 0x7100, kAlt1 = 0x7800, kAltEquals = 0x8300;
inline constexpr uint16_t kUp = 0x4800, kShiftTab = 0x0F00, kAltMinus = 0x8200;
inline constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBackspace = 0x0E08;

inline constexpr std::string_view kNoCommandText = "No command entered for this key.";

// Macro slot `macro` (0 for Shift-F1) holding `text` with its BackStep and the command that
// text calls for.
void PutMacro(ShellOptions& o, int macro, std::string_view text, uint8_t back_step = 0, uint8_t hold = 0);

// Characters of a screen row, or of a stretch of it, as stored in video memory.
std::string ScreenChars(ShellRun& s, int row, int col = 0, int count = 80);
// The same from the menu image.
std::string MenuChars(const MenuPlanes& menu, int row, int col = 0, int count = 80);

}  // namespace qel::keystest
