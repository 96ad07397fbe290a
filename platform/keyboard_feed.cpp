/*
 * Turns decoded host keys into scan codes for the keyboard controller, or for a character without
 * a key of its own into a BIOS buffer word, and then follows each key through that buffer. Push
 * queues a stroke's make code under a fresh tag; OnKeyStored and OnByteServed tie that tag to a
 * buffer slot, and taking the key out of that slot releases the modifiers held for it. The records
 * run parallel to the buffer slots, so a store, move or removal has to be reported here.
 */
#include "platform/keyboard_feed.h"

#include "platform/bios_data_area.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace qel {
namespace {

struct ModifierKey {
  uint8_t bit;
  uint8_t scan;
};
constexpr ModifierKey kModifierKeys[] = {
    {kModLeftShift, scan::kLeftShift},
    {kModRightShift, scan::kRightShift},
    {kModCtrl, scan::kCtrl},
    {kModAlt, scan::kAlt},
};

constexpr uint8_t kScanBreak = scan::kScrollLock;  // Break with Ctrl

}  // namespace

KeyInput KeyboardFeed::AsBreakWhenCtrlC(KeyInput key) const {
  if (!ctrl_c_is_break_ || key.kind == KeyInput::Kind::kChar || key.scan != scan::kC || key.extended) return key;
  // A stroke carries its modifiers; a real press or release (kitty) has them in the BIOS
  // shift state already.
  uint8_t mods = key.kind == KeyInput::Kind::kStroke ? key.mods : m_.memory().Read8(bda::kSegment, bda::kShiftFlags);
  // Shift does not matter but Alt does: Ctrl with right Shift (05h) masks to 04h and becomes
  // Break, while Ctrl with Alt (0Ch) stays a plain C.
  if ((mods & (kModCtrl | kModAlt)) != kModCtrl) return key;
  key.scan = kScanBreak;
  return key;
}

// Queues only the difference, releases first, so old and new modifiers do not overlap: going from
// 04h to 0Ch sends just the Alt make code.
void KeyboardFeed::SendModifiers(uint8_t from, uint8_t to) {
  KeyboardController& kbc = m_.keyboard_controller();
  for (const ModifierKey& k : kModifierKeys) {
    bool was = from & k.bit, now = to & k.bit;
    if (was && !now) kbc.Enqueue(k.scan | kScanBreakBit);
  }
  for (const ModifierKey& k : kModifierKeys) {
    bool was = from & k.bit, now = to & k.bit;
    if (!was && now) kbc.Enqueue(k.scan);
  }
}

void KeyboardFeed::ReleaseImplied() {
  SendModifiers(implied_, 0);
  implied_ = 0;
  release_slot_ = -1;
  first_shift_read_ns_ = kNoRead;
}

void KeyboardFeed::OnShiftStateRead(uint64_t now_ns) {
  if (!implied_) return;
  if (first_shift_read_ns_ == kNoRead) {
    // The first read only starts the clock; a later one, at least kHeldModifiersNs on, releases
    // modifiers whose key is still unread.
    first_shift_read_ns_ = now_ns;
  } else if (now_ns - first_shift_read_ns_ >= kHeldModifiersNs) {
    ReleaseImplied();
  }
}

