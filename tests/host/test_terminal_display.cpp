#include "host/terminal_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace qel {
namespace {

// A small terminal that understands exactly what the renderer may send: cursor position and
// forward moves, CR LF (a line feed on the last row scrolls into the scrollback), SGR colours
// with the default ones (39, 49: grey on black here), underline, italic and blink, screen clear, and
// UTF-8 text.
class TerminalModel {
 public:
  struct Cell {
    char32_t c = U' ';
    CellPen pen;
  };

  TerminalModel(int cols, int rows) : cols_(cols), rows_(rows), cells_(cols * rows) {}

  // Position, pen and cells persist between calls, so a frame that sends only changes builds on
  // the earlier ones. A sequence or a UTF-8 character must be complete within one call.
  void Apply(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Escape(bytes, i + 1);
      } else if (b == '\r') {
        col_ = 0, ++i;
      } else if (b == '\n') {
        ++i;
        if (row_ < rows_ - 1) {
          ++row_;
        } else {
          // The top row is recorded as text and as cells before it is erased. The new bottom row
          // takes the current pen, as terminals do, so a background colour still active at the
          // line feed shows up as a coloured row.
          scrollback_.push_back(Text(0));
          scrollback_cells_.emplace_back(cells_.begin(), cells_.begin() + cols_);
          cells_.erase(cells_.begin(), cells_.begin() + cols_);
          cells_.resize(cells_.size() + cols_, Cell{U' ', pen_});
        }
      } else {
        // The lead byte gives the length, three bytes at most, which is enough for the glyphs of
        // code page 437. For E2 95 94 the lead leaves 2, the next byte makes it 95h and the last
        // one 2554h.
        int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        char32_t c = length == 1 ? b : b & (length == 2 ? 0x1F : 0x0F);
        for (int k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
        i += length;
        ASSERT_TRUE(row_ < rows_ && col_ < cols_) << "text outside the terminal";
        cells_[row_ * cols_ + col_] = {c, pen_};
        // In the last column the cursor stays put, so further text would overwrite that cell. The
        // renderer has to move the cursor itself to reach the next row.
        if (col_ < cols_ - 1) ++col_;  // no automatic wrap
      }
    }
  }

  const Cell& At(int row, int col) const { return cells_[row * cols_ + col]; }
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  bool CursorShown() const { return cursor_shown_; }
  int CursorStyle() const { return cursor_style_; }
  const std::vector<std::string>& Scrollback() const { return scrollback_; }
  const std::vector<Cell>& ScrollbackCells(size_t i) const { return scrollback_cells_.at(i); }
  // A row of the terminal's own content scrolled off before a program started.
  void AddToScrollback(std::string_view text) {
    std::vector<Cell> row(static_cast<size_t>(cols_));
    for (size_t col = 0; col < text.size(); ++col) row[col].c = static_cast<char32_t>(text[col]);
    scrollback_cells_.push_back(row);
    scrollback_.emplace_back(text);
    scrollback_.back().resize(static_cast<size_t>(cols_), ' ');
  }
  // The terminal takes `rows` rows as tmux does: growing, it brings rows back from its
  // scrollback above the others; shrinking, it drops the rows below the cursor's and then
  // pushes its top rows into the scrollback. The cursor moves with its row. Or, as xterm
  // grows, rows come at the bottom.
  void Resize(int rows, bool as_tmux) {
    const int bottom_rows = rows - rows_;
    if (!as_tmux) {
      rows_ = rows;
      cells_.resize(static_cast<size_t>(rows * cols_));
      return;
    }
    for (int n = bottom_rows; n > 0 && !scrollback_.empty(); --n, ++row_) {
      cells_.insert(cells_.begin(), scrollback_cells_.back().begin(), scrollback_cells_.back().end());
      scrollback_cells_.pop_back();
      scrollback_.pop_back();
    }
    const int dropped = std::min(-bottom_rows, rows_ - 1 - row_);
    if (dropped > 0) cells_.resize(cells_.size() - static_cast<size_t>(dropped * cols_));
    for (int n = -bottom_rows - std::max(dropped, 0); n > 0; --n, --row_) {
      scrollback_.push_back(Text(0));
      scrollback_cells_.emplace_back(cells_.begin(), cells_.begin() + cols_);
      cells_.erase(cells_.begin(), cells_.begin() + cols_);
    }
    rows_ = rows;
    cells_.resize(static_cast<size_t>(rows * cols_));
  }
  // Writes the row as the terminal's own content (what was there before a program started).
  void Fill(int row, std::string_view text) {
    for (size_t col = 0; col < text.size(); ++col) cells_[row * cols_ + col] = {static_cast<char32_t>(text[col]), {}};
  }
  std::string Text(int row) const {
    std::string s;
    for (int col = 0; col < cols_; ++col) s += static_cast<char>(At(row, col).c);
    return s;
  }

 private:
  // Takes the index just after ESC and returns the one just after the final byte. The parameter
  // list starts with a single 0, so an omitted number reads as 0: "[5;9H" gives 5 and 9, "[H"
  // gives 0.
  size_t Escape(const std::string& bytes, size_t i) {
    EXPECT_EQ(bytes[i], '[');
    std::vector<int> params{0};
    std::string marks;
    for (++i; i < bytes.size(); ++i) {
      char b = bytes[i];
      if (b >= '0' && b <= '9') {
        params.back() = params.back() * 10 + (b - '0');
      } else if (b == ';') {
        params.push_back(0);
      } else if (b == '?' || b == ' ') {
        marks += b;
      } else {
        Command(b, params, marks);
        return i + 1;
      }
    }
    ADD_FAILURE() << "unfinished sequence";
    return i;
  }

  void Command(char final, const std::vector<int>& p, const std::string& marks) {
    static constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (final == 'H') {
      row_ = std::max(p[0], 1) - 1;
      col_ = p.size() > 1 ? std::max(p[1], 1) - 1 : 0;
    } else if (final == 'C') {
      col_ += std::max(p[0], 1);
    } else if (final == 'J' && p[0] == 3) {  // the saved lines only
      scrollback_.clear();
      scrollback_cells_.clear();
    } else if (final == 'J') {  // 0: from the cursor on, 2: all
      size_t from = p[0] == 0 ? static_cast<size_t>(row_ * cols_ + col_) : 0;
      for (size_t i = from; i < cells_.size(); ++i) cells_[i] = {U' ', pen_};
    } else if (final == 'q' && marks == " ") {
      cursor_style_ = p[0];
    } else if ((final == 'h' || final == 'l') && marks == "?") {
      if (p[0] == 25) cursor_shown_ = final == 'h';
      if (p[0] == 1049 && final == 'h' && main_cells_.empty()) {  // saves the cursor, clears
        main_cells_ = cells_;
        main_row_ = row_, main_col_ = col_;
        for (Cell& c : cells_) c = {U' ', pen_};
      } else if (p[0] == 1049 && final == 'l' && !main_cells_.empty()) {
        cells_ = std::move(main_cells_);
        main_cells_.clear();
        row_ = main_row_, col_ = main_col_;
      }
    } else if (final == 'm') {
      for (int v : p) {
        if (v == 0) pen_ = {};
        if (v == 39) pen_.fg = 7;
        if (v == 49) pen_.bg = 0;
        if (v >= 30 && v <= 37) pen_.fg = kAnsiToPc[v - 30];
        if (v >= 90 && v <= 97) pen_.fg = kAnsiToPc[v - 90] + 8;
        if (v >= 40 && v <= 47) pen_.bg = kAnsiToPc[v - 40];
        if (v >= 100 && v <= 107) pen_.bg = kAnsiToPc[v - 100] + 8;
        if (v == 4 || v == 24) pen_.underline = v == 4;
        if (v == 3 || v == 23) pen_.italic = v == 3;
        if (v == 5 || v == 25) pen_.blink = v == 5;
      }
    } else {
      ADD_FAILURE() << "unexpected sequence ending in " << final;
    }
  }

