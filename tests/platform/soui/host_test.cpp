// Hosts with synthetic input: clicks raise the command event, hover and leave change states,
// capture, focus, accelerators, window timers on the test clock, scale, tooltips, and modal
// dialogs with their end codes, owner disabling and cross-thread sends while they run.
#include <atomic>
#include <thread>

#include "platform/soui/controls/scontrols.h"
#include "platform/soui/shostdialog.h"
#include "platform/win32/message.h"
#include "platform/win32/tick.h"
#include "soui_fixture.h"
#include "soui_input.h"

using namespace SOUI;
using namespace soui_test;

namespace {

// A host that records the events that reach its hook.
class RecordingHost : public SHostWnd {
 public:
  // Every instance loads the dlg_main layout, whose sizes the layout test below checks.
  RecordingHost() : SHostWnd(L"LAYOUT:dlg_main") {}
  // Records each event's id and source name in order and returns FALSE, so it watches without
  // marking the event handled.
  BOOL HandleEvent(EventArgs* evt) override {
    events.push_back(evt->GetID());
    names.push_back(evt->nameFrom);
    return FALSE;
  }
  std::vector<int> events;
  std::vector<SStringW> names;
};

// A window that counts its timer ticks.
class TickingWindow : public SWindow {
  SOUI_CLASS_NAME(TickingWindow, SWindow, L"ticking", Window)
 public:
  std::vector<UINT_PTR> ticks;

 protected:
  // Records each timer id in the order the timers fire.
  void OnTimer(UINT_PTR id) override { ticks.push_back(id); }
};

}  // namespace

class Hosts : public SouiTest {
 protected:
  // The host is created without an owner and shown; a failed Create ends the test there, before
  // any test body runs.
  void SetUp() override {
    SouiTest::SetUp();
    host_ = std::make_unique<RecordingHost>();
    ASSERT_TRUE(host_->Create(nullptr));
    host_->ShowWindow(SW_SHOWNORMAL);
  }
  void TearDown() override {
    // The host is destroyed before the pump so the messages its destruction leaves are served
    // while the base fixture still exists.
    host_.reset();
    Pump();
    SouiTest::TearDown();
  }
  SWindow* Find(const wchar_t* name) {
    SWindow* w = host_->FindChildByName(name);
    // A missing name fails the test with the name converted to UTF-8 for the message.
    EXPECT_TRUE(w) << U8(name);
    return w;
  }
  std::unique_ptr<RecordingHost> host_;
};

TEST_F(Hosts, LayoutSizesTheHostAndPlacesTheControls) {
  const RECT rc = host_->GetClientRect();
  EXPECT_EQ(rc.right, 420);
  EXPECT_EQ(rc.bottom, 240);
  const RECT ok = Find(L"btn_ok")->GetWindowRect();
  // The button's right edge is 420 - 7 - 24 = 389 and its bottom 240 - 7 - 14 = 219; the second
  // button ends 10 to the left of it.
  EXPECT_EQ(ok.right, 420 - 7 - 24);
  EXPECT_EQ(ok.bottom, 240 - 7 - 14);
  EXPECT_EQ(ok.right - ok.left, 90);
  EXPECT_EQ(Find(L"btn_no")->GetWindowRect().right, ok.left - 10);
  EXPECT_EQ(host_->GetRoot()->GetName(), L"root");
  EXPECT_EQ(GetWindowTextString(host_->m_hWnd), L"提示");
}

