// Offsets in the BIOS data area (segment 40h) that the layer and the programs use.
#pragma once
#include <cstdint>

namespace qel::bda {

inline constexpr uint16_t kSegment = 0x0040;
inline constexpr uint16_t kShiftFlags = 0x17;      // bit 0 RShift, 1 LShift, 2 Ctrl, 3 Alt,
                                                   // 4 Scroll, 5 Num, 6 Caps, 7 Insert active
inline constexpr uint16_t kShiftFlags2 = 0x18;     // keys held: 0 LCtrl, 1 LAlt, 4 Scroll,
                                                   // 5 Num, 6 Caps, 7 Insert
inline constexpr uint16_t kAltKeypad = 0x19;       // Alt + number-pad accumulator
inline constexpr uint16_t kKbdHead = 0x1A;         // next key to read (offset in segment 40h)
inline constexpr uint16_t kKbdTail = 0x1C;         // next free slot
inline constexpr uint16_t kKbdBufferStart = 0x1E;  // 16 words
inline constexpr uint16_t kKbdBufferEnd = 0x3E;
inline constexpr uint16_t kVideoMode = 0x49;
inline constexpr uint16_t kColumns = 0x4A;
inline constexpr uint16_t kPageSize = 0x4C;
inline constexpr uint16_t kPageStart = 0x4E;
inline constexpr uint16_t kCursorPos = 0x50;       // page 0: column, then row
inline constexpr uint16_t kCursorShape = 0x60;     // end line, then start line
inline constexpr uint16_t kActivePage = 0x62;
inline constexpr uint16_t kCrtcPort = 0x63;        // 3D4h colour, 3B4h monochrome
inline constexpr uint16_t kModeControl = 0x65;     // last value written to 3D8h
inline constexpr uint16_t kPalette = 0x66;         // last value written to 3D9h
inline constexpr uint16_t kTickCount = 0x6C;       // dword
inline constexpr uint16_t kMidnight = 0x70;
inline constexpr uint16_t kBreakFlag = 0x71;       // bit 7: Ctrl-Break seen
inline constexpr uint16_t kRows = 0x84;            // rows minus one
inline constexpr uint16_t kKbdBufferStartPtr = 0x80;
inline constexpr uint16_t kKbdBufferEndPtr = 0x82;
inline constexpr uint16_t kKbdFlags3 = 0x96;       // bit 1: last code was E0, bit 2 RCtrl,
                                                   // bit 3 RAlt, bit 4 101-key keyboard

inline constexpr uint32_t kTicksPerDay = 0x1800B0;

}  // namespace qel::bda
