// The message box and the tip box: end codes (1 OK, 2 No, 8 close, 100 recalled), callbacks
// that keep the box open, the layout of lines, icon and buttons, and the width rules (at least
// 320 pixels, text wrapped at 800) at 100 % and 150 %.
#include <gtest/gtest.h>

#include "platform/soui/controls/sedit.h"
#include "platform/soui/shost_backend.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_tip_h.h"
#include "ui_fixture.h"

using namespace SOUI;
using uitest::ModalDriver;

namespace {

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

// The dynamic_cast to a reference throws std::bad_cast when the dialog is not an SDlgTipChina, so
// a wrong dialog fails the test instead of being read through a bad pointer.
SDlgTipChina& Box(SDlgBase& d) { return dynamic_cast<SDlgTipChina&>(d); }

// Runs a box with a script and returns its end code.
INT_PTR RunBox(SDlgBase& box, ModalDriver::Script script, HWND owner = nullptr) {
  // The driver is created and given its script before ShowModal so the script is already queued
  // when the box opens; the script, not RunBox, is what ends the modal run.
  ModalDriver driver;
  driver.Queue(std::move(script));
  return box.ShowModal(owner);
}

// Each direct child of wnd_tip counts as one shown line. If wnd_tip is missing, the `tip &&` test
// in the loop condition returns an empty vector instead of dereferencing null.
std::vector<SWindow*> Lines(SDlgBase& d) {
  std::vector<SWindow*> out;
  SWindow* tip = d.FindChildByName(L"wnd_tip");
  for (int i = 0; tip && i < tip->GetChildrenCount(); ++i) out.push_back(tip->GetChild(i));
  return out;
}

}  // namespace

using MessageBox = UiTest;

TEST_F(MessageBox, EndCodes) {
  struct Case {
    const char* how;
    ModalDriver::Script script;
    INT_PTR expected;
  };
  // Button clicks and keys that mean the same choice give the same code: OK and Enter give 1, No
  // and N give 2, and the close button, Esc and destroying the window give 8. Alt+F4 counts as No
  // here, but the tip box below maps it to 8.
  const Case cases[] = {
      {"OK", [](SDlgBase& d) { uitest::PostClick(d, L"btn_ok"); }, 1},
      {"Enter", [](SDlgBase& d) { d.PostMessage(WM_KEYDOWN, VK_RETURN); }, 1},
      {"No", [](SDlgBase& d) { uitest::PostClick(d, L"btn_no"); }, 2},
      {"n", [](SDlgBase& d) { d.PostMessage(WM_KEYDOWN, 'N'); }, 2},
      {"Alt+F4", [](SDlgBase& d) { d.PostMessage(WM_SYSKEYDOWN, VK_F1 + 3); }, 2},
      {"close button", [](SDlgBase& d) { uitest::PostClick(d, L"btn_close"); }, 8},
      {"Esc", [](SDlgBase& d) { d.PostMessage(WM_KEYDOWN, VK_ESCAPE); }, 8},
      {"destroyed", [](SDlgBase& d) { DestroyWindow(d.m_hWnd); }, 8},
  };
  for (const Case& c : cases) {
    // A new box is built for each case, because each box is shown once and ends.
    SDlgTipChina box(L"提示", L"line", L"", L"", L"确定", L"取消");
    EXPECT_EQ(RunBox(box, c.script), c.expected) << c.how;
  }

  // Recalled by the stack: a dialog below it ends while it is open.
  SDlgBase below(L"LAYOUT:dlg_test");
  INT_PTR boxCode = 0;
  ModalDriver driver;
  // The first script runs inside `below`.
  driver.Queue([&](SDlgBase& a) {
    // This script is queued from inside the first one, so it runs for the next modal to open,
    // which is the box. It ends `a`, the dialog under the box, while the box is still open.
    driver.Queue([&](SDlgBase&) { a.EndModal(IDOK); });
    SDlgTipChina box(L"提示", L"确定", L"");
    box.AddLine(L"over a dialog");
    // The stack's owner here is the open `below`. When `below` ends underneath the box, the stack
    // recalls the box, and ShowModal returns 100.
    boxCode = box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
  });
  EXPECT_EQ(below.ShowModal(nullptr), IDOK);
  EXPECT_EQ(boxCode, 100);
}

