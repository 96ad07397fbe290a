// Faults a test can inject into the layer's services. All off by default.
#pragma once
#include <cstdint>
#include <string>

namespace qel {

struct FaultPlan {
  // File services: 0 = no fault; otherwise the DOS error code the call returns. A non-empty
  // `match` limits a fault to host paths containing it.
  uint16_t open_error = 0;
  std::string open_match;
  uint16_t read_error = 0;
  uint32_t reads_before_read_error = 0;    // successful reads before the failing one
  uint16_t write_error = 0;
  uint32_t writes_before_write_error = 0;
  uint16_t seek_error = 0;
  uint32_t seeks_before_seek_error = 0;
  uint16_t find_error = 0;                 // directory search
  uint16_t chdir_error = 0;                // 3Bh
  uint16_t getcwd_error = 0;               // 47h
  // Memory-block resize (4Ah) fails with this DOS error (7, 8 or 9 ...).
  uint16_t resize_error = 0;
  // Program load (4Bh) fails with this DOS error.
  uint16_t exec_error = 0;
  // Hold the InDOS flag non-zero, or the disk busy, as if DOS or a disk call were running.
  bool hold_indos = false;
  bool hold_disk_busy = false;
};

}  // namespace qel
