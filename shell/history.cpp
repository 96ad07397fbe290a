#include "shell/history.h"

#include <algorithm>

namespace qel {
namespace {

constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kBlank = 0x20;

}  // namespace

void SealHistory(SettingsImage& image) {
  image.HistoryBuffer.EndMarker = kHistoryEndMarker;
  image.HistoryBuffer.Sentinel = kHistorySentinel;
  image.HistoryBuffer.Size.Set(kHistoryRingBytes);
}

void AppendHistory(SettingsImage& image, const uint8_t* text, uint16_t length) {
  uint8_t* ring = image.HistoryBuffer.Ring;
  int pos = image.HistoryState.HistoryWritePos.Get();
  if (pos >= kHistoryRingBytes) pos = 0;  // a position the ring cannot hold starts it afresh
  int characters = std::clamp<int>(length - 1, 0, kHistoryEntryMax);
  auto put = [&](uint8_t byte) {
    ring[pos] = byte;
    pos = (pos + 1) % kHistoryRingBytes;  // the byte behind the ring is its end marker
  };
  put(kHistoryEntryStart);
  put(static_cast<uint8_t>(characters));
  int first = pos;
  for (int i = 0; i < characters; ++i) put(text[i]);
  // Returns at the end of the text (from a macro line) become blanks.
  for (int i = characters - 1; i >= 0; --i) {
    uint8_t& byte = ring[(first + i) % kHistoryRingBytes];
    if (byte != kReturn) break;
    byte = kBlank;
  }
  image.HistoryState.HistoryWritePos.Set(static_cast<uint16_t>(pos));
  image.HistoryState.HistoryViewPos.Set(static_cast<uint16_t>(pos));
  ring[pos] = kHistoryWriteMarker;
}

}  // namespace qel
