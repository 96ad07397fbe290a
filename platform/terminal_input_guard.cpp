#include "platform/terminal_input_guard.h"

#include <cstring>

namespace qel {
namespace {

constexpr unsigned char kEsc = 0x1B, kCan = 0x18, kSub = 0x1A;
constexpr unsigned char kCsiIntroducer = '[';
constexpr int kMaxSeparators = 15;  // sixteen parameters

bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsSeparator(unsigned char c) { return c == ';' || c == ':'; }

}  // namespace

std::string_view TerminalInputGuard::Filter(std::string_view data) {
  bool copying = false;
  size_t i = 0;
  while (i < data.size()) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (state_ == State::kOther && c != kEsc) {
      // Outside sequences only an ESC matters: skip to the next one.
      const void* esc = std::memchr(data.data() + i, kEsc, data.size() - i);
      size_t next = esc ? static_cast<size_t>(static_cast<const char*>(esc) - data.data()) : data.size();
      if (copying) copy_.append(data.data() + i, next - i);
      i = next;
      continue;
    }
    bool keep = true;
    if (c == kEsc) {
      state_ = State::kEscape;
    } else if (c == kCan || c == kSub) {
      state_ = State::kOther;
    } else if (state_ == State::kEscape) {
      // The parser keeps an escape open over controls, intermediates and bytes from 80h up
      // (checked: ESC ( [ and ESC C4h [ both start a control sequence); a final ends it.
      if (c == kCsiIntroducer) {
        state_ = State::kControlSequence;
        separators_ = 0;
        dropping_ = false;
      } else if (c >= 0x30 && c <= 0x7E) {
        state_ = State::kOther;
      }
    } else if (IsFinal(c)) {
      state_ = State::kOther;
    } else if (IsSeparator(c) && ++separators_ > kMaxSeparators) {
      dropping_ = true;
      keep = false;
    } else if (IsParameter(c) && dropping_) {
      keep = false;
    }
    if (!keep && !copying) {
      copy_.assign(data.data(), i);
      copying = true;
    } else if (keep && copying) {
      copy_ += static_cast<char>(c);
    }
    ++i;
  }
  return copying ? std::string_view(copy_) : data;
}

}  // namespace qel