  int cols_, rows_;
  std::vector<Cell> cells_;
  std::vector<Cell> main_cells_;  // the main screen while the alternate one shows
  int main_row_ = 0, main_col_ = 0;
  int row_ = 0, col_ = 0;
  CellPen pen_;
  bool cursor_shown_ = true;
  int cursor_style_ = 0;
  std::vector<std::string> scrollback_;
  std::vector<std::vector<Cell>> scrollback_cells_;
};

struct Screen {
  std::vector<uint8_t> cells = std::vector<uint8_t>(kScreenBytes);
  Frame frame;

  Screen() {
    for (int i = 0; i < kScreenCells; ++i) CellRun(cells.data())[i].Set(' ', 0x07);
    frame.cells = cells.data();
  }
  void Put(int row, int col, std::string_view text, uint8_t attr) {
    for (char c : text) CellRef(cells.data() + CellOffset(row, col++)).Set(static_cast<uint8_t>(c), attr);
  }
};

// The model's picture equals the screen, cell for cell, at the given top-left.
void ExpectShows(const TerminalModel& model, const Screen& s, int top = 0, int left = 0) {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      ConstCellRef cell(s.cells.data() + CellOffset(row, col));
      const TerminalModel::Cell& got = model.At(top + row, left + col);
      ASSERT_EQ(got.c, Cp437ToUnicode(cell.Char())) << row << "," << col;
      ASSERT_EQ(got.pen, PenForAttribute(cell.Attr(), s.frame.adapter, s.frame.blink_enabled))
          << row << "," << col;
    }
  }
}

TEST(TerminalDisplay, DrawsTheWholeFrameFirst) {
  Screen s;
  s.Put(0, 0, "Hello", 0x1E);
  s.Put(24, 76, "\xC9\xCD\xBB\x01", 0x4F);
  s.frame.cursor = ScreenPos(3, 7);
  TerminalDisplay display(-1);
  TerminalModel model(80, 25);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ExpectShows(model, s);
  EXPECT_EQ(model.At(0, 0).pen, (CellPen{.fg = 14, .bg = 1}));
  EXPECT_EQ(model.At(24, 76).c, U'\u2554');
  EXPECT_TRUE(model.CursorShown());
  EXPECT_EQ(model.CursorRow(), 3);
  EXPECT_EQ(model.CursorCol(), 7);
  EXPECT_EQ(model.CursorStyle(), 0);  // 0607h, the normal cursor: the terminal's own style
  EXPECT_FALSE(display.CursorStyleChanged());

  s.frame.cursor_shape = 0x0007;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.CursorStyle(), 1);  // block
  EXPECT_TRUE(display.CursorStyleChanged());
  s.frame.cursor_shape = 0x2607;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_FALSE(model.CursorShown());
}

// A full-screen child's picture at 120 x 40 with video memory holding its top-left 80 x 25.
struct FullWindow {
  static constexpr CellSize kSize{120, 40};
  std::vector<uint8_t> cells = std::vector<uint8_t>(CellBytes(kSize.cols * kSize.rows));
  FullWindowPicture picture{.cells = cells.data(), .size = kSize, .cursor_row = 39, .cursor_col = 100, .version = 1};
  Screen video;

  FullWindow() {
    for (int i = 0; i < kSize.cols * kSize.rows; ++i) CellRun(cells.data())[i].Set(' ', 0x07);
    video.frame.full_window = &picture;
  }
  void Put(int row, int col, std::string_view text, uint8_t attr) {
    for (char c : text) CellRef(cells.data() + CellOffset(row, col++, kSize.cols)).Set(static_cast<uint8_t>(c), attr);
    ++picture.version;
    Mirror();
  }
  void Mirror() {
    for (int row = 0; row < kScreenRows; ++row) {
      std::memcpy(&video.cells[row * kRowBytes], &cells[CellOffset(row, 0, kSize.cols)], kRowBytes);
    }
  }
};

TEST(TerminalDisplay, AFullScreenChildHasTheWholeWindowAndThePcScreenComesBack) {
  Screen s;
  s.Put(0, 0, "shell screen", 0x1E);
  s.frame.cursor = ScreenPos(1, 0);
  TerminalDisplay display(-1, 120, 40);
  TerminalModel model(120, 40);
  display.Present(s.frame);
  model.Apply(display.LastOutput());

  FullWindow child;
  child.Put(0, 0, "editor", 0x07);
  child.Put(39, 108, "bottom-right", 0x70);
  display.Present(child.video.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.Text(0).substr(0, 8), "editor  ");
  EXPECT_EQ(model.Text(39).substr(106), "  bottom-right");
  EXPECT_EQ(model.At(39, 119).pen, (CellPen{.fg = 0, .bg = 7}));
  EXPECT_EQ(model.CursorRow(), 39);
  EXPECT_EQ(model.CursorCol(), 100);

  // A pop-up drawn in video memory shows over the picture, with its cursor; when the cells
  // under it are put back, the picture is as it was.
  child.video.Put(5, 70, "POP-UP BOX", 0x4F);
  child.video.frame.cursor = ScreenPos(5, 72);
  display.Present(child.video.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.Text(5).substr(68, 14), "  POP-UP BOX  ");
  EXPECT_EQ(model.At(5, 75).pen, (CellPen{.fg = 15, .bg = 4}));
  EXPECT_EQ(model.CursorRow(), 5);
  EXPECT_EQ(model.CursorCol(), 72);
  child.Mirror();
  display.Present(child.video.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.Text(5), std::string(120, ' '));
  EXPECT_EQ(model.CursorRow(), 39);
  EXPECT_EQ(model.CursorCol(), 100);
  child.Put(20, 100, "more", 0x07);
  display.Present(child.video.frame);
  EXPECT_LT(display.LastOutput().size(), 40u) << "only what changed";
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.Text(20).substr(100, 4), "more");

  // Leaving, the terminal's main screen is back as the PC screen left it: nothing is drawn.
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ExpectShows(model, s);
  EXPECT_EQ(display.LastOutput().find("shell"), std::string::npos);
  EXPECT_EQ(model.CursorRow(), 1);
  EXPECT_EQ(model.CursorCol(), 0);

  // A resize on the whole window draws it all again.
  display.Present(child.video.frame);
  model.Apply(display.LastOutput());
  display.Resize(100, 30);
  TerminalModel smaller(100, 30);
  display.Present(child.video.frame);
  smaller.Apply(display.LastOutput());
  EXPECT_EQ(smaller.Text(0).substr(0, 6), "editor");
  EXPECT_EQ(smaller.Text(20).substr(96), "    ") << "cut to the terminal";
}

