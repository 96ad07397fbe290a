// A desktop notification asked of the terminal: OSC 9 (iTerm2, kitty, foot, Windows Terminal)
// and OSC 777 "notify" (rxvt-unicode, VTE terminals), which terminals that know neither
// ignore, and one bell.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

// The text as UTF-8 with every control character dropped (it goes inside an escape
// sequence, where a control would end or change it) and the surrounding blanks trimmed.
std::string NotificationText(std::string_view cp437);

// Which notifications the terminal shows. kitty takes both sequences and would show the
// notice twice: it gets its OSC 9 alone. Elsewhere, which one a terminal understands cannot be
// told, so both are sent (a terminal shows the one it knows and ignores the other).
enum class NotifyingTerminal : uint8_t { kUnknown, kKitty };

// The terminal as its environment names it (TERM, KITTY_WINDOW_ID).
NotifyingTerminal NotifyingTerminalOf(const char* term, const char* kitty_window_id);

// The sequences for the terminal and the bell; empty when the text holds nothing to show.
std::string NotificationSequences(std::string_view cp437, NotifyingTerminal terminal = NotifyingTerminal::kUnknown);

// Whether QEL_NOTIFY allows notifications (anything but "0").
bool NotificationsWanted(const char* setting);

}  // namespace qel
