// A host interpreter's line: up to 4,096 characters, wrapped over rows 0 to 23 (the clock's
// row 24 never touched), the part around the cursor shown when rows 0 to 23 cannot hold it,
// handed to the interpreter whole; characters code page 437 lacks kept exactly; the ring
// keeping only the lines its entries hold whole, the history file all of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437_text.h"
#include "shell/history_file.h"
#include "state/history.h"
#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {
namespace {

constexpr uint16_t kCtrlK = 0x250B;

class LongLine : public testing::Test {
 protected:
  testkit::TempDir files;
  std::string history = files.File("history");

  ShellOptions Options() {
    ShellOptions o = Shipped();
    o.environment.push_back("QEL_HISTFILE=" + history);
    return o;
  }

  // Typed a few keys at a time, as a quick typist (or a paste without its brackets) gives them.
  static void TypeFast(ShellRun& s, const std::string& text) {
    constexpr size_t kBurst = 8;
    for (size_t at = 0; at < text.size(); at += kBurst) {
      s.host().FeedText(std::string_view(text).substr(at, kBurst));
      s.run().Advance(50'000'000);
    }
  }

  // Screen row `row` as the line laid out from its prompt shows it with `above` of its rows
  // above the screen.
  static std::string ViewRow(const std::string& prompt_and_line, int above, int row) {
    size_t at = static_cast<size_t>((row + above) * kScreenCols);
    std::string text = at < prompt_and_line.size() ? prompt_and_line.substr(at, kScreenCols) : "";
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // The output row that follows the line (the first non-blank row below `row`).
  static std::string RowWith(ShellRun& s, const std::string& text) {
    for (int row = 0; row < kScreenRows; ++row) {
      if (s.Row(row) == text) return text;
    }
    return "(no row holds " + text + ")";
  }
};

// A 300-character line begun on row 21 takes the rows it needs: the screen moves up so that
// its last row is row 23, row 24 keeps the clock's, and the interpreter gets all of it.
TEST_F(LongLine, WrapsFromRow21AndScrollsWithoutTouchingRow24) {
  ShellRun s(Options());
  s.ToPrompt();
  s.RunLine("seq 1 19", Seq(1, 19));
  ASSERT_EQ(s.data().Line.LineStart.Row(), 21);
  std::string prompt = s.PromptText();
  std::string line = "printf %s " + std::string(282, 'x') + " | wc -c";  // 300 characters
  ASSERT_EQ(line.size(), 300u);
  TypeFast(s, line);
  EXPECT_EQ(s.Line(), line);
  const CommandLine& l = s.data().Line;
  int rows = (static_cast<int>(prompt.size() + line.size()) + kScreenCols - 1) / kScreenCols;
  EXPECT_EQ(l.LineStart.Row(), 24 - rows);
  EXPECT_EQ(l.LineEnd.Row(), 23);
  EXPECT_EQ(s.m().video().Cursor(), l.LineEnd);
  std::string shown;
  for (int row = l.LineStart.Row(); row <= 23; ++row) {
    std::string text = testkit::ScreenRow(s.m(), row);
    shown += text;
  }
  EXPECT_EQ(shown.substr(0, prompt.size() + line.size()), prompt + line);
  EXPECT_EQ(s.Row(24).find('x'), std::string::npos);  // the clock's row holds none of it
  EXPECT_EQ(s.Row(l.LineStart.Row() - 1), "19");      // the output above moved up with it

  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(LineOf(s.host().Children().Last()), line);  // every character reached the interpreter
  EXPECT_EQ(ReadHistoryFile(history).back(), line);
  // The ring's entries hold 80 characters: the line is not among them, cut or whole.
  for (const std::string& entry : HistoryEntriesNewestFirst(s.data().Image)) EXPECT_NE(entry.substr(0, 10), "printf %s ");

  // Alt-L brings back the whole line, longer than the image's field.
  s.Keys({kAltL});
  EXPECT_EQ(s.Line(), line);
  EXPECT_EQ(s.data().Line.CursorIndex, 0);
}

// A line of 3,000 characters: the rows show the part around the cursor, Home brings the prompt
// back on row 0, a character deleted in the middle and a cut are made where the cursor stands,
// and the interpreter gets the edited line whole.
TEST_F(LongLine, ThreeThousandCharactersEditedInTheMiddle) {
  ShellRun s(Options());
  s.ToPrompt();
  std::string prompt = s.PromptText();
  std::string head = "printf %s " + std::string(1490, 'a');
  std::string tail = std::string(1491, 'b') + " | wc -c";
  std::string line = head + "M" + tail;
  ASSERT_EQ(line.size(), 3000u);
  TypeFast(s, line);
  ASSERT_EQ(s.Line(), line);
  const CommandLine& l = s.data().Line;
  EXPECT_EQ(s.m().video().Cursor().Row(), 23);
  const std::string full = prompt + line;
  int above = static_cast<int>(full.size()) / kScreenCols - 23;  // the end on row 23
  EXPECT_EQ(l.LineRowsAbove, above);
  for (int row : {0, 12, 23}) EXPECT_EQ(s.Row(row), ViewRow(full, above, row)) << "row " << row;
  EXPECT_EQ(s.Row(23).substr(s.Row(23).size() - 8), " | wc -c");
  EXPECT_EQ(s.Row(24).find('b'), std::string::npos);

  s.Keys({kHome});
  EXPECT_EQ(l.LineRowsAbove, 0);
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(0, static_cast<int>(prompt.size())));
  for (int row : {0, 12, 23}) EXPECT_EQ(s.Row(row), ViewRow(full, 0, row)) << "row " << row;

