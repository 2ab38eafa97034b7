// Data objects with a file list (CF_HDROP), as a file manager hands a selection to a
// context-menu handler and as a drop hands files to a window. The file list lives in a
// global memory block: a DROPFILES header followed by the paths as NUL-terminated wide
// strings and a final empty string. Paths are whole: nothing is cut to a fixed buffer.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/com_base.h"

// Global memory: a movable block that is locked to reach its bytes.
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success

using CLIPFORMAT = WORD;
inline constexpr CLIPFORMAT CF_HDROP = 15;

using DVASPECT = DWORD;
inline constexpr DVASPECT DVASPECT_CONTENT = 1;

using TYMED = DWORD;
inline constexpr TYMED TYMED_NULL = 0;
inline constexpr TYMED TYMED_HGLOBAL = 1;

struct DVTARGETDEVICE;

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  DVTARGETDEVICE* ptd = nullptr;
  DWORD dwAspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD tymed = TYMED_NULL;
};

struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  HGLOBAL hGlobal = nullptr;
  IUnknown* pUnkForRelease = nullptr;
};

// Frees what the medium holds (or releases the object that owns it) and empties it.
void ReleaseStgMedium(STGMEDIUM* medium);

inline constexpr IID IID_IDataObject{0x0000010e, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IDataObject : IUnknown {
  // A copy of the data in the asked format, owned by the caller (ReleaseStgMedium).
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  // S_OK when GetData would succeed for the format.
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;

 protected:
  ~IDataObject() = default;
};

// The file list: a locked global block that holds a DROPFILES header.
struct HDROP__;
using HDROP = HDROP__*;

struct DROPFILES {
  DWORD pFiles = 0;  // offset of the first path from the start of the header
  POINT pt;          // drop point
  BOOL fNC = FALSE;  // the point lies in the non-client area
  BOOL fWide = TRUE; // paths are wide strings
};

// With index 0xFFFFFFFF: the number of files. With a null buffer: the length of the
// index-th path without its terminator. Otherwise copies at most size - 1 characters and a
// terminator and returns the number copied (0 for an index past the end).
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
// The whole index-th path, or empty.
std::wstring DragQueryFilePath(HDROP drop, UINT index);
// Every path of the list, whole, in order.
std::vector<std::wstring> DragQueryFilePaths(HDROP drop);

// Frees a file list obtained by locking a CF_HDROP medium (the drop handle that a drop target
// reads with DragQueryFileW); the medium is not released again afterwards.
void DragFinish(HDROP drop);

// A global block with a file list of the given paths.
HGLOBAL CreateFileListMemory(const std::vector<std::wstring>& paths, POINT dropPoint = {});
// A data object that offers nothing (what a drag of something other than files carries).
HRESULT CreateEmptyDataObject(IDataObject** object);
// A data object that offers the paths as CF_HDROP in global memory.
HRESULT CreateFileDropDataObject(const std::vector<std::wstring>& paths, IDataObject** object);
