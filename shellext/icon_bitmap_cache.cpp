/*
 * Finds the extension's module instance and file path, and turns the module's small icons into
 * 32-bit bitmaps for menu entries. A cache stores one bitmap per resource id and owns it until
 * Clear or its destructor. Each bitmap is drawn from the icon onto an erased bitmap; when the
 * drawing has no alpha, the icon mask sets it.
 */
#include "shellext/icon_bitmap_cache.h"

#include "platform/shell/com_module.h"
#include "platform/shell/module_file.h"

namespace {

// One per module; written whenever a cache is set up, always with the same value.
std::wstring g_modulePath;

}  // namespace

std::wstring GetExtensionModulePath() { return g_modulePath; }

HINSTANCE GetExtensionInstance() {
  if (const CComDllModule* module = CComDllModule::Current()) return module->GetModuleInstance();
  // With no module object, the instance is found from the address of this function's own code.
  return GetModuleHandleFromAddress(reinterpret_cast<const void*>(&GetExtensionInstance));
}

CIconBitmapCache::CIconBitmapCache(HINSTANCE instance) { SetInstance(instance); }

CIconBitmapCache::~CIconBitmapCache() { Clear(); }

void CIconBitmapCache::SetInstance(HINSTANCE instance) {
  instance_ = instance;
  const std::wstring path = GetModuleFilePath(instance);
  // An empty path leaves the earlier recorded path unchanged.
  if (!path.empty()) g_modulePath = path;
}

HBITMAP CIconBitmapCache::GetBitmap(HINSTANCE instance, UINT id) {
  // The cache is keyed by id alone, so a later call with another instance and the same id returns
  // the first bitmap.
  if (auto it = bitmaps_.find(id); it != bitmaps_.end()) return it->second;
  const int width = ShellGetSystemMetrics(SM_CXSMICON);
  const int height = ShellGetSystemMetrics(SM_CYSMICON);
  HICON icon = LoadSmallIcon(instance, MAKEINTRESOURCEW(id), width, height);
  HBITMAP bitmap = IconToBitmap(icon, width, height);
  // A failed conversion is not cached, so the next call tries again; the icon is destroyed either
  // way, while the bitmap stays owned by the cache.
  if (bitmap) bitmaps_[id] = bitmap;
  if (icon) DestroyIcon(icon);
  return bitmap;
}

void CIconBitmapCache::Clear() {
  // Bitmaps handed out earlier are no longer valid after this.
  for (auto& [id, bitmap] : bitmaps_) DeleteObject(bitmap);
  bitmaps_.clear();
}

HICON LoadSmallIcon(HINSTANCE instance, LPCWSTR name, int width, int height) {
  if (width == 0) width = ShellGetSystemMetrics(SM_CXSMICON);
  if (height == 0) height = ShellGetSystemMetrics(SM_CYSMICON);
  HICON icon = nullptr;
  if (SUCCEEDED(LoadIconWithScaleDown(instance, name, width, height, &icon)) && icon) return icon;
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
}

HBITMAP IconToBitmap(HICON icon, int width, int height) {
  if (!icon) return nullptr;
  // The bitmap starts erased (transparent black), so an icon with alpha ends up with
  // pre-multiplied colours when it is blended onto it.
  HBITMAP bitmap = CreateARGBBitmap(width, height);
  if (!bitmap) return nullptr;
  // When drawing fails, the erased bitmap is still returned.
  if (DrawIconEx(bitmap, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL)) {
    ConvertBufferToPARGB32(bitmap, icon, SIZE{width, height});
  }
  return bitmap;
}

HRESULT ConvertBufferToPARGB32(HBITMAP buffer, HICON icon, SIZE size) {
  if (!buffer || size.cx > buffer->width || size.cy > buffer->height) return E_INVALIDARG;
  const LONG rowWidth = buffer->width;
  // Any alpha in the drawing means the icon brought its own: leave it as it is.
  for (LONG y = 0; y < size.cy; ++y) {
    for (LONG x = 0; x < size.cx; ++x) {
      // A value above 0x00FFFFFF has a nonzero alpha byte.
      if (buffer->pixels[static_cast<size_t>(y) * rowWidth + x] > 0x00FFFFFFu) return S_OK;
    }
  }
  ICONINFO info;
  if (!GetIconInfo(icon, &info)) return S_OK;
  HRESULT hr = S_OK;
  if (info.hbmMask) {
    const HBITMAP mask = info.hbmMask;
    if (mask->width < size.cx || mask->height < size.cy) {
      hr = E_UNEXPECTED;
    } else {
      for (LONG y = 0; y < size.cy; ++y) {
        for (LONG x = 0; x < size.cx; ++x) {
          std::uint32_t& pixel = buffer->pixels[static_cast<size_t>(y) * rowWidth + x];
          // A set mask bit makes the pixel fully transparent (0); otherwise the pixel becomes
          // opaque, so 0x00336699 turns into 0xFF336699.
          pixel = mask->At(x, y) != 0 ? 0u : (pixel | 0xFF000000u);
        }
      }
    }
  }
  // Both bitmaps that GetIconInfo created are deleted on every path after it succeeds, including
  // when the mask is too small.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return hr;
}
