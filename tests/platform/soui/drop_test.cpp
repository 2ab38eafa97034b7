// The host's drop target hands drags to the targets registered for the windows under the
// point: entering, moving between windows (leave, enter), over a window without a target
// (refused), dropping, and a target that goes with its window.
#include "platform/shell/drop_target.h"
#include "platform/soui/shostwnd.h"
#include "soui_fixture.h"

using namespace SOUI;

namespace {

// Stands in for a drop target: each call appends "name:event@x,y" (or "name:leave") to the shared
// log, and every call it accepts answers DROPEFFECT_LINK. AddRef and Release only count and never
// delete, because the targets live on the test's stack.
class LoggingTarget : public IDropTarget {
 public:
  LoggingTarget(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT DragEnter(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    Log("enter", pt);
    // Shows that the dispatcher passed the drag's data object on to this target.
    sawData = data != nullptr;
    *effect = DROPEFFECT_LINK;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL pt, DWORD* effect) override {
    Log("over", pt);
    *effect = DROPEFFECT_LINK;
    return S_OK;
  }
  HRESULT DragLeave() override {
    log_->push_back(name_ + ":leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject*, DWORD, POINTL pt, DWORD* effect) override {
    Log("drop", pt);
    *effect = DROPEFFECT_LINK;
    return S_OK;
  }
  // Starts at 1 for the test's own hold, so any extra references taken by registration or by a
  // running drag show as values above 1.
  ULONG refs = 1;
  bool sawData = false;

 private:
  void Log(const char* what, POINTL pt) {
    log_->push_back(name_ + ":" + what + "@" + std::to_string(pt.x) + "," + std::to_string(pt.y));
  }
  std::string name_;
  std::vector<std::string>* log_;
};

// Turns a child's rectangle, relative to the host, into a screen point 2 pixels inside its
// top-left corner, then shifts it by dx and dy. For example, a host at 100,50 and a child at 10,60
// give 112,112.
POINTL ScreenPoint(SHostWnd& host, SWindow* w, int dx = 0, int dy = 0) {
  const RECT rc = w->GetWindowRect(), hostRc = host.GetWindowRect();
  return POINTL{hostRc.left + rc.left + 2 + dx, hostRc.top + rc.top + 2 + dy};
}

// Builds the same string that LoggingTarget::Log writes, so the expected log can be compared entry
// by entry.
std::string At(const char* prefix, POINTL pt) {
  return std::string(prefix) + "@" + std::to_string(pt.x) + "," + std::to_string(pt.y);
}

class HostDrops : public SouiTest {};

}  // namespace

TEST_F(HostDrops, DragsGoToTheTargetOfTheWindowUnderThePoint) {
  SHostWnd host(L"LAYOUT:dlg_main");
  ASSERT_TRUE(host.Create(nullptr));
  host.SetWindowPos(nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SWindow* content = host.FindChildByName(L"wnd_content");
  SWindow* line = host.FindChildByName(L"txt_line1");  // inside content, no target of its own
  SWindow* ok = host.FindChildByName(L"btn_ok");
  SWindow* no = host.FindChildByName(L"btn_no");
  ASSERT_TRUE(content && line && ok && no);
  std::vector<std::string> log;
  LoggingTarget a("a", &log), b("b", &log);
  ASSERT_TRUE(content->GetContainer()->RegisterDragDrop(content, &a));
  ASSERT_TRUE(ok->GetContainer()->RegisterDragDrop(ok, &b));
  // Registering the target took one reference.
  EXPECT_EQ(2u, a.refs);

  IDropTarget* hostTarget = GetRegisteredDropTarget(host.m_hWnd);
  ASSERT_TRUE(hostTarget);
  IDataObject* data = nullptr;
  ASSERT_EQ(S_OK, CreateFileDropDataObject({L"/x/a b.pdf"}, &data));
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
  // p1 and p2 both fall on txt_line1, so content's target "a" takes them. p3 and p5 fall on
  // btn_ok, which is "b", and p4 falls on btn_no, which has no target.
  const POINTL p1 = ScreenPoint(host, line), p2 = ScreenPoint(host, line, 3, 1), p3 = ScreenPoint(host, ok),
               p4 = ScreenPoint(host, no), p5 = ScreenPoint(host, ok, 1, 1);
  hostTarget->DragEnter(data, MK_LBUTTON, p1, &effect);
  EXPECT_EQ(DROPEFFECT_LINK, effect);
  hostTarget->DragOver(MK_LBUTTON, p2, &effect);
  hostTarget->DragOver(MK_LBUTTON, p3, &effect);
  hostTarget->DragOver(MK_LBUTTON, p4, &effect);
  EXPECT_EQ(DROPEFFECT_NONE, effect) << "no target over that button";
  effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
  EXPECT_EQ(S_OK, hostTarget->Drop(data, 0, p5, &effect));
  EXPECT_EQ(DROPEFFECT_LINK, effect);
  // Moving onto btn_no makes "b" leave. The drop at p5 then enters "b" again before dropping.
  const std::vector<std::string> expected{At("a:enter", p1), At("a:over", p2), "a:leave", At("b:enter", p3),
                                          "b:leave", At("b:enter", p5), At("b:drop", p5)};
  EXPECT_EQ(expected, log);
  EXPECT_TRUE(a.sawData && b.sawData);

  // A drag that leaves the host.
  log.clear();
  hostTarget->DragEnter(data, MK_LBUTTON, p1, &effect);
  hostTarget->DragLeave();
  EXPECT_EQ((std::vector<std::string>{At("a:enter", p1), "a:leave"}), log);

  // A window that goes takes its registration along; a drag still running over it ends.
  log.clear();
  hostTarget->DragEnter(data, MK_LBUTTON, p3, &effect);
  ok->DestroyWindow();
  // The registration's reference is gone, yet refs is still 2 while the drag is running.
  EXPECT_EQ(1u, b.refs - 1) << "the dispatcher still holds the target of the running drag";
  hostTarget->DragOver(MK_LBUTTON, p3, &effect);
  hostTarget->DragLeave();
  // Once the drag ends, only the test's own reference is left.
  EXPECT_EQ(1u, b.refs);
  host.DestroyWindow();
  EXPECT_EQ(1u, a.refs);
  // Destroying the host also removes the registration of its drop target.
  EXPECT_EQ(nullptr, GetRegisteredDropTarget(host.m_hWnd));
  // The dispatcher outlives the window while someone holds it, and refuses from then on.
  effect = DROPEFFECT_LINK;
  EXPECT_EQ(S_OK, hostTarget->DragEnter(data, 0, p1, &effect));
  // With its window gone, the dispatcher still answers S_OK but refuses every effect.
  EXPECT_EQ(DROPEFFECT_NONE, effect);
  hostTarget->Release();
  data->Release();
}
