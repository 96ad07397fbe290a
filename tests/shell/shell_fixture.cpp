/*
 * Runs the whole shell on a test machine and lets a test drive it with keys and virtual time. The
 * constructor lays out the program file, drives and environment, then wraps QelshellMain in a run
 * that shares one DataBlock with the test. A test first calls ToPrompt, then feeds keys, each
 * followed by an advance of the clock that lets the shell act on it. Results are read back from
 * the screen or straight from the DataBlock.
 */
#include "tests/shell/shell_fixture.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "console/console.h"
#include "persist/shipped_image.h"
#include "platform/dos_exec.h"

namespace qel::shelltest {

ShellOptions Shipped() {
  ShellOptions options;
  options.image = ShippedImage();
  return options;
}

// Recovers the typed command from the way the child was started. With `-c`, whatever precedes the
// first " EXIT; " is cut off; with `/C`, the remaining arguments are joined by single blanks, so
// `/C echo hi` gives "echo hi".
std::string LineOf(const testkit::ChildRecord& started) {
  if (started.interpreter_line) return started.line;
  const std::vector<std::string>& args = started.spec.args;
  if (args.size() == 2 && args[0] == "-c") {
    constexpr std::string_view kBehindTrap = " EXIT; ";
    size_t at = args[1].find(kBehindTrap);
    return at == std::string::npos ? args[1] : args[1].substr(at + kBehindTrap.size());
  }
  std::string line;
  for (size_t i = args.empty() || args[0] != "/C" ? 0 : 1; i < args.size(); ++i) {
    line += (line.empty() ? "" : " ") + args[i];
  }
  return line;
}

namespace {

// `echo` with plain words prints them; any other line, nothing.
testkit::ChildPlay PlainEcho(const testkit::ChildRecord& started) {
  const std::string line = LineOf(started);
  constexpr std::string_view kEcho = "echo ";
  // A line with characters that a shell would interpret gets no output, since printing it
  // literally would be wrong.
  if (!line.starts_with(kEcho) || line.find_first_of(";|&$'\"`\\<>(){}*?") != std::string::npos) return {};
  std::string words;
  size_t at = kEcho.size();
  // Runs of blanks shrink to one, as in a real shell: "echo a   b" prints "a b".
  while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
    size_t end = std::min(line.find(' ', at), line.size());
    words += (words.empty() ? "" : " ") + line.substr(at, end - at);
    at = end;
  }
  return testkit::Prints(words + "\n");
}

}  // namespace

testkit::ChildPlay Seq(int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) text += std::to_string(n) + "\n";
  return testkit::Prints(text);
}

ShellOptions WithDosInterpreter(ShellOptions options) {
  options.dos_interpreter = true;
  return options;
}

