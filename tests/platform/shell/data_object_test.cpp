// File lists in data objects, read the way handlers and drop targets read them.
#include <gtest/gtest.h>

#include "platform/shell/data_object.h"

namespace {

TEST(DataObject, FileListReadWholeOrIntoABuffer) {
  // A path of 410 characters, well past MAX_PATH, with non-ASCII text in it.
  const std::wstring longPath = L"/" + std::wstring(400, L'深') + L"/文件 名.jpg";
  const std::vector<std::wstring> paths = {L"/a/b c.pdf", longPath, L"/x"};
  IDataObject* data = nullptr;
  ASSERT_EQ(CreateFileDropDataObject(paths, &data), S_OK);

  FORMATETC format;
  format.cfFormat = CF_HDROP;
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  ASSERT_EQ(data->GetData(&format, &medium), S_OK);
  ASSERT_EQ(medium.tymed, TYMED_HGLOBAL);
  auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
  ASSERT_NE(drop, nullptr);

  // Index 0xFFFFFFFF asks for the number of files. With a null buffer, an index asks for the
  // length of that entry without its terminator.
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 3u);
  EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), longPath.size());
  EXPECT_EQ(DragQueryFilePath(drop, 1), longPath);
  wchar_t small[6];
  // A 6-character buffer takes five characters and the terminator, and the return is the number
  // copied.
  EXPECT_EQ(DragQueryFileW(drop, 0, small, 6), 5u);
  EXPECT_STREQ(small, L"/a/b ");
  // An index past the last file returns 0 and copies nothing.
  EXPECT_EQ(DragQueryFileW(drop, 3, small, 6), 0u);
  EXPECT_EQ(DragQueryFilePath(drop, 2), L"/x");
  EXPECT_EQ(DragQueryFilePaths(drop), paths);

  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  EXPECT_EQ(medium.hGlobal, nullptr);

  FORMATETC text = format;
  // A format other than CF_HDROP and, below, a medium other than TYMED_HGLOBAL are each refused
  // with their own code.
  text.cfFormat = 1;
  EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
  FORMATETC stream = format;
  stream.tymed = 4;
  EXPECT_EQ(data->QueryGetData(&stream), DV_E_TYMED);
  EXPECT_EQ(data->QueryGetData(&format), S_OK);
  data->Release();

  // An empty list is a valid list of nothing.
  HGLOBAL empty = CreateFileListMemory({});
  EXPECT_EQ(DragQueryFileW(static_cast<HDROP>(GlobalLock(empty)), 0xFFFFFFFFu, nullptr, 0), 0u);
  GlobalUnlock(empty);
  GlobalFree(empty);
}

}  // namespace
