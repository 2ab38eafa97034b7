// A drop target that only counts its references (the count starts at the owner's one), for
// tests of drop-target registrations.
#pragma once

#include "platform/shell/drop_target.h"

namespace qxtest {

class CountingDropTarget : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
  HRESULT DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
  ULONG refs = 1;
};

}  // namespace qxtest
