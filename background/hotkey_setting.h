// Alt-J: the letter that, with Alt, pops the reminder screen up over a running program, and
// whether it alternates with another resident program that uses the same key.
#pragma once
#include <cstdint>

#include "state/data_block.h"

namespace qel {

class Machine;

void ConfigureHotkey(Machine& m, DataBlock& d);

// The letter of a scan code of the keyboard's letter rows, or a blank.
char ScanToLetter(uint8_t scan);
// The scan code of a letter A to Z (either case), or 0.
uint8_t LetterToScan(char letter);

}  // namespace qel
