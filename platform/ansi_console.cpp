// The console device with the ANSI driver loaded: a terminal emulator (libvterm's state layer,
// with callbacks of our own and never its screen layer) that writes glyphs straight into video
// memory in its pen colours, and scrolls by moving video memory.
//
// The BIOS cursor is the one cursor: every write starts from it and leaves it where the text
// ends. Colours left at the terminal's defaults take the command-screen colour, which the
// program sets with its own colour sequences (initially the attribute under the cursor), so an
// SGR 0 from the program or from a child gives that colour back.
//
// The program writes code page 437, a child UTF-8; the emulator works in UTF-8 and its glyphs
// are mapped back to code page 437 (the nearest glyph, "?" when there is none). A wrap left
// pending at the right margin survives between writes as long as nobody moves the cursor.
//
// The pen becomes a PC attribute that keeps what the program meant visible (PcAttributeOf in
// pc_colours.h); the program's own colours are never changed for readability.
//
// Cursor visibility (DECTCEM) hides and shows the BIOS cursor through its shape; characters
// written protected (DECSCA) survive a selective erase.
//
// A child on its alternate screen in a window larger than 80 x 25 has the whole window: the
// emulator takes the window's size and writes into a picture of that size kept outside video
// memory (FullWindow), whose top-left 80 x 25 cells are copied into video memory after each
// write. What a program draws there meanwhile (a pop-up, an alarm) shows over the child's
// picture, and what it puts back gives the picture back. The child's terminal follows
// (TakeChildSize); leaving the alternate screen gives the 80 x 25 screen back as it was.
//
// What the PC's attribute cannot hold of a child's text (underline on a colour adapter,
// italic) marks its cells in the plane of extras beside the page (cell_extras.h), for the
// terminal to show; the program's own output clears the marks where it lands.
//
// Plain text (plain_text_scanner.h) is written by the console itself up to the column before
// the right margin, and the emulator's cursor moved on over it; the emulator sees everything
// else, the last character of each run included, so wrapping stays its business.
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/bios_data_area.h"
#include "platform/cell_extras.h"
#include "platform/console_device.h"
#include "platform/cp437_text.h"
#include "platform/machine.h"
#include "platform/pc_colours.h"
#include "platform/plain_text_scanner.h"
#include "platform/speaker.h"
#include "platform/terminal_input_guard.h"
#include "platform/terminal_keys.h"
#include "platform/text_page.h"
#include "platform/video_adapter.h"

namespace qel {
namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kNoGlyph = '?';
constexpr Attribute kFallbackAttribute = 0x07;
constexpr uint8_t kIntensity = kBrightColour;
constexpr uint16_t kCursorHiddenBit = 0x2000;  // in the cursor shape: start line bit 5
constexpr uint8_t kUnprotected = 0, kProtected = 1;
constexpr std::string_view kCancel = "\x18";               // ends any sequence or control string
constexpr std::string_view kDefaultPen = "\x1b[0m";
constexpr size_t kMaxReplyBytes = 4096;  // answers a child leaves unread are dropped beyond this
constexpr size_t kMinPlainRun = 8;        // shorter runs cost more to skip than to hand over
// The largest window a full-screen child is given; a larger one shows it in its top-left part.
constexpr int kMaxWindowCols = 1000, kMaxWindowRows = 1000;
// libvterm names itself in its secondary device attributes, and children that know it take
// that for a terminal of 256 colours; the console shows sixteen, so it answers as a plain
// VT220 instead.
constexpr std::string_view kEmulatorIdentity = ">0;100;0c";
constexpr std::string_view kConsoleIdentity = "\x1b[>1;10;0c";
// The colour queries (OSC 10 foreground, OSC 11 background) are answered with the default
// colours as the screen shows them, so a child that picks its colours by the background's
// lightness (vim's 'background') picks them for the blue command screen.
constexpr std::string_view kForegroundQuery = "10;?", kBackgroundQuery = "11;?";
constexpr std::string_view kStringTerminator = "\x1b\\";

uint8_t PcColourOf(const VTermColor& c) {
  if (VTERM_COLOR_IS_INDEXED(&c)) return PcColourOfIndexed(c.indexed.idx);
  return NearestPcColour(c.rgb.red, c.rgb.green, c.rgb.blue);
}

uint8_t GlyphCode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
  int code = c >= 0x7F ? NearestCp437(c) : -1;
  return code < 0 ? kNoGlyph : static_cast<uint8_t>(code);
}

