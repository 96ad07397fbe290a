/*
 * Moves one queued scan byte into the data latch, refusing until Served frees it.
 */
#include "platform/keyboard_controller.h"

namespace qel {

bool KeyboardController::LoadNext() {
  if (loaded_ || queue_.empty()) return false;
  data_ = queue_.front().byte;
  loaded_tag_ = queue_.front().tag;
  queue_.pop_front();
  loaded_ = true;
  read_ = false;
  return true;
}

}  // namespace qel
