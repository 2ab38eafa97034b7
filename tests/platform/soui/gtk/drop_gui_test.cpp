// Drops from another program through GTK's drag and drop (XDND): the drop target registered
// for a control gets DragEnter / DragOver / DragLeave / Drop with screen points and a CF_HDROP
// data object holding the whole paths.
#include <atomic>
#include <fstream>

#include "gui_fixture.h"
#include "platform/shell/drop_target.h"
#include "platform/win32/codepage.h"
#include "tests/support/temp_dir.h"

using namespace guitest;
using namespace SOUI;

namespace {

class GtkDrop : public GuiTest {};

// Records the calls it gets; answers every drag with the link effect.
class RecordingDropTarget : public IDropTarget {
 public:
  // Hands out this same object for IUnknown and IDropTarget and adds a reference each time; any
  // other interface gets E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDropTarget)) return E_NOINTERFACE;
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  // Keeps the paths seen on entry so the test can check that they already match the dropped ones.
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    calls.push_back("enter");
    enterPaths = PathsOf(data);
    last = pt;
    *effect = DROPEFFECT_LINK;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL pt, DWORD* effect) override {
    // Consecutive DragOver calls fold into one "over" entry, so the recorded sequence does not
    // depend on how many motion events the drag produced.
    if (calls.empty() || calls.back() != "over") calls.push_back("over");
    last = pt;
    *effect = DROPEFFECT_LINK;
    return S_OK;
  }
  HRESULT DragLeave() override {
    calls.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    calls.push_back("drop");
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Checks whether the data object offers CF_HDROP as an HGLOBAL at all, apart from reading the
    // paths, so that a text drop can show it carries no file list.
    hasFileList = data && data->QueryGetData(&format) == S_OK;
    dropPaths = PathsOf(data);
    last = pt;
    *effect = DROPEFFECT_LINK;
    return S_OK;
  }

  // Reads the CF_HDROP list: it locks the global memory, lets DragQueryFilePaths read the whole
  // paths, then unlocks and releases the medium. A null data object, or one without the format,
  // gives an empty list.
  static std::vector<std::wstring> PathsOf(IDataObject* data) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    if (!data || data->GetData(&format, &medium) != S_OK) return {};
    auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    std::vector<std::wstring> paths = DragQueryFilePaths(drop);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return paths;
  }

  // The count starts at 1 for the test that owns the object; nothing frees it when the count
  // reaches zero.
  std::atomic<ULONG> refs{1};
  // These are written by the drop callbacks on the UI thread; scripts read them through
  // UiCaller::WaitFor, which runs its check on that thread.
  std::vector<std::string> calls;
  std::vector<std::wstring> enterPaths, dropPaths;
  bool hasFileList = false;
  POINTL last{};
};

std::wstring Wide(const std::filesystem::path& p) { return DecodeCodePage(CP_UTF8, p.string()); }

}  // namespace

