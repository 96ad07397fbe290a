// A desktop notification asked of the terminal: OSC 9 (iTerm2, kitty, foot, Windows Terminal)
// and OSC 777 "notify" (rxvt-unicode, VTE terminals), which terminals that know neither
// ignore, and one bell.
#pragma once
#include <string>
#include <string_view>

namespace qel {

// The text as UTF-8 with every control character dropped (it goes inside an escape
// sequence, where a control would end or change it) and the surrounding blanks trimmed.
std::string NotificationText(std::string_view cp437);

// Both sequences and the bell; empty when the text holds nothing to show.
std::string NotificationSequences(std::string_view cp437);

// Whether QEL_NOTIFY allows notifications (anything but "0").
bool NotificationsWanted(const char* setting);

}  // namespace qel
