/*
 * Composes the intro screen and the header line as rows of character-and-attribute cells, then
 * writes them to video memory. IntroScreen and HeaderRow only build cells and touch no hardware;
 * ShowIntro and DrawHeader do the output. The header is rebuilt whole from ViewerState, and only
 * while HeaderDue is set.
 */
#include "viewer/viewer_screens.h"

#include <string>
#include <string_view>

#include "platform/bios.h"
#include "viewer/video_cells.h"

namespace qel {
namespace {

constexpr uint8_t kLowerHalfBlock = 0xDC;
constexpr uint8_t kUpperHalfBlock = 0xDF;
constexpr uint8_t kDownTriangle = 0x1F;
constexpr uint8_t kUpTriangle = 0x1E;
// These columns index into kHeaderTemplate, so a change to its layout must move them too. The sign
// sits at 26 and the digits at 27 to 29.
constexpr int kLeftMarkColumn = 1;
constexpr int kRightMarkColumn = 78;
constexpr int kAutoColumn = 13;
constexpr int kSignColumn = 26;
constexpr int kRateColumn = 27;
constexpr int kRateWidth = 3;
constexpr ScreenPos kOffScreen{kScreenRows, 0};

// Overwrites cells from col on and cuts the text at the right edge instead of wrapping. The cast
// keeps codes such as B0h from being sign-extended where char is signed.
void Put(RowCells& row, int col, std::string_view text, Attribute attr) {
  for (size_t i = 0; i < text.size() && col + i < row.size(); ++i) {
    row[col + i] = Cell(static_cast<uint8_t>(text[i]), attr);
  }
}

RowCells Filled(uint8_t ch, Attribute attr) {
  RowCells row;
  row.fill(Cell(ch, attr));
  return row;
}

struct PlacedText {
  int row, col;
  std::string_view text;
};

constexpr std::string_view kTitle = "  READQEL.EXE  Ver. 1.0   Manual viewer of the QELSHELL package";

// Rows must stay within 2 to 23: IntroScreen uses them as unchecked indexes, and the rows outside
// hold the title and the frame.
constexpr PlacedText kIntroTexts[] = {
    {2, 7, "READQEL.EXE is a simple facility used to view MANUAL.QEL. With it"},
    {3, 7, "you can rapidly access for viewing any part of the manual."},
    {4, 8, "After a keypress, the file, and a header with data will display."},
    {5, 13, "Home, End, PgDn, PgUp, Down Arrow, 'A' and 'Q' are active."},
    {6, 10, "'A' will toggle the Auto feature ON or OFF, engaging Auto-Page"},
    {7, 7, "or Auto-Scroll, depending on the last function used - PgUp,PgDn or"},
    {8, 7, "the Down Arrow. The Rate is controlled by the large '+' or '-' keys"},
    {9, 7, "next to the number key pad. The Rates for Auto-Page and Auto-Scroll"},
    {10, 7, "are independent, and should allow a far greater range than needed."},
    {11, 7, "At the highest rate PgUp or PgDn increment or decrement by two pages."},
    {12, 32, "COMMAND SUMMARY"},
    {13, 25, "Home :  Go to beginning of file"},
    {14, 25, "End  :  Go to end of file"},
    {15, 25, "PgUp :  Go back one screen"},
    {16, 25, "PgDn :  Go down one screen"},
    {17, 19, "Down Arrow :  Advance one line"},
    {18, 28, "A :  Toggle AUTO Mode"},
    {19, 28, "+ :  Faster AUTO Page or AUTO Scroll"},
    {20, 28, "- :  Slower AUTO-Page or AUTO Scroll"},
    {21, 28, "Q :  Exit the program"},
    {23, 24, "PRESS  ANY  KEY  TO  CONTINUE"},
};

// The fixed part of the HeaderLine, column by column.
constexpr std::string_view kHeaderTemplate =
    "\xB0\x19\xB0 (A)uto  (   ) \xB0 Rate  +000 \xB0 (Q)uit \xB0 \x19 = Next Line \xB0"
    " PgDn-PgUp-Home-End \xB0\x19\xB0";
// HeaderRow fills its row from this template alone, so a shorter one would leave cells unset and a
// longer one would be cut.
static_assert(kHeaderTemplate.size() == kScreenCols);

// Repeats a word of kHeaderTemplate at its own column, so drawing it changes the colour and not
// the text.
struct MovementLabel {
  uint16_t key;
  int col;
  std::string_view text;
};
constexpr MovementLabel kMovementLabels[] = {
    {kKeyDown, 46, "Next Line"},
    {kKeyPgDn, 58, "PgDn"},
    {kKeyPgUp, 63, "PgUp"},
};

}  // namespace

ScreenCells IntroScreen() {
  ScreenCells s;
  s[0] = Filled(' ', kIntroTitleAttribute);
  Put(s[0], 0, kTitle, kIntroTitleAttribute);
  s[1] = Filled(kLowerHalfBlock, kIntroFrameAttribute);
  for (int row = 2; row <= 23; ++row) s[row] = Filled(' ', kIntroTextAttribute);
  s[24] = Filled(kUpperHalfBlock, kIntroFrameAttribute);
  // The texts go in last because the fills above would erase them.
  for (const PlacedText& t : kIntroTexts) Put(s[t.row], t.col, t.text, kIntroTextAttribute);
  return s;
}

RowCells HeaderRow(const ViewerState& state) {
  RowCells row;
  Put(row, 0, kHeaderTemplate, kHeaderAttribute);
  const char mark = static_cast<char>(
      state.Direction == MovementDirection::kForward ? kDownTriangle : kUpTriangle);
  Put(row, kLeftMarkColumn, std::string_view(&mark, 1), kLiveFieldAttribute);
  Put(row, kRightMarkColumn, std::string_view(&mark, 1), kLiveFieldAttribute);
  Put(row, kAutoColumn, state.Auto ? "ON " : "OFF", kLiveFieldAttribute);
  for (const MovementLabel& label : kMovementLabels) {
    // At most one label lights up; after Home or End none does.
    if (state.LastMovementKey.word == label.key) Put(row, label.col, label.text, kLiveFieldAttribute);
  }
  // The rate shown is the scroll rate after Down and the page rate after any other key, so it can
  // change with the key alone.
  int rate = state.CurrentRate();
  Put(row, kSignColumn, rate >= 0 ? "+" : "-", kLiveFieldAttribute);
  // Wipes the template's "000" first; without this a rate of 5 would read "+500" instead of "+5".
  Put(row, kRateColumn, "   ", kLiveFieldAttribute);
  std::string digits = std::to_string(rate >= 0 ? rate : -rate);
  // Keeps the leading three digits, so the field cannot run into the template text after it.
  Put(row, kRateColumn, std::string_view(digits).substr(0, kRateWidth), kLiveFieldAttribute);
  return row;
}

void ShowIntro(Viewer& v) {
  ScreenCells screen = IntroScreen();
  for (int row = 0; row < kScreenRows; ++row) PutCells(v.m, v.console, row, 0, screen[row]);
  bios::SetCursor(v.m, kOffScreen);
  bios::ReadKey(v.m);
}

void DrawHeader(Viewer& v) {
  // Whoever changes a displayed value must set HeaderDue, or the old header stays on screen.
  if (!v.state.HeaderDue) return;
  ScreenPos cursor = bios::GetCursor(v.m);
  PutCells(v.m, v.console, 0, 0, HeaderRow(v.state));
  bios::SetCursor(v.m, cursor);
  v.state.HeaderDue = false;
}

}  // namespace qel
