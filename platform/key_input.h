// What the host's keyboard gives the machine, already in PC terms.
//
// The terminal key decoder (host/) turns terminal bytes into these; the scripted back-end
// makes them from the test's key words. The keyboard controller turns them into make and
// break scan codes (set 1) for interrupt 09h.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace qel {

// Modifier bits carried with a key, in the order of the BIOS shift-state byte.
enum KeyModifier : uint8_t {
  kModRightShift = 0x01,
  kModLeftShift = 0x02,
  kModCtrl = 0x04,
  kModAlt = 0x08,
};

// Where a key comes from, for the readers that take keys apart by it.
enum class KeyOrigin : uint8_t {
  kTyped,       // typed at the keyboard
  kPasted,      // text the terminal pasted (bracketed paste)
  kTypedAhead,  // typed while a command ran and not read by it: the next reader's input
};

struct KeyInput {
  enum class Kind : uint8_t {
    // A whole key stroke (make then break). `mods` are held around it; the machine presses
    // them before the key and releases them when the key is read from the BIOS buffer, so
    // nothing waits for a release that a legacy terminal never reports.
    kStroke,
    // A real press or release (kitty keyboard protocol), modifier keys included.
    kPress,
    kRelease,
    // A character that has no key of its own (é, £ ...): it enters the BIOS buffer as its
    // code page 437 byte with scan code 0, as Alt and the number pad would give it. A
    // character the PC does not have (Ł, €, 中) enters as its nearest glyph ('L', '?') and
    // keeps the user's exact UTF-8 in `text` beside it (see KeyboardFeed::LastRead).
    kChar,
  };
  Kind kind = Kind::kStroke;
  uint8_t scan = 0;       // set-1 make code, 01h..58h
  bool extended = false;  // E0-prefixed key: grey arrows and editing keys, right Ctrl/Alt,
                          // keypad "/" and Enter
  uint8_t mods = 0;       // KeyModifier bits (kStroke only)
  uint8_t ch = 0;         // kChar only: the code page 437 character (with `scan`, a key word
                          // given back whole, as a kept-back paste is)
  // kChar only: the exact UTF-8 of a character that code page 437 lacks; empty otherwise.
  std::array<uint8_t, 4> text{};
  uint8_t text_size = 0;
  // A pasted key or one typed ahead is taken by the line editor as it stands, without the
  // flushes meant for a typist; the rest of a paste waits for the next prompt when a line
  // goes to run, while keys typed ahead go on to the command's input, as on a terminal.
  KeyOrigin origin = KeyOrigin::kTyped;

  std::string_view Text() const {
    return {reinterpret_cast<const char*>(text.data()), text_size};
  }

  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

}  // namespace qel
