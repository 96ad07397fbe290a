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
//
// Beside every key word in the BIOS buffer the feed keeps what the word cannot say: the shift
// state that went with the key when it was stored (a word taken from the buffer later, after
// the next keys have let Shift go, still knows it was Alt-Shift-;, not Alt-;) and, for a
// character that code page 437 lacks, the user's exact UTF-8. A program that hands keys on
// to a terminal program (the child pump) or keeps text for the host (the line editor) asks
// `LastRead()` right after interrupt 16h gave it the word; every other reader sees only the
// word, its nearest glyph, as on a PC.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bios_data_area.h"
#include "platform/key_input.h"

namespace qel {

class Machine;

// What went with a key word when it entered the BIOS buffer.
struct KeyRecord {
  uint16_t word = 0;
  uint8_t shift_flags = 0;  // the BIOS shift state (data area byte 17h) when it was stored
  std::array<uint8_t, 4> text{};  // exact UTF-8 of a character the PC lacks; empty otherwise
  uint8_t text_size = 0;
  KeyOrigin origin = KeyOrigin::kTyped;

  std::string_view Text() const {
    return {reinterpret_cast<const char*>(text.data()), text_size};
  }
};

class KeyboardFeed {
 public:
  explicit KeyboardFeed(Machine& m) : m_(m) {}
  void Push(const KeyInput& key);

  // Reports from the BIOS keyboard code.
  void OnKeyStored(uint16_t slot);  // the interrupt 09h handler stored a key word
  // Interrupt 16h took the key word `word` from `slot`.
  void OnKeyRead(uint16_t slot, uint16_t word);
  // The record of the key word interrupt 16h gave last. A word that did not come in
  // through the buffer's own store (written into the buffer by hand) gets the shift state of
  // the moment it was read and no text.
  const KeyRecord& LastRead() const { return last_read_; }
  // The interrupt 09h chain has returned from the byte tagged `tag`.
  void OnByteServed(uint32_t tag, bool stored);
  // A key word was taken out of `slot` from among the waiting ones (not by interrupt 16h),
  // and a waiting word moved from slot `from` to `to` to close the gap behind it.
  void OnKeyTakenOut(uint16_t slot);
  void OnKeyMoved(uint16_t from, uint16_t to);
  // Releases held modifiers whose key has left the buffer some other way (a flush).
  void CheckBufferFlushed();
  // Interrupt 16h is asked for the shift state (emulated time `now_ns`); it matters only while
  // modifiers are held for a stroke.
  bool ModifiersImplied() const { return implied_ != 0; }
  void OnShiftStateRead(uint64_t now_ns);
  // Emulated time of shift-state reads after which held modifiers are let go.
  static constexpr uint64_t kHeldModifiersNs = 100'000'000;
  uint32_t StoredCount() const { return stored_count_; }
  // Where the key word in BIOS buffer slot `slot` came from.
  KeyOrigin Origin(uint16_t slot) const { return records_[SlotIndex(slot)].origin; }
  // Where the key word at the head of the BIOS buffer (the next one interrupt 16h gives) came
  // from (kTyped when the buffer is empty).
  KeyOrigin HeadKeyOrigin() const;
  // True when that key was pasted or typed ahead while a command ran: a program's flush of a
  // typist's repeating keys leaves such keys alone.
  bool HeadKeyPasted() const { return HeadKeyOrigin() != KeyOrigin::kTyped; }
  // Where the key on its way into the buffer (pushed, its key word not yet stored) came from.
  KeyOrigin PushingOrigin() const { return pushing_origin_; }
  // While on, Ctrl-C from the host is the Ctrl-Break key (most terminals have no key that
  // gives Ctrl-Break): a program's screens of its own are left with it, as DOS takes Ctrl-C.
  void SetCtrlCIsBreak(bool on) { ctrl_c_is_break_ = on; }
  bool CtrlCIsBreak() const { return ctrl_c_is_break_; }

 private:
  void SendModifiers(uint8_t from, uint8_t to);
  void ReleaseImplied();
  static constexpr size_t kSlots = (bda::kKbdBufferEnd - bda::kKbdBufferStart) / 2;
  static size_t SlotIndex(uint16_t slot) { return (slot - bda::kKbdBufferStart) / 2 % kSlots; }
  KeyInput AsBreakWhenCtrlC(KeyInput key) const;
  Machine& m_;
  bool ctrl_c_is_break_ = false;
  std::array<KeyRecord, kSlots> records_{};
  KeyRecord last_read_{};
  KeyInput pending_text_{};  // the kChar being stored, whose text goes into its record
  uint8_t implied_ = 0;  // modifiers held on behalf of the last stroke
  uint32_t generation_ = 0;
  int release_slot_ = -1;
  uint32_t stored_count_ = 0;
  uint16_t last_stored_slot_ = 0;
  static constexpr uint64_t kNoRead = UINT64_MAX;
  uint64_t first_shift_read_ns_ = kNoRead;  // the first shift-state read since the modifiers went down
  // The origin of the key on its way into the buffer (each slot's is in its record).
  KeyOrigin pushing_origin_ = KeyOrigin::kTyped;
};

}  // namespace qel
