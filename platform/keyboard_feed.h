// Turns host key input into what the keyboard controller sends: make and break scan codes,
// with the modifiers of a legacy key stroke pressed before it and released once its key word
// has been read from the BIOS buffer, so nothing waits for a release that never comes.
// Characters without a key of their own enter the BIOS buffer directly with scan code 0.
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
  uint32_t StoredCount() const { return stored_count_; }

 private:
  void SendModifiers(uint8_t from, uint8_t to);
  void ReleaseImplied();
  Machine& m_;
  uint8_t implied_ = 0;  // modifiers held on behalf of the last stroke
  uint32_t generation_ = 0;
  int release_slot_ = -1;
  uint32_t stored_count_ = 0;
  uint16_t last_stored_slot_ = 0;
};

}  // namespace qel
