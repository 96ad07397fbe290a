#include "host/terminal_display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/pc_colours.h"

namespace qel {
namespace {

constexpr uint8_t kFgMask = 0x0F;
constexpr uint8_t kMonoFgMask = 0x07;
constexpr uint8_t kIntensityBit = 0x08;
constexpr uint8_t kBlinkBit = 0x80;
constexpr int kBgShift = 4;
constexpr uint8_t kMonoGrey = 7, kMonoWhite = 15, kBlack = 0;
constexpr uint8_t kMonoUnderlineFg = 1;
constexpr uint8_t kMonoReverse = 0x70;
constexpr uint8_t kMonoColourBits = 0x77;  // attribute less intensity and blink
constexpr uint16_t kCursorStartShift = 8;
constexpr uint16_t kCursorLineMask = 0x1F;
constexpr uint16_t kBlockCursorLastStart = 3;  // a cursor starting this high is a block
constexpr int kStyleBlinkingBlock = 1;
// The PC's normal grey on black, drawn in the terminal's default colours.
constexpr uint8_t kDefaultFg = 7, kDefaultBg = 0;

constexpr std::string_view kEraseScrollback = "\x1b[3J";  // xterm's erase of the saved lines
constexpr std::string_view kEraseBelow = "\x1b[J";

// Terminal colour numbers count red, green, blue from bit 0; the PC counts blue first.
constexpr uint8_t kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Row 24 holds the clock; a change there alone is never a message on row 0.
constexpr int kClockRow = kScreenRows - 1;

// Columns kept in view to the right of a visible cursor in a narrow terminal, so that the
// character being typed and the next one show.
constexpr int kCursorMargin = 2;

// A box's corners in code page 437: single, double, and the two mixed frames.
bool TopLeftCorner(uint8_t c) { return c == 0xDA || c == 0xC9 || c == 0xD5 || c == 0xD6; }
bool TopRightCorner(uint8_t c) { return c == 0xBF || c == 0xBB || c == 0xB8 || c == 0xB7; }

struct Glyph {
  char bytes[4];
  uint8_t length;
};

std::array<Glyph, 256> BuildGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code) {
    char32_t c = Cp437ToUnicode(static_cast<uint8_t>(code));
    Glyph& g = glyphs[code];
    if (c < 0x80) {
      g = {{static_cast<char>(c)}, 1};
    } else if (c < 0x800) {
      g = {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))}, 2};
    } else {
      g = {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))},
           3};
    }
  }
  return glyphs;
}

const std::array<Glyph, 256> kGlyphs = BuildGlyphs();

bool Unwritten(ConstCellRef cell) { return cell.Char() == kUnwrittenChar && cell.Attr() == kUnwrittenAttribute; }
bool Unwritten(const uint8_t* cell) { return Unwritten(ConstCellRef(cell)); }

// What a cell shows: one no longer the program's is a blank.
const Glyph& GlyphOf(ConstCellRef cell) { return kGlyphs[Unwritten(cell) ? ' ' : cell.Char()]; }

bool TerminalDefault(const CellPen& pen) { return pen.fg == kDefaultFg && pen.bg == kDefaultBg; }

// Extras of a picture that has none; a row's extras where a picture has them.
constexpr std::array<uint8_t, kScreenCells> kNoExtras{};
const uint8_t* RowExtras(const uint8_t* extras, int row) {
  return extras != nullptr ? extras + row * kScreenCols : kNoExtras.data();
}

}  // namespace

Palette PaletteFromEnvironment(const char* colorterm, const char* qel_palette) {
  std::string_view own = qel_palette != nullptr ? qel_palette : "";
  if (own == "terminal") return Palette::kTerminal;
  std::string_view ct = colorterm != nullptr ? colorterm : "";
  return ct == "truecolor" || ct == "24bit" ? Palette::kPcRgb : Palette::kTerminal;
}

CellPen PenForAttribute(Attribute attr, AdapterKind adapter, bool blink_enabled) {
  bool blink = blink_enabled && (attr & kBlinkBit);
  bool bright_background = !blink_enabled && (attr & kBlinkBit);
  if (!IsMonochrome(adapter)) {
    uint8_t bg = (attr >> kBgShift) & (blink_enabled ? kMonoFgMask : kFgMask);
    return {.fg = static_cast<uint8_t>(attr & kFgMask), .bg = bg, .blink = blink};
  }
  // The monochrome display knows invisible (00h 08h 80h 88h), reverse (70h), underline
  // (foreground 1) and normal, each with intensity and blink.
  uint8_t colours = attr & kMonoColourBits;
  if (colours == 0) return {.fg = kBlack, .bg = kBlack};
  if (colours == kMonoReverse) {
    return {.fg = kBlack, .bg = bright_background ? kMonoWhite : kMonoGrey, .blink = blink};
  }
  return {.fg = (attr & kIntensityBit) ? kMonoWhite : kMonoGrey,
          .bg = kBlack,
          .blink = blink,
          .underline = (attr & kMonoFgMask) == kMonoUnderlineFg};
}

