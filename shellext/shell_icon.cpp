#include "shellext/shell_icon.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/shell/gdi_image.h"
#include "shellext/icon_bitmap_cache.h"

namespace {

// Colours of the picture (straight alpha, 0xAARRGGBB).
constexpr std::uint32_t kOutline = 0xFF9E2A2Au;
constexpr std::uint32_t kPage = 0xFFFFFFFFu;
constexpr std::uint32_t kFold = 0xFFE3D5D5u;
constexpr std::uint32_t kBand = 0xFFD93A32u;
constexpr std::uint32_t kLines = 0xFFB8B8B8u;

// The colour at a point of the unit square, or 0 outside the picture.
std::uint32_t Sample(double u, double v) {
  const double left = 0.17, right = 0.83, top = 0.05, bottom = 0.95, fold = 0.22;
  const double border = 0.045;
  // Band across the lower half, wider than the page.
  if (u >= 0.08 && u <= 0.92 && v >= 0.55 && v <= 0.80) return kBand;
  if (u < left || u > right || v < top || v > bottom) return 0;
  // The folded corner: cut off above its diagonal, the fold below it.
  const double cu = u - (right - fold), cv = v - top;
  if (cu >= 0 && cv <= fold) {
    if (cu > cv) return 0;
    if (cv - cu < border || cu < border * 0.7 || cv > fold - border * 0.7) return kOutline;
    return kFold;
  }
  if (u < left + border || u > right - border || v < top + border || v > bottom - border) {
    return kOutline;
  }
  // Three text lines above the band.
  for (double line : {0.28, 0.37, 0.46}) {
    if (v >= line && v <= line + 0.035 && u >= left + 0.10 && u <= right - 0.10) return kLines;
  }
  return kPage;
}

HICON Paint(int size) {
  constexpr int kSamples = 4;  // per axis, for smooth edges
  HBITMAP color = CreateARGBBitmap(size, size);
  if (!color) return nullptr;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const std::uint32_t p = Sample((x + (sx + 0.5) / kSamples) / size,
                                         (y + (sy + 0.5) / kSamples) / size);
          const double a = (p >> 24) / 255.0;
          sum[0] += a;
          sum[1] += a * ((p >> 16) & 0xFF);
          sum[2] += a * ((p >> 8) & 0xFF);
          sum[3] += a * (p & 0xFF);
        }
      }
      const double a = sum[0] / (kSamples * kSamples);
      auto channel = [&](double v) {
        return a > 0 ? static_cast<std::uint32_t>(std::clamp(v / sum[0], 0.0, 255.0) + 0.5) : 0u;
      };
      color->pixels[static_cast<size_t>(y) * size + x] =
          (static_cast<std::uint32_t>(a * 255.0 + 0.5) << 24) | (channel(sum[1]) << 16) |
          (channel(sum[2]) << 8) | channel(sum[3]);
    }
  }
  ICONINFO info;
  info.hbmColor = color;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(color);
  return icon;
}

}  // namespace

void RegisterShellIcon(HINSTANCE module) {
  AddIconResource(module, kShellIconId, {16, 20, 24, 32, 40, 48, 60, 64, 72, 80, 96, 128, 256},
                  Paint);
}
