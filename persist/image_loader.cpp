// Reading the settings image from the end of the program file through DOS, and the line that
// tells the user when stored settings could not be used.
#include "persist/image_loader.h"

#include <cstring>
#include <string_view>

#include "persist/shipped_image.h"
#include "platform/dos.h"

namespace qel {
namespace {

// The size is made signed before it is negated, since the seek from the end needs a true negative
// offset (-9288).
constexpr int32_t kImageDistance = -static_cast<int32_t>(kSettingsImageSize);
constexpr size_t kNoticeWidth = 79;

LoadedImage Shipped(ImageOutcome outcome, uint16_t dos_error = 0) {
  LoadedImage loaded;
  loaded.image = ShippedImage();
  loaded.outcome = outcome;
  loaded.replaced = kImageAll;
  loaded.dos_error = dos_error;
  return loaded;
}

// Without the marker nothing of the image is used, however sound its groups may be. The word
// between the menu's planes then only decides damaged_image, which RepairedAtStart reads later.
LoadedImage Checked(const SettingsImage& image) {
  if (!HoldsSettingsImage(image)) {
    LoadedImage shipped = Shipped(ImageOutcome::kNotFound);
    shipped.damaged_image = image.MenuImage.PlaneDistance.Get() == kMenuCells;
    return shipped;
  }
  LoadedImage loaded;
  loaded.image = image;
  // Works on the copy in `loaded`. The history bytes that are rebuilt anyway report no group, so
  // restoring them alone still counts as kStored.
  loaded.replaced = RepairImage(loaded.image);
  loaded.outcome = loaded.replaced == 0 ? ImageOutcome::kStored : ImageOutcome::kRepaired;
  return loaded;
}

struct GroupName {
  ImageGroups group;
  std::string_view name;
};
// The order here is the order of the names in the notice, not that of the bits. Each bit of
// kImageAll has its entry; a group without one would be missing from the line.
constexpr GroupName kGroupNames[] = {
    {kImageMacros, "macros"},           {kImageFunctionKeys, "function keys"}, {kImageColors, "colors"},
    {kImageHistory, "command history"}, {kImageReminders, "reminders"},        {kImageHotkey, "hotkey"},
    {kImageSaveNotice, "save notice"},  {kImageProgramPath, "program path"},   {kImageTexts, "save texts"},
    {kImageBannerPause, "banner pause"},
};

}  // namespace

// `out` is written only when the whole image was read. The handle stays open for the caller, and
// after a full read the file pointer stands at the end of the file, so a write over the image
// needs a new seek.
TailRead ReadImageTail(Machine& m, uint16_t handle, SettingsImage& out) {
  TailRead result;
  dos::Result<uint32_t> size = dos::Seek(m, handle, dos::SeekFrom::kEnd, 0);
  if (!size.ok()) {
    result.dos_error = size.error;
    return result;
  }
  // Tested before the seek back, which in a file of 9000 bytes would aim 288 bytes before its
  // start.
  if (size.value < kSettingsImageSize) {
    result.too_short = true;
    return result;
  }
  dos::Result<uint32_t> at = dos::Seek(m, handle, dos::SeekFrom::kEnd, kImageDistance);
  if (!at.ok()) {
    result.dos_error = at.error;
    return result;
  }
  SettingsImage tail;
  dos::Result<uint16_t> got = dos::Read(m, handle, &tail, static_cast<uint16_t>(kSettingsImageSize));
  if (!got.ok()) {
    result.dos_error = got.error;
    return result;
  }
  if (got.value != kSettingsImageSize) {  // the file shrank under us
    result.too_short = true;
    return result;
  }
  out = tail;
  result.read = true;
  return result;
}

LoadedImage CheckImage(std::span<const uint8_t> file_bytes) {
  if (file_bytes.size() < kSettingsImageSize) return Shipped(ImageOutcome::kNotFound);
  SettingsImage image;
  // The image is the last part of the bytes: with 10000 given, the copy starts at offset 712.
  std::memcpy(&image, file_bytes.data() + file_bytes.size() - kSettingsImageSize, kSettingsImageSize);
  return Checked(image);
}

LoadedImage LoadSettingsImage(Machine& m, const char* dos_path) {
  if (dos_path == nullptr || *dos_path == '\0') return Shipped(ImageOutcome::kUnreadable);
  dos::Result<uint16_t> handle = dos::Open(m, dos_path, dos::Access::kRead);
  if (!handle.ok()) return Shipped(ImageOutcome::kUnreadable, handle.error);
  SettingsImage image;
  TailRead tail = ReadImageTail(m, handle.value, image);
  dos::Close(m, handle.value);  // nothing was written: a failed close changes nothing
  // Tested before `read`, which is false for a short file too; the other way round, such a file
  // would be reported as unreadable.
  if (tail.too_short) return Shipped(ImageOutcome::kNotFound);
  if (!tail.read) return Shipped(ImageOutcome::kUnreadable, tail.dos_error);
  return Checked(image);
}

std::string LoadNotice(const LoadedImage& loaded) {
  switch (loaded.outcome) {
    case ImageOutcome::kStored:
      return "";
    case ImageOutcome::kNotFound:
      return " No settings found in the program file - the shipped settings are in use.";
    case ImageOutcome::kUnreadable:
      return " Unable to read the program file - the shipped settings are in use.";
    case ImageOutcome::kRepaired:
      break;
  }
  std::string line = " Damaged settings reset to the shipped ones: ";
  std::string names;
  for (const GroupName& g : kGroupNames) {
    if ((loaded.replaced & g.group) == 0) continue;
    if (!names.empty()) names += ", ";
    names += g.name;
  }
  line += names + ".";
  // The fixed words take 46 characters, which leaves 33 for the names: "macros, function keys,
  // colors" (29) fits, while adding ", reminders" (40) gives the general sentence instead.
  if (line.size() > kNoticeWidth) return " Damaged settings reset to the shipped ones in several places.";
  return line;
}

// A file too short for an image never sets damaged_image, so it answers false here, as an
// unreadable one does.
bool RepairedAtStart(const LoadedImage& loaded) {
  return loaded.outcome == ImageOutcome::kRepaired || (loaded.outcome == ImageOutcome::kNotFound && loaded.damaged_image);
}

}  // namespace qel
