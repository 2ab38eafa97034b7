/*
 * Implements global memory blocks, the CF_HDROP file list and a data object that offers one.
 * GlobalAlloc puts a GlobalHeader (size, lock count) in front of the bytes and hands out the
 * header's address as the handle, and GlobalLock returns the bytes just past it.
 * CreateFileListMemory lays out a DROPFILES header and the paths in such a block, and
 * CFileDropDataObject::GetData builds a new one on each call. The Drag* readers take the locked
 * data pointer, step back one GlobalHeader to learn the block size, and never read past it.
 */
#include "platform/shell/data_object.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/shell/com_object.h"

namespace {

// Returned by QueryGetData for any aspect other than DVASPECT_CONTENT.
constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006Bu);

// The alignment makes sizeof(GlobalHeader) a multiple of 16, so the data after it keeps the
// alignment of the malloc'd block.
struct alignas(16) GlobalHeader {
  SIZE_T size = 0;
  // Raised by GlobalLock and lowered by GlobalUnlock; only GlobalUnlock's return value depends on
  // it.
  LONG locks = 0;
};

// A handle is the header's own address, which is also the pointer malloc returned.
GlobalHeader* HeaderOf(HGLOBAL memory) { return reinterpret_cast<GlobalHeader*>(memory); }

unsigned char* DataOf(GlobalHeader* header) { return reinterpret_cast<unsigned char*>(header + 1); }

class CFileDropDataObject final : public IDataObject, public CComObjectRoot {
 public:
  QX_COM_IUNKNOWN

  void Init(std::vector<std::wstring> paths, bool hasFiles) {
    paths_ = std::move(paths);
    hasFiles_ = hasFiles;
  }

  // Each successful call allocates a fresh block; pUnkForRelease stays null, so the caller's
  // ReleaseStgMedium frees it.
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    // The medium is emptied first, so every failure leaves it empty.
    if (const HRESULT hr = QueryGetData(format); hr != S_OK) return hr;
    HGLOBAL memory = CreateFileListMemory(paths_);
    if (!memory) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    return S_OK;
  }

  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    // With hasFiles_ false even CF_HDROP is refused, so the empty object offers no format at all.
    if (!hasFiles_ || format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // tymed is a bit mask of the media the caller accepts; HGLOBAL must be among them.
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return S_OK;
  }

 protected:
  void* GetInterface(REFIID riid) override {
    return IsEqualIID(riid, IID_IDataObject) ? static_cast<IDataObject*>(this) : nullptr;
  }

 private:
  std::vector<std::wstring> paths_;
  bool hasFiles_ = true;
};

// *object is cleared first so it is null on failure; on success the reference from
// CreateComInstance passes to the caller.
HRESULT MakeDataObject(const std::vector<std::wstring>& paths, bool hasFiles, IDataObject** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IDataObject* created = nullptr;
  const HRESULT hr = CreateComInstance<CFileDropDataObject>(nullptr, IID_IDataObject,
                                                           reinterpret_cast<void**>(&created));
  if (FAILED(hr)) return hr;
  // The cast is valid because GetInterface answers IID_IDataObject with
  // static_cast<IDataObject*>(this).
  static_cast<CFileDropDataObject*>(created)->Init(paths, hasFiles);
  *object = created;
  return S_OK;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  // One allocation holds the header and the data, so GlobalFree can free the handle directly.
  void* block = std::malloc(sizeof(GlobalHeader) + bytes);
  if (!block) return nullptr;
  auto* header = new (block) GlobalHeader;
  header->size = bytes;
  // Only GMEM_ZEROINIT is acted on; the block never moves, whatever the flags.
  if (flags & GMEM_ZEROINIT) std::memset(DataOf(header), 0, bytes);
  return reinterpret_cast<HGLOBAL>(header);
}

void* GlobalLock(HGLOBAL memory) {
  if (!memory) return nullptr;
  GlobalHeader* header = HeaderOf(memory);
  ++header->locks;
  return DataOf(header);
}

BOOL GlobalUnlock(HGLOBAL memory) {
  if (!memory) return FALSE;
  GlobalHeader* header = HeaderOf(memory);
  if (header->locks > 0) --header->locks;
  // TRUE while locks remain: two GlobalLock calls then one GlobalUnlock returns TRUE, and a second
  // returns FALSE.
  return header->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) { return memory ? HeaderOf(memory)->size : 0; }

HGLOBAL GlobalFree(HGLOBAL memory) {
  std::free(memory);
  return nullptr;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  // When an owner object is set, releasing it is what frees the data; the block is not freed here.
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
    GlobalFree(medium->hGlobal);
  }
  *medium = STGMEDIUM{};
}

