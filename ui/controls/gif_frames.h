// Frames of animated pictures: every frame of a GIF as it is shown (gdk-pixbuf composes each
// frame over the ones before it), with the delay the file gives it in hundredths of a second.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/soui/srender.h"

namespace SOUI {

struct GifFrame {
  SAutoRefPtr<SBitmap> bitmap;
  int delay = 0;  // hundredths of a second, as the file states it (0 included)
};

// The delays of the graphic control extensions of a GIF, one per image in file order (0 for an
// image without one). Empty when the bytes are not a well-formed GIF up to the first image.
std::vector<int> ReadGifFrameDelays(const void* data, size_t size);

// Every frame of a picture: a GIF gives all its frames with their delays; any other picture
// that gdk-pixbuf reads gives one frame with delay 0. Empty when the bytes are not a picture.
std::vector<GifFrame> DecodeGifFrames(const void* data, size_t size);

}  // namespace SOUI
