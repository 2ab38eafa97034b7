// Drop-target registrations of windows, the file list's release after a drop, and the data
// object of a drag that carries no files.
#include <gtest/gtest.h>

#include "platform/shell/drop_target.h"
#include "platform/win32/window.h"
#include "tests/support/counting_drop_target.h"

namespace {

TEST(DropTarget, OneRegistrationPerWindowHoldingAReference) {
  WindowCreateInfo info;
  info.className = L"DropTargetTest";
  const HWND hwnd = CreateWindowW(info);
  ASSERT_TRUE(hwnd);
  qxtest::CountingDropTarget target, other;
  EXPECT_EQ(DRAGDROP_E_INVALIDHWND, RegisterDragDrop(reinterpret_cast<HWND>(0x7777), &target));
  EXPECT_EQ(S_OK, RegisterDragDrop(hwnd, &target));
  EXPECT_EQ(2u, target.refs);
  EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(hwnd, &other));
  EXPECT_EQ(1u, other.refs);
  IDropTarget* found = GetRegisteredDropTarget(hwnd);
  EXPECT_EQ(&target, found);
  found->Release();
  EXPECT_EQ(S_OK, RevokeDragDrop(hwnd));
  EXPECT_EQ(1u, target.refs);
  EXPECT_EQ(DRAGDROP_E_NOTREGISTERED, RevokeDragDrop(hwnd));
  EXPECT_EQ(nullptr, GetRegisteredDropTarget(hwnd));
  DestroyWindow(hwnd);
}

TEST(DropTarget, LockedFileListIsFreedByDragFinish) {
  IDataObject* data = nullptr;
  ASSERT_EQ(S_OK, CreateFileDropDataObject({L"/tmp/a b/文件.pdf"}, &data));
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium;
  ASSERT_EQ(S_OK, data->GetData(&format, &medium));
  auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
  EXPECT_EQ(L"/tmp/a b/文件.pdf", DragQueryFilePath(drop, 0));
  GlobalUnlock(medium.hGlobal);
  DragFinish(drop);  // the block goes; the sanitizer builds catch a leak or a double free
  data->Release();

  IDataObject* empty = nullptr;
  ASSERT_EQ(S_OK, CreateEmptyDataObject(&empty));
  EXPECT_EQ(DV_E_FORMATETC, empty->QueryGetData(&format));
  EXPECT_EQ(DV_E_FORMATETC, empty->GetData(&format, &medium));
  empty->Release();
}

}  // namespace
