// The manual file as readqel reads it: through DOS, on the handle it opened (42h to place the
// file pointer, 3Fh to read).
#pragma once
#include <cstdint>

#include "viewer/manual_file.h"

namespace qel {

class Machine;

class DosManualFile : public ManualFile {
 public:
  DosManualFile(Machine& m, uint16_t handle) : m_(m), handle_(handle) {}
  std::optional<uint32_t> ReadAt(uint32_t offset, std::span<uint8_t> out) override;

 private:
  Machine& m_;
  uint16_t handle_;
};

}  // namespace qel
