// Toasts and the busy overlay: the toast shows over the stack's owner without taking the focus,
// fades with alpha 255 x remaining / 200 over its last 200 ms, and a new toast replaces the
// shown one; the overlay follows the busy count of its owner.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/win32/tick.h"
#include "ui/controls/gif_player.h"
#include "ui/dlg_toast.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

struct WindowEntry : IDlgRecall {
  explicit WindowEntry(HWND w) : hwnd(w) {}
  int Recall() override { return 100; }
  HWND GetRecallWindow() override { return hwnd; }
  HWND hwnd;
};

// The midpoint uses integer division of the window rectangle in screen coordinates; callers allow
// one pixel either way.
POINT CentreOf(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

}  // namespace

class Toast : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InstallEnglish();
    toast_ = SDlgToastOwn::Instance();
    // As the program creates it at start-up: no owner, no size, initialised, hidden.
    ASSERT_TRUE(toast_->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
    // WM_INITDIALOG is sent by hand after Create so the toast counts as initialised before any
    // ShowToast, as at start-up.
    toast_->SendMessage(WM_INITDIALOG);
    toast_->ShowWindow(SW_HIDE);
    ASSERT_TRUE(toast_->IsInitialised());
  }
  void TearDown() override {
    // The window is destroyed before the singleton is released, so the next test's SetUp creates
    // the toast again.
    toast_->DestroyWindow();
    SDlgToastOwn::Release();
    UiTest::TearDown();
  }
  SDlgToastOwn* toast_ = nullptr;
};

TEST_F(Toast, ShowsOverTheOwnerWithoutTakingTheFocusAndFades) {
  // Starting the driven clock at 0 means timers advance only through AdvanceTestClock.
  EnableTestClock(0);
  // Registered as an owner, this window becomes the toast's reference: its centre is (500, 400).
  const HWND owner = uitest::MakePlainWindow(true, RECT{100, 100, 900, 700});
  CModalDlgStack::Instance()->AddOwnerWindow(owner);
  SetFocus(owner);
  SetActiveWindow(owner);
  toast_->ShowToast(tr(L"文件不存在：文件可能被删除/重命名/被移动到其他路径", L"text"), L"");
  EXPECT_TRUE(toast_->IsWindowVisible());
  EXPECT_TRUE(IsWindowTopmost(toast_->m_hWnd));
  EXPECT_EQ(GetFocus(), owner);
  EXPECT_EQ(GetActiveWindow(), owner);
  ASSERT_EQ(toast_->GetLineWindows().size(), 1u);
  EXPECT_EQ(toast_->GetLineWindows()[0]->GetWindowText(), L"File not found: it may be deleted/renamed/moved.");
  const POINT c = CentreOf(toast_->m_hWnd);
  EXPECT_NEAR(c.x, 500, 1);
  EXPECT_NEAR(c.y, 400, 1);
  const RECT rc = toast_->GetWindowRect();
  const SIZE text = toast_->GetLineWindows()[0]->MeasureText(toast_->GetLineWindows()[0]->GetWindowText());
  // The toast is as wide as its one line of text plus 14 and 32.
  EXPECT_EQ(rc.right - rc.left, text.cx + 14 + 32) << "the window takes its content's size";
  toast_->SaveSnapshot(SnapshotPath("toast"));

  // 100 ticks of 10 ms cover the toast's 1000 ms. Alpha stays 255 while more than 200 ms remain,
  // then falls to 255 × remaining / 200. For example, at tick 85 there are 150 ms left, so alpha
  // is 191. At tick 99 there are 10 ms left, so alpha is 12. Tick 100 hides the toast, so it is
  // skipped.
  for (int tick = 1; tick <= 100; ++tick) {
    AdvanceTestClock(10);
    uitest::Pump();
    const float remaining = 1000.f - 10.f * tick;
    if (tick < 100) {
      const BYTE expected = remaining > 200.f ? 255 : static_cast<BYTE>((1.f - (200.f - remaining) / 200.f) * 255.f);
      ASSERT_EQ(toast_->GetLayerAlpha(), expected) << "tick " << tick;
      ASSERT_TRUE(toast_->IsWindowVisible()) << "tick " << tick;
    }
  }
  EXPECT_EQ(toast_->GetLayerAlpha(), 12) << "the last alpha before hiding: 255 x 10 / 200";
  EXPECT_FALSE(toast_->IsWindowVisible());
  // Once hidden, the remaining time is back at 1000 for the next toast.
  EXPECT_EQ(toast_->GetRemaining(), 1000.f);
  AdvanceTestClock(100);
  uitest::Pump();
  EXPECT_FALSE(toast_->IsWindowVisible()) << "the timer stopped";
  DisableTestClock();
}