bool IsPositioned(const VTermPos& a, const VTermPos& b) { return a.row == b.row && a.col == b.col; }

class AnsiConsole final : public ConsoleDevice, private PlainTextSink {
 public:
  explicit AnsiConsole(Machine& m);
  ~AnsiConsole() override { vterm_free(vt_); }

  void Write(const uint8_t* data, size_t n) override {
    const char* bytes = reinterpret_cast<const char*>(data);
    if (std::any_of(data, data + n, [](uint8_t b) { return b >= 0x80; })) {
      scratch_ = Cp437ToUtf8({bytes, n});
      bytes = scratch_.data();
      n = scratch_.size();
    }
    Feed(bytes, n, true);
  }
  // A child starts with the default pen, not with the one the program's colour sequences
  // left (the same colours, which the child's bold or dim must change).
  void WriteChild(const uint8_t* data, size_t n) override {
    if (!child_started_) {
      child_started_ = true;
      Send(kDefaultPen);
    }
    Feed(reinterpret_cast<const char*>(data), n, false);
  }
  size_t TakeReplies(uint8_t* out, size_t n) override {
    n = std::min(n, replies_.size());
    std::memcpy(out, replies_.data(), n);
    replies_.erase(0, n);
    return n;
  }
  void EndChild() override;
  const FullWindowPicture* FullWindow() const override { return full_.empty() ? nullptr : &picture_; }
  bool TakeChildSize(CellSize* size) override {
    if (!main_screen_.empty()) FitWindow();
    if (size_ == child_size_) return false;
    child_size_ = size_;
    *size = size_;
    return true;
  }
  size_t EncodeKey(uint16_t key_word, uint8_t shift_flags, uint8_t* out, size_t n) override {
    key_bytes_.clear();
    sink_ = &key_bytes_;
    SendKeyToTerminal(vt_, KeyWord(key_word), shift_flags, guard_.ApplicationKeypad());
    sink_ = nullptr;
    n = std::min(n, key_bytes_.size());
    std::memcpy(out, key_bytes_.data(), n);
    return n;
  }

 private:
  void Feed(const char* bytes, size_t n, bool from_program);
  void OnPlainText(const char* text, size_t n) override;
  void StartAtBiosCursor();
  void LeaveBiosCursor();
  void PlaceTerminalCursor(VTermPos target);
  void Send(std::string_view bytes);
  void Input(const char* bytes, size_t n) { vterm_input_write(vt_, bytes, n); }

  Attribute PenAttribute() const;
  uint8_t PenExtras() const { return from_program_ ? 0 : pen_extras_; }
  void SetPen(VTermAttr attr, const VTermValue& v);
  void AdoptProgramColours();
  void Settle() {
    if (adopt_fg_ || adopt_bg_) AdoptProgramColours();
  }

  // While a write scrolls the whole main screen line by line (a flood of output), the rows of
  // video memory turn as a ring instead of moving: the screen's top row is `top_row_`, and
  // the rows are put straight again before anything else looks at video memory, at the end
  // of the write at the latest.
  uint8_t* CellAt(int row, int col) {
    int stored = row + top_row_ < kScreenRows || top_row_ == 0 ? row + top_row_ : row + top_row_ - kScreenRows;
    return page_ + CellOffset(stored, col, size_.cols);
  }
  bool ScrollAsRing(const VTermRect& rect, int downward, int rightward);
  void StraightenRows();
  void PutGlyph(const VTermGlyphInfo& info, VTermPos pos);
  void SwitchScreen(bool alternate);
  void FitWindow();
  void ResizePage(CellSize size);
  void MirrorFullWindow();
  void ShowCursor(bool visible);
  void Erase(const VTermRect& rect, bool selective);
  void Protect(int row, int col, bool on);
  void ForgetProtection() {
    protection_.clear();
    any_protected_ = false;
  }
  static CellRect CellsOf(const VTermRect& r) { return {r.start_row, r.end_row, r.start_col, r.end_col}; }

