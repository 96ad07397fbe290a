// The function-key command table: forty slots (F1 to F10 and their Shift, Ctrl and Alt forms),
// the decoding of a key into a slot and the running of the slot's command.
#pragma once
#include <cstdint>

#include "platform/scan_codes.h"
#include "state/data_block.h"

namespace qel {

class Machine;

inline constexpr int kFirstMacroSlot = kBuiltInSlots + 1;  // Shift-F1
inline constexpr uint8_t kScanAfterF10 = scan::kF10 + 1;  // the macro editor's lowest key
inline constexpr uint8_t kScanBeforeShiftF1 = scan::kShiftF1 - 1;

enum class DecodeMode : uint8_t { CommandLine, SelectMode };

// What the decoder read: a slot (1 to 40), a refused key, Escape, or F1 in SelectMode.
struct DecodedKey {
  enum Kind : uint8_t { kSlot, kRefused, kEscape, kView } kind;
  int slot = 0;
};

// The slot of a scan code within [lowest, highest], or 0 when the key is refused. F1 to F10
// give 1 to 10, Shift-F1 to Alt-F10 11 to 40; the keypad keys between them are refused.
int SlotOfScan(uint8_t scan, uint8_t lowest, uint8_t highest);

// Reads one key through DOS (console input without echo); plain characters other than Escape
// are skipped. A slot is also kept in CurrentSlot (as twice the slot number).
DecodedKey DecodeFunctionKey(Machine& m, DataBlock& d, DecodeMode mode, uint8_t lowest, uint8_t highest);

// The slot CurrentSlot names.
int CurrentSlot(const DataBlock& d);

// Reads the waiting key and runs its slot's command; ResultUnchanged for a refused key.
ResultCode DispatchFunctionKey(Machine& m, DataBlock& d);

// The command of an undefined macro key.
ResultCode NoCommand(Machine& m, DataBlock& d);
inline constexpr ResultCode ResultNewLine = 0x0000;  // no meaning of its own: a fresh line

}  // namespace qel
