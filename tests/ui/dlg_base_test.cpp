// The dialog bases: theme styles per layout, end codes, the dimming mask over the owner (its
// geometry, following the owner, none for hidden owners), owners disabled and enabled again
// through nested runs, recall, display and DPI changes.
#include <gtest/gtest.h>

#include "platform/win32/tick.h"
#include "ui/ctrl_part.h"
#include "ui_fixture.h"

using namespace SOUI;
using uitest::MakePlainWindow;
using uitest::ModalDriver;
using uitest::Pump;

namespace {

// Returns the screen rectangle of a native window, or all zeros if GetWindowRect fails.
RECT RectOf(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  return rc;
}

// Compares two rectangles field by field. It is paired with Str so that a failed check prints the
// actual rectangle.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Formats a rectangle as left,top,right,bottom for failure messages.
std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

// An owner that answers the mask-geometry query.
class AnsweringOwner : public IWindowProc {
 public:
  // Creates a visible popup at 200,150 to 600,450 whose window procedure is this object, so the
  // geometry query sent to it is answered by WindowProc below.
  explicit AnsweringOwner(MaskGeometryQuery answer) : answer_(answer) {
    WindowCreateInfo info;
    info.className = L"UiTestAnswering";
    info.style = WS_POPUP | WS_VISIBLE;
    info.rect = RECT{200, 150, 600, 450};
    info.proc = this;
    hwnd = CreateWindowW(info);
  }
  // For UM_MASK_GEOMETRY, lp points to a MaskGeometryQuery; the stored answer is copied into it
  // and 0 is returned. Every other message goes to the default procedure.
  LRESULT WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == UM_MASK_GEOMETRY) {
      *reinterpret_cast<MaskGeometryQuery*>(lp) = answer_;
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  HWND hwnd = nullptr;

 private:
  MaskGeometryQuery answer_;
};

}  // namespace

using DlgBase = UiTest;

// The same layout is built under three theme names, and the probe child's text colour shows which
// themeStyle section was applied.
TEST_F(DlgBase, ThemeStyleOfTheCurrentThemeStylesTheLayout) {
  struct Case {
    const wchar_t* theme;
    COLORREF expected;
  } cases[] = {
      {L"default", RGBA(0xFF, 0, 0, 0xFF)},  // the first matching section wins
      {L"panda", RGBA(0, 0xFF, 0, 0xFF)},
      {L"Default", RGBA(0x33, 0x33, 0x33, 0xFF)},  // compared exactly: no section, the tag default
  };
  for (const Case& c : cases) {
    // CurrentThemeName is global state that is read when the window is created.
    CurrentThemeName = c.theme;
    SDlgBaseWnd wnd(L"LAYOUT:dlg_test");
    ASSERT_TRUE(wnd.Create(nullptr));
    EXPECT_EQ(wnd.FindChildByName(L"probe")->GetTextColor(), c.expected) << U8(c.theme);
  }
  // The theme name is restored so that later tests see the default theme.
  CurrentThemeName = L"default";
  // The pool leaves the application's style stack with its window object.
  EXPECT_EQ(app_->GetStyle(L"cls_probe"), nullptr);

  // An empty themeStyle element has no section to choose from, and SelectThemeStyle reports this
  // as -1.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<themeStyle><!-- none --></themeStyle>"));
  EXPECT_EQ(SelectThemeStyle(doc.child("themeStyle"), nullptr), -1);
}

