// The PDF compression page inside the real main window (offscreen): imports, the options, a
// batch with its rows, summary and usage events, cancelling, closing during a batch, the total
// progress, the output folder box, the row buttons and leaving the module.
#include "modules/pdf_compress/pdf_compress_part.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/app_messages.h"
#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_page_shared.h"
#include "app/module_pages.h"
#include "core/file_util.h"
#include "core/text_util.h"
#include "platform/soui/controls/sprogress.h"
#include "ui/mc_listview_ex.h"
#include "ui/header_ctrl_ex.h"
#include "core/global_setting.h"
#include "online/stat_event.h"
#include "platform/shell/file_dialog.h"
#include "platform/win32/profile.h"
#include "platform/win32/shellapi.h"
#include "ui/dlg_toast.h"
#include "tests/app/module_page_fixture.h"
#include "tests/modules/pdf_compress/pdf_module_fixture.h"
#include "tests/support/scoped_env.h"
#include "ui/controls/combobox_ex.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_tip_h.h"

using namespace SOUI;
namespace fs = std::filesystem;
using pdffx::Wide;

namespace {

// Fixture that opens the PDF compression page in the main window. The base gets the module id, the
// page's part name, its module element and the list view "lvPDF", which the tests later look up as
// an SMCListViewEx.
class PdfPageTest : public apptest::ModulePageTest<CPDFCompressPart> {
 protected:
  PdfPageTest() : ModulePageTest(kModulePdfCompress, L"part_pdf", L"module-pdf", L"lvPDF") {}
  // Settings stored before the page exists (key, value).
  virtual std::vector<std::pair<const wchar_t*, const wchar_t*>> StoredSettings() { return {}; }
  // Each pair goes into the "PDF" section of the config file through WritePrivateProfileStringW;
  // the virtual call lets subclasses pick the pairs.
  void StoreSettings(const fs::path& configFile) override {
    for (const auto& [key, value] : StoredSettings()) WritePrivateProfileStringW(L"PDF", key, value, Wide(configFile).c_str());
  }

  // Scratch folder for sources; by default results are written next to them, so tests also look
  // here for the "(1)" outputs and compare its listing before and after.
  pdffx::FixtureDir dir_;
};

}  // namespace


// The empty page shows the drop prompt with the right panel disabled; importing a mix of good,
// unsupported and duplicate paths must swap the prompt for the list.
TEST_F(PdfPageTest, ImportedRowsReplaceTheDropPrompt) {
  EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
  EXPECT_FALSE(Find(L"divFileList")->IsVisible());
  EXPECT_TRUE(Find(L"winPDFRight")->IsDisabled());
  Snapshot("pdf_page_empty");

  const fs::path a = dir_.TextPdf("a.pdf", 1), b = dir_.TextPdf("b.PDF", 2);
  std::vector<std::pair<std::string, std::vector<std::string>>> failures;
  // The predicate matches only SDlgErrorResult, so only the import error dialog is handled: its
  // row texts are copied and it is closed with IDOK so Import returns.
  dialogs_.Queue([&](SDlgBase& dlg) {
    for (const auto& row : dynamic_cast<SDlgErrorResult&>(dlg).GetAdapter()->GetRows())
      failures.push_back({apptest::U8(row.text), {}});
    dlg.EndModal(IDOK);
  }, [](SDlgBase& dlg) { return dynamic_cast<SDlgErrorResult*>(&dlg) != nullptr; });
  // a appears twice, so the second copy is the duplicate; note.txt is refused by format, and only
  // the two PDFs become rows.
  Import({Wide(a), Wide(b), Wide(dir_ / "note.txt"), Wide(a)});
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_EQ(failures[0].first, "不支持该文件格式");
  EXPECT_EQ(failures[2].first, "已存在重复文件");
  ASSERT_EQ(Rows().size(), 2u);
  // The upper-case ".PDF" name is accepted, and its extension is kept as written.
  EXPECT_EQ(Rows()[1]->extension, L"PDF");
  EXPECT_FALSE(Find(L"btnDropfile")->IsVisible());
  EXPECT_TRUE(Find(L"divFileList")->IsVisible());
  EXPECT_TRUE(Find(L"btnEmpty")->IsVisible());
  EXPECT_FALSE(Find(L"winPDFRight")->IsDisabled());
  // The first header column carries the row count in full-width parentheses, here 2.
  EXPECT_EQ(apptest::U8(dynamic_cast<SCtrlHeaderCtrl*>(Find(L"lvPDFHeader"))->GetItemText(0)), "   File Name（2）");
  Snapshot("pdf_page_rows");

  // The clear button asks first; "确认" empties the list and brings the prompt back.
  dialogs_.End<SDlgTipChina>(IDOK);
  Click(L"btnEmpty");
  EXPECT_EQ(Rows().size(), 0u);
  EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
  EXPECT_FALSE(Find(L"btnEmpty")->IsVisible());
  EXPECT_TRUE(Find(L"winPDFRight")->IsDisabled());
}