  // Right to the M, 1,500 characters on, well past the rows shown from the start.
  for (size_t i = 0; i < head.size(); ++i) s.Keys({kRight});
  EXPECT_EQ(l.CursorIndex, head.size());
  ScreenPos cursor = s.m().video().Cursor();
  EXPECT_LE(cursor.Row(), 23);
  EXPECT_EQ(testkit::ScreenRow(s.m(), cursor.Row())[static_cast<size_t>(cursor.Col())], 'M');
  for (int row = 0; row < 24; ++row) EXPECT_EQ(s.Row(row), ViewRow(full, l.LineRowsAbove, row)) << "row " << row;
  s.Keys({kDel});
  EXPECT_EQ(s.Line(), head + tail);
  EXPECT_EQ(testkit::ScreenRow(s.m(), cursor.Row())[static_cast<size_t>(cursor.Col())], 'b');
  s.Keys({kIns});
  s.Type("Q");
  EXPECT_EQ(s.Line(), head + "Q" + tail);

  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(LineOf(s.host().Children().Last()), head + "Q" + tail);
  EXPECT_EQ(ReadHistoryFile(history).back(), head + "Q" + tail);

  // Up brings it back from the history file whole; Ctrl-K cuts it at the cursor.
  s.Keys({kUp});
  EXPECT_EQ(s.Line(), head + "Q" + tail);
  s.Keys({kHome});
  for (int i = 0; i < 6; ++i) s.Keys({kRight});
  s.Keys({kCtrlK});
  EXPECT_EQ(s.Line(), "printf");
  EXPECT_EQ(s.Row(0), prompt + "printf");
  EXPECT_EQ(s.Row(1), "");
}

// The ring keeps each line that fits an entry (80 characters) and none that does not: the
// longer ones and every line go to the history file.
TEST_F(LongLine, TheRingKeepsOnlyLinesThatFitItsEntries) {
  ShellRun s(Options());
  s.ToPrompt();
  std::string fits = "echo " + std::string(75, 'f');   // 80 characters
  std::string longer = "echo " + std::string(76, 'g');  // 81
  s.RunLine(fits);
  s.RunLine(longer);
  s.RunLine("echo short");
  std::vector<std::string> ring = HistoryEntriesNewestFirst(s.data().Image);
  ASSERT_GE(ring.size(), 2u);
  EXPECT_EQ(ring[0], "echo short");
  EXPECT_EQ(ring[1], fits);
  for (const std::string& entry : ring) EXPECT_EQ(entry.find('g'), std::string::npos);
  std::vector<std::string> file = ReadHistoryFile(history);
  ASSERT_GE(file.size(), 3u);
  EXPECT_EQ(file[file.size() - 2], longer);
}

// A character code page 437 lacks is kept as typed: the screen shows its nearest glyph, the
// interpreter and the history file get the exact UTF-8, the ring never gets the line, and Up
// brings it back exactly.
TEST_F(LongLine, AUtf8CharacterIsKeptExactlyAndStaysOutOfTheRing) {
  ShellRun s(Options());
  s.ToPrompt();
  std::string prompt = s.PromptText();
  const std::string word = "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC";  // Łódź €
  std::string line = "echo " + word + " > out.txt";
  s.host().FeedBytes(line);
  s.run().Advance(500'000'000);
  EXPECT_EQ(s.data().Line.LineLength, 5 + 6 + 10);  // one character each
  std::string glyphs = s.Line();
  EXPECT_EQ(static_cast<uint8_t>(glyphs[6]), 0xA2);  // ó is the page's own
  EXPECT_EQ(s.Row(1), prompt + Cp437ToUtf8(glyphs));  // the nearest glyphs (L, z, E)
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(LineOf(s.host().Children().Last()), line);
  EXPECT_EQ(ReadHistoryFile(history).back(), line);
  for (const std::string& entry : HistoryEntriesNewestFirst(s.data().Image)) EXPECT_EQ(entry.find("out.txt"), std::string::npos);

  s.RunLine("rm out.txt");
  s.Keys({kUp, kUp});
  EXPECT_EQ(s.Line(), glyphs);
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(LineOf(s.host().Children().Last()), line);
}

// A DOS interpreter's line keeps its 80 characters: a pasted longer line stops the paste, a
// host interpreter's is held whole and runs.
TEST_F(LongLine, APastedLongLineRunsWholeForAHostInterpreter) {
  ShellRun s(Options());
  s.ToPrompt();
  std::string line = "printf %s " + std::string(190, 'p') + " | wc -c";
  s.host().FeedBytes("\x1b[200~" + line + "\recho next\r\x1b[201~");
  s.run().Advance(1'000'000'000);
  s.Settle();
  const std::vector<testkit::ChildRecord> started = s.host().Children().Started();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(LineOf(started[0]), line);
  EXPECT_EQ(RowWith(s, "next"), "next");
  std::vector<std::string> file = ReadHistoryFile(history);
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[file.size() - 2], line);
}

}  // namespace
}  // namespace qel::shelltest
