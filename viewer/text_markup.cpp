/*
 * Writes messages held as marked-up bytes through the BIOS, and builds such messages. A piece is a
 * run of new-line marks, one count of blanks, then text up to a segment or end mark; PrintMarkup
 * reads that order and the Markup calls must produce it. need_count_ carries the missing count
 * from Lines to the next call.
 */
#include "viewer/text_markup.h"

#include "platform/bios.h"

namespace qel {
namespace {

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr int kBottomRow = 24;
constexpr int kEndScrollLines = 4;

void NewLine(Machine& m, MarkupVariant variant) {
  if (variant == MarkupVariant::kViewer) {
    ScreenPos pos = bios::GetCursor(m);
    bios::SetCursor(m, ScreenPos(pos.Row() + 1, 0));
    return;
  }
  bios::Teletype(m, kLineFeed);
  bios::Teletype(m, kCarriageReturn);
}

// After a message that ends on the bottom row, the screen moves up four rows and the cursor
// with it, so the next text has room.
void MakeRoom(Machine& m) {
  ScreenPos pos = bios::GetCursor(m);
  if (pos.Row() < kBottomRow) return;
  // On the bottom row a line feed scrolls and leaves the cursor there, so from row 24 it must then
  // be set to row 20.
  for (int i = 0; i < kEndScrollLines; ++i) bios::Teletype(m, kLineFeed);
  bios::SetCursor(m, ScreenPos(pos.Row() - kEndScrollLines, pos.Col()));
}

}  // namespace

void PrintMarkup(Machine& m, MarkupVariant variant, std::string_view message) {
  size_t i = 0;
  while (i < message.size()) {
    while (i < message.size() && static_cast<uint8_t>(message[i]) == kMarkupNewLine) {
      NewLine(m, variant);
      ++i;
    }
    if (i >= message.size()) break;
    // The first byte after the new-line marks is taken as a count whatever it is, so a piece
    // without blanks needs a 0 here.
    for (uint8_t blanks = static_cast<uint8_t>(message[i++]); blanks > 0; --blanks) {
      bios::Teletype(m, ' ');
    }
    for (; i < message.size(); ++i) {
      uint8_t ch = static_cast<uint8_t>(message[i]);
      if (ch == kMarkupSegmentEnd) {
        ++i;
        break;
      }
      if (ch == kMarkupEnd) {
        if (variant != MarkupVariant::kViewer) MakeRoom(m);
        return;
      }
      if (ch == 0 && variant == MarkupVariant::kPrepman) continue;
      bios::Teletype(m, ch);
    }
  }
}

Markup& Markup::Lines(int n) {
  if (!bytes_.empty() && static_cast<uint8_t>(bytes_.back()) != kMarkupSegmentEnd) Segment();
  bytes_.append(static_cast<size_t>(n), static_cast<char>(kMarkupNewLine));
  need_count_ = true;
  return *this;
}

Markup& Markup::Blanks(uint8_t n) {
  bytes_ += static_cast<char>(n);
  need_count_ = false;
  return *this;
}

Markup& Markup::Text(std::string_view text) {
  if (need_count_) Blanks(0);
  bytes_ += text;
  return *this;
}

// Leaves need_count_ alone: Lines or Blanks must come next, or PrintMarkup takes the first text
// byte as a count.
Markup& Markup::Segment() {
  bytes_ += static_cast<char>(kMarkupSegmentEnd);
  return *this;
}

Markup& Markup::End() {
  if (need_count_) Blanks(0);
  bytes_ += static_cast<char>(kMarkupEnd);
  return *this;
}

}  // namespace qel
