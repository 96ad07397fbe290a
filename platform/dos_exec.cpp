// Load and execute (function 4Bh) and the child's return code (4Dh).
//
// The program named is started as a host child in a pseudo-terminal, in the current drive's
// directory, with the environment block the parameter block names. A command tail " /C line"
// becomes `-c line` for a shell; other tails are split at blanks into arguments. A POSIX
// shell's line runs behind an exit trap that writes the shell's final directory to the file
// the child's environment names, and the layer makes that directory current afterwards, so a
// CD in a child changes the shell's directory as it does in DOS.
//
// While the child runs, the load-and-execute call pumps: child output to the console device,
// the device's answers back to the child, timer ticks and host keys through interrupts 08h,
// 1Ch and 09h, and key words from the BIOS buffer (read through interrupt 16h, so hooks see
// them) encoded for the child. An interrupt handler that waits stops the child's process
// group until the handlers have returned; one that ends the running program (4Ch) ends the
// child, whose exit code is then 1.
//
// As on a terminal, keys typed ahead reach the next reader: those waiting behind the line
// that starts the child are on its terminal before it starts, and what it leaves unread comes
// back as type-ahead for the next prompt.
#include "platform/dos_exec.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/console_device.h"
#include "platform/cp437_text.h"
#include "platform/dos_file_system.h"
#include "platform/dos_file_system_state.h"
#include "platform/dos_kernel.h"
#include "platform/dos_paths.h"
#include "platform/keyboard_feed.h"
#include "platform/pacing.h"
#include "platform/scan_codes.h"