TEST_F(Hosts, ClickRaisesTheCommandEventOnItsSubscriberAndTheHost) {
  SWindow* ok = Find(L"btn_ok");
  int clicks = 0;
  // The subscriber checks the sender and the id and returns false, so the command event goes on to
  // the host, where the event list must then contain it.
  ok->SubscribeEvent(EventCmd::EventID, Subscriber([&](EventArgs* e) {
    EXPECT_EQ(e->sender, ok);
    EXPECT_EQ(e->idFrom, 1);
    ++clicks;
    return false;  // not handled: it goes on to the host
  }));
  Click(host_->m_hWnd, CenterOf(ok));
  EXPECT_EQ(clicks, 1);
  EXPECT_NE(std::find(host_->events.begin(), host_->events.end(), EVT_CMD), host_->events.end());
  EXPECT_FALSE(ok->GetState() & WndState_PushDown);

  // Pressed inside and released outside: no click, and the pushed state goes away.
  const POINT in = CenterOf(ok);
  // A press pushes the button down and gives it the capture; the move outside clears only the
  // hover, and the release outside gives no click, drops the pushed state and frees the capture.
  SendMessageW(host_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(in));
  EXPECT_TRUE(ok->GetState() & WndState_PushDown);
  EXPECT_EQ(host_->GetCapture(), ok);
  SendMessageW(host_->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(POINT{5, 5}));
  EXPECT_FALSE(ok->GetState() & WndState_Hover) << "the captured window is hovered only while the pointer is inside";
  SendMessageW(host_->m_hWnd, WM_LBUTTONUP, 0, At(POINT{5, 5}));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(ok->GetState() & WndState_PushDown);
  EXPECT_EQ(host_->GetCapture(), nullptr);

  // A disabled button takes no click; a check box toggles before its command event.
  ok->EnableWindow(FALSE, TRUE);
  Click(host_->m_hWnd, CenterOf(ok));
  EXPECT_EQ(clicks, 1);
  auto* check = host_->FindChildByName2<SCheckBox>(L"chk_remember");
  ASSERT_TRUE(check);
  bool checkedAtEvent = false;
  // The comma expression stores the checked state seen during the command event and returns true,
  // which proves the box toggled before its event fired.
  check->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs*) { return checkedAtEvent = check->IsChecked(), true; }));
  Click(host_->m_hWnd, CenterOf(check));
  EXPECT_TRUE(check->IsChecked());
  EXPECT_TRUE(checkedAtEvent);
  EXPECT_TRUE(check->IsFocused()) << "a focusable window takes the focus when pressed";
}

TEST_F(Hosts, HoverAndLeaveChangeStatesAndRaiseEvents) {
  SWindow* ok = Find(L"btn_ok");
  SWindow* no = Find(L"btn_no");
  std::vector<std::pair<int, SStringW>> seen;
  // Both buttons record hover and leave with their source names, so the expected list also pins
  // the order: both events of the first button before either of the second's.
  for (SWindow* w : {ok, no})
    for (int id : {EVT_MOUSE_HOVER, EVT_MOUSE_LEAVE})
      w->SubscribeEvent(id, Subscriber([&seen](EventArgs* e) { return seen.emplace_back(e->GetID(), e->nameFrom), true; }));
  MoveTo(host_->m_hWnd, CenterOf(ok));
  EXPECT_TRUE(ok->GetState() & WndState_Hover);
  EXPECT_EQ(host_->GetHover(), ok);
  EXPECT_EQ(host_->GetCursorName(), L"hand") << "the button's default cursor";
  MoveTo(host_->m_hWnd, CenterOf(no));
  EXPECT_FALSE(ok->GetState() & WndState_Hover);
  EXPECT_TRUE(no->GetState() & WndState_Hover);
  // WM_MOUSELEAVE alone must clear the last hover and reset the cursor to the arrow.
  SendMessageW(host_->m_hWnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(no->GetState() & WndState_Hover);
  EXPECT_EQ(host_->GetHover(), nullptr);
  const std::vector<std::pair<int, SStringW>> expected = {
      {9000, L"btn_ok"}, {9001, L"btn_ok"}, {9000, L"btn_no"}, {9001, L"btn_no"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(host_->GetCursorName(), L"arrow");
}

TEST_F(Hosts, TooltipFollowsTheHoveredWindow) {
  // The English strings are installed before this second host is created, so its tooltip text is
  // English; the tooltip of this test setup is a recorder.
  InstallEnglish();
  RecordingHost english;
  ASSERT_TRUE(english.Create(nullptr));
  auto* tip = dynamic_cast<SToolTipRecorder*>(english.GetToolTip());
  ASSERT_TRUE(tip);
  MoveTo(english.m_hWnd, CenterOf(english.FindChildByName(L"btn_close")));
  EXPECT_EQ(tip->CurrentText(), L"Close");
  MoveTo(english.m_hWnd, CenterOf(english.FindChildByName(L"btn_ok")));
  EXPECT_EQ(tip->CurrentText(), L"");
}

TEST_F(Hosts, AcceleratorsClickTheirButtons) {
  int closes = 0;
  Find(L"btn_close")->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs*) { return ++closes, true; }));
  // Escape with a zero lParam triggers the close button's accelerator; 'Q' triggers nothing.
  SendMessageW(host_->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(closes, 1);
  SendMessageW(host_->m_hWnd, WM_KEYDOWN, 'Q', 0);
  EXPECT_EQ(closes, 1);
  Find(L"btn_ok")->SetAttribute(L"accel", L"ctrl+s");
  int oks = 0;
  Find(L"btn_ok")->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs*) { return ++oks, true; }));
  SendMessageW(host_->m_hWnd, WM_KEYDOWN, 'S', 0);
  EXPECT_EQ(oks, 0) << "without Ctrl";
  // Ctrl is sent as its own key-down before 'S', and only then does the Ctrl+S accelerator fire,
  // so the modifier state comes from the messages the host gets.
  SendMessageW(host_->m_hWnd, WM_KEYDOWN, VK_CONTROL, 0);
  SendMessageW(host_->m_hWnd, WM_KEYDOWN, 'S', 0);
  SendMessageW(host_->m_hWnd, WM_KEYUP, VK_CONTROL, 0);
  EXPECT_EQ(oks, 1);
  // A hidden button's accelerator does nothing.
  Find(L"btn_close")->SetVisible(FALSE, TRUE);
  SendMessageW(host_->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(closes, 1);
}

