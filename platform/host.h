// What the machine needs from the computer it runs on. Two sets of back-ends implement it:
// the real one (the user's terminal, the wall clock, ALSA, child processes in a
// pseudo-terminal) and the scripted one of the tests (keys fed by the test, a virtual clock,
// recorded tones, the test's own files with faults on demand). The machine is the only caller.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame.h"
#include "platform/host_files.h"
#include "platform/key_input.h"

namespace qel {

// Why the machine waits: pacing time owed by a counted loop, or waiting for input (a key or a
// child's output). The scripted back-end lets pacing pass at once but stops at an input wait
// once the time the test granted has run out.
enum class WaitKind : uint8_t { kPacing, kInput };

// A program run as a child in a pseudo-terminal of 80 x 25 (a full-screen child's grows to
// the window's size while it is on its alternate screen).
struct ChildSpec {
  std::string program;                // host path of the interpreter
  std::vector<std::string> args;      // argv[1..]
  std::vector<std::string> env;       // NAME=value
  std::string directory;              // host working directory
  // Keys typed ahead for it, as a terminal program gets them: on its terminal's input queue
  // before it starts, not echoed again (the terminal showed them as they were first typed).
  std::string typed_ahead;
};

class HostChild {
 public:
  virtual ~HostChild() = default;
  virtual int OutputFd() const = 0;                     // readable when output waits
  virtual size_t ReadOutput(uint8_t* buf, size_t n) = 0;  // non-blocking; 0 when none
  virtual void WriteInput(const uint8_t* data, size_t n) = 0;
  // False while a child that has just started has not yet made its terminal its own: keys
  // written then would wait for it, but the terminal's interrupt character (Ctrl-C) would
  // interrupt nobody, so the pump holds keys back until then.
  virtual bool TakesKeys() { return true; }
  // Gives the child's terminal this size and tells the child (SIGWINCH), even when the size
  // is the one it had.
  virtual void Resize(CellSize size) { (void)size; }
  virtual void Freeze() = 0;   // stop the child's process group
  virtual void Thaw() = 0;
  virtual void Kill() = 0;     // end the child's process group
  // Reaps the child when it has ended; true with its exit code then.
  virtual bool Ended(int* exit_code) = 0;
  // The working directory the child left behind (empty when unknown).
  virtual std::string FinalDirectory() = 0;
  // What was typed onto the child's terminal and never read, as typed (Return as CR), once the
  // child has ended: the next reader's. Keys written after the end join it.
  virtual std::string TakeUnreadInput() { return {}; }
};

// How the line sent last to a kept interpreter ended.
struct LineEnd {
  int status = 0;               // the line's exit status, the interpreter's `$?`
  std::string directory;        // the interpreter's directory afterwards (empty: unknown)
  bool interpreter_ended = false;  // the interpreter itself has gone (`exec`, killed)
};

// A command interpreter kept for the whole session on one pseudo-terminal of 80 x 25, so what
// a line changes (variables, `$?`, aliases, functions, jobs) carries to the next line. Lines
// come through a channel of its own, never through the terminal, so keys typed while a line
// runs stay in the terminal's input queue for whoever reads next; each line's end, status and
// directory come back through another. The interpreter keeps no history of what it is fed.
class HostInterpreter {
 public:
  virtual ~HostInterpreter() = default;
  // Readable when output, a line's end or the interpreter's end waits.
  virtual int OutputFd() const = 0;
  virtual size_t ReadOutput(uint8_t* buf, size_t n) = 0;  // non-blocking; 0 when none
  virtual bool OutputWaiting() = 0;  // never blocks
  virtual void WriteInput(const uint8_t* data, size_t n) = 0;  // keys, onto its terminal
  // Keys typed ahead for the next line, put on the terminal's input queue before it is sent
  // (see ChildSpec::typed_ahead).
  virtual void QueueTypedAhead(std::string_view bytes) {
    WriteInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Runs `line` in `directory` (the interpreter moves there first when it is elsewhere).
  virtual void SendLine(std::string_view directory, std::string_view line) = 0;
  // True once the line sent last has ended (or the interpreter with it), with how.
  virtual bool LineEnded(LineEnd* end) = 0;
  // False while the interpreter is still reading the line sent last: the terminal's interrupt
  // character would then cut the line it reads (see HostChild::TakesKeys).
  virtual bool TakesKeys() { return true; }
  // Stops and continues everything running on the terminal, the interpreter included.
  virtual void Freeze() = 0;
  virtual void Thaw() = 0;
  // Ends the line: SIGINT to the terminal's foreground process group, SIGKILL after 2 s;
  // returns once the line has ended (LineEnded then says how) or the interpreter is gone.
  virtual void Interrupt() = 0;
  // The terminal's size for a full-screen program of a line (see HostChild::Resize).
  virtual void Resize(CellSize size) { (void)size; }
  // What was typed onto the terminal and never read, as typed (Return as CR): the next
  // reader's, taken out of the terminal's input queue.
  virtual std::string TakeUnreadInput() = 0;
};

// Why a kept interpreter did not start.
enum class InterpreterFailure : uint8_t {
  kNone,
  kCannotStart,  // the program did not run (the DOS error says why)
  kStartupFile,  // the user's start-up file ended or replaced it, or did not hand back in time
};

class Host {
 public:
  virtual ~Host() = default;

