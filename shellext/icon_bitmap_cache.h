// Menu pictures: the extension's icon turned into a 32-bit bitmap with pre-multiplied alpha
// at the small-icon size, made once per owner and kept until the owner goes. Constructing a
// cache also records the module's own path, which the launcher and the icon location need.
#pragma once

#include <map>
#include <string>

#include "platform/shell/gdi_image.h"

// The extension's only icon group.
inline constexpr UINT kShellIconId = 201;

// The module path recorded by the latest cache construction; empty before the first.
std::wstring GetExtensionModulePath();

class CIconBitmapCache {
 public:
  explicit CIconBitmapCache(HINSTANCE instance);
  ~CIconBitmapCache();
  CIconBitmapCache(const CIconBitmapCache&) = delete;
  CIconBitmapCache& operator=(const CIconBitmapCache&) = delete;

  // Sets the cache up (again) for a module: stores the instance and records its path.
  void SetInstance(HINSTANCE instance);
  HINSTANCE GetInstance() const { return instance_; }

  // The cached bitmap of the icon id, made on a miss; null (and nothing cached) when the
  // icon is missing or cannot be converted. The caller must not delete it.
  HBITMAP GetBitmap(HINSTANCE instance, UINT id);
  // Deletes every cached bitmap.
  void Clear();
  size_t Size() const { return bitmaps_.size(); }

 private:
  std::map<UINT, HBITMAP> bitmaps_;
  HINSTANCE instance_ = nullptr;
};

// Loads an icon of the group at the size (0 means the small-icon size), scaled down from a
// larger image when needed.
HICON LoadSmallIcon(HINSTANCE instance, LPCWSTR name, int width, int height);
// A 32-bit bitmap of the icon with pre-multiplied alpha; null for a null icon.
HBITMAP IconToBitmap(HICON icon, int width, int height);
// Gives the drawn pixels an alpha channel from the icon's mask when the drawing brought none.
HRESULT ConvertBufferToPARGB32(HBITMAP buffer, HICON icon, SIZE size);

// The instance handle of the module this code is built into.
HINSTANCE GetExtensionInstance();
