// Draws frames of the PC's text screen into the user's terminal with escape sequences.
//
// Code page 437 characters go out as UTF-8, attributes as the 16 terminal colours (or grey,
// white, underline and reverse for a monochrome adapter), or, where the terminal takes 24-bit
// colour, as the PC's own sixteen RGB values; the PC's own grey on black (07h) is drawn in the
// terminal's default colours, so what a program leaves behind looks like the rest of the
// terminal. Each Present sends only the cells that changed since the last picture, in one
// write(). While the program has the display switched off the last picture stays.
//
// A terminal of 20 to 24 rows shows a window of the PC's 25 rows (see ChooseWindow for which
// rows), one of 60 to 79 columns a window of its 80 columns (see ChooseColumns), both at once
// where both are short; below 60 x 20 it shows a message instead.
//
// Where the screen sits: its left column is the terminal's, and a program started at the
// terminal's cursor (StartAt) has its screen placed so that the cursor is where the terminal's
// was, as high as it fits. Cells the program never wrote (kUnwrittenChar) are left as the
// terminal had them. Rows that scroll off the top of the whole screen move the picture down
// while the terminal has rows below it, and then scroll the terminal itself, so they reach
// its scrollback. The area of a larger terminal beside the screen is always the terminal's
// own: the programs never paint it. The first picture that writes over the terminal's rows
// above the start cursor first scrolls them into the scrollback, so what the terminal showed
// before the program is kept there, in order.
//
// A full-screen child's picture at the window's size (Frame::full_window) is drawn on the
// terminal's own alternate screen, from its top-left corner, with the PC screen's cells over
// its top-left 80 x 25 where they differ from it (a pop-up, an alarm on row 0); the cursor is
// the child's unless such cells show. Leaving it, the terminal's main screen is back as the
// PC screen left it, and only what changed since is drawn (see terminal_display_full.cpp).
//
// What a child's text shows beyond its attribute (Frame::extras: underline, italic) is drawn
// as the terminal's own underline (SGR 4) and italic (SGR 3), where the terminal shows them
// (SetExtrasShown); the PC's attributes look as they always do.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame.h"
#include "platform/types.h"

namespace qel {

// How an attribute looks: terminal colours in the PC's order (0 black, 1 blue ... 15 white).
struct CellPen {
  uint8_t fg = 7;
  uint8_t bg = 0;
  // Bits, so that a pen is compared (for every cell drawn) as one small word.
  bool blink : 1 = false;
  bool underline : 1 = false;
  bool italic : 1 = false;
  friend bool operator==(const CellPen&, const CellPen&) = default;
};

CellPen PenForAttribute(Attribute attr, AdapterKind adapter, bool blink_enabled);

// How colours go out: the terminal's own sixteen (SGR 30-37, 90-97 ...), or the PC's RGB
// values as 24-bit colour.
enum class Palette : uint8_t { kTerminal, kPcRgb };
// From the environment: 24-bit colour where COLORTERM says the terminal takes it
// ("truecolor", "24bit"), unless QEL_PALETTE is "terminal".
Palette PaletteFromEnvironment(const char* colorterm, const char* qel_palette);

class TerminalDisplay {
 public:
  static constexpr std::string_view kTooSmallMessage =
      "Please enlarge the terminal to at least 60 x 20";
  // The fewest rows and columns that still show a window of the screen.
  static constexpr int kMinRows = 20;
  static constexpr int kMinCols = 60;

  // Draws into `out_fd`; with a negative fd it only composes (see LastOutput).
  explicit TerminalDisplay(int out_fd, int cols = kScreenCols, int rows = kScreenRows);

  // The terminal's size changed (or its contents were lost): the next Present redraws all.
  // A terminal that moved its rows as it changed size (tmux brings rows back from its
  // scrollback above them as it grows, and pushes the top ones there as it shrinks) says by
  // how many, down when positive: the picture follows them, so it lands on its own earlier
  // rows, neither over the rows brought back nor above stale copies of itself.
  void Resize(int cols, int rows, int moved_rows = 0);
  // The terminal row the last picture left the terminal's cursor on; -1 when that is not
  // known, or the cursor is a full-screen child's.
  int TerminalCursorRow() const { return full_window_ ? -1 : cur_row_; }
  void Invalidate();
  void SetPalette(Palette palette);
  // Which of a child's extras the terminal shows (kExtraUnderline ...; both at first).
  void SetExtrasShown(uint8_t extras);

