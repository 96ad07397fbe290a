// How readqel ends: Quit leaves a blank screen; every failure clears the text rows, prints its
// message at the top left and ends the same way. The exit code is always 0.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/viewer_state.h"

namespace qel {

// The messages, in the viewer's message markup.
std::string MemoryErrorMessage(uint16_t dos_error);  // resize of the memory block failed
std::string OpenFailureMessage();    // no current directory, or MANUAL.QEL cannot be opened
std::string PathTooLongMessage();
std::string ReadErrorMessage();      // a read of MANUAL.QEL failed

[[noreturn]] void EndWithMessage(Viewer& v, std::string_view message);
[[noreturn]] void Quit(Viewer& v);

}  // namespace qel
