/*
 * Writes a rendered bitmap to an open file as JPEG, PNG or BMP. WriteBitmapByExtension maps the
 * extension to a MIME type, finds the encoder with that type in a fixed table, runs it and flushes
 * the file. The JPEG and PNG encoders feed the bitmap's BGRA rows to libjpeg and libpng, and they
 * turn the libraries' fatal errors into a false return through setjmp and longjmp. The BMP encoder
 * builds its header by hand.
 */
#include "modules/pdf_to_image/image_encoders.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "core/text_util.h"
#include "modules/pdf_to_image/raster_bitmap.h"

// kMaxPngSide must track libpng's defaults; the build fails if they differ.
static_assert(kMaxPngSide == PNG_USER_WIDTH_MAX && kMaxPngSide == PNG_USER_HEIGHT_MAX,
              "the PNG side limit is libpng's default user limit");

namespace {

// libjpeg and libpng report fatal errors through a callback that must not return: both jump
// back to the encoder, which then fails. No object with a destructor lives across the jumps.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings and trace messages are dropped rather than printed.
void JpegSilence(j_common_ptr, int) {}

bool EncodeJpeg(const CRasterBitmap& bitmap, std::FILE* file) {
  // Sides above the limit are refused before libjpeg is touched.
  if (bitmap.Width() > kMaxJpegSide || bitmap.Height() > kMaxJpegSide) return false;
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = JpegErrorExit;
  error.mgr.emit_message = JpegSilence;
  // Every later libjpeg error resumes here; the compress struct is destroyed and the encoder
  // reports failure.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(bitmap.Width());
  info.image_height = static_cast<JDIMENSION>(bitmap.Height());
  info.input_components = 4;
  // Rows are handed over as they are stored, four bytes per pixel in B, G, R, A order, so no
  // converted copy is made.
  info.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bitmap.Row(static_cast<int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

void PngErrorExit(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

bool EncodePng(const CRasterBitmap& bitmap, std::FILE* file) {
  // Rendered pages are opaque: those are written as RGB, a third smaller than RGBA.
  const bool opaque = bitmap.IsOpaque();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorExit, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width()),
               static_cast<png_uint_32>(bitmap.Height()), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The rows hold blue first; libpng swaps the order to RGB while writing.
  png_set_bgr(png);
  // For an opaque image the fourth byte of each pixel is stripped, leaving three bytes per pixel.
  if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    png_write_row(png, const_cast<png_bytep>(bitmap.Row(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Appends the value least significant byte first, as many bytes as asked: 54 with 4 gives 36 00 00
// 00 in hex.
void PutLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A bottom-up 32-bit BMP (file header and BITMAPINFOHEADER, no compression); the pixels are
// stored exactly as the bitmap holds them.
bool EncodeBmp(const CRasterBitmap& bitmap, std::FILE* file) {
  const uint64_t rowBytes = uint64_t(bitmap.Width()) * 4;
  const uint64_t imageBytes = rowBytes * uint64_t(bitmap.Height());
  const uint64_t fileBytes = 54 + imageBytes;
  // The size field is 32 bits: 20000 by 20000 pixels need 1.6e9 bytes and fit, while 40000 by
  // 40000 need 6.4e9 and are refused.
  if (fileBytes > UINT32_MAX) return false;
  std::vector<uint8_t> header;
  header.push_back('B');
  header.push_back('M');
  PutLE(header, fileBytes, 4);
  PutLE(header, 0, 4);       // reserved
  PutLE(header, 54, 4);      // offset of the pixels
  PutLE(header, 40, 4);      // size of BITMAPINFOHEADER
  PutLE(header, static_cast<uint32_t>(bitmap.Width()), 4);
  PutLE(header, static_cast<uint32_t>(bitmap.Height()), 4);  // positive: bottom-up
  PutLE(header, 1, 2);       // planes
  PutLE(header, 32, 2);      // bits per pixel
  PutLE(header, 0, 4);       // BI_RGB
  PutLE(header, imageBytes, 4);
  PutLE(header, 3780, 4);    // 96 dpi in pixels per metre
  PutLE(header, 3780, 4);
  PutLE(header, 0, 4);       // colours used
  PutLE(header, 0, 4);       // important colours
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
  // Bottom-up order: the file's first row is the bitmap's last.
  for (int32_t y = bitmap.Height() - 1; y >= 0; --y)
    if (std::fwrite(bitmap.Row(y), 1, rowBytes, file) != rowBytes) return false;
  return true;
}

const CImageEncoder kEncoders[] = {
    {"image/bmp", EncodeBmp},
    {"image/jpeg", EncodeJpeg},
    {"image/png", EncodePng},
};

}  // namespace

const CImageEncoder* GetImageEncoders(size_t* count) {
  *count = sizeof(kEncoders) / sizeof(kEncoders[0]);
  return kEncoders;
}

const char* MimeTypeForExtension(const std::wstring& extension) {
  if (extension == L"jpg" || extension == L"jepg") return "image/jpeg";
  if (extension == L"png") return "image/png";
  return "image/bmp";
}

bool WriteBitmapByExtension(const CRasterBitmap* bitmap, std::FILE* file, const std::wstring& extension) {
  if (!bitmap || !file) return false;
  const char* mime = MimeTypeForExtension(extension);
  size_t count = 0;
  const CImageEncoder* encoders = GetImageEncoders(&count);
  const CImageEncoder* encoder = nullptr;
  // The first encoder whose type matches wins; a type with no encoder fails without writing.
  for (size_t i = 0; i < count && !encoder; ++i)
    if (std::strcmp(encoders[i].mimeType, mime) == 0) encoder = &encoders[i];
  if (!encoder) return false;
  const bool ok = encoder->encode(*bitmap, file);
  // The flush runs even after a failed encode, and any write error recorded on the stream also
  // fails the call.
  return std::fflush(file) == 0 && ok && !std::ferror(file);
}
