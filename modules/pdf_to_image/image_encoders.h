// Image encoders for the page renderer, chosen by MIME type: JPEG (libjpeg), PNG (libpng)
// and 32-bit BMP (written by hand).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CRasterBitmap;

// The largest side libjpeg writes; larger images cannot be saved as JPEG.
constexpr int32_t kMaxJpegSide = 65500;
// The largest side libpng writes: its default user limit (PNG_USER_WIDTH_MAX and
// PNG_USER_HEIGHT_MAX), which the PNG encoder leaves as it is; libpng refuses the header of a
// larger image.
constexpr int32_t kMaxPngSide = 1000000;

// One encoder: its MIME type and the function that writes a bitmap to an open file.
struct CImageEncoder {
  const char* mimeType;
  bool (*encode)(const CRasterBitmap& bitmap, std::FILE* file);
};

// The installed encoders: "image/jpeg", "image/png" and "image/bmp".
const CImageEncoder* GetImageEncoders(size_t* count);

// The MIME type of the encoder used for an extension, compared exactly: "jpg" and "jepg"
// give "image/jpeg", "png" gives "image/png", everything else (also "JPG") "image/bmp".
const char* MimeTypeForExtension(const std::wstring& extension);

// Encodes the bitmap into the open file with the encoder chosen by the extension and flushes
// it; the caller closes the file. False when the bitmap is missing or the encoder or a write
// fails.
bool WriteBitmapByExtension(const CRasterBitmap* bitmap, std::FILE* file, const std::wstring& extension);
