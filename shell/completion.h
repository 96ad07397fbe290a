// Tab at the end of the line completes the word before the cursor, as a Linux shell does: the
// first word of a command from the programs on PATH and the interpreter's builtins, the later
// words from the names in the directory the line runs in (host names quoted as the interpreter
// needs, a "/" behind a directory, "~" expanded; for a DOS interpreter its DOS names). One
// match completes the word; several complete their common part, and a second Tab lists them
// below the line in a window that gives the screen back at the next key. Elsewhere in the
// line Tab keeps its own meaning, and a tab in pasted text or type-ahead stays a character.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "state/data_block.h"

namespace qel {

class Machine;

// Whether a Tab typed now completes: the cursor at the end of a line that holds something.
bool TabCompletes(const DataBlock& d);

// The completing Tab, waiting at the head of the key buffer: takes it and completes the line.
// No other waiting key is dropped; a key that closes the list is left for the editor.
EditContinuation CompleteAtEnd(Machine& m, DataBlock& d);

// The word a completion works on: the last one of the line, as far as the line goes.
struct LastWord {
  size_t start = 0;          // where it begins in the line (the line's end for a new word)
  std::string text;          // what the interpreter reads: quotes and escapes taken out
  char open_quote = 0;       // the quote still open at the line's end: 0, '\'' or '"'
  bool open_escape = false;  // the line ends in a backslash that escapes what follows
  bool command = false;      // it stands where a command's name goes
  bool tilde = false;        // it starts with an unquoted "~"
};

// The last word of a POSIX shell's line: words parted by unquoted blanks and the operators
// ; & | ( ) < >; a command's name first, and again after ; & | ( and after a keyword such as
// `then` or an assignment such as `LANG=C`.
LastWord PosixLastWord(std::string_view line);

// `text` as typed behind a word whose quote `open_quote` is open (0: none) so that the shell
// reads it back unchanged; `at_word_start`: it begins the word (a "~" or "#" there is quoted).
std::string PosixQuoted(std::string_view text, char open_quote, bool at_word_start);

// The last word of a DOS interpreter's line: words parted by blanks and | < >, a command's
// name first and after |.
LastWord DosLastWord(std::string_view line);

}  // namespace qel