  static AnsiConsole& Self(void* user) { return *static_cast<AnsiConsole*>(user); }
  static int OnPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    Self(user).PutGlyph(*info, pos);
    return 1;
  }
  static int OnScrollRect(VTermRect rect, int downward, int rightward, void* user) {
    AnsiConsole& c = Self(user);
    c.Settle();
    if (!c.drawing_ || c.ScrollAsRing(rect, downward, rightward)) return 1;
    c.StraightenRows();
    // Rows leaving the top of the main screen go on to the terminal's scrollback; those of a
    // full-screen child's alternate screen are no part of the output's history.
    if (c.main_screen_.empty()) {
      c.m_.ScrollPage(rect.start_row, rect.end_row, rect.start_col, rect.end_col, downward, rightward, c.pen_attr_);
    } else {
      ScrollCells(c.page_, CellsOf(rect), downward, rightward, c.pen_attr_, c.size_);
      c.extras_->Scroll(CellsOf(rect), downward, rightward);
    }
    if (c.any_protected_) {
      ScrollCells(c.protection_.data(), CellsOf(rect), downward, rightward, kUnprotected, c.size_);
    }
    return 1;
  }
  static int OnErase(VTermRect rect, int selective, void* user) {
    AnsiConsole& c = Self(user);
    c.Settle();
    c.StraightenRows();
    if (c.drawing_) c.Erase(rect, selective != 0);
    return 1;
  }
  static int OnSetPenAttr(VTermAttr attr, VTermValue* val, void* user) {
    Self(user).SetPen(attr, *val);
    return 1;
  }
  static int OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_ALTSCREEN) Self(user).SwitchScreen(val->boolean);
    if (prop == VTERM_PROP_CURSORVISIBLE) Self(user).ShowCursor(val->boolean);
    return 1;
  }
  static int OnBell(void* user) {
    Self(user).m_.speaker().Beep();
    return 1;
  }
  static void OnOutput(const char* s, size_t len, void* user) {
    AnsiConsole& c = Self(user);
    std::string_view out{s, len};
    if (c.sink_ == &c.replies_ && out.ends_with(kEmulatorIdentity)) out = kConsoleIdentity;
    c.Reply(out);
  }
  void Reply(std::string_view out) {
    if (sink_ == nullptr) return;
    if (sink_ == &replies_ && replies_.size() + out.size() > kMaxReplyBytes) return;
    sink_->append(out);
  }
  static int OnOsc(const char* command, size_t len, void* user) {
    AnsiConsole& c = Self(user);
    std::string_view osc{command, len};
    if (c.sink_ != &c.replies_ || (osc != kForegroundQuery && osc != kBackgroundQuery)) return 0;
    bool background = osc == kBackgroundQuery;
    const PcRgb& rgb = RgbOfPcColour(background ? c.default_attr_ >> 4 : c.default_attr_ & 0x0F);
    char answer[48];
    // Four hex digits a channel, as xterm answers (the byte repeated: AA is AAAA).
    int n = std::snprintf(answer, sizeof answer, "\x1b]%.2s;rgb:%02x%02x/%02x%02x/%02x%02x", command, rgb.r, rgb.r,
                          rgb.g, rgb.g, rgb.b, rgb.b);
    c.Reply({answer, static_cast<size_t>(n)});
    c.Reply(kStringTerminator);
    return 1;
  }
  static constexpr VTermParserCallbacks kFallbacks = {
      .text = nullptr,
      .control = nullptr,
      .escape = nullptr,
      .csi = nullptr,
      .osc = OnOsc,
      .dcs = nullptr,
      .resize = nullptr,
  };
  static constexpr VTermStateCallbacks kCallbacks = {
      .putglyph = OnPutGlyph,
      .movecursor = nullptr,
      .scrollrect = OnScrollRect,
      .moverect = nullptr,
      .erase = OnErase,
      .initpen = nullptr,
      .setpenattr = OnSetPenAttr,
      .settermprop = OnSetTermProp,
      .bell = OnBell,
      .resize = nullptr,
      .setlineinfo = nullptr,
  };

  Machine& m_;
  uint8_t* video_;
  uint8_t* page_;       // the cells the emulator writes: video memory, or full_
  CellSize size_;       // the emulator's size: 80 x 25, or the window's for a full-screen child
  int top_row_ = 0;
  VTerm* vt_ = nullptr;
  VTermState* state_ = nullptr;
  TerminalPen pen_;
  Attribute default_attr_;
  Attribute pen_attr_ = kFallbackAttribute;
  uint8_t pen_extras_ = 0;  // of a child's pen: kExtraUnderline ...
  CellExtras* extras_;      // the plane beside page_: video memory's, or full_extras_
  CellExtras full_extras_{CellSize{0, 0}};
  CellExtras main_extras_{CellSize{0, 0}};  // the plane of the screen under the alternate screen
  std::vector<uint8_t> picture_extras_;     // full_extras_ resolved for picture_
  bool adopt_fg_ = false, adopt_bg_ = false;  // colours the program set, to become the defaults
  bool from_program_ = false;
  bool drawing_ = true;          // off while the emulator resets at start: the screen stays
  std::string* sink_ = nullptr;  // where the emulator's output goes (null: dropped)
  std::string replies_;
  std::string key_bytes_;
  std::string scratch_;
  std::vector<uint8_t> main_screen_;  // the screen under the alternate screen
  std::vector<uint8_t> full_;         // a full-screen child's picture at the window's size
  FullWindowPicture picture_;
  CellSize child_size_;          // the size the child's terminal was last given
  uint16_t left_cursor_ = 0;     // the BIOS cursor word a write on the whole window left
  // Protected cells, laid out as video memory (the attribute byte holds the mark), so that it
  // scrolls and erases with the same code; allocated with the first protected character.
  std::vector<uint8_t> protection_;
  bool any_protected_ = false;
  bool cursor_hidden_ = false;  // the emulator hid the BIOS cursor
  bool child_started_ = false;  // the running child has written
  VTermPos start_{};                  // where the current write started
  TerminalInputGuard guard_;
  PlainTextScanner scanner_;
  const char* feed_ = nullptr;  // the bytes being written, and how many the emulator has had
  size_t fed_ = 0;
};