// ModalDriver runs each script inside the dialog's modal loop, and each script ends the run in a
// different way.
TEST_F(DlgBase, EndCodes) {
  struct Case {
    const char* how;
    ModalDriver::Script script;
    INT_PTR expected;
  };
  // A destroyed window returns IDCLOSE. A recall returns 100, the same value Recall itself returns
  // in its row.
  const Case cases[] = {
      {"OK", [](SDlgBase& d) { uitest::PostClick(d, L"btn_ok"); }, IDOK},
      {"Cancel", [](SDlgBase& d) { uitest::PostClick(d, L"btn_cancel"); }, IDCANCEL},
      {"system close", [](SDlgBase& d) { d.PostMessage(WM_SYSCOMMAND, SC_CLOSE); }, IDCANCEL},
      {"destroyed", [](SDlgBase& d) { DestroyWindow(d.m_hWnd); }, IDCLOSE},
      {"recalled", [](SDlgBase& d) { EXPECT_EQ(d.Recall(), 100); }, 100},
  };
  for (const Case& c : cases) {
    ModalDriver driver;
    driver.Queue(c.script);
    SDlgBase dlg(L"LAYOUT:dlg_test");
    EXPECT_EQ(dlg.ShowModal(nullptr), c.expected) << c.how;
    // The stack must hold no open dialog after a run, however the run ended.
    EXPECT_TRUE(CModalDlgStack::Instance()->GetOpenDialogs().empty()) << c.how;
  }
  // A layout that cannot be loaded: no run, and nothing left behind.
  const HWND owner = MakePlainWindow();
  // This layout name does not resolve, so ShowModal returns -1 without entering a loop. The owner
  // must stay enabled and no mask may be left.
  SDlgBase broken(L"LAYOUT:no_such_layout");
  EXPECT_EQ(broken.ShowModal(owner), -1);
  EXPECT_TRUE(CModalDlgStack::Instance()->GetOpenDialogs().empty());
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(broken.GetMask(), nullptr);
}