void KeyboardFeed::Push(const KeyInput& input) {
  KeyboardController& kbc = m_.keyboard_controller();
  const KeyInput key = AsBreakWhenCtrlC(input);
  pushing_origin_ = key.origin;
  switch (key.kind) {
    case KeyInput::Kind::kChar:
      // Set only around the store, so the record made then gets the exact text and the next key
      // does not inherit it.
      pending_text_ = key;
      StoreKeyWord(m_, KeyWord(static_cast<uint16_t>(key.scan << 8 | key.ch)));  // scan 0 but for a word given back
      pending_text_ = {};
      pushing_origin_ = KeyOrigin::kTyped;
      return;
    case KeyInput::Kind::kPress:
    case KeyInput::Kind::kRelease: {
      if (implied_) ReleaseImplied();
      if (key.extended) kbc.Enqueue(kScanExtendedPrefix);
      uint8_t code = key.scan & 0x7F;
      kbc.Enqueue(key.kind == KeyInput::Kind::kRelease ? code | kScanBreakBit : code);
      return;
    }
    case KeyInput::Kind::kStroke: {
      SendModifiers(implied_, key.mods);
      implied_ = key.mods;
      // The slot belongs to an earlier stroke; reading that key must not release modifiers now
      // held for this one.
      release_slot_ = -1;
      first_shift_read_ns_ = kNoRead;
      uint32_t tag = ++generation_;
      if (key.extended) kbc.Enqueue(kScanExtendedPrefix);
      kbc.Enqueue(key.scan & 0x7F, tag);
      if (key.extended) kbc.Enqueue(kScanExtendedPrefix);
      kbc.Enqueue((key.scan & 0x7F) | kScanBreakBit);
      return;
    }
  }
}

void KeyboardFeed::OnKeyStored(uint16_t slot) {
  ++stored_count_;
  last_stored_slot_ = slot;
  Memory& mem = m_.memory();
  KeyRecord& r = records_[SlotIndex(slot)];
  r = {.word = mem.Read16(bda::kSegment, slot), .shift_flags = mem.Read8(bda::kSegment, bda::kShiftFlags)};
  r.text = pending_text_.text;
  r.text_size = pending_text_.text_size;
  r.origin = pushing_origin_;
}

KeyOrigin KeyboardFeed::HeadKeyOrigin() const {
  const Memory& mem = m_.memory();
  if (BiosBufferEmpty(mem)) return KeyOrigin::kTyped;
  return Origin(mem.Read16(bda::kSegment, bda::kKbdHead));
}

void KeyboardFeed::OnByteServed(uint32_t tag, bool stored) {
  if (tag != 0 && tag == generation_) pushing_origin_ = KeyOrigin::kTyped;  // its key word is in, or never will be
  if (tag == 0 || tag != generation_ || !implied_) return;
  if (stored) {
    // The modifiers stay down until this slot is read, so a program checking the shift state
    // before then still sees them.
    release_slot_ = last_stored_slot_;
  } else {
    ReleaseImplied();  // a hook took the key, or it gave no key word
  }
}

void KeyboardFeed::OnKeyRead(uint16_t slot, uint16_t word) {
  const KeyRecord& r = records_[SlotIndex(slot)];
  // A different word means the slot was filled without a matching record, so the present shift
  // flags stand in.
  if (r.word == word) {
    last_read_ = r;
  } else {
    last_read_ = {.word = word, .shift_flags = m_.memory().Read8(bda::kSegment, bda::kShiftFlags)};
  }
  OnKeyTakenOut(slot);
}

void KeyboardFeed::OnKeyTakenOut(uint16_t slot) {
  records_[SlotIndex(slot)] = {};
  if (release_slot_ >= 0 && slot == release_slot_) ReleaseImplied();
}

void KeyboardFeed::OnKeyMoved(uint16_t from, uint16_t to) {
  records_[SlotIndex(to)] = records_[SlotIndex(from)];
  records_[SlotIndex(from)] = {};
  if (release_slot_ == from) release_slot_ = to;
  if (last_stored_slot_ == from) last_stored_slot_ = to;
}

void KeyboardFeed::CheckBufferFlushed() {
  if (release_slot_ < 0) return;
  Memory& mem = m_.memory();
  uint16_t head = mem.Read16(bda::kSegment, bda::kKbdHead);
  uint16_t tail = mem.Read16(bda::kSegment, bda::kKbdTail);
  // An emptied buffer means the awaited key will not be read, which would leave its modifiers
  // held.
  if (head == tail) ReleaseImplied();
}

}  // namespace qel