TEST_F(Hosts, WindowTimersFireOnTheTestClock) {
  // The test clock replaces the real tick count, starting at 1000, so timers fire only when the
  // test advances it.
  EnableTestClock(1000);
  // false makes the smart pointer take over the new object's first reference instead of adding
  // one.
  SAutoRefPtr<TickingWindow> w(new TickingWindow(), false);
  host_->GetRoot()->InsertChild(w.get());
  w->AddRef();  // the tree holds one reference, the test the other
  ASSERT_TRUE(w->SetTimer(5, 100));
  ASSERT_TRUE(w->SetTimer(6, 250));
  // After 100 ms timer 5 fires once; after 250 ms in all it has fired again at 200 and timer 6 at
  // 250, giving {5, 5, 6}.
  AdvanceTestClock(100);
  Pump();
  EXPECT_EQ(w->ticks, (std::vector<UINT_PTR>{5}));
  AdvanceTestClock(150);
  Pump();
  EXPECT_EQ(w->ticks, (std::vector<UINT_PTR>{5, 5, 6}));
  w->KillTimer(5);
  // At 500 ms only timer 6 is due, since timer 5 was killed, so the count of 5 stays at 2.
  AdvanceTestClock(250);
  Pump();
  EXPECT_EQ(w->ticks.back(), 6u);
  EXPECT_EQ(std::count(w->ticks.begin(), w->ticks.end(), 5u), 2);
  // A destroyed window's timers stop.
  host_->GetRoot()->DestroyChild(w.get());
  const size_t before = w->ticks.size();
  AdvanceTestClock(1000);
  Pump();
  EXPECT_EQ(w->ticks.size(), before);
  DisableTestClock();
}

