// The BIOS keyboard: translation of set-1 scan codes with the shift state into BIOS key words
// (the 101-key layout with its Shift, Ctrl and Alt variants).
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace qel {

class Machine;

// The key word a make code gives with these shift flags (BIOS data area byte 17h);
// KeyWord(0) when the combination gives none.
KeyWord TranslateScanCode(uint8_t scan, bool extended, uint8_t shift_flags);

void InstallBiosKeyboard(Machine& m);

}  // namespace qel
