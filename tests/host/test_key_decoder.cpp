#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qel {

void PrintTo(const KeyInput& k, std::ostream* os) {
  static const char* const kKinds[] = {"stroke", "press", "release", "char"};
  *os << kKinds[static_cast<int>(k.kind)] << std::hex << " scan=" << int{k.scan}
      << (k.extended ? " ext" : "") << " mods=" << int{k.mods} << " ch=" << int{k.ch}
      << (k.text_size ? " text=" + std::string(k.Text()) : "");
}

namespace {

using Kind = KeyInput::Kind;
constexpr uint8_t kShift = kModLeftShift, kAlt = kModAlt, kCtrl = kModCtrl;

KeyInput Stroke(uint8_t scan, uint8_t mods = 0) {
  return {.kind = Kind::kStroke, .scan = scan, .mods = mods};
}
KeyInput GreyStroke(uint8_t scan, uint8_t mods = 0) {
  return {.kind = Kind::kStroke, .scan = scan, .extended = true, .mods = mods};
}
KeyInput Press(uint8_t scan, bool extended = false) {
  return {.kind = Kind::kPress, .scan = scan, .extended = extended};
}
KeyInput Release(uint8_t scan, bool extended = false) {
  return {.kind = Kind::kRelease, .scan = scan, .extended = extended};
}
KeyInput Char(uint8_t ch) { return {.kind = Kind::kChar, .ch = ch}; }
// A character the PC lacks: its nearest glyph, and the exact UTF-8 beside it.
KeyInput Exact(uint8_t nearest, std::string_view utf8) {
  KeyInput k{.kind = Kind::kChar, .ch = nearest, .text_size = static_cast<uint8_t>(utf8.size())};
  std::copy(utf8.begin(), utf8.end(), k.text.begin());
  return k;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyInput> keys;
  bool flush = false;  // the host's ESC timeout runs out after the bytes
  bool kitty = false;  // the kitty flags are pushed
};

std::vector<KeyInput> Decode(const Case& c, size_t split) {
  KeyDecoder decoder;
  decoder.SetKittyActive(c.kitty);
  std::vector<KeyInput> out;
  auto data = reinterpret_cast<const uint8_t*>(c.bytes.data());
  decoder.Feed(data, split, out);
  decoder.Feed(data + split, c.bytes.size() - split, out);
  if (c.flush) decoder.FlushEscape(out);
  EXPECT_FALSE(c.flush && decoder.EscapePending());
  return out;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Printable characters: the US key, with Shift when the character needs it.
      {"letter", "a", {Stroke(0x1E)}},
      {"capital", "A", {Stroke(0x1E, kShift)}},
      {"shifted digit", "!", {Stroke(0x02, kShift)}},
      {"punctuation", "-=[];'`\\,./",
       {Stroke(0x0C), Stroke(0x0D), Stroke(0x1A), Stroke(0x1B), Stroke(0x27), Stroke(0x28),
        Stroke(0x29), Stroke(0x2B), Stroke(0x33), Stroke(0x34), Stroke(0x35)}},
      {"space and tilde", " ~", {Stroke(0x39), Stroke(0x29, kShift)}},
      // Control bytes.
      {"enter tab backspace ctrl-h", "\r\t\x7f\b",
       {Stroke(0x1C), Stroke(0x0F), Stroke(0x0E), Stroke(0x23, kCtrl)}},
      {"ctrl letters", std::string("\x01\x03\x1a\x00", 4),
       {Stroke(0x1E, kCtrl), Stroke(0x2E, kCtrl), Stroke(0x2C, kCtrl), Stroke(0x03, kCtrl)}},
      {"ctrl punctuation", "\x1c\x1d\x1f",
       {Stroke(0x2B, kCtrl), Stroke(0x1B, kCtrl), Stroke(0x0C, kCtrl)}},
      // Cursor and editing keys are the grey ones.
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D",
       {GreyStroke(0x48), GreyStroke(0x50), GreyStroke(0x4D), GreyStroke(0x4B)}},
      {"home end", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH",
       {GreyStroke(0x47), GreyStroke(0x4F), GreyStroke(0x47), GreyStroke(0x4F),
        GreyStroke(0x47)}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {GreyStroke(0x52), GreyStroke(0x53), GreyStroke(0x49), GreyStroke(0x51)}},
      {"modified arrows", "\x1b[1;2A\x1b[1;5D\x1b[1;3C\x1b[1;8B",
       {GreyStroke(0x48, kShift), GreyStroke(0x4B, kCtrl), GreyStroke(0x4D, kAlt),
        GreyStroke(0x50, kShift | kAlt | kCtrl)}},
      {"modified editing keys", "\x1b[3;3~\x1b[6;5~\x1b[2;6~",
       {GreyStroke(0x53, kAlt), GreyStroke(0x51, kCtrl), GreyStroke(0x52, kCtrl | kShift)}},
      // Function keys in their SS3, CSI letter and CSI number forms.
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {Stroke(0x3B), Stroke(0x3C), Stroke(0x3D), Stroke(0x3E)}},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {Stroke(0x3F), Stroke(0x40), Stroke(0x41), Stroke(0x42), Stroke(0x43), Stroke(0x44),
        Stroke(0x57), Stroke(0x58)}},
      {"modified F keys", "\x1b[1;2P\x1b[15;5~\x1b[23;3~\x1b[21;7~\x1b[11;4~",
       {Stroke(0x3B, kShift), Stroke(0x3F, kCtrl), Stroke(0x57, kAlt),
        Stroke(0x44, kCtrl | kAlt), Stroke(0x3B, kShift | kAlt)}},
      {"SS3 with modifier", "\x1bO5P\x1bO1;2Q", {Stroke(0x3B, kCtrl), Stroke(0x3C, kShift)}},
      {"linux console F keys", "\x1b[[A\x1b[[E", {Stroke(0x3B), Stroke(0x3F)}},
      {"back tab", "\x1b[Z", {Stroke(0x0F, kShift)}},
      // The application keypad: grey + and - are not the main keyboard's.
      {"keypad operators", "\x1bOk\x1bOm\x1bOj\x1bOo",
       {Stroke(0x4E), Stroke(0x4A), Stroke(0x37), GreyStroke(0x35)}},
      {"keypad enter", "\x1bOM", {GreyStroke(0x1C)}},
      {"keypad digits", "\x1bOp\x1bOw\x1bOy\x1bOn",
       {Stroke(0x52), Stroke(0x47), Stroke(0x49), Stroke(0x53)}},
      // ESC before a key is Alt; ESC alone is Esc.
      {"alt letter", "\x1b" "a", {Stroke(0x1E, kAlt)}},
      {"alt minus", "\x1b-", {Stroke(0x0C, kAlt)}},
      {"alt shift letter", "\x1bX", {Stroke(0x2D, kAlt | kShift)}},
      {"alt enter", "\x1b\r", {Stroke(0x1C, kAlt)}},
      {"alt arrow", "\x1b\x1b[A", {GreyStroke(0x48, kAlt)}},
      {"alt modified F key", "\x1b\x1b[15;5~", {Stroke(0x3F, kAlt | kCtrl)}},
      {"lone esc", "\x1b", {Stroke(0x01)}, true},
      {"two escs", "\x1b\x1b", {Stroke(0x01), Stroke(0x01)}, true},
      {"esc then alt key", "\x1b\x1bq", {Stroke(0x01), Stroke(0x10, kAlt)}},
      {"alt bracket", "\x1b[", {Stroke(0x1A, kAlt)}, true},
      {"alt O", "\x1bO", {Stroke(0x18, kAlt | kShift)}, true},
      {"unfinished sequence", "\x1b[1;5", {}, true},
      // UTF-8: characters of code page 437 arrive as themselves.
      {"accented", "\xc3\xa9\xc3\xb1\xc2\xa3", {Char(0x82), Char(0xA4), Char(0x9C)}},
      {"box drawing", "\xe2\x94\x80", {Char(0xC4)}},
      // Characters the PC lacks: the nearest glyph (or "?"), the exact UTF-8 beside it.
      {"no glyph", "a\xe2\x82\xac\xe4\xb8\xad" "b",
       {Stroke(0x1E), Exact('E', "\xe2\x82\xac"), Exact('?', "\xe4\xb8\xad"), Stroke(0x30)}},
      {"polish", "\xc5\x81\xc3\xb3" "d\xc5\xba",
       {Exact('L', "\xc5\x81"), Char(0xA2), Stroke(0x20), Exact('z', "\xc5\xba")}},
      {"dash and quotes", "\xe2\x80\x94\xe2\x80\x9c\xe2\x80\x9d",
       {Exact('-', "\xe2\x80\x94"), Exact('"', "\xe2\x80\x9c"), Exact('"', "\xe2\x80\x9d")}},
      {"emoji", "\xf0\x9f\x99\x82", {Exact('?', "\xf0\x9f\x99\x82")}},
      {"broken utf-8", "\xc3(\xff\xc0\x80\xed\xa0\x80z",
       {Stroke(0x0A, kShift), Stroke(0x2C)}},
      {"esc then character", "\x1b\xc3\xa9", {Stroke(0x01), Char(0x82)}},
      // Unknown and malformed sequences vanish without taking later keys along.
      {"unknown number", "\x1b[99~x", {Stroke(0x2D)}},
      {"unknown final", "\x1b[1;5Xb", {Stroke(0x30)}},
      {"broken by control", "\x1b[12\x03", {Stroke(0x2E, kCtrl)}},
      {"overlong", "\x1b[" + std::string(200, '1') + "Az", {Stroke(0x2C)}},
      {"terminal replies", "\x1b[?1;2c\x1b[?15u\x1b[>1;2u\x1b[1;2$yq", {Stroke(0x10)}},
      // Modified keys in the CSI u and xterm modifyOtherKeys forms.
      {"csi u ctrl", "\x1b[97;5u\x1b[13;3u", {Stroke(0x1E, kCtrl), Stroke(0x1C, kAlt)}},
      {"modify other keys", "\x1b[27;5;97~", {Stroke(0x1E, kCtrl)}},
      // The kitty protocol: presses and releases with real scan codes.
      {"kitty modifiers", "\x1b[57441u\x1b[57441;2:3u\x1b[57447u\x1b[57442;5u\x1b[57443;3u",
       {Press(0x2A), Release(0x2A), Press(0x36), Press(0x1D), Press(0x38)}, false, true},
      {"kitty right ctrl alt", "\x1b[57448u\x1b[57449;3:3u",
       {Press(0x1D, true), Release(0x38, true)}, false, true},
      {"kitty letter", "\x1b[97;2u\x1b[97;2:2u\x1b[97;2:3u",
       {Press(0x1E), Press(0x1E), Release(0x1E)}, false, true},
      {"kitty same text", "\x1b[97:65;2;65u", {Press(0x1E)}, false, true},
      {"kitty arrows", "\x1b[A\x1b[1;1:3A\x1b[5;5~\x1b[5;5:3~",
       {Press(0x48, true), Release(0x48, true), Press(0x49, true), Release(0x49, true)},
       false, true},
      {"kitty keys", "\x1b[27u\x1b[13u\x1b[9;1:3u\x1b[127u\x1b[15~\x1b[P",
       {Press(0x01), Press(0x1C), Release(0x0F), Press(0x0E), Press(0x3F), Press(0x3B)},
       false, true},
      {"kitty keypad", "\x1b[57413u\x1b[57412u\x1b[57414u\x1b[57410u\x1b[57399u\x1b[57409u",
       {Press(0x4E), Press(0x4A), Press(0x1C, true), Press(0x35, true), Press(0x52),
        Press(0x53)},
       false, true},
      // With Num Lock off the number pad's cursor keys act as the grey ones; the host's Num
      // Lock is not passed on, so the BIOS, whose Num Lock stays on, gives digits for the rest.
      {"kitty keypad cursor keys", "\x1b[57417u\x1b[57423u\x1b[57426;1:3u",
       {Press(0x4B, true), Press(0x47, true), Release(0x53, true)}, false, true},
      {"kitty locks", "\x1b[57358u\x1b[57360u\x1b[57359u", {Press(0x3A), Press(0x46)}, false,
       true},
      {"kitty ctrl break", "\x1b[57362;5u\x1b[57362u", {Press(0x46, true)}, false, true},
      {"kitty keys without a PC key", "\x1b[57376u\x1b[57444u\x1b[57428u", {}, false, true},
      // A layout that types other characters than the US one: the text counts.
      {"kitty layout text", "\x1b[55;2;47u\x1b[55;2:3u\x1b[113;;64u\x1b[113;1:3u",
       {Char('/'), Char('@')}, false, true},
      {"kitty national letter", "\x1b[246;;246u\x1b[246;1:3u", {Char(0x94)}, false, true},
      {"kitty pasted text", "ab", {Stroke(0x1E), Stroke(0x30)}, false, true},
  };
  return cases;
}