AnsiConsole::AnsiConsole(Machine& m) : m_(m), video_(m.VideoMemory()), page_(video_), extras_(&m.VideoExtras()) {
  Memory& mem = m.memory();
  int row = mem.Read8(bda::kSegment, bda::kCursorPos + 1), col = mem.Read8(bda::kSegment, bda::kCursorPos);
  default_attr_ = row < kScreenRows && col < kScreenCols ? CellRef(CellAt(row, col)).Attr() : kFallbackAttribute;
  vt_ = vterm_new(kScreenRows, kScreenCols);
  if (vt_ == nullptr) throw std::bad_alloc();
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, OnOutput, this);
  state_ = vterm_obtain_state(vt_);
  vterm_state_set_callbacks(state_, &kCallbacks, this);
  vterm_state_set_unrecognised_fallbacks(state_, &kFallbacks, this);
  drawing_ = false;
  vterm_state_reset(state_, 1);
  // libvterm 0.1.4 loops for ever on a repeat (CSI b) before its first character (checked
  // here), and a reset does not forget that character: one blank, unseen, then a reset.
  Input(" ", 1);
  vterm_state_reset(state_, 1);
  drawing_ = true;
  pen_attr_ = PenAttribute();
}

// Replies to the program's own sequences are dropped: only a child reads the terminal.
void AnsiConsole::Feed(const char* bytes, size_t n, bool from_program) {
  from_program_ = from_program;
  sink_ = from_program ? nullptr : &replies_;
  StartAtBiosCursor();
  std::string_view input = guard_.Filter({bytes, n});
  feed_ = input.data();
  fed_ = 0;
  scanner_.Scan(input.data(), input.size(), *this);
  Input(feed_ + fed_, input.size() - fed_);
  feed_ = nullptr;
  StraightenRows();
  Settle();
  LeaveBiosCursor();
  if (!full_.empty()) {
    MirrorFullWindow();
    left_cursor_ = m_.memory().Read16(bda::kSegment, bda::kCursorPos);
  }
  if (guard_.TakeSavedLinesErased()) m_.EraseScrolledOff();
  sink_ = nullptr;
  from_program_ = false;
}

