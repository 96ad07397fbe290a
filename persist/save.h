// SAVE: the settings image written back over the last 9288 bytes of the program file, read
// back, and the notice that follows it; the path request when the file cannot be opened.
//
// The write goes through a copy-and-replace handle of the file services: the new file is
// written beside the old one and takes its place in one rename when the handle is closed, so
// the program file is at every moment either the old or the new one, with its mode and
// owner. Before anything is written the file's last 9288 bytes must be a settings image: a
// path that names some other file is refused and that file is left as it is.
#pragma once
#include "state/data_block.h"

namespace qel {

class Machine;

// What a successful save answers; the shell loop starts a fresh command line with it.
inline constexpr ResultCode ResultSaved = 0xBBBB;
// What a failed save answers: a fresh command line below the error message.
inline constexpr ResultCode ResultSaveFailed = 0x0000;

// The F6 command: saves the screen, then runs SaveFromStep2.
ResultCode SaveSettings(Machine& m, DataBlock& d);

// The save with the screen already saved (the exit prompt, the C key of the notice): writes
// the image, and after a successful write shows the notice (when it is switched on) and acts
// on its key.
ResultCode SaveFromStep2(Machine& m, DataBlock& d);

// Writes the message of the last save's failure (LastSaveError) at the cursor.
void ShowSaveError(Machine& m, const DataBlock& d);

// The path request: the prompt line, the input field, the typed path into ProgramPath (at
// most 59 characters and its NUL) and into the path the save writes.
void AskProgramPath(Machine& m, DataBlock& d);

// The notice after a save, in its full or terse form, with the choice box; T switches the
// form at once. Gives the key pressed, in lower case, and keeps it in LastKey.
uint8_t ShowSaveNotice(Machine& m, DataBlock& d);

// Choice S of the notice: builds the command that copies the program file to a drive the
// user picks, and runs it (or leaves it in the line for the exit to run).
ResultCode CopyCommand(Machine& m, DataBlock& d);
// Shows the copy command at the prompt and runs it (the exit's step for a line S built).
void RunCopyLine(Machine& m, DataBlock& d);

}  // namespace qel
