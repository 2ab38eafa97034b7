// VNExt as a file manager uses it: created through its factory, initialised with the
// selection as a file list, asked to fill a context menu, then told which entry was chosen.
#include <gtest/gtest.h>

#include "platform/shell/context_menu.h"
#include "platform/shell/explorer_command.h"
#include "platform/shell/gdi_image.h"
#include "platform/shell/menu.h"
#include "tests/shellext/host_support.h"

namespace {

using qxtest::ExtensionLibrary;
using qxtest::InstalledExtension;

// The library is loaded by file name, either from the program directory or from the copy an
// InstalledExtension sets up.
constexpr char kLibrary[] = "libVNExt.so";

// Creates the context-menu class through the library's factory and asks for IShellExtInit. A
// failed creation is recorded as a non-fatal failure, so the caller gets nullptr and must check it
// before use.
IShellExtInit* CreateHandler(ExtensionLibrary& library) {
  IShellExtInit* handler = nullptr;
  EXPECT_EQ(library.Create(CLSID_ContextMenuExt, IID_IShellExtInit, &handler), S_OK);
  return handler;
}

// Reaches IContextMenu on the same object through QueryInterface. The returned pointer holds its
// own reference and has to be released apart from the handler.
IContextMenu* MenuOf(IShellExtInit* handler) {
  IContextMenu* menu = nullptr;
  EXPECT_EQ(handler->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
  return menu;
}

// Wraps the paths in a file-drop data object, passes it to Initialize and drops the test's
// reference at once. Later menu and launch steps still see the paths, so the handler must keep a
// copy or its own reference during Initialize.
HRESULT InitializeWith(IShellExtInit* handler, const std::vector<std::wstring>& paths) {
  IDataObject* data = nullptr;
  EXPECT_EQ(CreateFileDropDataObject(paths, &data), S_OK);
  const HRESULT hr = handler->Initialize(nullptr, data, nullptr);
  data->Release();
  return hr;
}

// The verb is either an integer offset made with MAKEINTRESOURCEA, counted from the first entry
// the handler added, or a text verb such as "open".
CMINVOKECOMMANDINFO InvokeInfo(LPCSTR verb) {
  CMINVOKECOMMANDINFO info;
  info.lpVerb = verb;
  info.nShow = SW_SHOWNORMAL;
  return info;
}

// A data object that offers no file list.
class TextOnlyData final : public IDataObject {
 public:
  // Refuses every interface, so the handler can reach nothing beyond the calls shown here.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts of 1, because the object lives on the test's stack and must never free itself.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // Clears the medium and rejects every format, so a handler looking for a file list finds none.
  HRESULT GetData(FORMATETC*, STGMEDIUM* medium) override {
    *medium = STGMEDIUM{};
    return DV_E_FORMATETC;
  }
  HRESULT QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
};

// Covers what the handler object offers and how it answers selections it cannot use.
TEST(ContextMenuHost, InterfacesAndUnusableSelections) {
  // Loaded straight from the program directory, because nothing is launched in this test.
  ExtensionLibrary library(qxtest::ProgramDir() / kLibrary);
  ASSERT_TRUE(library.loaded());
  // A non-null value, so the check below can see that the failed call cleared the out pointer.
  void* object = reinterpret_cast<void*>(1);
  // This library serves only the context-menu class, so asking it for the explorer-command class
  // must fail.
  EXPECT_EQ(library.getClassObject(CLSID_ExplorerCommandExt, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);

  IShellExtInit* handler = CreateHandler(library);
  ASSERT_NE(handler, nullptr);
  // Every one of these interfaces must be offered. On failure the IID is printed through
  // GuidToString.
  for (const IID& iid : {IID_IUnknown, IID_IDispatch, IID_IContextMenuExt, IID_IShellExtInit,
                         IID_IContextMenu}) {
    IUnknown* offered = nullptr;
    ASSERT_EQ(handler->QueryInterface(iid, reinterpret_cast<void**>(&offered)), S_OK) << GuidToString(iid);
    offered->Release();
  }
  // The explorer-command interface belongs to the other library's class, so this object refuses
  // it.
  EXPECT_EQ(handler->QueryInterface(IID_IExplorerCommand, &object), E_NOINTERFACE);

  TextOnlyData textOnly;
  // Three refusals with E_INVALIDARG: no data object, a data object without a file list, and an
  // empty file list.
  EXPECT_EQ(handler->Initialize(nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(handler->Initialize(nullptr, &textOnly, nullptr), E_INVALIDARG);
  EXPECT_EQ(InitializeWith(handler, {}), E_INVALIDARG);

  // Folders only: nothing offered, success with a count of 0.
  ASSERT_EQ(InitializeWith(handler, {L"/home/a/Pictures", L"/home/a/Music"}), S_OK);
  // The handler was initialised with two folders. Menu building still goes through the same
  // object.
  IContextMenu* contextMenu = MenuOf(handler);
  HMENU menu = CreatePopupMenu();
  // Entries would go in from index 0, with identifiers from 1 up to 100. The code part of the
  // result gives how many were added.
  const HRESULT hr = contextMenu->QueryContextMenu(menu, 0, 1, 100, CMF_NORMAL);
  EXPECT_TRUE(SUCCEEDED(hr));
  // HRESULT_CODE takes the low 16 bits, which is where the count of added entries sits. For
  // folders the count is 0.
  EXPECT_EQ(HRESULT_CODE(hr), 0u);
  EXPECT_EQ(GetMenuItemCount(menu), 0);
  char name[16] = {};
  // No command text is given for any offset, even with a 16-byte buffer.
  EXPECT_EQ(contextMenu->GetCommandString(0, GCS_VERBA, nullptr, name, sizeof name), E_NOTIMPL);
  DestroyMenu(menu);
  contextMenu->Release();
  handler->Release();
  // With every interface released and the factory dropped, the library reports that it holds no
  // objects.
  EXPECT_EQ(library.canUnloadNow(), S_OK);
}

// Two images give two entries, and offset 1 starts the image-to-PDF launch with the full paths.
TEST(ContextMenuHost, TwoJpegsFillTheMenuAndTheSecondEntryLaunchesImageToPdf) {
  InstalledExtension installed(kLibrary);
  ExtensionLibrary library(installed.library());
  ASSERT_TRUE(library.loaded());
  // A path far beyond 260 characters travels whole.
  std::wstring deep = qxtest::Wide(installed.root());
  // Each segment is 18 or 19 wide characters, so the 20 segments add 370 characters before the
  // root and the file name.
  for (int i = 0; i < 20; ++i) deep += L"/很长的文件夹名称 number " + std::to_wstring(i);
  // Both paths count as images despite the upper-case extension and the spaces, since two image
  // entries appear below.
  const std::vector<std::wstring> photos = {deep + L"/假期 照片.JPEG", L"/home/a/b c.jpg"};
  ASSERT_GT(photos[0].size(), 300u);

  IShellExtInit* handler = CreateHandler(library);
  ASSERT_EQ(InitializeWith(handler, photos), S_OK);
  IContextMenu* contextMenu = MenuOf(handler);

  // The host's menu already holds an entry; the new ones go to the top.
  HMENU menu = CreatePopupMenu();
  // fMask limits the fields InsertMenuItemW reads to the identifier and the text.
  MENUITEMINFOW existing;
  existing.fMask = MIIM_ID | MIIM_STRING;
  existing.wID = 7;
  std::wstring open = L"Open";
  existing.dwTypeData = open.data();
  ASSERT_TRUE(InsertMenuItemW(menu, 0, TRUE, &existing));

  // The insertion index is 1, yet the test expects the two new entries at positions 0 and 1 and
  // "Open" moved to position 2.
  const HRESULT hr = contextMenu->QueryContextMenu(menu, 1, 100, 200, CMF_NORMAL);
  // Success, facility 0, code 2: two entries were added.
  EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 2));
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  const wchar_t* titles[] = {L"Compress Image", L"Image To PDF"};
  HBITMAP bitmaps[2] = {};
  for (UINT i = 0; i < 2; ++i) {
    MENUITEMINFOW info;
    info.fMask = MIIM_ID | MIIM_BITMAP | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, i, TRUE, &info));
    // Identifiers are idCmdFirst plus the offset, so 100 for the first entry and 101 for the
    // second.
    EXPECT_EQ(info.wID, 100 + i);
    EXPECT_EQ(info.fType, MFT_STRING);
    EXPECT_EQ(GetMenuItemText(menu, i), titles[i]);
    // Only the handle is kept, so the two entries can be compared as one shared bitmap below.
    bitmaps[i] = info.hbmpItem;
  }
  EXPECT_EQ(GetMenuItemText(menu, 2), L"Open");
  // One bitmap of the small-icon size for both entries, with real transparency.
  ASSERT_NE(bitmaps[0], nullptr);
  EXPECT_EQ(bitmaps[0], bitmaps[1]);
  EXPECT_EQ(bitmaps[0]->width, 16);
  EXPECT_EQ(bitmaps[0]->height, 16);
  // The top byte of each pixel is alpha: the corner is fully transparent and the pixel at (8, 12)
  // is fully opaque.
  EXPECT_EQ(bitmaps[0]->At(0, 0) >> 24, 0u);
  EXPECT_EQ(bitmaps[0]->At(8, 12) >> 24, 0xFFu);

  // Offset 1 picks the second entry. The offset counts from the first added entry and is not the
  // menu identifier 101.
  CMINVOKECOMMANDINFO info = InvokeInfo(MAKEINTRESOURCEA(1));
  ASSERT_EQ(contextMenu->InvokeCommand(&info), S_OK);
  const auto record = installed.WaitForLaunch();
  ASSERT_TRUE(record.has_value());
  ASSERT_EQ(record->arguments.size(), 2u);
  EXPECT_EQ(record->arguments[0], "image2pdf");
  // The second argument names a file inside the list folder. The decoded list must equal the
  // selection in order, with the long path intact.
  const auto paths = qxtest::DecodeLaunchList(installed.listFolder() / record->arguments[1]);
  ASSERT_TRUE(paths.has_value());
  EXPECT_EQ(*paths, photos);

  DestroyMenu(menu);
  contextMenu->Release();
  handler->Release();
}

// An invoke is refused before any menu exists, for text verbs, and for offsets past the entries
// built.
TEST(ContextMenuHost, InvokeRefusesTextVerbsAndUnknownOffsets) {
  InstalledExtension installed(kLibrary);
  ExtensionLibrary library(installed.library());
  ASSERT_TRUE(library.loaded());
  IShellExtInit* handler = CreateHandler(library);
  // A single PDF selection, for which the handler offers two entries.
  ASSERT_EQ(InitializeWith(handler, {L"/home/a/a.pdf"}), S_OK);
  IContextMenu* contextMenu = MenuOf(handler);

  CMINVOKECOMMANDINFO first = InvokeInfo(MAKEINTRESOURCEA(0));
  // Asked with offset 0 before QueryContextMenu has run.
  EXPECT_EQ(contextMenu->InvokeCommand(&first), E_INVALIDARG);  // no menu built yet

  HMENU menu = CreatePopupMenu();
  // One PDF gives two entries, so valid offsets are 0 and 1.
  EXPECT_EQ(HRESULT_CODE(contextMenu->QueryContextMenu(menu, 0, 1, 100, CMF_NORMAL)), 2u);
  CMINVOKECOMMANDINFO text = InvokeInfo("open");
  // Text verbs are refused, even though the handler has entries.
  EXPECT_EQ(contextMenu->InvokeCommand(&text), E_INVALIDARG);
  // Offset 2 lies past the two entries built for the PDF.
  CMINVOKECOMMANDINFO unknown = InvokeInfo(MAKEINTRESOURCEA(2));
  EXPECT_EQ(contextMenu->InvokeCommand(&unknown), E_INVALIDARG);
  // None of the refused calls wrote a list file.
  EXPECT_TRUE(installed.ListFiles().empty());

  // A default-only query adds nothing and keeps the entries of the earlier one.
  HMENU other = CreatePopupMenu();
  // A default-only query returns S_OK (a count of 0) and builds nothing. Offset 0 from the earlier
  // query still launches afterwards.
  EXPECT_EQ(contextMenu->QueryContextMenu(other, 0, 1, 100, CMF_DEFAULTONLY), S_OK);
  EXPECT_EQ(GetMenuItemCount(other), 0);
  ASSERT_EQ(contextMenu->InvokeCommand(&first), S_OK);
  const auto record = installed.WaitForLaunch();
  ASSERT_TRUE(record.has_value());
  ASSERT_FALSE(record->arguments.empty());
  // Offset 0 for a PDF selection launches with "compresspdf" as the first argument.
  EXPECT_EQ(record->arguments[0], "compresspdf");
  // Every launch writes a list of its own under a fresh name; none is deleted here.
  ASSERT_EQ(contextMenu->InvokeCommand(&first), S_OK);
  // Two files show that the second launch did not reuse or overwrite the first list's name.
  EXPECT_EQ(installed.ListFiles().size(), 2u);

  DestroyMenu(other);
  DestroyMenu(menu);
  contextMenu->Release();
  handler->Release();
}

// Three thousand paths reach the program through the list file, while its arguments stay at two.
TEST(ContextMenuHost, ThousandsOfFilesTravelInTheListNotOnTheCommandLine) {
  InstalledExtension installed(kLibrary);
  ExtensionLibrary library(installed.library());
  ASSERT_TRUE(library.loaded());
  std::vector<std::wstring> videos;
  // Paths with non-ASCII characters, each ending in ".mp4".
  for (int i = 0; i < 3000; ++i) videos.push_back(L"/视频/clip " + std::to_wstring(i) + L".mp4");
  IShellExtInit* handler = CreateHandler(library);
  ASSERT_EQ(InitializeWith(handler, videos), S_OK);
  IContextMenu* contextMenu = MenuOf(handler);
  HMENU menu = CreatePopupMenu();
  // A video selection gives a single entry, so offset 0 is its only valid command.
  EXPECT_EQ(HRESULT_CODE(contextMenu->QueryContextMenu(menu, 0, 1, 100, CMF_NORMAL)), 1u);
  CMINVOKECOMMANDINFO info = InvokeInfo(MAKEINTRESOURCEA(0));
  ASSERT_EQ(contextMenu->InvokeCommand(&info), S_OK);
  const auto record = installed.WaitForLaunch();
  ASSERT_TRUE(record.has_value());
  // Exactly two arguments, the verb and the list name, however many files are selected.
  EXPECT_EQ(record->arguments.size(), 2u);
  EXPECT_EQ(record->arguments[0], "compressvideo");
  const auto paths = qxtest::DecodeLaunchList(installed.listFolder() / record->arguments[1]);
  ASSERT_TRUE(paths.has_value());
  // All 3000 paths come back from the list, in selection order.
  EXPECT_EQ(*paths, videos);
  DestroyMenu(menu);
  contextMenu->Release();
  handler->Release();
}

}  // namespace