class GtkDropZone : public GtkDrop {
 protected:
  void SetUp() override {
    GtkDrop::SetUp();
    if (HasFatalFailure()) return;
    host_ = std::make_unique<RecordingHost>(L"LAYOUT:wnd_gui");
    // The host at x 300 lies to the right of the drag source, whose 160 by 100 window starts at
    // (40, 60), so the two do not overlap.
    ShowAndWait(*host_, 300, 40);
    SWindow* zone = host_->FindChildByName(L"wnd_drop");
    ASSERT_TRUE(zone);
    // TearDown destroys the host before the fixture's members go, so this registration never
    // outlives target_.
    ASSERT_TRUE(zone->GetContainer()->RegisterDragDrop(zone, &target_));
    zoneAt_ = ScreenCenter(*host_, L"wnd_drop");
    clickAt_ = ScreenCenter(*host_, L"btn_click");
  }
  void TearDown() override {
    // The drag source is stopped first; Stop does nothing while source_ is still -1.
    Stop(source_);
    host_.reset();
    GtkDrop::TearDown();
  }
  // Starts the drag source at (40, 60) with the given kind and items.
  void StartSource(const std::string& kind, const std::vector<std::string>& items) {
    std::vector<std::string> argv{GTK_TEST_HELPER, "drag-source", "40", "60", kind};
    argv.insert(argv.end(), items.begin(), items.end());
    std::string line;
    // Blocks until the helper prints its first line; "ready" means its window is on the screen.
    source_ = StartAndWaitForLine(argv, &line);
    ASSERT_EQ("ready", line);
  }
  // Presses on the source and moves in steps to each point, resting at the last one.
  static void DragThrough(const std::vector<POINT>& points, bool release) {
    // (120, 110) is the middle of the source window, (40 + 80, 60 + 50), where the press starts
    // the drag.
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", "120", "110", "mousedown", "1"}));
    POINT from{120, 110};
    for (const POINT& to : points) {
      for (int i = 1; i <= 6; ++i) {
        // Each leg is cut into six equal steps by integer division; from (120, 110) to (420, 200)
        // the first step lands at (170, 125).
        const long x = from.x + (to.x - from.x) * i / 6, y = from.y + (to.y - from.y) * i / 6;
        EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(x), Num(y)}));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
      from = to;
    }
    // The pointer rests before the release, which gives the last motion time to reach the target.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (release) {
      EXPECT_EQ(0, Xdotool({"mouseup", "1"}));
    }
  }

  std::unique_ptr<RecordingHost> host_;
  RecordingDropTarget target_;
  POINT zoneAt_{}, clickAt_{};
  pid_t source_ = -1;
};

TEST_F(GtkDropZone, FilesDroppedFromAnotherProgramReachTheTargetWithWholePaths) {
  qxtest::TempDir dir;
  const auto first = dir.Write("my docs 文件夹/a b 中文 report.pdf", "%PDF-1.4\n");
  const auto second = dir.Write("my docs 文件夹/second file.txt", "x");
  StartSource("files", {first.string(), second.string()});
  UiCaller ui;
  ASSERT_TRUE(RunScript([&] {
    // The second point, 10 right and 5 down, is where the button is released, so the drop point
    // must equal it.
    DragThrough({zoneAt_, POINT{zoneAt_.x + 10, zoneAt_.y + 5}}, true);
    EXPECT_TRUE(ui.WaitFor([&] { return !target_.calls.empty() && target_.calls.back() == "drop"; }));
  }));
  const std::vector<std::string> expected{"enter", "over", "drop"};
  EXPECT_EQ(expected, target_.calls);
  const std::vector<std::wstring> paths{Wide(first), Wide(second)};
  EXPECT_EQ(paths, target_.enterPaths);
  EXPECT_EQ(paths, target_.dropPaths);
  EXPECT_TRUE(target_.hasFileList);
  // The drop point is where the pointer let go, on the screen.
  EXPECT_EQ(zoneAt_.x + 10, target_.last.x);
  EXPECT_EQ(zoneAt_.y + 5, target_.last.y);
}

TEST_F(GtkDropZone, DragThatMovesOffTheTargetEndsWithDragLeave) {
  qxtest::TempDir dir;
  const auto file = dir.Write("one.pdf", "%PDF-1.4\n");
  StartSource("files", {file.string()});
  UiCaller ui;
  ASSERT_TRUE(RunScript([&] {
    // Over the zone, then over a control of the same window without a target, then back to
    // the source, where the drag ends.
    DragThrough({zoneAt_, clickAt_, POINT{100, 100}}, true);
    EXPECT_TRUE(ui.WaitFor([&] { return !target_.calls.empty() && target_.calls.back() == "leave"; }));
    // The short wait after the leave lets any late call show up in the exact comparison below.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }));
  const std::vector<std::string> expected{"enter", "over", "leave"};
  EXPECT_EQ(expected, target_.calls);
}

TEST_F(GtkDropZone, DroppedTextCarriesNoFileList) {
  StartSource("text", {"just some words"});
  UiCaller ui;
  ASSERT_TRUE(RunScript([&] {
    DragThrough({zoneAt_}, true);
    EXPECT_TRUE(ui.WaitFor([&] { return !target_.calls.empty() && target_.calls.back() == "drop"; }));
  }));
  // A text drag still ends in Drop, but its data object has no CF_HDROP format.
  EXPECT_FALSE(target_.hasFileList);
  EXPECT_TRUE(target_.dropPaths.empty());
}
