// Menu bitmaps made from icons: alpha kept, alpha made from a mask, cached per owner.
#include <gtest/gtest.h>

#include "shellext/icon_bitmap_cache.h"
#include "shellext/shell_icon.h"

namespace {

const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(0x6000);

// An icon of the size whose colour words come from `color` and mask words from `mask`
// (no mask when it is null).
template <class Color, class Mask>
HICON MakeIcon(int size, Color color, Mask mask, bool withMask) {
  HBITMAP colorBitmap = CreateARGBBitmap(size, size);
  HBITMAP maskBitmap = withMask ? CreateARGBBitmap(size, size) : nullptr;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      colorBitmap->pixels[y * size + x] = color(x, y);
      if (maskBitmap) maskBitmap->pixels[y * size + x] = mask(x, y);
    }
  }
  ICONINFO info;
  info.hbmColor = colorBitmap;
  info.hbmMask = maskBitmap;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colorBitmap);
  if (maskBitmap) DeleteObject(maskBitmap);
  return icon;
}

class IconBitmapCacheTest : public testing::Test {
 protected:
  ~IconBitmapCacheTest() override {
    RemoveIconResource(kModule, kShellIconId);
    ShellSetSmallIconSize(16);
  }
};

TEST_F(IconBitmapCacheTest, AnIconWithAlphaKeepsItPremultiplied) {
  AddIconResource(kModule, kShellIconId, {16}, [](int size) {
    return MakeIcon(
        size,
        [](int x, int y) -> std::uint32_t {
          if (y == 0 && x == 0) return 0x80FF0000u;  // half-transparent red
          if (y == 0 && x == 1) return 0xFF00FF00u;  // opaque green
          return 0x00FFFFFFu;                        // fully transparent white
        },
        [](int, int) -> std::uint32_t { return 0; },  // a mask that would make all opaque
        true);
  });
  CIconBitmapCache cache(kModule);
  HBITMAP bitmap = cache.GetBitmap(kModule, kShellIconId);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->At(0, 0), 0x80800000u);
  EXPECT_EQ(bitmap->At(1, 0), 0xFF00FF00u);
  EXPECT_EQ(bitmap->At(5, 5), 0u);
}

TEST_F(IconBitmapCacheTest, AnIconWithOnlyAMaskGetsAlphaFromIt) {
  AddIconResource(kModule, kShellIconId, {16}, [](int size) {
    return MakeIcon(
        size, [](int x, int) -> std::uint32_t { return x < 8 ? 0x00000000u : 0x00336699u; },
        [](int x, int) -> std::uint32_t { return x < 8 ? kMaskTransparent : 0u; }, true);
  });
  CIconBitmapCache cache(kModule);
  HBITMAP bitmap = cache.GetBitmap(kModule, kShellIconId);
  ASSERT_NE(bitmap, nullptr);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(bitmap->At(3, y), 0u);
    EXPECT_EQ(bitmap->At(12, y), 0xFF336699u);
  }
}

TEST_F(IconBitmapCacheTest, OneBitmapPerIdUntilCleared) {
  RegisterShellIcon(kModule);
  CIconBitmapCache cache(kModule);
  HBITMAP first = cache.GetBitmap(kModule, kShellIconId);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache.GetBitmap(kModule, kShellIconId), first);
  EXPECT_EQ(cache.Size(), 1u);
  BITMAP info;
  EXPECT_EQ(GetObjectW(first, sizeof info, &info), static_cast<int>(sizeof info));
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(GetObjectW(first, sizeof info, &info), 0);  // deleted

  // A missing icon gives no bitmap and is not remembered: once it exists, it is found.
  EXPECT_EQ(cache.GetBitmap(kModule, 999), nullptr);
  EXPECT_EQ(cache.Size(), 0u);
  AddIconResource(kModule, 999, {16}, [](int size) {
    return MakeIcon(size, [](int, int) { return 0xFF000000u; }, [](int, int) { return 0u; }, false);
  });
  EXPECT_NE(cache.GetBitmap(kModule, 999), nullptr);
  RemoveIconResource(kModule, 999);
}

TEST_F(IconBitmapCacheTest, TheExtensionIconAtALargerSmallIconSize) {
  RegisterShellIcon(kModule);
  ShellSetSmallIconSize(24);
  CIconBitmapCache cache(kModule);
  HBITMAP bitmap = cache.GetBitmap(kModule, kShellIconId);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width, 24);
  EXPECT_EQ(bitmap->height, 24);
  // Pre-multiplied: no colour channel exceeds the alpha; corners are see-through, the page
  // in the middle is opaque.
  for (std::uint32_t p : bitmap->pixels) {
    const std::uint32_t a = p >> 24;
    EXPECT_LE((p >> 16) & 0xFF, a);
    EXPECT_LE((p >> 8) & 0xFF, a);
    EXPECT_LE(p & 0xFF, a);
  }
  EXPECT_EQ(bitmap->At(0, 0), 0u);
  EXPECT_EQ(bitmap->At(12, 20) >> 24, 0xFFu);
}

TEST_F(IconBitmapCacheTest, NoIconNoBitmap) {
  EXPECT_EQ(IconToBitmap(nullptr, 16, 16), nullptr);
  EXPECT_EQ(LoadSmallIcon(kModule, MAKEINTRESOURCEW(kShellIconId), 0, 0), nullptr);
}

}  // namespace