void AnsiConsole::OnPlainText(const char* text, size_t n) {
  if (n <= kMinPlainRun) return;
  size_t at = static_cast<size_t>(text - feed_);
  Input(feed_ + fed_, at - fed_);
  fed_ = at;
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  size_t room = pos.col < size_.cols - 1 ? static_cast<size_t>(size_.cols - 1 - pos.col) : 0;
  size_t direct = std::min(n - 1, room);
  if (direct < kMinPlainRun) return;
  Settle();
  PutText(CellAt(pos.row, pos.col), text, direct, pen_attr_);
  extras_->Put(pos.row, pos.col, CellAt(pos.row, pos.col), direct, PenExtras());
  if (any_protected_) {
    for (size_t i = 0; i < direct; ++i) Protect(pos.row, pos.col + static_cast<int>(i), false);
  }
  // CSI n C, written by hand: this runs for every line of a flood (n is below 80 but on a
  // full-screen child's wider window).
  static_assert(kScreenCols <= 100, "two digits for a step within the PC screen's row");
  if (direct < 100) {
    char forward[] = {'\x1b', '[', '0', '0', 'C'};
    forward[2] = static_cast<char>('0' + direct / 10);
    forward[3] = static_cast<char>('0' + direct % 10);
    Input(forward, sizeof forward);
  } else {
    char forward[16];
    int len = std::snprintf(forward, sizeof forward, "\x1b[%zuC", direct);
    Input(forward, static_cast<size_t>(len));
  }
  fed_ = at + direct;
}

// One line up over the whole main screen: the top row goes to the machine's rows for the
// terminal's scrollback and becomes the new bottom row, blank in the pen.
bool AnsiConsole::ScrollAsRing(const VTermRect& rect, int downward, int rightward) {
  bool whole = rect.start_row == 0 && rect.end_row == kScreenRows && rect.start_col == 0 && rect.end_col == kScreenCols;
  if (!whole || downward != 1 || rightward != 0 || !main_screen_.empty() || any_protected_) return false;
  uint8_t* top = CellAt(0, 0);
  m_.KeepScrolledOff(top, 1);
  FillCells(top, {0, 1, 0, kScreenCols}, pen_attr_);
  extras_->Scroll({0, kScreenRows, 0, kScreenCols}, 1, 0);
  top_row_ = top_row_ + 1 < kScreenRows ? top_row_ + 1 : 0;
  return true;
}

void AnsiConsole::StraightenRows() {
  if (top_row_ == 0) return;
  const size_t above = static_cast<size_t>(top_row_) * kRowBytes;  // the bottom rows, stored first
  uint8_t bottom[kScreenBytes];
  std::memcpy(bottom, video_, above);
  std::memmove(video_, video_ + above, kScreenBytes - above);
  std::memcpy(video_ + kScreenBytes - above, bottom, above);
  top_row_ = 0;
}

void AnsiConsole::StartAtBiosCursor() {
  Memory& mem = m_.memory();
  VTermPos target{std::min<int>(mem.Read8(bda::kSegment, bda::kCursorPos + 1), kScreenRows - 1),
                  std::min<int>(mem.Read8(bda::kSegment, bda::kCursorPos), kScreenCols - 1)};
  VTermPos now;
  vterm_state_get_cursorpos(state_, &now);
  // On the whole window the emulator's cursor may stand beyond the BIOS cursor's reach: it
  // moves only where the BIOS cursor has been moved since the last write.
  bool moved = full_.empty() || mem.Read16(bda::kSegment, bda::kCursorPos) != left_cursor_;
  if (moved && !IsPositioned(now, target)) PlaceTerminalCursor(target);
  vterm_state_get_cursorpos(state_, &start_);
}

void AnsiConsole::PlaceTerminalCursor(VTermPos target) {
  char cup[24];
  size_t len = static_cast<size_t>(std::snprintf(cup, sizeof cup, "\x1b[%d;%dH", target.row + 1, target.col + 1));
  Send({cup, len});
  VTermPos now;
  vterm_state_get_cursorpos(state_, &now);
  if (IsPositioned(now, target)) return;
  // Origin mode holds the cursor inside the scroll region; the BIOS cursor is outside it, so
  // the mode goes (which homes the cursor) and the cursor is placed again.
  static constexpr char kOriginModeOff[] = "\x1b[?6l";
  Send({kOriginModeOff, sizeof kOriginModeOff - 1});
  Send({cup, len});
}