  // How many of the PC's rows the terminal shows (25, or 20 to 24 in a smaller terminal).
  int ShownRows() const { return shown_rows_; }
  // The first PC row the terminal shows.
  int WindowTop() const { return view_; }
  // How many of the PC's columns the terminal shows (80, or 60 to 79), and the first of them.
  int ShownCols() const { return shown_cols_; }
  int WindowLeft() const { return hview_; }
  // The terminal's size.
  CellSize Size() const { return {cols_, rows_}; }

  // The program starts with the terminal's cursor on `terminal_row`: nothing is drawn until
  // it writes. Gives the screen row the PC's cursor starts on.
  int StartAt(int terminal_row);

  void Present(const Frame& frame);
  // The cursor style (DECSCUSR's number) the terminal shows as its own: the PC's normal
  // cursor is drawn in it, and it is what the end puts back (0: the terminal's default).
  void SetTerminalCursorStyle(int style);
  // True once a cursor style of the program's has been sent (the terminal's own is then to
  // be put back at the end).
  bool CursorStyleChanged() const { return cursor_style_changed_; }
  // Leaves the terminal's cursor at the start of the row below the last row the picture uses
  // (the PC cursor's, or a lower one showing text unless `at_cursor`), scrolling the terminal
  // when that is its last row, and gives the picture's rows below back to the terminal's own
  // colours, so the user's prompt after the program follows what it left.
  void ParkCursorAtExit(ScreenPos pos, bool at_cursor = false);

  // The bytes the last Present sent (empty when nothing changed).
  const std::string& LastOutput() const { return out_; }

 private:
  // What a frame says besides its cells; kept so a held picture can be redrawn as it was.
  struct Look {
    ScreenPos cursor;
    uint16_t cursor_shape = 0;
    uint8_t border = 0;
    bool blink_enabled = true;
    AdapterKind adapter = AdapterKind::kEgaColor;
    bool cursor_visible = false;
  };

  static constexpr std::string_view kBeginUpdate = "\x1b[?2026h";  // synchronised output, where known
  static constexpr std::string_view kEndUpdate = "\x1b[?2026l";

  void DrawFullWindow(const Frame& frame);
  void LeaveFullWindow();
  void UpdatePens(AdapterKind adapter, bool blink_enabled, bool force);
  void DrawCursorAt(int row, int col, bool visible, uint16_t cursor_shape);
  bool TooSmall() const { return cols_ < kMinCols || rows_ < kMinRows; }
  bool Windowed() const { return shown_rows_ < kScreenRows; }
  bool Narrow() const { return shown_cols_ < kScreenCols; }
  // Extras are never null here: kNoExtras stands for none (RowExtras picks a row's).
  void Draw(const uint8_t* cells, const uint8_t* extras, const Look& look, const uint8_t* scrolled = nullptr,
            const uint8_t* scrolled_extras = nullptr, int scrolled_count = 0);
  void ScrollOff(const uint8_t* rows, const uint8_t* extras, int count);
  void ScrollOffWindowed(const uint8_t* rows, const uint8_t* extras, int count);
  void LineFeedAtBottom();
  void KeepTerminalRowsAbove(const uint8_t* cells);
  void FollowRowZero(const uint8_t* cells, const Look& look, int scrolled_count);
  int ChooseWindow(const uint8_t* cells, const uint8_t* extras, const Look& look) const;
  void FollowPopUp(const uint8_t* cells, int scrolled_count);
  int ChooseColumns(const Look& look) const;
  void MoveColumns(int first);
  void DrawRowChanges(int row, const uint8_t* line, const uint8_t* extras, bool redraw);
  void DrawRowCells(int row, const uint8_t* line, const uint8_t* extras, int length);
  template <typename PenAt>
  void DrawCellRuns(const uint8_t* line, int length, PenAt pen_at);
  void PushToScrollback(int rows);
  bool ShowsNothing(ConstCellRef cell, uint8_t extras, int background) const;
  int LengthBeforeDefaultBlanks(const uint8_t* line, const uint8_t* extras) const;
  static uint8_t BackgroundAttribute(const uint8_t* cells);
  bool IsBlankRow(const uint8_t* line, const uint8_t* extras, uint8_t background) const;
  void DrawCell(int row, int col, const uint8_t* cell, uint8_t extras);
  void PutCell(int row, int col, const uint8_t* cell, uint8_t extras);  // at the terminal's row and column
  const CellPen& PenOf(const uint8_t* cell, uint8_t extras) const;
  void DrawCursor(const Look& look);
  void ShowTooSmall();
  void MoveTo(int row, int col);
  void SetPen(const CellPen& pen);
  void AppendNumber(unsigned n);
  void Forget();
  void Flush();

