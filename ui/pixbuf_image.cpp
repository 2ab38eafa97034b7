#include "ui/pixbuf_image.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace SOUI {

// Copies a gdk-pixbuf row by row into a packed, premultiplied ARGB buffer and builds a toolkit
// bitmap from that buffer.
SBitmap* BitmapFromPixbuf(GdkPixbuf* pb) {
  if (!pb) return nullptr;
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const bool alpha = gdk_pixbuf_get_has_alpha(pb);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  std::vector<unsigned char> argb(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // Source rows advance by the pixbuf's rowstride, which can exceed width times channels, while
    // destination rows are packed at width times 4.
    const guchar* s = src + static_cast<size_t>(y) * stride;
    unsigned char* d = argb.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x, s += channels, d += 4) {
      const unsigned a = alpha ? s[3] : 255;
      // Cairo's ARGB32 is a native-endian 32-bit word: B, G, R, A in memory on little-endian.
      const std::uint32_t px = (a << 24) | ((s[0] * a / 255) << 16) | ((s[1] * a / 255) << 8) | (s[2] * a / 255);
      std::memcpy(d, &px, 4);
    }
  }
  return SBitmap::FromPixels(w, h, argb.data(), w * 4);
}

}  // namespace SOUI
