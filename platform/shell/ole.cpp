/*
 * Offers one built-in class, the file-open dialog, created in-process by CreateFileOpenDialog; the
 * initialisation calls succeed without doing anything.
 */
#include "platform/shell/ole.h"

#include "platform/shell/file_dialog.h"

HRESULT OleInitialize(LPVOID) { return S_OK; }

void OleUninitialize() {}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  if (IsEqualCLSID(clsid, CLSID_FileOpenDialog)) {
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateFileOpenDialog(riid, object);
  }
  return REGDB_E_CLASSNOTREG;
}
