// The BIOS services (interrupts 08h, 09h, 10h, 13h, 16h, 1Ah) and the calls the programs make
// to them. Each wrapper loads the registers and issues the interrupt through the vector
// table, so hooks see every call.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/types.h"

namespace qel {

class Machine;
class Memory;

// Puts the BIOS handlers into the vector table and sets up the data area and the screen.
void InstallBios(Machine& m);

namespace bios {

// Interrupt 10h.
void SetMode(Machine& m, uint8_t mode);                          // 00h
void SetCursorShape(Machine& m, uint16_t shape);                 // 01h
void SetCursor(Machine& m, ScreenPos pos);                       // 02h
ScreenPos GetCursor(Machine& m, uint16_t* shape = nullptr);      // 03h
void ScrollUp(Machine& m, uint8_t lines, Attribute fill, ScreenPos top_left,
              ScreenPos bottom_right);                           // 06h (0 lines: clear)
void ScrollDown(Machine& m, uint8_t lines, Attribute fill, ScreenPos top_left,
                ScreenPos bottom_right);                         // 07h
uint16_t ReadCell(Machine& m);  // 08h: attribute in the high byte, character in the low
void WriteCell(Machine& m, uint8_t ch, Attribute attr, uint16_t count);  // 09h
void WriteChar(Machine& m, uint8_t ch, uint16_t count);                  // 0Ah
void SetBorder(Machine& m, uint8_t colour);                              // 0Bh
void Teletype(Machine& m, uint8_t ch);                                   // 0Eh
uint8_t GetMode(Machine& m);                                             // 0Fh
struct EgaInfo {
  bool present;
  bool monochrome;
};
EgaInfo GetEgaInfo(Machine& m);  // 12h, BL = 10h

// Interrupt 16h.
KeyWord ReadKey(Machine& m);                // 00h: waits
KeyWord ReadExtendedKey(Machine& m);        // 10h: waits; keypad Enter and / as E00Dh, E02Fh
std::optional<KeyWord> PeekKey(Machine& m); // 01h
// Function 01h asked up to `polls` times in a row, as a counted wait for a key asks it, in
// one call to the layer that costs what the polls would: true as soon as a key waits.
bool PollForKey(Machine& m, uint32_t polls);
uint8_t ShiftState(Machine& m);             // 02h
// Whether the key waiting first in the buffer came pasted (the terminal's bracketed paste,
// or keys that arrived while a command ran); false when none waits. Not a PC service: the
// line editor's way to take a paste whole.
bool HeadKeyPasted(Machine& m);
// Takes the first waiting key whose word is `word` out of the buffer, wherever it waits, and
// closes the gap: the keys before and after it stay, in order, with what went with them. True
// when one was taken. Not a PC service: the tone wait's way to hear its answer key while keys
// typed meanwhile wait for their reader.
bool TakeWaitingKey(Machine& m, uint16_t word);

// Interrupt 1Ah.
uint32_t TickCount(Machine& m);             // 00h

}  // namespace bios

// Helpers the layer's own devices and services share.
void StoreKeyWord(Machine& m, KeyWord key);  // into the BIOS buffer (dropped when full)
void AddTicks(Machine& m, uint32_t ticks);   // advance the tick count, with midnight wrap
// Free slots in the BIOS key buffer; whether it holds none; its head word taken out, as
// interrupt 16h takes it (the buffer must hold one).
int BiosBufferRoom(const Memory& mem);
bool BiosBufferEmpty(const Memory& mem);
KeyWord TakeBiosKey(Machine& m);
// Runs `work` inside a BIOS disk call (interrupt 13h), so a disk hook sees the layer's file
// input and output as disk activity.
void RunDiskCall(Machine& m, const std::function<void()>& work);

}  // namespace qel
