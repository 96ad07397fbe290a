/*
 * Completes the last word of the command line on Tab, and lists the choices when the word stays
 * ambiguous. CompleteAtEnd takes the line, picks POSIX or DOS rules by the interpreter, and gets
 * back a Completion: the matching names and a build function that puts one of them into the line.
 * A single match or a longer common start replaces the line; otherwise the first Tab beeps and the
 * second opens a NameList. What links those two Tabs is the record in d.Readline, written by
 * Remember and tested by SecondTab. The parsers work from the start of the line to its end, so the
 * cursor must stand at the end, which TabCompletes tests.
 */
#include "shell/completion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "console/console.h"
#include "keys/color_set.h"
#include "platform/bios.h"
#include "platform/cp437_text.h"
#include "platform/dos_exec.h"
#include "platform/dos_file_system.h"
#include "platform/dos_file_system_state.h"
#include "platform/dos_paths.h"
#include "platform/machine.h"
#include "platform/speaker.h"
#include "shell/completion_names.h"
#include "shell/history_file.h"
#include "shell/line_editor.h"
#include "state/command_line.h"

namespace qel {
namespace {

constexpr int kBottomRow = kScreenRows - 1;
constexpr int kLastListRow = kBottomRow - 1;  // the clock's row stays the clock's
constexpr uint8_t kTabChar = 0x09;
constexpr int kListGap = 2;                   // blanks between the list's columns

// The builtins and keywords of bash, which the other POSIX shells share but for a few: the
// names a command's place offers beside the programs on PATH (a fixed list, so no Tab has to
// start an interpreter to ask it).
constexpr std::string_view kPosixBuiltins[] = {
    ".",        ":",       "[",        "[[",       "]]",      "{",       "}",       "!",        "alias",
    "bg",       "bind",    "break",    "builtin",  "caller",  "case",    "cd",      "command",  "compgen",
    "complete", "compopt", "continue", "coproc",   "declare", "dirs",    "disown",  "do",       "done",
    "echo",     "elif",    "else",     "enable",   "esac",    "eval",    "exec",    "exit",     "export",
    "false",    "fc",      "fg",       "fi",       "for",     "function", "getopts", "hash",    "help",
    "history",  "if",      "in",       "jobs",     "kill",    "let",     "local",   "logout",   "mapfile",
    "popd",     "printf",  "pushd",    "pwd",      "read",    "readarray", "readonly", "return", "select",
    "set",      "shift",   "shopt",    "source",   "suspend", "test",    "then",    "time",     "times",
    "trap",     "true",    "type",     "typeset",  "ulimit",  "umask",   "unalias", "unset",    "until",
    "wait",     "while",
};
// Keywords after which a command's name comes again.
constexpr std::string_view kCommandKeywords[] = {"if", "then", "else", "elif", "do", "while", "until", "!", "{", "time"};

// COMMAND.COM's own commands.
constexpr std::string_view kDosBuiltins[] = {
    "BREAK", "CALL", "CD",    "CHCP",  "CHDIR", "CLS",  "COPY",   "CTTY",  "DATE",   "DEL",   "DIR",
    "ECHO",  "ERASE", "EXIT", "FOR",   "GOTO",  "IF",   "MD",     "MKDIR", "PATH",   "PAUSE", "PROMPT",
    "RD",    "REM",  "REN",   "RENAME", "RMDIR", "SET", "SHIFT",  "TIME",  "TYPE",   "VER",   "VERIFY",
    "VOL",
};
constexpr std::string_view kDosPrograms[] = {".COM", ".EXE", ".BAT"};

// Unquoted, these mean something to a POSIX shell inside a word; "~" and "#" only at its start.
constexpr std::string_view kPosixSpecial = " \t\"'\\$`!&|;<>()*?[]{}^";
// PosixQuoted escapes these only as the first character of an unquoted word: a file "#a" becomes
// \#a, while a#b stays as it is.
constexpr std::string_view kPosixSpecialAtStart = "~#";

bool Contains(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

template <size_t N>
bool IsOneOf(std::string_view word, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), word) != std::end(names);
}

// NAME=... with a name a shell variable may have.
bool IsAssignment(std::string_view raw) {
  // Tests the raw word, quotes included. "FOO=1" passes; "=x", "1A=x" and "A-B=x" do not, so they
  // count as ordinary command words.
  size_t eq = raw.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  if (std::isdigit(static_cast<unsigned char>(raw[0]))) return false;
  return std::all_of(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(eq),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

char UpperAscii(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (UpperAscii(name[i]) != UpperAscii(prefix[i])) return false;
  }
  return true;
}

// A host name as the line holds it (code page 437), when it goes there and back unchanged and
// holds no control character.
bool LineForm(const std::string& host_name, std::string* out) {
  *out = Utf8ToCp437(host_name);
  // A character that code page 437 lacks would enter the line as something that no longer names
  // the file, so such a name is refused; PosixCompletion then leaves it out of the candidates.
  if (Cp437ToUtf8(*out) != host_name) return false;
  return std::none_of(out->begin(), out->end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

struct Candidate {
  std::string name;  // in the line's code page
  bool directory = false;
};

// What a word may become, and how a name (or its first part) is put into the line.
struct Completion {
  std::vector<Candidate> names;
  size_t typed = 0;  // characters of every name that the word holds already
  // Read by CommonLength alone; whether a name matches the typed prefix is settled earlier, while
  // the names are collected.
  bool ignore_case = false;
  // The line with `part` (a name's first characters, or a whole name when `whole`) in place.
  std::function<std::string(std::string_view part, bool whole, bool directory)> build;
};

size_t CommonLength(const std::vector<Candidate>& names, bool ignore_case) {
  // The list must not be empty. The length starts at the whole first name and can only shrink:
  // COMMAND.COM and COMP.EXE give 3. When case is ignored, the spelling later used for the common
  // part is the first name's.
  size_t common = names.front().name.size();
  for (const Candidate& c : names) {
    size_t k = 0;
    while (k < common && k < c.name.size() &&
           (ignore_case ? UpperAscii(c.name[k]) == UpperAscii(names.front().name[k])
                        : c.name[k] == names.front().name[k])) {
      ++k;
    }
    common = k;
  }
  return common;
}

std::string LineString(const CommandLine& l) {
  return std::string(reinterpret_cast<const char*>(l.LineText.data()), l.LineLength);
}

const std::vector<std::string>& Environment(Machine& m) { return m.config().environment; }

// The host directory `dir` (a path the shell reads: maybe relative, maybe "~/..." ) names.
std::string HostDirectory(Machine& m, const LastWord& w, const std::string& dir) {
  std::string expanded = dir;
  if (w.tilde) {
    size_t slash = dir.find('/');
    // Splits off the user: "~/src/" gives an empty user, hence HOME, and "~bob/x/" gives "bob".
    // The rest of the path, from its slash on, is appended to the home directory.
    std::string user = dir.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home = user.empty() ? EnvironmentValue(Environment(m), "HOME") : HomeOfUser(user);
    // An empty result means that no home is known; both callers test for it and then offer no
    // names.
    if (home.empty()) return {};
    expanded = home + (slash == std::string::npos ? "/" : dir.substr(slash));
  }
  if (!expanded.empty() && expanded[0] == '/') return expanded;
  // An empty `dir` ends up here too and names the current directory, which is how a word without a
  // slash is looked up.
  return m.files().CurrentHostDirectory() + "/" + expanded;
}

Completion PosixCompletion(Machine& m, const std::string& line) {
  LastWord w = PosixLastWord(line);
  Completion c;
  // Names are matched in the host's UTF-8, but the candidates and `typed` are counted in the
  // line's code page, one byte per character. Mixing the two would cut names at the wrong place.
  std::string word = Cp437ToUtf8(w.text);
  auto add = [&](const std::string& host_name, bool directory) {
    Candidate candidate;
    candidate.directory = directory;
    if (LineForm(host_name, &candidate.name)) c.names.push_back(std::move(candidate));
  };
  size_t slash = w.text.rfind('/');
  if (w.tilde && slash == std::string::npos) {
    // "~" or "~user": the home directory itself.
    if (!HostDirectory(m, w, word).empty()) add(word, true);
    c.typed = w.text.size();
  } else if (w.command && slash == std::string::npos) {
    // A name can be both a builtin and a program on PATH, or lie in several PATH directories.
    // Without this set, "echo" would count twice and a single match would look ambiguous.
    std::unordered_set<std::string> seen;
    for (std::string_view builtin : kPosixBuiltins) {
      if (builtin.starts_with(word) && seen.emplace(builtin).second) add(std::string(builtin), false);
    }
    std::string cwd = m.files().CurrentHostDirectory();
    for (std::string& command : CommandsStartingWith(EnvironmentValue(Environment(m), "PATH"), cwd, word)) {
      if (seen.insert(command).second) add(command, false);
    }
    c.typed = w.text.size();
  } else {
    // A command word with a slash comes here as well, since a path is not searched for on PATH.
    // For "src/ma" the cut is 4: the directory is "src/", the prefix "ma", and only the prefix
    // counts as typed.
    size_t cut = slash == std::string::npos ? 0 : slash + 1;
    std::string dir = HostDirectory(m, w, Cp437ToUtf8(w.text.substr(0, cut)));
    std::string prefix = Cp437ToUtf8(w.text.substr(cut));
    if (!dir.empty()) {
      for (HostName& name : HostNamesStartingWith(dir, prefix)) add(name.name, name.directory);
    }
    c.typed = w.text.size() - cut;
  }
  size_t typed = c.typed;
  c.build = [line, w, typed](std::string_view part, bool whole, bool directory) {
    std::string out = line;
    std::string_view more = part.substr(typed);
    bool at_start = w.text.empty() && !w.open_quote && !w.open_escape;
    if (w.open_escape && !more.empty()) {
      // With `cat my\` and the name "my file", the blank goes in bare, since quoting it again
      // would give a second backslash.
      out += more.front();  // the backslash typed last escapes it
      more.remove_prefix(1);
      at_start = false;
    }
    out += PosixQuoted(more, w.open_quote, at_start);
    if (!whole) return out;
    // A directory gets neither closing quote nor blank: the word stays open, so the next Tab goes
    // on inside that directory.
    if (directory) return out + "/";
    if (w.open_quote) out += w.open_quote;
    return out + " ";
  };
  return c;
}

bool IsDosProgram(std::string_view dos_name) {
  // Compares from the last dot on, so "A.B.EXE" would pass by its ".EXE"; a name without a dot is
  // no program.
  size_t dot = dos_name.rfind('.');
  return dot != std::string_view::npos && IsOneOf(dos_name.substr(dot), kDosPrograms);
}

// The DOS names in the DOS directory `dir` (as typed: relative, with a drive, or empty for
// the current one) that start with `prefix`, in any case; only programs when `programs`.
void AddDosNames(Machine& m, std::string_view dir, std::string_view prefix, bool programs,
                 std::vector<Candidate>& out) {
  ResolvedPath resolved;
  // A directory that cannot be resolved adds nothing and reports nothing, so one stale PATH entry
  // does not stop the search of the others.
  if (ResolvePath(m.files().state(), dir, PathKind::kDirectory, &resolved) != 0) return;
  const DosFileSystem::State& s = m.files().state();
  auto names = NamesOfDirectory(s, resolved.host);
  auto stream = m.host().Files().OpenDirectory(resolved.host);
  std::string host_name;
  while (stream && stream->Next(&host_name)) {
    if (!ShownEntry(host_name)) continue;
    std::string name = names->DosNameOf(host_name);
    if (!StartsWithNoCase(name, prefix) || (programs && !IsDosProgram(name))) continue;
    // Looked up only after the name has matched, which spares the host a query for each entry
    // passed over. The test after it keeps a directory called X.BAT out of the programs.
    bool directory = IsHostDirectory(JoinHost(resolved.host, host_name));
    if (programs && directory) continue;
    out.push_back({name, directory});
  }
  // The directory's own order is no order for a list: the names are sorted as the host's are.
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
}

Completion DosCompletion(Machine& m, const std::string& line) {
  LastWord w = DosLastWord(line);
  Completion c;
  c.ignore_case = true;
  // "C:\DOS\FO" splits into "C:\DOS\" and "FO", and "A:RE" into "A:" and "RE". A drive or
  // directory in front also rules out the builtins and the PATH search below.
  size_t cut = w.text.find_last_of("\\:");
  cut = cut == std::string::npos ? 0 : cut + 1;
  std::string dir = w.text.substr(0, cut), prefix = w.text.substr(cut);
  if (w.command && cut == 0) {
    for (std::string_view builtin : kDosBuiltins) {
      if (StartsWithNoCase(builtin, prefix)) c.names.push_back({std::string(builtin), false});
    }
    // Each call sorts the whole vector, the builtins and earlier directories included, so the
    // order of the PATH is lost; the candidates serve as a set of names, not as a search order.
    AddDosNames(m, "", prefix, true, c.names);
    std::string path = EnvironmentValue(Environment(m), "PATH");
    for (size_t at = 0; at <= path.size();) {
      // The last entry has no semicolon after it, so find gives npos and min turns that into the
      // end of the string; `at` then passes the size and the loop stops. An empty entry, as
      // between the semicolons of "C:\DOS;;D:\BIN", is skipped, because an empty directory would
      // mean the current one, already searched.
      size_t end = std::min(path.find(';', at), path.size());
      if (end > at) AddDosNames(m, std::string_view(path).substr(at, end - at), prefix, true, c.names);
      at = end + 1;
    }
    std::unordered_set<std::string> seen;
    // insert reports false for a name already seen, so the first of each name stays. The same
    // program in two directories then still counts as one match.
    std::erase_if(c.names, [&](const Candidate& n) { return !seen.insert(n.name).second; });
  } else {
    AddDosNames(m, dir, prefix, false, c.names);
  }
  c.typed = prefix.size();
  // Unlike the POSIX build, this replaces the typed prefix instead of adding to it, because the
  // match ignores case: "type re" with README.TXT becomes "type README.TXT " in the name's own
  // spelling.
  c.build = [line, start = w.start, dir](std::string_view part, bool whole, bool directory) {
    std::string out = line.substr(0, start) + dir + std::string(part);
    if (!whole) return out;
    return out + (directory ? "\\" : " ");
  };
  return c;
}

// The names listed below the line (or above it, where there is more room), a page at a time;
// what the window covers comes back when it closes.
class NameList {
 public:
  // Works out the whole layout once; Run, Draw and the save and restore of the screen rely on it
  // staying fixed.
  NameList(Machine& m, DataBlock& d, std::vector<std::string> names) : m_(m), d_(d), names_(std::move(names)) {
    std::sort(names_.begin(), names_.end());
    size_t widest = 0;
    for (const std::string& n : names_) widest = std::max(widest, n.size());
    width_ = static_cast<int>(std::min<size_t>(widest, kScreenCols)) + kListGap;
    // The gap is added to the screen width because the last column needs none after it. On 80
    // columns, names of 39 characters give a width of 41 and 82 / 41 = 2 columns, where 80 / 41
    // would give one.
    columns_ = std::max(1, (kScreenCols + kListGap) / width_);
    const CommandLine& l = d.Line;
    int below = std::max(0, kLastListRow - l.LineEnd.Row()), above = l.LineStart.Row();
    int needed = static_cast<int>((names_.size() + static_cast<size_t>(columns_) - 1) / static_cast<size_t>(columns_));
    // Below the line is preferred if everything fits there or there is at least as much room as
    // above. With 6 rows needed, 3 free below and 19 above, the list takes the 6 rows directly
    // over the line's first row.
    bool use_below = needed <= below || below >= above;
    rows_ = std::min(needed, use_below ? below : above);
    first_row_ = use_below ? l.LineEnd.Row() + 1 : l.LineStart.Row() - rows_;
    // A list longer than the window keeps its last row for what is still to come.
    page_rows_ = needed > rows_ ? rows_ - 1 : rows_;
  }

  // Must hold before Run is called: with no page rows PageSize would be zero and the page loop
  // would not advance. It fails when there is no free row, or a single one for a list that needs
  // more.
  bool Fits() const { return page_rows_ > 0; }

  // Shows page after page while Tab is pressed; any other key closes the list and is left
  // for the editor.
  void Run() {
    Save();
    for (size_t first = 0; first < names_.size(); first += PageSize()) {
      Draw(first);
      bool more = first + PageSize() < names_.size();
      // Each way out of the loop is a break, so Restore runs in every case, also when the wait
      // ends without a key.
      if (!WaitForEditorKey(m_, d_)) break;
      // The key is only looked at here, and removed once it is known to be a typed Tab. A pasted
      // Tab closes the list and stays queued like any other key.
      if (bios::PeekKey(m_)->Char() != kTabChar || bios::HeadKeyPasted(m_)) break;
      DiscardKey(m_);
      // A Tab on the last page has been taken already, so it just closes the list and does not
      // start another completion.
      if (!more) break;
    }
    Restore();
  }

 private:
  size_t PageSize() const { return static_cast<size_t>(page_rows_) * static_cast<size_t>(columns_); }

  uint8_t* RowCells(int row) { return VideoCellsAt(m_, d_.Console, row).Bytes(); }

  void Save() {
    saved_.resize(static_cast<size_t>(rows_) * kRowBytes);
    // Copies whole rows, characters and attributes together, so Restore can put them back without
    // knowing what they held. Both go over the same rows_ rows from first_row_; changing either
    // value in between would write to the wrong place.
    for (int r = 0; r < rows_; ++r) std::memcpy(&saved_[static_cast<size_t>(r) * kRowBytes], RowCells(first_row_ + r), kRowBytes);
  }
  void Restore() {
    for (int r = 0; r < rows_; ++r) std::memcpy(RowCells(first_row_ + r), &saved_[static_cast<size_t>(r) * kRowBytes], kRowBytes);
    SetCursor(m_, d_.Console.CursorPos);
  }

  void Put(int row, int col, std::string_view text) {
    CellRun cells(RowCells(row));
    // Sets characters alone and relies on Draw having blanked the row with the message attribute.
    // A name wider than the screen is cut at the right edge instead of running into the next row.
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < kScreenCols; ++i) {
      cells[col + static_cast<int>(i)].Char() = static_cast<uint8_t>(text[i]);
    }
  }

  void Draw(size_t first) {
    for (int r = 0; r < rows_; ++r) {
      CellRun cells(RowCells(first_row_ + r));
      // The whole window is cleared, not just the rows about to be filled, since a last page may
      // be shorter than the one before it.
      for (int col = 0; col < kScreenCols; ++col) cells[col].Set(kBlankChar, kMessageAttribute);
    }
    size_t shown = std::min(PageSize(), names_.size() - first);
    // Down the columns first, as a shell lists.
    int rows_used = static_cast<int>((shown + static_cast<size_t>(columns_) - 1) / static_cast<size_t>(columns_));
    for (size_t k = 0; k < shown; ++k) {
      // Uses the rows this page needs, not the full page height, so a short page still spreads
      // across the columns. Ten names in four columns need 3 rows, and the name with index 7 lands
      // in row 1, column 2.
      int row = static_cast<int>(k) % rows_used, col = static_cast<int>(k) / rows_used;
      Put(first_row_ + row, col * width_, names_[first + k]);
    }
    size_t left = names_.size() - first - shown;
    if (left > 0) {
      char note[64];
      int n = std::snprintf(note, sizeof note, "(%zu more; Tab shows them)", left);
      // This row is free of names: whenever names are left over, the constructor has made the page
      // one row shorter than the window.
      Put(first_row_ + rows_ - 1, 0, std::string_view(note, static_cast<size_t>(n)));
    }
    SetCursor(m_, d_.Console.CursorPos);
  }

  Machine& m_;
  DataBlock& d_;
  std::vector<std::string> names_;
  int width_ = 0, columns_ = 1, rows_ = 0, first_row_ = 0, page_rows_ = 0;
  std::vector<uint8_t> saved_;
};

void Remember(DataBlock& d, const std::string& line) {
  d.Readline.CompletedLine = line;
  // The line's position is kept beside its text, so the same text typed again at another place on
  // the screen counts as a first Tab.
  d.Readline.CompletedStart = d.Line.LineStart;
  d.Readline.CompletionAmbiguous = true;
}

bool SecondTab(const DataBlock& d, const std::string& line) {
  const ReadlineState& r = d.Readline;
  return r.CompletionAmbiguous && r.CompletedStart == d.Line.LineStart && r.CompletedLine == line;
}

void Beep(Machine& m) { m.speaker().Beep(); }

LastWord WordAt(size_t start, bool command, bool tilde = false) {
  LastWord word;
  word.start = start;
  word.command = command;
  word.tilde = tilde;
  return word;
}

}  // namespace

// Scans the line once as a POSIX shell would split it, keeping `text` (quotes and escapes removed)
// apart from `raw` (as typed). The result is the word still open at the end, with the quote or
// escape it is in, so that the completion can carry on in the same style.
LastWord PosixLastWord(std::string_view line) {
  LastWord word = WordAt(line.size(), true);
  bool in_word = false, next_command = true;
  char quote = 0;
  bool escape = false;
  std::string raw;  // the word as typed, for the keyword and assignment tests
  auto begin = [&](size_t at, char c) {
    // Does nothing inside a word, so a quote in the middle, as in ab"c d", continues that word
    // instead of starting another.
    if (in_word) return;
    in_word = true;
    raw.clear();
    word = WordAt(at, next_command, c == '~');
  };
  auto finish = [&](bool operator_follows) {
    if (in_word) {
      // After "FOO=1" or "then" a command is still to come; after "ls" it is not. `raw` keeps the
      // quotes, so a quoted "if" is not taken for the keyword. With no word open, as on a second
      // blank, the earlier answer stands.
      next_command = word.command && (IsOneOf(raw, kCommandKeywords) || IsAssignment(raw));
    }
    in_word = false;
    if (operator_follows) next_command = true;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (escape || quote) raw += c;
    if (escape) {
      word.text += c;
      escape = false;
    } else if (quote == '\'') {
      if (c == '\'') quote = 0; else word.text += c;
    } else if (quote == '"') {
      if (c == '"') {
        // Inside double quotes a backslash escapes only $, `, " and another backslash: in "a\b it
        // stays part of the text. At the very end of the line it counts as an open escape, as the
        // next character is still unknown.
        quote = 0;
      } else if (c == '\\' && (i + 1 == line.size() || Contains("$`\"\\", line[i + 1]))) {
        escape = true;
      } else {
        word.text += c;
      }
    } else if (c == ' ' || c == '\t') {
      finish(false);
    } else if (Contains(";&|(", c)) {
      finish(true);
    } else if (c == ')' || c == '<' || c == '>') {
      finish(false);
      // What follows a redirection is a file name, so files are offered there and not commands.
      next_command = false;
    } else {
      begin(i, c);
      raw += c;
      if (c == '\'' || c == '"') quote = c;
      else if (c == '\\') escape = true;
      else word.text += c;
    }
  }
  // After a blank or an operator the word is empty and starts at the line's end: "ls " then offers
  // all the files, and "ls; " the commands.
  if (!in_word) return WordAt(line.size(), next_command);
  word.open_quote = quote;
  word.open_escape = escape;
  return word;
}

std::string PosixQuoted(std::string_view text, char open_quote, bool at_word_start) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (open_quote == '\'') {
      // Nothing can be escaped within single quotes, so the quote is closed, an escaped one added
      // and the quoting reopened: don't becomes don'\''t.
      out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    } else if (open_quote == '"') {
      if (Contains("\"\\$`", c)) out += '\\';
      out += c;
    } else {
      if (Contains(kPosixSpecial, c) || (i == 0 && at_word_start && Contains(kPosixSpecialAtStart, c))) out += '\\';
      out += c;
    }
  }
  return out;
}