// At the window's default size the name column leaves room for most of a long name, in either
// language.
using PdfPageLanguageTest = apptest::InLanguage<PdfPageTest>;

// Parameterised over testing::Bool through InLanguage, so the same check runs once per interface
// language.
TEST_P(PdfPageLanguageTest, ALongNameShowsMostOfItsCharacters) {
  Import({Wide(dir_.TextPdf("Quarterly_sales_report_2024.pdf", 1))});
  ASSERT_EQ(Rows().size(), 1u);
  ExpectMostOfTheNameShown(Panel(0), "pdf_page");
}

INSTANTIATE_TEST_SUITE_P(Languages, PdfPageLanguageTest, testing::Bool(), apptest::LanguageName);

// Three sources with different outcomes: an image PDF that shrinks, a one-page blank PDF that
// cannot get smaller, and a 1500-page file that keeps the batch running long enough to be
// observed. Level index 0 is stored as level 0.
TEST_F(PdfPageTest, ABatchShowsProgressResultSizesAndTheSummaryThenOpensTheOutput) {
  ShellOpenRecorder opened;
  const fs::path a = dir_.ImagePdf("photos.pdf", 3), b = dir_.Write("tiny.pdf", pdffx::BlankPagesPdf(1));
  const fs::path c = dir_.Write("long.pdf", pdffx::BlankPagesPdf(1500));
  const std::string aBytes = qxtest::ReadFile(a), bBytes = qxtest::ReadFile(b);
  Import({Wide(a), Wide(b), Wide(c)});
  Choose(L"cbxPDFCompressLevel", 0);  // high: 40 dpi with down-sampling
  EXPECT_EQ(page_->Controller().Settings().level, 0);

  Click(L"btnPDFConvert");
  EXPECT_TRUE(page_->IsRunning());
  EXPECT_EQ(Text(L"btnPDFConvert"), "Cancel");
  // While the third row runs: two rows done with their result sizes, one in progress.
  ASSERT_TRUE(PumpUntil([&] { return Rows()[2]->progress > 10.0 && Rows()[2]->state == kRowRunning; }));
  // Sending the timer message directly refreshes the total status at once instead of waiting for
  // the timer; "2/3" counts the finished rows.
  wnd_->SendMessage(WM_TIMER, kPageProgressTimerId);
  EXPECT_NE(Text(L"txtTotalStatus").find("% 2/3"), std::string::npos) << Text(L"txtTotalStatus");
  Snapshot("pdf_page_during_batch");
  // IDOK on the summary opens the output; it is armed before the batch ends because the summary is
  // modal.
  dialogs_.End<SDlgTipH>(IDOK);  // the summary "导出成功": go to the output
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning(); }));
  EXPECT_EQ(dialogs_.Ran(), 1);
  EXPECT_EQ(Text(L"btnPDFConvert"), "Compress");

  // Results get a "(1)" suffix beside their sources.
  const fs::path outA = dir_ / "photos(1).pdf", outB = dir_ / "tiny(1).pdf";
  for (CPDFFileItem* row : Rows()) {
    EXPECT_EQ(row->state, kRowDone);
    EXPECT_EQ(row->resultKind, kResultSucceeded);
  }
  EXPECT_LT(fs::file_size(outA), aBytes.size());
  EXPECT_EQ(Rows()[0]->resultSizeText.get(), FormatFileSize(fs::file_size(outA)).ToStd());
  // When compression gives no gain, the result is a byte-identical copy of the source, and the row
  // shows the source size as its result size.
  EXPECT_EQ(qxtest::ReadFile(outB), bBytes);  // not smaller: a copy of the source
  EXPECT_EQ(Rows()[1]->resultSizeText.get(), Rows()[1]->sizeText);
  EXPECT_EQ(qxtest::ReadFile(a), aBytes);
  EXPECT_EQ(qxtest::ReadFile(b), bBytes);

  // IDOK on the summary produces one ShowItem request, and it targets the first row's output.
  ASSERT_EQ(opened.Requests().size(), 1u);
  EXPECT_EQ(opened.Requests()[0].kind, ShellOpenRequest::Kind::ShowItem);
  EXPECT_EQ(opened.Requests()[0].target, Wide(outA));

  // Three usage events are recorded; the first is the start click, with result "1" and an empty
  // cause for a batch where every row succeeded.
  const auto events = RecordedStatEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].window, L"MainWnd");
  EXPECT_EQ(events[0].button, L"<开始转换>按钮");
  EXPECT_EQ(events[0].type, L"click");
  EXPECT_EQ(events[0].parameters, (std::map<std::wstring, std::wstring>{{L"function_module", L"PDF_compression"},
                                                                         {L"export_format", L"pdf"},
                                                                         {L"material_phonology", L"pdf"},
                                                                         {L"result", L"1"},
                                                                         {L"cause", L""}}));
  wnd_->SendMessage(WM_TIMER, kPageProgressTimerId);
  EXPECT_EQ(Text(L"txtTotalStatus"), "100% 3/3");
  Snapshot("pdf_page_after_batch");
}