  // Monotonic nanoseconds.
  virtual uint64_t NowNs() = 0;
  // Local wall-clock time as nanoseconds since 1970-01-01 00:00 local time.
  virtual int64_t LocalWallNs() = 0;
  // Sleeps until `deadline_ns` or until host input arrives (a key, or one of `fds` readable).
  virtual void Wait(uint64_t deadline_ns, WaitKind kind, std::span<const int> fds) = 0;
  // Key input that arrived since the last call (never blocks).
  virtual void TakeKeys(std::vector<KeyInput>& out) = 0;

  virtual void Present(const Frame& frame) = 0;
  // How many of the screen's rows the user sees: 25, or 20 to 24 where the terminal shows a
  // window of the screen (a program that pages may then page by the rows shown).
  virtual int ShownRows() const { return kScreenRows; }
  // The size of the user's window in cells (80 x 25 where there is none to speak of).
  virtual CellSize WindowSize() const { return {}; }
  // `keep`: the picture presented last is the one the terminal keeps when the program ends,
  // whatever it draws after it (a farewell); false: the last picture is.
  virtual void KeepPictureAtEnd(bool keep) { (void)keep; }
  // Speaker on at `hz` (0: off) from `at_ns` on, a moment on the NowNs time line: the
  // machine's own time, which may run ahead of the host clock by the pacing not yet slept off.
  virtual void SetTone(uint32_t hz, uint64_t at_ns) = 0;
  // Asks the user's desktop for a notice carrying `text` (code page 437) and rings the
  // terminal's bell once, so an alarm is noticed while the terminal is hidden; nothing where
  // there is no terminal, or where the user has switched it off.
  virtual void Notify(std::string_view text) { (void)text; }

  // The host file system the DOS file services work on.
  virtual HostFiles& Files() = 0;

  // Starts a child; on failure returns null with the DOS error code in `dos_error`.
  virtual std::unique_ptr<HostChild> StartChild(const ChildSpec& spec, int* dos_error) = 0;

  // Starts `spec.program` as an interpreter kept for the session, reading the user's
  // interactive start-up file first when `startup_file`; null when it cannot, with why (and
  // the DOS error for kCannotStart). Only interpreters the back-end knows how to keep.
  virtual std::unique_ptr<HostInterpreter> StartInterpreter(const ChildSpec& spec, bool startup_file,
                                                            InterpreterFailure* failure, int* dos_error) {
    (void)spec, (void)startup_file, (void)dos_error;
    *failure = InterpreterFailure::kCannotStart;
    return nullptr;
  }
  // Keys typed ahead while a program ran and never read by it (`bytes` as the terminal sent
  // them), decoded as the terminal's keys are, into `out`; the machine gives them again
  // before any key typed since.
  virtual void DecodeTypeAhead(std::string_view bytes, std::vector<KeyInput>& out) { (void)bytes, (void)out; }

  // True when emulated time must never run ahead of what the host allows (the scripted
  // back-end, whose tests grant time step by step): owed time is then settled at every
  // counted pass instead of in pieces.
  virtual bool PacesExactly() const { return false; }
};

}  // namespace qel
