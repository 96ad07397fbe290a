#include "platform/terminal_input_guard.h"

namespace qel {
namespace {

constexpr unsigned char kEsc = 0x1B, kCan = 0x18, kSub = 0x1A;
constexpr unsigned char kCsiIntroducer = '[';
constexpr unsigned char kC1Lead = 0xC2, kLastC1Second = 0x9F;
constexpr int kMaxSeparators = 15;  // sixteen parameters

bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsSeparator(unsigned char c) { return c == ';' || c == ':'; }
bool IsHigh(unsigned char c) { return c >= 0x80; }

}  // namespace

// Follows the byte; false when it is to be dropped.
bool TerminalInputGuard::Keep(unsigned char c) {
  if (IsHigh(c)) {
    if (c == kC1Lead) {
      c1_lead_ = true;
    } else if (c1_lead_ && c <= kLastC1Second) {
      return false;
    } else {
      c1_lead_ = false;
    }
  }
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
  } else if (state_ == State::kControlSequence) {
    if (IsFinal(c)) {
      state_ = State::kOther;
    } else if (IsSeparator(c) && ++separators_ > kMaxSeparators) {
      dropping_ = true;
      return false;
    } else if (IsParameter(c) && dropping_) {
      return false;
    }
  }
  return true;
}

std::string_view TerminalInputGuard::Filter(std::string_view data) {
  bool copying = false;
  size_t i = 0;
  while (i < data.size()) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (state_ == State::kOther && c != kEsc && !IsHigh(c)) {
      // ASCII outside sequences passes as it is, up to the next byte that matters.
      size_t next = i + 1;
      while (next < data.size() && data[next] != static_cast<char>(kEsc) &&
             !IsHigh(static_cast<unsigned char>(data[next]))) {
        ++next;
      }
      if (copying) copy_.append(data.data() + i, next - i);
      i = next;
      continue;
    }
    bool keep = Keep(c);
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
