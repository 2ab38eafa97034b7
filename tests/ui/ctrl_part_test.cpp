// Part hosting: a part's "src" in its three spellings, part handlers receiving the forwarded
// messages in registration order until one claims them, and the drag modes of "captionex".
#include <gtest/gtest.h>

#include "ui/ctrl_part.h"
#include "ui_fixture.h"

using namespace SOUI;

namespace {

// Logs each callback as "name event" into a log shared by several handlers, so a test can check
// the order across parts. When claim is set, the command and message callbacks mark the part's
// current message handled, which stops the host forwarding it further; the part pointer must be
// set before any message arrives.
struct RecordingHandler : ISCtrlPartHandler {
  RecordingHandler(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  void OnPartInit() override { log->push_back(name + " init"); }
  // The code and id come from WM_COMMAND's wparam words, so MAKEWPARAM(14, 3) logs "command 3/14".
  void OnPartCommand(UINT code, UINT id, HWND) override {
    log->push_back(name + " command " + std::to_string(code) + "/" + std::to_string(id));
    if (claim) part->SetMsgHandled(TRUE);
  }
  LRESULT OnPartMessage(UINT msg, WPARAM, LPARAM) override {
    log->push_back(name + " message " + std::to_string(msg));
    if (claim) part->SetMsgHandled(TRUE);
    // The fixed result lets the test see that the part's SSendMessage returns what its handler
    // returned.
    return 42;
  }
  // Never claims, so copy data reaches every registered part.
  void OnPartCopyData(HWND, COPYDATASTRUCT* data) override {
    log->push_back(name + " copydata " + std::to_string(data->dwData));
  }
  std::string name;
  std::vector<std::string>* log;
  // Read on every callback, so a test can switch it between sends.
  bool claim = false;
};

}  // namespace

using PartHosting = UiTest;

TEST_F(PartHosting, SrcLoadsTheIncludeOfALayoutInEverySpelling) {
  SDlgBaseWnd host(L"LAYOUT:dlg_test");
  ASSERT_TRUE(host.Create(nullptr));
  auto* part = host.FindChildByName2<SCtrlPart>(L"part_a");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->GetChildrenCount(), 0);
  struct Case {
    const wchar_t* src;
    const wchar_t* child;  // null: the part stays empty
  } cases[] = {
      {L"layout:part_test_a", L"part_a_root"},
      {L"LAYOUT:part_test_b", L"part_b_root"},
      {L"part_test_a", L"part_a_root"},
      {L"layout:part_test:two", L"part_two_root"},  // the name keeps the second colon
      {L"part_test_bad", nullptr},                  // its root is not <include>
      {L"LAYOUT:no_such_part", nullptr},
  };
  // Each src replaces the part's children: a loaded include gives one child, a failed load leaves
  // none. GetSource keeps the string as given, even when loading fails.
  for (const Case& c : cases) {
    // Setting src succeeds even for a bad or missing layout; only the child count shows the
    // failure.
    EXPECT_TRUE(SUCCEEDED(part->SetAttribute(L"src", c.src))) << U8(c.src);
    EXPECT_EQ(part->GetSource(), c.src);
    EXPECT_EQ(part->GetChildrenCount(), c.child ? 1 : 0) << U8(c.src);
    if (c.child) {
      EXPECT_TRUE(part->FindChildByName(c.child)) << U8(c.src);
    }
  }
  // The attribute name is matched regardless of case, since "SRC" still loads part_test_a.
  part->SetAttribute(L"SRC", L"part_test_a");
  ASSERT_TRUE(part->FindChildByName(L"label_a"));
  part->SetAttribute(L"src", L"");
  EXPECT_TRUE(part->FindChildByName(L"label_a")) << "an empty value loads and destroys nothing";
  EXPECT_EQ(part->GetSource(), L"part_test_a");
  EXPECT_TRUE(part->MatchesTag(L"captionex") && part->MatchesTag(L"caption") && part->MatchesTag(L"window"));
}

