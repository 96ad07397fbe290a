// Whatever bytes end the program file, the settings image check must never crash, and what it
// hands to start-up must be an image that passes the check again unchanged, with a notice
// that fits one screen row.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "persist/image_loader.h"
#include "persist/shipped_image.h"

namespace {

void Check(const qel::LoadedImage& loaded) {
  qel::SettingsImage again = loaded.image;
  if (qel::RepairImage(again) != 0) std::abort();
  if (std::memcmp(&again, &loaded.image, sizeof again) != 0) std::abort();
  if (!qel::HoldsSettingsImage(loaded.image)) std::abort();
  if (qel::LoadNotice(loaded).size() > 79) std::abort();
  bool shipped =
      loaded.outcome == qel::ImageOutcome::kNotFound || loaded.outcome == qel::ImageOutcome::kUnreadable;
  if (shipped && std::memcmp(&loaded.image, &qel::ShippedImage(), sizeof loaded.image) != 0) std::abort();
  if ((loaded.outcome == qel::ImageOutcome::kStored) != (loaded.replaced == 0)) std::abort();
}

}  // namespace

// The first byte chooses how the rest becomes a file end: as it is; as an image with the
// marker in place (so that every group's check is reached); or as changes to the shipped
// image (offset, value pairs), which keeps most of it sound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t mode = data[0] % 3;
  ++data;
  --size;
  std::vector<uint8_t> file(data, data + size);
  if (mode == 1) {
    file.resize(qel::kSettingsImageSize);
    std::memcpy(file.data() + offsetof(qel::SettingsImage, Marker), qel::kImageMarker,
                sizeof qel::kImageMarker);
  } else if (mode == 2) {
    auto shipped = qel::Bytes(qel::ShippedImage());
    std::vector<uint8_t> image(shipped.begin(), shipped.end());
    for (size_t i = 0; i + 2 < size; i += 3) {
      size_t at = (size_t{data[i]} << 8 | data[i + 1]) % qel::kSettingsImageSize;
      image[at] = data[i + 2];
    }
    file = std::move(image);
  }
  Check(qel::CheckImage(file));
  return 0;
}
