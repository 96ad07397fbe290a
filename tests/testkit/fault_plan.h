// Faults a test plans for the DOS services a program calls. All off by default. The test kit
// injects them from outside the layer: a handler on interrupt 21h, installed before the
// program starts (the way a PC fault injector sits in front of DOS), fails the planned call
// or alters its answer, and passes every other call on to DOS unchanged. Faults of the host
// file system itself (a refused sync or close, a full disk) are planned on the scripted files (scripted_files.h).
#pragma once
#include <cstdint>
#include <string>

namespace qel {

struct FaultPlan {
  // 0 = no fault; otherwise the DOS error code the call returns. A non-empty `open_match`
  // limits the open fault to paths containing it (the program's DOS path, any case).
  uint16_t open_error = 0;
  std::string open_match;
  // Reads, writes and moves of the file pointer count on file handles only (the console's
  // handles never fail): the call after this many successful ones fails.
  uint16_t read_error = 0;
  uint32_t reads_before_read_error = 0;
  uint16_t write_error = 0;
  uint32_t writes_before_write_error = 0;
  uint16_t seek_error = 0;
  uint32_t seeks_before_seek_error = 0;
  // A read that succeeds but hands the program other bytes than the file holds (every byte
  // inverted): the read after `reads_before_read_differs` good ones, once.
  bool read_differs = false;
  uint32_t reads_before_read_differs = 0;
  uint16_t close_error = 0;                // 3Eh on a file handle, after DOS has closed it
  uint16_t find_error = 0;                 // directory search, 4Eh and 4Fh
  uint16_t chdir_error = 0;                // 3Bh
  uint16_t getcwd_error = 0;               // 47h
  // Memory-block resize (4Ah) fails with this DOS error (7, 8 or 9 ...).
  uint16_t resize_error = 0;
  // Program load (4Bh) fails with this DOS error.
  uint16_t exec_error = 0;
};

}  // namespace qel