TEST_F(MessageBox, CallbacksThatReturnFalseKeepTheBoxOpen) {
  SDlgTipChina box(L"提示", L"确定", L"取消");
  box.AddLine(L"Delete?");
  int asked = 0;
  // The OK callback returns false on the first press (asked becomes 1) and true on the second
  // (asked becomes 2). Only the second press closes the box.
  box.okCallback = [&] { return ++asked == 2; };
  box.noCallback = [] { return false; };
  ModalDriver driver;
  driver.Queue([&](SDlgBase& d) {
    // Click is used instead of the posted clicks above because the checks that follow read its
    // effect before the script returns.
    uitest::Click(d, L"btn_ok");
    uitest::Click(d, L"btn_no");
    EXPECT_TRUE(IsWindow(d.m_hWnd)) << "still open";
    EXPECT_EQ(asked, 1);
    uitest::Click(d, L"btn_ok");
  });
  EXPECT_EQ(box.ShowModal(nullptr), 1);
  EXPECT_EQ(asked, 2);
}

TEST_F(MessageBox, LinesIconAndButtons) {
  InstallEnglish();
  const HWND owner = uitest::MakePlainWindow(true, RECT{100, 100, 1100, 800});
  SDlgTipChina box(L"提示", L"第一行", L"", L"skin_ic_export_success", L"确定", L"");
  // An empty line is dropped and shows nothing, so only two of the three lines appear.
  box.AddLine(L"");
  box.AddLine(L"third");
  RunBox(box, [&](SDlgBase& d) {
    d.Render();
    EXPECT_EQ(GetWindowTextString(d.m_hWnd), L"提示");
    EXPECT_EQ(d.FindChildByName(L"title_name")->GetWindowText(), L"Tips");
    const auto lines = Lines(d);
    ASSERT_EQ(lines.size(), 2u) << "an empty line shows nothing";
    EXPECT_EQ(lines[0]->GetWindowText(), L"第一行");
    EXPECT_EQ(lines[0]->GetToolTipText(), L"第一行");
    EXPECT_EQ(lines[1]->GetWindowText(), L"third");
    // The lines do not overlap: the first ends at or above the top of the second.
    EXPECT_LT(lines[0]->GetWindowRect().bottom, lines[1]->GetWindowRect().top + 1);
    // The icon stands left of the text, centred vertically with it.
    const RECT img = d.FindChildByName(L"img_tip")->GetWindowRect();
    const RECT tip = d.FindChildByName(L"wnd_tip")->GetWindowRect();
    // The icon is 114 pixels wide and the text area starts 12 pixels to its right.
    EXPECT_EQ(Width(img), 114);
    EXPECT_EQ(tip.left, img.right + 12);
    EXPECT_NEAR((img.top + img.bottom) / 2, (tip.top + tip.bottom) / 2, 1);
    EXPECT_TRUE(d.FindChildByName(L"btn_ok")->IsVisible());
    EXPECT_FALSE(d.FindChildByName(L"btn_no")->IsVisible()) << "no No text";
    EXPECT_EQ(d.FindChildByName(L"btn_ok")->GetToolTipText(), L"OK");
    // Centred over its owner, which the mask covers.
    const RECT wr = d.GetWindowRect();
    EXPECT_NEAR((wr.left + wr.right) / 2, 600, 1);
    EXPECT_NEAR((wr.top + wr.bottom) / 2, 450, 1);
    d.SaveSnapshot(SnapshotPath("message_box"));
    d.EndModal(1);
  }, owner);

  // Without lines: one blank line keeps the body; without texts: no button at all.
  SDlgTipChina empty;
  empty.topmost = true;
  RunBox(empty, [&](SDlgBase& d) {
    const auto lines = Lines(d);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->GetWindowText(), SStringW(L' ', 28));
    EXPECT_FALSE(d.FindChildByName(L"btn_ok")->IsVisible());
    EXPECT_FALSE(d.FindChildByName(L"btn_no")->IsVisible());
    EXPECT_EQ(Width(d.FindChildByName(L"img_tip")->GetWindowRect()), 0);
    EXPECT_EQ(d.FindChildByName(L"wnd_tip")->GetWindowRect().left,
              d.FindChildByName(L"wnd_content")->GetClientRect().left)
        << "no icon, no gap";
    EXPECT_TRUE(IsWindowTopmost(d.m_hWnd));
    EXPECT_TRUE(Box(d).IsInitialised());
    d.EndModal(8);
  });

  // Centred: the block and each line stand in the middle of the text area.
  SDlgTipChina centred(L"提示", L"确定", L"");
  centred.centered = true;
  // AddLine returns the box, so calls can be chained.
  centred.AddLine(L"a rather longer first line").AddLine(L"short");
  RunBox(centred, [&](SDlgBase& d) {
    d.Render();
    const RECT tip = d.FindChildByName(L"wnd_tip")->GetWindowRect();
    for (SWindow* line : Lines(d)) {
      const RECT rc = line->GetWindowRect();
      // Centring is checked by comparing margins: for each line, the left gap inside wnd_tip
      // equals the right gap within one pixel.
      EXPECT_NEAR(rc.left - tip.left, tip.right - rc.right, 1) << U8(line->GetWindowText());
    }
    d.EndModal(1);
  });
}

