// Arbitrary terminal input must never crash or hang the key decoder, nor make it produce a
// key the keyboard controller cannot send.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/key_decoder.h"

namespace {

constexpr uint8_t kKnownMods = qel::kModLeftShift | qel::kModRightShift | qel::kModCtrl |
                               qel::kModAlt;

void Check(const std::vector<qel::KeyInput>& keys) {
  for (const qel::KeyInput& k : keys) {
    bool ok = k.kind == qel::KeyInput::Kind::kChar
                  ? k.scan == 0 && k.ch != 0 && !k.extended && k.mods == 0
                  : k.scan >= 1 && k.scan <= qel::scan::kLast && k.ch == 0 &&
                        (k.mods & ~kKnownMods) == 0 &&
                        (k.kind == qel::KeyInput::Kind::kStroke || k.mods == 0);
    if (!ok) std::abort();
  }
}

}  // namespace

// The first byte chooses the mode and how the rest is cut into reads; the ESC timeout runs
// out after every read that the cut marks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t control = data[0];
  ++data;
  --size;
  qel::KeyDecoder decoder;
  decoder.SetKittyActive(control & 1);
  std::vector<qel::KeyInput> keys;
  size_t chunk = 1 + (control >> 1) % 16;
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = size - at < chunk ? size - at : chunk;
    decoder.Feed(data + at, n, keys);
    if (control & 0x80 && (data[at] & 1)) decoder.FlushEscape(keys);
    Check(keys);
    keys.clear();
  }
  decoder.FlushEscape(keys);
  Check(keys);
  if (decoder.EscapePending()) std::abort();
  return 0;
}
