/*
 * Builds a string for the caller to send: a CP437 text is cleaned and turned into UTF-8, then
 * wrapped in the sequences chosen from the terminal's environment values.
 */
#include "host/notification.h"

#include <cstring>

#include "platform/cp437.h"

namespace qel {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Three bytes reach up to U+FFFF: U+2592 becomes E2 96 92.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string NotificationText(std::string_view cp437) {
  size_t from = cp437.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  size_t to = cp437.find_last_not_of(' ');
  std::string out;
  for (char ch : cp437.substr(from, to - from + 1)) {
    // Unsigned first: where char is signed, bytes from 80h up would be negative and pass for
    // controls below.
    const auto code = static_cast<uint8_t>(ch);
    if (code < 0x20 || code == 0x7F) continue;
    AppendUtf8(out, code < 0x80 ? code : Cp437ToUnicode(code));
  }
  return out;
}

NotifyingTerminal NotifyingTerminalOf(const char* term, const char* kitty_window_id) {
  // Either value may be null; an empty window id counts as unset.
  if ((term && std::strcmp(term, "xterm-kitty") == 0) || (kitty_window_id && *kitty_window_id)) {
    return NotifyingTerminal::kKitty;
  }
  return NotifyingTerminal::kUnknown;
}

std::string NotificationSequences(std::string_view cp437, NotifyingTerminal terminal) {
  const std::string text = NotificationText(cp437);
  if (text.empty()) return {};
  std::string out = "\x1b]9;" + text + "\a";
  if (terminal != NotifyingTerminal::kKitty) out += "\x1b]777;notify;QEL reminder;" + text + "\a";
  // The BELs above only terminate their sequences; this one rings.
  return out + "\a";
}

// Null, empty or "00" all leave notifications on.
bool NotificationsWanted(const char* setting) { return !(setting && std::strcmp(setting, "0") == 0); }

}  // namespace qel