LastWord DosLastWord(std::string_view line) {
  LastWord word = WordAt(line.size(), true);
  bool in_word = false, next_command = true;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '|' || c == '<' || c == '>') {
      // Any finished word ends the command's place, and a pipe opens it again: in "TYPE A|MO" the
      // word MO is a command. No quotes are treated here, so a word's text is exactly the line
      // from `start` on, which lets DosCompletion cut the line there.
      if (in_word) next_command = false;
      in_word = false;
      if (c == '|') next_command = true;
      continue;
    }
    if (!in_word) {
      in_word = true;
      word = WordAt(i, next_command);
    }
    word.text += c;
  }
  if (!in_word) return WordAt(line.size(), next_command);
  return word;
}

// An empty line has nothing to complete, and a cursor inside the line would not be at the last
// word that the parsers find.
bool TabCompletes(const DataBlock& d) { return d.Line.LineLength > 0 && d.Line.CursorIndex >= d.Line.LineLength; }

EditContinuation CompleteAtEnd(Machine& m, DataBlock& d) {
  DiscardKey(m);  // the Tab itself; whatever waits behind it stays
  std::string line = LineString(d.Line);
  bool dos = KindOfInterpreter(m, d.Exec.ComspecPath.data()) == InterpreterKind::kDos;
  Completion c = dos ? DosCompletion(m, line) : PosixCompletion(m, line);
  std::string completed;
  if (c.names.empty()) {
    d.Readline.CompletionAmbiguous = false;
    Beep(m);
    return EditContinuation::KeepEditing;
  }
  if (c.names.size() == 1) {
    d.Readline.CompletionAmbiguous = false;
    completed = c.build(c.names.front().name, true, c.names.front().directory);
  } else {
    size_t common = CommonLength(c.names, c.ignore_case);
    // Every match contains the typed part, so a common length above it means progress: "fo" with
    // "foobar" and "foobaz" grows to "fooba", without a blank, as the name is not yet complete.
    if (common > c.typed) {
      completed = c.build(std::string_view(c.names.front().name).substr(0, common), false, false);
    } else if (SecondTab(d, line)) {
      std::vector<std::string> shown;
      shown.reserve(c.names.size());
      // The separator marks directories in the list only; the candidates stay bare because `build`
      // adds its own.
      for (const Candidate& n : c.names) shown.push_back(n.directory ? n.name + (dos ? "\\" : "/") : n.name);
      NameList list(m, d, std::move(shown));
      if (list.Fits()) list.Run(); else Beep(m);
      return EditContinuation::KeepEditing;
    } else {
      Remember(d, line);
      Beep(m);
      return EditContinuation::KeepEditing;
    }
  }
  if (completed.size() > static_cast<size_t>(d.Line.LineLimit)) {
    Beep(m);  // a cut name would be a wrong one
    return EditContinuation::KeepEditing;
  }
  ReplaceLine(m, d, completed, static_cast<int>(completed.size()));
  d.Line.NoHistory = false;
  // Recorded after the line is replaced, so it holds the new text and its position. The next Tab
  // then counts as the second and lists the names at once.
  if (c.names.size() > 1) Remember(d, completed);
  return EditContinuation::KeepEditing;
}

}  // namespace qel
