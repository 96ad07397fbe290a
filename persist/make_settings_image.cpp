// Build tool: writes the shipped settings image.
//   make_settings_image OUTPUT           the 9288 bytes into a file of their own
//   make_settings_image --append PROGRAM  onto the end of a program file; a program file that
//                                         already ends with an image gets it replaced, so
//                                         running the step twice leaves one image
//   make_settings_image --layout          the image's size and the offsets scripts patch, as
//                                         shell assignments (read by the end-to-end tests)
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "persist/image_loader.h"
#include "persist/shipped_image.h"

namespace {

using qel::kSettingsImageSize;

int Fail(const std::string& what) {
  std::fprintf(stderr, "make_settings_image: %s\n", what.c_str());
  return 1;
}

int WriteImage(const char* path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto bytes = qel::Bytes(qel::ShippedImage());
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? 0 : Fail(std::string("cannot write ") + path);
}

int AppendImage(const char* path) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) return Fail(std::string("cannot open ") + path);
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  std::streamoff at = size;
  if (size >= static_cast<std::streamoff>(kSettingsImageSize)) {
    qel::SettingsImage tail;
    file.seekg(size - static_cast<std::streamoff>(kSettingsImageSize));
    file.read(reinterpret_cast<char*>(&tail), kSettingsImageSize);
    if (file && qel::HoldsSettingsImage(tail)) at = size - static_cast<std::streamoff>(kSettingsImageSize);
    file.clear();
  }
  file.seekp(at);
  const auto bytes = qel::Bytes(qel::ShippedImage());
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return file ? 0 : Fail(std::string("cannot append to ") + path);
}

int PrintLayout() {
  std::printf("IMAGE_SIZE=%zu\nSAVE_FLAGS_AT=%zu\nLAST_SAVE_FLAGS_AT=%zu\nTONES_ON_BIT=%u\n", kSettingsImageSize,
              offsetof(qel::SettingsImage, SaveFlags), offsetof(qel::SettingsImage, LastSaveFlags),
              unsigned{qel::kTonesOnBit});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--layout") == 0) return PrintLayout();
  if (argc == 2 && std::strcmp(argv[1], "--append") != 0) return WriteImage(argv[1]);
  if (argc == 3 && std::strcmp(argv[1], "--append") == 0) return AppendImage(argv[2]);
  return Fail("usage: make_settings_image OUTPUT | --append PROGRAM | --layout");
}