// Bytes of the console's own: every parser of the input sees them, so all stay in step even
// when they cut into an unfinished sequence.
void AnsiConsole::Send(std::string_view bytes) {
  guard_.Follow(bytes);
  scanner_.Follow(bytes.data(), bytes.size());
  Input(bytes.data(), bytes.size());
}

// The emulator's soft reset puts the modes back and leaves screen and cursor alone (libvterm
// 0.1.4 knows no DECSTR sequence, checked here); the cancel before it ends a sequence the
// child left open. An alternate screen the child did not leave stays on the screen, as the
// screen the program now writes on.
void AnsiConsole::EndChild() {
  ResizePage({});  // the next child's terminal starts at 80 x 25
  child_size_ = {};
  from_program_ = false;
  sink_ = nullptr;
  Send(kCancel);
  vterm_state_reset(state_, 0);
  guard_.Reset();
  scanner_.Reset();
  child_started_ = false;
  main_screen_.clear();
  VTermValue off{};
  off.boolean = 0;
  vterm_state_set_termprop(state_, VTERM_PROP_ALTSCREEN, &off);
  ForgetProtection();  // the program writes video memory without the emulator
  ShowCursor(true);
  Settle();
}

void AnsiConsole::LeaveBiosCursor() {
  VTermPos end;
  vterm_state_get_cursorpos(state_, &end);
  if (IsPositioned(end, start_)) return;  // a cursor parked off the screen stays there
  end.row = std::clamp(end.row, 0, kScreenRows - 1);  // whatever the emulator thinks
  end.col = std::clamp(end.col, 0, kScreenCols - 1);
  Memory& mem = m_.memory();
  mem.Write8(bda::kSegment, bda::kCursorPos, static_cast<uint8_t>(end.col));
  mem.Write8(bda::kSegment, bda::kCursorPos + 1, static_cast<uint8_t>(end.row));
  m_.video().SetCursorAddress(static_cast<uint16_t>(end.row * kScreenCols + end.col));
}

Attribute AnsiConsole::PenAttribute() const {
  PenDisplay display{.monochrome = IsMonochrome(m_.video().Kind()),
                     .blink_bit = m_.video().BlinkEnabled(),
                     .keep_readable = !from_program_};
  return PcAttributeOf(pen_, default_attr_, display);
}

void AnsiConsole::SetPen(VTermAttr attr, const VTermValue& v) {
  switch (attr) {
    case VTERM_ATTR_BOLD: pen_.bold = v.boolean; break;
    case VTERM_ATTR_BLINK: pen_.blink = v.boolean; break;
    case VTERM_ATTR_REVERSE: pen_.reverse = v.boolean; break;
    case VTERM_ATTR_UNDERLINE: pen_.underline = v.number != 0; break;
    case VTERM_ATTR_ITALIC: pen_.italic = v.boolean; break;
    case VTERM_ATTR_FONT:  // the guard's carrier of dim and concealed
      pen_.dim = (v.number & kDimFontBit) != 0;
      pen_.concealed = (v.number & kConcealedFontBit) != 0;
      break;
    case VTERM_ATTR_FOREGROUND:
      if (VTERM_COLOR_IS_DEFAULT_FG(&v.color)) {
        Settle();
        pen_.fg_default = true;
      } else {
        pen_.fg_default = false;
        pen_.fg = PcColourOf(v.color);
        adopt_fg_ = adopt_fg_ || from_program_;
      }
      break;
    case VTERM_ATTR_BACKGROUND:
      if (VTERM_COLOR_IS_DEFAULT_BG(&v.color)) {
        Settle();
        pen_.bg_default = true;
      } else {
        pen_.bg_default = false;
        pen_.bg = PcColourOf(v.color);
        adopt_bg_ = adopt_bg_ || from_program_;
      }
      break;
    default: return;
  }
  pen_attr_ = PenAttribute();
  // A monochrome adapter has underline in its attributes; concealed text shows nothing.
  bool underline = pen_.underline && !IsMonochrome(m_.video().Kind());
  pen_extras_ = pen_.concealed ? 0 : static_cast<uint8_t>((underline ? kExtraUnderline : 0) | (pen_.italic ? kExtraItalic : 0));
}

