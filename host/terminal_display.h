// Draws frames of the PC's text screen into the user's terminal with escape sequences.
//
// Code page 437 characters go out as UTF-8, attributes as the 16 terminal colours (or grey,
// white, underline and reverse for a monochrome adapter); the PC's own grey on black (07h) is
// drawn in the terminal's default colours, so what a program leaves behind looks like the
// rest of the terminal. Each Present sends only the cells that changed since the last
// picture, in one write(). While the program has the display switched off the last picture
// stays. A smaller terminal than 80 x 25 shows a message instead.
//
// Where the screen sits: its left column is the terminal's, and a program started at the
// terminal's cursor (StartAt) has its screen placed so that the cursor is where the terminal's
// was, as high as it fits. Cells the program never wrote (kUnwrittenChar) are left as the
// terminal had them. Rows that scroll off the top of the whole screen move the picture down
// while the terminal has rows below it, and then scroll the terminal itself, so they reach
// its scrollback. The area beyond the screen shows the border colour only once the program
// has written every cell (a full-screen program); until then it is the terminal's own.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/frame.h"
#include "platform/types.h"

namespace qel {

// How an attribute looks: terminal colours in the PC's order (0 black, 1 blue ... 15 white).
struct CellPen {
  uint8_t fg = 7;
  uint8_t bg = 0;
  bool blink = false;
  bool underline = false;
  friend bool operator==(const CellPen&, const CellPen&) = default;
};

CellPen PenForAttribute(Attribute attr, AdapterKind adapter, bool blink_enabled);

class TerminalDisplay {
 public:
  static constexpr std::string_view kTooSmallMessage =
      "Please enlarge the terminal to at least 80 x 25";

  // Draws into `out_fd`; with a negative fd it only composes (see LastOutput).
  explicit TerminalDisplay(int out_fd, int cols = kScreenCols, int rows = kScreenRows);

  // The terminal's size changed (or its contents were lost): the next Present redraws all.
  void Resize(int cols, int rows);
  void Invalidate();

  // The program starts with the terminal's cursor on `terminal_row`: nothing is drawn until
  // it writes. Gives the screen row the PC's cursor starts on.
  int StartAt(int terminal_row);

  void Present(const Frame& frame);
  // True once a cursor style of the program's has been sent (the terminal's own is then to
  // be put back at the end).
  bool CursorStyleChanged() const { return cursor_style_changed_; }
  // Leaves the terminal's cursor where the PC's cursor is (on the last row at the lowest), so
  // what the user types after the program ends follows its last output, as under DOS.
  void ParkCursorAtExit(ScreenPos pos);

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

  bool TooSmall() const { return cols_ < kScreenCols || rows_ < kScreenRows; }
  void Draw(const uint8_t* cells, const Look& look, const uint8_t* scrolled = nullptr, int scrolled_count = 0);
  void ScrollOff(const uint8_t* rows, int count);
  void DrawRowChanges(int row, const uint8_t* line, bool redraw);
  void DrawRowCells(int row, const uint8_t* line, int length);
  int LengthBeforeDefaultBlanks(const uint8_t* line) const;
  void DrawCell(int row, int col, const uint8_t* cell);
  const CellPen& PenOf(const uint8_t* cell) const;
  void DrawBorder(const Look& look);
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
  int left_ = 0;  // terminal column and row of the screen's top-left cell
  int top_ = 0;

  std::array<uint8_t, kScreenBytes> shown_{};  // the cells now on the terminal
  bool shown_valid_ = false;                     // false: the next picture is drawn whole
  std::array<bool, kScreenRows> row_unknown_{};  // rows whose terminal content is not known
  bool pens_valid_ = false;
  bool border_drawn_ = false;
  Look look_;                                    // the look of the last picture drawn
  bool message_shown_ = false;
  std::array<CellPen, 256> pens_{};  // pens of all attributes for look_'s adapter

  // What the terminal is known to be in; unknown forces the next setting out.
  CellPen pen_;
  bool pen_known_ = false;
  int cur_row_ = -1;  // -1: unknown
  int cur_col_ = -1;
  int cursor_shown_ = -1;  // 0 hidden, 1 shown, -1 unknown
  int cursor_style_ = 0;   // DECSCUSR style last sent (0: the terminal's own)
  bool cursor_style_changed_ = false;

  std::string out_;
};

}  // namespace qel
