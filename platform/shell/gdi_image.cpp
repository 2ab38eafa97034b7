/*
 * Keeps bitmaps and icons in memory: a bitmap is a row-major array of 0xAARRGGBB pixels tracked in
 * a live set, and an icon holds colour pixels and an optional mask. Icon resources are painters
 * registered under (module, id) with their sizes; loading picks a size, has the painter draw an
 * icon, then resizes it (LoadIconWithScaleDown by area averaging, LoadImageW by nearest sample)
 * and destroys the painted one. DrawIconEx blends an icon into a bitmap. One mutex guards the live
 * set and the resource map.
 */
#include "platform/shell/gdi_image.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <utility>

struct HICON__ {
  LONG width = 0;
  LONG height = 0;
  std::vector<std::uint32_t> color;
  // A nonzero mask entry marks that pixel transparent, as ScaleDown and DrawIconEx read it.
  std::vector<std::uint32_t> mask;  // empty when the icon has none
};

namespace {

std::mutex& ObjectsLock() {
  static std::mutex lock;
  return lock;
}

// DeleteObject and GetObjectW act only on handles in this set, so unknown or already deleted
// handles give FALSE or 0.
std::set<const void*>& LiveBitmaps() {
  static std::set<const void*> live;
  return live;
}

struct IconResource {
  std::vector<int> sizes;
  IconPainter painter;
};

std::map<std::pair<HINSTANCE, UINT>, IconResource>& IconResources() {
  static std::map<std::pair<HINSTANCE, UINT>, IconResource> resources;
  return resources;
}

// The size ShellGetSystemMetrics reports for small icons; ShellSetSmallIconSize changes it.
int g_smallIconSize = 16;

std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }

std::uint32_t Channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }

std::uint32_t Pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// c * a / 255 rounded: Scale(255, 128) = (32640 + 127) / 255 = 128.
std::uint32_t Scale(std::uint32_t c, std::uint32_t a) { return (c * a + 127) / 255; }

// Example: 0x80FF0000 has a = 128 and red 255, giving 0x80800000.
std::uint32_t Premultiply(std::uint32_t p) {
  const std::uint32_t a = Alpha(p);
  return Pack(a, Scale(Channel(p, 16), a), Scale(Channel(p, 8), a), Scale(Channel(p, 0), a));
}

bool HasAlpha(const std::vector<std::uint32_t>& pixels) {
  return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return Alpha(p) != 0; });
}

// Source index for a destination coordinate when stretching src to dst by nearest sample.
LONG Nearest(LONG d, LONG dst, LONG src) {
  // floor(d * src / dst), capped at src - 1; the 64-bit product cannot overflow. With dst 4 and
  // src 2, d = 0 and 1 map to 0, and d = 2 and 3 map to 1.
  return std::min<LONG>(src - 1, static_cast<LONG>((static_cast<long long>(d) * src) / dst));
}

HICON NewIcon(LONG width, LONG height, std::vector<std::uint32_t> color,
              std::vector<std::uint32_t> mask) {
  auto* icon = new (std::nothrow) HICON__;
  if (!icon) return nullptr;
  icon->width = width;
  icon->height = height;
  icon->color = std::move(color);
  icon->mask = std::move(mask);
  return icon;
}

// Stretches an icon to the size by nearest samples.
HICON Stretch(const HICON__& icon, int width, int height) {
  std::vector<std::uint32_t> color(static_cast<size_t>(width) * height);
  std::vector<std::uint32_t> mask;
  // The mask, when present, is sampled at the same source index as the colour.
  if (!icon.mask.empty()) mask.resize(color.size());
  for (int y = 0; y < height; ++y) {
    const LONG sy = Nearest(y, height, icon.height);
    for (int x = 0; x < width; ++x) {
      const size_t s = static_cast<size_t>(sy) * icon.width + Nearest(x, width, icon.width);
      color[static_cast<size_t>(y) * width + x] = icon.color[s];
      if (!mask.empty()) mask[static_cast<size_t>(y) * width + x] = icon.mask[s];
    }
  }
  return NewIcon(width, height, std::move(color), std::move(mask));
}

