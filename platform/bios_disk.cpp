// Interrupt 13h: the disk service. The layer has no disks of its own; its file input and
// output run inside a call of this interrupt, so a hook on it sees the disk busy exactly
// while the layer works on files.
#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/machine.h"

namespace qel {
namespace {

struct DiskRequest {
  const std::function<void()>* work;
};

void DiskService(Machine&, Regs& r) {
  auto* request = static_cast<DiskRequest*>(r.ptr);
  if (request && request->work) (*request->work)();
  r.carry = false;
  r.ax = 0;
}

}  // namespace

void RunDiskCall(Machine& m, const std::function<void()>& work) {
  DiskRequest request{&work};
  Regs r;
  r.set_ah(0x02);  // read sectors, for anyone who looks
  r.ptr = &request;
  m.Int(vec::kDisk, r);
}

void InstallBiosDisk(Machine& m) {
  m.SetVector(vec::kDisk, m.RegisterHandler("BIOS disk service", DiskService));
}

}  // namespace qel
