// Alarm firing: the reminder's message on the top row, the alarm beeps or a silent wait, the
// answer (F3 while it sounds, F7 in a silent alarm), and the unanswered mark, a blinking "!"
// in the top right corner that stays until the reminder screen closes.
#pragma once
#include <cstdint>

#include "state/data_block.h"

namespace qel {

class Machine;

// The reminder's status after its alarm: Answered, or Unanswered with the mark shown and
// the reminder made the screen's current one.
void RecordAlarmOutcome(Machine& m, DataBlock& d, int n);
void RemoveUnansweredMark(Machine& m, DataBlock& d);

}  // namespace qel
