// A modal dialog over its owner on a real display: while it runs, the owner is disabled (real
// clicks on it do nothing), calls sent from another thread are served by the nested loop, and
// when the dialog ends the owner takes clicks again.
#include "gui_fixture.h"
#include "platform/soui/shostdialog.h"
#include "platform/win32/message.h"

using namespace guitest;
using namespace SOUI;

namespace {

class GtkModal : public GuiTest {};

class TestDialog : public SHostDialog {
 public:
  TestDialog() : SHostDialog(L"LAYOUT:dlg_modal") {}
  static inline TestDialog* current = nullptr;

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD mapId = 0) override {
    if (msg == WM_INITDIALOG && mapId == 0) current = this;
    if (msg == WM_DESTROY && mapId == 0) current = nullptr;
    return SHostDialog::HandleWindowMessage(hwnd, msg, wp, lp, result, mapId);
  }
};

}  // namespace

TEST_F(GtkModal, DialogDisablesItsOwnerUntilItEnds) {
  RecordingHost owner(L"LAYOUT:wnd_gui");
  ShowAndWait(owner, 40, 40);
  const POINT openAt = ScreenCenter(owner, L"btn_modal");
  const POINT clickAt = ScreenCenter(owner, L"btn_click");
  INT_PTR result = -1;
  bool ownerEnabledAfter = false;
  owner.onClick = [&](const SStringW& name) {
    if (name != L"btn_modal") return;
    TestDialog dialog;
    result = dialog.ShowModal(owner.m_hWnd);
    ownerEnabledAfter = IsWindowEnabled(owner.m_hWnd);
  };

  UiCaller ui;
  bool servedInNestedLoop = false;
  ASSERT_TRUE(RunScript([&] {
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(openAt.x), Num(openAt.y), "click", "1"}));
    ASSERT_TRUE(ui.WaitFor([&] {
      return TestDialog::current && backend_->GetPaintCount(TestDialog::current->m_hWnd) > 0;
    }));
    // This call is served by the dialog's nested loop.
    ui.Call([&] {
      SMessageLoop* loop = TestDialog::current->GetMsgLoop();
      servedInNestedLoop = loop != app_->GetMsgLoop() && loop->IsRunning();
    });
    EXPECT_FALSE(ui.Get<bool>([&] { return IsWindowEnabled(owner.m_hWnd) != FALSE; }));
    const RECT dialogRc = ui.Get<RECT>([&] { return TestDialog::current->GetWindowRect(); });
    EXPECT_FALSE(clickAt.x >= dialogRc.left && clickAt.x < dialogRc.right && clickAt.y >= dialogRc.top &&
                 clickAt.y < dialogRc.bottom)
        << "the owner's button is not under the dialog";
    // A real click on the disabled owner reaches nothing.
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(clickAt.x), Num(clickAt.y), "click", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(1u, ui.Get<size_t>([&] { return owner.clicks.size(); }));
    // OK ends the dialog.
    const POINT okAt = ui.Get<POINT>([&] { return ScreenCenter(*TestDialog::current, L"btn_ok"); });
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(okAt.x), Num(okAt.y), "click", "1"}));
    ASSERT_TRUE(ui.WaitFor([&] { return result != -1; }));
    // The owner takes clicks again.
    EXPECT_EQ(0, Xdotool({"mousemove", "--sync", Num(clickAt.x), Num(clickAt.y), "click", "1"}));
    EXPECT_TRUE(ui.WaitFor([&] { return owner.clicks.size() == 2; }));
  }));
  EXPECT_TRUE(servedInNestedLoop);
  EXPECT_EQ(IDOK, result);
  EXPECT_TRUE(ownerEnabledAfter);
  ASSERT_EQ(2u, owner.clicks.size());
  EXPECT_EQ(L"btn_modal", owner.clicks[0].ToStd());
  EXPECT_EQ(L"btn_click", owner.clicks[1].ToStd());
}
