// BIOS key words as a terminal program reads them. The keys go through libvterm's keyboard
// encoder, so the modes the program chose (application cursor keys and keypad, newline mode)
// are honoured; the bytes come out of the terminal's output callback.
#pragma once
#include <cstdint>

#include "platform/types.h"

struct VTerm;

namespace qel {

// `shift_flags` is the BIOS shift state (data area byte 17h) that went with the key: the
// key words of the grey keys do not tell whether Shift was held.
// `application_keypad`: the program asked for the keypad's application codes; libvterm's
// keypad Enter is a line feed without them, a terminal's is the Enter key's.
void SendKeyToTerminal(VTerm* vt, KeyWord key, uint8_t shift_flags, bool application_keypad = false);

}  // namespace qel