TEST_F(MessageBox, WidthRulesAtOneHundredAndOneHundredFiftyPercent) {
  const SStringW word = L"OK?";
  SStringW longLine;
  // Twelve copies of the phrase give a line far wider than the 800 maximum at either scale, so it
  // has to wrap.
  for (int i = 0; i < 12; ++i) longLine += L"压缩后的文件保存在输出目录中，";
  struct Case {
    int scale;
    SStringW line;
    int maxWidth;       // the box's maximum content width
    int windowWidth;    // expected window width, or 0 to skip
    int tipWidth;       // expected text-area width, or 0: as wide as the text
    bool wraps;
  };
  // The short word makes the box take its minimum width, 320 at 100 % or 480 at 150 %, plus the
  // window's extra width at that scale; its text area is stretched across the box. The long line
  // caps the text area at maxContentWidth times the scale.
  const Case cases[] = {
      {100, word, 800, 320 + 14, 0, false},
      {150, word, 800, 480 + 22, 0, false},
      {100, longLine, 800, 0, 800, true},
      {150, longLine, 800, 0, 1200, true},  // the 800 is a layout size: 1200 pixels at 150 %
  };
  for (const Case& c : cases) {
    app_->SetDefaultScale(c.scale);
    SDlgTipChina box(L"提示", L"确定", L"取消");
    box.AddLine(c.line);
    box.maxContentWidth = c.maxWidth;
    RunBox(box, [&](SDlgBase& d) {
      d.Render();
      const RECT wr = d.GetWindowRect(), tip = d.FindChildByName(L"wnd_tip")->GetWindowRect();
      SWindow* line = Lines(d)[0];
      // natural is the size of the text on a single line, the reference for deciding whether the
      // line wrapped.
      const SIZE natural = line->MeasureText(c.line);
      if (c.windowWidth) {
        EXPECT_EQ(Width(wr), c.windowWidth) << c.scale;
        // The text area is stretched across the box.
        const RECT content = d.FindChildByName(L"wnd_content")->GetClientRect();
        EXPECT_EQ(tip.right, content.right) << c.scale;
      }
      if (c.tipWidth) {
        EXPECT_EQ(Width(tip), c.tipWidth) << c.scale;
      }
      // A line counts as wrapped when its height exceeds the one-line height plus 4 scaled pixels.
      // For example, at 150 % the allowance is 4 × 150 / 100 = 6.
      EXPECT_EQ(Height(line->GetWindowRect()) > natural.cy + 4 * c.scale / 100, c.wraps) << c.scale;
      EXPECT_GE(Height(tip), Height(line->GetWindowRect())) << "the text area shows every line";
      if (c.wraps && c.scale == 100) d.SaveSnapshot(SnapshotPath("message_box_wrapped"));
      d.EndModal(1);
    });
  }

  // A line exactly as wide as the maximum keeps its natural width.
  app_->SetDefaultScale(100);
  SDlgTipChina probe(L"提示", L"确定", L"");
  probe.AddLine(longLine.Left(20));
  int exact = 0;
  RunBox(probe, [&](SDlgBase& d) {
    SWindow* line = Lines(d)[0];
    const RECT pad = line->GetPadding();
    // exact is the text's one-line width plus the line's left and right padding, the smallest
    // width that holds it unwrapped.
    exact = line->MeasureText(longLine.Left(20)).cx + pad.left + pad.right;
    d.EndModal(1);
  });
  SDlgTipChina atMax(L"提示", L"确定", L"");
  atMax.AddLine(longLine.Left(20));
  // A maximum equal to exact still fits, so the line keeps its one-line height of cy + 4. The
  // limit therefore includes its own value.
  atMax.maxContentWidth = exact;
  RunBox(atMax, [&](SDlgBase& d) {
    d.Render();
    SWindow* line = Lines(d)[0];
    EXPECT_EQ(Height(line->GetWindowRect()), line->MeasureText(longLine.Left(20)).cy + 4) << "not wrapped";
    d.EndModal(1);
  });
  // One pixel less room, and it wraps.
  SDlgTipChina belowMax(L"提示", L"确定", L"");
  belowMax.AddLine(longLine.Left(20));
  // exact - 1 leaves the text one pixel short, which forces a second row.
  belowMax.maxContentWidth = exact - 1;
  RunBox(belowMax, [&](SDlgBase& d) {
    d.Render();
    SWindow* line = Lines(d)[0];
    EXPECT_GT(Height(line->GetWindowRect()), line->MeasureText(longLine.Left(20)).cy + 4) << "wrapped";
    d.EndModal(1);
  });
}

