// Finds the plain text in a terminal's input: runs of printable ASCII that the terminal writes
// as they stand, one cell each from the cursor on. The console writes those straight into
// video memory, which is much faster than the emulator's way, and lets the emulator do all the
// rest.
//
// The input is parsed by libvterm's own parser (on a terminal of its own, without a state
// layer), so text is found exactly where the emulator will find it: never inside an escape
// sequence or a control string. The scanner also follows the few modes under which ASCII is
// not written as it stands (another character set in GL or a single shift, insert mode,
// left and right margins, double-width lines, protected characters) and reports no runs while
// one is on.
#pragma once
#include <array>
#include <cstddef>

struct VTerm;

namespace qel {

class PlainTextSink {
 public:
  virtual ~PlainTextSink() = default;
  // `text` points into the bytes being scanned.
  virtual void OnPlainText(const char* text, size_t n) = 0;
};

class PlainTextScanner {
 public:
  PlainTextScanner();
  ~PlainTextScanner();
  PlainTextScanner(const PlainTextScanner&) = delete;
  PlainTextScanner& operator=(const PlainTextScanner&) = delete;

  // Parses the next bytes of the input (sequences may be split anywhere between calls).
  void Scan(const char* bytes, size_t n, PlainTextSink& sink);
  // Parses bytes the terminal gets besides the input (the console's own cursor placement), so
  // that scanner and terminal stay in step even when they cut into an unfinished sequence.
  void Follow(const char* bytes, size_t n);
  // The modes of a terminal just reset.
  void Reset();

 private:
  static int OnText(const char* bytes, size_t len, void* user);
  static int OnControl(unsigned char control, void* user);
  static int OnEscape(const char* bytes, size_t len, void* user);
  static int OnCsi(const char* leader, const long args[], int argcount, const char* intermed,
                   char command, void* user);
  static int OnString(const char* command, size_t len, void* user);
  bool PlainMode() const;

  VTerm* parser_ = nullptr;
  PlainTextSink* sink_ = nullptr;
  std::array<bool, 4> ascii_set_{};  // G0..G3 hold ASCII
  int gl_set_ = 0;
  bool single_shift_ = false;  // the next character comes from G2 or G3
  bool insert_ = false;
  bool side_margins_ = false;
  bool line_attributes_ = false;  // double-width or double-height lines were asked for
  bool protecting_ = false;       // characters are written protected from selective erase
};

}  // namespace qel
