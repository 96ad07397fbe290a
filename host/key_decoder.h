// Turns the bytes a terminal sends for keys into PC key events (platform/key_input.h).
//
// Understands the legacy xterm encodings (CSI and SS3 sequences with modifier parameters, the
// application keypad, Alt as an ESC prefix, control bytes, UTF-8 characters) and the kitty
// keyboard protocol (press, repeat and release of every key, modifier keys included). Input
// may be split anywhere between Feed calls. Sequences it does not know are dropped whole, so
// the keys after them come through unchanged.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/key_input.h"
#include "platform/scan_codes.h"

namespace qel {

class KeyDecoder {
 public:
  // Decodes `n` bytes, appending the keys they complete to `out`.
  void Feed(const uint8_t* data, size_t n, std::vector<KeyInput>& out);

  // An ESC (or ESC [, ESC O) waits for the bytes that would make it a sequence.
  bool EscapePending() const;
  // No more bytes came soon after the ESC: it was the Esc key (ESC [ and ESC O alone were
  // Alt-[ and Alt-O); an unfinished longer sequence is dropped.
  void FlushEscape(std::vector<KeyInput>& out);

  // Set once the terminal reports every key with press and release (the session pushed the
  // kitty flags): keys in CSI form then become kPress/kRelease instead of kStroke.
  void SetKittyActive(bool active) { kitty_active_ = active; }
  bool KittyActive() const { return kitty_active_; }
  // The session has sent the kitty query and the device attributes query behind it: the
  // answers are taken from now until the device attributes come. At any other time the same
  // bytes (pasted, say) are not answers and change nothing.
  void AwaitQueryAnswers() {
    awaiting_answers_ = true;
    device_attributes_seen_ = false;
  }
  // The cursor query at the start went unanswered in its time: a slow terminal's answer
  // (CSI row ; column R) may still come, ahead of the device attributes. The first such
  // sequence before them is dropped, so it never reads as a Shift or Ctrl F3; so is the
  // answer to the cursor style query sent just before it (a DCS string, ESC P ... ESC \),
  // which would otherwise read as Alt-P and the keys of its text.
  void AwaitLateCursorAnswer() { late_cursor_answer_ = true; }
  // The terminal answered the kitty query (CSI ? flags u), and with which flags.
  bool KittySupported() const { return kitty_supported_; }
  uint32_t KittyFlags() const { return kitty_flags_; }
  // The terminal answered the primary device attributes query (CSI ? ... c), which the
  // session sends behind the kitty query to learn that any answer has come.
  bool DeviceAttributesSeen() const { return device_attributes_seen_; }
  // Between the terminal's bracketed-paste marks (mode 2004): every key decoded meanwhile is
  // marked pasted.
  bool Pasting() const { return pasting_; }

 private:
  enum class State : uint8_t { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8, kString };
  struct Params;
  static constexpr size_t kMaxSequence = 64;
  static constexpr size_t kMaxHeldTexts = 8;

  void Ground(uint8_t b, std::vector<KeyInput>& out);
  void Escape(uint8_t b, std::vector<KeyInput>& out);
  void Sequence(uint8_t b, std::vector<KeyInput>& out);
  void LinuxFunction(uint8_t b, std::vector<KeyInput>& out);
  void Utf8(uint8_t b, std::vector<KeyInput>& out);
  void String(uint8_t b);
  bool ParseParams(Params& p) const;
  void DispatchCsi(uint8_t final_byte, std::vector<KeyInput>& out);
  void DispatchSs3(uint8_t final_byte, std::vector<KeyInput>& out);
  void DispatchKitty(const Params& p, uint32_t code, std::vector<KeyInput>& out);
  void EmitKey(uint8_t scan, bool extended, uint8_t mods, uint32_t event,
               std::vector<KeyInput>& out);
  void EmitByte(uint8_t b, uint8_t mods, std::vector<KeyInput>& out);
  void EmitText(char32_t c, std::vector<KeyInput>& out);
  void EmitPendingEscape(std::vector<KeyInput>& out);
  bool TakeHeldText(uint32_t code);
  void HoldText(uint32_t code);
  void Reset();

  State state_ = State::kGround;
  bool alt_ = false;          // an ESC came before the current key
  bool double_escape_ = false;  // ESC ESC: the first is Esc unless a sequence follows
  std::array<uint8_t, kMaxSequence> seq_{};
  size_t seq_len_ = 0;
  bool seq_overflow_ = false;
  char32_t utf8_value_ = 0;
  uint8_t utf8_needed_ = 0;
  uint8_t utf8_length_ = 0;

  bool kitty_active_ = false;
  bool awaiting_answers_ = false;
  bool kitty_supported_ = false;
  uint32_t kitty_flags_ = 0;
  bool device_attributes_seen_ = false;
  bool late_cursor_answer_ = false;
  bool string_escape_ = false;  // an ESC inside a DCS string: a backslash after it ends it
  bool pasting_ = false;
  // Kitty key codes whose press became characters (a layout the US scan codes cannot
  // express): their releases are dropped.
  std::array<uint32_t, kMaxHeldTexts> held_texts_{};
  size_t next_held_ = 0;
};

}  // namespace qel
