/*
 * Reads a stretch of the manual by placing the DOS file pointer and reading once; a failed call
 * gives no value, a short read the smaller count.
 */
#include "viewer/dos_manual_file.h"

#include "platform/dos.h"

namespace qel {

std::optional<uint32_t> DosManualFile::ReadAt(uint32_t offset, std::span<uint8_t> out) {
  constexpr size_t kLargestRead = 0xFFFF;
  if (out.size() > kLargestRead) return std::nullopt;
  if (!dos::Seek(m_, handle_, dos::SeekFrom::kStart, static_cast<int32_t>(offset)).ok()) {
    return std::nullopt;
  }
  dos::Result<uint16_t> got = dos::Read(m_, handle_, out.data(), static_cast<uint16_t>(out.size()));
  if (!got.ok()) return std::nullopt;
  return got.value;
}

}  // namespace qel
