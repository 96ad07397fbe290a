// The console device without the ANSI driver: every character goes through the BIOS teletype
// (interrupt 10h function 0Eh), which knows bell, backspace, line feed and carriage return,
// wraps at the right margin and scrolls at the bottom row. Tabs advance to the next multiple of
// eight columns with blanks, as DOS's console output does. A child's UTF-8 is shown in code
// page 437 (the nearest glyph, or "?", for what the PC cannot show; an unfinished character
// at the end of a child is dropped); escape sequences are not interpreted.
//
// Keys are encoded for a child by the same terminal keyboard as with the ANSI driver, through
// a terminal of its own that only encodes keys.
#include <vterm.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/cp437.h"
#include "platform/bios.h"
#include "platform/console_device.h"
#include "platform/cp437_text.h"
#include "platform/terminal_keys.h"

namespace qel {
namespace {

constexpr uint8_t kTab = 0x09;
constexpr int kTabWidth = 8;
constexpr uint8_t kNoGlyph = '?';

class TeletypeConsole final : public ConsoleDevice {
 public:
  explicit TeletypeConsole(Machine& m) : m_(m) {
    keyboard_ = vterm_new(kScreenRows, kScreenCols);
    if (keyboard_ == nullptr) throw std::bad_alloc();
    vterm_set_utf8(keyboard_, 1);
    vterm_output_set_callback(keyboard_, OnOutput, this);
    vterm_state_reset(vterm_obtain_state(keyboard_), 1);
  }
  ~TeletypeConsole() override { vterm_free(keyboard_); }

  void Write(const uint8_t* data, size_t n) override {
    if (n > 0) StartInsideTheScreen();
    for (size_t i = 0; i < n; ++i) Put(data[i]);
  }

  void WriteChild(const uint8_t* data, size_t n) override {
    if (n > 0) StartInsideTheScreen();
    decoder_.Decode(data, n, [this](char32_t c) {
      int code = c < 0x80 ? static_cast<int>(c) : NearestCp437(c);
      Put(code < 0 ? kNoGlyph : static_cast<uint8_t>(code));
    });
  }

  void EndChild() override { decoder_.Reset(); }

  size_t EncodeKey(uint16_t key_word, uint8_t shift_flags, uint8_t* out, size_t n) override {
    key_bytes_.clear();
    SendKeyToTerminal(keyboard_, KeyWord(key_word), shift_flags);
    n = std::min(n, key_bytes_.size());
    std::memcpy(out, key_bytes_.data(), n);
    return n;
  }

 private:
  // Output to a cursor parked off the screen starts at the nearest cell of the screen, as with
  // the ANSI driver.
  void StartInsideTheScreen() {
    ScreenPos pos = bios::GetCursor(m_);
    if (pos.Row() < kScreenRows && pos.Col() < kScreenCols) return;
    bios::SetCursor(m_, ScreenPos(std::min(pos.Row(), kScreenRows - 1), std::min(pos.Col(), kScreenCols - 1)));
  }

  void Put(uint8_t ch) {
    if (ch != kTab) {
      bios::Teletype(m_, ch);
      return;
    }
    int col = bios::GetCursor(m_).Col();
    int blanks = kTabWidth - col % kTabWidth;
    for (int i = 0; i < blanks; ++i) bios::Teletype(m_, ' ');
  }

  static void OnOutput(const char* s, size_t len, void* user) {
    static_cast<TeletypeConsole*>(user)->key_bytes_.append(s, len);
  }

  Machine& m_;
  VTerm* keyboard_ = nullptr;
  std::string key_bytes_;
  Utf8Decoder decoder_;
};

}  // namespace

std::unique_ptr<ConsoleDevice> MakeTeletypeConsole(Machine& m) {
  return std::make_unique<TeletypeConsole>(m);
}

}  // namespace qel
