#include <gtest/gtest.h>

#include <Magick++.h>

#include <cmath>
#include <cstring>

#include "modules/pdf_to_image/image_encoders.h"
#include "modules/pdf_to_image/raster_bitmap.h"
#include "tests/support/temp_dir.h"

namespace {

void SetPixel(CRasterBitmap& b, int x, int y, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
  uint8_t* p = b.MutableRow(y) + x * 4;
  p[0] = blue, p[1] = green, p[2] = red, p[3] = alpha;
}

const uint8_t* Pixel(const CRasterBitmap& b, int x, int y) { return b.Row(y) + x * 4; }

TEST(RasterBitmap, WrapChecksItsArguments) {
  uint8_t pixels[64] = {};
  EXPECT_TRUE(CRasterBitmap::Wrap(2, 2, 8, pixels));
  EXPECT_TRUE(CRasterBitmap::Wrap(2, 2, 16, pixels));
  EXPECT_FALSE(CRasterBitmap::Wrap(2, 2, 7, pixels));
  EXPECT_FALSE(CRasterBitmap::Wrap(0, 2, 8, pixels));
  EXPECT_FALSE(CRasterBitmap::Wrap(2, 2, 8, nullptr));
  EXPECT_FALSE(CRasterBitmap::Create(0, 1));
  EXPECT_FALSE(CRasterBitmap::Create(INT32_MAX, 1));
  // A wrapper never writes to pixels it does not own.
  auto target = CRasterBitmap::Wrap(2, 2, 8, pixels);
  auto source = CRasterBitmap::Create(2, 2);
  EXPECT_FALSE(DrawBitmapScaled(*target, *source, 0, 0, 2, 2));
}

TEST(RasterBitmap, DrawScalesCopiesAndClips) {
  // A 2 x 1 source, black then white, drawn 4 wide into a 6 x 2 target at x = 1.
  auto source = CRasterBitmap::Create(2, 1);
  SetPixel(*source, 0, 0, 0, 0, 0, 255);
  SetPixel(*source, 1, 0, 255, 255, 255, 255);
  auto target = CRasterBitmap::Create(6, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) SetPixel(*target, x, y, 10, 20, 30, 40);
  ASSERT_TRUE(DrawBitmapScaled(*target, *source, 1, 0, 4, 2));
  EXPECT_EQ(Pixel(*target, 0, 0)[0], 10);   // outside the rectangle: untouched
  EXPECT_EQ(Pixel(*target, 5, 1)[3], 40);
  const int expected[] = {0, 64, 191, 255};  // bilinear ramp between the two source pixels
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) {
      EXPECT_NEAR(Pixel(*target, 1 + x, y)[1], expected[x], 1) << x;
      EXPECT_EQ(Pixel(*target, 1 + x, y)[3], 255);
    }

  // Same size: an exact copy, clipped at the target's edge.
  ASSERT_TRUE(DrawBitmapScaled(*target, *source, 5, 1, 2, 1));
  EXPECT_EQ(Pixel(*target, 5, 1)[0], 0);
  EXPECT_EQ(Pixel(*target, 5, 1)[3], 255);
  EXPECT_TRUE(DrawBitmapScaled(*target, *source, 9, 9, 2, 1));   // fully outside: nothing to do
  EXPECT_TRUE(DrawBitmapScaled(*target, *source, 0, 0, 0, 0));   // empty rectangle
  EXPECT_FALSE(DrawBitmapScaled(*target, *source, 0, 0, -1, 1));
}

TEST(ImageEncoders, RoundTripThroughAnIndependentDecoder) {
  Magick::InitializeMagick(nullptr);
  qxtest::TempDir dir("encoders");
  // Odd width (BMP rows need no padding at 32 bits, PNG filters see odd lengths), a
  // translucent pixel so that PNG keeps alpha, distinct corners to catch flips.
  auto bitmap = CRasterBitmap::Create(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(*bitmap, x, y, 0, 0, 0, 255);
  SetPixel(*bitmap, 0, 0, 0, 0, 255, 255);      // top left red
  SetPixel(*bitmap, 4, 2, 255, 0, 0, 255);      // bottom right blue
  SetPixel(*bitmap, 4, 0, 0, 255, 0, 128);      // top right half-transparent green
  // The bitmap written into a new file with the encoder of the extension.
  auto save = [&](const CRasterBitmap* image, const std::filesystem::path& path, const wchar_t* ext) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = WriteBitmapByExtension(image, file, ext);
    return std::fclose(file) == 0 && ok;
  };
  for (const wchar_t* ext : {L"png", L"bmp"}) {
    const auto path = dir / ("x." + std::filesystem::path(ext).string());
    ASSERT_TRUE(save(bitmap.get(), path, ext));
    Magick::Image image(path.string());
    ASSERT_EQ(image.columns(), 5u);
    ASSERT_EQ(image.rows(), 3u);
    auto at = [&](int x, int y) { return Magick::ColorRGB(image.pixelColor(x, y)); };
    EXPECT_DOUBLE_EQ(at(0, 0).red(), 1.0);
    EXPECT_DOUBLE_EQ(at(4, 2).blue(), 1.0);
    EXPECT_DOUBLE_EQ(at(2, 1).red(), 0.0);
    if (std::wstring(ext) == L"png") {
      EXPECT_NEAR(at(4, 0).alpha(), 0.5, 0.01);  // half transparent, whichever way alpha counts
    }
  }
  EXPECT_FALSE(save(nullptr, dir / "y.png", L"png"));
  EXPECT_FALSE(WriteBitmapByExtension(bitmap.get(), nullptr, L"png"));
  // A write that fails (a full disk, say) fails the encoding.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_TRUE(full);
  EXPECT_FALSE(WriteBitmapByExtension(bitmap.get(), full, L"bmp"));
  std::fclose(full);

  auto tall = CRasterBitmap::Create(1, kMaxJpegSide + 1);
  ASSERT_TRUE(tall);
  EXPECT_FALSE(save(tall.get(), dir / "tall.jpg", L"jpg"));

  // PNG's side limit is the one libpng enforces: a side of kMaxPngSide is written, one more is not.
  struct Side {
    int32_t width, height;
    bool written;
  };
  for (const Side& side : {Side{1, kMaxPngSide, true}, Side{1, kMaxPngSide + 1, false},
                           Side{kMaxPngSide, 1, true}, Side{kMaxPngSide + 1, 1, false}}) {
    auto image = CRasterBitmap::Create(side.width, side.height);
    ASSERT_TRUE(image);
    for (int32_t y = 0; y < side.height; ++y) std::memset(image->MutableRow(y), 0xff, size_t(side.width) * 4);
    EXPECT_EQ(save(image.get(), dir / "long.png", L"png"), side.written) << side.width << " x " << side.height;
  }
}

}  // namespace