// Scales an icon down by averaging the area each target pixel covers (in pre-multiplied
// colours, so transparent pixels do not darken the edges).
HICON ScaleDown(const HICON__& icon, int width, int height) {
  // Same size: a plain copy that keeps the mask.
  if (icon.width == width && icon.height == height) {
    return NewIcon(width, height, icon.color, icon.mask);
  }
  std::vector<std::uint32_t> color(static_cast<size_t>(width) * height);
  // When no pixel has alpha, transparency comes from the mask: masked pixels count as fully
  // transparent and the rest as opaque.
  const bool alpha = HasAlpha(icon.color);
  // Target pixel x covers source [x * fx, (x + 1) * fx). Going from 32 to 24, fx is about 1.333,
  // so x = 1 takes sources 1 and 2 with weight about 0.667 each.
  const double fx = static_cast<double>(icon.width) / width;
  const double fy = static_cast<double>(icon.height) / height;
  for (int y = 0; y < height; ++y) {
    const double y0 = y * fy, y1 = (y + 1) * fy;
    for (int x = 0; x < width; ++x) {
      const double x0 = x * fx, x1 = (x + 1) * fx;
      double sum[4] = {0, 0, 0, 0};
      double area = 0;
      // Bounded by the image size too, so rounding in y1 cannot reach past the last row; the same
      // holds for columns below.
      for (LONG sy = static_cast<LONG>(y0); sy < std::min<double>(y1, icon.height); ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (LONG sx = static_cast<LONG>(x0); sx < std::min<double>(x1, icon.width); ++sx) {
          const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          const size_t s = static_cast<size_t>(sy) * icon.width + sx;
          std::uint32_t p = icon.color[s];
          if (!alpha) p = !icon.mask.empty() && icon.mask[s] != 0 ? 0u : (p | 0xFF000000u);
          p = Premultiply(p);
          // c = 0 sums alpha (shift 24), then red, green and blue.
          for (int c = 0; c < 4; ++c) sum[c] += w * Channel(p, 24 - 8 * c);
          area += w;
        }
      }
      // The averaged alpha; dividing each averaged colour by it undoes the premultiplication.
      const double a = area > 0 ? sum[0] / area : 0;
      auto unpremultiply = [&](double v) -> std::uint32_t {
        // A fully transparent result gets zero colour, which also avoids dividing by zero.
        if (a <= 0) return 0;
        return static_cast<std::uint32_t>(std::clamp(std::lround(v / area * 255.0 / a), 0L, 255L));
      };
      color[static_cast<size_t>(y) * width + x] =
          Pack(static_cast<std::uint32_t>(std::lround(a)), unpremultiply(sum[1]),
               unpremultiply(sum[2]), unpremultiply(sum[3]));
    }
  }
  // The result has no mask; its alpha carries the transparency.
  return NewIcon(width, height, std::move(color), {});
}

const IconResource* FindIconResource(HINSTANCE module, LPCWSTR name) {
  // Only integer ids are registered, so a string name is never found.
  if (!IS_INTRESOURCE(name)) return nullptr;
  const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  auto& resources = IconResources();
  auto it = resources.find({module, id});
  return it == resources.end() ? nullptr : &it->second;
}

}  // namespace

HBITMAP CreateARGBBitmap(LONG width, LONG height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* bitmap = new (std::nothrow) HBITMAP__;
  if (!bitmap) return nullptr;
  bitmap->width = width;
  bitmap->height = height;
  // New bitmaps are all zero, i.e. transparent black.
  bitmap->pixels.assign(static_cast<size_t>(width) * height, 0u);
  std::lock_guard<std::mutex> guard(ObjectsLock());
  LiveBitmaps().insert(bitmap);
  return bitmap;
}

BOOL DeleteObject(HGDIOBJ object) {
  {
    std::lock_guard<std::mutex> guard(ObjectsLock());
    // Erasing under the lock means only one caller can win and delete a handle; the delete itself
    // runs after the lock is released.
    if (!object || LiveBitmaps().erase(object) == 0) return FALSE;
  }
  delete static_cast<HBITMAP>(object);
  return TRUE;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  std::lock_guard<std::mutex> guard(ObjectsLock());
  if (!object || LiveBitmaps().count(object) == 0) return 0;
  // A null out asks for the size a full answer needs.
  if (!out) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  auto* bitmap = static_cast<HBITMAP>(object);
  BITMAP info;
  info.bmWidth = bitmap->width;
  info.bmHeight = bitmap->height;
  // Four bytes per pixel with no row padding.
  info.bmWidthBytes = bitmap->width * 4;
  info.bmBits = bitmap->pixels.data();
  *static_cast<BITMAP*>(out) = info;
  return sizeof(BITMAP);
}

HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info || !info->hbmColor || info->hbmColor->pixels.empty()) return nullptr;
  const HBITMAP color = info->hbmColor;
  std::vector<std::uint32_t> mask;
  if (info->hbmMask) {
    if (info->hbmMask->width != color->width || info->hbmMask->height != color->height) {
      return nullptr;
    }
    // Pixels are copied, so the caller keeps and still deletes both bitmaps.
    mask = info->hbmMask->pixels;
  }
  return NewIcon(color->width, color->height, color->pixels, std::move(mask));
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  if (!icon || !info) return FALSE;
  *info = ICONINFO{};
  // The caller owns the bitmaps created here and deletes them with DeleteObject; on failure none
  // is left behind.
  info->hbmColor = CreateARGBBitmap(icon->width, icon->height);
  if (!info->hbmColor) return FALSE;
  info->hbmColor->pixels = icon->color;
  if (!icon->mask.empty()) {
    info->hbmMask = CreateARGBBitmap(icon->width, icon->height);
    if (!info->hbmMask) {
      DeleteObject(info->hbmColor);
      info->hbmColor = nullptr;
      return FALSE;
    }
    info->hbmMask->pixels = icon->mask;
  }
  return TRUE;
}

BOOL DestroyIcon(HICON icon) {
  if (!icon) return FALSE;
  delete icon;
  return TRUE;
}

