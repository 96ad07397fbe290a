// What the host's keyboard gives the machine, already in PC terms.
//
// The terminal key decoder (host/) turns terminal bytes into these; the scripted back-end
// makes them from the test's key words. The keyboard controller turns them into make and
// break scan codes (set 1) for interrupt 09h.
#pragma once
#include <cstdint>

namespace qel {

// Modifier bits carried with a key, in the order of the BIOS shift-state byte.
enum KeyModifier : uint8_t {
  kModRightShift = 0x01,
  kModLeftShift = 0x02,
  kModCtrl = 0x04,
  kModAlt = 0x08,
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
    // A code page 437 character that has no key of its own (é, £ ...): it enters the BIOS
    // buffer with scan code 0, as Alt and the number pad would give it.
    kChar,
  };
  Kind kind = Kind::kStroke;
  uint8_t scan = 0;       // set-1 make code, 01h..58h
  bool extended = false;  // E0-prefixed key: grey arrows and editing keys, right Ctrl/Alt,
                          // keypad "/" and Enter
  uint8_t mods = 0;       // KeyModifier bits (kStroke only)
  uint8_t ch = 0;         // kChar only: the code page 437 character
  // Not typed at a waiting program: keys typed ahead while a command ran and handed back
  // unread (Host::KeepTypeAhead), or a terminal's paste. A flush meant for a typist's
  // repeating keys must not drop them (KeyboardFeed::HeadKeyPasted tells the program).
  bool pasted = false;

  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

}  // namespace qel
