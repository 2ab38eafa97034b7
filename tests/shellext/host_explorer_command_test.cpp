// VNExtShell as a file manager uses it: loaded from its library, its class created through
// the factory, the root command asked for its title and sub-commands, one sub-command
// invoked, and the stand-in program checked for what it received.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/shell/explorer_command.h"
#include "platform/shell/context_menu.h"
#include "tests/shellext/host_support.h"

namespace {

using qxtest::ExtensionLibrary;
using qxtest::InstalledExtension;

// The explorer-command library, loaded from the program directory or from an installed copy.
constexpr char kLibrary[] = "libVNExtShell.so";

// Copies a title or icon string returned by the command and frees it with CoTaskMemFree. A null
// result becomes an empty string.
std::wstring TakeText(LPWSTR text) {
  std::wstring copy = text ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

// Builds a shell item array from file paths. A failure is non-fatal and leaves nullptr.
IShellItemArray* Selection(const std::vector<std::wstring>& paths) {
  IShellItemArray* array = nullptr;
  EXPECT_EQ(CreateShellItemArrayFromPaths(paths, &array), S_OK);
  return array;
}

// Creates the root command through the library's factory. A failure is non-fatal and leaves
// nullptr.
IExplorerCommand* CreateRoot(ExtensionLibrary& library) {
  IExplorerCommand* root = nullptr;
  EXPECT_EQ(library.Create(CLSID_ExplorerCommandExt, IID_IExplorerCommand, &root), S_OK);
  return root;
}

// An outer object that counts the references its inner object passes on to it.
class CountingOuter final : public IUnknown {
 public:
  // Refuses every interface, so the object serves only to count references.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Only counts references; nothing is ever freed, since the object lives on the test's stack.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  // Starts at 1 for the test's own hold, so 2 means one reference was passed on from the inner
  // object.
  ULONG refs = 1;
};

// Covers the exported entry points, the class factory, the interfaces of the command object and
// aggregation.
TEST(ExplorerCommandHost, ExportsAndClassFactory) {
  ExtensionLibrary library(qxtest::ProgramDir() / kLibrary);
  ASSERT_TRUE(library.loaded());

  void* object = reinterpret_cast<void*>(1);
  // A null out pointer is rejected with E_POINTER before any class lookup.
  EXPECT_EQ(library.getClassObject(CLSID_ExplorerCommandExt, IID_IClassFactory, nullptr), E_POINTER);
  // This library serves only the explorer-command class. The context-menu class is refused and the
  // out pointer cleared.
  EXPECT_EQ(library.getClassObject(CLSID_ContextMenuExt, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(library.getClassObject(CLSID_ExplorerCommandExt, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)), S_OK);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  unknown->Release();
  // The factory offers IUnknown but not the command interface.
  EXPECT_EQ(factory->QueryInterface(IID_IExplorerCommand, &object), E_NOINTERFACE);

  // Interfaces of the command object, and one identity behind all of them.
  IExplorerCommand* root = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IExplorerCommand, reinterpret_cast<void**>(&root)), S_OK);
  IUnknown* identity = nullptr;
  // The IUnknown pointer is the object's identity. Each interface below must lead back to exactly
  // this pointer.
  ASSERT_EQ(root->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // For each of these interfaces, a second QueryInterface for IUnknown must give the same pointer,
  // as COM identity requires.
  for (const IID& iid : {IID_IDispatch, IID_IExplorerCommandExt, IID_IExplorerCommand,
                         IID_IEnumExplorerCommand}) {
    IUnknown* offered = nullptr;
    ASSERT_EQ(root->QueryInterface(iid, reinterpret_cast<void**>(&offered)), S_OK) << GuidToString(iid);
    IUnknown* again = nullptr;
    offered->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again));
    EXPECT_EQ(again, identity);
    again->Release();
    offered->Release();
  }
  // The context-menu interface belongs to the other library and is refused here.
  EXPECT_EQ(root->QueryInterface(IID_IContextMenu, &object), E_NOINTERFACE);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(root->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  // The value 7 only proves that the call writes the count, which must be 0: no type information
  // is offered.
  UINT typeInfos = 7;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&typeInfos), S_OK);
  EXPECT_EQ(typeInfos, 0u);
  dispatch->Release();
  identity->Release();
  root->Release();

  // Aggregation: only the inner unknown may be asked for, and the interfaces it hands out
  // pass their references on to the outer object.
  CountingOuter outer;
  // With an outer object, any IID other than IUnknown is refused, as the COM aggregation rules
  // require.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IExplorerCommand, &object), CLASS_E_NOAGGREGATION);
  IUnknown* inner = nullptr;
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  IExplorerCommand* aggregated = nullptr;
  // Interfaces taken from the inner unknown pass AddRef to the outer object, raising its count
  // from 1 to 2.
  ASSERT_EQ(inner->QueryInterface(IID_IExplorerCommand, reinterpret_cast<void**>(&aggregated)), S_OK);
  EXPECT_EQ(outer.refs, 2u);
  aggregated->Release();
  // Releasing that interface goes to the outer object too, bringing it back to 1.
  EXPECT_EQ(outer.refs, 1u);
  // The inner unknown keeps its own count: this release frees it without touching the outer count.
  EXPECT_EQ(inner->Release(), 0u);
  factory->Release();
  // Once the factory is gone, nothing of the library is held.
  EXPECT_EQ(library.canUnloadNow(), S_OK);
}