// A child's underline and italic (the frame's extras) are the terminal's own, over the pen of
// the cell's attribute; a change of them alone is drawn (vim's cursor line moving over blank
// lines), also for rows on their way to the scrollback.
TEST(TerminalDisplay, AChildsExtrasAreTheTerminalsUnderlineAndItalic) {
  Screen s;
  s.Put(2, 0, "man page", 0x1B);
  std::vector<uint8_t> extras(kScreenCells);
  extras[2 * kScreenCols + 0] = extras[2 * kScreenCols + 1] = kExtraUnderline;
  extras[2 * kScreenCols + 4] = kExtraItalic;
  extras[2 * kScreenCols + 5] = kExtraItalic | kExtraUnderline;
  s.frame.extras = extras.data();
  TerminalDisplay display(-1);
  TerminalModel model(80, 25);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.At(2, 0).pen, (CellPen{.fg = 11, .bg = 1, .underline = true}));
  EXPECT_EQ(model.At(2, 2).pen, (CellPen{.fg = 11, .bg = 1}));
  EXPECT_EQ(model.At(2, 4).pen, (CellPen{.fg = 11, .bg = 1, .italic = true}));
  EXPECT_EQ(model.At(2, 5).pen, (CellPen{.fg = 11, .bg = 1, .underline = true, .italic = true}));

  std::fill(extras.begin(), extras.end(), 0);
  for (int col = 0; col < kScreenCols; ++col) extras[5 * kScreenCols + col] = kExtraUnderline;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_FALSE(model.At(2, 0).pen.underline);
  EXPECT_FALSE(model.At(2, 5).pen.italic);
  EXPECT_TRUE(model.At(5, 0).pen.underline);
  EXPECT_TRUE(model.At(5, 79).pen.underline);
  s.frame.extras = nullptr;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_FALSE(model.At(5, 40).pen.underline);

  // A terminal that shows no italic gets none.
  display.SetExtrasShown(kExtraUnderline);
  std::fill(extras.begin(), extras.end(), kExtraItalic | kExtraUnderline);
  s.frame.extras = extras.data();
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.At(2, 0).pen, (CellPen{.fg = 11, .bg = 1, .underline = true}));

  // Rows scrolled off carry theirs into the scrollback, the flood's later rows too.
  constexpr int kScrolled = 30;
  std::vector<uint8_t> rows(kScrolled * kRowBytes);
  std::vector<uint8_t> row_extras(kScrolled * kScreenCols);
  for (int r = 0; r < kScrolled; ++r) {
    for (int col = 0; col < kScreenCols; ++col) rows[r * kRowBytes + col * 2] = 'a' + r % 26, rows[r * kRowBytes + col * 2 + 1] = 0x07;
  }
  row_extras[0] = row_extras[(kScrolled - 1) * kScreenCols + 3] = kExtraUnderline;
  s.frame.scrolled_rows = rows.data();
  s.frame.scrolled_extras = row_extras.data();
  s.frame.scrolled_count = kScrolled;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ASSERT_EQ(model.Scrollback().size(), static_cast<size_t>(kScrolled));
  EXPECT_TRUE(model.ScrollbackCells(0)[0].pen.underline);
  EXPECT_FALSE(model.ScrollbackCells(0)[1].pen.underline);
  EXPECT_TRUE(model.ScrollbackCells(kScrolled - 1)[3].pen.underline);
  EXPECT_FALSE(model.ScrollbackCells(kScrolled - 1)[4].pen.underline);
}

// Over a full-screen child's picture a pop-up's cells carry none of the picture's extras; when
// the cells under it are put back, the picture's are drawn again.
TEST(TerminalDisplay, APopUpOverAFullScreenChildHidesItsUnderlineUntilItGoes) {
  TerminalDisplay display(-1, 120, 40);
  TerminalModel model(120, 40);
  FullWindow child;
  std::vector<uint8_t> extras(FullWindow::kSize.cols * FullWindow::kSize.rows);
  for (int col = 0; col < FullWindow::kSize.cols; ++col) extras[5 * FullWindow::kSize.cols + col] = kExtraUnderline;
  child.picture.extras = extras.data();
  child.Put(5, 60, "cursor line of the editor", 0x07);
  display.Present(child.video.frame);
  model.Apply(display.LastOutput());
  EXPECT_TRUE(model.At(5, 75).pen.underline);
  EXPECT_TRUE(model.At(5, 110).pen.underline);
  child.video.Put(5, 70, "POP-UP BOX", 0x4F);
  display.Present(child.video.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.At(5, 75).pen, (CellPen{.fg = 15, .bg = 4}));
  EXPECT_TRUE(model.At(5, 65).pen.underline) << "beside the box the picture shows";
  EXPECT_TRUE(model.At(5, 110).pen.underline);
  child.Mirror();
  display.Present(child.video.frame);
  model.Apply(display.LastOutput());
  EXPECT_TRUE(model.At(5, 75).pen.underline);
}

// The normal cursor is drawn in the style the terminal said it shows (a steady bar here):
// nothing is sent for it at first, and it comes back after a block cursor.
TEST(TerminalDisplay, TheNormalCursorKeepsTheTerminalsOwnStyle) {
  constexpr int kSteadyBar = 6;
  Screen s;
  s.frame.cursor = ScreenPos(3, 7);
  TerminalDisplay display(-1);
  display.SetTerminalCursorStyle(kSteadyBar);
  TerminalModel model(80, 25);
  display.Present(s.frame);
  EXPECT_EQ(display.LastOutput().find(" q"), std::string::npos);
  EXPECT_FALSE(display.CursorStyleChanged());
  s.frame.cursor_shape = 0x0007;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.CursorStyle(), 1);  // block
  s.frame.cursor_shape = 0x0607;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.CursorStyle(), kSteadyBar);
}

TEST(TerminalDisplay, SendsOnlyWhatChanged) {
  Screen s;
  TerminalDisplay display(-1);
  TerminalModel model(80, 25);
  display.Present(s.frame);
  model.Apply(display.LastOutput());

  s.Put(10, 5, "X", 0x07);
  s.Put(24, 79, "Y", 0x70);
  display.Present(s.frame);
  const std::string& out = display.LastOutput();
  EXPECT_NE(out.find('X'), std::string::npos);
  EXPECT_NE(out.find('Y'), std::string::npos);
  // A repaint would need at least 2000 characters, so a limit of 60 bytes for two changed cells
  // proves that the rest was skipped.
  EXPECT_LT(out.size(), 60u) << out;
  model.Apply(out);
  ExpectShows(model, s);

  // The same frame again must send nothing at all, not even a cursor position.
  display.Present(s.frame);
  EXPECT_EQ(display.LastOutput(), "");
}

TEST(TerminalDisplay, FollowsAnySequenceOfChanges) {
  std::mt19937 random(437);
  Screen s;
  TerminalDisplay display(-1);
  TerminalModel model(80, 25);
  for (int frame = 0; frame < 40; ++frame) {
    int changes = frame % 5 == 0 ? 400 : 1 + random() % 12;
    for (int i = 0; i < changes; ++i) {
      int cell = static_cast<int>(random() % kScreenCells);
      // Runs of neighbours, so forward moves over kept cells are exercised.
      for (int k = 0; k < 1 + static_cast<int>(random() % 4) && cell + k < kScreenCells; ++k) {
        CellRef at = CellRun(s.cells.data())[cell + k];
        at.Char() = static_cast<uint8_t>(random());
        at.Attr() = static_cast<uint8_t>(random() % 3 == 0 ? random() : 0x07);
      }
    }
    s.frame.adapter = frame >= 30 ? AdapterKind::kMda : AdapterKind::kEgaColor;
    s.frame.blink_enabled = frame < 20;
    s.frame.cursor = ScreenPos(static_cast<int>(random() % 25), static_cast<int>(random() % 80));
    display.Present(s.frame);
    model.Apply(display.LastOutput());
    ExpectShows(model, s);
    ASSERT_EQ(model.CursorRow(), s.frame.cursor.Row());
    ASSERT_EQ(model.CursorCol(), s.frame.cursor.Col());
  }
}

