// The DOS console device: where functions 02h, 09h and 40h to handles 1 and 2 send their
// bytes. With the ANSI driver loaded it is a terminal emulator writing into video memory at
// the BIOS cursor; without it, output follows the BIOS teletype rules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/frame.h"

namespace qel {

class Machine;

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Output written by the program through DOS.
  virtual void Write(const uint8_t* data, size_t n) = 0;
  // Output of a child program running in the pseudo-terminal (same screen, same cursor).
  virtual void WriteChild(const uint8_t* data, size_t n) { Write(data, n); }
  // Answers the device owes the child (cursor reports, device attributes), to be written to
  // its input; empty when none.
  virtual size_t TakeReplies(uint8_t* out, size_t n) {
    (void)out;
    (void)n;
    return 0;
  }
  // The child has ended: the modes it set (insert mode, character sets, pen, origin, margins,
  // cursor visibility, keypad and cursor-key modes) and an unfinished character it left are
  // reset, so the program writes as it expects; the screen and the cursor stay as they are.
  virtual void EndChild() {}
  // While a child is on its alternate screen in a window larger than 80 x 25, it has the whole
  // window: its picture at the window's size, outside video memory (null otherwise).
  virtual const FullWindowPicture* FullWindow() const { return nullptr; }
  // Follows the window's size while a child is on its alternate screen. True, with the size
  // the child's terminal is to have, when that changed since the last call (80 x 25 again
  // once the child has left its alternate screen).
  virtual bool TakeChildSize(CellSize* size) {
    (void)size;
    return false;
  }
  // Encodes a BIOS key word as the bytes a terminal program expects; returns their count.
  virtual size_t EncodeKey(uint16_t key_word, uint8_t shift_flags, uint8_t* out, size_t n) = 0;
};

std::unique_ptr<ConsoleDevice> MakeTeletypeConsole(Machine& m);
std::unique_ptr<ConsoleDevice> MakeAnsiConsole(Machine& m);

}  // namespace qel
