// PNG outputs below full quality: the picture is quantized to a palette of at most 256 colours
// with libimagequant (dithered, alpha kept in the palette) and written as an indexed PNG with
// libpng, deflated at a fast level. A photo or a screenshot comes out at a fraction of its
// truecolour size; a picture the palette cannot carry within the quality range is left to the
// caller's lossless writer.
#pragma once

#include <algorithm>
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

// The range for the interface's quality (1..99; 100 is lossless and never quantized): twice the
// quality is the aim (fewer colours where they reach it); a palette worse than 20 points below the
// quality is refused, so the levels that keep more of the picture also insist on more. Below the
// lowest quick level (a file size being searched for) the dithering weakens too: the few colours
// left would otherwise be dithered into noise that deflate cannot shrink.
inline PaletteQuality PaletteQualityFor(int quality) {
  const int max = std::clamp(2 * quality, 1, 100);
  return {std::clamp(quality - 20, 0, max), max, std::clamp(static_cast<float>(quality) / 21.0f, 0.0f, 1.0f)};
}

// libimagequant's fastest setting (still dithered): a photo's millions of distinct colours cost
// its default setting ten to twenty times as long for files a tenth smaller.
constexpr int kQuantizerSpeed = 10;
// Deflate level of a PNG written losslessly below full quality (with adaptive row filters).
constexpr int kLosslessPngLevel = 6;

// kQualityTooLow: the palette cannot carry the picture within the range (or the picture is beyond
// the quantizer's size limits); the caller writes it losslessly.
enum class PaletteOutcome { kWritten, kQualityTooLow, kCancelled, kFailed };

struct PalettePicture {
  const std::uint8_t* rgba = nullptr;  // 8-bit RGBA, rows top-down, no padding
  std::size_t width = 0;
  std::size_t height = 0;
  double gamma = 0;           // the pixels' encoding gamma (0.45455 for sRGB, 1 for linear light);
                              // 0, or one no PNG can state: sRGB
  std::string iccProfile;     // an RGB ICC profile to carry over, or empty
  // The pHYs chunk: pixels per unit across and down (none when either is 0), per metre or, with
  // perMetre false, an aspect ratio only.
  std::uint32_t xPixelsPerUnit = 0;
  std::uint32_t yPixelsPerUnit = 0;
  bool perMetre = false;
};

// Progress (0..100) of one step; answers whether to go on.
using PaletteProgress = std::function<bool(float)>;

// Quantizes and encodes. mapping hears of the palette's choice and the mapping of the pixels,
// saving of the rows as they are deflated; either stops the work by answering false.
PaletteOutcome EncodePalettePng(const PalettePicture& picture, PaletteQuality quality, const PaletteProgress& mapping,
                                const PaletteProgress& saving, std::string* png, std::string* err);

}  // namespace qvm