TEST_F(DlgBase, MaskCoversTheOwnerFollowsItAndGoesAway) {
  // With the test clock, the mask's follow timer fires only when the clock is advanced, not in
  // real time.
  EnableTestClock(1000);
  // The owner spans 100,100 to 500,400, and the mask is expected to be 7 pixels larger on every
  // side: 93,93 to 507,407.
  const HWND owner = MakePlainWindow(true, RECT{100, 100, 500, 400});
  // The owner takes the focus here so the checks after the run can see that the focus returned to
  // it.
  SetFocus(owner);
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    SDlgBaseWnd* mask = d.GetMask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(GetWindowTextString(mask->m_hWnd), L"mask");
    EXPECT_TRUE(Same(RectOf(mask->m_hWnd), RECT{93, 93, 507, 407})) << Str(RectOf(mask->m_hWnd));
    EXPECT_TRUE(IsWindowVisible(mask->m_hWnd));
    // The mask is visible but disabled, and the owner stays disabled for the whole run.
    EXPECT_FALSE(IsWindowEnabled(mask->m_hWnd));
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(GetParent(d.m_hWnd), mask->m_hWnd) << "the mask is the dialog's parent for the run";
    EXPECT_EQ(GetParent(mask->m_hWnd), owner);
    // The dimming colour fills the mask inside its 7-pixel border.
    SAutoRefPtr<SBitmap> shot(mask->Render().Snapshot(), false);
    // Alpha 0x88 at (200,150), well inside the dimmed area, against 0 at (3,3), which lies within
    // the 7-pixel border.
    EXPECT_EQ(GetAValue(shot->PixelAt(200, 150)), 0x88);
    EXPECT_EQ(GetAValue(shot->PixelAt(3, 3)), 0);

    // The owner moves and grows: within 500 ms the mask follows.
    SetWindowPos(owner, nullptr, 150, 120, 500, 350, SWP_NOZORDER);
    // After 499 ms the mask has not moved. On the 500th ms the timer fires, and the mask takes the
    // owner's new rectangle 150,120 to 650,470 grown by 7 pixels: 143,113 to 657,477.
    AdvanceTestClock(499);
    Pump();
    EXPECT_TRUE(Same(RectOf(mask->m_hWnd), RECT{93, 93, 507, 407}));
    AdvanceTestClock(1);
    Pump();
    EXPECT_TRUE(Same(RectOf(mask->m_hWnd), RECT{143, 113, 657, 477})) << Str(RectOf(mask->m_hWnd));
    d.EndModal(IDOK);
  });
  SDlgBase dlg(L"LAYOUT:dlg_test");
  EXPECT_EQ(dlg.ShowModal(owner), IDOK);
  // The mask is gone once the run ends.
  EXPECT_EQ(dlg.GetMask(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Both the focus and the foreground window return to the owner after the dialog and the mask are
  // gone.
  EXPECT_EQ(GetFocus(), owner) << "the owner had the focus";
  EXPECT_EQ(GetForegroundWindow(), owner);
  // The test clock is switched off so that later tests run in real time.
  DisableTestClock();
}

// Each row makes a different kind of owner. The checks cover whether a mask appears, its
// rectangle, and whether its corner is cut away.
TEST_F(DlgBase, MaskGeometryOfLayeredAnsweringHiddenAndMinimisedOwners) {
  struct Case {
    const char* owner;
    std::function<HWND()> make;
    bool masked;
    RECT expected;
    bool rounded;
  };
  // These radii and margins are the answering owner's reply. The margins grow its rectangle
  // 200,150,600,450 by 1 on the left, 2 on top, 3 on the right and 4 at the bottom, giving
  // 199,148,603,454, with no 7-pixel border.
  MaskGeometryQuery margins;
  margins.radiusX = margins.radiusY = 20;
  margins.hasMargins = true;
  margins.marginLeft = 1, margins.marginTop = 2, margins.marginRight = 3, margins.marginBottom = 4;
  AnsweringOwner answering(margins);
  const Case cases[] = {
      {"layered", [] {
         // For a layered owner the mask matches the owner's rectangle 100,100,500,400 exactly,
         // without the 7-pixel border.
         const HWND w = MakePlainWindow(true, RECT{100, 100, 500, 400});
         SetWindowLongPtrW(w, GWL_EXSTYLE, WS_EX_LAYERED);
         return w;
       }, true, RECT{100, 100, 500, 400}, false},
      {"answering with margins and radii", [&] { return answering.hwnd; }, true, RECT{199, 148, 603, 454}, true},
      {"minimised", [] {
         // A minimised owner still gets a mask. The mask covers the owner's unminimised rectangle
         // grown by 7 pixels, 93,93 to 507,407.
         const HWND w = MakePlainWindow(true, RECT{100, 100, 500, 400});
         ShowWindow(w, SW_MINIMIZE);
         return w;
       }, true, RECT{93, 93, 507, 407}, false},
      {"hidden", [] { return MakePlainWindow(false); }, false, RECT{}, false},
      {"desktop", [] { return GetDesktopWindow(); }, false, RECT{}, false},
  };
  for (const Case& c : cases) {
    const HWND owner = c.make();
    ModalDriver driver;
    driver.Queue([&](SDlgBase& d) {
      SDlgBaseWnd* mask = d.GetMask();
      // The hidden owner and the desktop get no mask; every other row gets one.
      EXPECT_EQ(mask != nullptr, c.masked) << c.owner;
      if (mask) {
        EXPECT_TRUE(Same(RectOf(mask->m_hWnd), c.expected)) << c.owner << ": " << Str(RectOf(mask->m_hWnd));
        SAutoRefPtr<SBitmap> shot(mask->Render().Snapshot(), false);
        // Inside the corner of the dimmed area: cut away when the owner asked for round corners.
        EXPECT_EQ(GetAValue(shot->PixelAt(8, 8)) == 0, c.rounded) << c.owner;
          } else {
        // Without a mask, the dialog is parented directly to the owner.
        EXPECT_EQ(GetParent(d.m_hWnd), owner) << c.owner;
      }
      d.EndModal(IDOK);
    });
    SDlgBase dlg(L"LAYOUT:dlg_test");
    EXPECT_EQ(dlg.ShowModal(owner), IDOK) << c.owner;
  }
}

// A runs over main. B is nested over A through the stack's owner. C then runs with main as its
// owner while A is still open. The log records which windows are enabled at each step.
TEST_F(DlgBase, NestedDialogsDisableAndEnableTheirOwnersInTurn) {
  CModalDlgStack* stack = CModalDlgStack::Instance();
  const HWND main = MakePlainWindow(true, RECT{50, 50, 850, 650});
  // main is registered with the stack; once A is open, the stack reports A as the current owner.
  stack->AddOwnerWindow(main);
  std::vector<std::string> log;
  // Appends "<name> enabled" or "<name> disabled" to the log, building the sequence checked at the
  // end.
  auto state = [&](const char* what, HWND w) { log.push_back(std::string(what) + (IsWindowEnabled(w) ? " enabled" : " disabled")); };
  ModalDriver driver;
  SDlgBase* outer = nullptr;
  driver.Queue([&](SDlgBase& a) {
    outer = &a;
    state("main", main);
    EXPECT_EQ(stack->GetOwnerWindow(), a.m_hWnd);
    // B opens over A, the owner the stack gives.
    driver.Queue([&](SDlgBase& b) {
      EXPECT_EQ(GetParent(b.GetMask()->m_hWnd), a.m_hWnd);
      state("main", main);
      state("A", a.m_hWnd);
      b.EndModal(IDOK);
    });
    SDlgBase inner(L"LAYOUT:dlg_test");
    // The inner run disables A, and A is enabled again when it ends, which gives "A disabled" and
    // then "A enabled".
    EXPECT_EQ(inner.ShowModal(stack->GetOwnerWindow()), IDOK);
    state("main", main);
    state("A", a.m_hWnd);
    // C is shown with the main window as owner while A still runs: its end must not enable
    // the main window under A.
    driver.Queue([&](SDlgBase& c) { c.EndModal(IDCANCEL); });
    SDlgBase stale(L"LAYOUT:dlg_test");
    // C is owned by main, which is already disabled under A. The log entry after C's run shows
    // main still disabled.
    EXPECT_EQ(stale.ShowModal(main), IDCANCEL);
    state("main", main);
    a.EndModal(IDOK);
  });
  SDlgBase dlg(L"LAYOUT:dlg_test");
  EXPECT_EQ(dlg.ShowModal(stack->GetOwnerWindow()), IDOK);
  state("main", main);
  // Seven entries in order: main is disabled when A opens; main and A are disabled under B; A is
  // enabled after B; main is still disabled after C; main is enabled once A ends.
  EXPECT_EQ(log, (std::vector<std::string>{"main disabled", "main disabled", "A disabled", "main disabled", "A enabled",
                                           "main disabled", "main enabled"}));
}

// A is ended from inside B's run. B ends first with the recall code 100, and then A's loop returns
// IDOK.
TEST_F(DlgBase, EndingAnOuterDialogRecallsTheInnerOneFirst) {
  const HWND main = MakePlainWindow();
  CModalDlgStack::Instance()->AddOwnerWindow(main);
  std::vector<std::string> log;
  ModalDriver driver;
  INT_PTR innerCode = 0;
  driver.Queue([&](SDlgBase& a) {
    driver.Queue([&](SDlgBase&) {
      a.EndModal(IDOK);  // e.g. a timer of A ends it while B is open
      // main is already enabled right after EndModal on A returns, while B's script is still
      // running.
      log.push_back(IsWindowEnabled(main) ? "main enabled" : "main disabled");
    });
    SDlgBase b(L"LAYOUT:dlg_test");
    innerCode = b.ShowModal(a.m_hWnd);
    log.push_back("B ended");
  });
  SDlgBase a(L"LAYOUT:dlg_test");
  EXPECT_EQ(a.ShowModal(main), IDOK);
  EXPECT_EQ(innerCode, 100);
  EXPECT_EQ(log, (std::vector<std::string>{"main enabled", "B ended"}));
  EXPECT_TRUE(IsWindowEnabled(main));
}

// ShowModalOnTop takes the last window added to the stack as its owner, which here is a hidden
// one.
TEST_F(DlgBase, ShowModalOnTopFallsBackToTheLastOwnerWindow) {
  const HWND hidden = MakePlainWindow(false);
  CModalDlgStack::Instance()->AddOwnerWindow(hidden);
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    EXPECT_EQ(d.GetMask(), nullptr) << "a hidden owner gets no mask";
    EXPECT_EQ(GetParent(d.m_hWnd), hidden);
    EXPECT_FALSE(IsWindowEnabled(hidden)) << "still disabled for the run";
    d.EndModal(IDOK);
  });
  SDlgBase dlg(L"LAYOUT:dlg_test");
  EXPECT_EQ(dlg.ShowModalOnTop(), IDOK);
  EXPECT_TRUE(IsWindowEnabled(hidden));
}