  int fd_;
  int cols_ = kScreenCols;
  int rows_ = kScreenRows;
  int left_ = 0;  // terminal column and row of the window's top-left cell
  int top_ = 0;
  int shown_rows_ = kScreenRows;  // PC rows the terminal shows, from PC row view_ on
  int view_ = 0;
  int shown_cols_ = kScreenCols;  // PC columns the terminal shows, from PC column hview_ on
  int hview_ = 0;
  Palette palette_ = Palette::kTerminal;
  uint8_t extras_shown_ = kExtraUnderline | kExtraItalic;

  // The cells now on the terminal, by row of the window (the first shown_rows_ rows); of a
  // row, the columns the window shows (the others hold the last picture's).
  std::array<uint8_t, kScreenBytes> shown_{};
  std::array<uint8_t, kScreenCells> shown_extras_{};  // their extras
  bool shown_valid_ = false;                     // false: the next picture is drawn whole
  std::array<bool, kScreenRows> row_unknown_{};  // rows whose terminal content is not known
  bool pens_valid_ = false;
  // The terminal row the program started on while the rows above it still hold what the
  // terminal showed before (-1: none, or already scrolled into the scrollback).
  int kept_rows_ = -1;
  // Rows of the terminal's own above the picture that a resize left where the picture must
  // go: the next whole picture scrolls them into the scrollback first.
  int rows_to_keep_ = 0;
  // Row 0 written over by a message or an alarm (not by output, which scrolls, nor with the
  // cursor there), and what it held before.
  bool row_zero_message_ = false;
  std::array<uint8_t, kRowBytes> row_zero_under_{};
  // A pop-up while it is up (-1: none): its top row, its columns, and that row as it came.
  int popup_top_ = -1;
  int popup_left_ = 0, popup_right_ = 0;
  std::array<uint8_t, kRowBytes> popup_row_{};
  std::array<uint8_t, kScreenBytes> last_cells_{};  // the whole last picture drawn
  std::array<uint8_t, kScreenCells> last_extras_{};
  bool last_cells_valid_ = false;
  Look look_;                                    // the look of the last picture drawn
  bool message_shown_ = false;
  // Pens of all attributes for look_'s adapter, with each combination of a child's extras.
  static constexpr int kExtraCombinations = (kExtraUnderline | kExtraItalic) + 1;
  std::array<std::array<CellPen, 256>, kExtraCombinations> pens_{};
  AdapterKind pens_adapter_ = AdapterKind::kEgaColor;
  bool pens_blink_ = true;

  // A full-screen child's picture on the terminal's alternate screen: the cells shown there,
  // by terminal row and column (cols_ x rows_).
  bool full_window_ = false;
  std::vector<uint8_t> full_shown_;
  std::vector<uint8_t> full_shown_extras_;
  bool full_shown_valid_ = false;

  // What the terminal is known to be in; unknown forces the next setting out.
  CellPen pen_;
  bool pen_known_ = false;
  int cur_row_ = -1;  // -1: unknown
  int cur_col_ = -1;
  int cursor_shown_ = -1;  // 0 hidden, 1 shown, -1 unknown
  int terminal_cursor_style_ = 0;  // the terminal's own style
  int cursor_style_ = 0;   // DECSCUSR style last sent (at first the terminal's own)
  bool cursor_style_changed_ = false;

  std::string out_;
};

}  // namespace qel
