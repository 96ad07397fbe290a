// The running program: interrupt vectors (25h, 35h), the DOS version (30h), the InDOS flag's
// address (34h), the memory block (4Ah), termination (00h, 4Ch) and the PSP (62h).
#include "platform/dos_kernel.h"
#include "platform/interrupts.h"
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
  dos.Register(dos_fn::kTerminateOld, TerminateOld);
  dos.Register(dos_fn::kSetVector, SetVectorFn);
  dos.Register(dos_fn::kGetVersion, GetVersion);
  dos.Register(dos_fn::kInDosAddress, InDosAddress);
  dos.Register(dos_fn::kGetVector, GetVectorFn);
  dos.Register(dos_fn::kResizeBlock, ResizeBlock);
  dos.Register(dos_fn::kTerminate, TerminateFn);
  dos.Register(dos_fn::kGetPsp, GetPsp);
}

}  // namespace qel