using TipBox = UiTest;

TEST_F(TipBox, ExportSucceededPage) {
  InstallEnglish();
  struct Case {
    const char* how;
    ModalDriver::Script script;
    INT_PTR expected;
  };
  const Case cases[] = {
      {"button", [](SDlgBase& d) { uitest::PostClick(d, L"btn_ok"); }, 1},
      {"close button", [](SDlgBase& d) { uitest::PostClick(d, L"btn_close"); }, 8},
      {"Esc", [](SDlgBase& d) { d.PostMessage(WM_KEYDOWN, VK_ESCAPE); }, 8},
      {"Alt+F4", [](SDlgBase& d) { d.PostMessage(WM_SYSKEYDOWN, VK_F1 + 3); }, 8},
      {"recalled", [](SDlgBase& d) { d.Recall(); }, 100},
  };
  for (const Case& c : cases) {
    SDlgTipH box(16, L"", L"", L"导出成功", L"确认", L"取消");
    EXPECT_EQ(RunBox(box, c.script), c.expected) << c.how;
  }

  for (int scale : {100, 150}) {
    app_->SetDefaultScale(scale);
    SDlgTipH box(16, L"", L"", L"导出成功", L"确认", L"取消");
    RunBox(box, [&](SDlgBase& d) {
      auto& tip = dynamic_cast<SDlgTipH&>(d);
      EXPECT_TRUE(tip.IsInitialised());
      const RECT wr = d.GetWindowRect();
      // The window is 292 × 242 scaled, for example 438 × 363 at 150 %.
      EXPECT_EQ(Width(wr), 292 * scale / 100);
      EXPECT_EQ(Height(wr), 242 * scale / 100);
      d.Render();
      EXPECT_EQ(d.FindChildByName(L"btn_ok")->GetWindowText(), L"Go to the output folder");
      SWindow* title = d.FindChildByName(L"title_name");
      EXPECT_EQ(title->GetWindowText(), L"Export Successful");
      EXPECT_FALSE(d.FindChildByName(L"imgLogo")->IsVisible());
      // The title starts 7 scaled and rounded, plus 20 scaled, from the page edge. At 100 % that
      // is 7 + 20 = 27. At 150 % it is (1050 + 50) / 100 = 11, plus 30, which gives 41.
      EXPECT_EQ(title->GetWindowRect().left - tip.GetPage()->GetWindowRect().left, (7 * scale + 50) / 100 + 20 * scale / 100);
      if (scale == 100) d.SaveSnapshot(SnapshotPath("tip_box_export"));
      d.EndModal(1);
    });
  }
  // The scale is set back so the later box is laid out at 100 %.
  app_->SetDefaultScale(100);

  // A button text of its own replaces the layout's.
  SDlgTipH custom(16, L"", L"", L"导出成功", L"Open", L"取消");
  RunBox(custom, [](SDlgBase& d) {
    EXPECT_EQ(d.FindChildByName(L"btn_ok")->GetWindowText(), L"Open");
    d.EndModal(1);
  });
}

TEST_F(MessageBox, SelectableLinesAreReadOnlyEditsWhoseTextCanBeCopied) {
  SDlgTipChina box(L"提示", L"确定", L"");
  box.selectable = true;
  box.AddLine(L"错误代码：0x80004005").AddLine(L"/data/输出/report.pdf");
  RunBox(box, [&](SDlgBase& d) {
    d.Render();
    const auto lines = Lines(d);
    ASSERT_EQ(lines.size(), 2u);
    // sobj_cast yields null when the line is not an SEdit, so the ASSERT stops the test before
    // edit is used.
    auto* edit = sobj_cast<SEdit>(lines[1]);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->GetReadOnly());
    EXPECT_EQ(edit->GetWindowText(), L"/data/输出/report.pdf");
    EXPECT_GE(Width(edit->GetWindowRect()), edit->MeasureText(L"/data/输出/report.pdf").cx) << "not cut";
    edit->SelectAll();
    edit->Copy();
    EXPECT_EQ(app_->GetHostBackend()->GetClipboardText(), L"/data/输出/report.pdf");
    // Typing changes nothing.
    edit->SetFocus();
    // The character goes to the dialog while the edit has focus; the read-only edit must leave its
    // text unchanged.
    d.SendMessage(WM_CHAR, 'x');
    EXPECT_EQ(edit->GetWindowText(), L"/data/输出/report.pdf");
    d.EndModal(1);
  });
}