TEST_F(Hosts, ScaleResizesLayoutAndText) {
  SWindow* ok = Find(L"btn_ok");
  const SIZE text100 = ok->MeasureText(L"确定");
  // At 150 % the window is sized to 630×360, which is 420×240 × 1.5.
  host_->SetScale(150);
  host_->SetWindowPos(nullptr, 0, 0, 630, 360, SWP_NOMOVE | SWP_NOZORDER);
  host_->Render();
  const RECT rc = ok->GetWindowRect();
  // The 90-wide button becomes 135; the margins 7 and 24 become 11 and 36, so the right edge is
  // 630 - 11 - 36 = 583.
  EXPECT_EQ(rc.right - rc.left, 135);
  EXPECT_EQ(rc.bottom - rc.top, 48);
  EXPECT_EQ(rc.right, 630 - 11 - 36);
  const SIZE text150 = ok->MeasureText(L"确定");
  // Only a lower bound of 130 % of the unscaled text width is checked.
  EXPECT_GT(text150.cx, text100.cx * 13 / 10);
}

TEST_F(Hosts, AutoSizedHostFollowsItsContentUntilItsSizeIsFixed) {
  SHostWnd box(L"LAYOUT:dlg_auto");
  ASSERT_TRUE(box.Create(nullptr));
  SWindow* line = box.FindChildByName(L"line");
  const SIZE text = line->MeasureText(L"short");
  // The width is the text width plus 14, but at least 60: text 30 wide gives 60, text 50 wide
  // gives 64.
  EXPECT_EQ(box.GetClientRect().right, std::max<LONG>(60, text.cx + 14));
  EXPECT_EQ(box.GetClientRect().bottom, text.cy + 14);
  EXPECT_TRUE(GetWindowLongPtrW(box.m_hWnd, GWL_STYLE) & WS_MAXIMIZEBOX) << "resizable";
  // A longer text widens the window after Render, to exactly the new text width plus 14.
  line->SetWindowText(L"a much longer line of text than before");
  box.Render();
  const LONG wide = box.GetClientRect().right;
  EXPECT_EQ(wide, line->MeasureText(L"a much longer line of text than before").cx + 14);
  // Once a width is set, a shorter text no longer narrows the window, while the height still
  // shrinks below 60.
  box.GetHostAttr().SetAttribute(L"width", L"100");
  line->SetWindowText(L"x");
  box.Render();
  EXPECT_EQ(box.GetClientRect().right, wide) << "a fixed width stays";
  EXPECT_LT(box.GetClientRect().bottom, 60);
}

TEST_F(Hosts, CaptionDragsTheHostWindow) {
  // The window starts at (100, 100); a drag of (30, 20) moves it to (130, 120).
  host_->SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const POINT start{60, 25};  // on the caption, left of the close button
  SendMessageW(host_->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(start));
  // The pointer moved 30 right and 20 down on the screen; the window follows it, so in client
  // coordinates the pointer stays where it was.
  SendMessageW(host_->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(POINT{start.x + 30, start.y + 20}));
  // The release is at the start point because in client coordinates the pointer stayed where it
  // was while the window moved.
  SendMessageW(host_->m_hWnd, WM_LBUTTONUP, 0, At(start));
  const RECT rc = host_->GetWindowRect();
  EXPECT_EQ(rc.left, 130);
  EXPECT_EQ(rc.top, 120);
}

// ---- Modal dialogs

namespace {

// A dialog that runs a script once it is initialised (typically posting itself input), answers
// WM_USER + 5 with wParam * 6 and ends with IDOK, and destroys itself on WM_USER + 9.
class ScriptedDialog : public SHostDialog {
 public:
  explicit ScriptedDialog(std::function<void(ScriptedDialog&)> script)
      : SHostDialog(L"LAYOUT:dlg_main"), script_(std::move(script)) {}
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD id) override {
    // The script runs on WM_INITDIALOG, before the base handler sees the message.
    if (msg == WM_INITDIALOG && script_) script_(*this);
    if (msg == WM_USER + 5) {
      // The sender gets wParam × 6 (7 gives 42), and the dialog ends with IDOK.
      result = static_cast<LRESULT>(wp) * 6;
      EndModal(IDOK);
      return TRUE;
    }
    if (msg == WM_USER + 9) {
      ::DestroyWindow(hwnd);
      return TRUE;
    }
    return SHostDialog::HandleWindowMessage(hwnd, msg, wp, lp, result, id);
  }
  // Move, press and release are posted, not sent, so the dialog's own loop serves them in order
  // after the script has returned.
  void PostClick(const wchar_t* name) {
    const POINT pt = CenterOf(FindChildByName(name));
    PostMessage(WM_MOUSEMOVE, 0, At(pt));
    PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(pt));
    PostMessage(WM_LBUTTONUP, 0, At(pt));
  }

 private:
  std::function<void(ScriptedDialog&)> script_;
};

}  // namespace