TerminalDisplay::TerminalDisplay(int out_fd, int cols, int rows) : fd_(out_fd) {
  out_.reserve(64 * 1024);
  Resize(cols, rows);
}

void TerminalDisplay::Resize(int cols, int rows, int moved_rows) {
  cols_ = cols;
  rows_ = rows;
  left_ = 0;
  shown_cols_ = std::clamp(cols, kMinCols, kScreenCols);
  hview_ = std::clamp(hview_, 0, kScreenCols - shown_cols_);
  const int old_shown = shown_rows_, old_view = view_;
  shown_rows_ = std::clamp(rows, kMinRows, kScreenRows);
  // The window keeps its bottom row where the rows shown change.
  view_ = std::clamp(view_ + old_shown - shown_rows_, 0, kScreenRows - shown_rows_);
  // The window's first row was on terminal row top_, and moved with the terminal's rows. The
  // PC's rows stay on their terminal rows as far as the window fits; the rows above the old
  // window that the new one covers then (the terminal's own, or rows it brought back) go to
  // the scrollback first.
  // (After the message asking for a larger terminal, which cleared it, none is left.)
  const int was = top_ + moved_rows;
  top_ = std::clamp(was - old_view + view_, 0, std::max(0, rows - kScreenRows));
  rows_to_keep_ = message_shown_ ? 0 : std::max(rows_to_keep_, was - top_);
  message_shown_ = false;
  kept_rows_ = -1;  // the terminal may have moved its rows: none is pushed on a guess
  Forget();
}

void TerminalDisplay::SetPalette(Palette palette) {
  palette_ = palette;
  Forget();
}

void TerminalDisplay::SetExtrasShown(uint8_t extras) {
  extras_shown_ = extras & (kExtraUnderline | kExtraItalic);
  Forget();
}

// In a smaller terminal the window starts on the PC screen's bottom rows, so the terminal's
// rows above the cursor stand for PC rows, and the screen's top rows (never written yet) are
// the ones out of view.
int TerminalDisplay::StartAt(int terminal_row) {
  if (TooSmall()) return 0;
  terminal_row = std::clamp(terminal_row, 0, rows_ - 1);
  top_ = std::max(0, terminal_row - (kScreenRows - 1));
  view_ = kScreenRows - shown_rows_;
  hview_ = 0;
  CellRun shown(shown_.data());
  for (int i = 0; i < kScreenCells; ++i) shown[i].Set(kUnwrittenChar, kUnwrittenAttribute);
  shown_extras_.fill(0);
  shown_valid_ = true;
  row_unknown_.fill(false);
  kept_rows_ = terminal_row > 0 ? terminal_row : -1;
  rows_to_keep_ = 0;
  row_zero_message_ = false;
  popup_top_ = -1;
  return terminal_row - top_ + view_;
}

void TerminalDisplay::Invalidate() { Forget(); }

void TerminalDisplay::Forget() {
  shown_valid_ = false;
  full_shown_valid_ = false;
  pen_known_ = false;
  cur_row_ = cur_col_ = -1;
  cursor_shown_ = -1;
}

void TerminalDisplay::Present(const Frame& frame) {
  out_.clear();
  if (frame.cells == nullptr) return;
  if (frame.scrollback_erased) out_ += kEraseScrollback;
  if (frame.full_window != nullptr && !TooSmall()) {
    if (frame.display_enabled || !full_window_) DrawFullWindow(frame);
    return Flush();
  }
  if (full_window_) LeaveFullWindow();
  if (TooSmall()) {
    if (!message_shown_) ShowTooSmall();
    return Flush();
  }
  if (!frame.display_enabled) {
    // Held: the terminal keeps the last picture; it is drawn again only if it was lost.
    if (!shown_valid_ && last_cells_valid_) Draw(last_cells_.data(), last_extras_.data(), look_);
    return Flush();
  }
  Look look{.cursor = frame.cursor,
            .cursor_shape = frame.cursor_shape,
            .border = frame.border,
            .blink_enabled = frame.blink_enabled,
            .adapter = frame.adapter,
            .cursor_visible = frame.CursorVisible()};
  Draw(frame.cells, RowExtras(frame.extras, 0), look, frame.scrolled_rows, frame.scrolled_extras, frame.scrolled_count);
  Flush();
}

// A cell of the window's row `row` and the PC's column `col`.
void TerminalDisplay::DrawCell(int row, int col, const uint8_t* cell, uint8_t extras) {
  PutCell(top_ + row, left_ + col - hview_, cell, extras);
}

