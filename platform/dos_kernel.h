// DOS itself: the interrupt 21h handler with its table of functions, the InDOS flag, the
// Ctrl-C and Ctrl-Break checks, the PSP and environment of the running program, and the
// state the small services keep (disk transfer area, date and time offset, memory block).
// Each group of functions lives in its own file and registers itself here.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/regs.h"
#include "platform/types.h"

namespace qel {

class Machine;
using DosFunction = void (*)(Machine&, Regs&);

// DOS error codes the programs see.
namespace dos_error {
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kMemoryBlocksDestroyed = 7;
inline constexpr uint16_t kInsufficientMemory = 8;
inline constexpr uint16_t kInvalidMemoryBlock = 9;
inline constexpr uint16_t kBadEnvironment = 10;
inline constexpr uint16_t kBadFormat = 11;
inline constexpr uint16_t kInvalidAccess = 12;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kWriteProtected = 19;
inline constexpr uint16_t kNotReady = 21;
inline constexpr uint16_t kWriteFault = 29;
inline constexpr uint16_t kReadFault = 30;
}  // namespace dos_error

// Where DOS keeps its own bytes in conventional memory.
inline constexpr uint16_t kDosDataSegment = 0x0070;
inline constexpr uint16_t kInDosOffset = 0x0010;
inline constexpr uint16_t kEnvironmentSegment = 0x0100;
inline constexpr uint16_t kEnvironmentParagraphs = 0x0800;  // 32 KB, the most DOS allows
inline constexpr size_t kEnvironmentBytes = size_t{kEnvironmentParagraphs} * 16;
inline constexpr uint16_t kPspSegment = kEnvironmentSegment + kEnvironmentParagraphs;
inline constexpr uint16_t kTopOfMemorySegment = 0xA000;
// The PSP's word that holds the environment's segment.
inline constexpr uint16_t kPspEnvironmentOffset = 0x2C;

// The PSP's command tail: a count byte, then the text ended by a carriage return. A command
// interpreter passes at most 126 characters; with the return they fill the 127 bytes there.
inline constexpr uint16_t kPspTailOffset = 0x80;
inline constexpr uint16_t kPspTailTextOffset = kPspTailOffset + 1;
inline constexpr size_t kMaxTailChars = 126;
inline constexpr size_t kTailTextBytes = kMaxTailChars + 1;

// Answers of a critical-error handler.
inline constexpr uint8_t kCriticalIgnore = 0;
inline constexpr uint8_t kCriticalRetry = 1;
inline constexpr uint8_t kCriticalAbort = 2;
inline constexpr uint8_t kCriticalFail = 3;
// Critical error codes (DI).
inline constexpr uint8_t kCriticalWriteProtect = 0;
inline constexpr uint8_t kCriticalNotReady = 2;

// Sets the carry flag and the error code in AX.
inline void SetDosError(Regs& r, uint16_t code) {
  r.carry = true;
  r.ax = code;
}
inline void ClearDosError(Regs& r) { r.carry = false; }

class DosKernel {
 public:
  explicit DosKernel(Machine& m);

  void Register(uint8_t function, DosFunction f) { functions_[function] = f; }
  // The interrupt 21h handler.
  void Call(Regs& r);

  uint16_t PspSegment() const { return kPspSegment; }
  uint16_t EnvironmentSegment() const;
  uint8_t InDos() const;

  // Break handling: a Ctrl-C typed at the console, or Ctrl-Break, reaches the program as
  // interrupt 23h when it next calls DOS. The default handler ends the program.
  void CheckBreak(bool console_function);
  // A disk that cannot be used: interrupt 24h decides. Returns the handler's answer; abort
  // ends the program and does not return.
  uint8_t CriticalError(uint8_t drive, uint8_t error_code, bool writing);

  // Date and time: the host's wall clock plus an offset that belongs to the layer.
  int64_t TimeOffsetNs() const { return time_offset_ns_; }
  void SetTimeOffsetNs(int64_t v) { time_offset_ns_ = v; }

  // The program's memory block (paragraphs from the PSP), for function 4Ah.
  void SetBlockParagraphs(uint16_t v) { block_paragraphs_ = v; }

  // The scan code of an extended key whose 0 the console input just returned.
  uint8_t& PendingScan() { return pending_scan_; }

  // Disk transfer area (function 1Ah), a buffer of the program.
  void* Dta() const { return dta_; }
  void SetDta(void* p) { dta_ = p; }

  // Builds the PSP (command tail, environment segment) and the environment block with the
  // program's own path behind the strings. A variable that does not fit is left out (the
  // ones after it still go in); their names are in DroppedVariables.
  void BuildProcess(const std::vector<std::string>& environment, const std::string& dos_program_path,
                    const std::string& command_tail);
  const std::vector<std::string>& DroppedVariables() const { return dropped_variables_; }

 private:
  void SetInDos(uint8_t v);
  Machine& m_;
  std::array<DosFunction, 256> functions_{};
  int64_t time_offset_ns_ = 0;
  uint16_t block_paragraphs_ = kTopOfMemorySegment - kPspSegment;
  void* dta_ = nullptr;
  uint8_t pending_scan_ = 0;
  uint8_t default_dta_[128] = {};
  std::vector<std::string> dropped_variables_;
};

// The variables of `environment` that fit an environment block (in order, each one skipped
// when what is left has no room for it) with a program path of `program_path_chars` behind
// them; the names of the others go to `dropped`.
std::vector<std::string> FitEnvironment(const std::vector<std::string>& environment,
                                        size_t program_path_chars, std::vector<std::string>* dropped);

// Groups of functions, each registering itself with the kernel.
void InstallDosConsole(DosKernel& dos);   // 01h 02h 08h 09h 0Bh 0Ch
void InstallDosProcess(DosKernel& dos);   // 25h 30h 34h 35h 4Ah 4Ch
void InstallDosDateTime(DosKernel& dos);  // 2Ah 2Bh 2Ch 2Dh

}  // namespace qel