TEST_F(PartHosting, ForwardedMessagesReachThePartsInOrderUntilOneClaimsThem) {
  SDlgBaseWnd host(L"LAYOUT:dlg_test");
  ASSERT_TRUE(host.Create(nullptr));
  std::vector<std::string> log;
  RecordingHandler a("a", &log), b("b", &log);
  auto* partA = host.FindChildByName2<SCtrlPart>(L"part_a");
  auto* partB = host.FindChildByName2<SCtrlPart>(L"part_b");
  partA->SetAttribute(L"src", L"layout:part_test_a");
  // Parts are pushed in this order, so partA is asked first. The handler's host and part are set
  // before WM_INITDIALOG, so they are already in place when OnPartInit runs.
  for (auto [part, handler] : {std::pair{partA, &a}, std::pair{partB, &b}}) {
    part->SetHandler(handler);
    handler->host = &host;
    handler->part = part;
    part->SSendMessage(WM_INITDIALOG);
    host.GetPartWindows().push_back(part);
  }
  // The lookup is scoped to the handler's own part: only partA loaded part_test_a.
  EXPECT_TRUE(a.FindChildByName(L"label_a"));
  EXPECT_FALSE(b.FindChildByName(L"label_a"));

  host.SendMessage(WM_COMMAND, MAKEWPARAM(14, 3), 0);
  host.SendMessage(WM_TIMER, 38, 0);
  COPYDATASTRUCT cds{1824, 0, nullptr};
  host.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  EXPECT_EQ(log, (std::vector<std::string>{"a init", "b init", "a command 3/14", "b command 3/14", "a copydata 1824",
                                           "b copydata 1824"}))
      << "nobody claims, so every part sees each message; the default timer handler is silent";

  log.clear();
  a.claim = true;
  host.SendMessage(WM_COMMAND, MAKEWPARAM(14, 0), 0);
  // A message with no dedicated callback reaches OnPartMessage.
  host.SendMessage(1045, 1, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a command 0/14", "a message 1045"})) << "a claimed: b never sees them";

  // A part reports a message handled exactly when its handler claimed it.
  BOOL handled = TRUE;
  EXPECT_EQ(partA->SSendMessage(1045, 0, 0, &handled), 42);
  EXPECT_TRUE(handled);
  a.claim = false;
  // handled is still TRUE from the call before, so FALSE here shows the part clears it when nobody
  // claims.
  partA->SSendMessage(1045, 0, 0, &handled);
  EXPECT_FALSE(handled);
  partA->SetHandler(nullptr);
  // With no handler, each of these returns 0 and reports itself unhandled.
  for (UINT msg : {WM_COMMAND, WM_TIMER, WM_COPYDATA, WM_INITDIALOG}) {
    handled = TRUE;
    EXPECT_EQ(partA->SSendMessage(msg, 0, 0, &handled), 0);
    EXPECT_FALSE(handled) << msg;
  }

  // A second removal of the same part finds nothing, and partB is left.
  host.RemovePartWindow(partA);
  host.RemovePartWindow(partA);
  EXPECT_EQ(host.GetPartWindows(), (std::vector<SWindow*>{partB}));
}

TEST_F(PartHosting, DragModes) {
  SDlgBaseWnd host(L"LAYOUT:dlg_test");
  ASSERT_TRUE(host.Create(nullptr));
  // The host now starts at (100, 100), so after a drag of (30, 20) its left and top are 130 and
  // 120.
  host.SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  host.Render();
  auto* part = host.FindChildByName2<SCtrlPart>(L"part_a");
  EXPECT_EQ(part->GetDragMode(), 1);
  auto drag = [&](POINT from, POINT to) {
    LRESULT r = 0;
    // The mouse messages go straight to the part, not through the host's hit testing.
    part->HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, uitest::At(from), r);
    part->HandleMessage(WM_MOUSEMOVE, MK_LBUTTON, uitest::At(to), r);
    part->HandleMessage(WM_LBUTTONUP, 0, uitest::At(to), r);
  };
  const RECT start = part->GetWindowRect();
  const POINT in = uitest::CenterOf(part);

  // Mode 1 drags the host window; the part stays where it is in the host.
  drag(in, POINT{in.x + 30, in.y + 20});
  EXPECT_EQ(host.GetWindowRect().left, 130);
  EXPECT_EQ(host.GetWindowRect().top, 120);

  // Mode 0 moves the control itself.
  part->SetDragMode(0);
  drag(in, POINT{in.x + 5, in.y - 3});
  // start was taken before the mode-1 drag, so matching start plus this offset shows mode 1 left
  // the part in place inside the host.
  EXPECT_EQ(part->GetWindowRect().left, start.left + 5);
  EXPECT_EQ(part->GetWindowRect().top, start.top - 3);
  EXPECT_EQ(host.GetWindowRect().left, 130);

  // Other modes swallow the mouse.
  part->SetDragMode(7);
  // Taken after the mode-0 move, because start no longer matches the part's position.
  const RECT now = part->GetWindowRect();
  drag(uitest::CenterOf(part), POINT{0, 0});
  EXPECT_EQ(part->GetWindowRect().left, now.left);
  EXPECT_EQ(host.GetWindowRect().left, 130);
}