TEST_F(Toast, ANewToastReplacesTheShownOneAtFullOpacity) {
  EnableTestClock(0);
  toast_->ShowToast(L"first", L"");
  // After 850 ms, 150 ms remain, so the fade has begun.
  for (int i = 0; i < 85; ++i) AdvanceTestClock(10), uitest::Pump();
  EXPECT_LT(toast_->GetLayerAlpha(), 255);
  // The new toast restores full alpha and restarts the clock: it stays visible for 99 more ticks
  // and hides on the 100th.
  toast_->ShowToast(L"second", L"gs_dot_blue");
  ASSERT_EQ(toast_->GetLineWindows().size(), 1u);
  EXPECT_EQ(toast_->GetLineWindows()[0]->GetWindowText(), L"second");
  EXPECT_EQ(toast_->GetLayerAlpha(), 255);
  for (int i = 0; i < 99; ++i) AdvanceTestClock(10), uitest::Pump();
  EXPECT_TRUE(toast_->IsWindowVisible()) << "the second toast stays its full time";
  AdvanceTestClock(10), uitest::Pump();
  EXPECT_FALSE(toast_->IsWindowVisible());

  // An empty text shows no line, only the icon.
  toast_->ShowToast(L"", L"gs_dot_blue");
  EXPECT_TRUE(toast_->GetLineWindows().empty());
  EXPECT_TRUE(toast_->IsWindowVisible());
  DisableTestClock();
}

TEST_F(Toast, CentresOverTheOpenDialogOrTheScreen) {
  const HWND dialog = uitest::MakePlainWindow(true, RECT{300, 200, 700, 500});
  WindowEntry entry(dialog);
  // The pushed dialog spans 300..700 by 200..500, so the toast centres on (500, 350).
  CModalDlgStack::Instance()->Push(&entry);
  toast_->ShowToast(L"over the dialog", L"");
  EXPECT_NEAR(CentreOf(toast_->m_hWnd).x, 500, 1);
  EXPECT_NEAR(CentreOf(toast_->m_hWnd).y, 350, 1);
  CModalDlgStack::Instance()->Pop(&entry);
  // With the entry popped and the dialog hidden, the toast centres on the screen.
  ShowWindow(dialog, SW_HIDE);
  toast_->ShowToast(L"over the screen", L"");
  EXPECT_NEAR(CentreOf(toast_->m_hWnd).x, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR(CentreOf(toast_->m_hWnd).y, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

using BusyOverlay = UiTest;

TEST_F(BusyOverlay, CoversItsOwnerAndCountsBusyRequests) {
  InstallEnglish();
  const HWND owner = uitest::MakePlainWindow(true, RECT{100, 100, 900, 700});
  SDlgMoDal overlay;
  ASSERT_TRUE(CreateBusyOverlay(overlay, owner));
  EXPECT_FALSE(overlay.IsWindowVisible());
  EXPECT_EQ(GetParent(overlay.m_hWnd), owner);
  RECT rc = overlay.GetWindowRect();
  // The overlay sits 7 pixels inside the owner on each side: 100 + 7 = 107 and 900 - 7 = 893.
  EXPECT_EQ(rc.left, 107);
  EXPECT_EQ(rc.top, 107);
  EXPECT_EQ(rc.right, 893);
  EXPECT_EQ(rc.bottom, 693);
  EXPECT_EQ(GetWindowTextString(overlay.m_hWnd), L"Loading");

  int count = 0;
  // Begin and End keep a request count. Two Begins and one End leave the overlay shown. An End at
  // zero leaves the count at 0 and the overlay hidden.
  BusyOverlayBegin(overlay, count);
  BusyOverlayBegin(overlay, count);
  BusyOverlayEnd(overlay, count);
  EXPECT_TRUE(overlay.IsWindowVisible()) << "one request still open";
  BusyOverlayEnd(overlay, count);
  EXPECT_FALSE(overlay.IsWindowVisible());
  BusyOverlayEnd(overlay, count);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(overlay.IsWindowVisible());
  BusyOverlayBegin(overlay, count);
  EXPECT_TRUE(overlay.IsWindowVisible());

  // The animation sits above the centre, the text under it; the layer dims what is below.
  overlay.Render();
  auto* gif = overlay.FindChildByName2<SGifPlayer>(L"gif_loading");
  ASSERT_TRUE(gif);
  EXPECT_TRUE(gif->IsOnTimeline());
  const RECT g = gif->GetWindowRect();
  EXPECT_EQ(g.right - g.left, 80);
  // The 80-pixel animation is centred across the 786-pixel overlay and its top is 56 pixels above
  // the centre of the 586-pixel height.
  EXPECT_EQ(g.left, 786 / 2 - 40);
  EXPECT_EQ(g.top, 586 / 2 - 56);
  SWindow* text = overlay.FindChildByName(L"text_describe");
  EXPECT_EQ(text->GetWindowText(), L"Please wait, processing...");
  EXPECT_GT(text->GetWindowRect().top, g.bottom);
  SAutoRefPtr<SBitmap> shot(overlay.Render().Snapshot(), false);
  // The corner pixel has alpha 0x55, so the layer is partly transparent over the owner.
  EXPECT_EQ(GetAValue(shot->PixelAt(5, 5)), 0x55);
  overlay.SaveSnapshot(SnapshotPath("busy_overlay"));

  PlaceBusyOverlay(overlay, RECT{0, 0, 400, 300});
  rc = overlay.GetWindowRect();
  // Placing keeps the 7-pixel inset: 400 - 2 × 7 = 386.
  EXPECT_EQ(rc.right - rc.left, 386);
}
