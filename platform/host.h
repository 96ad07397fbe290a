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

// A program run as a child in an 80 x 25 pseudo-terminal.
struct ChildSpec {
  std::string program;                // host path of the interpreter
  std::vector<std::string> args;      // argv[1..]
  std::vector<std::string> env;       // NAME=value
  std::string directory;              // host working directory
};

class HostChild {
 public:
  virtual ~HostChild() = default;
  virtual int OutputFd() const = 0;                     // readable when output waits
  virtual size_t ReadOutput(uint8_t* buf, size_t n) = 0;  // non-blocking; 0 when none
  virtual void WriteInput(const uint8_t* data, size_t n) = 0;
  virtual void Freeze() = 0;   // stop the child's process group
  virtual void Thaw() = 0;
  virtual void Kill() = 0;     // end the child's process group
  // Reaps the child when it has ended; true with its exit code then.
  virtual bool Ended(int* exit_code) = 0;
  // The working directory the child left behind (empty when unknown).
  virtual std::string FinalDirectory() = 0;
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

  // True when emulated time must never run ahead of what the host allows (the scripted
  // back-end, whose tests grant time step by step): owed time is then settled at every
  // counted pass instead of in pieces.
  virtual bool PacesExactly() const { return false; }
};

}  // namespace qel