// The bad file alone gives the plain failure summary; good plus bad gives the mixed summary. The
// recorder is not reset between cases, so the expected open counts of 0 and then 1 are cumulative.
TEST_F(PdfPageTest, FailuresAreListedWithTheirReasons) {
  ShellOpenRecorder opened;
  const fs::path good = dir_.TextPdf("good.pdf", 1), bad = dir_.Write("bad.pdf", "not a PDF at all\n");
  struct Case {
    std::vector<fs::path> files;
    std::string message;
    size_t opens;
  } cases[] = {
      {{bad}, "Failed to export the file. Possible reason follows:", 0},
      {{good, bad}, "Export Done! 1 successful, 1 failed, failure reason:", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Clearing the list lets bad.pdf be imported again in the second case without being refused as
    // a duplicate.
    page_->Adapter()->RemoveAll();
    std::vector<std::wstring> paths;
    for (const fs::path& f : c.files) paths.push_back(Wide(f));
    Import(paths);
    SStringW message;
    FailureMap reasons;
    dialogs_.Queue([&](SDlgBase& dlg) {
      message = dlg.FindChildByName(L"text_message")->GetWindowText();
      dlg.EndModal(IDOK);
    }, [](SDlgBase& dlg) { return dynamic_cast<SDlgErrorResult*>(&dlg) != nullptr; });
    Click(L"btnPDFConvert");
    ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning(); }));
    EXPECT_EQ(apptest::U8(message), c.message);
    EXPECT_EQ(opened.Requests().size(), c.opens);
    // The bad file is last in both cases, so the last row is the failed one; its output name must
    // not exist.
    CPDFFileItem* failed = Rows().back();
    EXPECT_EQ(failed->state, kRowFailed);
    EXPECT_EQ(failed->errorText.get(), L"业务失败");
    EXPECT_FALSE(fs::exists(dir_ / "bad(1).pdf"));
  }
  const auto events = RecordedStatEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().parameters.at(L"result"), L"0");
  // The cause must end with " 业务失败", a space plus four characters; its position must therefore
  // equal the cause length minus 5.
  EXPECT_EQ(events.back().parameters.at(L"cause").find(L" 业务失败"), events.back().parameters.at(L"cause").size() - 5);
}

