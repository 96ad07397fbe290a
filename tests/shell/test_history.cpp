// The history ring on its bytes alone: appends and compaction laid out byte for byte (wrap-around
// included), stepping between entries, the fragment behind the write marker, lines the ring
// cannot keep, and which stored rings the image loader may trust.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "persist/shipped_image.h"
#include "state/history.h"

namespace qel {
namespace {

// Lays out one stored entry: F4h, a byte holding the text's length, then the text, with no closing
// byte. A text of 62 characters therefore takes 64 bytes.
std::string Entry(const std::string& text) {
  return std::string("\xF4") + static_cast<char>(text.size()) + text;
}
// Builds the string by count, since a literal of zero bytes would end at its first one.
std::string Zeros(size_t n) { return std::string(n, '\0'); }
const std::string kMarker = "\xFD";
// A line of `n` characters, each the letter `k` places after "a".
std::string Text(int k, int n) { return std::string(static_cast<size_t>(n), static_cast<char>('a' + k)); }
// Successive lines differ in their letter, so an entry in the wrong place shows up in the
// comparison.
std::vector<std::string> Texts(int count, int n, int first = 0) {
  std::vector<std::string> lines;
  for (int k = first; k < first + count; ++k) lines.push_back(Text(k, n));
  return lines;
}

// The explicit length keeps the zero bytes in the copy. EndMarker and Guard lie outside the Ring
// array and are not part of the result.
std::string RingOf(const SettingsImage& image) {
  return std::string(reinterpret_cast<const char*>(image.HistoryBuffer.Ring), kHistoryRingBytes);
}

// AppendHistory takes the line with its closing return counted in the length, but the return is
// not stored: "echo one" goes in as 9 bytes and comes out as an entry of 2 + 8. A failed assertion
// here leaves this helper, not the test that called it.
void Append(SettingsImage& image, const std::string& line) {
  std::string with_return = line + "\r";
  ASSERT_TRUE(AppendHistory(image, reinterpret_cast<const uint8_t*>(with_return.data()),
                            static_cast<uint16_t>(with_return.size())));
}

// One row of the layout table: the lines appended to a shipped image, whether compaction follows,
// and the whole ring expected, with write_pos the offset of its marker.
struct RingCase {
  const char* name;
  std::vector<std::string> appends;
  bool compact;
  std::string ring;
  int write_pos;
};

std::vector<RingCase> RingCases() {
  std::vector<std::string> ten = Texts(10, 62), eleven = Texts(11, 62);
  std::vector<std::string> nine_and_long = Texts(9, 62);
  std::string long_line = Text(10, 70);
  // Nine entries take bytes 0 to 575, so this one has its F4h at 576, its length at 577 and 62
  // characters up to 639. The other 8 go to bytes 0 to 7 and the marker to 8. What is left of the
  // oldest entry from byte 9 on is its text from character 7, as that text began at byte 2.
  nine_and_long.push_back(long_line);
  std::string entries_1_to_9, entries_2_to_9, entries_1_to_8;
  for (int k = 1; k <= 9; ++k) entries_1_to_9 += Entry(Text(k, 62));
  for (int k = 2; k <= 9; ++k) entries_2_to_9 += Entry(Text(k, 62));
  for (int k = 1; k <= 8; ++k) entries_1_to_8 += Entry(Text(k, 62));
  // Nine entries of 64 bytes and one of 63: with the marker, exactly the ring's 640 bytes.
  std::vector<std::string> to_the_last_byte = Texts(9, 62);
  to_the_last_byte.push_back(Text(9, 61));
  const std::string full_ring = Entry(Text(0, 62)) + entries_1_to_8 + Entry(Text(9, 61)) + kMarker;
  // After ten 64-byte entries the write position wraps to 0 and the marker replaces the oldest
  // entry's F4h, leaving its length and text behind as a fragment. The eleventh entry fills bytes
  // 0 to 63 and puts the marker over the next entry's F4h at 64, so compaction finds nine whole
  // entries: 9 * 64 = 576, the new write position.
  return {
      {.name = "two lines into a fresh ring: the placeholder is gone",
       .appends = {"echo one", "dir /w"},
       .compact = false,
       .ring = Entry("echo one") + Entry("dir /w") + kMarker + Zeros(621),
       .write_pos = 18},
      {.name = "ten entries of 64 bytes fill the ring: the marker takes the first byte",
       .appends = ten,
       .compact = false,
       .ring = kMarker + std::string(1, 62) + Text(0, 62) + entries_1_to_9,
       .write_pos = 0},
      {.name = "an eleventh overwrites the oldest and leaves a fragment",
       .appends = eleven,
       .compact = false,
       .ring = Entry(Text(10, 62)) + kMarker + std::string(1, 62) + Text(1, 62) + entries_2_to_9,
       .write_pos = 64},
      {.name = "compaction after the wrap: oldest first, fragment and old marker gone",
       .appends = eleven,
       .compact = true,
       .ring = entries_2_to_9 + Entry(Text(10, 62)) + kMarker + Zeros(63),
       .write_pos = 576},
      {.name = "an entry runs over the ring's end and continues at its start",
       .appends = nine_and_long,
       .compact = false,
       .ring = long_line.substr(62) + kMarker + Text(0, 62).substr(7) + entries_1_to_8 + "\xF4" +
               std::string(1, 70) + long_line.substr(0, 62),
       .write_pos = 8},
      {.name = "entries that fill the ring to its last byte: the marker takes that byte",
       .appends = to_the_last_byte,
       .compact = false,
       .ring = full_ring,
       .write_pos = 639},
      {.name = "compaction keeps every entry of a ring filled to its last byte",
       .appends = to_the_last_byte,
       .compact = true,
       .ring = full_ring,
       .write_pos = 639},
      {.name = "compaction takes the entry that runs over the end whole",
       .appends = nine_and_long,
       .compact = true,
       .ring = entries_1_to_8 + Entry(long_line) + kMarker + Zeros(55),
       .write_pos = 584},
  };
}

TEST(HistoryRing, AppendsAndCompactionByteForByte) {
  // Left unset and shared by all cases, so a compaction that let old scratch contents through
  // would show in the ring.
  std::array<uint8_t, kHistoryScratchBytes> scratch;
  for (const RingCase& c : RingCases()) {
    // Checks the table itself first: a layout that does not add up to 640 bytes is a mistake in
    // the case, not in the ring code.
    ASSERT_EQ(c.ring.size(), static_cast<size_t>(kHistoryRingBytes)) << c.name;
    SettingsImage image = ShippedImage();
    for (const std::string& line : c.appends) Append(image, line);
    if (c.compact) CompactHistory(image, scratch);
    EXPECT_EQ(RingOf(image), c.ring) << c.name;
    EXPECT_EQ(image.HistoryState.HistoryWritePos.Get(), c.write_pos) << c.name;
    // An entry that wraps must not spill past the ring's last byte, and these two fields would
    // show it if it did.
    EXPECT_EQ(image.HistoryBuffer.EndMarker, kHistoryEndMarker) << c.name;
    EXPECT_EQ(image.HistoryBuffer.Guard, kHistoryGuard) << c.name;
    // Holds for the uncompacted cases too: a fragment behind the marker does not make a ring
    // unsound.
    EXPECT_TRUE(HistoryRingSound(image)) << c.name;
    // Compacting twice changes nothing more.
    SettingsImage again = image;
    CompactHistory(again, scratch);
    if (c.compact) {
      EXPECT_EQ(RingOf(again), c.ring) << c.name;
    }
  }
}

TEST(HistoryRing, LinesHoldingTheRingsOwnMarksAreNotKept) {
  SettingsImage image = ShippedImage();
  for (const char* line : {"echo x\xFD\r", "echo \xF4y\r"}) {
    // strlen includes the return, as AppendHistory expects.
    EXPECT_FALSE(AppendHistory(image, reinterpret_cast<const uint8_t*>(line), static_cast<uint16_t>(strlen(line))));
  }
  // A refused line leaves the ring byte for byte as shipped, its placeholder included.
  EXPECT_EQ(RingOf(image), RingOf(ShippedImage()));
  Append(image, "echo \xF7\xF0 fine");  // the end marker's and the guard's values are just characters
  EXPECT_TRUE(HistoryRingSound(image));
}

TEST(HistoryRing, SteppingFindsTheNeighbouringEntryRoundTheRing) {
  SettingsImage image = ShippedImage();
  Append(image, "echo one");  // at 0
  Append(image, "dir /w");    // at 10, the marker at 18
  // A reference into the image, so setting it moves the point the next step starts from.
  auto& view = image.HistoryState.HistoryViewPos;
  struct Step {
    int from;
    bool back;
    int to;
  };
  const Step steps[] = {
      {.from = 18, .back = true, .to = 10},  // from the marker to the newest
      {.from = 10, .back = true, .to = 0},
      {.from = 0, .back = true, .to = 10},  // in front of the first byte: on from the last
      {.from = 10, .back = false, .to = 0},  // behind the last byte: on from the first
      {.from = 0, .back = false, .to = 10},
  };
  // Each step sets its own start, so a wrong result does not carry over into the next.
  for (const Step& s : steps) {
    view.Set(static_cast<uint16_t>(s.from));
    ASSERT_TRUE(s.back ? StepHistoryBack(image) : StepHistoryForward(image));
    EXPECT_EQ(view.Get(), s.to) << s.from << (s.back ? " back" : " forward");
  }
  SettingsImage one = ShippedImage();
  Append(one, "echo one");
  one.HistoryState.HistoryViewPos.Set(0);
  ASSERT_TRUE(StepHistoryBack(one));
  EXPECT_EQ(one.HistoryState.HistoryViewPos.Get(), 0);  // the only entry is found again
  ASSERT_TRUE(StepHistoryForward(one));
  EXPECT_EQ(one.HistoryState.HistoryViewPos.Get(), 0);

  SettingsImage none = ShippedImage();
  // With this length byte zero the shipped ring offers no entry to step to, and both searches have
  // to end and report false.
  none.HistoryBuffer.Ring[1] = 0;
  EXPECT_FALSE(StepHistoryBack(none));
  EXPECT_FALSE(StepHistoryForward(none));
}

TEST(HistoryRing, TheFragmentBehindTheMarkerIsCleared) {
  SettingsImage image = ShippedImage();
  for (const std::string& line : Texts(11, 62)) Append(image, line);
  // The marker at 64 took the F4h of a 64-byte entry, which leaves bytes 65 to 127; the next F4h,
  // at 128, ends the clearing.
  EXPECT_EQ(ClearHistoryFragment(image), 63);  // the oldest entry's length byte and text
  EXPECT_EQ(RingOf(image), Entry(Text(10, 62)) + kMarker + Zeros(63) +
                               [] {
                                 std::string rest;
                                 // These entries start at byte 128 and must come through
                                 // untouched: 64 + 1 + 63 + 8 * 64 = 640.
                                 for (int k = 2; k <= 9; ++k) rest += Entry(Text(k, 62));
                                 return rest;
                               }());
  SettingsImage one = ShippedImage();
  Append(one, "echo one");
  // The limit is the most a fragment can hold, one length byte and 80 characters.
  EXPECT_EQ(ClearHistoryFragment(one), 81);  // zeros behind the marker: 81 bytes at most
  SettingsImage fresh = ShippedImage();
  EXPECT_EQ(ClearHistoryFragment(fresh), 0);  // an entry stands right behind the marker
}

TEST(HistoryRing, StoredRingsTheLoaderMustNotTrust) {
  struct Damage {
    const char* name;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*damage)(SettingsImage&);
  };
  // The ring is F4h 04h "date", the marker at 6.
  const Damage damages[] = {
      {"no write marker", [](SettingsImage& s) { s.HistoryBuffer.Ring[6] = 0; }},
      {"two write markers", [](SettingsImage& s) { s.HistoryBuffer.Ring[300] = kHistoryWriteMarker; }},
      {"marker elsewhere than the write position", [](SettingsImage& s) { s.HistoryState.HistoryWritePos.Set(5); }},
      {"a length past 80", [](SettingsImage& s) { s.HistoryBuffer.Ring[1] = 81; }},
      {"an entry that runs into the marker", [](SettingsImage& s) { s.HistoryBuffer.Ring[1] = 5; }},
      {"an entry start inside a text", [](SettingsImage& s) { s.HistoryBuffer.Ring[3] = kHistoryEntryStart; }},
      {"no entry at all", [](SettingsImage& s) { s.HistoryBuffer.Ring[0] = 0; }},
      {"an entry start before the end whose length runs round into the marker",
       [](SettingsImage& s) {
         // The length is read from byte 0, round the end, and its 10 characters would cover bytes
         // 1 to 10, across the marker at 6.
         s.HistoryBuffer.Ring[kHistoryRingBytes - 1] = kHistoryEntryStart;
         s.HistoryBuffer.Ring[0] = 10;
       }},
  };
  SettingsImage sound = ShippedImage();
  EXPECT_TRUE(HistoryRingSound(sound));
  Append(sound, "date");
  // The undamaged ring has to pass first, or the refusals below would prove nothing about the
  // damage.
  ASSERT_TRUE(HistoryRingSound(sound));
  for (const Damage& d : damages) {
    // A new copy for each case, so that one damage cannot hide behind another.
    SettingsImage s = sound;
    d.damage(s);
    EXPECT_FALSE(HistoryRingSound(s)) << d.name;
  }
}

}  // namespace
}  // namespace qel
