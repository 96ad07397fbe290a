// The keyboard controller (port 60h) and system control port B (61h: speaker gate and data,
// keyboard acknowledge). Scan codes wait in a queue; one at a time is loaded into port 60h,
// which raises IRQ1.
#pragma once
#include <cstdint>
#include <cstddef>
#include <deque>

namespace qel {

inline constexpr uint16_t kKbdDataPort = 0x60;
inline constexpr uint16_t kSystemPortB = 0x61;
inline constexpr uint8_t kPortBTimer2Gate = 0x01;
inline constexpr uint8_t kPortBSpeakerData = 0x02;
inline constexpr uint8_t kPortBKbdAck = 0x80;
inline constexpr uint8_t kScanBreakBit = 0x80;
inline constexpr uint8_t kScanExtendedPrefix = 0xE0;

class KeyboardController {
 public:
  // `tag` marks the make code of a key stroke, so its handling can be followed (0: none).
  void Enqueue(uint8_t scan_byte, uint32_t tag = 0) { queue_.push_back({scan_byte, tag}); }
  uint32_t LoadedTag() const { return loaded_tag_; }
  bool QueueEmpty() const { return queue_.empty(); }

  // Loads the next queued byte into the data port when the last one has been taken;
  // true when a byte was loaded (the caller raises IRQ1).
  bool LoadNext();
  // The handler for the loaded byte has finished (end of interrupt seen).
  void Served() { loaded_ = false; }
  bool Loaded() const { return loaded_; }

  uint8_t ReadData() {
    read_ = true;
    return data_;
  }
  uint8_t PortB() const { return port_b_; }
  void WritePortB(uint8_t value) { port_b_ = value; }
  bool SpeakerOn() const {
    return (port_b_ & (kPortBTimer2Gate | kPortBSpeakerData)) ==
           (kPortBTimer2Gate | kPortBSpeakerData);
  }

 private:
  struct Item {
    uint8_t byte;
    uint32_t tag;
  };
  std::deque<Item> queue_;
  uint8_t data_ = 0;
  uint32_t loaded_tag_ = 0;
  bool loaded_ = false;
  bool read_ = true;
  uint8_t port_b_ = 0;
};

}  // namespace qel