void TerminalDisplay::PutCell(int row, int col, const uint8_t* cell, uint8_t extras) {
  MoveTo(row, col);
  SetPen(PenOf(cell, extras));
  const Glyph& g = GlyphOf(ConstCellRef(cell));
  out_.append(g.bytes, g.length);
  if (++cur_col_ >= cols_) cur_col_ = -1;  // the terminal waits to wrap: position unsure
}

// A cell no longer the program's is in the terminal's own colours.
const CellPen& TerminalDisplay::PenOf(const uint8_t* cell, uint8_t extras) const {
  static constexpr CellPen kTerminalOwn{};
  return Unwritten(cell) ? kTerminalOwn : pens_[extras & extras_shown_][ConstCellRef(cell).Attr()];
}

// One line feed on the terminal's last row: its top row goes to the scrollback.
void TerminalDisplay::LineFeedAtBottom() {
  if (cur_row_ == rows_ - 1) {
    if (cur_col_ != 0) out_.push_back('\r');  // automatic wrap is off: the row stays
  } else {
    MoveTo(rows_ - 1, 0);
  }
  out_.push_back('\n');
  cur_row_ = rows_ - 1;
  cur_col_ = 0;
  if (kept_rows_ >= 0 && --kept_rows_ <= 0) kept_rows_ = -1;
}

// The terminal's top `rows` rows go to its scrollback, line feeds in the terminal's own pen.
void TerminalDisplay::PushToScrollback(int rows) {
  if (rows <= 0) return;
  SetPen(CellPen{});
  for (; rows > 0; --rows) LineFeedAtBottom();
}

// Rows that left the top of the screen since the last picture go out oldest first; each must
// be on the screen's top row when its turn comes to leave, and then the picture moves down a
// row, or the terminal scrolls it into its scrollback when the picture is at its bottom. The
// first kScreenRows of them are the rows the terminal shows now: only where they differ from
// what it shows are they drawn. Each later one is written on the bottom row just after the
// step kScreenRows before its own, so a flood goes out as lines of text, one after another.
void TerminalDisplay::ScrollOff(const uint8_t* rows, const uint8_t* extras, int count) {
  if (Windowed()) return ScrollOffWindowed(rows, extras, count);
  const int shown_rows = std::min(count, kScreenRows);
  for (int row = 0; row < shown_rows; ++row) {
    DrawRowChanges(row, rows + row * kRowBytes, RowExtras(extras, row), row_unknown_[row]);
  }
  for (int step = 0; step < count; ++step) {
    const int next = step + kScreenRows;
    const uint8_t* next_line = next < count ? rows + next * kRowBytes : nullptr;
    const uint8_t* next_extras = RowExtras(extras, next);
    if (top_ + kScreenRows < rows_) {
      ++top_;  // the bottom row is now one the terminal had below the picture: drawn whole
      if (next_line != nullptr) DrawRowCells(kScreenRows - 1, next_line, next_extras, kScreenCols);
      continue;
    }
    // The new row comes in the pen last used. It is the default one where the terminal shows
    // more than the screen's columns, and where the blanks at the end of the row written on
    // it are left out; a row that fills the window's width may keep the pen of its last cell.
    int length = next_line != nullptr ? LengthBeforeDefaultBlanks(next_line, next_extras) : 0;
    if (length < hview_ + shown_cols_ || cols_ > shown_cols_) SetPen(CellPen{});
    LineFeedAtBottom();
    if (next_line != nullptr) DrawRowCells(kScreenRows - 1, next_line, next_extras, length);
  }
  std::memmove(shown_.data(), shown_.data() + shown_rows * kRowBytes, (kScreenRows - shown_rows) * kRowBytes);
  std::memmove(shown_extras_.data(), shown_extras_.data() + shown_rows * kScreenCols,
               (kScreenRows - shown_rows) * kScreenCols);
  std::copy(row_unknown_.begin() + shown_rows, row_unknown_.end(), row_unknown_.begin());
  std::fill(row_unknown_.end() - shown_rows, row_unknown_.end(), true);
}

// The same where the terminal shows a window of the screen: only a row leaving the screen's
// top row reaches the scrollback, never one that only leaves the window. Each goes onto the
// terminal's top row (where it differs from what is there) and a line feed at the bottom
// pushes it out; a row the program never wrote, which the user never saw, is not pushed
// (unless the terminal's own earlier content stands there, which is kept). The rows the
// window shows then come in by the usual differences.
void TerminalDisplay::ScrollOffWindowed(const uint8_t* rows, const uint8_t* extras, int count) {
  for (int step = 0; step < count; ++step) {
    const uint8_t* leaving = rows + step * kRowBytes;
    bool never_written = true;
    bool terminal_own = true;
    for (int col = 0; col < kScreenCols; ++col) never_written = never_written && Unwritten(ConstCellRun(leaving)[col]);
    for (int col = hview_; col < hview_ + shown_cols_; ++col) {
      terminal_own = terminal_own && !row_unknown_[0] && Unwritten(ConstCellRun(shown_.data())[col]);
    }
    if (never_written && !terminal_own) continue;
    DrawRowChanges(0, leaving, RowExtras(extras, step), row_unknown_[0]);
    SetPen(CellPen{});
    LineFeedAtBottom();
    std::memmove(shown_.data(), shown_.data() + kRowBytes, (shown_rows_ - 1) * kRowBytes);
    std::memmove(shown_extras_.data(), shown_extras_.data() + kScreenCols, (shown_rows_ - 1) * kScreenCols);
    std::copy(row_unknown_.begin() + 1, row_unknown_.begin() + shown_rows_, row_unknown_.begin());
    row_unknown_[shown_rows_ - 1] = true;
  }
}

