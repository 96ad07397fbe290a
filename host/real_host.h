// The real back-end: the user's terminal for screen and keys, the host clock, ALSA for the
// speaker, child processes in a pseudo-terminal. A program's main() hands its routine to
// RunOnRealHost, which builds the machine from the environment (QEL_DRIVES, QEL_DISPLAY,
// QEL_ANSI), runs the routine, and always gives the terminal back as it found it.
#pragma once
#include <functional>

namespace qel {

class Machine;

// Where the PC's screen goes: into the user's terminal, or (a run without one, see
// host/text_listing.h) onto standard output as plain text lines when the program ends.
enum class ScreenOutput { kTerminal, kTextLines };

int RunOnRealHost(int argc, char** argv, const std::function<void(Machine&)>& program,
                  ScreenOutput output = ScreenOutput::kTerminal);

// What the start of a program knows of it before the PC starts (host/program_start.cpp).
struct ProgramFacts {
  const char* name;   // "bytefix"
  const char* usage;  // the text of --help, after the "Usage:" line's program name
  // True when these arguments ask only for output (no keys): without a terminal the program
  // then runs all the same and its screen comes out as text lines. Null: it always needs one.
  bool (*OutputOnly)(int argc, char** argv) = nullptr;
};

// The start of each of the four programs: "--help" or "--version" as the only argument prints
// the usage or the version on standard output and ends with 0, without starting the PC. A
// program started with standard input or output not a terminal says that it needs one and
// ends with 2, unless its arguments ask only for output. Everything else goes to
// RunOnRealHost.
int StartProgram(int argc, char** argv, const ProgramFacts& facts,
                 const std::function<void(Machine&)>& program);

}  // namespace qel
