#include "state/history.h"

#include <algorithm>
#include <cstring>

namespace qel {
namespace {

constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kBlank = 0x20;
constexpr int kFragmentBytes = kHistoryEntryMax + 1;
constexpr uint8_t kPlaceholder[] = {kHistoryEntryStart, 3, 'n', 'u', 'l'};

bool IsRingMark(uint8_t byte) { return byte == kHistoryEntryStart || byte == kHistoryWriteMarker; }

int ViewPos(const SettingsImage& image) { return RingPos(image.HistoryState.HistoryViewPos.Get()); }

void SetViewPos(SettingsImage& image, int pos) {
  image.HistoryState.HistoryViewPos.Set(static_cast<uint16_t>(pos));
}

// From the view position, `step` (+1 or -1) at a time, to the first entry start; the whole ring
// at most, so that the selected entry itself is found again when it is the only one.
bool StepHistory(SettingsImage& image, int step) {
  int pos = ViewPos(image);
  for (int n = 0; n < kHistoryRingBytes; ++n) {
    pos = RingPos(pos + step);
    if (image.HistoryBuffer.Ring[pos] == kHistoryEntryStart) {
      SetViewPos(image, pos);
      return true;
    }
  }
  return false;
}

}  // namespace

bool HistoryKeepsLine(const uint8_t* text, int characters) {
  return std::none_of(text, text + std::max(characters, 0), IsRingMark);
}

void SealHistory(SettingsImage& image) {
  image.HistoryBuffer.EndMarker = kHistoryEndMarker;
  image.HistoryBuffer.Sentinel = kHistorySentinel;
  image.HistoryBuffer.Size.Set(kHistoryRingBytes);
}

void PutFreshHistory(SettingsImage& image) {
  uint8_t* ring = image.HistoryBuffer.Ring;
  std::memset(ring, 0, kHistoryRingBytes);
  ring[0] = kHistoryWriteMarker;
  std::memcpy(ring + 1, kPlaceholder, sizeof kPlaceholder);
  image.HistoryState.HistoryWritePos.Set(0);
  SetViewPos(image, 1);
}

bool AppendHistory(SettingsImage& image, const uint8_t* text, uint16_t length) {
  int characters = std::max<int>(length - 1, 0);
  // An entry holds the whole line or nothing: a cut line would run cut when recalled.
  if (characters > kHistoryEntryMax || !HistoryKeepsLine(text, characters)) return false;
  uint8_t* ring = image.HistoryBuffer.Ring;
  int pos = image.HistoryState.HistoryWritePos.Get();
  if (pos >= kHistoryRingBytes) pos = 0;  // a position the ring cannot hold starts it afresh
  auto put = [&](uint8_t byte) {
    ring[pos] = byte;
    pos = RingPos(pos + 1);
  };
  put(kHistoryEntryStart);
  put(static_cast<uint8_t>(characters));
  int first = pos;
  for (int i = 0; i < characters; ++i) put(text[i]);
  for (int i = characters - 1; i >= 0; --i) {
    uint8_t& byte = ring[RingPos(first + i)];
    if (byte != kReturn) break;
    byte = kBlank;
  }
  ring[pos] = kHistoryWriteMarker;
  image.HistoryState.HistoryWritePos.Set(static_cast<uint16_t>(pos));
  SetViewPos(image, pos);
  return true;
}

// The scan goes once round the ring, from the byte behind the write marker (the oldest bytes)
// to the marker, so the entries come out oldest first and the newest stays in front of the
// new marker even after the ring has run over its end. An entry is copied only when it and
// the closing marker still fit the ring, so the result always fits and ends with the marker.
void CompactHistory(SettingsImage& image, std::span<uint8_t, kHistoryScratchBytes> scratch) {
  const uint8_t* ring = image.HistoryBuffer.Ring;
  std::fill(scratch.begin(), scratch.end(), 0);
  int out = 0;
  scratch[out] = kHistoryWriteMarker;
  int start = image.HistoryState.HistoryWritePos.Get() + 1;
  for (int scanned = 0; scanned < kHistoryRingBytes;) {
    int pos = RingPos(start + scanned);
    if (ring[pos] != kHistoryEntryStart) {
      ++scanned;
      continue;
    }
    int characters = RingByte(image, pos + 1);
    int entry = kHistoryEntryHead + characters;
    if (out + entry + 1 > kHistoryRingBytes) break;
    for (int i = 0; i < entry; ++i) scratch[out++] = RingByte(image, pos + i);
    scratch[out] = kHistoryWriteMarker;
    scanned += entry;
  }
  std::copy_n(scratch.begin(), kHistoryRingBytes, image.HistoryBuffer.Ring);
  image.HistoryState.HistoryWritePos.Set(static_cast<uint16_t>(out));
}

bool StepHistoryBack(SettingsImage& image) { return StepHistory(image, -1); }
bool StepHistoryForward(SettingsImage& image) { return StepHistory(image, +1); }

int ClearHistoryFragment(SettingsImage& image) {
  int from = RingPos(image.HistoryState.HistoryWritePos.Get() + 1);
  int n = 0;
  while (n < kFragmentBytes) {
    uint8_t& byte = image.HistoryBuffer.Ring[RingPos(from + n)];
    if (IsRingMark(byte)) break;
    byte = 0;
    ++n;
  }
  return n;
}

bool HistoryRingSound(const SettingsImage& image) {
  const uint8_t* ring = image.HistoryBuffer.Ring;
  int write_pos = image.HistoryState.HistoryWritePos.Get();
  if (write_pos >= kHistoryRingBytes || ring[write_pos] != kHistoryWriteMarker) return false;
  if (std::count(ring, ring + kHistoryRingBytes, kHistoryWriteMarker) != 1) return false;
  bool any_entry = false;
  for (int pos = 0; pos < kHistoryRingBytes; ++pos) {
    if (ring[pos] != kHistoryEntryStart) continue;
    any_entry = true;
    int characters = RingByte(image, pos + 1);
    if (characters > kHistoryEntryMax) return false;
    for (int i = 0; i < characters; ++i) {
      if (IsRingMark(RingByte(image, pos + kHistoryEntryHead + i))) return false;
    }
  }
  return any_entry;
}

}  // namespace qel

namespace qel {

std::vector<std::string> HistoryEntriesNewestFirst(const SettingsImage& image) {
  std::vector<std::string> entries;
  if (!image.HistoryState.HistoryNotEmpty) return entries;
  // Entries stand one behind the other up to the write marker: each one ends where the next
  // one starts. Walking back from the marker, the nearest entry start must close the gap
  // exactly; where it does not (zeros, a fragment), the chain of entries has ended.
  int end = image.HistoryState.HistoryWritePos.Get();
  int walked = 0;
  while (walked < kHistoryRingBytes) {
    int back = kHistoryEntryHead;
    while (back <= kHistoryEntryHead + kHistoryEntryMax && RingByte(image, end - back) != kHistoryEntryStart) ++back;
    if (back > kHistoryEntryHead + kHistoryEntryMax) break;
    int start = end - back;
    int length = RingByte(image, start + 1);
    if (length != back - kHistoryEntryHead) break;
    walked += back;
    if (walked > kHistoryRingBytes) break;
    std::string text(static_cast<size_t>(length), ' ');
    for (int k = 0; k < length; ++k) text[static_cast<size_t>(k)] = static_cast<char>(RingByte(image, start + 2 + k));
    entries.push_back(std::move(text));
    end = RingPos(start);
  }
  return entries;
}

}  // namespace qel