using Dialogs = SouiTest;

TEST_F(Dialogs, EndCodesOfOkCancelCloseAndDestroy) {
  struct Case {
    const char* how;
    std::function<void(ScriptedDialog&)> script;
    INT_PTR expected;
  };
  const Case cases[] = {
      {"OK clicked", [](ScriptedDialog& d) { d.PostClick(L"btn_ok"); }, IDOK},
      {"Enter", [](ScriptedDialog& d) { d.PostMessage(WM_KEYDOWN, VK_RETURN); }, IDOK},
      {"No clicked", [](ScriptedDialog& d) { d.PostClick(L"btn_no"); }, IDCANCEL},
      {"Esc", [](ScriptedDialog& d) { d.PostMessage(WM_KEYDOWN, VK_ESCAPE); }, IDCANCEL},
      {"WM_CLOSE", [](ScriptedDialog& d) { d.PostMessage(WM_CLOSE); }, IDCANCEL},
      {"Alt+F4", [](ScriptedDialog& d) { d.PostMessage(WM_SYSKEYDOWN, VK_F1 + 3); }, IDCANCEL},
      {"close button", [](ScriptedDialog& d) { d.PostClick(L"btn_close"); }, IDCLOSE},
      {"window destroyed", [](ScriptedDialog& d) { d.PostMessage(WM_USER + 9); }, IDCLOSE},
      {"first code wins", [](ScriptedDialog& d) { d.EndModal(7), d.EndModal(IDOK); }, 7},
      {"Esc with the cancel button hidden goes to the close button's accelerator",
       [](ScriptedDialog& d) {
         d.FindChildByName(L"btn_no")->SetVisible(FALSE);
         d.PostMessage(WM_KEYDOWN, VK_ESCAPE);
       },
       IDCLOSE},
  };
  for (const auto& c : cases) {
    ScriptedDialog dlg(c.script);
    // Each dialog runs without an owner and must have no window left once ShowModal returns.
    EXPECT_EQ(dlg.ShowModal(nullptr), c.expected) << c.how;
    EXPECT_FALSE(dlg.m_hWnd) << c.how;
  }
}

