// PNG outputs below full quality: the picture is quantized to a palette of at most 256 colours
// with libimagequant (dithered, alpha kept in the palette) and written as an indexed PNG with
// libpng, deflated at a fast level. A photo or a screenshot comes out at a fraction of its
// truecolour size; a picture the palette cannot carry within the quality range is left to the
// caller's lossless writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qvm {

// The quantizer's quality range (0..100 each): below min the palette is refused; at max it stops
// adding colours.
struct PaletteQuality {
  int min = 0;
  int max = 100;
  float dither = 1.0f;  // Floyd-Steinberg strength, 0..1
};

// The range for the interface's quality (1..99; 100 is lossless and never quantized).
PaletteQuality PaletteQualityFor(int quality);

enum class PaletteOutcome { kWritten, kQualityTooLow, kCancelled, kFailed };

struct PalettePicture {
  const std::uint8_t* rgba = nullptr;  // 8-bit RGBA, rows top-down, no padding
  std::size_t width = 0;
  std::size_t height = 0;
  double gamma = 0;           // the pixels' encoding gamma (0.45455 for sRGB); 0: sRGB
  std::string iccProfile;     // an RGB ICC profile to carry over, or empty
};

// Progress (0..100) of one step; answers whether to go on.
using PaletteProgress = std::function<bool(float)>;

// Quantizes and encodes. mapping hears of the palette's choice and the mapping of the pixels,
// saving of the rows as they are deflated; either stops the work by answering false.
PaletteOutcome EncodePalettePng(const PalettePicture& picture, PaletteQuality quality, const PaletteProgress& mapping,
                                const PaletteProgress& saving, std::string* png, std::string* err);

}  // namespace qvm
