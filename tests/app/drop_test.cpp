// Dropped files: the drop target that forwards to a handler, and drops on the home page's
// tiles and on a module page, through the host's drop dispatcher as the desktop delivers them.
#include "app/file_drop_handler.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/import_walker.h"
#include "app/module_ids.h"
#include "app/module_skeleton.h"
#include "core/text_util.h"
#include "tests/app/app_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"

using namespace SOUI;
namespace fs = std::filesystem;

namespace {

class RecordingHandler : public IFileDropHandler {
 public:
  // Records "drop-null" when there is no file list, and keeps the previous paths so earlier
  // results survive a text drop. It also stores lastDropPoint, which the target sets before
  // forwarding.
  void OnDropFiles(HDROP drop) override {
    calls.push_back(drop ? "drop" : "drop-null");
    if (drop) paths = DragQueryFilePaths(drop);
    points.push_back(lastDropPoint);
  }
  void OnDragEnter(IDataObject*, DWORD, POINTL) override {
    calls.push_back("enter");
    points.push_back(lastDropPoint);
  }
  void OnDragLeave() override { calls.push_back("leave"); }
  std::vector<std::string> calls;
  std::vector<std::wstring> paths;
  std::vector<POINTL> points;
};

// Builds a data object carrying the given paths. It uses EXPECT because ASSERT cannot return a
// value, so on failure the result is nullptr. The caller owns one reference and must Release it.
IDataObject* Files(const std::vector<std::wstring>& paths) {
  IDataObject* data = nullptr;
  EXPECT_EQ(CreateFileDropDataObject(paths, &data), S_OK);
  return data;
}

// Builds a data object with no file list, standing in for dropped text.
IDataObject* Text() {
  IDataObject* data = nullptr;
  EXPECT_EQ(CreateEmptyDataObject(&data), S_OK);
  return data;
}

}  // namespace

TEST(DropTarget, ForwardsEnterLeaveAndDropsWithTheLinkEffect) {
  RecordingHandler handler;
  // CDropTarget's reference count starts at one here; each successful QueryInterface adds one, so
  // after the two lookups the count is 3, and the two Release calls return 2 and then 1.
  auto* target = new CDropTarget(&handler);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(target->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IDropTarget* again = nullptr;
  EXPECT_EQ(target->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&again)), S_OK);
  // A non-null sentinel shows that a failed QueryInterface writes nullptr into the out pointer
  // rather than leaving it untouched.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(target->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(unknown->Release(), 2u);
  EXPECT_EQ(again->Release(), 1u);

  IDataObject* files = Files({L"/a b/中文 name.pdf", L"/x/y.txt"});
  // With no modifier, Ctrl or Shift held and copy or move offered, the target always answers with
  // the link effect.
  for (DWORD keys : {DWORD{0}, DWORD{MK_CONTROL}, DWORD{MK_SHIFT}}) {
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(files, keys, POINTL{10, 20}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_LINK);
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->DragOver(keys, POINTL{11, 21}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_LINK);
    EXPECT_EQ(target->DragLeave(), S_OK);
  }
  // DragOver reaches nobody and leaves the point alone.
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"enter", "leave", "enter", "leave", "enter", "leave"}));
  // The point stays at 10 from DragEnter, not 11 from DragOver, so DragOver neither updates
  // lastDropPoint nor calls the handler.
  EXPECT_EQ(handler.lastDropPoint.x, 10);

  DWORD effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->Drop(files, 0, POINTL{30, 40}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_LINK);
  // The handler gets both paths in order, including spaces and non-ASCII characters.
  EXPECT_EQ(handler.paths, (std::vector<std::wstring>{L"/a b/中文 name.pdf", L"/x/y.txt"}));
  EXPECT_EQ(handler.lastDropPoint.y, 40);

  // Dropped text: no file list, a null drop, S_FALSE, the effect untouched, the point kept.
  IDataObject* text = Text();
  effect = DROPEFFECT_COPY;
  // The target still records the point and calls the handler with a null drop, but returns S_FALSE
  // and keeps the caller's effect.
  EXPECT_EQ(target->Drop(text, 0, POINTL{50, 60}, &effect), S_FALSE);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_EQ(handler.calls.back(), "drop-null");
  EXPECT_EQ(handler.lastDropPoint.x, 50);

  // Without a handler every call is answered.
  auto* lone = new CDropTarget(nullptr);
  effect = 0;
  EXPECT_EQ(lone->DragEnter(files, 0, POINTL{}, &effect), S_OK);
  EXPECT_EQ(lone->Drop(files, 0, POINTL{}, &effect), S_OK);
  lone->Release();
  files->Release();
  text->Release();
  // Zero here means this was the last reference, so nothing else kept the target alive.
  EXPECT_EQ(target->Release(), 0u);
}