TEST_F(Dialogs, OwnerIsDisabledWhileTheDialogRunsAndNestedDialogsKeepItSo) {
  SHostWnd owner(L"LAYOUT:dlg_main");
  ASSERT_TRUE(owner.Create(nullptr));
  owner.ShowWindow(SW_SHOWNORMAL);
  std::vector<std::string> log;
  INT_PTR inner = 0;
  ScriptedDialog outer([&](ScriptedDialog& a) {
    log.push_back(IsWindowEnabled(owner.m_hWnd) ? "owner enabled" : "owner disabled");
    // The outer dialog opens another over itself, which ends first.
    ScriptedDialog second([&](ScriptedDialog& b) {
      log.push_back(IsWindowEnabled(a.m_hWnd) ? "outer enabled" : "outer disabled");
      b.PostClick(L"btn_ok");
    });
    // The inner dialog runs inside the outer one's init script, so its loop is nested in the
    // outer's; while it runs the outer dialog is disabled as its owner.
    inner = second.ShowModal(a.m_hWnd);
    log.push_back(IsWindowEnabled(owner.m_hWnd) ? "owner enabled" : "owner disabled");
    log.push_back(IsWindowEnabled(a.m_hWnd) ? "outer enabled" : "outer disabled");
    a.PostClick(L"btn_no");
  });
  EXPECT_EQ(outer.ShowModal(owner.m_hWnd), IDCANCEL);
  EXPECT_EQ(inner, IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
  // The owner stays disabled after the inner dialog ends, while the outer dialog is enabled again;
  // after the outer ends, the owner is enabled.
  const std::vector<std::string> expected = {"owner disabled", "outer disabled", "owner disabled", "outer enabled"};
  EXPECT_EQ(log, expected);
}

TEST_F(Dialogs, CrossThreadSendIsServedWhileTheDialogRuns) {
  std::atomic<LRESULT> answer{0};
  std::thread worker;
  ScriptedDialog dlg([&](ScriptedDialog& d) {
    const HWND hwnd = d.m_hWnd;
    // The worker blocks in SendMessage until the dialog's nested loop serves it; the handler
    // answers and ends the dialog.
    worker = std::thread([hwnd, &answer] { answer = SendMessageW(hwnd, WM_USER + 5, 7, 0); });
  });
  EXPECT_EQ(dlg.ShowModal(nullptr), IDOK);
  worker.join();
  EXPECT_EQ(answer.load(), 42);
}

TEST_F(Dialogs, QuitEndsTheDialogAndTheMainLoop) {
  SHostWnd main(L"LAYOUT:dlg_main");
  ASSERT_TRUE(main.Create(nullptr));
  INT_PTR code = -5;
  // The message is posted before Run so the filter below opens the dialog from within the main
  // loop.
  PostMessageW(main.m_hWnd, WM_USER + 1, 0, 0);
  struct Opener : IMessageFilter {
    INT_PTR* code;
    BOOL PreTranslateMessage(MSG* m) override {
      if (m->message != WM_USER + 1) return FALSE;
      // The dialog posts WM_QUIT with 3 while it initialises, which ends it with IDCLOSE and then
      // ends the main loop with 3.
      ScriptedDialog dlg([](ScriptedDialog&) { PostQuitMessage(3); });
      *code = dlg.ShowModal(m->hwnd);
      return TRUE;
    }
  } opener;
  opener.code = &code;
  app_->GetMsgLoop()->AddMessageFilter(&opener);
  EXPECT_EQ(app_->Run(main.m_hWnd), 3) << "WM_QUIT in the nested loop reaches the main loop";
  EXPECT_EQ(code, IDCLOSE) << "the dialog's window was destroyed without an end code";
  app_->GetMsgLoop()->RemoveMessageFilter(&opener);
  // Destroying the main window ends the main loop with 0.
  PostMessageW(main.m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(app_->Run(main.m_hWnd), 0);
  EXPECT_FALSE(main.m_hWnd);
}

// A filter that ends another window (taking its tooltip, a filter of the same loop, with it)
// must not leave the loop offering the message to the filter that is gone.
TEST(MessageLoop, AFilterRemovedWhileAMessageIsOfferedDoesNotSeeIt) {
  struct Counting : IMessageFilter {
    int seen = 0;
    BOOL PreTranslateMessage(MSG*) override { return ++seen, FALSE; }
  };
  struct Removing : IMessageFilter {
    SMessageLoop* loop = nullptr;
    IMessageFilter* victim = nullptr;
    BOOL PreTranslateMessage(MSG*) override {
      loop->RemoveMessageFilter(victim);
      return FALSE;
    }
  };
  SMessageLoop loop;
  Counting older, kept;
  Removing remover;
  remover.loop = &loop;
  remover.victim = &older;
  loop.AddMessageFilter(&kept);
  loop.AddMessageFilter(&older);
  // The newest filter is offered the message first, so the remover takes the older filter out
  // before its turn while the kept one still sees the message once.
  loop.AddMessageFilter(&remover);  // newest: offered first
  MSG msg{};
  msg.message = WM_LBUTTONDOWN;
  // No filter claims the message, so the loop reports FALSE.
  EXPECT_FALSE(loop.PreTranslateMessage(&msg));
  EXPECT_EQ(older.seen, 0) << "removed before its turn";
  EXPECT_EQ(kept.seen, 1);
}