// The colours the program chose become the command-screen colour, bold making the foreground
// bright, as the program's colour sequence means it.
void AnsiConsole::AdoptProgramColours() {
  uint8_t fg = default_attr_ & 0x0F, bg = default_attr_ >> 4;
  if (adopt_fg_ && !pen_.fg_default) fg = static_cast<uint8_t>(pen_.fg | (pen_.bold ? kIntensity : 0));
  if (adopt_bg_ && !pen_.bg_default) bg = pen_.bg;
  default_attr_ = static_cast<Attribute>((bg << 4) | fg);
  adopt_fg_ = adopt_bg_ = false;
  pen_attr_ = PenAttribute();
}

void AnsiConsole::PutGlyph(const VTermGlyphInfo& info, VTermPos pos) {
  if (!drawing_ || pos.row < 0 || pos.row >= size_.rows || pos.col < 0 || pos.col >= size_.cols) return;
  Settle();
  CellRun cells(CellAt(pos.row, pos.col));
  cells[0].Set(GlyphCode(info.chars[0]), pen_attr_);  // combining marks (chars[1] on) are dropped
  bool wide = info.width > 1 && pos.col + 1 < kScreenCols;
  if (wide) cells[1].Set(kBlank, pen_attr_);  // a wide character: its right half is blank
  extras_->Put(pos.row, pos.col, cells[0].Bytes(), wide ? 2 : 1, PenExtras());
  if (info.protected_cell || any_protected_) {
    Protect(pos.row, pos.col, info.protected_cell);
    if (wide) Protect(pos.row, pos.col + 1, info.protected_cell);
  }
}

void AnsiConsole::Protect(int row, int col, bool on) {
  if (!any_protected_) {
    if (!on) return;
    protection_.assign(CellBytes(static_cast<size_t>(size_.cols) * size_.rows), 0);
    any_protected_ = true;
  }
  CellRef(protection_.data() + CellOffset(row, col, size_.cols)).Attr() = on ? kProtected : kUnprotected;
}

// A selective erase (DECSED, DECSEL) blanks only the cells not written protected.
void AnsiConsole::Erase(const VTermRect& rect, bool selective) {
  CellRect r = CellsOf(rect);
  // Erased cells take the pen's colours only, as in xterm: no underline.
  if (!selective || !any_protected_) {
    FillCells(page_, r, pen_attr_, size_);
    extras_->Clear(r);
    if (any_protected_) FillCells(protection_.data(), r, kUnprotected, size_);
    return;
  }
  for (int row = std::max(r.top, 0); row < std::min(r.bottom, size_.rows); ++row) {
    for (int col = std::max(r.left, 0); col < std::min(r.right, size_.cols); ++col) {
      if (CellRef(protection_.data() + CellOffset(row, col, size_.cols)).Attr() == kProtected) continue;
      FillCells(page_, {row, row + 1, col, col + 1}, pen_attr_, size_);
      extras_->Clear({row, row + 1, col, col + 1});
    }
  }
}

// The BIOS cursor is hidden as a PC program hides it, by the shape's bit; shown again only
// when the emulator was the one that hid it.
void AnsiConsole::ShowCursor(bool visible) {
  if (!drawing_) return;
  Memory& mem = m_.memory();
  uint16_t shape = mem.Read16(bda::kSegment, bda::kCursorShape);
  if (!visible && (shape & kCursorHiddenBit) == 0) {
    shape |= kCursorHiddenBit;
    cursor_hidden_ = true;
  } else if (visible && cursor_hidden_) {
    shape &= static_cast<uint16_t>(~kCursorHiddenBit);
    cursor_hidden_ = false;
  } else {
    return;
  }
  mem.Write16(bda::kSegment, bda::kCursorShape, shape);
  m_.video().SetCursorShape(shape);
}

