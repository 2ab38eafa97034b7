// The file-open dialog with scripted answers: what the presenter is asked, the paths handed
// back as shell items, cancelling, Close while shown, and the dialog without any presenter.
#include <gtest/gtest.h>

#include "platform/shell/file_dialog.h"
#include "platform/shell/ole.h"

namespace {

// EXPECT is used rather than ASSERT because gtest's ASSERT macros can only be used in functions
// returning void.
IFileOpenDialog* NewDialog() {
  IFileOpenDialog* dialog = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IFileOpenDialog,
                                   reinterpret_cast<void**>(&dialog)));
  return dialog;
}

// Reads the chosen paths back as file-system names. If hr is given it receives GetResults's code,
// and a failure gives an empty list.
std::vector<std::wstring> Results(IFileOpenDialog* dialog, HRESULT* hr = nullptr) {
  std::vector<std::wstring> paths;
  IShellItemArray* items = nullptr;
  const HRESULT got = dialog->GetResults(&items);
  if (hr) *hr = got;
  if (FAILED(got)) return paths;
  DWORD count = 0;
  items->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    IShellItem* item = nullptr;
    items->GetItemAt(i, &item);
    LPWSTR name = nullptr;
    EXPECT_EQ(S_OK, item->GetDisplayName(SIGDN_FILESYSPATH, &name));
    paths.emplace_back(name);
    CoTaskMemFree(name);
    item->Release();
  }
  items->Release();
  return paths;
}

TEST(FileDialog, PresenterGetsTheSettingsAndTheChoiceComesBackAsItems) {
  CScriptedFileDialog script;
  script.AnswerPaths({L"/home/u/my docs/a b 中文.pdf", L"/home/u/my docs/x.pdf"});
  IFileOpenDialog* dialog = NewDialog();
  FILEOPENDIALOGOPTIONS options = 0;
  ASSERT_EQ(S_OK, dialog->GetOptions(&options));
  // The defaults read above are kept and four flags are added; the presenter must receive exactly
  // this set.
  const FILEOPENDIALOGOPTIONS wanted =
      options | FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  dialog->SetOptions(wanted);
  const COMDLG_FILTERSPEC types[] = {{L"PDF 文件", L"*.pdf"}, {L"All", L"*.*"}};
  dialog->SetFileTypes(2, types);
  IShellItem* folder = nullptr;
  SHCreateItemFromParsingName(L"/home/u/my docs", nullptr, IID_IShellItem, reinterpret_cast<void**>(&folder));
  dialog->SetFolder(folder);
  folder->Release();

  // 0x42 is an owner handle that is only passed through and compared.
  EXPECT_EQ(S_OK, dialog->Show(reinterpret_cast<HWND>(0x42)));
  ASSERT_EQ(1u, script.Requests().size());
  const FileDialogRequest& request = script.Requests()[0];
  EXPECT_EQ(reinterpret_cast<HWND>(0x42), request.owner);
  EXPECT_EQ(wanted, request.options);
  EXPECT_EQ(L"/home/u/my docs", request.folder);
  ASSERT_EQ(2u, request.fileTypes.size());
  EXPECT_EQ(L"PDF 文件", request.fileTypes[0].first);
  EXPECT_EQ(L"*.pdf", request.fileTypes[0].second);
  const std::vector<std::wstring> expected{L"/home/u/my docs/a b 中文.pdf", L"/home/u/my docs/x.pdf"};
  // Both paths come back, in the order they were answered, because multi-select is on.
  EXPECT_EQ(expected, Results(dialog));
  dialog->Release();
}

TEST(FileDialog, SingleChoiceCancelCloseAndNoPresenter) {
  // The dialog outlives the script in the block below, so its last Show runs with no presenter at
  // all.
  IFileOpenDialog* dialog = NewDialog();
  HRESULT hr = S_OK;
  {
    CScriptedFileDialog script;
    // Without multi-select only one path comes back.
    script.AnswerPaths({L"/a", L"/b"});
    dialog->SetOptions(FOS_PICKFOLDERS);
    EXPECT_EQ(S_OK, dialog->Show(nullptr));
    EXPECT_EQ(std::vector<std::wstring>{L"/a"}, Results(dialog));
    // An empty answer list cancels; the earlier results are gone.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CANCELLED), dialog->Show(nullptr));
    EXPECT_TRUE(Results(dialog, &hr).empty());
    EXPECT_EQ(E_UNEXPECTED, hr);
    // Close while shown ends it with its code, whatever the user would have chosen.
    script.AnswerPaths({L"/c"});
    // The presenter's hook closes the dialog during Show, and Show then returns the code given to
    // Close, 100.
    script.onShow = [](const FileDialogRequest& request) { request.dialog->Close(100); };
    EXPECT_EQ(100, dialog->Show(nullptr));
    EXPECT_TRUE(Results(dialog, &hr).empty());
    EXPECT_EQ(E_UNEXPECTED, dialog->Close(100)) << "nothing is shown";
  }
  // No presenter (no display): Show fails and nothing is chosen.
  EXPECT_EQ(E_FAIL, dialog->Show(nullptr));
  EXPECT_TRUE(Results(dialog).empty());
  dialog->Release();
}

TEST(FileDialog, ClassAndInterfaces) {
  void* object = nullptr;
  // An unregistered class id: creation fails and sets the out pointer to null.
  const CLSID unknown{0x12345678, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object));
  EXPECT_EQ(nullptr, object);
  IFileOpenDialog* dialog = NewDialog();
  IModalWindow* modal = nullptr;
  EXPECT_EQ(S_OK, dialog->QueryInterface(IID_IModalWindow, reinterpret_cast<void**>(&modal)));
  // The dialog object itself serves IModalWindow.
  EXPECT_EQ(static_cast<IModalWindow*>(dialog), modal);
  modal->Release();
  // The dialog does not serve IShellItem, so that request is refused.
  EXPECT_EQ(E_NOINTERFACE, dialog->QueryInterface(IID_IShellItem, &object));
  dialog->Release();
}

}  // namespace
