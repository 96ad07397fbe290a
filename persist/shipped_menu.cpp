// The F1 menu screen as shipped: frame, title box, switch and colour line, the four blocks of
// ten keys with their small header boxes, and the footer, in the shipped colours.
#include <array>
#include <cstring>
#include <string_view>

#include "persist/shipped_image.h"

namespace qel {
namespace {

constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kTeeLeft = 0xC3, kTeeRight = 0xB4;  // ├ and ┤
constexpr uint8_t kUpArrow = 0x18;
constexpr uint8_t kTitleColor = 0x0F;
constexpr uint8_t kBlack = 0x00;
constexpr int kLastCol = kMenuCols - 1;
constexpr int kLastRow = 24;

constexpr std::array<std::string_view, kBuiltInSlots> kBuiltInLabels = {
    "QEL MENU", "EXIT", "TONES",    "CLOCK", "COLOR", "SAVE", "TIME-DATE-REMINDERS",
    "RECALL",   "CLS",  "EDIT KEYS"};

// One block of ten keys: its name through the header boxes (a blank: no letter) and colour.
struct Block {
  std::string_view name;
  uint8_t color;
};
constexpr std::array<Block, 4> kBlocks = {{{"FKEY", kShippedFKeyColor},
                                           {"SHFT", kShippedShiftAltColor},
                                           {"CTRL", kShippedFKeyColor},
                                           {" ALT", kShippedShiftAltColor}}};
constexpr int kFirstBlockRow = 3;
constexpr int kBlockRows = 5;
constexpr int kBoxCols[] = {1, 40};
constexpr int kBoxWidth = 6;
constexpr int kLabelCols[] = {7, 46};  // the text follows the 4-cell key label
constexpr int kLabelWidth = 4;

class Painter {
 public:
  explicit Painter(MenuPlanes& m) : m_(m) {}
  void Put(int row, int col, uint8_t ch, uint8_t attr) {
    m_.Chars[row * kMenuCols + col] = ch;
    m_.Attrs[row * kMenuCols + col] = attr;
  }
  void Repeat(int row, int col, int count, uint8_t ch, uint8_t attr) {
    for (int i = 0; i < count; ++i) Put(row, col + i, ch, attr);
  }
  void Text(int row, int col, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      Put(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
    }
  }
  // A horizontal line from `col` to `last` with its two end characters.
  void Line(int row, int col, int last, uint8_t left, uint8_t right, uint8_t attr) {
    Put(row, col, left, attr);
    Repeat(row, col + 1, last - col - 1, kHorizontal, attr);
    Put(row, last, right, attr);
  }

 private:
  MenuPlanes& m_;
};

// A small header box: the block's name runs diagonally through it, one cell further right on
// each row. Frame characters take the boxes' colour, letters and blanks the block's.
void HeaderBox(Painter& p, int top, int left, const Block& block) {
  for (int r = 0; r < kBlockRows; ++r) {
    std::array<uint8_t, kBoxWidth> cells;
    if (r == 0) {
      cells = {kTopLeft, kHorizontal, kHorizontal, kHorizontal, kHorizontal, kTopRight};
      if (block.name[0] != ' ') cells[1] = static_cast<uint8_t>(block.name[0]);
    } else if (r == kBlockRows - 1) {
      cells = {kBottomLeft, kHorizontal, kHorizontal, kHorizontal, kHorizontal, kBottomRight};
    } else {
      cells = {kVertical, ' ', ' ', ' ', ' ', kVertical};
      cells[1 + r] = static_cast<uint8_t>(block.name[r]);
    }
    for (int c = 0; c < kBoxWidth; ++c) {
      p.Put(top + r, left + c, cells[c], cells[c] >= 0x80 ? kShippedHeaderBoxColor : block.color);
    }
  }
}

void Blocks(Painter& p) {
  for (int b = 0; b < static_cast<int>(kBlocks.size()); ++b) {
    const Block& block = kBlocks[b];
    int top = kFirstBlockRow + b * kBlockRows;
    for (int left : kBoxCols) HeaderBox(p, top, left, block);
    for (int i = 0; i < kBlockRows; ++i) {
      for (int side = 0; side < 2; ++side) {
        int key = 2 * i + side + 1;  // odd keys on the left, even keys on the right
        char label[kLabelWidth + 1] = "F   ";
        if (key < 10) {
          label[1] = static_cast<char>('0' + key);
        } else {
          label[1] = '1';
          label[2] = '0';
        }
        int col = kLabelCols[side];
        int end = side == 0 ? kBoxCols[1] : kLastCol;  // the field runs up to here
        p.Repeat(top + i, col, end - col, ' ', block.color);
        p.Text(top + i, col, label, block.color);
        if (b == 0) p.Text(top + i, col + kLabelWidth, kBuiltInLabels[key - 1], block.color);
      }
    }
  }
}

char HexDigit(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

}  // namespace

MenuPlanes ShippedMenu() {
  MenuPlanes m;
  std::memset(m.Chars, ' ', sizeof m.Chars);
  std::memset(m.Attrs, kBlack, sizeof m.Attrs);
  m.PlaneDistance.Set(kMenuCells);
  Painter p(m);
  const uint8_t border = kShippedMenuBorderColor;

  // Title box and outer frame.
  p.Line(0, 30, 49, kTopLeft, kTopRight, border);
  p.Line(1, 0, kLastCol, kTopLeft, kTopRight, border);
  p.Put(1, 30, kTeeRight, border);
  p.Put(1, 49, kTeeLeft, border);
  p.Text(1, 31, "    Q    E    L   ", kTitleColor);
  p.Line(2, 30, 49, kBottomLeft, kBottomRight, border);
  for (int row = 2; row < kLastRow; ++row) {
    p.Put(row, 0, kVertical, border);
    p.Put(row, kLastCol, kVertical, border);
  }
  p.Line(kLastRow, 0, kLastCol, kBottomLeft, kBottomRight, border);

  // Switches, colour and save state.
  p.Text(2, 1, "  Time tones ON  Clock ON    ", kShippedShiftAltColor);
  p.Text(2, 50, "  Color XX Changes           ", kShippedShiftAltColor);
  const char color[] = {'C',
                        'o',
                        'l',
                        'o',
                        'r',
                        ' ',
                        HexDigit(kShippedCommandScreenColor >> 4),
                        HexDigit(kShippedCommandScreenColor & 0x0F),
                        '\0'};
  p.Text(2, 52, color, kShippedCommandScreenColor);

  Blocks(p);

  // Footer.
  p.Text(23, 1, "  HIT ANY KEY FOR COMMAND LINE- ANY ", kShippedShiftAltColor);
  p.Put(23, 37, kUpArrow, kShippedChangedItemColor);
  p.Text(23, 38, " COMMANDS IN RED HAVE NOT ", kShippedShiftAltColor);
  p.Text(23, 51, "RED", kShippedChangedItemColor);
  p.Put(23, 64, kUpArrow, kShippedChangedItemColor);
  p.Text(23, 65, " BEEN SAVED.  ", kShippedShiftAltColor);
  return m;
}

}  // namespace qel
