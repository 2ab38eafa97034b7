// Bitmaps and icons as small ARGB structures. A bitmap is a 32-bit image of 0xAARRGGBB
// words, rows top-down. An icon is a colour image plus a mask (a bitmap whose words are
// non-zero where the icon is transparent). Icon resources are registered per module and
// loaded by integer id at the size asked for. The structures are plain, so a host can read a
// bitmap that a handler made.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/shell/com_base.h"

struct HBITMAP__ {
  LONG width = 0;
  LONG height = 0;
  std::vector<std::uint32_t> pixels;  // width * height words, row by row from the top

  std::uint32_t At(LONG x, LONG y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

using HGDIOBJ = void*;

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 32;
  void* bmBits = nullptr;
};

// A bitmap of the size with every word 0 (transparent black); null for an empty size.
HBITMAP CreateARGBBitmap(LONG width, LONG height);
// Deletes a bitmap made in this module; FALSE for anything else.
BOOL DeleteObject(HGDIOBJ object);
// Fills a BITMAP for a live bitmap of this module and returns its size; 0 otherwise.
int GetObjectW(HGDIOBJ object, int size, void* out);

struct ICONINFO {
  BOOL fIcon = TRUE;
  DWORD xHotspot = 0;
  DWORD yHotspot = 0;
  HBITMAP hbmMask = nullptr;
  HBITMAP hbmColor = nullptr;
};

inline constexpr std::uint32_t kMaskTransparent = 0x00FFFFFFu;

// An icon from copies of a colour bitmap and an optional mask of the same size (without a
// mask every word of the colour bitmap is drawn as it is).
HICON CreateIconIndirect(const ICONINFO* info);
// Copies of the icon's bitmaps, which the caller deletes; the mask is null when it has none.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DestroyIcon(HICON icon);

inline constexpr UINT DI_NORMAL = 0x0003;
// Draws the icon scaled to width x height at (x, y) into a bitmap: an icon whose colour
// words carry alpha is blended over the bitmap with pre-multiplied colours; any other icon
// clears what its mask leaves opaque and combines its colour with exclusive-or, which leaves
// the alpha bytes as they were.
BOOL DrawIconEx(HBITMAP target, int x, int y, HICON icon, int width, int height, UINT step,
                void* brush, UINT flags);

// Icon resources, registered by the module that holds them: the sizes the group provides and
// a painter that produces the image of one of those sizes.
using IconPainter = std::function<HICON(int size)>;
void AddIconResource(HINSTANCE module, UINT id, std::vector<int> sizes, IconPainter painter);
void RemoveIconResource(HINSTANCE module, UINT id);

// The image of the group that is the smallest at least as large as asked (else the largest),
// scaled down to exactly that size by averaging.
HRESULT LoadIconWithScaleDown(HINSTANCE module, LPCWSTR name, int width, int height, HICON* icon);

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
// The image of the group closest in size, stretched to the size asked (IMAGE_ICON only).
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT flags);

// The shell layer's system metrics: the small-icon size (SM_CXSMICON, SM_CYSMICON), 16 unless
// the host says otherwise; 0 for any other index.
int ShellGetSystemMetrics(int index);
void ShellSetSmallIconSize(int size);
