// The terminal description a child of the console gets in TERM.
//
// The console shows sixteen colours, so a child is told of a terminal with sixteen: the
// user's own TERM where it is an xterm description of 16 colours or fewer (xterm,
// xterm-color, xterm-16color: the console speaks xterm's keys and sequences), else the first
// of xterm-16color and xterm the host's terminal database holds (xterm-16color comes with
// Debian's ncurses-term, xterm with ncurses-base), else "xterm".
//
// What the user's terminal shows of a child's text beyond the PC's attributes comes from the
// same database (TerminalExtras).
#pragma once
#include <cstdint>
#include <string>

namespace qel {

std::string ChildTerminalType(const char* user_term);

// The colours the terminal database gives the description `name`: -1 when it has no entry
// for it, 0 for one without colours.
int TerminalColours(const std::string& name);

// The extras (kExtraUnderline, kExtraItalic of platform/frame.h) a terminal of the
// description `name` shows: underline where it has enter_underline_mode, italic where it has
// enter_italics_mode (a terminal without it may show italic as reverse); underline alone for
// one the database does not know, as nearly every terminal shows it.
uint8_t TerminalExtras(const std::string& name);

}  // namespace qel