class MainDropTest : public AppTest {
 protected:
  // Creates the data folder under the temporary home before the main window starts. It pumps
  // messages and renders so child rects are laid out before ScreenPoint reads them.
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(home_ / "QXPDFCompressor");
    wnd_ = SDlgMain::Instance();
    ASSERT_TRUE(wnd_);
    apptest::Pump();
    wnd_->Render();
  }
  void TearDown() override {
    apptest::DeleteMainWindow(wnd_);
    AppTest::TearDown();
  }
  // The screen point at the centre of a window of the main window.
  POINTL ScreenPoint(SWindow* w) {
    const RECT host = wnd_->GetWindowRect();
    const POINT c = apptest::CenterOf(w);
    // Turns a centre given relative to the main window into screen coordinates, e.g. host left 100
    // plus centre x 40 gives 140.
    return POINTL{host.left + c.x, host.top + c.y};
  }
  // A drag that enters at a point and drops there, as the desktop hands it to the host.
  HRESULT DragAndDrop(IDataObject* data, POINTL at) {
    // Uses the IDropTarget registered for the main window's handle, the same object the desktop
    // would call, and releases it afterwards.
    IDropTarget* dispatcher = GetRegisteredDropTarget(wnd_->m_hWnd);
    EXPECT_TRUE(dispatcher);
    if (!dispatcher) return E_FAIL;
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    // The enter and over results are ignored; only Drop's HRESULT is returned.
    dispatcher->DragEnter(data, 0, at, &effect);
    dispatcher->DragOver(0, at, &effect);
    const HRESULT hr = dispatcher->Drop(data, 0, at, &effect);
    dispatcher->Release();
    return hr;
  }
  // Waits for the walk of the drop and handles its 1334 (the dialogs run meanwhile).
  void FinishImport() {
    CImportWalker::Instance().WaitIdle();
    apptest::Pump();
  }
  CModulePageSkeleton* Page(int id) {
    return dynamic_cast<CModulePageSkeleton*>(wnd_->GetModuleManager()->GetPage(id));
  }

  // Members initialise in declaration order, so the temp home exists and QXPDF_DATA_HOME points at
  // it before SetUp creates the window.
  qxtest::TempDir homeDir_{"drophome"};
  fs::path home_ = homeDir_.path();
  qxtest::ScopedEnv env_{"QXPDF_DATA_HOME", home_.string()};
  qxtest::TempDir files_{"dropfiles"};
  SDlgMain* wnd_ = nullptr;
  apptest::DialogScripts dialogs_;
};

