// Tab at the end of the line: the word read as the interpreter reads it and the names quoted
// as it needs them (tables of cases), then scenarios on the scripted shell in a directory of
// its own: one match, several, names with blanks, commands from PATH, the second Tab's list
// and the screen given back, no waiting key dropped, and the DOS names for a DOS interpreter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/completion.h"
#include "tests/shell/shell_fixture.h"

namespace qel::shelltest {
namespace {

struct WordCase {
  const char* line;
  size_t start;
  const char* text;
  char open_quote;
  bool command;
  bool tilde;
};

const WordCase kWordCases[] = {
    {.line = "ech", .start = 0, .text = "ech", .open_quote = 0, .command = true, .tilde = false},
    {.line = "ls My\\ Do", .start = 3, .text = "My Do", .open_quote = 0, .command = false, .tilde = false},
    {.line = "ls 'My Do", .start = 3, .text = "My Do", .open_quote = '\'', .command = false, .tilde = false},
    {.line = "echo \"a\\\"b", .start = 5, .text = "a\"b", .open_quote = '"', .command = false, .tilde = false},
    {.line = "cat 'a b'/c", .start = 4, .text = "a b/c", .open_quote = 0, .command = false, .tilde = false},
    {.line = "ls ", .start = 3, .text = "", .open_quote = 0, .command = false, .tilde = false},
    {.line = "ls; gr", .start = 4, .text = "gr", .open_quote = 0, .command = true, .tilde = false},
    {.line = "make&&ma", .start = 6, .text = "ma", .open_quote = 0, .command = true, .tilde = false},
    {.line = "ls|so", .start = 3, .text = "so", .open_quote = 0, .command = true, .tilde = false},
    {.line = "LANG=C so", .start = 7, .text = "so", .open_quote = 0, .command = true, .tilde = false},
    {.line = "if tr", .start = 3, .text = "tr", .open_quote = 0, .command = true, .tilde = false},
    {.line = "sort <in", .start = 6, .text = "in", .open_quote = 0, .command = false, .tilde = false},
    {.line = "cd ~/Do", .start = 3, .text = "~/Do", .open_quote = 0, .command = false, .tilde = true},
    {.line = "cd '~/Do", .start = 3, .text = "~/Do", .open_quote = '\'', .command = false, .tilde = false},
};

TEST(Completion, ReadsTheLastWordAsAPosixShellDoes) {
  for (const WordCase& c : kWordCases) {
    SCOPED_TRACE(c.line);
    LastWord w = PosixLastWord(c.line);
    EXPECT_EQ(w.start, c.start);
    EXPECT_EQ(w.text, c.text);
    EXPECT_EQ(w.open_quote, c.open_quote);
    EXPECT_EQ(w.command, c.command);
    EXPECT_EQ(w.tilde, c.tilde);
  }
  LastWord dos = DosLastWord("dir|mo");
  EXPECT_EQ(dos.text, "mo");
  EXPECT_TRUE(dos.command);
  EXPECT_FALSE(DosLastWord("type sub\\re").command);
}

TEST(Completion, QuotesWhatTheShellWouldReadOtherwise) {
  struct QuoteCase {
    const char* text;
    char open_quote;
    bool at_start;
    const char* typed;
  };
  const QuoteCase cases[] = {
      {"letter one.txt", 0, false, "letter\\ one.txt"},
      {"it's $HOME (x)", 0, false, "it\\'s\\ \\$HOME\\ \\(x\\)"},
      {"~x#y", 0, true, "\\~x#y"},
      {"a~b#c", 0, false, "a~b#c"},
      {"it's here", '\'', false, "it'\\''s here"},
      {"a \"$b\" `c` \\", '"', false, "a \\\"\\$b\\\" \\`c\\` \\\\"},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(PosixQuoted(c.text, c.open_quote, c.at_start), c.typed) << c.text;
}

// A shell whose start directory holds the given files and directories, with PATH a directory
// of the given programs alone.
class CompletionRun {
 public:
  explicit CompletionRun(std::vector<std::string> files, std::vector<std::string> programs = {},
                         std::string comspec = "COMSPEC=C:\\BIN\\SH")
      : s_(Options(programs, comspec)) {
    for (const std::string& f : files) {
      if (f.back() == '/') {
        std::filesystem::create_directories(s_.dir().File(f));
      } else {
        s_.dir().Write(f, "");
      }
    }
    s_.ToPrompt();
  }
  ShellRun& s() { return s_; }
  std::string RowAfterPrompt(int row) { return s_.Row(row).substr(s_.PromptText().size()); }
  size_t Beeps() {
    size_t n = 0;
    for (const testkit::ToneEvent& t : s_.host().Tones()) n += t.hz != 0;
    return n;
  }

 private:
  ShellOptions Options(const std::vector<std::string>& programs, const std::string& comspec) {
    for (const std::string& p : programs) {
      bin_.Write(p, "#!/bin/sh\n");
      chmod(bin_.File(p).c_str(), 0755);
    }
    bin_.Write("not-a-program", "");
    ShellOptions options = Shipped();
    options.environment = {comspec, "PATH=" + bin_.path(), "HOME=" + bin_.path()};
    return options;
  }
  testkit::TempDir bin_;
  ShellRun s_;
};

struct OneMatchCase {
  const char* name;
  const char* typed;
  const char* line;
};

// One match completes the word: quoted as the shell needs, a blank behind a file, a slash
// behind a directory, the quote a word opened closed behind a file.
const OneMatchCase kOneMatchCases[] = {
    {.name = "file", .typed = "cat rea", .line = "cat readme.txt "},
    {.name = "blank in the name", .typed = "cat let", .line = "cat letter\\ one.txt "},
    {.name = "quote in the name", .typed = "cat it", .line = "cat it\\'s\\ here "},
    {.name = "in an open quote", .typed = "cat 'let", .line = "cat 'letter one.txt' "},
    {.name = "after an escaped blank", .typed = "cat letter\\ ", .line = "cat letter\\ one.txt "},
    {.name = "directory", .typed = "cd Do", .line = "cd Documents/"},
    {.name = "inside a directory", .typed = "ls Documents/s", .line = "ls Documents/sub/"},
    {.name = "directory with a blank", .typed = "ls My", .line = "ls My\\ Documents/"},
    {.name = "home", .typed = "ls ~", .line = "ls ~/"},
    {.name = "in the home directory", .typed = "ls ~/qelc", .line = "ls ~/qelcmd-"},
    {.name = "program on PATH", .typed = "qelcmd-o", .line = "qelcmd-one "},
    {.name = "builtin", .typed = "expo", .line = "export "},
    {.name = "command after a pipe", .typed = "ls | qelcmd-t", .line = "ls | qelcmd-two "},
    {.name = "no program that is not executable", .typed = "not-a", .line = "not-a"},
    {.name = "no match", .typed = "cat zz", .line = "cat zz"},
};

class OneMatch : public testing::TestWithParam<OneMatchCase> {};

TEST_P(OneMatch, CompletesTheWord) {
  const OneMatchCase& c = GetParam();
  CompletionRun r({"readme.txt", "report.txt", "letter one.txt", "it's here", "Documents/sub/", "My Documents/"},
                  {"qelcmd-one", "qelcmd-two"});
  ShellRun& s = r.s();
  s.Type(c.typed);
  s.Keys({kTab});
  EXPECT_EQ(s.Line(), c.line);
  EXPECT_EQ(s.data().Line.CursorIndex, s.data().Line.LineLength);
  std::string shown = c.line;
  shown.erase(shown.find_last_not_of(' ') + 1);
  EXPECT_EQ(r.RowAfterPrompt(1), shown);
}

INSTANTIATE_TEST_SUITE_P(Table, OneMatch, testing::ValuesIn(kOneMatchCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// Several matches: the first Tab completes their common part (or beeps when there is none to
// add); the second lists them below the line; the next key gives the rows back and is typed.
TEST(Completion, SeveralMatchesCompleteTheCommonPartThenList) {
  CompletionRun r({"readme.txt", "reader.log", "report.txt"});
  ShellRun& s = r.s();
  s.RunLine("echo first");
  s.RunLine("echo second");
  std::vector<std::string> before;
  for (int row = 0; row < kScreenRows - 1; ++row) before.push_back(s.Row(row));
  int line_row = s.m().video().Cursor().Row();

  s.Type("ls re");
  size_t beeps = r.Beeps();
  s.Keys({kTab});
  EXPECT_EQ(s.Line(), "ls re");
  EXPECT_EQ(r.Beeps(), beeps + 1) << "nothing to add: a beep";
  s.Keys({kTab});
  EXPECT_EQ(s.Row(line_row + 1), "reader.log  readme.txt  report.txt");
  EXPECT_EQ(s.m().video().Cursor(), ScreenPos(line_row, static_cast<int>(s.PromptText().size()) + 5));
  s.Type("a");
  EXPECT_EQ(s.Line(), "ls rea");
  for (int row = 0; row < kScreenRows - 1; ++row) {
    if (row == line_row) continue;
    EXPECT_EQ(s.Row(row), before[static_cast<size_t>(row)]) << "row " << row;
  }

  s.Keys({kTab});
  EXPECT_EQ(s.Line(), "ls read");
  s.Keys({kTab});
  EXPECT_EQ(s.Row(line_row + 1), "reader.log  readme.txt");
  s.Keys({kTab});  // a Tab on the list's last page closes it
  EXPECT_EQ(s.Row(line_row + 1), before[static_cast<size_t>(line_row + 1)]);
  EXPECT_EQ(s.Line(), "ls read");
}

// Near the bottom the list goes above the line, a page at a time: Tab shows the next page and
// closes the last one; the rows come back as they were.
TEST(Completion, ALongListAboveTheLinePagesWithTab) {
  std::vector<std::string> files;
  for (int k = 0; k < 60; ++k) files.push_back("name-" + std::to_string(100 + k) + "-with-a-longer-tail.txt");
  CompletionRun r(files);
  ShellRun& s = r.s();
  s.RunLine("printf '%.0s\\n' $(seq 22)", testkit::Prints(std::string(22, '\n')));
  int line_row = s.m().video().Cursor().Row();
  ASSERT_EQ(line_row, kScreenRows - 2);
  std::vector<std::string> before;
  for (int row = 0; row < line_row; ++row) before.push_back(s.Row(row));

  s.Type("ls na");
  s.Keys({kTab});
  EXPECT_EQ(s.Line(), "ls name-1");
  s.Keys({kTab});
  // 23 rows above the line: 22 of names in two columns, then the note.
  EXPECT_EQ(s.Row(0), "name-100-with-a-longer-tail.txt  name-122-with-a-longer-tail.txt");
  EXPECT_EQ(s.Row(21), "name-121-with-a-longer-tail.txt  name-143-with-a-longer-tail.txt");
  EXPECT_EQ(s.Row(22), "(16 more; Tab shows them)");
  s.Keys({kTab});
  EXPECT_EQ(s.Row(0), "name-144-with-a-longer-tail.txt  name-152-with-a-longer-tail.txt");
  EXPECT_EQ(s.Row(7), "name-151-with-a-longer-tail.txt  name-159-with-a-longer-tail.txt");
  EXPECT_EQ(s.Row(8), "");
  s.Keys({kTab});
  for (int row = 0; row < line_row; ++row) EXPECT_EQ(s.Row(row), before[static_cast<size_t>(row)]) << "row " << row;
  EXPECT_EQ(s.Line(), "ls name-1");
}

// Keys typed quickly behind a completing Tab all reach the line; a Tab inside the line moves
// as it always did, dropping what waits; a pasted tab is a character and completes nothing.
TEST(Completion, DropsNoKeyAndKeepsTheOtherTabs) {
  CompletionRun r({"Documents/sub/"});
  ShellRun& s = r.s();
  s.Type("cd Doc");
  s.host().FeedKeyWord(kTab);
  s.host().FeedText("/sub");
  s.run().Advance(300'000'000);
  EXPECT_EQ(s.Line(), "cd Documents//sub");

  s.Keys({kHome});
  s.host().FeedKeyWord(kTab);
  s.host().FeedText("x");
  s.run().Advance(300'000'000);
  EXPECT_EQ(s.Line(), "cd Documents//sub") << "the Part's Tab drops the waiting keys";
  EXPECT_EQ(s.data().Line.CursorIndex, 8);

  s.Keys({kEnd});
  s.host().FeedBytes("\x1b[200~ Doc\t\x1b[201~");
  s.run().Advance(300'000'000);
  EXPECT_EQ(s.Line(), "cd Documents//sub Doc\t");
}

// A host name goes into the line in the PC's characters (é is 82h) and back to the host as it
// was; a name with a character the PC lacks cannot be typed back, so it is left out.
TEST(Completion, NamesTakeThePcCharacters) {
  CompletionRun r({"caf\xc3\xa9 one.txt", "caf\xe2\x82\xac.txt"});
  ShellRun& s = r.s();
  s.Type("cat caf");
  s.Keys({kTab});
  EXPECT_EQ(s.Line(), "cat caf\x82\\ one.txt ");
}

// A DOS interpreter gets the DOS names, in any case typed: aliases for long host names, a
// backslash behind a directory, and its own commands.
TEST(Completion, DosInterpreterGetsDosNames) {
  CompletionRun r({"long name file.txt", "Subdir/", "Subdir/inner.txt"}, {}, "COMSPEC=C:\\BIN\\TRUE");
  ShellRun& s = r.s();
  struct DosCase {
    const char* typed;
    const char* line;
  };
  const DosCase cases[] = {
      {"type lon", "type LONGNA~1.TXT "},
      {"cd su", "cd SUBDIR\\"},
      {"type subdir\\in", "type subdir\\INNER.TXT "},
      {"cl", "CLS "},
  };
  for (const DosCase& c : cases) {
    s.Type(c.typed);
    s.Keys({kTab});
    EXPECT_EQ(s.Line(), c.line) << c.typed;
    s.Keys({0x1615});  // Ctrl-U: an empty line for the next case
  }
}

}  // namespace
}  // namespace qel::shelltest
