// The failed-files dialog: the OK button per kind, failures grouped by reason in ascending
// order and numbered within each reason, long paths shortened in the middle with the full path
// as tooltip, hover darkening, and the support buttons that keep the dialog open.
#include <gtest/gtest.h>

#include "platform/soui/controls/slistview.h"
#include "ui/dlg_error_result.h"
#include "ui_fixture.h"

using namespace SOUI;
using uitest::ModalDriver;

namespace {

// There are two reasons, one with two paths and one with one path, so both grouping and per-reason
// numbering show in the list.
const FailureMap kFailures = {
    {L"已存在重复文件", {L"/data/a.pdf", L"/data/b.pdf"}},
    {L"不支持该文件格式", {L"/data/c.xyz"}},
};

// Queues the script for the dialog's modal loop and returns the end code of a run without an
// owner.
INT_PTR RunDialog(SDlgErrorResult& dlg, ModalDriver::Script script) {
  ModalDriver driver;
  driver.Queue(std::move(script));
  return dlg.ShowModal(nullptr);
}

}  // namespace

using FailedFiles = UiTest;

// Kind 2 shows a different default OK text and uses 16 px of side padding instead of 24. A
// non-empty okText replaces the default text for any kind, while the padding depends on the kind
// alone.
TEST_F(FailedFiles, OkButtonTextClassAndSpacingByKind) {
  struct Case {
    int kind;
    const wchar_t* okText;
    const wchar_t* shown;
    int hpad;
  } cases[] = {
      {0, L"", L"确定", 24},
      {1, L"", L"确定", 24},
      {2, L"", L"前往导出文件夹", 16},
      {0, L"继续", L"继续", 24},
      {2, L"继续", L"继续", 16},
  };
  for (const Case& c : cases) {
    SDlgErrorResult dlg(c.kind, L"msg", kFailures, c.okText, L"提示");
    RunDialog(dlg, [&](SDlgBase& d) {
      SWindow* ok = d.FindChildByName(L"btn_ok");
      EXPECT_EQ(ok->GetWindowText(TRUE), c.shown) << c.kind;
      EXPECT_EQ(ok->GetPadding().left, c.hpad) << c.kind;
      EXPECT_EQ(ok->GetPadding().top, 8);
      // The logo is hidden for every kind.
      EXPECT_FALSE(d.FindChildByName(L"imgLogo")->IsVisible());
      d.EndModal(IDOK);
    });
  }
}

TEST_F(FailedFiles, ListsFailuresByReasonNumberedInOrder) {
  // English is installed, so the reason headers, the caption and the button come out in English,
  // while the path rows keep the text they were built with.
  InstallEnglish();
  SDlgErrorResult dlg(0, L"3 files failed", kFailures, L"", L"提示");
  EXPECT_EQ(RunDialog(dlg, [&](SDlgBase& d) {
    auto& e = dynamic_cast<SDlgErrorResult&>(d);
    std::vector<std::pair<bool, SStringW>> rows;
    // Each row is either a reason header (title true) or a numbered path under it. Numbering
    // restarts at 1 for each reason.
    for (const auto& r : e.GetAdapter()->GetRows()) rows.emplace_back(r.title, r.text);
    // Ascending reasons: "不" (U+4E0D) sorts before "已" (U+5DF2), whatever order they came in.
    EXPECT_EQ(rows, (std::vector<std::pair<bool, SStringW>>{{true, L"不支持该文件格式"},
                                                            {false, L"1. /data/c.xyz"},
                                                            {true, L"已存在重复文件"},
                                                            {false, L"1. /data/a.pdf"},
                                                            {false, L"2. /data/b.pdf"}}));
    d.Render();
    auto* list = d.FindChildByName2<SListView>(L"lv_filter");
    ASSERT_TRUE(list);
    // Five rows in all: two headers and three paths.
    ASSERT_EQ(list->GetVisibleItemCount(), 5);
    EXPECT_EQ(list->GetItemPanel(0)->FindChildByName(L"text_header")->GetWindowText(), L"This file format is not supported");
    EXPECT_EQ(list->GetItemPanel(4)->FindChildByName(L"edit_txt")->GetWindowText(), L"2. /data/b.pdf");
    // Header rows are 34 px high and path rows are 26 px high.
    EXPECT_EQ(list->GetItemPanel(0)->GetItemRect().bottom - list->GetItemPanel(0)->GetItemRect().top, 34);
    EXPECT_EQ(list->GetItemPanel(1)->GetItemRect().bottom - list->GetItemPanel(1)->GetItemRect().top, 26);
    EXPECT_EQ(d.FindChildByName(L"caption_text")->GetWindowText(), L"Tips");
    EXPECT_EQ(d.FindChildByName(L"text_message")->GetWindowText(), L"3 files failed");
    EXPECT_EQ(d.FindChildByName(L"btn_ok")->GetWindowText(), L"OK");
    d.SaveSnapshot(SnapshotPath("failed_files"));
    uitest::PostClick(d, L"btn_ok");
  }), IDOK);

  // With no failures the adapter has no rows, and the outer close button ends the run with
  // IDCANCEL.
  SDlgErrorResult empty(2, L"", FailureMap{}, L"", L"提示");
  EXPECT_EQ(RunDialog(empty, [](SDlgBase& d) {
    EXPECT_TRUE(dynamic_cast<SDlgErrorResult&>(d).GetAdapter()->GetRows().empty());
    uitest::PostClick(d, L"btn_outset_close");
  }), IDCANCEL);
}

