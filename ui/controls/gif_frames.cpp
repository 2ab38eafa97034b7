/*
 * Reads a GIF in two passes. ReadGifFrameDelays walks the file's block structure itself and
 * collects each image's delay. DecodeGifFrames lets gdk-pixbuf decode and compose the frames, then
 * pairs the i-th composed frame with the i-th delay. The number of delays found decides how many
 * frames are taken from the animation, and when the walk finds none only the first frame is taken.
 */
#include "ui/controls/gif_frames.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>


namespace SOUI {

namespace {

// Walks the blocks of a GIF with bounds checks.
class GifReader {
 public:
  GifReader(const unsigned char* p, size_t n) : p_(p), end_(p + n) {}
  bool Skip(size_t n) {
    // The remaining length is checked before moving, so a skip past the end fails and leaves the
    // position where it was.
    if (static_cast<size_t>(end_ - p_) < n) return false;
    p_ += n;
    return true;
  }
  bool Byte(unsigned& out) {
    if (p_ >= end_) return false;
    out = *p_++;
    return true;
  }
  bool Word(unsigned& out) {
    unsigned lo = 0, hi = 0;
    if (!Byte(lo) || !Byte(hi)) return false;
    // Little-endian: the bytes 0x64 and 0x00 give 100.
    out = lo | (hi << 8);
    return true;
  }
  // Skips a chain of data sub-blocks up to its zero-length terminator.
  bool SkipSubBlocks() {
    for (unsigned len = 0;;) {
      if (!Byte(len)) return false;
      if (len == 0) return true;
      if (!Skip(len)) return false;
    }
  }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace

std::vector<int> ReadGifFrameDelays(const void* data, size_t size) {
  std::vector<int> delays;
  // 13 bytes are the six-byte signature plus the seven-byte logical screen descriptor.
  if (!data || size < 13) return delays;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (std::memcmp(bytes, "GIF87a", 6) != 0 && std::memcmp(bytes, "GIF89a", 6) != 0) return delays;
  GifReader r(bytes, size);
  unsigned flags = 0;
  // Skips the signature, width and height (10 bytes), reads the packed flags, then skips the
  // background index and the aspect byte.
  if (!r.Skip(10) || !r.Byte(flags) || !r.Skip(2)) return delays;
  // The colour table holds 3 * 2^(n+1) bytes for the low three flag bits n; n = 7 gives 3 << 8 =
  // 768.
  if ((flags & 0x80) && !r.Skip(3u << ((flags & 7) + 1))) return delays;
  int pending = 0;
  for (unsigned block = 0; r.Byte(block);) {
    if (block == 0x3B) break;  // trailer
    if (block == 0x21) {
      unsigned label = 0;
      if (!r.Byte(label)) break;
      if (label == 0xF9) {
        unsigned len = 0, packed = 0, delay = 0;
        // Graphic control extension: the block size (at least 4), the packed byte, the delay word,
        // then the rest of the block. With size 4 that rest is one byte.
        if (!r.Byte(len) || len < 4 || !r.Byte(packed) || !r.Word(delay) || !r.Skip(len - 3)) break;
        // The delay waits for the next image. A second extension before that image overwrites it.
        pending = static_cast<int>(delay);
      }
      // Skips the data of any other extension. After a graphic control block it reads only the
      // zero terminator.
      if (!r.SkipSubBlocks()) break;
    } else if (block == 0x2C) {
      unsigned imageFlags = 0;
      // Image descriptor: left, top, width and height take 8 bytes, then come its flags. A local
      // colour table is sized like the global one.
      if (!r.Skip(8) || !r.Byte(imageFlags)) break;
      if ((imageFlags & 0x80) && !r.Skip(3u << ((imageFlags & 7) + 1))) break;
      // Each image takes the pending delay, which is then reset, so an image without an extension
      // gets 0.
      delays.push_back(pending);
      pending = 0;
      if (!r.Skip(1) || !r.SkipSubBlocks()) break;  // LZW code size, then the image data
    } else {
      // Any other introducer ends the walk and keeps the delays found so far.
      break;
    }
  }
  return delays;
}

std::vector<GifFrame> DecodeGifFrames(const void* data, size_t size) {
  std::vector<GifFrame> frames;
  if (!data || size == 0) return frames;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbufAnimation* anim = ok ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
  if (!anim) {
    if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return frames;
  }
  const std::vector<int> delays = ReadGifFrameDelays(data, size);
  // A still picture, GIF or not, gives one frame with the first delay, or 0.
  if (gdk_pixbuf_animation_is_static_image(anim)) {
    if (GdkPixbuf* pb = gdk_pixbuf_animation_get_static_image(anim))
      frames.push_back({SAutoRefPtr<SBitmap>(SBitmap::FromPixbuf(pb), false), delays.empty() ? 0 : delays[0]});
  } else {
    // Walk the animation on its own clock: each step advances by the delay gdk-pixbuf gives the
    // frame shown, which lands on the next frame.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal t{0, 0};
    // The iterator starts at time zero, on the first frame.
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, &t);
    // One frame is taken per delay found; when there is none, only the first frame is taken.
    const size_t count = delays.empty() ? 1 : delays.size();
    for (size_t i = 0; i < count; ++i) {
      GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(iter);
      if (!pb) break;
      // The bitmap is taken without adding a reference, so the vector's pointer owns what
      // FromPixbuf returned.
      frames.push_back({SAutoRefPtr<SBitmap>(SBitmap::FromPixbuf(pb), false), i < delays.size() ? delays[i] : 0});
      const int step = gdk_pixbuf_animation_iter_get_delay_time(iter);
      // gdk-pixbuf gives -1 for a frame that stays forever, so no later frame can be reached.
      if (step < 0) break;
      // Milliseconds become microseconds: a 100 ms step adds 100000.
      g_time_val_add(&t, static_cast<glong>(step) * 1000);
      gdk_pixbuf_animation_iter_advance(iter, &t);
    }
    g_object_unref(iter);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  g_object_unref(loader);
  return frames;
}

}  // namespace SOUI