TEST(KeyDecoder, DecodesTheTableWhereverTheInputIsSplit) {
  for (const Case& c : Cases()) {
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      EXPECT_EQ(Decode(c, split), c.keys) << c.name << ", split at " << split;
    }
  }
}

TEST(KeyDecoder, EscTimeoutSeparatesEscFromTheNextKey) {
  KeyDecoder decoder;
  std::vector<KeyInput> out;
  decoder.Feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, out);
  EXPECT_TRUE(decoder.EscapePending());
  EXPECT_TRUE(out.empty());
  decoder.FlushEscape(out);
  EXPECT_FALSE(decoder.EscapePending());
  decoder.Feed(reinterpret_cast<const uint8_t*>("a"), 1, out);
  EXPECT_EQ(out, (std::vector<KeyInput>{Stroke(0x01), Stroke(0x1E)}));
}

// Keys between the bracketed-paste marks are marked pasted, split anywhere; the marks
// themselves give no key, and the keys after the end mark are typed ones again.
TEST(KeyDecoder, MarksTheKeysOfABracketedPaste) {
  const std::string bytes = "x\x1b[200~a\tB\r\x1b[201~y";
  const std::vector<bool> pasted = {false, true, true, true, true, false};
  for (size_t split = 0; split <= bytes.size(); ++split) {
    KeyDecoder decoder;
    std::vector<KeyInput> out;
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), split, out);
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + split, bytes.size() - split, out);
    ASSERT_EQ(out.size(), pasted.size()) << "split at " << split;
    for (size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k].origin == KeyOrigin::kPasted, pasted[k]) << "key " << k << ", split at " << split;
    EXPECT_EQ(out[2].scan, 0x0F);  // the pasted tab is the Tab key
    EXPECT_FALSE(decoder.Pasting());
  }
}