// A child's alternate screen (full-screen programs) is drawn over the one page there is; the
// screen under it comes back when the child leaves it.
void AnsiConsole::SwitchScreen(bool alternate) {
  StraightenRows();
  if (alternate && main_screen_.empty()) {
    main_screen_.assign(video_, video_ + kScreenBytes);
    main_extras_ = m_.VideoExtras();
    FitWindow();
  } else if (!alternate && !main_screen_.empty()) {
    ResizePage({});
    std::memcpy(video_, main_screen_.data(), kScreenBytes);
    m_.VideoExtras().CopyFrom(main_extras_);
    main_screen_.clear();
    main_extras_ = CellExtras(CellSize{0, 0});
    ForgetProtection();
  }
}

// The alternate screen has the window's size, larger or smaller than the PC's 80 x 25 (a
// full-screen program in a small terminal lays itself out for what the terminal shows); a
// window of exactly 80 x 25, or one the host does not know, is the PC screen itself.
void AnsiConsole::FitWindow() {
  CellSize window = m_.host().WindowSize();
  CellSize size;
  if (window.cols > 0 && window.rows > 0 && !(window == CellSize{kScreenCols, kScreenRows})) {
    size = {std::min(window.cols, kMaxWindowCols), std::min(window.rows, kMaxWindowRows)};
  }
  if (!(size == size_)) ResizePage(size);
}

// The emulator and the page it writes take `size`; what fits of the cells stays where it is.
// Back at 80 x 25 the page is video memory again, holding the picture's top-left cells.
void AnsiConsole::ResizePage(CellSize size) {
  if (size == size_) return;
  StraightenRows();
  std::vector<uint8_t> next;
  uint8_t* to = video_;
  if (!(size == CellSize{})) {
    next.resize(CellBytes(static_cast<size_t>(size.cols) * size.rows));
    to = next.data();
    FillCells(to, {0, size.rows, 0, size.cols}, pen_attr_, size);
  }
  const int rows = std::min(size.rows, size_.rows), cols = std::min(size.cols, size_.cols);
  for (int row = 0; row < rows; ++row) {
    std::memmove(to + CellOffset(row, 0, size.cols), page_ + CellOffset(row, 0, size_.cols),
                 CellBytes(static_cast<size_t>(cols)));
  }
  full_ = std::move(next);
  page_ = full_.empty() ? video_ : full_.data();
  // The plane follows its page; video memory's holds nothing of the child's while the child
  // has the whole window.
  CellExtras& video_extras = m_.VideoExtras();
  if (full_.empty()) {
    video_extras.CopyFrom(*extras_);
    extras_ = &video_extras;
    full_extras_ = CellExtras(CellSize{0, 0});
  } else {
    CellExtras next(size);
    next.CopyFrom(*extras_);
    if (extras_ == &video_extras) video_extras.Clear({0, kScreenRows, 0, kScreenCols});
    full_extras_ = std::move(next);
    extras_ = &full_extras_;
  }
  size_ = size;
  ForgetProtection();
  vterm_set_size(vt_, size.rows, size.cols);
  if (!full_.empty()) MirrorFullWindow();
}

// Video memory gets the picture's top-left cells, as many of its 80 x 25 as the picture has.
void AnsiConsole::MirrorFullWindow() {
  const int rows = std::min(size_.rows, kScreenRows), cols = std::min(size_.cols, kScreenCols);
  for (int row = 0; row < rows; ++row) {
    std::memcpy(video_ + CellOffset(row, 0), full_.data() + CellOffset(row, 0, size_.cols),
                CellBytes(static_cast<size_t>(cols)));
  }
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  picture_.cells = full_.data();
  picture_.size = size_;
  picture_extras_.resize(full_.size() / 2);
  picture_.extras = full_extras_.Resolve(full_.data(), picture_extras_.data()) ? picture_extras_.data() : nullptr;
  picture_.cursor_row = std::clamp(pos.row, 0, size_.rows - 1);
  picture_.cursor_col = std::clamp(pos.col, 0, size_.cols - 1);
  ++picture_.version;
}

}  // namespace

std::unique_ptr<ConsoleDevice> MakeAnsiConsole(Machine& m) { return std::make_unique<AnsiConsole>(m); }

}  // namespace qel