// The cells of screen row `row` that differ from what the terminal shows there; all of them
// with `redraw` (what it shows is not known).
void TerminalDisplay::DrawRowChanges(int row, const uint8_t* line, const uint8_t* extras, bool redraw) {
  const uint8_t* old_line = shown_.data() + row * kRowBytes;
  const uint8_t* old_extras = shown_extras_.data() + row * kScreenCols;
  if (!redraw && std::memcmp(line, old_line, kRowBytes) == 0 && std::memcmp(extras, old_extras, kScreenCols) == 0) {
    return;
  }
  ConstCellRun now(line), was(old_line);
  const int end = hview_ + shown_cols_;
  for (int col = hview_; col < end; ++col) {
    if (!redraw && SameCell(now[col], was[col]) && extras[col] == old_extras[col]) continue;
    DrawCell(row, col, now[col].Bytes(), extras[col]);
  }
}

// The first `length` cells of a row, one after another from its left: those the window shows.
// A row without extras (nearly every row) looks up its pens without them: a flood's rows go
// out as fast as the PC's attributes alone allow.
void TerminalDisplay::DrawRowCells(int row, const uint8_t* line, const uint8_t* extras, int length) {
  const int count = std::min(length, hview_ + shown_cols_) - hview_;
  if (count <= 0) return;
  const bool no_extras = extras == kNoExtras.data();
  line += CellOffset(hview_);
  extras += hview_;
  MoveTo(top_ + row, left_);
  ConstCellRun cells(line);
  if (no_extras || std::memcmp(extras, kNoExtras.data(), static_cast<size_t>(count)) == 0) {
    DrawCellRuns(line, count, [&](int col) -> const CellPen& { return PenOf(cells[col].Bytes(), 0); });
  } else {
    DrawCellRuns(line, count, [&](int col) -> const CellPen& { return PenOf(cells[col].Bytes(), extras[col]); });
  }
  cur_col_ = left_ + count < cols_ ? left_ + count : -1;
}

// Each run of cells in one pen goes out as one piece of text.
template <typename PenAt>
void TerminalDisplay::DrawCellRuns(const uint8_t* line, int length, PenAt pen_at) {
  ConstCellRun cells(line);
  for (int col = 0; col < length;) {
    SetPen(pen_at(col));
    char text[kScreenCols * sizeof(Glyph::bytes) + sizeof(Glyph::bytes)];
    size_t n = 0;
    for (; col < length && pen_at(col) == pen_; ++col) {
      const Glyph& g = GlyphOf(cells[col]);
      std::memcpy(text + n, g.bytes, sizeof g.bytes);
      n += g.length;
    }
    out_.append(text, n);
  }
}

// A cell that shows nothing: never written, or a blank in the terminal's own colours or in
// `background` (an attribute, or -1 for none). A blank in a child's underline shows: it
// counts as text.
bool TerminalDisplay::ShowsNothing(ConstCellRef cell, uint8_t extras, int background) const {
  if (Unwritten(cell)) return true;
  return (cell.Char() == ' ' || cell.Char() == 0) && (extras & extras_shown_) == 0 &&
         (cell.Attr() == background || pens_[0][cell.Attr()] == CellPen{});
}

int TerminalDisplay::LengthBeforeDefaultBlanks(const uint8_t* line, const uint8_t* extras) const {
  int length = kScreenCols;
  while (length > 0 && ShowsNothing(ConstCellRun(line)[length - 1], extras[length - 1], -1)) --length;
  return length;
}

