// DOS console input and output: functions 01h, 02h, 07h, 08h, 09h, 0Bh and 0Ch. Input comes
// from the BIOS keyboard service, output goes to the console device.
#include "platform/bios.h"
#include "platform/console_device.h"
#include "platform/dos_kernel.h"
#include "platform/interrupts.h"
#include "platform/machine.h"

namespace qel {
namespace {

constexpr uint8_t kTextEnd = '$';
constexpr size_t kMaxPrint = 65535;

// An extended key gives 0 first and its scan code on the next read, as DOS returns it.
uint8_t ReadConsoleChar(Machine& m) {
  uint8_t& pending_scan = m.dos().PendingScan();
  if (pending_scan != 0) {
    uint8_t s = pending_scan;
    pending_scan = 0;
    return s;
  }
  KeyWord key = bios::ReadKey(m);
  if (key.Char() == 0 || key.Char() == 0xE0) {
    if (key.Scan() != 0) pending_scan = key.Scan();
    return 0;
  }
  return key.Char();
}

void Echo(Machine& m, uint8_t ch) { m.console().Write(&ch, 1); }

void ReadWithEcho(Machine& m, Regs& r) {  // 01h
  uint8_t ch = ReadConsoleChar(m);
  if (ch != 0) Echo(m, ch);
  r.set_al(ch);
}

void WriteChar(Machine& m, Regs& r) {  // 02h
  Echo(m, r.dl());
  r.set_al(r.dl());
}

void ReadNoEcho(Machine& m, Regs& r) {  // 07h and 08h
  r.set_al(ReadConsoleChar(m));
}

void PrintString(Machine& m, Regs& r) {  // 09h
  const auto* text = static_cast<const uint8_t*>(r.ptr);
  if (text == nullptr) return;
  size_t n = 0;
  while (n < kMaxPrint && text[n] != kTextEnd) ++n;
  m.console().Write(text, n);
  r.set_al(kTextEnd);
}

void InputStatus(Machine& m, Regs& r) {  // 0Bh
  r.set_al(m.dos().PendingScan() != 0 || bios::PeekKey(m) ? 0xFF : 0x00);
}

void FlushThenRead(Machine& m, Regs& r) {  // 0Ch
  m.dos().PendingScan() = 0;
  while (bios::PeekKey(m)) bios::ReadKey(m);
  switch (r.al()) {
    case dos_fn::kReadCharEcho: ReadWithEcho(m, r); return;
    case dos_fn::kReadCharRaw:
    case dos_fn::kReadCharNoEcho: ReadNoEcho(m, r); return;
    default: r.set_al(0); return;
  }
}

}  // namespace

void InstallDosConsole(DosKernel& dos) {
  dos.Register(dos_fn::kReadCharEcho, ReadWithEcho);
  dos.Register(dos_fn::kWriteChar, WriteChar);
  dos.Register(dos_fn::kReadCharRaw, ReadNoEcho);
  dos.Register(dos_fn::kReadCharNoEcho, ReadNoEcho);
  dos.Register(dos_fn::kPrintString, PrintString);
  dos.Register(dos_fn::kInputStatus, InputStatus);
  dos.Register(dos_fn::kFlushThenRead, FlushThenRead);
}

}  // namespace qel