// A 3000-page first file keeps row 0 running, so the second click on the same button acts as
// cancel while rows 1 and 2 are still queued.
TEST_F(PdfPageTest, CancellingABatchStopsTheRunningRowAndReturnsTheQueuedOnes) {
  const fs::path long1 = dir_.Write("long.pdf", pdffx::BlankPagesPdf(3000));
  const fs::path b = dir_.TextPdf("b.pdf", 1), c = dir_.TextPdf("c.pdf", 1);
  Import({Wide(long1), Wide(b), Wide(c)});
  const auto before = pdfmod::FilesIn(dir_.path());
  Click(L"btnPDFConvert");
  ASSERT_TRUE(PumpUntil([&] { return Rows()[0]->progress > 0.0; }));
  Click(L"btnPDFConvert");  // cancel
  apptest::Pump();
  // While the worker winds down, one overlay covers the page and the button keeps "Cancel"; the
  // queued rows return to idle at once.
  EXPECT_EQ(wnd_->GetOverlayCount(), 1);
  EXPECT_EQ(Text(L"btnPDFConvert"), "Cancel");  // until the worker's end of the batch
  for (int i : {1, 2}) EXPECT_EQ(Rows()[static_cast<size_t>(i)]->state, kRowIdle);
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning() && wnd_->GetOverlayCount() == 0; }));
  // With no success and one cancelled row, no summary dialog appears; each row is reset, and the
  // folder listing matching the earlier one shows that the partial output was removed.
  EXPECT_EQ(dialogs_.Ran(), 0);  // nothing succeeded, one cancelled: no summary
  EXPECT_EQ(Text(L"btnPDFConvert"), "Compress");
  for (CPDFFileItem* row : Rows()) {
    EXPECT_EQ(row->state, kRowIdle);
    EXPECT_EQ(row->phase, kPhaseIdle);
    EXPECT_EQ(row->outputPath.get(), L"");
  }
  EXPECT_EQ(Rows()[0]->resultKind, kResultCancelled);
  EXPECT_EQ(pdfmod::FilesIn(dir_.path()), before);
}

TEST_F(PdfPageTest, ClosingDuringABatchStopsItAndClosesWithoutASecondQuestion) {
  Import({Wide(dir_.Write("long.pdf", pdffx::BlankPagesPdf(3000)))});
  Click(L"btnPDFConvert");
  ASSERT_TRUE(PumpUntil([&] { return Rows()[0]->progress > 0.0; }));
  // The handle is kept because the window is destroyed by the close, and IsWindow on the handle is
  // how the wait detects it.
  const HWND hwnd = wnd_->m_hWnd;
  dialogs_.End<SDlgTipChina>(IDOK);  // "是否关闭客户端?"
  wnd_->PostMessage(WM_CLOSE);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
  // Only the close question runs, and the running batch adds no second one; afterwards the page
  // has finished stopping, the list is empty and only the source remains.
  EXPECT_EQ(dialogs_.Ran(), 1);
  EXPECT_TRUE(page_->stopFinished);
  EXPECT_TRUE(page_->IsStopping());
  EXPECT_EQ(page_->Adapter()->getCount(), 0);
  EXPECT_EQ(pdfmod::FilesIn(dir_.path()), std::vector<std::string>{"long.pdf"});
}

// The three paths are only queued as rows, and the test sets their states by hand; with none
// started, the status reads "No task yet".
TEST_F(PdfPageTest, TotalProgressCountsStartedRows) {
  Import({Wide(dir_ / "a.pdf"), Wide(dir_ / "b.pdf"), Wide(dir_ / "c.pdf")});
  wnd_->SendMessage(WM_TIMER, kPageProgressTimerId);
  EXPECT_EQ(Text(L"txtTotalStatus"), "No task yet");
  Rows()[0]->state = kRowRunning;
  Rows()[0]->progress = 40.7;
  Rows()[1]->state = kRowFailed;
  Rows()[1]->SetError(-3, L"输出路径错误");
  // Only started rows count: the running row at 40.7 and the failed row counted as 100 give (40.7
  // + 100) / 2 = 70.35, shown as 70, and "1/2" counts the failed row as finished out of the two
  // started.
  wnd_->SendMessage(WM_TIMER, kPageProgressTimerId);
  EXPECT_EQ(dynamic_cast<SProgress*>(Find(L"proTotalProgress"))->GetValue(), 70);
  EXPECT_EQ(Text(L"txtTotalStatus"), "70% 1/2");
  Snapshot("pdf_page_row_states");
}

// Seeds model 1, ratio 55 and level 2 before the page reads its settings.
class PdfPageStoredSettingsTest : public PdfPageTest {
 protected:
  std::vector<std::pair<const wchar_t*, const wchar_t*>> StoredSettings() override {
    return {{L"model", L"1"}, {L"ratio", L"55"}, {L"level", L"2"}};
  }
};