// The attribute most of the screen's blank cells have: the colour the screen was cleared in,
// which shows nothing, whatever colour it is (the shell's own screen is blue).
uint8_t TerminalDisplay::BackgroundAttribute(const uint8_t* cells) {
  std::array<int, 256> count{};
  ConstCellRun run(cells);
  for (int i = 0; i < kScreenCells; ++i) {
    if (!Unwritten(run[i]) && (run[i].Char() == ' ' || run[i].Char() == 0)) ++count[run[i].Attr()];
  }
  return static_cast<uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

// A row showing nothing: blanks in the screen's background or the terminal's own colours.
bool TerminalDisplay::IsBlankRow(const uint8_t* line, const uint8_t* extras, uint8_t background) const {
  ConstCellRun cells(line);
  for (int col = 0; col < kScreenCols; ++col) {
    if (!ShowsNothing(cells[col], extras[col], background)) return false;
  }
  return true;
}

// The first picture that writes over the terminal's rows above the start cursor (a program
// that clears the screen, say) first scrolls those rows into the scrollback: what the
// terminal showed before the program stays there, in order, and the picture takes the rows.
void TerminalDisplay::KeepTerminalRowsAbove(const uint8_t* cells) {
  if (kept_rows_ <= 0) return;
  bool overwritten = false;
  for (int w = 0; w < shown_rows_ && top_ + w < kept_rows_ && !overwritten; ++w) {
    const uint8_t* line = cells + (view_ + w) * kRowBytes;
    const uint8_t* old_line = shown_.data() + w * kRowBytes;
    for (int col = hview_; col < hview_ + shown_cols_ && !overwritten; ++col) {
      overwritten = !row_unknown_[w] && Unwritten(ConstCellRun(old_line)[col]) && !Unwritten(ConstCellRun(line)[col]);
    }
  }
  if (!overwritten) return;
  PushToScrollback(kept_rows_);
  kept_rows_ = -1;
  row_unknown_.fill(true);
}

// Row 0 counts as holding a message (an alarm, a question) when a picture changes it with no
// scroll, the cursor elsewhere and nothing else changed but the clock row; it stops when the
// row holds again what it held before, when the screen scrolls or the cursor goes there.
void TerminalDisplay::FollowRowZero(const uint8_t* cells, const Look& look, int scrolled_count) {
  const uint8_t* row_zero = cells;
  if (scrolled_count > 0 || look.cursor.Row() == 0) {
    row_zero_message_ = false;
    std::memcpy(row_zero_under_.data(), row_zero, kRowBytes);
    return;
  }
  if (std::memcmp(row_zero, last_cells_.data(), kRowBytes) == 0) return;
  if (row_zero_message_) {
    if (std::memcmp(row_zero, row_zero_under_.data(), kRowBytes) == 0) row_zero_message_ = false;
    return;
  }
  for (int row = 1; row < kClockRow; ++row) {
    if (std::memcmp(cells + row * kRowBytes, last_cells_.data() + row * kRowBytes, kRowBytes) != 0) {
      std::memcpy(row_zero_under_.data(), row_zero, kRowBytes);
      return;
    }
  }
  std::memcpy(row_zero_under_.data(), last_cells_.data(), kRowBytes);
  row_zero_message_ = true;
}

// Which PC rows a terminal of fewer than 25 rows shows. In this order, as many as fit: a
// message on row 0, then the cursor's row. Of the windows that show them, the one with the
// most rows that are not blank (a blank row shows only the screen's background, whatever its
// colour, or the terminal's own), the lowest of such windows: a screen filling from the top
// shows from row 0 (the lines above the cursor stay in view), a full one shows its last rows
// and the clock row whenever it fits beside them. The clock row is never blank while the
// clock shows, so a change of the clock alone never moves the window. With neither (a hidden
// cursor: a banner waiting for a key, a pager) the window shows the rows just below a header
// on row 0 when they show anything (the header goes first, and a pager that pages by the rows
// shown counts them from row 1 on, so no row passes unseen); else the most rows that are not
// blank, the lowest of such windows (a banner alone on row 0 is row 0).
int TerminalDisplay::ChooseWindow(const uint8_t* cells, const uint8_t* extras, const Look& look) const {
  const int lowest = kScreenRows - shown_rows_;
  int first = kScreenRows, last = -1;
  auto take = [&](int row) {
    int f = std::min(first, row), l = std::max(last, row);
    if (l - f + 1 > shown_rows_) return;
    first = f, last = l;
  };
  if (row_zero_message_) take(0);
  if (look.cursor_visible) take(look.cursor.Row());
  const int lowest_view = std::min(lowest, first);
  const int highest_view = std::max(0, last - shown_rows_ + 1);
  if (last >= 0 && highest_view >= lowest_view) return lowest_view;  // only one window shows them
  std::array<int, kScreenRows + 1> used_before{};  // rows not blank above each row
  const uint8_t background = BackgroundAttribute(cells);
  for (int row = 0; row < kScreenRows; ++row) {
    const bool blank = IsBlankRow(cells + row * kRowBytes, extras + row * kScreenCols, background);
    used_before[row + 1] = used_before[row] + (blank ? 0 : 1);
  }
  auto used = [&](int v) { return used_before[v + shown_rows_] - used_before[v]; };
  if (last < 0 && used_before[1] > 0 && used(1) > 0) return 1;  // a header over rows that show something
  int best = lowest_view;
  for (int v = lowest_view; v >= highest_view; --v) {
    if (used(v) > used(best)) best = v;
  }
  return best;
}

// A box counts as a pop-up when a picture draws it over the last one with no scroll: all that
// changed but the clock row lies within its frame, whose top row is a top-left corner and the
// top-right corner the change ends in, of no more columns than the window shows (a frame
// round the whole screen cannot show whole and does not count). It is up while its top row
// holds what it held then; a scroll ends it too. A frame that comes with the rest of a new
// screen (a page of the manual) is no pop-up.
void TerminalDisplay::FollowPopUp(const uint8_t* cells, int scrolled_count) {
  if (popup_top_ >= 0) {
    const size_t at = CellOffset(popup_top_, popup_left_);
    const size_t bytes = CellBytes(static_cast<size_t>(popup_right_ - popup_left_ + 1));
    if (scrolled_count == 0 && std::memcmp(cells + at, popup_row_.data() + CellOffset(popup_left_), bytes) == 0) return;
    popup_top_ = -1;
  }
  if (scrolled_count > 0) return;
  int top = -1, left = kScreenCols, right = -1;
  for (int row = 0; row < kClockRow; ++row) {
    const uint8_t* line = cells + row * kRowBytes;
    const uint8_t* old_line = last_cells_.data() + row * kRowBytes;
    if (std::memcmp(line, old_line, kRowBytes) == 0) continue;
    ConstCellRun now(line), was(old_line);
    for (int col = 0; col < kScreenCols; ++col) {
      if (SameCell(now[col], was[col])) continue;
      if (top < 0) top = row;
      left = std::min(left, col);
      right = std::max(right, col);
    }
  }
  if (top < 0 || right - left + 1 > shown_cols_) return;
  const uint8_t* line = cells + top * kRowBytes;
  if (!TopLeftCorner(ConstCellRun(line)[left].Char()) || !TopRightCorner(ConstCellRun(line)[right].Char())) return;
  popup_top_ = top;
  popup_left_ = left;
  popup_right_ = right;
  std::memcpy(popup_row_.data(), line, kRowBytes);
}

// Which PC columns a terminal of 60 to 79 columns shows: the left edge (columns from 0), the
// right edge (the last ones, to column 79), or while a pop-up is up (FollowPopUp) the leftmost
// window that shows it whole. In this order:
// - a visible cursor, with kCursorMargin columns right of it (the character being typed and
//   the next) unless it is in the screen's last columns: the pop-up's window when that shows
//   it, else the left edge when that shows it, else the right edge;
// - with the cursor hidden (a pop-up waiting for a key), the pop-up's window;
// - else the left edge.
// The choice depends only on the cursor and the pop-up: a change of the clock alone never
// moves the window, and a cursor that stays where it is keeps it where it is. There are two
// windows but for a pop-up, so typing across the edge moves the picture once, not at every
// key.
int TerminalDisplay::ChooseColumns(const Look& look) const {
  const int right_edge = kScreenCols - shown_cols_;
  const int popup_window = popup_top_ >= 0 ? std::clamp(popup_right_ + 1 - shown_cols_, 0, right_edge) : -1;
  if (!look.cursor_visible) return std::max(popup_window, 0);
  const int cursor_col = look.cursor.Col();
  auto shows_cursor = [&](int first) {
    return cursor_col >= first && (cursor_col + kCursorMargin < first + shown_cols_ || first == right_edge);
  };
  if (popup_window >= 0 && shows_cursor(popup_window)) return popup_window;
  return shows_cursor(0) ? 0 : right_edge;
}

// The window's columns start at PC column `first`: what the terminal shows, column for column,
// stands for the cells of the new columns, and the next picture draws only what differs.
void TerminalDisplay::MoveColumns(int first) {
  if (first == hview_) return;
  for (int w = 0; w < shown_rows_; ++w) {
    uint8_t* row = shown_.data() + w * kRowBytes;
    uint8_t* row_extras = shown_extras_.data() + w * kScreenCols;
    std::memmove(row + CellOffset(first), row + CellOffset(hview_), CellBytes(static_cast<size_t>(shown_cols_)));
    std::memmove(row_extras + first, row_extras + hview_, static_cast<size_t>(shown_cols_));
  }
  hview_ = first;
}

void TerminalDisplay::Draw(const uint8_t* cells, const uint8_t* extras, const Look& look, const uint8_t* scrolled,
                           const uint8_t* scrolled_extras, int scrolled_count) {
  const size_t begin = out_.size();
  out_.append(kBeginUpdate);
  bool new_pens = !pens_valid_ || look.adapter != look_.adapter || look.blink_enabled != look_.blink_enabled;
  bool full = !shown_valid_ || (pens_valid_ && new_pens);
  UpdatePens(look.adapter, look.blink_enabled, new_pens);
  if (!full && scrolled_count > 0) ScrollOff(scrolled, scrolled_extras, scrolled_count);
  if (Windowed()) {
    if (last_cells_valid_) FollowRowZero(cells, look, scrolled_count);
    view_ = ChooseWindow(cells, extras, look);
  }
  if (Narrow()) {
    if (last_cells_valid_) FollowPopUp(cells, scrolled_count);
    MoveColumns(ChooseColumns(look));
  }
  if (!full) KeepTerminalRowsAbove(cells);
  if (full) {
    PushToScrollback(rows_to_keep_);
    rows_to_keep_ = 0;
  }
  for (int w = 0; w < shown_rows_; ++w) {
    DrawRowChanges(w, cells + (view_ + w) * kRowBytes, extras + (view_ + w) * kScreenCols, full || row_unknown_[w]);
  }
  row_unknown_.fill(false);
  std::memcpy(shown_.data(), cells + view_ * kRowBytes, static_cast<size_t>(shown_rows_) * kRowBytes);
  std::memcpy(shown_extras_.data(), extras + view_ * kScreenCols, static_cast<size_t>(shown_rows_) * kScreenCols);
  if (cells != last_cells_.data()) std::memcpy(last_cells_.data(), cells, kScreenBytes);
  if (extras != last_extras_.data()) std::memcpy(last_extras_.data(), extras, kScreenCells);
  last_cells_valid_ = true;
  shown_valid_ = true;
  look_ = look;
  DrawCursor(look);
  if (out_.size() == begin + kBeginUpdate.size()) {
    out_.resize(begin);  // nothing changed
  } else {
    out_.append(kEndUpdate);
  }
}

void TerminalDisplay::UpdatePens(AdapterKind adapter, bool blink_enabled, bool force) {
  if (!force && pens_valid_ && adapter == pens_adapter_ && blink_enabled == pens_blink_) return;
  for (int attr = 0; attr < 256; ++attr) {
    const CellPen pen = PenForAttribute(static_cast<Attribute>(attr), adapter, blink_enabled);
    for (int extras = 0; extras < kExtraCombinations; ++extras) {
      CellPen& with = pens_[extras][attr];
      with = pen;
      with.underline = pen.underline || (extras & kExtraUnderline) != 0;
      with.italic = (extras & kExtraItalic) != 0;
    }
  }
  pens_adapter_ = adapter;
  pens_blink_ = blink_enabled;
  pens_valid_ = true;
}

void TerminalDisplay::SetTerminalCursorStyle(int style) {
  if (!cursor_style_changed_) cursor_style_ = style;
  terminal_cursor_style_ = style;
}

void TerminalDisplay::DrawCursor(const Look& look) {
  const int row = look.cursor.Row() - view_;
  const int col = look.cursor.Col() - hview_;
  DrawCursorAt(top_ + row, left_ + col,
               look.cursor_visible && row >= 0 && row < shown_rows_ && col >= 0 && col < shown_cols_,
               look.cursor_shape);
}

// The cursor at the terminal's row and column.
void TerminalDisplay::DrawCursorAt(int row, int col, bool visible, uint16_t cursor_shape) {
  if (!visible) {
    if (cursor_shown_ != 0) out_.append("\x1b[?25l");
    cursor_shown_ = 0;
    return;
  }
  MoveTo(row, col);
  // The PC's normal cursor is the terminal's own, in the style its user chose; only a block
  // cursor (the editor's insert mode, say) is sent as a style of its own.
  uint16_t start = (cursor_shape >> kCursorStartShift) & kCursorLineMask;
  int style = start <= kBlockCursorLastStart ? kStyleBlinkingBlock : terminal_cursor_style_;
  if (style != cursor_style_) {
    out_.append("\x1b[");
    AppendNumber(static_cast<unsigned>(style));
    out_.append(" q");
    cursor_style_ = style;
    cursor_style_changed_ = true;
  }
  if (cursor_shown_ != 1) out_.append("\x1b[?25h");
  cursor_shown_ = 1;
}

void TerminalDisplay::ShowTooSmall() {
  std::string_view text = kTooSmallMessage.substr(
      0, std::min(kTooSmallMessage.size(), static_cast<size_t>(cols_ > 0 ? cols_ : 0)));
  out_.append("\x1b[0m\x1b[2J\x1b[H");
  out_.append(text);
  out_.append("\x1b[?25l");
  Forget();
  cursor_shown_ = 0;
  message_shown_ = true;
}

void TerminalDisplay::MoveTo(int row, int col) {
  if (row == cur_row_ && col == cur_col_) return;
  if (row == cur_row_ && cur_col_ >= 0 && col > cur_col_) {
    out_.append("\x1b[");
    if (col - cur_col_ > 1) AppendNumber(static_cast<unsigned>(col - cur_col_));
    out_.push_back('C');
  } else if (col == 0 && cur_col_ >= 0 && row == cur_row_ + 1) {
    out_.append("\r\n");
  } else {
    out_.append("\x1b[");
    AppendNumber(static_cast<unsigned>(row + 1));
    out_.push_back(';');
    AppendNumber(static_cast<unsigned>(col + 1));
    out_.push_back('H');
  }
  cur_row_ = row;
  cur_col_ = col;
}

void TerminalDisplay::SetPen(const CellPen& pen) {
  if (pen_known_ && pen == pen_) return;
  constexpr unsigned kFg = 30, kBrightFg = 90, kBg = 40, kBrightBg = 100;
  constexpr unsigned kUnderline = 4, kNoUnderline = 24, kBlink = 5, kNoBlink = 25, kItalic = 3, kNoItalic = 23;
  out_.append("\x1b[");
  bool first = true;
  auto part = [&](unsigned code) {
    if (!first) out_.push_back(';');
    AppendNumber(code);
    first = false;
  };
  if (!pen_known_) part(0);
  // A colour is one number in the terminal's palette, or 38;2;r;g;b (48 for the background)
  // in the PC's own RGB values; the default pen is the terminal's own either way.
  constexpr unsigned kDefaultFgCode = 39, kDefaultBgCode = 49, kRgbFg = 38, kRgbBg = 48, kRgbForm = 2;
  auto colour = [&](const CellPen& p, bool background) {
    if (TerminalDefault(p)) {
      part(background ? kDefaultBgCode : kDefaultFgCode);
      return;
    }
    uint8_t c = background ? p.bg : p.fg;
    if (palette_ == Palette::kPcRgb) {
      const PcRgb& rgb = RgbOfPcColour(c);
      part(background ? kRgbBg : kRgbFg);
      part(kRgbForm);
      part(rgb.r);
      part(rgb.g);
      part(rgb.b);
      return;
    }
    unsigned base = background ? (c & kIntensityBit ? kBrightBg : kBg) : (c & kIntensityBit ? kBrightFg : kFg);
    part(base + kPcToAnsi[c & kMonoFgMask]);
  };
  auto same_fg = [&](const CellPen& a, const CellPen& b) {
    return TerminalDefault(a) == TerminalDefault(b) && (TerminalDefault(a) || a.fg == b.fg);
  };
  auto same_bg = [&](const CellPen& a, const CellPen& b) {
    return TerminalDefault(a) == TerminalDefault(b) && (TerminalDefault(a) || a.bg == b.bg);
  };
  if (!pen_known_ ? !TerminalDefault(pen) : !same_fg(pen, pen_)) colour(pen, false);
  if (!pen_known_ ? !TerminalDefault(pen) : !same_bg(pen, pen_)) colour(pen, true);
  if (pen_known_ ? pen.underline != pen_.underline : pen.underline) {
    part(pen.underline ? kUnderline : kNoUnderline);
  }
  if (pen_known_ ? pen.italic != pen_.italic : pen.italic) part(pen.italic ? kItalic : kNoItalic);
  if (pen_known_ ? pen.blink != pen_.blink : pen.blink) part(pen.blink ? kBlink : kNoBlink);
  out_.push_back('m');
  pen_ = pen;
  pen_known_ = true;
}

void TerminalDisplay::AppendNumber(unsigned n) {
  char digits[10];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out_.push_back(digits[--len]);
}

// The last row used is the cursor's, or (unless `at_cursor`) a lower one that shows a
// character; the picture stays as it is down to it, and the rows below it become the
// terminal's own, for the user's prompt and what follows.
void TerminalDisplay::ParkCursorAtExit(ScreenPos pos, bool at_cursor) {
  out_.clear();
  if (full_window_) LeaveFullWindow();
  if (TooSmall()) return Flush();
  int last_used = std::min(static_cast<int>(pos.Row()), kScreenRows - 1);
  auto shows_text = [](const uint8_t* line) {
    for (int col = 0; col < kScreenCols; ++col) {
      ConstCellRef cell = ConstCellRun(line)[col];
      if (!Unwritten(cell) && cell.Char() != ' ' && cell.Char() != 0) return true;
    }
    return false;
  };
  for (int row = kScreenRows - 1; row > last_used && last_cells_valid_ && !at_cursor; --row) {
    if (shows_text(last_cells_.data() + row * kRowBytes)) last_used = row;
  }
  int row = std::clamp(last_used - view_, -1, shown_rows_ - 1) + 1;
  SetPen(CellPen{});
  if (top_ + row >= rows_) {
    LineFeedAtBottom();
    row = rows_ - 1 - top_;
  }
  MoveTo(top_ + row, left_);
  out_.append("\x1b[0m");
  if (row < shown_rows_) out_.append(kEraseBelow);
  pen_known_ = false;
  Flush();
}

void TerminalDisplay::Flush() {
  constexpr int kWaitMs = 100;
  size_t done = 0;
  while (fd_ >= 0 && done < out_.size()) {
    ssize_t n = write(fd_, out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{.fd = fd_, .events = POLLOUT, .revents = 0};
      if (poll(&p, 1, kWaitMs) <= 0) break;
    } else {
      break;  // the terminal is gone
    }
  }
}

}  // namespace qel
