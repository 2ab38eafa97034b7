// The system dialogs on a real display: MessageBoxW as a GTK message dialog and the file-open
// dialog as a GTK file chooser, both modal over their owner, answered with real keys.
#include "gui_fixture.h"
#include "platform/shell/file_dialog.h"
#include "platform/shell/ole.h"
#include "platform/win32/codepage.h"
#include "platform/win32/message_box.h"
#include "tests/support/temp_dir.h"

using namespace guitest;
using namespace SOUI;

namespace {

// Each test gets an owner window shown at (40, 40) for the dialogs to be modal over; the owner is
// destroyed before the base teardown, so it goes before the application and backend do.
class GtkDialogs : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A fatal failure in the base setup, such as having no display, leaves nothing to build the
    // owner on.
    if (HasFatalFailure()) return;
    owner_ = std::make_unique<RecordingHost>(L"LAYOUT:wnd_gui");
    ShowAndWait(*owner_, 40, 40);
  }
  void TearDown() override {
    owner_.reset();
    GuiTest::TearDown();
  }

  // Waits for a top-level window with exactly this title, gives it the keyboard and sends the
  // keys (xdotool key arguments) to it.
  static void KeysTo(const std::string& title, const std::vector<std::string>& keys) {
    std::string ids;
    // With --sync, xdotool waits until a matching window exists. The anchors make the whole title
    // match, so "QX box one" is not found inside a longer title. When several windows match, the
    // first id printed is used.
    ASSERT_EQ(0, RunProgram({"/usr/bin/xdotool", "search", "--sync", "--name", "^" + title + "$"}, {}, &ids));
    const std::string id = ids.substr(0, ids.find('\n'));
    // Gives the window that was just found time to settle before it is focused and typed into.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(0, Xdotool({"windowfocus", "--sync", id}));
    std::vector<std::string> args{"key", "--delay", "50"};
    args.insert(args.end(), keys.begin(), keys.end());
    EXPECT_EQ(0, Xdotool(args));
  }
  // A chooser that did not take the answer is closed, so that the test ends.
  static void CloseIfStillShown(UiCaller& ui, IFileOpenDialog* dialog) {
    std::string ids;
    // Polls up to 50 times at 100 ms, about five seconds in all. xdotool search exits non-zero
    // once no visible window has any of the chooser titles, which means the answer was taken and
    // there is nothing to close.
    for (int i = 0; i < 50; ++i) {
      ids.clear();
      if (RunProgram({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^(Open File|Open Files|Select Folder|Select Folders)$"},
                     {}, &ids) != 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the chooser did not take the answer";
    // Close runs on the UI thread through the caller and makes the pending Show return E_ABORT, so
    // the test cannot hang on the chooser.
    ui.Call([&] { dialog->Close(E_ABORT); });
  }
  static void TypeTo(const std::string& text) { EXPECT_EQ(0, Xdotool({"type", "--delay", "20", text})); }

  std::unique_ptr<RecordingHost> owner_;
};

// Converts the path's narrow string, read as UTF-8, into the wide form the shell items report, so
// paths with non-ASCII folder names compare equal.
std::wstring Wide(const std::filesystem::path& p) { return DecodeCodePage(CP_UTF8, p.string()); }

// Returns null when creation fails; every caller checks the result with ASSERT_TRUE before using
// it.
IFileOpenDialog* NewDialog() {
  IFileOpenDialog* dialog = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                   reinterpret_cast<void**>(&dialog)));
  return dialog;
}

// Collects the file-system path of each chosen item in order. An empty vector comes back when the
// dialog has no results, and any item without a file-system path is skipped.
std::vector<std::wstring> ResultsOf(IFileOpenDialog* dialog) {
  std::vector<std::wstring> paths;
  IShellItemArray* items = nullptr;
  if (dialog->GetResults(&items) != S_OK) return paths;
  DWORD count = 0;
  items->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    IShellItem* item = nullptr;
    items->GetItemAt(i, &item);
    LPWSTR name = nullptr;
    if (item->GetDisplayName(SIGDN_FILESYSPATH, &name) == S_OK) paths.emplace_back(name);
    CoTaskMemFree(name);
    item->Release();
  }
  items->Release();
  return paths;
}

}  // namespace

TEST_F(GtkDialogs, MessageBoxIsAModalGtkDialogAnsweredByItsButtons) {
  UiCaller ui;
  bool ownerDisabled = false;
  ScriptThread script([&] {
    KeysTo("QX box one", {"Return"});
    // The Get is served on the UI thread only while one of the boxes runs its loop, so it sees the
    // owner while a box is up, and the owner must be disabled then.
    ownerDisabled = !ui.Get<bool>([&] { return IsWindowEnabled(owner_->m_hWnd) != FALSE; });
    KeysTo("QX box two", {"Escape"});
  });
  // Each box runs the UI thread's loop until it is answered.
  const int first =
      MessageBoxW(owner_->m_hWnd, L"无法加载DLL,faultkeeper.dll", L"QX box one", MB_OKCANCEL | MB_SYSTEMMODAL);
  // Between the two boxes no loop is running, and the owner must already be enabled again.
  const bool enabledBetween = IsWindowEnabled(owner_->m_hWnd);
  const int second = MessageBoxW(owner_->m_hWnd, L"Second question?", L"QX box two", MB_OKCANCEL);
  script.Finish();
  EXPECT_EQ(IDOK, first);       // Enter: the default button
  EXPECT_EQ(IDCANCEL, second);  // Escape: closed without a choice
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(enabledBetween);
  EXPECT_TRUE(IsWindowEnabled(owner_->m_hWnd));
}