TEST_F(MainDropTest, FilesDroppedOnATileImportIntoItsModule) {
  // Dropping the folder "in" expands into a.pdf and sub/b.pdf. notes.txt is rejected and appears
  // in the error dialog as row "1. <path>".
  const auto a = files_.Write("in/a.pdf", "%PDF");
  const auto b = files_.Write("in/sub/b.pdf", "%PDF");
  const auto t = files_.Write("notes.txt", "t");
  std::vector<std::wstring> failed;
  // The script runs only for an SDlgErrorResult. It collects the non-title rows and closes the
  // dialog with IDOK.
  dialogs_.Queue(
      [&](SDlgBase& dlg) {
        for (const auto& row : dynamic_cast<SDlgErrorResult&>(dlg).GetAdapter()->GetRows())
          if (!row.title) failed.push_back(row.text.ToStd());
        dlg.EndModal(IDOK);
      },
      [](SDlgBase& dlg) { return dynamic_cast<SDlgErrorResult*>(&dlg) != nullptr; });
  IDataObject* data = Files({Utf8ToWide((files_ / "in").string()), Utf8ToWide(t.string())});
  EXPECT_EQ(DragAndDrop(data, ScreenPoint(wnd_->FindChildByID(TileId(kModulePdfCompress)))), S_OK);
  data->Release();
  FinishImport();
  EXPECT_EQ(dialogs_.Ran(), 1);
  const auto rows = Page(kModulePdfCompress)->GetFiles();
  EXPECT_EQ(std::set<std::wstring>(rows.begin(), rows.end()),
            (std::set<std::wstring>{Utf8ToWide(a.string()), Utf8ToWide(b.string())}));
  EXPECT_EQ(failed, (std::vector<std::wstring>{L"1. " + Utf8ToWide(t.string())}));
  // A drop on a tile also switches the current module to that tile's module.
  EXPECT_EQ(wnd_->GetModuleManager()->GetCurrentId(), kModulePdfCompress);
}

TEST_F(MainDropTest, DropsBesideTheTilesOrWithoutFilesImportNothing) {
  const auto a = files_.Write("a.pdf", "%PDF");
  IDataObject* data = Files({Utf8ToWide(a.string())});
  // Between two tiles.
  SWindow* left = wnd_->FindChildByID(TileId(kModulePdfCompress));
  SWindow* right = wnd_->FindChildByID(TileId(kModuleImageCompress));
  const RECT host = wnd_->GetWindowRect();
  // The gap is the midpoint between the two tiles, e.g. a right edge at 300 and a left edge at 320
  // give 310, shifted by the host's left edge.
  const POINTL gap{host.left + (left->GetWindowRect().right + right->GetWindowRect().left) / 2,
                   ScreenPoint(left).y};
  DragAndDrop(data, gap);
  FinishImport();
  EXPECT_TRUE(Page(kModulePdfCompress)->GetFiles().empty());
  data->Release();

  // Text dropped on a tile: the box about the file name or path.
  std::vector<SStringW> lines;
  dialogs_.Queue([&](SDlgBase& dlg) {
    lines = dynamic_cast<SDlgTipChina&>(dlg).GetLines();
    dlg.EndModal(IDOK);
  });
  IDataObject* text = Text();
  // Text on a tile returns S_FALSE and shows the tip box with its single line.
  EXPECT_EQ(DragAndDrop(text, ScreenPoint(left)), S_FALSE);
  text->Release();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(apptest::U8(lines[0]),
            "The file name or path you selected is not valid, please adjust the file name or path and try again.");
}

TEST_F(MainDropTest, FilesDroppedOnAModulePageGoToThatPage) {
  // Opens the image-to-PDF page through its tile before dropping on that page's drop area.
  apptest::ClickWindow(*wnd_, wnd_->FindChildByID(TileId(kModuleImageToPdf)));
  wnd_->Render();
  const auto png = files_.Write("p.png", "png");
  // The uppercase extension is still accepted, since both files reach the page.
  const auto jpg = files_.Write("q.JPG", "jpg");
  IDataObject* data = Files({Utf8ToWide(png.string()), Utf8ToWide(jpg.string())});
  SWindow* area = wnd_->FindChildByName(L"part_image2pdf")->FindChildByName(L"btnDropfile");
  ASSERT_TRUE(area);
  EXPECT_EQ(DragAndDrop(data, ScreenPoint(area)), S_OK);
  data->Release();
  FinishImport();
  EXPECT_EQ(Page(kModuleImageToPdf)->GetFiles().size(), 2u);
  // No dialog runs because both files were accepted.
  EXPECT_EQ(dialogs_.Ran(), 0);
  EXPECT_TRUE(wnd_->SaveSnapshot(apptest::SnapshotPath("main_module_image2pdf")));
}
