// The thirty user macros: each an 80-byte slot of the macro buffer holding a text ended by "$",
// then BackStep (characters between the return position and the end, 0 for none). A macro
// types its text onto the command line at the cursor; a text with a Return then runs the line.
#pragma once
#include <cstdint>

#include "state/data_block.h"

namespace qel {

class Machine;

inline constexpr int kMacroTypingLimit = 70;  // a line this long takes no macro
inline constexpr uint8_t kAlarmHoldMark = 0x00;
inline constexpr uint8_t kAlarmHoldBullet = 0xF9;

// The text's length up to its "$" (at most 78) and its BackStep.
struct MacroText {
  int length;
  int back_step;
};
MacroText ReadMacroText(const uint8_t* slot);

// Types the slot's text; keeps editing the line (ResultContinue).
ResultCode MacroType(Machine& m, DataBlock& d, uint8_t* slot);

// Types the slot's text and runs the line up to its first Return (ResultExecute). With
// AlarmHoldRequest set, the line carries the alarm-hold mark into the execution.
ResultCode MacroTypeAndRun(Machine& m, DataBlock& d, uint8_t* slot);

}  // namespace qel