TEST_F(FailedFiles, LongPathsAreShortenedInTheMiddleAndRowsDarkenUnderThePointer) {
  // Twelve repeated folder names make the path far wider than the cell, so its middle must be cut.
  std::wstring longPath = L"/home/user/文档";
  for (int i = 0; i < 12; ++i) longPath += L"/a_rather_long_folder_name";
  longPath += L"/final.pdf";
  SDlgErrorResult dlg(2, L"", FailureMap{{L"失败", {longPath}}}, L"", L"提示");
  RunDialog(dlg, [&](SDlgBase& d) {
    d.Render();
    auto* list = d.FindChildByName2<SListView>(L"lv_filter");
    SWindow* cell = list->GetItemPanel(1)->FindChildByName(L"edit_txt");
    const SStringW shown = cell->GetWindowText();
    // The shown text keeps the number and the start of the path, ends with the file name, contains
    // an ellipsis and fits the cell's client width. The tooltip carries the full numbered path.
    EXPECT_TRUE(shown.StartsWith(L"1. /home/user/")) << U8(shown);
    EXPECT_TRUE(shown.EndsWith(L"final.pdf")) << U8(shown);
    EXPECT_GE(shown.Find(L"..."), 0);
    EXPECT_LE(cell->MeasureText(shown).cx, cell->GetClientRect().right - cell->GetClientRect().left);
    EXPECT_EQ(cell->GetToolTipText(), SStringW(L"1. ") + longPath.c_str());

    const COLORREF normal = cell->GetTextColor();
    const RECT row = list->GetItemPanel(1)->GetItemRect();
    // This point is the centre of the second row. Hovering there darkens the text to #1F1F1F, and
    // moving to (5,5), outside the row, restores the normal colour.
    const LPARAM over = uitest::At(POINT{(row.left + row.right) / 2, (row.top + row.bottom) / 2});
    d.SendMessage(WM_MOUSEMOVE, 0, over);
    cell = list->GetItemPanel(1)->FindChildByName(L"edit_txt");
    EXPECT_EQ(cell->GetTextColor(), RGBA(0x1F, 0x1F, 0x1F, 0xFF));
    EXPECT_NE(cell->GetTextColor(), normal);
    d.SendMessage(WM_MOUSEMOVE, 0, uitest::At(POINT{5, 5}));
    EXPECT_EQ(cell->GetTextColor(), normal);
    d.EndModal(IDOK);
  });
}

TEST_F(FailedFiles, SupportButtonsOpenThePageAndKeepTheDialogOpen) {
  std::vector<std::pair<SStringW, SStringW>> opened;
  // The hook records the title and tag of each page open.
  SetOpenServicePageHook([&](const SStringW& title, const SStringW& tag) { opened.emplace_back(title, tag); });
  SDlgErrorResult dlg(1, L"", kFailures, L"", L"提示");
  EXPECT_EQ(RunDialog(dlg, [&](SDlgBase& d) {
    // Both support buttons open the same page and leave the window alive. Escape then ends the run
    // with IDCANCEL.
    uitest::Click(d, L"btn_customer");
    uitest::Click(d, L"btn_cancel");
    EXPECT_TRUE(IsWindow(d.m_hWnd));
    d.PostMessage(WM_KEYDOWN, VK_ESCAPE);
  }), IDCANCEL);
  EXPECT_EQ(opened, (std::vector<std::pair<SStringW, SStringW>>{{L"Tamblevort PDF File Compressor", L"pc_button"},
                                                                {L"Tamblevort PDF File Compressor", L"pc_button"}}));
  // The hook is cleared so that later tests get the normal page opening.
  SetOpenServicePageHook(nullptr);
}