// Model 1 shows the ratio row and hides the level row; choosing model 0 swaps them. Ratio index 2
// stores 30, and that value survives the swap.
TEST_F(PdfPageStoredSettingsTest, OptionBoxesShowAndChangeTheSettings) {
  EXPECT_EQ(Box(L"cbxPDFCompressModel")->GetCurrentIndex(), 1);
  EXPECT_EQ(Box(L"cbxPDFCompressRatio")->GetCurrentIndex(), 4);  // 55 shows "50"
  EXPECT_EQ(Box(L"cbxPDFCompressLevel")->GetCurrentIndex(), 2);
  EXPECT_TRUE(Find(L"winCompressRatio")->IsVisible());
  EXPECT_FALSE(Find(L"winCompressLevel")->IsVisible());

  Choose(L"cbxPDFCompressRatio", 2);
  EXPECT_EQ(page_->Controller().Settings().ratio, 30);
  Choose(L"cbxPDFCompressModel", 0);
  EXPECT_EQ(page_->Controller().Settings().model, 0);
  EXPECT_TRUE(Find(L"winCompressLevel")->IsVisible());
  EXPECT_FALSE(Find(L"winCompressRatio")->IsVisible());
  EXPECT_EQ(page_->Controller().Settings().ratio, 30);  // kept while its row is hidden
}

// Seeds a ratio of 5, below every entry in the ratio box.
class PdfPageTinyRatioTest : public PdfPageTest {
 protected:
  std::vector<std::pair<const wchar_t*, const wchar_t*>> StoredSettings() override { return {{L"ratio", L"5"}}; }
};

// The stored value is kept as 5, and no entry in the box is selected.
TEST_F(PdfPageTinyRatioTest, ARatioBelowTenSelectsNoEntry) {
  EXPECT_EQ(page_->Controller().Settings().ratio, 5);
  EXPECT_EQ(Box(L"cbxPDFCompressRatio")->GetCurrentIndex(), -1);
}

// Index 1 (beside the sources) is the default, and it keeps the open-folder button disabled. Index
// 2 opens the folder picker.
TEST_F(PdfPageTest, TheOutputFolderBoxChoosesWhereResultsGo) {
  CScriptedFileDialog picker;
  const fs::path chosen = dir_ / "chosen";
  fs::create_directories(chosen);
  EXPECT_EQ(Box(L"cbx_outdir")->GetCurrentIndex(), 1);  // beside the sources
  EXPECT_TRUE(Find(L"btn_opendir")->IsDisabled());

  picker.AnswerPaths({Wide(chosen)});
  Choose(L"cbx_outdir", 2);  // "自定义目录": the folder picker through 1233
  apptest::Pump();
  // A picked folder is stored with a trailing "/" and outputType 1; the box then shows that folder
  // at index 0, and the open-folder button becomes enabled.
  EXPECT_EQ(page_->Controller().Settings().outputdir, Wide(chosen) + L"/");
  EXPECT_EQ(page_->Controller().Settings().outputType, 1);
  EXPECT_EQ(Box(L"cbx_outdir")->GetCurrentIndex(), 0);
  EXPECT_FALSE(Find(L"btn_opendir")->IsDisabled());
  EXPECT_EQ(page_->GetOutputChoice(), 0);

  // Cancelling the picker puts the box back on the earlier folder entry and leaves the stored
  // folder unchanged.
  picker.AnswerCancel();
  Choose(L"cbx_outdir", 2);
  apptest::Pump();
  EXPECT_EQ(Box(L"cbx_outdir")->GetCurrentIndex(), 0);  // the earlier choice again
  EXPECT_EQ(page_->Controller().Settings().outputdir, Wide(chosen) + L"/");

  // Going back to index 1 resets outputType to 0 and disables the open-folder button again.
  Choose(L"cbx_outdir", 1);
  EXPECT_EQ(page_->Controller().Settings().outputType, 0);
  EXPECT_TRUE(Find(L"btn_opendir")->IsDisabled());
}

