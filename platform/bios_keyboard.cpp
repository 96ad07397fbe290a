// Interrupt 09h (the keyboard interrupt: port 60h to shift flags and key buffer) and
// interrupt 16h (the keyboard service programs call).
#include "platform/bios_keyboard.h"

#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/interrupts.h"
#include "platform/keyboard_feed.h"
#include "platform/machine.h"
#include "platform/pacing.h"
#include "platform/pic.h"
#include "platform/scan_codes.h"
#include "platform/speaker.h"

namespace qel {
namespace {

using namespace bda;

// The low four bits follow keys while they are held; the high four flip on a press and stay. The
// bare 0x01, 0x02, 0x10, 0x20 and 0x40 used below with kShiftFlags2 belong to that byte's own
// layout.
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08,
                  kScrollActive = 0x10, kNumActive = 0x20, kCapsActive = 0x40,
                  kInsertActive = 0x80;
constexpr uint8_t kFlags3LastE0 = 0x02, kFlags3RightCtrl = 0x04, kFlags3RightAlt = 0x08;
// The keypad's Enter and "/" type the main keys' characters; the buffer keeps them apart by
// scan code E0h, as an enhanced keyboard's BIOS does, and the standard services (00h, 01h)
// give the main keys' words.
constexpr uint8_t kGreyTypingScan = 0xE0, kKeypadEnterScan = scan::kEnter, kKeypadSlashScan = scan::kSlash;

// Turns E00Dh into 1C0Dh and E02Fh into 352Fh. A word with scan E0h but no character passes
// unchanged, because the character is all that tells the two keys apart.
KeyWord StandardWord(KeyWord key) {
  if (key.Scan() != kGreyTypingScan || key.Char() == 0) return key;
  uint8_t scan = key.Char() == '/' ? kKeypadSlashScan : kKeypadEnterScan;
  return KeyWord(static_cast<uint16_t>((scan << 8) | key.Char()));
}

uint8_t Flags(Memory& mem) { return mem.Read8(kSegment, kShiftFlags); }

void SetBit(Memory& mem, uint16_t offset, uint8_t bit, bool on) {
  uint8_t v = mem.Read8(kSegment, offset);
  mem.Write8(kSegment, offset, on ? (v | bit) : (v & ~bit));
}

// The ring wraps here: after slot 3Ch comes 3Eh, the end, so the next slot is 1Eh.
uint16_t NextSlot(uint16_t slot) {
  slot = static_cast<uint16_t>(slot + 2);
  return slot >= kKbdBufferEnd ? kKbdBufferStart : slot;
}

// The table follows scan code order from keypad 7 to keypad 0. Its -1 entries are the minus and
// plus keys that lie between the digit rows.
int KeypadDigit(uint8_t scan) {
  static constexpr int8_t kDigits[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0};
  if (scan < scan::kKeypad7 || scan > scan::kKeypad0) return -1;
  return kDigits[scan - scan::kKeypad7];
}

void ToggleKey(Memory& mem, bool make, uint8_t active_bit, uint8_t held_bit) {
  uint8_t held = mem.Read8(kSegment, kShiftFlags2);
  if (make) {
    // A held key repeats its make code. The held bit lets only the first one flip the state, until
    // the break code clears it.
    if (!(held & held_bit)) {
      uint8_t f = Flags(mem);
      mem.Write8(kSegment, kShiftFlags, f ^ active_bit);
    }
    SetBit(mem, kShiftFlags2, held_bit, true);
  } else {
    SetBit(mem, kShiftFlags2, held_bit, false);
  }
}

// One byte from the keyboard controller.
void HandleScanByte(Machine& m, uint8_t byte) {
  Memory& mem = m.memory();
  if (byte == kScanExtendedPrefix) {
    SetBit(mem, kKbdFlags3, kFlags3LastE0, true);
    return;
  }
  // The prefix and the code after it arrive as separate bytes, so the flag carries over in the
  // data area. It is read and then cleared, so it applies to one byte only.
  bool extended = mem.Read8(kSegment, kKbdFlags3) & kFlags3LastE0;
  SetBit(mem, kKbdFlags3, kFlags3LastE0, false);
  bool make = !(byte & kScanBreakBit);
  uint8_t scan = byte & 0x7F;
  switch (scan) {
    case scan::kLeftShift:
      if (!extended) SetBit(mem, kShiftFlags, kLeftShift, make);  // E0 2A is a fake shift
      return;
    case scan::kRightShift:
      if (!extended) SetBit(mem, kShiftFlags, kRightShift, make);
      return;
    case scan::kCtrl:
      SetBit(mem, extended ? kKbdFlags3 : kShiftFlags2, extended ? kFlags3RightCtrl : 0x01, make);
      // Left and right Ctrl are tracked in different bytes. The common flag is worked out from
      // both, so letting go of one while the other is down keeps Ctrl on. Alt below works the same
      // way.
      SetBit(mem, kShiftFlags, kCtrl,
             (mem.Read8(kSegment, kShiftFlags2) & 0x01) || (mem.Read8(kSegment, kKbdFlags3) & kFlags3RightCtrl));
      return;
    case scan::kAlt:
      SetBit(mem, extended ? kKbdFlags3 : kShiftFlags2, extended ? kFlags3RightAlt : 0x02, make);
      SetBit(mem, kShiftFlags, kAlt,
             (mem.Read8(kSegment, kShiftFlags2) & 0x02) || (mem.Read8(kSegment, kKbdFlags3) & kFlags3RightAlt));
      // The number typed on the keypad becomes a key only when both Alt keys are up. Zero means no
      // digits were typed, or a total of 0, and stores nothing.
      if (!make && !(Flags(mem) & kAlt)) {
        uint8_t code = mem.Read8(kSegment, kAltKeypad);
        mem.Write8(kSegment, kAltKeypad, 0);
        if (code != 0) StoreKeyWord(m, KeyWord(code));
      }
      return;
    case scan::kCapsLock: ToggleKey(mem, make, kCapsActive, 0x40); return;
    case scan::kNumLock: ToggleKey(mem, make, kNumActive, 0x20); return;
    case scan::kScrollLock:
      if (make && (Flags(mem) & kCtrl)) {  // Ctrl-Break
        // Moving the head to the tail empties the buffer, so the zero word stored next always
        // finds room and is the first key a reader gets.
        mem.Write16(kSegment, kKbdHead, mem.Read16(kSegment, kKbdTail));
        mem.Write8(kSegment, kBreakFlag, 0x80);
        StoreKeyWord(m, KeyWord(0));
        Regs r;
        m.Int(vec::kBreakKey, r);
        return;
      }
      ToggleKey(mem, make, kScrollActive, 0x10);
      return;
    default:
      break;
  }
  if (!make) return;
  uint8_t flags = Flags(mem);
  // The extended test keeps out the separate cursor keys, which share scan codes with the keypad
  // digits.
  if ((flags & kAlt) && !extended && KeypadDigit(scan) >= 0) {
    uint8_t acc = mem.Read8(kSegment, kAltKeypad);
    // Digits build a decimal number: 6 then 5 gives 6, then 65. The byte wraps past 255, so 3, 0,
    // 0 ends as 300 - 256 = 44.
    mem.Write8(kSegment, kAltKeypad, static_cast<uint8_t>(acc * 10 + KeypadDigit(scan)));
    return;
  }
  KeyWord key = TranslateScanCode(scan, extended, flags);
  if (extended && (scan == kKeypadEnterScan || scan == kKeypadSlashScan) && key.Char() != 0) {
    key = KeyWord(static_cast<uint16_t>((kGreyTypingScan << 8) | key.Char()));
  }
  if (key.word == 0x5200 && !(flags & (kCtrl | kAlt))) {
    mem.Write8(kSegment, kShiftFlags, flags ^ kInsertActive);
  }
  if (key.word != 0) StoreKeyWord(m, key);
}

// The end of interrupt goes out last, so the PIC holds back the next keyboard interrupt until this
// byte has been dealt with.
void KeyboardInterrupt(Machine& m, Regs&) {
  uint8_t byte = m.In(kKbdDataPort);
  // Acknowledge to the controller through port 61h, as the PC BIOS does.
  uint8_t b = m.In(kSystemPortB);
  m.Out(kSystemPortB, b | kPortBKbdAck);
  m.Out(kSystemPortB, b);
  HandleScanByte(m, byte);
  m.Out(kPicCommandPort, kPicEndOfInterrupt);
}

void KeyboardService(Machine& m, Regs& r) {
  Memory& mem = m.memory();
  switch (r.ah()) {
    case keyboard_fn::kReadKey:
    case keyboard_fn::kReadExtendedKey:
      // A loop, because input need not leave a key: a press of Shift changes flags and stores
      // nothing.
      while (BiosBufferEmpty(mem)) {
        // Interrupts stay enabled while the BIOS waits for a key, as on a PC.
        bool saved = m.InterruptsEnabled();
        m.Sti();
        // Looks again once interrupts are on, so a key stored by then is not slept past.
        if (BiosBufferEmpty(mem)) m.WaitForInput(UINT64_MAX);
        if (!saved) m.Cli();
      }
      r.ax = r.ah() == 0x10 ? TakeBiosKey(m).word : StandardWord(TakeBiosKey(m)).word;
      return;
    // A poll's time passes before it looks, so a key that comes while the time is slept
    // off is seen by the poll itself.
    case keyboard_fn::kKeyStatus:
    case keyboard_fn::kExtendedKeyStatus:
      // PollForKey charges the same kKeyCheckNs for each poll it folds into one wait, so the two
      // must stay alike for its total to match single polls.
      m.Charge(pacing::kKeyCheckNs, BiosBufferEmpty(mem) ? WaitKind::kInput : WaitKind::kPacing);
      r.zero = BiosBufferEmpty(mem);
      if (!r.zero) {
        // The head word holds an offset, hence the double read. The head stays put, so the key
        // remains for the next read.
        KeyWord key(mem.Read16(kSegment, mem.Read16(kSegment, kKbdHead)));
        r.ax = r.ah() == 0x11 ? key.word : StandardWord(key).word;
      }
      return;
    case keyboard_fn::kShiftFlags:
    case keyboard_fn::kExtendedShiftFlags:
      m.Charge(pacing::kShiftReadNs, BiosBufferEmpty(mem) ? WaitKind::kInput : WaitKind::kPacing);
      // The feed hears of the read before the flags are fetched, so any change it makes to them
      // shows in AL.
      if (m.keyboard_feed().ModifiersImplied()) m.keyboard_feed().OnShiftStateRead(m.NowNs());
      r.set_al(Flags(mem));
      if (r.ah() == 0x12) r.set_ah(mem.Read8(kSegment, kShiftFlags2));
      return;
    case keyboard_fn::kStoreKey: {
      uint16_t tail = mem.Read16(kSegment, kKbdTail);
      // Tested here as well because StoreKeyWord beeps on a full buffer and returns nothing, while
      // this caller is told through AL.
      if (NextSlot(tail) == mem.Read16(kSegment, kKbdHead)) {
        r.set_al(1);
        return;
      }
      StoreKeyWord(m, KeyWord(r.cx));
      r.set_al(0);
      return;
    }
    default:
      return;
  }
}

}  // namespace

bool BiosBufferEmpty(const Memory& mem) {
  return mem.Read16(kSegment, kKbdHead) == mem.Read16(kSegment, kKbdTail);
}

// On an empty buffer this would push the head past the tail, and the ring would then count as
// holding 15 keys.
KeyWord TakeBiosKey(Machine& m) {
  Memory& mem = m.memory();
  uint16_t head = mem.Read16(kSegment, kKbdHead);
  KeyWord key(mem.Read16(kSegment, head));
  mem.Write16(kSegment, kKbdHead, NextSlot(head));
  m.keyboard_feed().OnKeyRead(head, key.word);
  return key;
}

void StoreKeyWord(Machine& m, KeyWord key) {
  Memory& mem = m.memory();
  uint16_t tail = mem.Read16(kSegment, kKbdTail);
  uint16_t next = NextSlot(tail);
  // Equal head and tail mean empty, so one slot stays unused and the 16 slots hold at most 15
  // keys.
  if (next == mem.Read16(kSegment, kKbdHead)) {
    m.speaker().Beep();  // buffer full: the key is lost, as on a PC
    return;
  }
  mem.Write16(kSegment, tail, key.word);
  mem.Write16(kSegment, kKbdTail, next);
  m.keyboard_feed().OnKeyStored(tail);
}

namespace bios {

bool TakeWaitingKey(Machine& m, uint16_t word) {
  Memory& mem = m.memory();
  const uint16_t tail = mem.Read16(kSegment, kKbdTail);
  uint16_t slot = mem.Read16(kSegment, kKbdHead);
  while (slot != tail && mem.Read16(kSegment, slot) != word) slot = NextSlot(slot);
  if (slot == tail) return false;
  KeyboardFeed& feed = m.keyboard_feed();
  // The feed is told before any move, while the slot still stands for the key being taken.
  feed.OnKeyTakenOut(slot);
  // Each later key moves back one slot: with A, B, C waiting, taking B copies C into its place.
  // `slot` ends on the last vacated place, which becomes the new tail.
  for (uint16_t next = NextSlot(slot); next != tail; slot = next, next = NextSlot(next)) {
    mem.Write16(kSegment, slot, mem.Read16(kSegment, next));
    feed.OnKeyMoved(next, slot);
  }
  mem.Write16(kSegment, kKbdTail, slot);
  return true;
}

}  // namespace bios

int BiosBufferRoom(const Memory& mem) {
  int head = mem.Read16(kSegment, kKbdHead), tail = mem.Read16(kSegment, kKbdTail);
  // Adding the ring's 32 bytes keeps the sum from going negative after a wrap. Head 3Ah and tail
  // 20h give -26 + 32 = 6 bytes, or 3 keys, leaving room for 12.
  int used = ((tail - head) + (kKbdBufferEnd - kKbdBufferStart)) % (kKbdBufferEnd - kKbdBufferStart);
  return (kKbdBufferEnd - kKbdBufferStart) / 2 - 1 - used / 2;
}

void InstallBiosKeyboard(Machine& m) {
  Memory& mem = m.memory();
  mem.Write16(kSegment, kKbdHead, kKbdBufferStart);
  mem.Write16(kSegment, kKbdTail, kKbdBufferStart);
  // The code here wraps by the constants, so changing these two words later does not move the
  // buffer.
  mem.Write16(kSegment, kKbdBufferStartPtr, kKbdBufferStart);
  mem.Write16(kSegment, kKbdBufferEndPtr, kKbdBufferEnd);
  mem.Write8(kSegment, kShiftFlags, kNumActive);  // Num Lock on, as the BIOS leaves it at boot
  mem.Write8(kSegment, kKbdFlags3, 0x10);         // a 101-key keyboard
  m.SetVector(vec::kKeyboard, m.RegisterHandler("BIOS keyboard interrupt", KeyboardInterrupt));
  m.SetVector(vec::kBiosKeyboard, m.RegisterHandler("BIOS keyboard service", KeyboardService));
}

}  // namespace qel
