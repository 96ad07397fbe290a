// The interrupt 21h handler, the InDOS flag, break checking, and the process the layer builds
// for the running program (PSP and environment block).
#include "platform/dos_kernel.h"

#include <cstring>

#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/console_device.h"
#include "platform/interrupts.h"
#include "platform/machine.h"

namespace qel {
namespace {

constexpr uint8_t kCtrlC = 0x03;
constexpr uint16_t kPspTopOfMemoryOffset = 0x02;

// DOS's own handler on interrupt 1Bh: the BIOS saw Ctrl-Break; DOS acts on it at its next call.
void DosBreakKey(Machine& m, Regs&) {
  m.memory().Write8(bda::kSegment, bda::kBreakFlag, 0x80);
}

// The default Ctrl-Break handler (interrupt 23h) ends the program.
void DefaultBreakHandler(Machine& m, Regs&) {
  Regs r = Regs::Ah(dos_fn::kTerminate);
  r.set_al(0);
  m.Int(vec::kDos, r);
}

// The default critical-error handler (interrupt 24h) asks the user, as DOS does.
void DefaultCriticalErrorHandler(Machine& m, Regs& r) {
  static const char* const kErrors[] = {"Write protect", "Unknown unit", "Not ready"};
  uint8_t code = static_cast<uint8_t>(r.di);
  const char* what = code < 3 ? kErrors[code] : "General failure";
  bool writing = r.ah() & 0x01;
  std::string text = std::string("\r\n") + what + " error " + (writing ? "writing" : "reading") +
                     " drive " + static_cast<char>('A' + r.al()) + "\r\nAbort, Retry, Ignore, Fail?";
  m.console().Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  for (;;) {
    uint8_t ch = static_cast<uint8_t>(bios::ReadKey(m).Char() & 0xDF);
    static const char kAnswers[] = "IRAF";
    const char* hit = ch ? std::strchr(kAnswers, ch) : nullptr;
    if (hit) {
      uint8_t echo[3] = {static_cast<uint8_t>(*hit), '\r', '\n'};
      m.console().Write(echo, 3);
      r.set_al(static_cast<uint8_t>(hit - kAnswers));
      return;
    }
  }
}

}  // namespace

DosKernel::DosKernel(Machine& m) : m_(m) {
  dta_ = default_dta_;
  m.SetVector(vec::kDos, m.RegisterHandler("DOS", [this](Machine&, Regs& r) { Call(r); }));
  m.SetVector(vec::kBreakKey, m.RegisterHandler("DOS Ctrl-Break key", DosBreakKey));
  m.SetVector(vec::kBreakHandler, m.RegisterHandler("DOS default Ctrl-Break", DefaultBreakHandler));
  m.SetVector(vec::kCriticalError, m.RegisterHandler("DOS default critical error", DefaultCriticalErrorHandler));
  InstallDosConsole(*this);
  InstallDosProcess(*this);
  InstallDosDateTime(*this);
}

uint16_t DosKernel::EnvironmentSegment() const {
  return m_.memory().Read16(kPspSegment, kPspEnvironmentOffset);
}

uint8_t DosKernel::InDos() const { return m_.memory().Read8(kDosDataSegment, kInDosOffset); }

void DosKernel::SetInDos(uint8_t v) { m_.memory().Write8(kDosDataSegment, kInDosOffset, v); }

void DosKernel::CheckBreak(bool console_function) {
  Memory& mem = m_.memory();
  bool pending = mem.Read8(bda::kSegment, bda::kBreakFlag) & 0x80;
  if (!pending && console_function) {
    uint16_t head = mem.Read16(bda::kSegment, bda::kKbdHead);
    if (head != mem.Read16(bda::kSegment, bda::kKbdTail) && mem.Read8(bda::kSegment, head) == kCtrlC) {
      bios::ReadKey(m_);  // DOS takes the Ctrl-C out of the buffer
      pending = true;
    }
  }
  if (!pending) return;
  mem.Write8(bda::kSegment, bda::kBreakFlag, 0);
  static const uint8_t kEcho[] = {'^', 'C', '\r', '\n'};
  m_.console().Write(kEcho, sizeof kEcho);
  Regs r;
  m_.Int(vec::kBreakHandler, r);  // a handler that returns lets the function go on
}

uint8_t DosKernel::CriticalError(uint8_t drive, uint8_t error, bool writing) {
  Regs r;
  r.set_ah(static_cast<uint8_t>(0x38 | (writing ? 1 : 0)));  // retry, fail and ignore allowed
  r.set_al(drive);
  r.di = error;
  m_.Int(vec::kCriticalError, r);
  uint8_t action = r.al();
  if (action == kCriticalAbort) {
    Regs t = Regs::Ah(dos_fn::kTerminate);
    t.set_al(0);
    m_.Int(vec::kDos, t);
  }
  return action;
}

void DosKernel::Call(Regs& r) {
  uint8_t function = r.ah();
  CheckBreak(function >= dos_fn::kFirstConsoleFn && function <= dos_fn::kLastConsoleFn);
  DosFunction f = functions_[function];
  if (f == nullptr) {
    SetDosError(r, dos_error::kInvalidFunction);
    return;
  }
  struct InDosScope {
    DosKernel& k;
    explicit InDosScope(DosKernel& kernel) : k(kernel) { k.SetInDos(static_cast<uint8_t>(k.InDos() + 1)); }
    ~InDosScope() {
      if (k.InDos() > 0) k.SetInDos(static_cast<uint8_t>(k.InDos() - 1));
    }
  } scope(*this);
  r.carry = false;
  f(m_, r);
}

std::vector<std::string> FitEnvironment(const std::vector<std::string>& environment,
                                        size_t program_path_chars, std::vector<std::string>* dropped) {
  // Behind the strings: the empty one, the count word, the path and its zero.
  size_t room = kEnvironmentBytes - (1 + 2 + program_path_chars + 1);
  std::vector<std::string> fitting;
  for (const std::string& var : environment) {
    if (var.size() + 1 <= room) {
      room -= var.size() + 1;
      fitting.push_back(var);
    } else if (dropped) {
      dropped->push_back(var.substr(0, var.find('=')));
    }
  }
  return fitting;
}

void DosKernel::BuildProcess(const std::vector<std::string>& environment,
                             const std::string& dos_program_path, const std::string& command_tail) {
  Memory& mem = m_.memory();
  uint32_t at = Memory::Linear(kEnvironmentSegment, 0);
  dropped_variables_.clear();
  for (const std::string& var : FitEnvironment(environment, dos_program_path.size(), &dropped_variables_)) {
    std::memcpy(mem.At(at), var.data(), var.size());
    at += static_cast<uint32_t>(var.size());
    *mem.At(at++) = 0;
  }
  *mem.At(at++) = 0;  // the strings end with an empty one
  *mem.At(at++) = 1;  // one string follows: the program's path
  *mem.At(at++) = 0;
  std::memcpy(mem.At(at), dos_program_path.data(), dos_program_path.size());
  at += static_cast<uint32_t>(dos_program_path.size());
  *mem.At(at) = 0;

  mem.Write8(kPspSegment, 0, 0xCD);  // INT 20h, as every PSP starts
  mem.Write8(kPspSegment, 1, 0x20);
  mem.Write16(kPspSegment, kPspTopOfMemoryOffset, kTopOfMemorySegment);
  mem.Write16(kPspSegment, kPspEnvironmentOffset, kEnvironmentSegment);
  std::string tail = command_tail.substr(0, kMaxTailChars);
  mem.Write8(kPspSegment, kPspTailOffset, static_cast<uint8_t>(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i) {
    mem.Write8(kPspSegment, static_cast<uint16_t>(kPspTailTextOffset + i), static_cast<uint8_t>(tail[i]));
  }
  mem.Write8(kPspSegment, static_cast<uint16_t>(kPspTailTextOffset + tail.size()), '\r');
}

}  // namespace qel
