// Turns host key input into what the keyboard controller sends: make and break scan codes,
// with the modifiers of a legacy key stroke pressed before it and released once its key word
// has been read from the BIOS buffer, so nothing waits for a release that never comes.
// Characters without a key of their own enter the BIOS buffer directly with scan code 0.
//
// A program that waits for the modifiers to be let go before it reads a key would wait for
// ever while the stroke's key word sits unread in the buffer (behind typed-ahead keys, say).
// So the modifiers are let go also when the program has been asking for the shift state for
// longer than a person holds a key after striking it: a single look right after the key (the
// editor's "is Shift down?") still sees them held.
#pragma once
#include <cstdint>

#include "platform/key_input.h"

namespace qel {

class Machine;

class KeyboardFeed {
 public:
  explicit KeyboardFeed(Machine& m) : m_(m) {}
  void Push(const KeyInput& key);

  // Reports from the BIOS keyboard code.
  void OnKeyStored(uint16_t slot);  // the interrupt 09h handler stored a key word
  void OnKeyRead(uint16_t slot);    // interrupt 16h took the key word from `slot`
  // The interrupt 09h chain has returned from the byte tagged `tag`.
  void OnByteServed(uint32_t tag, bool stored);
  // Releases held modifiers whose key has left the buffer some other way (a flush).
  void CheckBufferFlushed();
  // Interrupt 16h is asked for the shift state (emulated time `now_ns`).
  void OnShiftStateRead(uint64_t now_ns);
  // Emulated time of shift-state reads after which held modifiers are let go.
  static constexpr uint64_t kHeldModifiersNs = 100'000'000;
  uint32_t StoredCount() const { return stored_count_; }
  // While on, Ctrl-C from the host is the Ctrl-Break key (most terminals have no key that
  // gives Ctrl-Break): a program's screens of its own are left with it, as DOS takes Ctrl-C.
  void SetCtrlCIsBreak(bool on) { ctrl_c_is_break_ = on; }
  bool CtrlCIsBreak() const { return ctrl_c_is_break_; }

 private:
  void SendModifiers(uint8_t from, uint8_t to);
  void ReleaseImplied();
  KeyInput AsBreakWhenCtrlC(KeyInput key) const;
  Machine& m_;
  bool ctrl_c_is_break_ = false;
  uint8_t implied_ = 0;  // modifiers held on behalf of the last stroke
  uint32_t generation_ = 0;
  int release_slot_ = -1;
  uint32_t stored_count_ = 0;
  uint16_t last_stored_slot_ = 0;
  static constexpr uint64_t kNoRead = UINT64_MAX;
  uint64_t first_shift_read_ns_ = kNoRead;  // the first shift-state read since the modifiers went down
};

}  // namespace qel
