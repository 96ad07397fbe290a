/*
 * Finds the runs of printable ASCII in a terminal's output that would appear as plain characters.
 * The vterm parser splits the bytes and calls back for each piece; controls, escapes and CSI
 * sequences update the mode flags, and text is passed to the sink only while those flags allow it.
 * Parser and flags carry over from call to call, so output must be fed in order, through Scan or
 * Follow.
 */
#include "platform/plain_text_scanner.h"

#include "platform/byte_runs.h"

#include <vterm.h>

#include <cstring>
#include <new>

namespace qel {
namespace {

constexpr unsigned char kShiftOut = 0x0E, kShiftIn = 0x0F;
constexpr long kInsertMode = 4;           // ANSI mode IRM
constexpr long kSideMarginsMode = 69;     // DEC private mode DECLRMM
constexpr long kProtected = 1;            // DECSCA: the characters that follow are protected
constexpr char kAsciiSet = 'B';
constexpr const char* kDesignate94 = "()*+";  // ESC ( F ... ESC + F: G0..G3
constexpr const char* kDesignate96 = "-./";   // ESC - F ... ESC / F: G1..G3

bool IsAscii(unsigned char c) { return c < 0x80; }

}  // namespace

PlainTextScanner::PlainTextScanner() {
  parser_ = vterm_new(25, 80);
  if (parser_ == nullptr) throw std::bad_alloc();
  vterm_set_utf8(parser_, 1);
  // The table is static because the parser keeps the pointer, not a copy.
  static constexpr VTermParserCallbacks kCallbacks = {
      .text = OnText,
      .control = OnControl,
      .escape = OnEscape,
      .csi = OnCsi,
      .osc = OnString,
      .dcs = OnString,
      .resize = nullptr,
  };
  vterm_parser_set_callbacks(parser_, &kCallbacks, this);
  Reset();
}

PlainTextScanner::~PlainTextScanner() { vterm_free(parser_); }

// Only the flags go back to their starting values. The parser is left alone, since ESC c brings us
// here from inside one of its callbacks.
void PlainTextScanner::Reset() {
  ascii_set_.fill(true);
  gl_set_ = 0;
  single_shift_ = false;
  insert_ = false;
  side_margins_ = false;
  line_attributes_ = false;
  protecting_ = false;
}

void PlainTextScanner::Scan(const char* bytes, size_t n, PlainTextSink& sink) {
  // The sink is held for this call only; with none set, as in Follow, the callbacks still track
  // modes but report nothing.
  sink_ = &sink;
  vterm_input_write(parser_, bytes, n);
  sink_ = nullptr;
}

void PlainTextScanner::Follow(const char* bytes, size_t n) { vterm_input_write(parser_, bytes, n); }

bool PlainTextScanner::PlainMode() const {
  return ascii_set_[gl_set_] && !single_shift_ && !insert_ && !side_margins_ && !line_attributes_ && !protecting_;
}

// The parser hands over the rest of the input; the text ends at the first control byte (or
// DEL). It is runs of printable ASCII between characters from 80h up.
int PlainTextScanner::OnText(const char* bytes, size_t len, void* user) {
  auto& s = *static_cast<PlainTextScanner*>(user);
  // One check covers the whole piece, as modes change only in the other callbacks.
  PlainTextSink* sink = s.sink_ != nullptr && s.PlainMode() ? s.sink_ : nullptr;
  size_t end = 0;
  while (end < len) {
    // For "ab", a two-byte UTF-8 character, "c" and a line feed, the sink gets "ab" and then "c".
    // The bytes from 80h up are consumed unreported, and 5 is returned, leaving the line feed to
    // the parser.
    size_t run = end + byte_runs::PrintableAsciiRun(bytes + end, len - end);
    if (run > end && sink != nullptr) sink->OnPlainText(bytes + end, run - end);
    size_t after = run;
    while (after < len && !IsAscii(static_cast<unsigned char>(bytes[after]))) ++after;
    if (after == end) break;  // a control byte or DEL
    end = after;
  }
  // A single shift covers one character, but the whole piece it opens has been withheld from the
  // sink.
  if (end > 0) s.single_shift_ = false;
  return static_cast<int>(end);
}

int PlainTextScanner::OnControl(unsigned char control, void* user) {
  auto& s = *static_cast<PlainTextScanner*>(user);
  if (control == kShiftOut) s.gl_set_ = 1;
  if (control == kShiftIn) s.gl_set_ = 0;
  return 1;
}

int PlainTextScanner::OnEscape(const char* bytes, size_t len, void* user) {
  auto& s = *static_cast<PlainTextScanner*>(user);
  if (len == 0) return 1;
  char first = bytes[0];
  if (len >= 2 && std::strchr(kDesignate94, first)) {
    // The position in the string is the set's number, so ')' gives G1. A longer designation names
    // some other set, even if it ends in 'B'.
    s.ascii_set_[std::strchr(kDesignate94, first) - kDesignate94] = len == 2 && bytes[1] == kAsciiSet;
  } else if (len >= 2 && std::strchr(kDesignate96, first)) {
    // The 96-character sets start at G1, hence the added 1, and none of them is ASCII.
    s.ascii_set_[1 + (std::strchr(kDesignate96, first) - kDesignate96)] = false;
  } else if (len == 2 && first == '#' && (bytes[1] == '3' || bytes[1] == '4' || bytes[1] == '6')) {
    // Only Reset clears this: a line set back to normal says nothing about others that may still
    // be doubled.
    s.line_attributes_ = true;
  } else if (len == 1) {
    switch (first) {
      case 'c': s.Reset(); break;              // full reset
      case 'n': s.gl_set_ = 2; break;          // LS2
      case 'o': s.gl_set_ = 3; break;          // LS3
      case 'N':                                // SS2
      case 'O': s.single_shift_ = true; break; // SS3
      default: break;
    }
  }
  return 1;
}

int PlainTextScanner::OnCsi(const char* leader, const long args[], int argcount, const char* intermed,
                            char command, void* user) {
  auto& s = *static_cast<PlainTextScanner*>(user);
  bool leaderless = !leader || !*leader;
  if (leaderless && intermed && std::strcmp(intermed, "\"") == 0 && command == 'q') {  // DECSCA
    // CSI_ARG strips the parser's flag bit from the number. A missing argument is not 1 and so
    // ends protection.
    s.protecting_ = argcount > 0 && CSI_ARG(args[0]) == kProtected;
    return 1;
  }
  if ((command != 'h' && command != 'l') || (intermed && *intermed)) return 1;
  bool set = command == 'h';
  bool dec_private = leader && std::strcmp(leader, "?") == 0;
  bool ansi = !leader || !*leader;
  // One sequence may set several modes. The leader decides their meaning: 4 is insert mode only
  // without the '?'.
  for (int i = 0; i < argcount; ++i) {
    long mode = CSI_ARG(args[i]);
    if (ansi && mode == kInsertMode) s.insert_ = set;
    if (dec_private && mode == kSideMarginsMode) s.side_margins_ = set;
  }
  return 1;
}

// OSC and DCS strings print nothing and change none of the tracked modes, so they are just marked
// as handled.
int PlainTextScanner::OnString(const char*, size_t, void*) { return 1; }

}  // namespace qel