TEST_F(PdfPageTest, AnUnwritableOutputFolderIsRefusedBeforeTheBatchStarts) {
  // A regular file sits where the output's parent folder would be, so the "out" folder cannot be
  // created.
  const fs::path blocker = dir_.Write("a file", "not a folder");
  page_->Controller().Settings().outputType = 1;
  page_->Controller().Settings().outputdir = Wide(blocker / "out") + L"/";
  Import({Wide(dir_.TextPdf("a.pdf", 1))});
  std::vector<SStringW> lines;
  dialogs_.Queue([&](SDlgBase& dlg) {
    lines = dynamic_cast<SDlgTipChina&>(dlg).GetLines();
    dlg.EndModal(IDNO);  // no other folder (or none to offer)
  });
  Click(L"btnPDFConvert");
  ASSERT_FALSE(lines.empty());
  // rfind with start position 0 is a starts-with test on the first line of the dialog.
  EXPECT_EQ(apptest::U8(lines[0]).rfind("当前路径下无法创建文件", 0), 0u) << apptest::U8(lines[0]);
  // After IDNO, nothing starts: the button still reads "Compress", the row stays idle and the
  // manager has no running job.
  EXPECT_FALSE(page_->IsRunning());
  EXPECT_EQ(Text(L"btnPDFConvert"), "Compress");
  EXPECT_EQ(Rows()[0]->state, kRowIdle);
  EXPECT_EQ(page_->Controller().Manager().GetRunningCount(), 0);
}

// Starting a single row through StartOrCancel still ends with the summary; IDCANCEL there skips
// opening the output.
TEST_F(PdfPageTest, RowButtonsRemoveAndOpenTheOutput) {
  const fs::path a = dir_.TextPdf("a.pdf", 1), b = dir_.TextPdf("b.pdf", 1);
  Import({Wide(a), Wide(b)});
  CPDFFileItem* first = Rows()[0];
  dialogs_.End<SDlgTipH>(IDCANCEL);  // a single row also ends with the summary
  page_->Controller().StartOrCancel(first, kPhaseIdle);  // as the row's own start button does
  ASSERT_TRUE(PumpUntil([&] { return dialogs_.Ran() == 1; }));
  EXPECT_EQ(first->state, kRowDone);

  // The output was deleted meanwhile: a toast instead of the file manager.
  ShellOpenRecorder opened;
  ASSERT_FALSE(first->outputPath.get().empty());
  // Deleting the output after the run makes the row's open button show a toast and send no shell
  // request.
  fs::remove(fs::path(WideToUtf8(first->outputPath.get())));
  // Panel 0 belongs to row a; the same panel is used for the open and remove buttons.
  SItemPanel* panel = dynamic_cast<SMCListViewEx*>(Find(L"lvPDF"))->GetItemPanel(0);
  ASSERT_TRUE(panel);
  EventCmd cmd(panel->FindChildByName(L"btn_lvopenfiledir"));
  page_->Adapter()->OnBtnOpenDir(&cmd);
  EXPECT_TRUE(opened.Requests().empty());
  ASSERT_FALSE(SDlgToastOwn::Instance()->GetLineWindows().empty());
  EXPECT_EQ(apptest::U8(SDlgToastOwn::Instance()->GetLineWindows()[0]->GetWindowText()),
            "File not found: it may be deleted/renamed/moved.");

  // Remove asks, then the row and its path leave the list (the path may come again).
  dialogs_.End<SDlgTipChina>(IDOK);
  EventCmd remove(panel->FindChildByName(L"btnLvRemove"));
  // Confirmed removal drops row a and frees its path, so importing a again adds a row instead of
  // reporting a duplicate.
  page_->Adapter()->OnBtnRemove(&remove);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0]->filePath, Wide(b));
  Import({Wide(a)});
  EXPECT_EQ(Rows().size(), 2u);
}

// ConfirmSwitch returns false and keeps the rows when the question is cancelled. It returns true
// and empties the list on IDOK, asking with one line that names the target module.
TEST_F(PdfPageTest, LeavingTheModuleWithRowsAsksFirst) {
  Import({Wide(dir_ / "a.pdf")});
  dialogs_.End<SDlgTipChina>(IDCANCEL);
  EXPECT_FALSE(page_->ConfirmSwitch(L"图片压缩"));
  EXPECT_EQ(Rows().size(), 1u);
  std::vector<SStringW> lines;
  dialogs_.Queue([&](SDlgBase& dlg) {
    lines = dynamic_cast<SDlgTipChina&>(dlg).GetLines();
    dlg.EndModal(IDOK);
  });
  EXPECT_TRUE(page_->ConfirmSwitch(L"图片压缩"));
  EXPECT_EQ(Rows().size(), 0u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(apptest::U8(lines[0]).find("Are you sure you want to switch to "), std::string::npos);
}