// The kitty answer counts only between the program's own query and the device attributes
// that follow it: the same bytes pasted before the query, or after the answers, change
// nothing, and q, Home and End stay the keys they are.
TEST(KeyDecoder, TakesTheKittyAnswerOnlyInReplyToItsQuery) {
  auto feed = [](KeyDecoder& decoder, std::string_view bytes, std::vector<KeyInput>& out) {
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  };
  struct Case {
    std::string_view name;
    bool query;             // the session asks before the bytes come
    std::string_view bytes;
    bool supported;
  };
  const Case cases[] = {
      {"pasted, no query", false, "\x1b[?1u\x1b[?62c", false},
      {"the answer", true, "\x1b[?1u\x1b[?62c", true},
      {"no kitty: device attributes alone", true, "\x1b[?62c\x1b[?1u", false},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    std::vector<KeyInput> out;
    if (c.query) decoder.AwaitQueryAnswers();
    feed(decoder, c.bytes, out);
    EXPECT_EQ(decoder.KittySupported(), c.supported) << c.name;
    EXPECT_FALSE(decoder.KittyActive()) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
    feed(decoder, "q\x1b[H\x1b[F", out);
    ASSERT_EQ(out.size(), 3u) << c.name;
    EXPECT_EQ(out[0], Stroke(0x10));
    EXPECT_EQ(out[1].scan, 0x47);
    EXPECT_EQ(out[2].scan, 0x4F);
  }
}

