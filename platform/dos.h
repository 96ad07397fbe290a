// The DOS calls the programs make (interrupt 21h). Each wrapper loads the registers and
// issues the interrupt through the vector table. Failures come back as the DOS error code.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

namespace qel {

class Machine;
struct ExecParameterBlock;

namespace dos {

// A result that is either a value or a DOS error code.
template <typename T>
struct Result {
  T value{};
  uint16_t error = 0;  // 0: success
  bool ok() const { return error == 0; }
};

// Console (01h 02h 08h 09h 0Bh 0Ch).
uint8_t ReadCharEcho(Machine& m);                  // 01h
void PutChar(Machine& m, uint8_t ch);              // 02h
uint8_t ReadCharNoEcho(Machine& m);                // 08h
void PrintText(Machine& m, const uint8_t* text);   // 09h, up to the "$"
void PrintText(Machine& m, const char* text);
bool KeyWaiting(Machine& m);                       // 0Bh
uint8_t FlushAndRead(Machine& m, uint8_t function);  // 0Ch with 01h, 08h ...

// Drives and directories.
void ResetDisk(Machine& m);                                   // 0Dh
uint8_t SelectDrive(Machine& m, uint8_t drive);               // 0Eh: gives the drive count
uint8_t CurrentDrive(Machine& m);                             // 19h: 0 = A
uint16_t ChangeDirectory(Machine& m, const char* path);       // 3Bh
// 47h: the directory of `drive` (0 default, 1 = A) without the leading backslash, into the
// 64-byte `buffer`, zero-terminated.
uint16_t GetCurrentDirectory(Machine& m, uint8_t drive, uint8_t* buffer);
// 60h: the full DOS form of `path` (with drive and directory; a host path "/bin/sh" gets its
// drive's form) into the 128-byte `buffer`, zero-terminated.
uint16_t TrueName(Machine& m, const char* path, char* buffer);

// Directory search.
void SetDta(Machine& m, void* dta);                           // 1Ah
uint16_t FindFirst(Machine& m, const char* spec, uint16_t attributes);  // 4Eh
uint16_t FindNext(Machine& m);                                // 4Fh
// The fields of the disk transfer area a search fills.
inline constexpr int kDtaAttribute = 21;
inline constexpr int kDtaTime = 22;
inline constexpr int kDtaDate = 24;
inline constexpr int kDtaSize = 26;
inline constexpr int kDtaName = 30;
inline constexpr int kDtaBytes = 43;

// Files by handle.
enum class Access : uint8_t {
  kRead = 0,
  kWrite = 1,
  kReadWrite = 2,
  // Read and write on a copy that replaces the file in one step when the handle is closed
  // (bit 3 of the open mode, reserved in DOS): an interrupted write never leaves a torn file.
  kReadWriteReplace = 0x0A,
};
enum class SeekFrom : uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };
Result<uint16_t> Open(Machine& m, const char* path, Access access);   // 3Dh
uint16_t Close(Machine& m, uint16_t handle);                          // 3Eh
Result<uint16_t> Read(Machine& m, uint16_t handle, void* buffer, uint16_t count);   // 3Fh
Result<uint16_t> Write(Machine& m, uint16_t handle, const void* data, uint16_t count);  // 40h
Result<uint32_t> Seek(Machine& m, uint16_t handle, SeekFrom from, int32_t offset);  // 42h

// Date and time.
struct Date {
  uint16_t year;
  uint8_t month, day, day_of_week;  // 0 = Sunday
};
struct Time {
  uint8_t hour, minute, second, hundredths;
};
Date GetDate(Machine& m);                        // 2Ah
bool SetDate(Machine& m, uint16_t year, uint8_t month, uint8_t day);  // 2Bh
Time GetTime(Machine& m);                        // 2Ch
bool SetTime(Machine& m, const Time& t);         // 2Dh

// Process.
void SetVector(Machine& m, uint8_t vector, FarPtr handler);   // 25h
FarPtr GetVector(Machine& m, uint8_t vector);                 // 35h
struct Version {
  uint8_t major, minor;
};
Version GetVersion(Machine& m);                               // 30h
FarPtr InDosAddress(Machine& m);                              // 34h
// 4Ah: resize the memory block at `segment`; on error 8, `largest` gets the most available.
uint16_t ResizeBlock(Machine& m, uint16_t segment, uint16_t paragraphs, uint16_t* largest = nullptr);
uint16_t Execute(Machine& m, const char* program, const ExecParameterBlock& block);  // 4Bh
[[noreturn]] void Terminate(Machine& m, uint8_t exit_code);   // 4Ch
uint16_t PspSegment(Machine& m);                              // 62h
// The program's own path where DOS 3 and later leave it, behind the environment strings (the
// PSP's word at 2Ch): after their double zero, a word, then the zero-terminated path. Empty
// when the environment holds none.
std::string ProgramPath(Machine& m);

}  // namespace dos
}  // namespace qel
