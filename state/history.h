// The command history: a ring of 640 bytes inside the settings image, between the guard F0h
// and the end marker F7h. An entry is F4h, a length byte and the characters; the write marker
// FDh stands directly behind the newest entry, exactly once. The rest is zero bytes and the
// remains of entries that newer ones have partly overwritten.
//
// These are the ring's own rules, on the bytes alone: the recall screen (recall.h) draws and
// browses on top of them, and the image loader asks whether a stored ring can be trusted.
// Positions are indexes into the ring; the byte behind the last one is the end marker, so every
// walk continues at the ring's first byte there (and at its last byte in front of the guard).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "state/settings_image.h"

namespace qel {

inline constexpr int kHistoryScratchBytes = 800;
inline constexpr int kHistoryEntryHead = 2;  // F4h and the length byte

// The ring position `pos` stands for, wrapping at both ends.
constexpr int RingPos(int pos) {
  return ((pos % kHistoryRingBytes) + kHistoryRingBytes) % kHistoryRingBytes;
}
inline uint8_t RingByte(const SettingsImage& image, int pos) { return image.HistoryBuffer.Ring[RingPos(pos)]; }

// Whether a line can be kept in the ring: a character that the ring uses as an entry start or
// as the write marker would make the ring unreadable, so such a line runs but is not kept.
bool HistoryKeepsLine(const uint8_t* text, int characters);

// Appends a finished line (`length` counting its carriage return) behind the newest entry,
// over whatever older bytes are in the way; carriage returns at its end become blanks. Both
// positions then point at the new write marker. False (and nothing written) for a line the
// ring cannot keep.
bool AppendHistory(SettingsImage& image, const uint8_t* text, uint16_t length);

// Puts the ring's end marker, sentinel and size word in place.
void SealHistory(SettingsImage& image);

// The ring of a fresh program file: the write marker at the first byte, the placeholder entry
// "nul" behind it, zeros; the write position on the marker, the view position on the entry.
void PutFreshHistory(SettingsImage& image);

// Moves every entry to the ring's start, one behind the other from the oldest to the newest,
// and closes them with the write marker: fragments, cleared bytes and the old marker
// disappear. `scratch` is the work area.
void CompactHistory(SettingsImage& image, std::span<uint8_t, kHistoryScratchBytes> scratch);

// Moves HistoryViewPos to the entry start in front of it (backwards, from the ring's first
// byte on to its last) or behind it (forwards); false when the ring holds no entry start.
bool StepHistoryBack(SettingsImage& image);
bool StepHistoryForward(SettingsImage& image);

// Clears the fragment behind the write marker: from the byte after it, up to 81 bytes and
// until an entry start or the marker. Gives the number of bytes set to zero.
int ClearHistoryFragment(SettingsImage& image);

// The entries' texts, newest first, as stepping back from the write marker meets them; read
// only (no position moves). Empty while HistoryNotEmpty is clear.
std::vector<std::string> HistoryEntriesNewestFirst(const SettingsImage& image);

// Whether a stored ring keeps the ring's rules, so that every walk over it ends: the write
// marker exactly once and at HistoryWritePos, at least one entry, and every entry at most 80
// characters long without an entry start or the marker among them.
bool HistoryRingSound(const SettingsImage& image);

}  // namespace qel