// A cursor answer that came too late is dropped once, before the device attributes only;
// Shift-F3 and Ctrl-F3 (CSI 1 ; mods R) stay keys at any other time.
TEST(KeyDecoder, DropsOneLateCursorAnswer) {
  auto feed = [](KeyDecoder& decoder, std::string_view bytes, std::vector<KeyInput>& out) {
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  };
  struct Case {
    std::string_view name;
    bool late;  // the cursor query went unanswered in its time
    std::string_view bytes;
    size_t keys;
  };
  const Case cases[] = {
      {"a late answer, then Ctrl-F3", true, "\x1b[12;5R\x1b[1;5R", 1},
      {"no late answer awaited", false, "\x1b[12;5R\x1b[1;5R", 2},
      {"after the device attributes", true, "\x1b[?62c\x1b[1;5R", 1},
      // The cursor style answer that goes before it, late as well: no Alt-P, no keys of it.
      {"a late style answer", true, "\x1bP1$r2 q\x1b\\\x1b[12;5R\x1b[1;5R", 1},
      {"Alt-Shift-P when no answer is awaited", false, "\x1bP\x1b[1;5R", 2},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    std::vector<KeyInput> out;
    decoder.AwaitQueryAnswers();
    if (c.late) decoder.AwaitLateCursorAnswer();
    feed(decoder, c.bytes, out);
    ASSERT_EQ(out.size(), c.keys) << c.name;
    EXPECT_EQ(out.back().scan, 0x3D) << c.name;  // F3
  }
}

TEST(KeyDecoder, ReportsTheTerminalsAnswers) {
  KeyDecoder decoder;
  std::vector<KeyInput> out;
  decoder.AwaitQueryAnswers();
  std::string answer = "\x1b[?27u";
  decoder.Feed(reinterpret_cast<const uint8_t*>(answer.data()), answer.size(), out);
  EXPECT_TRUE(decoder.KittySupported());
  EXPECT_EQ(decoder.KittyFlags(), 27u);
  EXPECT_FALSE(decoder.DeviceAttributesSeen());
  answer = "\x1b[?62;22c";
  decoder.Feed(reinterpret_cast<const uint8_t*>(answer.data()), answer.size(), out);
  EXPECT_TRUE(decoder.DeviceAttributesSeen());
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace qel