TEST(TerminalDisplay, HoldsThePictureWhileTheDisplayIsOff) {
  Screen before;
  before.Put(0, 0, "before", 0x07);
  TerminalDisplay display(-1);
  display.Present(before.frame);

  Screen during;
  during.Put(0, 0, "during", 0x1F);
  during.frame.display_enabled = false;
  display.Present(during.frame);
  EXPECT_EQ(display.LastOutput(), "");

  // A redraw needed meanwhile shows the held picture, not the hidden one.
  display.Resize(80, 25);
  display.Present(during.frame);
  // A new, blank model: it can match only if the output after Resize draws the complete held
  // picture, although the size did not change.
  TerminalModel model(80, 25);
  model.Apply(display.LastOutput());
  ExpectShows(model, before);

  during.frame.display_enabled = true;
  display.Present(during.frame);
  model.Apply(display.LastOutput());
  ExpectShows(model, during);
}

// On a colour adapter the low four bits are the foreground and the next three the background. Bit
// 80h means blink or, with blinking off, a bright background: 9Eh gives background 1 with blink,
// or 9 without. The monochrome rows cover underline, reverse and the four values that show
// nothing, 80h and 88h without blink too.
TEST(TerminalDisplay, AttributesBecomePens) {
  struct Case {
    uint8_t attr;
    AdapterKind adapter;
    bool blink_enabled;
    CellPen pen;
  };
  constexpr auto kColor = AdapterKind::kEgaColor, kMono = AdapterKind::kMda;
  const Case cases[] = {
      {0x1E, kColor, true, {.fg = 14, .bg = 1}},
      {0x9E, kColor, true, {.fg = 14, .bg = 1, .blink = true}},
      {0x9E, kColor, false, {.fg = 14, .bg = 9}},  // bright background instead of blink
      {0x07, kMono, true, {.fg = 7, .bg = 0}},
      {0x0F, kMono, true, {.fg = 15, .bg = 0}},
      {0x01, kMono, true, {.fg = 7, .bg = 0, .underline = true}},
      {0x09, kMono, true, {.fg = 15, .bg = 0, .underline = true}},
      {0x70, kMono, true, {.fg = 0, .bg = 7}},
      {0xF0, kMono, true, {.fg = 0, .bg = 7, .blink = true}},
      {0xF0, kMono, false, {.fg = 0, .bg = 15}},
      {0x87, kMono, true, {.fg = 7, .bg = 0, .blink = true}},
      {0x1E, AdapterKind::kEgaMono, true, {.fg = 15, .bg = 0}},  // colours show as grey
      {0x00, kMono, true, {.fg = 0, .bg = 0}},
      {0x08, kMono, true, {.fg = 0, .bg = 0}},
      {0x80, kMono, true, {.fg = 0, .bg = 0}},
      {0x88, kMono, true, {.fg = 0, .bg = 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PenForAttribute(c.attr, c.adapter, c.blink_enabled), c.pen)
        << std::hex << int{c.attr} << " mono=" << IsMonochrome(c.adapter);
  }
}

TEST(TerminalDisplay, SmallTerminalGetsAMessageUntilItGrows) {
  Screen s;
  s.Put(0, 0, "picture", 0x07);
  TerminalDisplay display(-1, 59, 30);
  display.Present(s.frame);
  TerminalModel small(59, 30);
  small.Apply(display.LastOutput());
  EXPECT_EQ(small.Text(0).substr(0, TerminalDisplay::kTooSmallMessage.size()),
            TerminalDisplay::kTooSmallMessage);
  EXPECT_FALSE(small.CursorShown());
  display.Present(s.frame);
  EXPECT_EQ(display.LastOutput(), "");

  display.Resize(80, 25);
  display.Present(s.frame);
  TerminalModel grown(80, 25);
  grown.Apply(display.LastOutput());
  ExpectShows(grown, s);
}

// The area beside the screen is the terminal's own, whatever the border colour.
TEST(TerminalDisplay, TheAreaBesideTheScreenIsTheTerminals) {
  Screen s;
  s.Put(0, 0, "top-left", 0x1F);
  s.frame.border = 1;
  TerminalDisplay display(-1, 100, 30);
  TerminalModel model(100, 30);
  model.Fill(27, "the terminal's own");
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ExpectShows(model, s);
  for (auto [row, col] : {std::pair{0, 80}, {10, 99}, {29, 99}, {25, 0}}) {
    EXPECT_EQ(model.At(row, col).pen, CellPen{}) << row << "," << col;
  }
  EXPECT_EQ(model.Text(27).substr(0, 18), "the terminal's own");
}

// A screen as the machine starts it at the terminal's cursor: nothing written yet.
struct UnwrittenScreen : Screen {
  UnwrittenScreen() {
    for (int i = 0; i < kScreenCells; ++i) CellRun(cells.data())[i].Set(kUnwrittenChar, kUnwrittenAttribute);
  }
  // The whole screen scrolls up `n` rows; the rows that leave go with the next frame.
  void ScrollUp(int n) {
    scrolled.assign(cells.begin(), cells.begin() + n * kRowBytes);
    cells.erase(cells.begin(), cells.begin() + n * kRowBytes);
    for (int i = 0; i < n * kScreenCols; ++i) cells.push_back(' '), cells.push_back(0x07);
    frame.cells = cells.data();
    frame.scrolled_rows = scrolled.data();
    frame.scrolled_count = n;
  }
  std::vector<uint8_t> scrolled;
};

// For a row of blanks the search finds nothing, npos + 1 wraps to 0 and the whole text is erased.
std::string Trim(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

TEST(TerminalDisplay, AProgramStartsAtTheCursorAndItsScrolledRowsReachTheScrollback) {
  TerminalModel model(80, 25);
  for (int row = 0; row < 4; ++row) model.Fill(row, "earlier " + std::to_string(row + 1));
  TerminalDisplay display(-1);
  EXPECT_EQ(display.StartAt(4), 4);
  UnwrittenScreen s;
  s.Put(4, 0, "listing", 0x07);
  s.frame.cursor = ScreenPos(5, 0);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(Trim(model.Text(0)), "earlier 1");
  EXPECT_EQ(Trim(model.Text(3)), "earlier 4");
  EXPECT_EQ(Trim(model.Text(4)), "listing");
  EXPECT_EQ(model.At(4, 0).pen, CellPen{});  // 07h in the terminal's own colours
  // Attribute 07h must use the terminal's default colours, not an explicit grey (code 37), so the
  // text follows the user's own colour scheme.
  EXPECT_EQ(display.LastOutput().find("37"), std::string::npos) << display.LastOutput();

  // The two top rows of the terminal leave, although the program never wrote them, and "listing"
  // moves from row 4 to row 2.
  s.ScrollUp(2);
  s.Put(24, 0, "last", 0x1E);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ASSERT_EQ(model.Scrollback().size(), 2u);
  EXPECT_EQ(Trim(model.Scrollback()[0]), "earlier 1");
  EXPECT_EQ(Trim(model.Scrollback()[1]), "earlier 2");
  EXPECT_EQ(Trim(model.Text(0)), "earlier 3");
  EXPECT_EQ(Trim(model.Text(2)), "listing");
  EXPECT_EQ(Trim(model.Text(24)), "last");
}

// `clear` in a child: the rows already in the scrollback go, the picture stays as drawn, and
// rows that scroll off after the erase reach the scrollback again.
TEST(TerminalDisplay, AnErasedHistoryErasesTheScrollback) {
  TerminalModel model(80, 25);
  TerminalDisplay display(-1);
  display.StartAt(0);
  UnwrittenScreen s;
  s.Put(0, 0, "gone", 0x07);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  s.ScrollUp(1);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ASSERT_EQ(model.Scrollback().size(), 1u);
  s.frame.scrolled_count = 0;
  s.frame.scrollback_erased = true;
  s.Put(0, 0, "top", 0x1E);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_TRUE(model.Scrollback().empty());
  EXPECT_EQ(Trim(model.Text(0)), "top");
  s.frame.scrollback_erased = false;
  s.ScrollUp(1);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ASSERT_EQ(model.Scrollback().size(), 1u);
  EXPECT_EQ(Trim(model.Scrollback()[0]), "top");
}

// At the end the user's prompt comes below the last row used; the picture's rows below it are
// the terminal's own again. The last row used is the cursor's or a lower one with text, or
// the cursor's alone for a picture kept from before a farewell.
TEST(TerminalDisplay, AtTheEndThePromptComesBelowTheLastRowUsed) {
  struct Case {
    bool at_cursor;
    int prompt_row;
  };
  for (const Case& c : {Case{false, 25}, Case{true, 3}}) {
    SCOPED_TRACE(c.at_cursor);
    TerminalModel model(80, 30);
    TerminalDisplay display(-1, 80, 30);
    Screen s;
    for (int row = 0; row < kScreenRows; ++row) s.Put(row, 0, std::string(kScreenCols, ' '), 0x1B);
    s.Put(1, 0, "C:\\>echo hi", 0x1B);
    s.Put(2, 0, "hi", 0x1B);
    s.Put(24, 35, "5:31 am", 0x1B);
    s.frame.cursor = ScreenPos(2, 2);
    display.Present(s.frame);
    model.Apply(display.LastOutput());
    display.ParkCursorAtExit(ScreenPos(2, 2), c.at_cursor);
    model.Apply(display.LastOutput());
    EXPECT_EQ(model.CursorRow(), c.prompt_row);
    EXPECT_EQ(model.CursorCol(), 0);
    EXPECT_EQ(Trim(model.Text(2)), "hi");
    EXPECT_EQ(model.At(0, 0).pen.bg, 1);  // the rows used keep their colours
    EXPECT_EQ(Trim(model.Text(24)), c.at_cursor ? "" : std::string(35, ' ') + "5:31 am");
    EXPECT_EQ(model.At(c.prompt_row, 0).pen, CellPen{});
  }
}

TEST(TerminalDisplay, InATallTerminalThePictureMovesDownBeforeTheTerminalScrolls) {
  TerminalModel model(80, 30);
  model.Fill(0, "earlier");
  TerminalDisplay display(-1, 80, 30);
  EXPECT_EQ(display.StartAt(1), 1);
  UnwrittenScreen s;
  s.Put(1, 0, "first", 0x07);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  for (int step = 0; step < 7; ++step) {
    s.ScrollUp(1);
    s.Put(24, 0, "row " + std::to_string(step), 0x07);
    display.Present(s.frame);
    model.Apply(display.LastOutput());
  }
  // Five rows below the picture were free; the last two scrolls moved the terminal.
  EXPECT_EQ(model.Scrollback().size(), 2u);
  // The picture began at the terminal's top row, so the line from before the program leaves first
  // and the program's own first line follows it.
  EXPECT_EQ(Trim(model.Scrollback().at(0)), "earlier");
  EXPECT_EQ(Trim(model.Scrollback().at(1)), "first");
  EXPECT_EQ(Trim(model.Text(29)), "row 6");
  EXPECT_EQ(Trim(model.Text(23)), "row 0");
}

// A flood of output: many rows scroll off between two pictures. Every one reaches the
// scrollback in order with its text and colours, the picture after it is exact, and rows of
// the terminal's default colours go out as plain text without cursor moves or colour codes.
TEST(TerminalDisplay, AFloodOfScrolledRowsReachesTheScrollbackWhole) {
  struct Case {
    int cols;       // terminal width
    int rows;       // terminal height
    int start_row;  // the terminal's cursor when the program starts
    int flood;      // rows scrolled off before the second picture
  } cases[] = {{80, 25, 0, 300}, {80, 25, 24, 30}, {80, 25, 10, 12}, {80, 30, 0, 300},
               {80, 30, 2, 27},  {80, 40, 30, 3},  {100, 25, 0, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << ", start " << c.start_row << ", flood " << c.flood);
    TerminalModel model(c.cols, c.rows);
    for (int row = 0; row < c.start_row; ++row) model.Fill(row, "before " + std::to_string(row));
    TerminalDisplay display(-1, c.cols, c.rows);
    int first_row = display.StartAt(c.start_row);
    Screen s;  // the program clears the screen: every cell written
    s.Put(first_row, 0, "shown first", 0x07);
    s.Put(24, 0, "bottom", 0x1E);
    display.Present(s.frame);
    model.Apply(display.LastOutput());

    // What the terminal's scrollback must get: the rows above the picture that scroll away,
    // then each row of the screen as it leaves.
    // The first picture, which writes over them, scrolled the rows above the start cursor
    // into the scrollback first.
    std::vector<std::vector<TerminalModel::Cell>> expected;
    for (int row = 0; row < c.start_row; ++row) {
      std::vector<TerminalModel::Cell> before;
      for (char ch : "before " + std::to_string(row)) before.push_back({static_cast<char32_t>(ch), {}});
      before.resize(kScreenCols);
      expected.push_back(before);
    }
    int picture_top = c.start_row - first_row;
    int free_below = c.rows - (picture_top + kScreenRows);
    int terminal_scrolls = c.start_row + std::max(0, c.flood - free_below);
    for (int row = 0; row < picture_top; ++row) {
      std::vector<TerminalModel::Cell> above;
      for (int col = 0; col < kScreenCols; ++col) above.push_back(model.At(row, col));
      expected.push_back(above);
    }
    s.Put(3, 0, "changed before it left", 0x4F);  // differs from what the terminal shows
    std::vector<uint8_t> scrolled;
    for (int i = 0; i < c.flood; ++i) {
      scrolled.insert(scrolled.end(), s.cells.begin(), s.cells.begin() + kRowBytes);
      std::vector<TerminalModel::Cell> left;
      for (int col = 0; col < kScreenCols; ++col) {
        ConstCellRef cell = ConstCellRun(s.cells.data())[col];
        left.push_back({Cp437ToUnicode(cell.Char()), PenForAttribute(cell.Attr(), s.frame.adapter, s.frame.blink_enabled)});
      }
      expected.push_back(left);
      s.cells.erase(s.cells.begin(), s.cells.begin() + kRowBytes);
      s.cells.resize(kScreenBytes);
      for (int col = 0; col < kScreenCols; ++col) CellRef(s.cells.data() + CellOffset(24, col)).Set(' ', 0x07);
      std::string line = "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 75), 'x');
      line.resize(std::min<size_t>(line.size(), kScreenCols));  // some fill the row
      uint8_t attr = i % 7 == 3 ? 0x1F : 0x07;  // some rows blue throughout, blanks too
      s.Put(24, 0, line, attr);
      if (attr != 0x07) s.Put(24, static_cast<int>(line.size()), std::string(kScreenCols - line.size(), ' '), attr);
      if (i % 11 == 5) s.Put(24, 40, "red", 0x0C);  // and some of mixed colours
    }
    s.frame.cells = s.cells.data();
    s.frame.scrolled_rows = scrolled.data();
    s.frame.scrolled_count = c.flood;
    display.Present(s.frame);
    model.Apply(display.LastOutput());

    int new_top = picture_top + std::min(c.flood, std::max(0, free_below));
    ExpectShows(model, s, new_top);
    ASSERT_EQ(model.Scrollback().size(), static_cast<size_t>(terminal_scrolls));
    for (size_t i = 0; i < static_cast<size_t>(terminal_scrolls); ++i) {
      const auto& got = model.ScrollbackCells(i);
      for (int col = 0; col < kScreenCols; ++col) {
        ASSERT_EQ(got[col].c, expected[i][col].c) << "scrollback row " << i << " col " << col;
        ASSERT_EQ(got[col].pen, expected[i][col].pen) << "scrollback row " << i << " col " << col;
      }
      for (int col = kScreenCols; col < c.cols; ++col) {  // beside the screen: the terminal's own
        ASSERT_EQ(got[col].pen.bg, CellPen{}.bg) << "scrollback row " << i << " col " << col;
      }
    }
    // The rest are on the terminal above the picture.
    for (size_t i = terminal_scrolls; i < expected.size(); ++i) {
      int row = new_top - static_cast<int>(expected.size() - i);
      ASSERT_GE(row, 0);
      for (int col = 0; col < kScreenCols; ++col) {
        ASSERT_EQ(model.At(row, col).c, expected[i][col].c) << "row above the picture " << row << " col " << col;
      }
    }
    if (c.flood >= 300) {
      // Past the first screenful, what goes out is text and line ends; codes only for the
      // coloured rows, the rows of the picture and the cursor.
      size_t codes = 0;
      for (size_t at = 0; (at = display.LastOutput().find('\x1b', at)) != std::string::npos; ++at) ++codes;
      EXPECT_LT(codes, 250u) << codes;
    }
  }
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

// The PC row a terminal row of a window shows, found by the row's label.
std::string Label(int row) { return "row " + std::to_string(row); }

struct LabelledScreen : Screen {
  LabelledScreen() {
    for (int row = 0; row < kScreenRows; ++row) Put(row, 0, Label(row), 0x1B);
    frame.cursor = ScreenPos(10, 5);
  }
};

int FirstRowShown(const TerminalModel& model) {
  std::string text = model.Text(0);
  return std::stoi(text.substr(4, 2));
}

TEST(TerminalDisplay, ASmallerTerminalShowsAWindowOfTheScreen) {
  struct Case {
    const char* what;
    int rows;
    int cursor_row;  // -1: hidden
    bool message;    // an alarm written on row 0 with nothing else changed
    int first_shown;
    int filled = kScreenRows - 1;  // rows from here to the clock row are blank
    uint8_t blank_attribute = 0x07;  // of every blank: the screen's background
  } cases[] = {
      {.what = "the clock row fits beside the cursor", .rows = 24, .cursor_row = 10, .message = false, .first_shown = 1},
      {.what = "the cursor on row 0", .rows = 24, .cursor_row = 0, .message = false, .first_shown = 0},
      {.what = "a message on row 0 before the clock", .rows = 24, .cursor_row = 10, .message = true, .first_shown = 0},
      {.what = "the cursor before the clock", .rows = 20, .cursor_row = 2, .message = false, .first_shown = 2},
      // A pager pages by the rows shown from row 1 on: all rows alike, the window starts there.
      {.what = "the rows below the header with a hidden cursor", .rows = 20, .cursor_row = -1, .message = false, .first_shown = 1},
      {.what = "a message and the cursor", .rows = 20, .cursor_row = 19, .message = true, .first_shown = 0},
      {.what = "the message before the cursor", .rows = 20, .cursor_row = 23, .message = true, .first_shown = 0},
      // A screen filling from the top keeps the rows above the cursor in view.
      {.what = "a screen filling from the top", .rows = 20, .cursor_row = 4, .message = false, .first_shown = 0, .filled = 5},
      // The shell's own screen is blue: its blank rows show nothing either.
      {.what = "a coloured screen filling from the top", .rows = 20, .cursor_row = 4, .message = false, .first_shown = 0,
       .filled = 5, .blank_attribute = 0x1B},
      {.what = "a coloured screen filled past the window", .rows = 20, .cursor_row = 21, .message = false,
       .first_shown = 2, .filled = 22, .blank_attribute = 0x1B},
      {.what = "filled past the window", .rows = 20, .cursor_row = 21, .message = false, .first_shown = 2, .filled = 22},
      {.what = "filled to the clock row", .rows = 24, .cursor_row = 23, .message = false, .first_shown = 1, .filled = 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalDisplay display(-1, 80, c.rows);
    TerminalModel model(80, c.rows);
    LabelledScreen s;
    for (int row = c.filled; row < kScreenRows - 1; ++row) s.Put(row, 0, std::string(kScreenCols, ' '), 0x07);
    for (int i = 0; i < kScreenCells; ++i) {
      CellRef cell = CellRun(s.cells.data())[i];
      if (cell.Char() == ' ') cell.Set(' ', c.blank_attribute);
    }
    s.frame.cursor = ScreenPos(c.cursor_row < 0 ? 5 : c.cursor_row, 3);
    if (c.cursor_row < 0) s.frame.cursor_shape = 0x2007;
    display.Present(s.frame);
    model.Apply(display.LastOutput());
    if (c.message) {
      s.Put(0, 20, "ALARM 12:00", 0x4F);
      display.Present(s.frame);
      model.Apply(display.LastOutput());
    }
    EXPECT_EQ(display.ShownRows(), c.rows);
    EXPECT_EQ(FirstRowShown(model), c.first_shown);
    for (int row = 0; row < c.rows; ++row) {
      const int pc_row = c.first_shown + row;
      if (pc_row >= c.filled && pc_row < kScreenRows - 1) continue;
      EXPECT_EQ(model.Text(row).substr(0, Label(pc_row).size()), Label(pc_row));
    }
    if (c.cursor_row >= c.first_shown && c.cursor_row < c.first_shown + c.rows) {
      EXPECT_TRUE(model.CursorShown());
      EXPECT_EQ(model.CursorRow(), c.cursor_row - c.first_shown);
    }
  }
}

// A terminal that moves its rows as it changes size (tmux brings rows back from its scrollback
// as it grows, and as it shrinks drops its rows below the cursor's, then pushes its top rows
// into the scrollback) has the picture follow them, told by where its cursor went: the rows
// brought back stay above the picture, no stale copy of it is left below, the rows above it
// that it must cover go to the scrollback first, and no row reaches the scrollback twice or
// only for leaving the window. One that adds rows at its bottom (xterm) has the picture stay.
TEST(TerminalDisplay, ThePictureFollowsTheRowsATerminalMovesAsItResizes) {
  struct Step {
    const char* what;
    int rows;
    bool as_tmux;
    int top;            // the terminal row of the first PC row shown
    int first_pc_row;   // shown
  } steps[] = {
      {.what = "grown, rows brought back", .rows = 40, .as_tmux = true, .top = 15, .first_pc_row = 0},
      {.what = "shrunk, the rows below the cursor dropped", .rows = 24, .as_tmux = true, .top = 0, .first_pc_row = 1},
      {.what = "grown at the bottom", .rows = 40, .as_tmux = false, .top = 0, .first_pc_row = 0},
  };
  constexpr int kEarlier = 30;
  TerminalModel model(80, 24);
  for (int n = 1; n <= kEarlier; ++n) model.AddToScrollback("earlier " + std::to_string(n));
  TerminalDisplay display(-1, 80, 24);
  LabelledScreen s;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ASSERT_EQ(FirstRowShown(model), 1);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int before = display.TerminalCursorRow();
    ASSERT_GE(before, 0);
    model.Resize(step.rows, step.as_tmux);
    display.Resize(80, step.rows, model.CursorRow() - before);
    display.Present(s.frame);
    model.Apply(display.LastOutput());
    const int shown = std::min(step.rows - step.top, kScreenRows - step.first_pc_row);
    for (int row = 0; row < shown; ++row) {
      EXPECT_EQ(Trim(model.Text(step.top + row)), Label(step.first_pc_row + row)) << "terminal row " << step.top + row;
    }
    for (int row = step.top + shown; row < step.rows; ++row) EXPECT_EQ(Trim(model.Text(row)), "") << row;
    EXPECT_EQ(model.CursorRow(), step.top + 10 - step.first_pc_row);
    // Above the picture and in the scrollback: each earlier row once, in order, and nothing
    // else (no PC row that only left the window).
    std::vector<std::string> earlier;
    for (const std::string& row : model.Scrollback()) earlier.push_back(Trim(row));
    for (int row = 0; row < step.top; ++row) earlier.push_back(Trim(model.Text(row)));
    ASSERT_EQ(earlier.size(), static_cast<size_t>(kEarlier));
    for (int n = 1; n <= kEarlier; ++n) EXPECT_EQ(earlier[static_cast<size_t>(n - 1)], "earlier " + std::to_string(n));
  }
}

// The alarm goes, the clock ticks: the window comes back, and then stays.
TEST(TerminalDisplay, AClockChangeAloneNeverMovesTheWindow) {
  TerminalDisplay display(-1, 80, 24);
  TerminalModel model(80, 24);
  LabelledScreen s;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ASSERT_EQ(FirstRowShown(model), 1);
  std::vector<uint8_t> row_zero(s.cells.begin(), s.cells.begin() + kRowBytes);
  s.Put(0, 20, "ALARM", 0x4F);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(FirstRowShown(model), 0);
  s.Put(24, 33, "12:01 pm", 0x1B);  // the clock, while the alarm is up
  display.Present(s.frame);
  EXPECT_EQ(display.WindowTop(), 0);
  std::copy(row_zero.begin(), row_zero.end(), s.cells.begin());  // the alarm's row put back
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(FirstRowShown(model), 1);
  for (const char* time : {"12:02 pm", "12:03 pm"}) {
    s.Put(24, 33, time, 0x1B);
    display.Present(s.frame);
    model.Apply(display.LastOutput());
    EXPECT_EQ(FirstRowShown(model), 1);
    EXPECT_EQ(model.Text(23).substr(33, 8), time);
  }
}

// Only a row that leaves the screen's top row reaches the scrollback; one that only leaves
// the window does not, and none twice.
TEST(TerminalDisplay, AWindowSendsOnlyRowsLeavingTheScreenToTheScrollback) {
  TerminalDisplay display(-1, 80, 20);
  TerminalModel model(80, 20);
  LabelledScreen s;
  s.frame.cursor = ScreenPos(24, 0);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  ASSERT_EQ(FirstRowShown(model), 5);
  int next = kScreenRows;
  for (int n : {1, 3, 20, 25}) {
    std::vector<uint8_t> scrolled(s.cells.begin(), s.cells.begin() + n * kRowBytes);
    s.cells.erase(s.cells.begin(), s.cells.begin() + n * kRowBytes);
    s.cells.resize(kScreenBytes);
    for (int row = kScreenRows - n; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenCols; ++col) CellRef(s.cells.data() + CellOffset(row, col)).Set(' ', 0x1B);
      s.Put(row, 0, Label(next++), 0x1B);
    }
    s.frame.cells = s.cells.data();
    s.frame.scrolled_rows = scrolled.data();
    s.frame.scrolled_count = n;
    display.Present(s.frame);
    model.Apply(display.LastOutput());
    s.frame.scrolled_count = 0;
  }
  ASSERT_EQ(model.Scrollback().size(), 49u);
  for (int i = 0; i < 49; ++i) EXPECT_EQ(model.Scrollback()[i].substr(0, Label(i).size() + 1), Label(i) + " ") << i;
  for (int row = 0; row < 20; ++row) EXPECT_EQ(model.Text(row).substr(0, Label(next - 20 + row).size()), Label(next - 20 + row));
}

TEST(TerminalDisplay, BelowSixtyByTwentyTheTerminalIsAskedToGrow) {
  TerminalDisplay display(-1, 80, 19);
  TerminalModel model(80, 19);
  LabelledScreen s;
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  EXPECT_EQ(model.Text(0).substr(0, TerminalDisplay::kTooSmallMessage.size()), "Please enlarge the terminal to at least 60 x 20");
}

// With 24-bit colour the PC's own values; 07h and unwritten cells in the terminal's defaults.
TEST(TerminalDisplay, ThePcsOwnColoursWhereTheTerminalTakesThem) {
  EXPECT_EQ(PaletteFromEnvironment("truecolor", nullptr), Palette::kPcRgb);
  EXPECT_EQ(PaletteFromEnvironment("24bit", ""), Palette::kPcRgb);
  EXPECT_EQ(PaletteFromEnvironment("truecolor", "terminal"), Palette::kTerminal);
  EXPECT_EQ(PaletteFromEnvironment(nullptr, nullptr), Palette::kTerminal);
  EXPECT_EQ(PaletteFromEnvironment("256color", nullptr), Palette::kTerminal);
  Screen s;
  s.Put(0, 0, "blue", 0x1E);
  s.Put(1, 0, "brown", 0x67);
  s.Put(2, 0, "plain", 0x07);
  for (Palette palette : {Palette::kPcRgb, Palette::kTerminal}) {
    TerminalDisplay display(-1, 80, 25);
    display.SetPalette(palette);
    display.Present(s.frame);
    const std::string& out = display.LastOutput();
    bool rgb = palette == Palette::kPcRgb;
    EXPECT_EQ(out.find("48;2;0;0;170") != std::string::npos, rgb);
    EXPECT_EQ(out.find("38;2;255;255;85") != std::string::npos, rgb);
    EXPECT_EQ(out.find("48;2;170;85;0") != std::string::npos, rgb);
    EXPECT_EQ(out.find("44;93") != std::string::npos || out.find("93;44") != std::string::npos, !rgb);
    EXPECT_EQ(out.find("38;2;170;170;170;48;2;170;85;0") != std::string::npos, rgb);
  }
  Screen plain;  // 07h only: the terminal's own colours in both
  plain.Put(2, 0, "plain", 0x07);
  for (Palette palette : {Palette::kPcRgb, Palette::kTerminal}) {
    TerminalDisplay display(-1, 80, 25);
    display.SetPalette(palette);
    display.Present(plain.frame);
    EXPECT_EQ(display.LastOutput().find(";2;"), std::string::npos);
  }
}

// A screen whose every cell tells its column (and row), for the windows of narrow terminals.
struct ColumnScreen : Screen {
  ColumnScreen() {
    for (int row = 0; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenCols; ++col) {
        Put(row, col, std::string(1, static_cast<char>('0' + col % 10)), static_cast<uint8_t>(0x10 + col / 10 + row % 2 * 0x20));
      }
    }
    frame.cursor = ScreenPos(10, 5);
  }
  // A frame from column `left` to `right`, rows `top` to `bottom`, blanks inside.
  void Box(int top, int bottom, int left, int right) {
    const int width = right - left + 1;
    Put(top, left, "\xC9" + std::string(static_cast<size_t>(width - 2), '\xCD') + "\xBB", 0x4F);
    for (int row = top + 1; row < bottom; ++row) {
      Put(row, left, "\xBA" + std::string(static_cast<size_t>(width - 2), ' ') + "\xBA", 0x4F);
    }
    Put(bottom, left, "\xC8" + std::string(static_cast<size_t>(width - 2), '\xCD') + "\xBC", 0x4F);
  }
};

// The terminal shows the PC's rows from `first_row` and columns from `first_col`, cell for
// cell, and the cursor where the PC's is (when it is in the window).
void ExpectShowsWindow(const TerminalModel& model, const Screen& s, const TerminalDisplay& display) {
  const int first_row = display.WindowTop(), first_col = display.WindowLeft();
  for (int row = 0; row < display.ShownRows(); ++row) {
    for (int col = 0; col < display.ShownCols(); ++col) {
      const uint8_t* cell = &s.cells[((first_row + row) * kScreenCols + first_col + col) * 2];
      const TerminalModel::Cell& got = model.At(row, col);
      ASSERT_EQ(got.c, Cp437ToUnicode(cell[0])) << "terminal " << row << "," << col;
      ASSERT_EQ(got.pen, PenForAttribute(cell[1], s.frame.adapter, s.frame.blink_enabled)) << "terminal " << row << "," << col;
    }
  }
  const int cursor_row = s.frame.cursor.Row() - first_row, cursor_col = s.frame.cursor.Col() - first_col;
  if (s.frame.CursorVisible() && cursor_row >= 0 && cursor_row < display.ShownRows() && cursor_col >= 0 &&
      cursor_col < display.ShownCols()) {
    EXPECT_TRUE(model.CursorShown());
    EXPECT_EQ(model.CursorRow(), cursor_row);
    EXPECT_EQ(model.CursorCol(), cursor_col);
  }
}

TEST(TerminalDisplay, ANarrowTerminalShowsAWindowOfTheColumns) {
  struct Box {
    int top = -1, bottom = -1, left = -1, right = -1;
    bool with_the_screen = false;  // drawn with the first picture, not over it
  };
  struct Case {
    const char* what;
    int cols;
    int rows;
    int cursor_row, cursor_col;  // cursor_row -1: hidden
    Box box;
    int first_col;
    int first_row;
  } cases[] = {
      {"the cursor at the left", 71, 25, 10, 5, {}, 0, 0},
      {"the cursor and two more columns at the window's edge", 71, 25, 10, 68, {}, 0, 0},
      {"the cursor past that: the right edge", 71, 25, 10, 69, {}, 9, 0},
      {"the cursor on the last column", 71, 25, 10, 79, {}, 9, 0},
      {"60 columns, left", 60, 25, 3, 57, {}, 0, 0},
      {"60 columns, right", 60, 25, 3, 58, {}, 20, 0},
      {"a hidden cursor: the left edge", 60, 25, -1, 70, {}, 0, 0},
      {"a pop-up with the cursor hidden: shown whole", 60, 25, -1, 70, {1, 22, 16, 65}, 6, 0},
      {"a frame that came with the screen is no pop-up", 60, 25, -1, 70, {1, 22, 16, 65, true}, 0, 0},
      {"a pop-up that fits the left edge", 71, 25, -1, 70, {1, 22, 16, 65}, 0, 0},
      {"the cursor in the pop-up", 60, 25, 5, 30, {1, 22, 16, 65}, 6, 0},
      {"the cursor in the pop-up, near its right side", 60, 25, 5, 64, {1, 22, 16, 65}, 20, 0},
      {"the cursor left of the pop-up: not the pop-up's window", 60, 25, 23, 3, {1, 22, 16, 65}, 0, 0},
      {"a frame round the whole screen does not count", 60, 25, -1, 0, {0, 24, 0, 79}, 0, 0},
      {"a small box far right", 71, 25, -1, 0, {3, 6, 72, 78}, 8, 0},
      {"both short and narrow", 71, 20, 24, 75, {}, 9, 5},
      {"both, at the top left", 71, 20, 0, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalDisplay display(-1, c.cols, c.rows);
    TerminalModel model(c.cols, c.rows);
    ColumnScreen s;
    s.frame.cursor = ScreenPos(c.cursor_row < 0 ? 24 : c.cursor_row, c.cursor_col);
    if (c.cursor_row < 0) s.frame.cursor_shape = 0x2007;
    if (c.box.top >= 0 && c.box.with_the_screen) s.Box(c.box.top, c.box.bottom, c.box.left, c.box.right);
    display.Present(s.frame);
    model.Apply(display.LastOutput());
    if (c.box.top >= 0 && !c.box.with_the_screen) {
      s.Box(c.box.top, c.box.bottom, c.box.left, c.box.right);
      display.Present(s.frame);
      model.Apply(display.LastOutput());
    }
    EXPECT_EQ(display.ShownCols(), std::min(c.cols, kScreenCols));
    EXPECT_EQ(display.WindowLeft(), c.first_col);
    EXPECT_EQ(display.WindowTop(), c.first_row);
    ExpectShowsWindow(model, s, display);
  }
}

// Typing across the window's edge moves the picture once each way, and only then; a clock
// tick moves nothing; each picture is drawn by its differences only, and a row scrolled off
// reaches the scrollback as the columns shown.
TEST(TerminalDisplay, ANarrowWindowFollowsTheCursorWithoutFlicker) {
  TerminalDisplay display(-1, 71, 20);
  TerminalModel model(71, 20);
  ColumnScreen s;
  s.frame.cursor = ScreenPos(24, 60);
  display.Present(s.frame);
  model.Apply(display.LastOutput());
  std::vector<int> windows{display.WindowLeft()};
  auto present = [&] {
    display.Present(s.frame);
    model.Apply(display.LastOutput());
    if (display.WindowLeft() != windows.back()) windows.push_back(display.WindowLeft());
    ExpectShowsWindow(model, s, display);
  };
  for (int col = 61; col < kScreenCols; ++col) {  // typing
    s.Put(24, col - 1, "x", 0x1E);
    s.frame.cursor = ScreenPos(24, col);
    present();
  }
  for (const char* time : {"12:01", "12:02"}) {  // the clock, the cursor staying
    s.Put(24, 33, time, 0x1B);
    present();
    EXPECT_LT(display.LastOutput().size(), 60u) << "a clock tick redraws only itself";
  }
  for (int col = kScreenCols - 1; col >= 60; --col) {  // and back
    s.frame.cursor = ScreenPos(24, col);
    present();
  }
  EXPECT_EQ(windows, (std::vector<int>{0, 9, 0}));

  // A pop-up right of the window's edge, the cursor hidden: shown whole while it is up, the
  // clock ticking meanwhile; gone, the left edge again.
  const std::vector<uint8_t> under(s.cells);
  const uint16_t shape = s.frame.cursor_shape;
  s.frame.cursor_shape = 0x2007;
  s.Box(2, 12, 30, 78);
  present();
  s.Put(24, 33, "12:03", 0x1B);
  present();
  std::copy(under.begin(), under.begin() + 24 * kRowBytes, s.cells.begin());  // the clock stays
  present();
  s.frame.cursor_shape = shape;
  EXPECT_EQ(windows, (std::vector<int>{0, 9, 0, 8, 0}));

  std::vector<uint8_t> scrolled(s.cells.begin(), s.cells.begin() + kRowBytes);
  s.cells.erase(s.cells.begin(), s.cells.begin() + kRowBytes);
  s.cells.resize(kScreenBytes);
  s.Put(24, 0, std::string(kScreenCols, ' '), 0x07);
  s.frame.cells = s.cells.data();
  s.frame.scrolled_rows = scrolled.data();
  s.frame.scrolled_count = 1;
  s.frame.cursor = ScreenPos(24, 0);
  present();
  ASSERT_EQ(model.Scrollback().size(), 1u);
  std::string expected;
  for (int col = 0; col < 71; ++col) expected += static_cast<char>(scrolled[col * 2]);
  EXPECT_EQ(model.Scrollback()[0], expected);
}

}  // namespace
}  // namespace qel
