// The UI layer's set-up: its controls are known to layouts in any letter case, core services
// translate through the toolkit and show the program's message box, and windows built on the
// dialog bases take the tooltip object installed for them.
#include <gtest/gtest.h>

#include "core/file_util.h"
#include "platform/win32/shellapi.h"
#include "ui/controls/gif_player.h"
#include "ui/controls/icon_ex.h"
#include "ui/ctrl_part.h"
#include "ui/dlg_tip_china.h"
#include "../support/temp_dir.h"
#include "ui_fixture.h"

using namespace SOUI;

using UiSetup = UiTest;

// Each case pairs a tag in mixed letter case with the base tag the factory must report; both
// creation and the base-tag lookup must ignore case, so "PART" creates a window that matches
// "captionex".
TEST_F(UiSetup, ControlsAreKnownByTagInAnyCase) {
  struct Case {
    const wchar_t* tag;
    const wchar_t* base;
  } cases[] = {{L"PART", L"captionex"}, {L"CaptionEx", L"caption"}, {L"iconEX", L"icon"}, {L"GifPlayer", L"window"}};
  for (const Case& c : cases) {
    SAutoRefPtr<SWindow> w(app_->CreateWindowByName(c.tag), false);
    ASSERT_TRUE(w) << U8(c.tag);
    EXPECT_TRUE(w->MatchesTag(c.base)) << U8(c.tag);
    EXPECT_EQ(app_->GetFactoryMgr().GetBaseTagName(c.tag, Window), c.base);
  }
  // "gif" is registered as a skin only: creating a window by that name gives null, while the skin
  // lookup of "GIF" still reports the base "skinani".
  EXPECT_FALSE(SAutoRefPtr<SWindow>(app_->CreateWindowByName(L"gif"), false)) << "a skin, never a window";
  EXPECT_EQ(app_->GetFactoryMgr().GetBaseTagName(L"GIF", Skin), L"skinani");
}

TEST_F(UiSetup, CoreServicesTranslateAndShowTheMessageBox) {
  InstallEnglish();
  EXPECT_EQ(TranslateText(L"该目录不存在"), L"The directory does not exist");
  // A text missing from the English tables comes back unchanged.
  EXPECT_EQ(TranslateText(L"没有这样的文字"), L"没有这样的文字");

  qxtest::TempDir dir;
  const auto file = dir.Write("a file", "x");
  // The written path is a file, so "sub" below it cannot exist as a directory and OpenFolder takes
  // the message-box path.
  const SStringW missing = XmlToW((file / "sub").string().c_str());
  uitest::ModalDriver driver;
  std::vector<SStringW> shown;
  // The script runs inside the message box's modal loop: it keeps the box's lines, checks the
  // translated cancel text, and posts a click on OK so that OpenFolder can return.
  driver.Queue([&](SDlgBase& d) {
    auto& box = dynamic_cast<SDlgTipChina&>(d);
    shown = box.GetLines();
    EXPECT_EQ(d.FindChildByName(L"btn_no")->GetWindowText(), L"Cancel");
    uitest::PostClick(d, L"btn_ok");
  });
  ShellOpenRecorder opener;
  OpenFolder(nullptr, missing);
  EXPECT_EQ(shown, (std::vector<SStringW>{missing, L"The directory does not exist"}));
  // A missing folder shows only the box; no shell request is made.
  EXPECT_TRUE(opener.Requests().empty());

  OpenFolder(nullptr, XmlToW(dir.path().string().c_str()));
  // An existing folder gives exactly one OpenPath request carrying that same path.
  ASSERT_EQ(opener.Requests().size(), 1u);
  EXPECT_EQ(opener.Requests()[0].kind, ShellOpenRequest::Kind::OpenPath);
  EXPECT_EQ(SStringW(opener.Requests()[0].target), XmlToW(dir.path().string().c_str()));
}

TEST_F(UiSetup, WindowsOnTheDialogBasesTakeTheInstalledTooltip) {
  struct Tip : SToolTipRecorder {
    explicit Tip(int* alive) : alive(alive) { ++*alive; }
    ~Tip() override { --*alive; }
    int* alive;
  };
  // Counts Tip objects created by the hook and not yet deleted.
  int alive = 0;
  std::vector<HWND> hosts;
  SetDlgTooltipHooks({[&](HWND host) -> IToolTip* {
                        hosts.push_back(host);
                        return new Tip(&alive);
                      },
                      [](IToolTip* tip) { delete tip; }});
  {
    SDlgBaseWnd wnd(L"LAYOUT:dlg_test");
    ASSERT_TRUE(wnd.Create(nullptr));
    EXPECT_EQ(hosts, (std::vector<HWND>{wnd.m_hWnd}));
    EXPECT_TRUE(dynamic_cast<Tip*>(wnd.GetToolTip()));
    EXPECT_EQ(alive, 1);
    // The hovered control's tip goes to the installed tooltip.
    uitest::Click(wnd, L"btn_ok");
    wnd.FindChildByName(L"btn_ok")->SetToolTipText(L"确定");
    // The first move goes to a corner so that the second one enters the button.
    wnd.SendMessage(WM_MOUSEMOVE, 0, uitest::At(POINT{1, 1}));
    wnd.SendMessage(WM_MOUSEMOVE, 0, uitest::At(uitest::CenterOf(wnd.FindChildByName(L"btn_ok"))));
    EXPECT_EQ(dynamic_cast<Tip*>(wnd.GetToolTip())->CurrentText(), L"确定");
    wnd.DestroyWindow();
    EXPECT_EQ(alive, 0) << "destroyed through the hook, not the toolkit's factory";
  }
  // The same hooks serve a modal dialog; the script checks the tooltip type and ends the loop,
  // after which the dialog's tip must already be deleted.
  uitest::ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    EXPECT_TRUE(dynamic_cast<Tip*>(d.GetToolTip()));
    d.EndModal(1);
  });
  SDlgBase dlg(L"LAYOUT:dlg_test");
  dlg.ShowModal(nullptr);
  EXPECT_EQ(alive, 0);
  // Empty hooks are installed again so later tests do not create Tip objects.
  SetDlgTooltipHooks({});
}
