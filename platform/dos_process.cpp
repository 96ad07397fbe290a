// The running program: interrupt vectors (25h, 35h), the DOS version (30h), the InDOS flag's
// address (34h), the memory block (4Ah), termination (00h, 4Ch) and the PSP (62h).
#include "platform/dos_kernel.h"
#include "platform/machine.h"

namespace qel {
namespace {

void SetVectorFn(Machine& m, Regs& r) {  // 25h
  bool saved = m.InterruptsEnabled();
  m.Cli();
  m.SetVector(r.al(), FarPtr(r.ds, r.dx));
  if (saved) m.Sti();
}

void GetVectorFn(Machine& m, Regs& r) {  // 35h
  FarPtr p = m.GetVector(r.al());
  r.es = p.Segment();
  r.bx = p.Offset();
}

void GetVersion(Machine& m, Regs& r) {  // 30h
  r.set_al(m.config().dos_major);
  r.set_ah(m.config().dos_minor);
  r.bx = 0;
  r.cx = 0;
}

void InDosAddress(Machine&, Regs& r) {  // 34h
  r.es = kDosDataSegment;
  r.bx = kInDosOffset;
}

void ResizeBlock(Machine& m, Regs& r) {  // 4Ah
  uint16_t available = kTopOfMemorySegment - kPspSegment;
  if (r.es != kPspSegment) {
    SetDosError(r, dos_error::kInvalidMemoryBlock);
    return;
  }
  if (r.bx > available) {
    r.bx = available;
    SetDosError(r, dos_error::kInsufficientMemory);
    return;
  }
  m.dos().SetBlockParagraphs(r.bx);
}

void TerminateFn(Machine&, Regs& r) {  // 4Ch
  throw ProgramTerminated{r.al()};
}

void TerminateOld(Machine&, Regs&) {  // 00h
  throw ProgramTerminated{0};
}

void GetPsp(Machine& m, Regs& r) { r.bx = m.dos().PspSegment(); }  // 62h

}  // namespace

void InstallDosProcess(DosKernel& dos) {
  dos.Register(0x00, TerminateOld);
  dos.Register(0x25, SetVectorFn);
  dos.Register(0x30, GetVersion);
  dos.Register(0x34, InDosAddress);
  dos.Register(0x35, GetVectorFn);
  dos.Register(0x4A, ResizeBlock);
  dos.Register(0x4C, TerminateFn);
  dos.Register(0x62, GetPsp);
}

}  // namespace qel
