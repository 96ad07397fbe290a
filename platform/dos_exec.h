// Load and execute (DOS function 4Bh): the interpreter runs as a host child process in an
// 80 x 25 pseudo-terminal while the layer pumps its output to the console device, host keys
// through interrupt 09h and the BIOS buffer to it, and timer ticks through interrupts 08h and
// 1Ch. While an interrupt handler does long work the child is frozen. Function 4Dh gives the
// child's return code.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/machine.h"

namespace qel {

class DosKernel;

// The parameter block ES:BX points at for function 4Bh, subfunction 0.
struct ExecParameterBlock {
  uint16_t environment_segment = 0;    // 0: a copy of the parent's environment
  const uint8_t* command_tail = nullptr;  // count byte, text, CR
  // For an interpreter that takes " /C line" as `-c line`: the whole line in the host's UTF-8,
  // in place of the tail's (which holds 126 characters of code page 437). Empty: the tail's.
  std::string_view host_line;
};

// The interpreter `interpreter` (a DOS path, as COMSPEC names it) is a shell of the host that
// takes the line after " /C " as its `-c` argument, so a line need not fit a DOS command tail.
bool InterpreterTakesHostLine(Machine& m, const char* interpreter);

// The child's environment names, in this variable, the file in which a POSIX shell's exit trap
// leaves the shell's final working directory.
inline constexpr char kChildDirectoryFileVariable[] = "QEL_CWD_FILE";

// What kind of command line the interpreter `interpreter` (a DOS path, as COMSPEC names it)
// takes: a DOS interpreter's (DOS names), a POSIX shell's (host names, its quoting), or
// another host shell's (fish, csh: host names, `-c line`).
enum class InterpreterKind { kDos, kPosixShell, kOtherHostShell };
InterpreterKind KindOfInterpreter(Machine& m, const char* interpreter);

// The form in which a path is typed for the interpreter `interpreter` (a DOS path, as
// COMSPEC names it): for a POSIX shell the host path of the DOS directory `dos_directory`
// ("C:\TMP\LONGNA~1\" gives /tmp/'long name'/ , quoted where the shell needs it), into
// `out`; its length, or 0 when the DOS form is the one to type (a DOS interpreter, a
// directory that cannot be found, a host path that is not plain ASCII or does not fit).
size_t InterpreterPathForm(Machine& m, const char* interpreter, std::string_view dos_directory, char* out,
                           size_t out_size);

class DosExec {
 public:
  explicit DosExec(Machine& m);
  ~DosExec();
  void Install(DosKernel& dos);

  // Function 4Bh: registers as DOS passes them (AL subfunction, ptr the program's path,
  // ptr_es the parameter block). Returns when the child has ended.
  void LoadAndExecute(Regs& r);
  // Function 4Dh: the return code of the last child (AL), the way it ended (AH, 0: normally).
  // DOS gives it once; a second call gives 0.
  uint16_t TakeReturnCode();

  bool ChildRunning() const;
  // Output of the interpreter kept for the session (its background jobs) that came while no
  // line runs; written to the console at the BIOS cursor.
  bool BackgroundOutputWaiting();
  void WriteBackgroundOutput();
  // An interrupt handler is about to wait (for a key, a tone, a window): stop the child.
  void OnHandlerWaits();
  // All interrupt handlers have returned: let the child run again.
  void OnHandlersDone();

  struct State;

 private:
  Machine& m_;
  std::unique_ptr<State> s_;
};

}  // namespace qel
