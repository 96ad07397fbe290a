// Running a finished line: the interpreter named by COMSPEC started with " /C " and the line,
// the line kept as the last command and in the history, CD commands noticed for the prompt,
// the hooks arranged around the child, and the abort of a running program.
#pragma once
#include "state/data_block.h"

namespace qel {

class Machine;

// Copies the value of "COMSPEC=" from the environment into ComspecPath; false when the
// environment has none (or one too long to hold).
bool FindComspec(Machine& m, DataBlock& d);

// The count byte of the tail in front of the line: 4 and the characters before the return.
void BuildCommandTail(DataBlock& d);

// Runs the line (at least one character before its return) in the interpreter.
void ExecuteCommand(Machine& m, DataBlock& d);

// Output of background jobs that came while the prompt is up: written above the prompt and the
// line being edited, which are drawn again below it.
void ShowBackgroundOutput(Machine& m, DataBlock& d);

// From inside the pop-up: ends the program running underneath; once it has ended the shell
// says so ("Program aborted by user.") and restarts.
[[noreturn]] void AbortRunningProgram(Machine& m, DataBlock& d);

// The drive a CD line names ('A' to 'Z', upper case; 0 for a line that is no CD or names a
// drive outside A to F, the current drive's letter when it names none), as the execution
// marks it; `drive_after` gets the letter of a "CD X:" form.
struct CdLine {
  uint8_t drive = 0;
  uint8_t drive_after = kNoDrive;
};
CdLine DetectCd(const uint8_t* text, int length_with_return, uint8_t current_letter);

}  // namespace qel