TEST(ExplorerCommandHost, OnePdfOffersTwoSubCommandsAndLaunchesTheChosenOne) {
  InstalledExtension installed(kLibrary);
  ExtensionLibrary library(installed.library());
  ASSERT_TRUE(library.loaded());
  // A folder with a space and non-ASCII characters inside the installed root.
  const std::wstring folder = qxtest::Wide(installed.root()) + L"/资料 文件夹";
  const std::wstring first = folder + L"/季度 报告.pdf";
  // An upper-case extension, which must still count as a PDF when both files are invoked below.
  const std::wstring second = folder + L"/Annual Report 2024.PDF";

  IExplorerCommand* root = CreateRoot(library);
  ASSERT_NE(root, nullptr);
  // A non-null value, so the check below can see that the refusing call cleared the out pointer.
  IEnumExplorerCommand* commands = reinterpret_cast<IEnumExplorerCommand*>(1);
  EXPECT_EQ(root->EnumSubCommands(&commands), E_NOTIMPL);  // nothing built before GetTitle
  EXPECT_EQ(commands, nullptr);

  IShellItemArray* items = Selection({first});
  LPWSTR text = nullptr;
  // GetTitle with a PDF selection yields the root title. It also fixes which sub-commands
  // EnumSubCommands will return.
  ASSERT_EQ(root->GetTitle(items, &text), S_OK);
  EXPECT_EQ(TakeText(text), L"Tamblevort PDF File Compressor");
  ASSERT_EQ(root->GetIcon(items, &text), S_OK);
  // The icon is given as the library's own path followed by resource index 0.
  EXPECT_EQ(TakeText(text), qxtest::Wide(installed.library()) + L", 0");
  EXPCMDFLAGS flags = 0;
  EXPECT_EQ(root->GetFlags(&flags), S_OK);
  // The root reports only that it has sub-commands.
  EXPECT_EQ(flags, ECF_HASSUBCOMMANDS);
  EXPCMDSTATE state = ECS_HIDDEN;
  // Starts from ECS_HIDDEN, so the check proves the call wrote ECS_ENABLED.
  EXPECT_EQ(root->GetState(items, FALSE, &state), S_OK);
  EXPECT_EQ(state, ECS_ENABLED);
  // The root itself cannot be invoked, and it has no tooltip.
  EXPECT_EQ(root->Invoke(items, nullptr), E_NOTIMPL);
  EXPECT_EQ(root->GetToolTip(items, &text), E_NOTIMPL);

  // The first selection decides: a later title request for images changes nothing.
  IShellItemArray* images = Selection({folder + L"/a.jpg"});
  ASSERT_EQ(root->GetTitle(images, &text), S_OK);
  TakeText(text);
  images->Release();

  // Still the PDF sub-commands, because the later image title request did not replace them.
  ASSERT_EQ(root->EnumSubCommands(&commands), S_OK);
  IExplorerCommand* sub[5] = {};
  ULONG fetched = 99;
  // Five were asked for and only two exist, so the result is S_FALSE with fetched set to 2.
  EXPECT_EQ(commands->Next(5, sub, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  // The enumerator is exhausted: S_FALSE and nothing fetched.
  EXPECT_EQ(commands->Next(5, sub + 2, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // After Reset the first sub-command comes back as the same pointer, so the enumerator hands out
  // stored objects rather than new ones.
  EXPECT_EQ(commands->Reset(), S_OK);
  IExplorerCommand* again = nullptr;
  EXPECT_EQ(commands->Next(1, &again, &fetched), S_OK);
  EXPECT_EQ(again, sub[0]);
  again->Release();
  // Skipping is not supported; only Next and Reset move the enumerator.
  EXPECT_EQ(commands->Skip(1), E_NOTIMPL);
  commands->Release();

  ASSERT_EQ(sub[0]->GetTitle(items, &text), S_OK);
  EXPECT_EQ(TakeText(text), L"Compress PDF");
  ASSERT_EQ(sub[1]->GetTitle(items, &text), S_OK);
  EXPECT_EQ(TakeText(text), L"PDF To Image");
  ASSERT_EQ(sub[1]->GetIcon(items, &text), S_OK);
  EXPECT_EQ(TakeText(text), qxtest::Wide(installed.library()) + L", 0");
  EXPECT_EQ(sub[1]->GetFlags(&flags), S_OK);
  // The second sub-command is flagged as the default.
  EXPECT_EQ(flags, ECF_DEFAULT);
  // Sub-commands have no sub-commands of their own.
  EXPECT_EQ(sub[1]->EnumSubCommands(&commands), E_NOTIMPL);

  // Invoking reads the selection afresh: both PDFs travel.
  // A descriptor of the host that the program must not inherit.
  const std::filesystem::path marker = installed.root() / "host-only.txt";
  // Opened without O_CLOEXEC, so only the extension's launch code can keep this descriptor out of
  // the child.
  const int hostFile = ::open(marker.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(hostFile, 0);
  IShellItemArray* both = Selection({first, second});
  // The sub-command receives two paths, although the title was built from one.
  ASSERT_EQ(sub[1]->Invoke(both, nullptr), S_OK);
  ::close(hostFile);
  const auto record = installed.WaitForLaunch();
  ASSERT_TRUE(record.has_value());
  ASSERT_EQ(record->arguments.size(), 2u);
  EXPECT_EQ(record->arguments[0], "pdf2image");
  EXPECT_TRUE(qxtest::IsLaunchListName(record->arguments[1])) << record->arguments[1];
  EXPECT_EQ(record->stdinTarget, "/dev/null");
  EXPECT_EQ(record->stdoutTarget, "/dev/null");
  EXPECT_EQ(record->stderrTarget, "/dev/null");
  // The record lists the program's open files; the host's marker must not be among them.
  EXPECT_EQ(record->openFiles.find("host-only"), std::string::npos) << record->openFiles;
  // A session id different from the test's shows that the program runs in a session of its own.
  EXPECT_NE(record->sessionId, static_cast<long>(::getsid(0)));

  const std::filesystem::path list = installed.listFolder() / record->arguments[1];
  struct stat st {};
  ASSERT_EQ(::stat(list.c_str(), &st), 0);
  // The list file must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto paths = qxtest::DecodeLaunchList(list);
  ASSERT_TRUE(paths.has_value());
  // Both PDFs, in the order they were selected.
  EXPECT_EQ(*paths, (std::vector<std::wstring>{first, second}));

  both->Release();
  items->Release();
  sub[0]->Release();
  sub[1]->Release();
  root->Release();
}

// Selections with no fitting command make GetTitle fail, and a virtual item next to a PDF is
// skipped.
TEST(ExplorerCommandHost, SelectionsWithoutAFittingCommandGetNoRootEntry) {
  InstalledExtension installed(kLibrary);
  ExtensionLibrary library(installed.library());
  ASSERT_TRUE(library.loaded());
  IShellItem* virtualItem = nullptr;
  // An item with no file-system path, used alone and next to a PDF below.
  ASSERT_EQ(CreateVirtualShellItem(L"Control Panel", &virtualItem), S_OK);

  struct Case {
    const char* name;
    std::vector<std::wstring> paths;
    bool withVirtual;
  };
  // A folder, a PDF mixed with an image, an unsupported type, a virtual item alone, and an empty
  // selection.
  const Case cases[] = {
      {"folder", {L"/home/a/Pictures"}, false},
      {"mixed", {L"/home/a/a.pdf", L"/home/a/b.jpg"}, false},
      {"other type", {L"/home/a/song.mp3"}, false},
      {"virtual only", {}, true},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    // Labels failures with the case name.
    SCOPED_TRACE(c.name);
    std::vector<IShellItem*> entries;
    for (const auto& path : c.paths) {
      IShellItem* item = nullptr;
      ASSERT_EQ(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                            reinterpret_cast<void**>(&item)), S_OK);
      entries.push_back(item);
    }
    if (c.withVirtual) {
      // The extra reference is balanced by the release of every entry once the array is built.
      virtualItem->AddRef();
      entries.push_back(virtualItem);
    }
    IShellItemArray* items = nullptr;
    ASSERT_EQ(CreateShellItemArray(entries, &items), S_OK);
    for (IShellItem* item : entries) item->Release();

    IExplorerCommand* root = CreateRoot(library);
    // A non-null value, so the check below can see that the refusing call sets the title to
    // nullptr.
    LPWSTR title = reinterpret_cast<LPWSTR>(1);
    // E_NOTIMPL from GetTitle is the answer that leaves the host without a root entry for this
    // selection.
    EXPECT_EQ(root->GetTitle(items, &title), E_NOTIMPL);
    EXPECT_EQ(title, nullptr);
    IEnumExplorerCommand* commands = nullptr;
    // No sub-commands were built either.
    EXPECT_EQ(root->EnumSubCommands(&commands), E_NOTIMPL);
    root->Release();
    items->Release();
  }

  // A virtual entry beside a PDF is skipped; the PDF still counts.
  IShellItemArray* items = nullptr;
  IShellItem* pdf = nullptr;
  SHCreateItemFromParsingName(L"/home/a/a.pdf", nullptr, IID_IShellItem, reinterpret_cast<void**>(&pdf));
  // The virtual item comes first and the PDF second. The root still gets a title from the PDF.
  ASSERT_EQ(CreateShellItemArray({virtualItem, pdf}, &items), S_OK);
  IExplorerCommand* root = CreateRoot(library);
  LPWSTR title = nullptr;
  EXPECT_EQ(root->GetTitle(items, &title), S_OK);
  TakeText(title);
  root->Release();
  items->Release();
  pdf->Release();
  virtualItem->Release();
  // After every object and item is released, the library holds nothing.
  EXPECT_EQ(library.canUnloadNow(), S_OK);
}

// Invoke starts nothing for selections without paths, reports a missing program on stderr, and
// removes the list file when the launch fails.
TEST(ExplorerCommandHost, InvokeWithoutPathsOrProgramStartsNothing) {
  InstalledExtension installed(kLibrary, /*withProgram=*/false);
  ExtensionLibrary library(installed.library());
  ASSERT_TRUE(library.loaded());
  IExplorerCommand* root = CreateRoot(library);
  // An upper-case ".M4V" counts as a video.
  IShellItemArray* items = Selection({L"/home/a/clip.M4V"});
  LPWSTR title = nullptr;
  ASSERT_EQ(root->GetTitle(items, &title), S_OK);
  TakeText(title);
  IEnumExplorerCommand* commands = nullptr;
  ASSERT_EQ(root->EnumSubCommands(&commands), S_OK);
  IExplorerCommand* video = nullptr;
  ULONG fetched = 0;
  // Only the first sub-command is fetched, which for a video is the compress entry.
  ASSERT_EQ(commands->Next(1, &video, &fetched), S_OK);
  commands->Release();
  ASSERT_EQ(video->GetTitle(items, &title), S_OK);
  EXPECT_EQ(TakeText(title), L"Compress Video");

  // No selection at all, or only entries without a file-system path.
  EXPECT_EQ(video->Invoke(nullptr, nullptr), E_NOTIMPL);
  IShellItem* virtualItem = nullptr;
  CreateVirtualShellItem(L"Network", &virtualItem);
  IShellItemArray* virtualOnly = nullptr;
  CreateShellItemArray({virtualItem}, &virtualOnly);
  // A selection of virtual items alone gives no paths, so it is refused the same way.
  EXPECT_EQ(video->Invoke(virtualOnly, nullptr), E_NOTIMPL);
  virtualOnly->Release();
  virtualItem->Release();
  // Neither refusal wrote a list file.
  EXPECT_TRUE(installed.ListFiles().empty());

  // The program is missing: the user is told, and no list file is left behind.
  testing::internal::CaptureStderr();
  // With the program missing, Invoke fails with E_INVALIDARG.
  EXPECT_EQ(video->Invoke(items, nullptr), E_INVALIDARG);
  const std::string message = testing::internal::GetCapturedStderr();
  // The message must start with the product title shown as the root entry, followed by the
  // expected notice text.
  EXPECT_NE(message.find("Tamblevort PDF File Compressor: 检测到程序不完整，请重新下载安装！"),
            std::string::npos) << message;
  // The list written for the failed launch has been removed again.
  EXPECT_TRUE(installed.ListFiles().empty());

  // Something that cannot run stands where the program belongs: the launch fails and its
  // list goes away again.
  installed.WriteUnrunnableProgram();
  EXPECT_EQ(video->Invoke(items, nullptr), E_INVALIDARG);
  // The launch fails and its list is removed again.
  EXPECT_TRUE(installed.ListFiles().empty());

  video->Release();
  items->Release();
  root->Release();
}

// The host may unload the library as soon as it holds nothing of it, even while the program
// it started is still starting: nothing of the library may still be running then.
TEST(ExplorerCommandHost, UnloadingRightAfterALaunchIsSafe) {
  // The installed layout lives outside the block, so it outlasts the library and can still receive
  // the launch record.
  InstalledExtension installed(kLibrary);
  {
    // The library lives in this block, so it is unloaded when the block ends, before the launch is
    // awaited.
    ExtensionLibrary library(installed.library());
    ASSERT_TRUE(library.loaded());
    IExplorerCommand* root = CreateRoot(library);
    IShellItemArray* items = Selection({L"/home/a/a.png"});
    LPWSTR title = nullptr;
    ASSERT_EQ(root->GetTitle(items, &title), S_OK);
    TakeText(title);
    IEnumExplorerCommand* commands = nullptr;
    ASSERT_EQ(root->EnumSubCommands(&commands), S_OK);
    IExplorerCommand* sub[2] = {};
    ULONG fetched = 0;
    commands->Next(2, sub, &fetched);
    ASSERT_EQ(fetched, 2u);
    commands->Release();
    // For a PNG the second sub-command is image-to-PDF.
    EXPECT_EQ(sub[1]->Invoke(items, nullptr), S_OK);
    sub[0]->Release();
    sub[1]->Release();
    root->Release();
    items->Release();
    // Every object is released, so the host may unload the library right after the launch.
    EXPECT_EQ(library.canUnloadNow(), S_OK);
  }
  // The record arrives after the library is gone, so the launch must complete without it.
  const auto record = installed.WaitForLaunch();
  ASSERT_TRUE(record.has_value());
  ASSERT_FALSE(record->arguments.empty());
  EXPECT_EQ(record->arguments[0], "image2pdf");
}

// CanUnloadNow answers S_FALSE while a factory, a server lock or any command object is held, and
// S_OK once none is.
TEST(ExplorerCommandHost, CanUnloadNowFollowsTheLockCount) {
  ExtensionLibrary library(qxtest::ProgramDir() / kLibrary);
  ASSERT_TRUE(library.loaded());
  // A freshly loaded library holds nothing.
  EXPECT_EQ(library.canUnloadNow(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(library.getClassObject(CLSID_ExplorerCommandExt, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(library.canUnloadNow(), S_FALSE);  // a factory in the host's hands
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(library.canUnloadNow(), S_FALSE);  // the server lock alone
  ASSERT_EQ(library.getClassObject(CLSID_ExplorerCommandExt, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)), S_OK);
  // Unlocking through a newly fetched factory undoes the lock taken through the earlier one, so
  // the lock count belongs to the library rather than to a factory object.
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(library.canUnloadNow(), S_OK);

  IExplorerCommand* root = CreateRoot(library);
  // A live root command keeps the library loaded.
  EXPECT_EQ(library.canUnloadNow(), S_FALSE);
  IShellItemArray* items = Selection({L"/home/a/a.pdf"});
  LPWSTR title = nullptr;
  root->GetTitle(items, &title);
  TakeText(title);
  IEnumExplorerCommand* commands = nullptr;
  ASSERT_EQ(root->EnumSubCommands(&commands), S_OK);
  IExplorerCommand* sub = nullptr;
  ULONG fetched = 0;
  commands->Next(1, &sub, &fetched);
  commands->Release();
  root->Release();
  EXPECT_EQ(library.canUnloadNow(), S_FALSE);  // the host still holds a sub-command
  sub->Release();
  // Releasing the last sub-command brings the count to zero.
  EXPECT_EQ(library.canUnloadNow(), S_OK);
  items->Release();
}

}  // namespace