// WM_DISPLAYCHANGE carries the new screen size. The first row shows a layout minimum of 300x200. A
// window lower than that minimum is raised to it, capped at the screen size: 280x150 on 250x180
// becomes 250x180. A window at least 200 high keeps its size even if it is narrower.
TEST_F(DlgBase, DisplayChangeCapsAWindowLowerThanItsMinimumAtTheScreenSize) {
  struct Case {
    SIZE window, screen, expected;
  } cases[] = {
      {{280, 150}, {1920, 1080}, {300, 200}},
      {{280, 150}, {250, 180}, {250, 180}},
      {{320, 150}, {250, 180}, {320, 180}},  // wide enough: the width stays
      {{200, 250}, {250, 180}, {200, 250}},  // high enough: untouched
  };
  for (const Case& c : cases) {
    SDlgBaseWnd wnd(L"LAYOUT:dlg_test");
    ASSERT_TRUE(wnd.Create(nullptr));
    wnd.SetWindowPos(nullptr, 10, 20, c.window.cx, c.window.cy, SWP_NOZORDER);
    // wParam 32 is the colour depth, and lParam packs the screen width and height, as
    // WM_DISPLAYCHANGE defines.
    wnd.SendMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(c.screen.cx, c.screen.cy));
    const RECT rc = wnd.GetWindowRect();
    // The position is kept; only the size changes.
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(rc.right - rc.left, c.expected.cx) << c.window.cx << "x" << c.window.cy;
    EXPECT_EQ(rc.bottom - rc.top, c.expected.cy) << c.window.cx << "x" << c.window.cy;
  }
}