// Example: paths {L"a", L"bc"} give chars = 1 + 2 + 3 = 6, so bytes = sizeof(DROPFILES) + 12, and
// the text is "a\0bc\0\0".
HGLOBAL CreateFileListMemory(const std::vector<std::wstring>& paths, POINT dropPoint) {
  SIZE_T chars = 1;  // the final empty string
  for (const auto& path : paths) chars += path.size() + 1;
  const SIZE_T bytes = sizeof(DROPFILES) + chars * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  if (!memory) return nullptr;
  auto* data = static_cast<unsigned char*>(GlobalLock(memory));
  DROPFILES header;
  // The paths start right after the header.
  header.pFiles = sizeof(DROPFILES);
  header.pt = dropPoint;
  header.fWide = TRUE;
  std::memcpy(data, &header, sizeof header);
  auto* text = reinterpret_cast<wchar_t*>(data + sizeof(DROPFILES));
  for (const auto& path : paths) {
    std::wmemcpy(text, path.c_str(), path.size() + 1);
    text += path.size() + 1;
  }
  *text = L'\0';
  // The block is returned unlocked, with its lock count back at zero.
  GlobalUnlock(memory);
  return memory;
}

namespace {

// Walks the paths of a file list within the bounds of its block, calling visit(start, length)
// for each until it returns false. Returns the number of paths visited.
template <class Visit>
UINT WalkFileList(HDROP drop, Visit visit) {
  // drop must be the pointer GlobalLock returned, since the header is read from just before it.
  if (!drop) return 0;
  auto* data = reinterpret_cast<unsigned char*>(drop);
  const GlobalHeader* header = reinterpret_cast<GlobalHeader*>(data) - 1;
  if (header->size < sizeof(DROPFILES)) return 0;
  DROPFILES files;
  std::memcpy(&files, data, sizeof files);
  // Narrow lists, offsets outside the block and odd offsets that would misalign the wide text all
  // count as an empty list.
  if (!files.fWide || files.pFiles < sizeof(DROPFILES) || files.pFiles > header->size ||
      files.pFiles % sizeof(wchar_t) != 0) {
    return 0;
  }
  const auto* text = reinterpret_cast<const wchar_t*>(data + files.pFiles);
  // The number of whole wide characters between the first path and the block's end.
  const SIZE_T count = (header->size - files.pFiles) / sizeof(wchar_t);
  SIZE_T pos = 0;
  UINT visited = 0;
  // An empty string (two NULs in a row) ends the list. Example "a\0bc\0\0" with count 6: visits
  // "a" (0..1) and "bc" (2..4), then stops at position 5 and returns 2.
  while (pos < count && text[pos] != L'\0') {
    SIZE_T end = pos;
    while (end < count && text[end] != L'\0') ++end;
    if (end == count) break;  // an unterminated path is not a path
    // Counted before visit runs, so the path at which visit stops the walk is included.
    ++visited;
    if (!visit(text + pos, end - pos)) break;
    pos = end + 1;
  }
  return visited;
}

// The index-th path, if there is one.
bool FindFilePath(HDROP drop, UINT index, const wchar_t** start, size_t* length) {
  UINT at = 0;
  bool found = false;
  WalkFileList(drop, [&](const wchar_t* p, size_t n) {
    // Returning false at the wanted index ends the walk early.
    if (at++ != index) return true;
    *start = p;
    *length = n;
    found = true;
    return false;
  });
  return found;
}

}  // namespace

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  // The count comes from visiting every path without stopping.
  if (index == 0xFFFFFFFFu) return WalkFileList(drop, [](const wchar_t*, size_t) { return true; });
  const wchar_t* path = nullptr;
  size_t length = 0;
  if (!FindFilePath(drop, index, &path, &length)) return 0;
  if (!buffer) return static_cast<UINT>(length);
  // With size 0 not even a terminator fits.
  if (size == 0) return 0;
  // Truncates: "abcd" with size 3 copies "ab" and a NUL and returns 2.
  const size_t copied = std::min<size_t>(length, size - 1);
  std::wmemcpy(buffer, path, copied);
  buffer[copied] = L'\0';
  return static_cast<UINT>(copied);
}

std::wstring DragQueryFilePath(HDROP drop, UINT index) {
  const wchar_t* path = nullptr;
  size_t length = 0;
  // A list never holds an empty path, so an empty result always means no such index.
  return FindFilePath(drop, index, &path, &length) ? std::wstring(path, length) : std::wstring();
}

std::vector<std::wstring> DragQueryFilePaths(HDROP drop) {
  std::vector<std::wstring> paths;
  WalkFileList(drop, [&](const wchar_t* p, size_t n) {
    paths.emplace_back(p, n);
    return true;
  });
  return paths;
}

void DragFinish(HDROP drop) {
  // Steps back from the data pointer to the header, which is the address malloc returned.
  if (drop) GlobalFree(reinterpret_cast<HGLOBAL>(reinterpret_cast<GlobalHeader*>(drop) - 1));
}

HRESULT CreateFileDropDataObject(const std::vector<std::wstring>& paths, IDataObject** object) {
  return MakeDataObject(paths, true, object);
}

// hasFiles false makes QueryGetData refuse every format, so GetData never succeeds.
HRESULT CreateEmptyDataObject(IDataObject** object) { return MakeDataObject({}, false, object); }