ShellRun::ShellRun(ShellOptions options) {
  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape.
  std::string bytes = "\x7F" "ELF program code";
  // A given program file is used as it is; the settings image is appended only to the made-up
  // program, as its last bytes.
  if (!options.program_file.empty()) {
    bytes = testkit::TempDir::ReadPath(options.program_file);
  } else if (options.append_image) {
    auto image = Bytes(options.image);
    bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
  }
  if (options.program_directory.empty()) {
    dir_.Write("QELSHELL", bytes);
    program_ = dir_.File("QELSHELL");
  } else {
    program_ = options.program_directory + "/QELSHELL";
    std::FILE* f = std::fopen(program_.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  if (options.dos_interpreter) {
    // On a drive of its own, apart from the start directory.
    std::filesystem::create_directory(dir_.File("dos"));
    // The script drops its first argument, the `/C`, and hands the rest to the real shell as one
    // line.
    dir_.Write("dos/COMMAND", "#!/bin/sh\nshift\nexec /bin/sh -c \"$*\"\n");
    std::filesystem::permissions(dir_.File("dos/COMMAND"), std::filesystem::perms::owner_all);
    options.drives.push_back({'E', dir_.File("dos")});
    // Any COMSPEC already there goes first, so that the one for drive E is the only one.
    std::erase_if(options.environment, [](const std::string& var) { return var.starts_with("COMSPEC="); });
    options.environment.push_back("COMSPEC=E:\\COMMAND");
  }
  MachineConfig config{
      .adapter = options.adapter,
      .ansi_driver = options.ansi_driver,
      .dos_major = options.dos_major,
      .dos_minor = 30,
      .drives = options.drives,
      .program_host_path = program_,
      .arguments = options.arguments,
      .environment = options.environment,
      .host_directory = dir_.path(),
  };
  if (!options.c_drive_root.empty()) {
    config.drives.push_back({'C', options.c_drive_root});
    // The shell then starts in the C drive's root instead of the temporary directory.
    config.host_directory = options.c_drive_root;
  }
  tm_ = std::make_unique<testkit::TestMachine>(config);
  if (options.real_children) tm_->host.UseRealChildren();
  tm_->host.Children().SetResponder(PlainEcho);
  tm_->host.Faults().resize_error = options.resize_error;
  tm_->host.SetWallClock(options.wall_clock_ns);
  data_ = std::make_unique<DataBlock>();
  bool copy_running = options.copy_running;
  // The run holds only this raw pointer, so the block must live as long as the run can execute.
  DataBlock* data = data_.get();
  run_ = std::make_unique<testkit::ProgramRun>(tm_->host, tm_->m(), [data, copy_running](Machine& m) {
    QelshellMain(m, *data, ShellHost{.CopyRunning = [copy_running] { return copy_running; }});
  });
}

ShellRun::~ShellRun() = default;

void ShellRun::ToPrompt() {
  host().FeedKeyWord(kSpace);
  run_->Advance(3'000'000'000);
  PastMenu();
}

// Sends the key only if all four frame corners are there; without a menu, the blank would end up
// in the command line.
void ShellRun::PastMenu() {
  // The menu's outer frame: its top corners on row 1, its bottom corners on row 24.
  const uint8_t* cells = VideoCells(m(), data_->Console);
  auto at = [cells](int row, int col) { return cells[CellOffset(row, col)]; };
  if (at(1, 0) != 0xDA || at(1, 79) != 0xBF || at(24, 0) != 0xC0 || at(24, 79) != 0xD9) return;
  host().FeedKeyWord(kSpace);
  run_->Advance(1'000'000'000);
}

void ShellRun::Keys(std::initializer_list<uint16_t> keys) {
  for (uint16_t k : keys) {
    host().FeedKeyWord(k);
    run_->Advance(100'000'000);
  }
}

void ShellRun::Type(std::string_view text) {
  for (char ch : text) {
    host().FeedText(std::string_view(&ch, 1));
    run_->Advance(100'000'000);
  }
}

void ShellRun::Settle() {
  // A real child's time is real: a step waits until it has ended (the machine waits on it
  // with the clock following the real one); a twin's moments come with the virtual time.
  constexpr int kSteps = 600;  // a minute of virtual time
  // 600 steps of 100 ms make the minute. A child still running then throws, so a test does not go
  // on to read a half-finished screen.
  for (int i = 0; i < kSteps && m().exec().ChildRunning(); ++i) run_->Advance(100'000'000);
  if (m().exec().ChildRunning()) throw std::runtime_error("the child still runs after a minute");
  run_->Advance(300'000'000);  // the prompt stands, and its first round redraws the clock
}

void ShellRun::RunLine(std::string_view text, std::optional<testkit::ChildPlay> play) {
  Type(text);
  // The play must be queued before Enter, which starts the child.
  if (play) host().Children().Next(std::move(*play));
  host().FeedKeyWord(kEnter);
  // Gives the shell time to start the child; otherwise Settle could find none running and return
  // too early.
  run_->Advance(100'000'000);
  Settle();
}

std::string ShellRun::Row(int row) {
  std::string s = testkit::ScreenRow(m(), row);
  // On a blank row the search finds nothing, and npos + 1 wraps to 0, so the whole row is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Takes the length from the shell's own count, so trailing blanks stay, unlike in Row.
std::string ShellRun::Line() const {
  const CommandLine& l = data_->Line;
  return std::string(reinterpret_cast<const char*>(l.LineText.data()), l.LineLength);
}

std::string ShellRun::PromptText() const {
  const PromptState& p = data_->Prompt;
  return std::string(reinterpret_cast<const char*>(p.PromptText.data()), p.PromptLength);
}

}  // namespace qel::shelltest