// WM_DPICHANGED at 144 dpi, 1.5 times 96, moves the scale from 100 to 150.
TEST_F(DlgBase, DpiChangeRescalesTheTreeAndTheWindow) {
  SDlgBaseWnd wnd(L"LAYOUT:dlg_test");
  ASSERT_TRUE(wnd.Create(nullptr));
  wnd.SendMessage(WM_INITDIALOG);
  EXPECT_EQ(wnd.GetScale(), 100);
  const RECT before = wnd.GetWindowRect();
  const int okWidth = wnd.FindChildByName(L"btn_ok")->GetWindowRect().right - wnd.FindChildByName(L"btn_ok")->GetWindowRect().left;
  // Only the top-left corner of this suggestion is borne out by the checks. The window moves to
  // 40,30, and its width becomes the old width times 3/2, not the zero right and bottom.
  RECT suggested{40, 30, 0, 0};
  wnd.SendMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(wnd.GetScale(), 150);
  const RECT after = wnd.GetWindowRect();
  EXPECT_EQ(after.left, 40);
  EXPECT_EQ(after.top, 30);
  EXPECT_EQ(after.right - after.left, (before.right - before.left) * 3 / 2);
  // Rendering lays the children out again, so btn_ok's rectangle reflects the new scale.
  wnd.Render();
  const RECT ok = wnd.FindChildByName(L"btn_ok")->GetWindowRect();
  EXPECT_EQ(ok.right - ok.left, okWidth * 3 / 2);
}

// With a null owner the dialog has no mask. A WM_TIMER carrying the mask timer id is still not
// swallowed, so both it and id 7 reach the part's OnPartTimer, in that order.
TEST_F(DlgBase, MaskTimerOfADialogWithoutMaskGoesToThePartsLikeAnyTimer) {
  struct TimerHandler : ISCtrlPartHandler {
    void OnPartInit() override {}
    void OnPartCommand(UINT, UINT, HWND) override {}
    LRESULT OnPartMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnPartCopyData(HWND, COPYDATASTRUCT*) override {}
    void OnPartTimer(UINT_PTR id) override { timers.push_back(id); }
    std::vector<UINT_PTR> timers;
  } handler;
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    auto* part = d.FindChildByName2<SCtrlPart>(L"part_a");
    part->SetHandler(&handler);
    handler.part = part;
    // Adding the part to the dialog's part list is what lets the two timers reach the handler.
    d.GetPartWindows().push_back(part);
    d.SendMessage(WM_TIMER, SDlgBase::kMaskTimerId);
    d.SendMessage(WM_TIMER, 7);
    d.EndModal(IDOK);
  });
  SDlgBase dlg(L"LAYOUT:dlg_test");
  EXPECT_EQ(dlg.ShowModal(nullptr), IDOK);
  EXPECT_EQ(handler.timers, (std::vector<UINT_PTR>{SDlgBase::kMaskTimerId, 7}));
}
