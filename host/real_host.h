// The real back-end: the user's terminal for screen and keys, the host clock, ALSA for the
// speaker, child processes in a pseudo-terminal. A program's main() hands its routine to
// RunOnRealHost, which builds the machine from the environment (QEL_DRIVES, QEL_DISPLAY,
// QEL_ANSI), runs the routine, and always gives the terminal back as it found it.
#pragma once
#include <functional>

namespace qel {

class Machine;

int RunOnRealHost(int argc, char** argv, const std::function<void(Machine&)>& program);

}  // namespace qel