TEST_F(GtkDialogs, FileChooserReturnsTheFileTypedIntoIt) {
  qxtest::TempDir dir;
  const auto file = dir.Write("input files/Annual Report.PDF", "%PDF-1.4\n");
  dir.Write("input files/other.txt", "x");
  IFileOpenDialog* dialog = NewDialog();
  ASSERT_TRUE(dialog);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The current options are kept and extended; with multi-select on, the script waits for the
  // "Open Files" title.
  dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
  const COMDLG_FILTERSPEC types[] = {{L"PDF", L"*.pdf"}};
  dialog->SetFileTypes(1, types);
  IShellItem* folder = nullptr;
  ASSERT_EQ(S_OK, SHCreateItemFromParsingName(Wide(dir.path() / "input files").c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder)));
  dialog->SetFolder(folder);
  folder->Release();

  UiCaller ui;
  bool ownerDisabled = false;
  ScriptThread script([&] {
    // Ctrl+L opens the chooser's location entry, where the whole path of the file is typed and
    // then accepted with Return.
    KeysTo("Open Files", {"ctrl+l"});
    ownerDisabled = !ui.Get<bool>([&] { return IsWindowEnabled(owner_->m_hWnd) != FALSE; });
    TypeTo(file.string());
    EXPECT_EQ(0, Xdotool({"key", "Return"}));
    CloseIfStillShown(ui, dialog);
  });
  // Show runs a modal loop on this thread until the script's keys or a Close end it.
  const HRESULT hr = dialog->Show(owner_->m_hWnd);
  script.Finish();
  EXPECT_EQ(S_OK, hr);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner_->m_hWnd));
  const std::vector<std::wstring> expected{Wide(file)};
  EXPECT_EQ(expected, ResultsOf(dialog));
  dialog->Release();
}

TEST_F(GtkDialogs, FolderPickerReturnsTheFolder) {
  qxtest::TempDir dir;
  const auto target = dir.path() / "chosen 文件夹";
  std::filesystem::create_directories(target / "inner");
  IFileOpenDialog* dialog = NewDialog();
  ASSERT_TRUE(dialog);
  UiCaller ui;
  // Here the options are set outright, not added to the current ones, and picking folders makes
  // the script wait for the "Select Folder" title.
  dialog->SetOptions(FOS_FILEMUSTEXIST | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
  IShellItem* folder = nullptr;
  ASSERT_EQ(S_OK, SHCreateItemFromParsingName(Wide(target).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder)));
  dialog->SetFolder(folder);
  folder->Release();
  // Opened in the folder, the user takes it as it is.
  ScriptThread script([&] {
    KeysTo("Select Folder", {"alt+s"});
    CloseIfStillShown(ui, dialog);
  });
  const HRESULT hr = dialog->Show(owner_->m_hWnd);
  script.Finish();
  EXPECT_EQ(S_OK, hr);
  const std::vector<std::wstring> expected{Wide(target)};
  EXPECT_EQ(expected, ResultsOf(dialog));
  dialog->Release();
}

TEST_F(GtkDialogs, CloseEndsAShownChooserWithItsCode) {
  IFileOpenDialog* dialog = NewDialog();
  ASSERT_TRUE(dialog);
  UiCaller ui;
  ScriptThread script([&] {
    std::string ids;
    // Close is sent only once the chooser's window is on the screen, so it ends a dialog that is
    // really shown.
    EXPECT_EQ(0, RunProgram({"/usr/bin/xdotool", "search", "--sync", "--name", "^Open File$"}, {}, &ids));
    ui.Call([&] { dialog->Close(100); });
  });
  const HRESULT hr = dialog->Show(owner_->m_hWnd);
  script.Finish();
  EXPECT_EQ(100, hr);
  IShellItemArray* items = nullptr;
  // A chooser ended by Close has no results to give.
  EXPECT_EQ(E_UNEXPECTED, dialog->GetResults(&items));
  dialog->Release();
  // The chooser's window is gone from the screen.
  std::string ids;
  // Flushing first makes sure the chooser's unmapping has reached the X server before the search.
  // xdotool exits non-zero when no visible window matches.
  SGtkBackend::Flush();
  EXPECT_NE(0, RunProgram({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Open File$"}, {}, &ids));
}
