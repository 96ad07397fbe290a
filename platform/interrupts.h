// The PC's interrupt vectors and the numbers of the BIOS and DOS functions this layer
// provides, in one place: the services register under these names and the calls of bios.h
// and dos.h use them, so a number is written once.
#pragma once
#include <cstdint>

namespace qel {

namespace vec {
inline constexpr uint8_t kTimer = 0x08;          // IRQ0
inline constexpr uint8_t kKeyboard = 0x09;       // IRQ1
inline constexpr uint8_t kVideo = 0x10;
inline constexpr uint8_t kDisk = 0x13;
inline constexpr uint8_t kBiosKeyboard = 0x16;
inline constexpr uint8_t kTimeOfDay = 0x1A;
inline constexpr uint8_t kBreakKey = 0x1B;       // the BIOS's Ctrl-Break
inline constexpr uint8_t kUserTick = 0x1C;
inline constexpr uint8_t kDos = 0x21;
inline constexpr uint8_t kBreakHandler = 0x23;   // DOS's Ctrl-C / Ctrl-Break handler
inline constexpr uint8_t kCriticalError = 0x24;
}  // namespace vec

// Interrupt 10h, by AH.
namespace video_fn {
inline constexpr uint8_t kSetMode = 0x00;
inline constexpr uint8_t kSetCursorShape = 0x01;
inline constexpr uint8_t kSetCursor = 0x02;
inline constexpr uint8_t kGetCursor = 0x03;
inline constexpr uint8_t kSelectPage = 0x05;
inline constexpr uint8_t kScrollUp = 0x06;
inline constexpr uint8_t kScrollDown = 0x07;
inline constexpr uint8_t kReadCell = 0x08;
inline constexpr uint8_t kWriteCells = 0x09;
inline constexpr uint8_t kWriteChars = 0x0A;
inline constexpr uint8_t kSetPalette = 0x0B;
inline constexpr uint8_t kTeletype = 0x0E;
inline constexpr uint8_t kGetMode = 0x0F;
inline constexpr uint8_t kPaletteRegisters = 0x10;
inline constexpr uint8_t kAlternateSelect = 0x12;  // BL 10h: the EGA information
}  // namespace video_fn

// Interrupt 16h, by AH.
namespace keyboard_fn {
inline constexpr uint8_t kReadKey = 0x00;
inline constexpr uint8_t kKeyStatus = 0x01;
inline constexpr uint8_t kShiftFlags = 0x02;
inline constexpr uint8_t kStoreKey = 0x05;
inline constexpr uint8_t kReadExtendedKey = 0x10;
inline constexpr uint8_t kExtendedKeyStatus = 0x11;
inline constexpr uint8_t kExtendedShiftFlags = 0x12;
}  // namespace keyboard_fn

// Interrupt 1Ah, by AH.
namespace time_fn {
inline constexpr uint8_t kReadTicks = 0x00;
inline constexpr uint8_t kSetTicks = 0x01;
}  // namespace time_fn

// Interrupt 21h, by AH.
namespace dos_fn {
inline constexpr uint8_t kTerminateOld = 0x00;
inline constexpr uint8_t kReadCharEcho = 0x01;
inline constexpr uint8_t kWriteChar = 0x02;
inline constexpr uint8_t kReadCharRaw = 0x07;
inline constexpr uint8_t kReadCharNoEcho = 0x08;
inline constexpr uint8_t kPrintString = 0x09;
inline constexpr uint8_t kInputStatus = 0x0B;
inline constexpr uint8_t kFlushThenRead = 0x0C;
inline constexpr uint8_t kResetDisk = 0x0D;
inline constexpr uint8_t kSelectDrive = 0x0E;
inline constexpr uint8_t kCurrentDrive = 0x19;
inline constexpr uint8_t kSetDta = 0x1A;
inline constexpr uint8_t kSetVector = 0x25;
inline constexpr uint8_t kGetDate = 0x2A;
inline constexpr uint8_t kSetDate = 0x2B;
inline constexpr uint8_t kGetTime = 0x2C;
inline constexpr uint8_t kSetTime = 0x2D;
inline constexpr uint8_t kGetVersion = 0x30;
inline constexpr uint8_t kInDosAddress = 0x34;
inline constexpr uint8_t kGetVector = 0x35;
inline constexpr uint8_t kChangeDirectory = 0x3B;
inline constexpr uint8_t kOpen = 0x3D;
inline constexpr uint8_t kClose = 0x3E;
inline constexpr uint8_t kRead = 0x3F;
inline constexpr uint8_t kWrite = 0x40;
inline constexpr uint8_t kSeek = 0x42;
inline constexpr uint8_t kGetCurrentDirectory = 0x47;
inline constexpr uint8_t kResizeBlock = 0x4A;
inline constexpr uint8_t kExec = 0x4B;
inline constexpr uint8_t kTerminate = 0x4C;
inline constexpr uint8_t kFindFirst = 0x4E;
inline constexpr uint8_t kFindNext = 0x4F;
inline constexpr uint8_t kTrueName = 0x60;
inline constexpr uint8_t kGetPsp = 0x62;
// The console functions that check for Ctrl-C before they run.
inline constexpr uint8_t kFirstConsoleFn = kReadCharEcho;
inline constexpr uint8_t kLastConsoleFn = kFlushThenRead;
}  // namespace dos_fn

}  // namespace qel
