// Reading the settings image from the end of the program's own file, and checking it before
// the program trusts it. A file that does not end with an image gives the shipped image; a
// damaged image keeps what is sound and gets the shipped values for each group of settings
// that holds something this program never writes. Start-up says once on the screen what was
// replaced (LoadNotice).
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "state/settings_image.h"

namespace qel {

class Machine;

// Groups of settings that are replaced as a whole.
using ImageGroups = uint16_t;
inline constexpr ImageGroups kImageTexts = 1 << 0;         // the save's own texts and counts
inline constexpr ImageGroups kImageColors = 1 << 1;        // the four menu colours, menu colours
inline constexpr ImageGroups kImageFunctionKeys = 1 << 2;  // built-in slots and templates
inline constexpr ImageGroups kImageMacros = 1 << 3;        // one or more macro slots
inline constexpr ImageGroups kImageHistory = 1 << 4;
inline constexpr ImageGroups kImageReminders = 1 << 5;  // one or more reminders
inline constexpr ImageGroups kImageHotkey = 1 << 6;
inline constexpr ImageGroups kImageSaveNotice = 1 << 7;
inline constexpr ImageGroups kImageProgramPath = 1 << 8;
inline constexpr ImageGroups kImageBannerPause = 1 << 9;
inline constexpr ImageGroups kImageAll = (1 << 10) - 1;

enum class ImageOutcome : uint8_t {
  kStored,      // the file's image is used as it stands
  kRepaired,    // the file's image is used, with the groups in `replaced` as shipped
  kNotFound,    // the file is shorter than an image or its end holds none: shipped image
  kUnreadable,  // the file could not be opened or read: shipped image
};

struct LoadedImage {
  SettingsImage image;
  ImageOutcome outcome = ImageOutcome::kStored;
  ImageGroups replaced = 0;
  uint16_t dos_error = 0;  // with kUnreadable: the DOS error of the call that failed
  // With kNotFound: the file's end is a damaged image all the same (its marker is gone, the
  // fixed word between the menu's planes stands), not bytes of something else.
  bool damaged_image = false;
};

// Whether a save may write the image of a program file whose image start-up found damaged:
// it was repaired (or replaced as shipped with the image's place recognised).
bool RepairedAtStart(const LoadedImage& loaded);

// The line start-up shows once (at most 79 characters); empty for ImageOutcome::kStored.
std::string LoadNotice(const LoadedImage& loaded);

// Whether the bytes are a settings image at all: the marker stands at its place.
bool HoldsSettingsImage(const SettingsImage& image);

// Puts the shipped values into every group of `image` that cannot be used, and the bytes
// that start-up rebuilds anyway (the history ring's end marker, sentinel and size) into
// place; gives the groups replaced. An image that passed once passes again unchanged.
ImageGroups RepairImage(SettingsImage& image);

// The image at the end of `file_bytes` (the whole file, or at least its last 9288 bytes).
LoadedImage CheckImage(std::span<const uint8_t> file_bytes);

// Reads the last 9288 bytes of the file `dos_path` through DOS (open for reading, move the
// pointer 9288 bytes before the end, read, close) and checks them.
LoadedImage LoadSettingsImage(Machine& m, const char* dos_path);

// The image at the end of a file already open on `handle` (for the save, which opens the file
// for reading and writing and must refuse a file that does not end with an image).
struct TailRead {
  bool read = false;       // 9288 bytes were read into the image
  bool too_short = false;  // the file is shorter than an image
  uint16_t dos_error = 0;  // the DOS error of the call that failed
};
TailRead ReadImageTail(Machine& m, uint16_t handle, SettingsImage& out);

}  // namespace qel
