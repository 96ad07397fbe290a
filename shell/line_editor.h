// The command-line editor: the prompt with drive and directory, typing and editing in place,
// the editor's own keys, and the hand-over of every other extended key to the function-key
// dispatch. ReadLine returns when the line is ready to run.
#pragma once
#include <cstdint>
#include <string_view>

#include "state/command_line.h"
#include "state/data_block.h"

namespace qel {

class Machine;

// Returns with a finished line: its text, a carriage return, LineLength counting it.
void ReadLine(Machine& m, DataBlock& d);

// Begins a new line: the prompt for the current drive at column 0 of the cursor's row (or the
// row below when that row holds text behind the prompt).
void ShowPrompt(Machine& m, DataBlock& d);

// Brings the drive's prompt text up to date when it may have changed; gives its entry.
const DrivePathEntry& RefreshDrivePath(Machine& m, DataBlock& d, uint8_t drive_letter);

// Asks " DISK ERROR - RETRY (Y/N)? [N]"; true for Y (the disk system reset), false for N (the
// drive before the last command selected again).
bool DiskErrorPrompt(Machine& m, DataBlock& d);

// The editor's key table: scan code, help name, handler.
using EditKeyHandler = EditContinuation (*)(Machine&, DataBlock&);
struct EditKey {
  uint8_t scan;
  const char* name;
  EditKeyHandler handler;
};
// The handler for an extended key's scan code; nullptr when the key is not the editor's.
EditKeyHandler FindEditKey(uint8_t scan);

// Editing operations the keys share with other commands.
EditContinuation CursorLeft(Machine& m, DataBlock& d);
EditContinuation DeleteAtCursor(Machine& m, DataBlock& d);
void MoveCursorRight(Machine& m, DataBlock& d, int count);
void MoveCursorLeft(Machine& m, DataBlock& d, int count);
// The Ins operation: a blank at the cursor, the rest of the line one place right (screen
// included). Under RecallInsertMode the recall screen inserts room for an entry it already
// shows: the cursor may stand at the line's end and the screen is not touched.
void InsertBlankAtCursor(Machine& m, DataBlock& d);

// Waits for a key with the clock kept; false when the cursor had to leave the bottom row of an
// empty line (a new line then starts).
bool WaitForEditorKey(Machine& m, DataBlock& d);
// The one more key a cursor key drops against auto-repeat; a pasted key is never dropped.
void DropRepeatKey(Machine& m);

// The keys a bash user expects beside the editor's own (readline_keys.cpp).
// A control character waiting at the prompt: one of readline's keys, or refused with a beep.
EditContinuation ControlKey(Machine& m, DataBlock& d, uint8_t ch);
// Up and Down: the history's lines, newest first, in place of the line; Down past the newest
// gives back the line as typed.
EditContinuation HistoryUp(Machine& m, DataBlock& d);
EditContinuation HistoryDown(Machine& m, DataBlock& d);
// Puts `text` in place of the line, drawn from LineStart, the cursor at index `cursor`.
void ReplaceLine(Machine& m, DataBlock& d, std::string_view text, int cursor);
void ReplaceLine(Machine& m, DataBlock& d, const LineChars& text, int cursor);
// A new line: nothing recalled yet.
void ResetRecall(DataBlock& d);
// The line is a history line taken by Up or Ctrl-R and left as it was.
bool RecalledUnchanged(const DataBlock& d);
// Appends a line run (its host text, UTF-8) to the history file (not one starting with a blank).
void RecordInHistoryFile(Machine& m, DataBlock& d, std::string_view line);

}  // namespace qel