namespace qel {
namespace {

constexpr uint8_t kLoadAndExecute = 0x00;
constexpr size_t kChunkBytes = 64 * 1024;       // child output taken per read
constexpr size_t kKeyBytes = 32;                // the longest encoded key is far shorter
constexpr size_t kReplyChunkBytes = 256;
constexpr uint64_t kEndCheckNs = 1'000'000'000;  // the pump looks for an unannounced end this often
constexpr uint64_t kFlowingEndCheckNs = 1'000'000;
constexpr uint64_t kTakesKeysLookNs = 1'000'000;  // how often a starting child is asked whether it takes keys
constexpr size_t kFloodBytes = 32 * 1024;        // in one frame: more than a full screen's redraw
constexpr uint8_t kAbortedExitCode = 1;
constexpr uint16_t kCtrlBreakWord = 0x0000;

// Interpreters that take " /C line" as `-c line`. The POSIX shells also report their final
// directory; the others' exit hooks have a syntax of their own, so their CD stays their own.
constexpr std::string_view kPosixShells[] = {"sh", "bash", "dash", "ash", "ksh", "mksh", "zsh", "yash", "posh"};
constexpr std::string_view kOtherShells[] = {"fish", "csh", "tcsh"};
// Interpreters kept for the whole session (the host knows how to feed them line by line), so
// what a line changes carries to the next; the others get one run per line.
constexpr std::string_view kKeptShells[] = {"bash"};
// An interpreter that fails this soon after the last failure is not started again: each line
// then runs in an interpreter of its own, as with a DOS interpreter.
constexpr uint64_t kFailureWindowNs = 60'000'000'000;

constexpr std::string_view kStartupFileNote =
    "The interpreter's start-up file failed; the interpreter started without it.\r\n";
constexpr std::string_view kInterpreterEndedNote = "The interpreter ended; the next line starts a new one.\r\n";
constexpr std::string_view kPerLineNote =
    "The interpreter keeps failing; each line now runs in an interpreter of its own.\r\n";

}  // namespace

struct DosExec::State {
  std::unique_ptr<HostChild> child;
  // The interpreter kept for the session, and what it was started as.
  std::unique_ptr<HostInterpreter> interpreter;
  std::string interpreter_program;
  bool startup_file = true;        // read the user's start-up file (until it fails once)
  bool per_line = false;           // failed twice within the window: one run per line
  uint64_t last_failure_ns = 0;    // 0: none yet
  bool frozen = false;
  int pump_depth = 0;  // the interrupt depth the pump runs at; handlers run deeper
  uint16_t return_code = 0;
  std::string previous_directory;  // host directory current before the last change
  std::vector<uint8_t> output = std::vector<uint8_t>(kChunkBytes);
};

namespace {

template <size_t N>
bool IsOneOf(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The tail's text (count byte, text, CR), in the host's UTF-8.
std::string TailText(const uint8_t* tail) {
  if (tail == nullptr) return "";
  std::string_view text(reinterpret_cast<const char*>(tail + 1), std::min<size_t>(tail[0], kTailTextBytes));
  text = text.substr(0, text.find('\r'));
  return Cp437ToUtf8(text);
}

// The tail as the child gets it: the parameter block's whole host line behind " /C ", or the
// tail's own text.
std::string TailOf(const ExecParameterBlock* block) {
  if (block == nullptr) return "";
  if (!block->host_line.empty()) return " /C " + std::string(block->host_line);
  return TailText(block->command_tail);
}

// The line after a leading "/C" switch (which, as for COMMAND.COM, need not be followed by a
// blank); false when the tail has none.
bool CommandLineOf(std::string_view tail, std::string* line) {
  constexpr std::string_view kBlanks = " \t";
  size_t at = tail.find_first_not_of(kBlanks);
  if (at == std::string_view::npos || tail.size() < at + 2 || tail[at] != '/' ||
      (tail[at + 1] != 'C' && tail[at + 1] != 'c')) {
    return false;
  }
  tail.remove_prefix(at + 2);
  size_t start = tail.find_first_not_of(kBlanks);
  *line = start == std::string_view::npos ? "" : std::string(tail.substr(start));
  return true;
}

std::vector<std::string> SplitAtBlanks(std::string_view tail) {
  std::vector<std::string> args;
  size_t at = 0;
  while ((at = tail.find_first_not_of(" \t", at)) != std::string_view::npos) {
    size_t end = tail.find_first_of(" \t", at);
    args.emplace_back(tail.substr(at, end - at));
    at = end;
  }
  return args;
}

// The line behind an exit trap that leaves the shell's final directory where the child's
// environment says (nowhere when it says nothing).
// The trap stands on the line's own first line, so the shell's messages count the user's
// lines as the user's shell would ("line 1", not "line 2"). The logical directory is
// reported (as the user's shell shows it, links and all), and one that has been removed is
// still named.
std::string WithDirectoryReport(const std::string& line) {
  std::string file = std::string("\"$") + kChildDirectoryFileVariable + "\"";
  return "trap '[ -n " + file + " ] && { pwd || echo \"$PWD\"; } > " + file + " 2>/dev/null' EXIT; " + line;
}

std::vector<std::string> ChildArguments(std::string_view program, const std::string& tail) {
  std::string_view name = BaseName(program);
  std::string line;
  if (IsOneOf(name, kPosixShells) && CommandLineOf(tail, &line)) return {"-c", WithDirectoryReport(line)};
  if (IsOneOf(name, kOtherShells) && CommandLineOf(tail, &line)) return {"-c", line};
  return SplitAtBlanks(tail);
}

// NAME=value strings up to the empty one that ends the block.
std::vector<std::string> EnvironmentAt(Machine& m, uint16_t segment) {
  Memory& mem = m.memory();
  uint32_t at = Memory::Linear(segment, 0);
  uint32_t end = std::min<uint32_t>(at + static_cast<uint32_t>(kEnvironmentBytes), kMemorySize);
  std::vector<std::string> env;
  std::string var;
  for (; at < end; ++at) {
    char c = static_cast<char>(*mem.At(at));
    if (c != '\0') {
      var += c;
      continue;
    }
    if (var.empty()) break;
    env.push_back(std::move(var));
    var.clear();
  }
  return env;
}

// The child's terminal is the console device, not the user's terminal: it gets the terminal
// type the device emulates (sixteen colours, whatever the user's terminal takes: no
// COLORTERM) and learns its size from the pseudo-terminal.
void DescribeConsole(std::vector<std::string>& env, bool ansi, const std::string& terminal_type) {
  std::erase_if(env, [](const std::string& var) {
    return var.starts_with("TERM=") || var.starts_with("COLORTERM=") || var.starts_with("COLUMNS=") ||
           var.starts_with("LINES=");
  });
  env.push_back(ansi ? "TERM=" + terminal_type : "TERM=dumb");
}

// The child's PWD and OLDPWD are the shell's own current and previous directory (the ones
// inherited at start are long out of date), so `cd -` goes back as in the user's shell.
void DescribeDirectories(std::vector<std::string>& env, const std::string& current, const std::string& previous) {
  std::erase_if(env, [&](const std::string& var) {
    return var.starts_with("PWD=") || (!previous.empty() && var.starts_with("OLDPWD="));
  });
  env.push_back("PWD=" + current);
  if (!previous.empty()) env.push_back("OLDPWD=" + previous);
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory removed underneath (from a child, or from elsewhere) leaves the shell in its
// nearest existing ancestor, said in one line; DOS would fail every command there.
void FollowExistingAncestor(Machine& m, const std::string& gone) {
  std::string gone_dos = m.files().DosPathOfHost(gone);
  std::string ancestor = gone;
  do {
    size_t slash = ancestor.find_last_of('/');
    ancestor = slash == 0 || slash == std::string::npos ? "/" : ancestor.substr(0, slash);
  } while (ancestor != "/" && !IsHostDirectory(ancestor));
  if (!m.files().FollowHostDirectory(ancestor)) return;
  std::string note = (gone_dos.empty() ? gone : gone_dos) + " no longer exists; running in " +
                     m.files().CurrentDosDirectory() + "\r\n";
  m.console().Write(reinterpret_cast<const uint8_t*>(note.data()), note.size());
}

// While the child runs, the processor is the child's, not DOS's: interrupts are enabled and
// the InDOS flag is down, as DOS leaves them when it hands over to the program it loaded; both
// are as they were when the call returns. (The pump enables interrupts itself, where an
// interrupt handler may end the child.)
class ChildRunsScope {
 public:
  explicit ChildRunsScope(Machine& m)
      : m_(m),
        interrupts_were_enabled_(m.InterruptsEnabled()),
        in_dos_(m.memory().Read8(kDosDataSegment, kInDosOffset)) {
    m.memory().Write8(kDosDataSegment, kInDosOffset, 0);
  }
  ~ChildRunsScope() {
    if (!interrupts_were_enabled_) m_.Cli();
    m_.memory().Write8(kDosDataSegment, kInDosOffset, in_dos_);
  }
  ChildRunsScope(const ChildRunsScope&) = delete;
  ChildRunsScope& operator=(const ChildRunsScope&) = delete;

 private:
  Machine& m_;
  bool interrupts_were_enabled_;
  uint8_t in_dos_;
};

void Resume(DosExec::State& s) {
  if (!s.frozen) return;
  s.child->Thaw();
  s.frozen = false;
}

void PassReplies(ConsoleDevice& console, HostChild& child) {
  uint8_t buf[kReplyChunkBytes];
  while (size_t n = console.TakeReplies(buf, sizeof buf)) child.WriteInput(buf, n);
}

// The bytes a terminal program gets for the key word interrupt 16h gave last, into `out`.
size_t EncodedKey(Machine& m, ConsoleDevice& console, KeyWord key, uint8_t (&out)[kKeyBytes]) {
  // Ctrl-Break belongs to the child's terminal (as its ^C), not to DOS after the child.
  if (key.word == kCtrlBreakWord) m.memory().Write8(bda::kSegment, bda::kBreakFlag, 0);
  // The shift state that went with the key when it was typed, and the user's exact text
  // where the word holds only the nearest glyph.
  const KeyRecord& typed = m.keyboard_feed().LastRead();
  if (!typed.Text().empty()) {
    std::memcpy(out, typed.text.data(), typed.text_size);
    return typed.text_size;
  }
  return console.EncodeKey(key.word, typed.shift_flags, out, sizeof out);
}

// Key words the interrupt 09h chain left in the BIOS buffer go to the child.
void PassKeys(Machine& m, ConsoleDevice& console, HostChild& child) {
  Memory& mem = m.memory();
  while (mem.Read16(bda::kSegment, bda::kKbdHead) != mem.Read16(bda::kSegment, bda::kKbdTail)) {
    if (!bios::PeekKey(m)) return;
    KeyWord key = bios::ReadExtendedKey(m);
    uint8_t bytes[kKeyBytes];
    if (size_t n = EncodedKey(m, console, key, bytes)) child.WriteInput(bytes, n);
  }
}

// Which keys TakeKeyBytes takes.
enum class KeysTaken : uint8_t {
  // The keys typed ahead at the head of the buffer and on their way behind them, up to a
  // Ctrl-C (that one goes to the running command, whose terminal makes it its interrupt).
  kTypedAhead,
  // Every key in the buffer and in the keyboard controller (the keys on their way behind them
  // wait their turn).
  kAll,
};

// Keys read from the BIOS buffer (through interrupt 16h, so hooks see them), as the bytes a
// terminal program gets for them. Interrupts are enabled meanwhile, so the keys on their way
// come in through interrupt 09h.
std::string TakeKeyBytes(Machine& m, ConsoleDevice& console, KeysTaken which) {
  constexpr int kMaxTurns = 1 << 16;  // a key needs a few turns through the keyboard controller
  constexpr uint16_t kCtrlCWord = KeyWordOf(scan::kC, ControlChar('C'));
  struct FlagScope {
    Machine& m;
    bool was = m.InterruptsEnabled();
    ~FlagScope() { m.RestoreInterruptFlag(was); }
  } flag{m};
  m.Sti();
  std::string bytes;
  for (int turn = 0; turn < kMaxTurns; ++turn) {
    m.FullSafePoint();
    // The buffer is looked at first: an empty one is not asked (a poll for a key that finds
    // none is a program waiting for input).
    std::optional<KeyWord> next = BiosBufferEmpty(m.memory()) ? std::nullopt : bios::PeekKey(m);
    if (!next) {
      if (which == KeysTaken::kTypedAhead ? m.TypedAheadOnTheWay() : m.KeyInController()) continue;
      break;
    }
    if (which == KeysTaken::kTypedAhead &&
        (m.keyboard_feed().HeadKeyOrigin() != KeyOrigin::kTypedAhead || next->word == kCtrlCWord ||
         next->word == kCtrlBreakWord)) {
      break;
    }
    KeyWord key = bios::ReadExtendedKey(m);
    uint8_t encoded[kKeyBytes];
    bytes.append(reinterpret_cast<const char*>(encoded), EncodedKey(m, console, key, encoded));
  }
  return bytes;
}

// Keys taken for a child and not given to it go back, in front of the keys on their way.
void GiveKeysBack(Machine& m, std::string_view bytes) {
  std::vector<KeyInput> keys;
  if (!bytes.empty()) m.host().DecodeTypeAhead(bytes, keys);
  if (!keys.empty()) m.KeepTypeAhead(std::move(keys));
}

// A full-screen child's terminal follows the window, and comes back to 80 x 25 when the child
// leaves its alternate screen. The window's size, given as the child enters its alternate
// screen, is told at once and once more a little later: a child busy drawing when the first
// signal comes may drop it (vim at its start does).
class ChildSizeFollower {
 public:
  void Follow(ConsoleDevice& console, HostChild& child, uint64_t now_ns) {
    const CellSize before = size_;
    if (console.TakeChildSize(&size_)) {
      child.Resize(size_);
      again_at_ns_ = before == CellSize{} ? now_ns + kTellAgainNs : 0;
    } else if (again_at_ns_ != 0 && now_ns >= again_at_ns_) {
      child.Resize(size_);
      again_at_ns_ = 0;
    }
  }
  // The pump's wait ends by then.
  uint64_t Deadline(uint64_t deadline_ns) const {
    return again_at_ns_ != 0 ? std::min(deadline_ns, again_at_ns_) : deadline_ns;
  }

 private:
  static constexpr uint64_t kTellAgainNs = 150'000'000;
  CellSize size_;
  uint64_t again_at_ns_ = 0;
};

// Runs until the child ends; gives its exit code.
int Pump(Machine& m, DosExec::State& s) {
  HostChild& child = *s.child;
  ConsoleDevice& console = m.console();
  m.Sti();
  int fd = child.OutputFd();
  std::span<const int> fds = fd >= 0 ? std::span<const int>(&fd, 1) : std::span<const int>();
  int code = 0;
  // Output read in the current frame interval: past kFloodBytes the child floods (`cat` of a
  // large file), and a pause in it waits for the next frame instead of drawing at once, so
  // the terminal is not sent every row of the flood.
  uint64_t window_start_ns = 0;
  size_t window_bytes = 0;
  uint64_t end_checked_ns = 0;
  ChildSizeFollower sizes;
  bool takes_keys = false;  // keys wait until the child's terminal is its own
  for (;;) {
    size_t n = child.ReadOutput(s.output.data(), s.output.size());
    const uint64_t now = m.host().NowNs();
    if (n > 0) {
      if (now - window_start_ns >= pacing::kFrameIntervalNs) {
        window_start_ns = now;
        window_bytes = 0;
      }
      window_bytes += n;
      console.WriteChild(s.output.data(), n);
      PassReplies(console, child);
    }
    m.FullSafePoint();
    Resume(s);  // back here, every handler has returned
    if (!takes_keys) takes_keys = child.TakesKeys();
    if (takes_keys) PassKeys(m, console, child);
    sizes.Follow(console, child, m.NowNs());
    // While output flows, the end is looked for once a millisecond rather than after every
    // read (each look is a system call); the output left is taken after the loop anyway.
    if (n == 0 || now - end_checked_ns >= kFlowingEndCheckNs) {
      end_checked_ns = now;
      if (child.Ended(&code)) break;
    }
    if (n == 0) {
      const uint64_t deadline = sizes.Deadline(m.NowNs() + (takes_keys ? kEndCheckNs : kTakesKeysLookNs));
      if (window_bytes >= kFloodBytes) {
        m.WaitForInputInFrames(deadline, fds);
      } else {
        m.WaitForInput(deadline, fds);
      }
      Resume(s);
    }
  }
  while (size_t n = child.ReadOutput(s.output.data(), s.output.size())) console.WriteChild(s.output.data(), n);
  return code;
}

void Note(Machine& m, std::string_view note) {
  m.console().Write(reinterpret_cast<const uint8_t*>(note.data()), note.size());
}

// A failure of the kept interpreter: twice within the window, no interpreter is kept any more.
void InterpreterFailed(Machine& m, DosExec::State& s) {
  uint64_t now = m.host().NowNs();
  if (s.last_failure_ns != 0 && now - s.last_failure_ns < kFailureWindowNs) {
    s.per_line = true;
    Note(m, kPerLineNote);
  }
  s.last_failure_ns = now;
}

// The interpreter kept for `spec.program`, started when there is none (or it has gone); null
// when none can be kept, and the line runs in an interpreter of its own.
HostInterpreter* KeptInterpreter(Machine& m, DosExec::State& s, const ChildSpec& spec) {
  if (s.interpreter && s.interpreter_program == spec.program) return s.interpreter.get();
  s.interpreter.reset();
  while (!s.per_line) {
    InterpreterFailure failure = InterpreterFailure::kNone;
    int error = 0;
    s.interpreter = m.host().StartInterpreter(spec, s.startup_file, &failure, &error);
    if (s.interpreter) {
      s.interpreter_program = spec.program;
      return s.interpreter.get();
    }
    if (failure != InterpreterFailure::kStartupFile || !s.startup_file) break;
    Note(m, kStartupFileNote);
    s.startup_file = false;
    InterpreterFailed(m, s);
  }
  return nullptr;
}

// One line in the kept interpreter, seen by the pump as a child of its own: it ends when the
// interpreter reports the line's end, and ending it interrupts the line, not the interpreter.
class LineRun final : public HostChild {
 public:
  explicit LineRun(HostInterpreter& interpreter) : ip_(interpreter) {}
  int OutputFd() const override { return ip_.OutputFd(); }
  size_t ReadOutput(uint8_t* buf, size_t n) override { return ip_.ReadOutput(buf, n); }
  void WriteInput(const uint8_t* data, size_t n) override { ip_.WriteInput(data, n); }
  void Freeze() override { ip_.Freeze(); }
  void Thaw() override { ip_.Thaw(); }
  void Resize(CellSize size) override { ip_.Resize(size); }
  bool TakesKeys() override { return ip_.TakesKeys(); }
  void Kill() override {
    if (!ended_) ip_.Interrupt();
  }
  bool Ended(int* exit_code) override {
    if (!ended_) ended_ = ip_.LineEnded(&end_);
    if (ended_) *exit_code = end_.status;
    return ended_;
  }
  std::string FinalDirectory() override {
    int code;
    Ended(&code);
    return end_.directory;
  }
  std::string TakeUnreadInput() override { return ip_.TakeUnreadInput(); }
  bool InterpreterEnded() const { return ended_ && end_.interpreter_ended; }

 private:
  HostInterpreter& ip_;
  LineEnd end_;
  bool ended_ = false;
};

}  // namespace

InterpreterKind KindOfInterpreter(Machine& m, const char* interpreter) {
  ResolvedPath program;
  if (ResolvePath(m.files().state(), interpreter, PathKind::kEntry, &program) != 0) return InterpreterKind::kDos;
  std::string_view name = BaseName(program.host);
  if (IsOneOf(name, kPosixShells)) return InterpreterKind::kPosixShell;
  if (IsOneOf(name, kOtherShells)) return InterpreterKind::kOtherHostShell;
  return InterpreterKind::kDos;
}

size_t InterpreterPathForm(Machine& m, const char* interpreter, std::string_view dos_directory, char* out,
                           size_t out_size) {
  if (KindOfInterpreter(m, interpreter) != InterpreterKind::kPosixShell) return 0;
  DosFileSystem::State& fs = m.files().state();
  ResolvedPath directory;
  if (ResolvePath(fs, dos_directory, PathKind::kDirectory, &directory) != 0) return 0;
  std::string path = directory.host;
  if (path.back() != '/') path += '/';
  constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%=";
  std::string typed;
  if (path.find_first_not_of(kPlain) == std::string::npos) {
    typed = path;
  } else {
    typed = "'";
    for (char c : path) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return 0;
      typed += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    typed += "'";
  }
  if (typed.size() > out_size) return 0;
  std::memcpy(out, typed.data(), typed.size());
  return typed.size();
}

bool InterpreterTakesHostLine(Machine& m, const char* interpreter) {
  ResolvedPath program;
  if (ResolvePath(m.files().state(), interpreter, PathKind::kEntry, &program) != 0) return false;
  std::string_view name = BaseName(program.host);
  return IsOneOf(name, kPosixShells) || IsOneOf(name, kOtherShells);
}

DosExec::DosExec(Machine& m) : m_(m), s_(std::make_unique<State>()) {}
DosExec::~DosExec() = default;

void DosExec::Install(DosKernel& dos) {
  dos.Register(0x4B, [](Machine& m, Regs& r) { m.exec().LoadAndExecute(r); });
  dos.Register(0x4D, [](Machine& m, Regs& r) { r.ax = m.exec().TakeReturnCode(); });
}

void DosExec::LoadAndExecute(Regs& r) {
  if (r.al() != kLoadAndExecute) {
    SetDosError(r, dos_error::kInvalidFunction);
    return;
  }
  if (s_->child) {  // one child at a time: a handler cannot start another
    SetDosError(r, dos_error::kInsufficientMemory);
    return;
  }
  std::string dos_path;
  if (!TakeDosString(r.ptr, &dos_path)) {
    SetDosError(r, dos_error::kFileNotFound);
    return;
  }
  ResolvedPath program;
  if (uint16_t e = ResolvePath(m_.files().state(), dos_path, PathKind::kEntry, &program)) {
    SetDosError(r, e);
    return;
  }
  if (!program.is_regular) {
    SetDosError(r, dos_error::kFileNotFound);
    return;
  }

  if (!IsHostDirectory(m_.files().CurrentHostDirectory())) {
    FollowExistingAncestor(m_, m_.files().CurrentHostDirectory());
  }
  const auto* block = static_cast<const ExecParameterBlock*>(r.ptr_es);
  uint16_t env_segment = block && block->environment_segment ? block->environment_segment
                                                             : m_.dos().EnvironmentSegment();
  ChildSpec spec;
  spec.program = program.host;
  const std::string tail = TailOf(block);
  spec.args = ChildArguments(spec.program, tail);
  spec.env = EnvironmentAt(m_, env_segment);
  DescribeConsole(spec.env, m_.config().ansi_driver, m_.config().child_terminal_type);
  spec.directory = m_.files().CurrentHostDirectory();
  DescribeDirectories(spec.env, spec.directory, s_->previous_directory);

  m_.files().FlushAll();  // the child reads the files as the program left them
  std::string line;
  HostInterpreter* kept = nullptr;
  if (!s_->per_line && IsOneOf(BaseName(spec.program), kKeptShells) && CommandLineOf(tail, &line)) {
    kept = KeptInterpreter(m_, *s_, spec);
  }
  // Keys typed ahead beyond the line that starts the child are its input, as on a terminal
  // (those a paste kept back for the next prompt are not among them).
  spec.typed_ahead = TakeKeyBytes(m_, m_.console(), KeysTaken::kTypedAhead);
  int error = 0;
  LineRun* line_run = nullptr;
  if (kept) {
    auto run = std::make_unique<LineRun>(*kept);
    line_run = run.get();
    kept->QueueTypedAhead(spec.typed_ahead);
    kept->SendLine(spec.directory, line);
    s_->child = std::move(run);
  } else {
    s_->child = m_.host().StartChild(spec, &error);
  }
  if (!s_->child) {
    GiveKeysBack(m_, spec.typed_ahead);
    SetDosError(r, error ? static_cast<uint16_t>(error) : dos_error::kInsufficientMemory);
    return;
  }

  // However the pump is left, the child's terminal modes end with it and the directory it
  // ended in is followed; nothing here may throw, as an unwind may be passing.
  struct ChildScope {
    Machine& m;
    State& s;
    const std::string& start_directory;
    ~ChildScope() {
      try {
        m.console().EndChild();
        FollowFinalDirectory();
      } catch (...) {  // an end already under way has the last word
      }
      s.child.reset();  // reaps the child if it is still there
      s.frozen = false;
    }
    void FollowFinalDirectory() {
      std::string directory = s.child->FinalDirectory();
      if (directory.empty()) return;
      if (!IsHostDirectory(directory)) FollowExistingAncestor(m, directory);
      else m.files().FollowHostDirectory(directory);
      if (m.files().CurrentHostDirectory() != start_directory) s.previous_directory = start_directory;
    }
  };
  int code;
  bool interpreter_ended = false;
  {
    ChildScope scope{m_, *s_, spec.directory};
    s_->pump_depth = m_.InterruptDepth();
    ChildRunsScope child_runs(m_);
    try {
      code = Pump(m_, *s_);
    } catch (const ProgramTerminated& t) {
      // Ended from inside a handler: that program is the child. An end from outside ends
      // this program as well, once the child is gone.
      s_->child->Kill();
      if (t.from_outside) throw;
      code = kAbortedExitCode;
    }
    if (line_run && line_run->InterpreterEnded()) {
      interpreter_ended = true;
    } else {
      // What was typed while the child ran and not read is the next reader's: the editor's.
      // The keys still in the BIOS buffer were typed after those on the child's terminal, so
      // they join it behind them (never shown: the terminal did not get them).
      std::string unread = s_->child->TakeUnreadInput();
      unread += TakeKeyBytes(m_, m_.console(), KeysTaken::kAll);
      GiveKeysBack(m_, unread);
    }
  }  // the child's modes end, its directory is followed, the line's run is let go
  if (interpreter_ended) {
    Note(m_, kInterpreterEndedNote);
    s_->interpreter.reset();
    InterpreterFailed(m_, *s_);
  }
  s_->return_code = static_cast<uint8_t>(code);
  ClearDosError(r);
}

uint16_t DosExec::TakeReturnCode() { return std::exchange(s_->return_code, 0); }

bool DosExec::ChildRunning() const { return s_->child != nullptr; }

bool DosExec::BackgroundOutputWaiting() {
  return !s_->child && s_->interpreter && s_->interpreter->OutputWaiting();
}

void DosExec::WriteBackgroundOutput() {
  if (s_->child || !s_->interpreter) return;
  // At most one buffer's worth at a time: a job that floods cannot hold the prompt up.
  if (size_t n = s_->interpreter->ReadOutput(s_->output.data(), s_->output.size())) {
    m_.console().WriteChild(s_->output.data(), n);
    m_.console().EndChild();  // what a job's sequences set does not reach the shell
  }
}

void DosExec::OnHandlerWaits() {
  if (!s_->child || s_->frozen || m_.InterruptDepth() <= s_->pump_depth) return;
  s_->child->Freeze();
  s_->frozen = true;
}

void DosExec::OnHandlersDone() { Resume(*s_); }

}  // namespace qel