BOOL DrawIconEx(HBITMAP target, int x, int y, HICON icon, int width, int height, UINT,
                void*, UINT flags) {
  // A flags value with no DI_NORMAL bit draws nothing; a non-positive width or height means the
  // icon's own.
  if (!target || !icon || (flags & DI_NORMAL) == 0) return FALSE;
  if (width <= 0) width = icon->width;
  if (height <= 0) height = icon->height;
  const bool alpha = HasAlpha(icon->color);
  for (int dy = 0; dy < height; ++dy) {
    const int ty = y + dy;
    // Rows and columns outside the target are clipped.
    if (ty < 0 || ty >= target->height) continue;
    const LONG sy = Nearest(dy, height, icon->height);
    for (int dx = 0; dx < width; ++dx) {
      const int tx = x + dx;
      if (tx < 0 || tx >= target->width) continue;
      const size_t s = static_cast<size_t>(sy) * icon->width + Nearest(dx, width, icon->width);
      std::uint32_t& d = target->pixels[static_cast<size_t>(ty) * target->width + tx];
      // Premultiplied source-over: d becomes p + d * (255 - alpha of p) / 255 in every channel,
      // treating target pixels as premultiplied.
      if (alpha) {
        const std::uint32_t p = Premultiply(icon->color[s]);
        const std::uint32_t keep = 255 - Alpha(p);
        d = Pack(Alpha(p) + Scale(Alpha(d), keep), Channel(p, 16) + Scale(Channel(d, 16), keep),
                 Channel(p, 8) + Scale(Channel(d, 8), keep), Channel(p, 0) + Scale(Channel(d, 0), keep));
      } else {
        const bool transparent = !icon->mask.empty() && icon->mask[s] != 0;
        // Without alpha: where the mask is set the target pixel is kept and the colour XORed in;
        // elsewhere the colour replaces it, with alpha 0.
        d = (transparent ? d : 0u) ^ (icon->color[s] & 0x00FFFFFFu);
      }
    }
  }
  return TRUE;
}

void AddIconResource(HINSTANCE module, UINT id, std::vector<int> sizes, IconPainter painter) {
  // Sorted ascending, as both loaders' scans expect; an existing entry under the same key is
  // replaced.
  std::sort(sizes.begin(), sizes.end());
  std::lock_guard<std::mutex> guard(ObjectsLock());
  IconResources()[{module, id}] = IconResource{std::move(sizes), std::move(painter)};
}

void RemoveIconResource(HINSTANCE module, UINT id) {
  std::lock_guard<std::mutex> guard(ObjectsLock());
  IconResources().erase({module, id});
}

HRESULT LoadIconWithScaleDown(HINSTANCE module, LPCWSTR name, int width, int height, HICON* icon) {
  if (!icon) return E_POINTER;
  *icon = nullptr;
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  // Copied under the lock so the painter runs unlocked; a painter that creates bitmaps takes the
  // same non-recursive mutex.
  IconResource resource;
  {
    std::lock_guard<std::mutex> guard(ObjectsLock());
    const IconResource* found = FindIconResource(module, name);
    if (!found || found->sizes.empty()) return HRESULT_FROM_WIN32(1814);  // name not found
    resource = *found;
  }
  // The smallest registered size at least max(width, height), else the largest. Sizes {16, 32, 48}
  // with 24x20 pick 32, which is then averaged down to 24x20.
  const int wanted = std::max(width, height);
  int size = resource.sizes.back();
  for (int candidate : resource.sizes) {
    if (candidate >= wanted) {
      size = candidate;
      break;
    }
  }
  // The painted icon is destroyed after resizing; only the resized copy goes to the caller.
  HICON image = resource.painter(size);
  if (!image) return E_FAIL;
  *icon = ScaleDown(*image, width, height);
  DestroyIcon(image);
  return *icon ? S_OK : E_OUTOFMEMORY;
}

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT) {
  if (type != IMAGE_ICON) return nullptr;
  IconResource resource;
  {
    std::lock_guard<std::mutex> guard(ObjectsLock());
    const IconResource* found = FindIconResource(module, name);
    if (!found || found->sizes.empty()) return nullptr;
    resource = *found;
  }
  const int wanted = std::max(width, height);
  // The size closest to max(width, height); ties keep the smaller because the list is sorted and
  // the test is strict. Sizes {16, 32} with 24 both differ by 8, so 16 stays.
  int size = resource.sizes.front();
  for (int candidate : resource.sizes) {
    if (std::abs(candidate - wanted) < std::abs(size - wanted)) size = candidate;
  }
  HICON image = resource.painter(size);
  if (!image) return nullptr;
  // A non-positive width or height takes the painted icon's own, so no stretch happens in that
  // direction.
  if (width <= 0) width = image->width;
  if (height <= 0) height = image->height;
  HICON result = Stretch(*image, width, height);
  DestroyIcon(image);
  return result;
}

int ShellGetSystemMetrics(int index) {
  return index == SM_CXSMICON || index == SM_CYSMICON ? g_smallIconSize : 0;
}

void ShellSetSmallIconSize(int size) {
  // Non-positive sizes are ignored.
  if (size > 0) g_smallIconSize = size;
}
