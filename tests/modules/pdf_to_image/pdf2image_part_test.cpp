// The PDF to image page inside the real main window (offscreen): imports and their refusals,
// the rows' page-choice captions and state cells as tables, the page-range dialog's range
// building and edit checks as tables, the options, and batches with their files, summary and
// usage events.
#include "modules/pdf_to_image/pdf2image_part.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <Magick++.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/app_messages.h"
#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_page_shared.h"
#include "app/module_pages.h"
#include "core/global_setting.h"
#include "modules/pdf_to_image/dlg_select_pdf_page.h"
#include "online/stat_event.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/controls/srich_edit.h"
#include "platform/soui/sskin.h"
#include "platform/win32/profile.h"
#include "platform/win32/shellapi.h"
#include "tests/app/module_page_fixture.h"
#include "tests/modules/pdf_to_image/pdf2image_module_fixture.h"
#include "ui/controls/combobox_ex.h"
#include "ui/controls/edit_ex.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_tip_h.h"
#include "ui/dlg_toast.h"
#include "ui/mc_listview_ex.h"

using namespace SOUI;
namespace fs = std::filesystem;
using pdffx::Wide;

namespace {

// Chinese captions: the table before it is translated.
TEST(PageChoiceCaption, FollowsTheChoiceFittedToThePdf) {
  // Builds an unfitted choice; PageChoiceCaption fits it to the given page count itself. For
  // example, first 20 shows 5 on a 5-page PDF and 20 on a 50-page one, and last 3 shows 2 on a
  // 2-page PDF.
  auto choice = [](auto set) {
    CPDFPageRange r;
    r.all = false;
    set(r);
    return r;
  };
  const CPDFPageRange first20 = choice([](CPDFPageRange& r) { r.firstN = true, r.firstCount = 20; });
  const CPDFPageRange last3 = choice([](CPDFPageRange& r) { r.lastN = true, r.lastCount = 3; });
  const CPDFPageRange even = choice([](CPDFPageRange& r) { r.oddEven = true, r.odd = false; });
  const CPDFPageRange custom31 = choice([](CPDFPageRange& r) { r.custom = true, r.customText = L"3-3,1"; });
  // Neither 0 nor 99 exists in 10 pages, so the caption falls back to the total count; an empty
  // custom text reads like "all pages".
  const CPDFPageRange custom099 = choice([](CPDFPageRange& r) { r.custom = true, r.customText = L"0,99"; });
  const CPDFPageRange customEmpty = choice([](CPDFPageRange& r) { r.custom = true; });
  const struct {
    CPDFPageRange range;
    int pages;
    std::string caption;
  } cases[] = {
      {first20, 5, "前5页"},          {first20, 50, "前20页"},   {last3, 2, "后2页"},
      {even, 9, "偶数页"},            {custom31, 10, "自定义:3,1"}, {custom099, 10, "自定义:共10页"},
      {customEmpty, 10, "全部"},     {CPDFPageRange(), 4, "全部"},
  };
  // Captions are compared as UTF-8 so a failure prints readable text.
  for (const auto& c : cases) EXPECT_EQ(qxtest::U8(PageChoiceCaption(c.range, c.pages)), c.caption) << c.caption;
}

class Pdf2ImagePageTest : public apptest::ModulePageTest<CPDF2ImagePart> {
 protected:
  // The module id, the page's layout name and its data folder, for the shared page fixture.
  Pdf2ImagePageTest() : ModulePageTest(kModulePdfToImage, L"part_pdf2image", L"module-pdf2image") {}
  void SetUp() override {
    // The page-range state is process-wide, so it is reset before the base SetUp builds the page,
    // which then can't pick up a default left by another test.
    CPDFPageRange::s_applyToAll = false;
    CPDFPageRange::SetDefault(CPDFPageRange());
    ModulePageTest::SetUp();
  }
  void TearDown() override {
    ModulePageTest::TearDown();
    CPDFPageRange::s_applyToAll = false;
    CPDFPageRange::SetDefault(CPDFPageRange());
  }

  // Opens a row's page-range dialog with its button and runs the script in it.
  void OnDialog(int row, const std::function<void(SDlgSelectPdfPage&)>& script) {
    // Queues the script for the next dialog that is a page-range dialog; the button handler then
    // opens that dialog modally, and the script runs inside it.
    dialogs_.Queue([script](SDlgBase& dlg) { script(dynamic_cast<SDlgSelectPdfPage&>(dlg)); },
                   [](SDlgBase& dlg) { return dynamic_cast<SDlgSelectPdfPage*>(&dlg) != nullptr; });
    // The event's sender is the row's own button, which tells the adapter which row's range to
    // edit.
    EventCmd cmd(Panel(row)->FindChildByName(L"btnSelectPage"));
    page_->Adapter()->OnBtnSelectPage(&cmd);
  }

  pdffx::FixtureDir dir_;
};

// ---- The page-range dialog's controls, driven as the user drives them.

SWindow* Child(SDlgSelectPdfPage& d, const wchar_t* name) { return d.FindChildByName(name); }
void ClickRadio(SDlgSelectPdfPage& d, const wchar_t* name) {
  // Checks the radio first, then fires its command, in the order a real click does.
  SWindow* radio = Child(d, name);
  radio->SetCheck(TRUE);  // what the click does before its command event
  EventCmd evt(radio);
  radio->FireEvent(evt);
}
// Editing ends: the edit takes the text, then gives up the focus.
void EndEdit(SDlgSelectPdfPage& d, const wchar_t* name, const wchar_t* text) {
  // Sets the text, then reports focus lost, the point at which the dialog reads and fits the
  // value.
  SWindow* edit = Child(d, name);
  edit->SetWindowText(text);
  SEvtEditStateChanged evt(edit);
  evt.bFocused = false;
  edit->FireEvent(evt);
}
void ChooseOddEven(SDlgSelectPdfPage& d, int index) {
  auto* box = d.FindChildByName2<SComboBoxEx>(L"comboSelectOddPage");
  box->SelectIndex(index);  // raises the selection change
}
// A control's text, as UTF-8.
std::string Label(SDlgSelectPdfPage& d, const wchar_t* name) { return qxtest::U8(Child(d, name)->GetWindowText()); }

}  // namespace

TEST_F(Pdf2ImagePageTest, ImportListsPdfsWithTheirPageCountsAndRefusesTheRest) {
  // Before any import the drop button shows and the right-hand options panel is disabled.
  EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
  EXPECT_TRUE(Find(L"winParamRight")->IsDisabled());
  Snapshot("p2i_page_empty");

  const fs::path five = dir_.Write("five pages.pdf", pdffx::BlankPagesPdf(5));
  const fs::path twelve = dir_.Write("十二页.pdf", pdffx::BlankPagesPdf(12));
  // A non-PDF extension, refused by format whatever its content.
  const fs::path docx = dir_.Write("notes.docx", "PK");
  const fs::path garbage = dir_.Write("garbage.pdf", std::string(3000, 'g'));
  const fs::path pipe = dir_ / "x.pdf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::map<std::string, std::vector<std::string>> byReason;
  // Gathers the refused file names, grouped by the reason the page reports.
  OnFailedFiles(byReason);
  // Six paths: one duplicate of five, an unsupported docx, and two unreadable "PDFs" (a pipe and
  // garbage). Names under a reason keep the import order, so x.pdf comes before garbage.pdf.
  Import({Wide(five), Wide(docx), Wide(twelve), Wide(five), Wide(pipe), Wide(garbage)});
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Cell(0, L"itemPageCount"), "5");
  EXPECT_EQ(Cell(1, L"itemPageCount"), "12");
  EXPECT_EQ(Cell(1, L"itemFileName"), "十二页.pdf");
  // The first child of the header shows the row count in brackets.
  EXPECT_EQ(apptest::U8(Find(L"divFakeListHeader")->GetWindow(GSW_FIRSTCHILD)->GetWindowText()), "File Name(2)");
  EXPECT_FALSE(Find(L"winParamRight")->IsDisabled());
  EXPECT_EQ(byReason["不支持该文件格式"], std::vector<std::string>{"notes.docx"});
  EXPECT_EQ(byReason["已存在重复文件"], std::vector<std::string>{"five pages.pdf"});
  EXPECT_EQ(byReason["PDF解析异常"], (std::vector<std::string>{"x.pdf", "garbage.pdf"}));
  // Exactly these three reasons, and no other.
  EXPECT_EQ(byReason.size(), 3u);
  Snapshot("p2i_page_rows");
}

// At the window's default size the name column leaves room for most of a long name, in either
// language.
using Pdf2ImagePageLanguageTest = apptest::InLanguage<Pdf2ImagePageTest>;

TEST_P(Pdf2ImagePageLanguageTest, ALongNameShowsMostOfItsCharacters) {
  Import({Wide(dir_.TextPdf("Quarterly_sales_report_2024.pdf", 1))});
  ASSERT_EQ(Rows().size(), 1u);
  // Checks the row's name cell against the window's default size and saves a snapshot under that
  // prefix.
  ExpectMostOfTheNameShown(Panel(0), "p2i_page");
}

// testing::Bool makes two instances, one per language, named by LanguageName.
INSTANTIATE_TEST_SUITE_P(Languages, Pdf2ImagePageLanguageTest, testing::Bool(), apptest::LanguageName);

TEST_F(Pdf2ImagePageTest, CaptionsShowTheRowsChoiceOrTheDefaultFittedToEachRow) {
  Import({Wide(dir_.Write("five.pdf", pdffx::BlankPagesPdf(5))), Wide(dir_.Write("fifty.pdf", pdffx::BlankPagesPdf(50))),
          Wide(dir_.Write("ten.pdf", pdffx::BlankPagesPdf(10)))});
  ASSERT_EQ(Rows().size(), 3u);
  // A row's own choice starts as all pages.
  EXPECT_EQ(Cell(0, L"btnSelectPage"), "All");

  // A first-20 default while it applies to all files: fitted to each row.
  CPDFPageRange first20;
  first20.all = false, first20.firstN = true, first20.firstCount = 20, first20.rangeText = L"1-20";
  CPDFPageRange::SetDefault(first20);
  CPDFPageRange::s_applyToAll = true;
  // First 20 fitted to each row: the 5-page row shows 5 and the 50-page row shows 20.
  EXPECT_EQ(Cell(0, L"btnSelectPage"), "First 5 page(s)");
  EXPECT_EQ(Cell(1, L"btnSelectPage"), "First 20 page(s)");

  // Each row's own choice once the default no longer applies.
  CPDFPageRange::s_applyToAll = false;
  const struct {
    const wchar_t* customText;
    std::string caption;
  } cases[] = {{L"3-3,1", "Customize:3,1"}, {L"0,99", "10 Page(s) in total"}};
  for (const auto& c : cases) {
    // Row 2 (10 pages) is changed in place; each Cell read builds its caption again. With 0,99 no
    // page exists, so the caption shows the 10-page total.
    Rows()[2]->pageRange.all = false;
    Rows()[2]->pageRange.custom = true;
    Rows()[2]->pageRange.customText = c.customText;
    EXPECT_EQ(Cell(2, L"btnSelectPage"), c.caption);
  }
  // Row 0 still has its own "all" choice, now that the default no longer applies.
  EXPECT_EQ(Cell(0, L"btnSelectPage"), "All");
}

TEST_F(Pdf2ImagePageTest, StateCellsFollowTheRowsState) {
  Import({Wide(dir_.Write("a.pdf", pdffx::BlankPagesPdf(2)))});
  CPDF2ImageFileItem* row = Rows()[0];
  const struct {
    int32_t state, phase;
    double progress;
    std::string text;
    COLORREF colour;
    const wchar_t* icon;  // null: hidden
    bool progressShown, openEnabled, otherButtons;
    std::string tip;
    const wchar_t* startSkin;
  } cases[] = {
      {kRowIdle, kPhaseIdle, 0, "Pending", RGBA(0x17, 0x79, 0xE2, 0xFF), nullptr, false, false, true, "", L"list_btn_start"},
      {kRowRunning, kPhaseActive, 42.7, "42 %", RGBA(0x33, 0x33, 0x33, 0xFF), nullptr, true, false, false, "",
       L"list_btn_cancel"},
      {kRowDone, kPhaseFinished, 100, "100 %", RGBA(0x08, 0xAF, 0x62, 0xFF), L"list_icon_success", true, true, true, "",
       L"list_btn_rerun"},
      {kRowFailed, kPhaseFinished, 30, "Failed", RGBA(0xF7, 0x38, 0x38, 0xFF), L"list_icon_fail", true, false, true,
       "Error code: -1\r\nError info: Failed to parse the PDF", L"list_btn_rerun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    row->state = c.state;
    row->phase = c.phase;
    row->progress = c.progress;
    // Only the failed case carries an error, which the tip shows as code -1 and its English text.
    row->SetError(c.state == kRowFailed ? -1 : 0, c.state == kRowFailed ? L"解析PDF失败" : L"");
    SItemPanel* panel = Panel(0);
    // Progress 42.7 shows as "42 %" and sets the bar to 42: the value is cut, not rounded.
    apptest::ExpectRowStatusCells(panel, {c.text, c.colour, c.icon, c.progressShown, static_cast<int>(c.progress), c.tip, c.startSkin});
    // Opening the folder is enabled only for a finished row; while a row runs, remove and page
    // choice are disabled too.
    EXPECT_EQ(!panel->FindChildByName(L"btn_lvopenfiledir")->IsDisabled(), c.openEnabled);
    EXPECT_EQ(!panel->FindChildByName(L"btnLvRemove")->IsDisabled(), c.otherButtons);
    EXPECT_EQ(!panel->FindChildByName(L"btnSelectPage")->IsDisabled(), c.otherButtons);
    if (c.state == kRowFailed) Snapshot("p2i_page_failed_row");
  }
  // Leaves the row idle after the last case, which was the failed one.
  row->state = kRowIdle;
  row->phase = kPhaseIdle;
}

TEST_F(Pdf2ImagePageTest, TheDialogBuildsTheRangeFromItsControls) {
  Import({Wide(dir_.Write("twelve.pdf", pdffx::BlankPagesPdf(12))), Wide(dir_.Write("thirteen.pdf", pdffx::BlankPagesPdf(13))),
          Wide(dir_.Write("ten.pdf", pdffx::BlankPagesPdf(10)))});
  ASSERT_EQ(Rows().size(), 3u);
  struct Case {
    const char* what;
    int row;
    std::function<void(SDlgSelectPdfPage&)> act;
    std::string selected;
    std::wstring rangeText;
  };
  // The cases run in order on the same rows, each in a new dialog. Odd gives 7 on 13 pages and
  // even gives 6; first 50 on 12 pages becomes 1-12; an emptied first N becomes 1; last 0 becomes
  // last 1 ("-1-"); 1,3,5-7 expands to five pages; 9-12 on 10 pages falls back to all ("1-").
  const Case cases[] = {
      {"odd on 12", 0, [](auto& d) { ClickRadio(d, L"radioSelectOddPage"); }, "6", L"odd"},
      {"even on 12", 0, [](auto& d) { ClickRadio(d, L"radioSelectOddPage"), ChooseOddEven(d, 1); }, "6", L"even"},
      {"odd on 13", 1, [](auto& d) { ClickRadio(d, L"radioSelectOddPage"), ChooseOddEven(d, 0); }, "7", L"odd"},
      {"even on 13", 1, [](auto& d) { ClickRadio(d, L"radioSelectOddPage"), ChooseOddEven(d, 1); }, "6", L"even"},
      {"first 50 on 12", 0, [](auto& d) { ClickRadio(d, L"radioSelectFirstNPage"), EndEdit(d, L"editSelectFirstNPage", L"50"); },
       "12", L"1-12"},
      {"first N emptied", 0, [](auto& d) { ClickRadio(d, L"radioSelectFirstNPage"), EndEdit(d, L"editSelectFirstNPage", L""); },
       "1", L"1-1"},
      {"last 0", 0, [](auto& d) { ClickRadio(d, L"radioSelectLastNPage"), EndEdit(d, L"editSelectLastNPage", L"0"); }, "1",
       L"-1-"},
      {"last 4", 0, [](auto& d) { ClickRadio(d, L"radioSelectLastNPage"), EndEdit(d, L"editSelectLastNPage", L"4"); }, "4",
       L"-4-"},
      {"custom 1,3,5-7 on 10", 2,
       [](auto& d) { ClickRadio(d, L"radioCustomSelectPage"), EndEdit(d, L"editCustomSelectPage", L"1,3,5-7"); }, "5",
       L"1,3,5,6,7"},
      {"custom 9-12 on 10: nothing fits", 2,
       [](auto& d) { ClickRadio(d, L"radioCustomSelectPage"), EndEdit(d, L"editCustomSelectPage", L"9-12"); }, "10", L"1-"},
      {"all again", 2, [](auto& d) { ClickRadio(d, L"radioSelectAllPage"); }, "10", L"1-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string shownSelected, shownTotal, editText;
    bool onlyItsInputEnabled = false;
    // Everything is read inside the script while the dialog is open; IDOK then stores the choice
    // in the row.
    OnDialog(c.row, [&](SDlgSelectPdfPage& d) {
      c.act(d);
      shownSelected = Label(d, L"labelSelectedPdfPageCount");
      shownTotal = Label(d, L"labelPdfPageCount");
      // The first-N edit is read in every case, but its text is checked only for the two first-N
      // cases.
      editText = Label(d, L"editSelectFirstNPage");
      int enabled = 0;
      // Only the chosen radio's input should be enabled, and none for all pages.
      for (const wchar_t* input : {L"editSelectFirstNPage", L"editSelectLastNPage", L"comboSelectOddPage", L"editCustomSelectPage"})
        enabled += !Child(d, input)->IsDisabled();
      onlyItsInputEnabled = enabled == (std::string(c.what) == "all again" ? 0 : 1);
      d.EndModal(IDOK);
    });
    CPDF2ImageFileItem* row = Rows()[static_cast<size_t>(c.row)];
    EXPECT_EQ(shownSelected, c.selected);
    EXPECT_EQ(shownTotal, std::to_string(row->pageCount));
    EXPECT_TRUE(onlyItsInputEnabled);
    EXPECT_EQ(std::to_string(row->pageRange.selectedCount), c.selected);
    EXPECT_EQ(apptest::U8(row->pageRange.rangeText), apptest::U8(c.rangeText));
    if (std::string(c.what) == "first 50 on 12") {
      EXPECT_EQ(editText, "12");
    }
    if (std::string(c.what) == "first N emptied") {
      EXPECT_EQ(editText, "1");
    }
  }
}

TEST_F(Pdf2ImagePageTest, TheCustomEditRefusesAnythingButAPageListAndCancelKeepsTheChoice) {
  Import({Wide(dir_.Write("ten.pdf", pdffx::BlankPagesPdf(10)))});
  // A copy, compared after the dialog is cancelled.
  const CPDFPageRange before = Rows()[0]->pageRange;
  std::string afterLetter, afterPaste;
  int caret = -1;
  OnDialog(0, [&](SDlgSelectPdfPage& d) {
    ClickRadio(d, L"radioCustomSelectPage");
    EXPECT_TRUE(d.SaveSnapshot(apptest::SnapshotPath("p2i_page_range_dialog")));
    auto* edit = d.FindChildByName2<SRichEdit>(L"editCustomSelectPage");
    edit->SetWindowText(L"1,3");
    // Puts the caret at the end of "1,3".
    edit->SetSel(3, 3);
    // Typing at the caret as the user does: the key first, then its character.
    auto type = [&](wchar_t ch) {
      // Focus goes to the edit, so keys sent to the dialog reach it.
      edit->SetFocus();
      d.SendMessage(WM_KEYDOWN, ch, 0);
      d.SendMessage(WM_CHAR, ch, 0);
    };
    type(L',');
    type(L'5');
    edit->SetSel(1, 1);
    type(L'x');  // refused: the text and the caret stay
    afterLetter = qxtest::U8(edit->GetWindowText());
    // The caret after the refused letter stays at 1.
    edit->GetSel(&caret, nullptr);
    // A blank is refused as well; the unchanged text at the paste check shows this.
    type(L' ');
    edit->SetSel(5, 5);
    edit->ReplaceSel(L"-7 ", TRUE);  // a paste holding a blank is refused whole
    afterPaste = qxtest::U8(edit->GetWindowText());
    // A new choice made in the dialog, which the cancel must throw away.
    ClickRadio(d, L"radioSelectOddPage");
    // "Apply to all" changes at once and stays, although the dialog is cancelled.
    SWindow* check = Child(d, L"checkApplayToAll");
    check->SetCheck(TRUE);
    EventCmd evt(check);
    check->FireEvent(evt);
    // IDCLOSE cancels: the row's range and the default stay as they were, but apply-to-all stays
    // on.
    d.EndModal(IDCLOSE);
  });
  EXPECT_EQ(afterLetter, "1,3,5");
  EXPECT_EQ(caret, 1);
  EXPECT_EQ(afterPaste, "1,3,5");
  EXPECT_TRUE(CPDFPageRange::s_applyToAll);
  EXPECT_EQ(Rows()[0]->pageRange.all, before.all);
  EXPECT_EQ(Rows()[0]->pageRange.rangeText, before.rangeText);
  // The default is still all pages ("1-").
  EXPECT_EQ(CPDFPageRange::GetDefault().rangeText, L"1-");
}

TEST_F(Pdf2ImagePageTest, OptionsBatchesAndTheSummaryOpeningTheFirstResult) {
  // Records shell open requests instead of carrying them out.
  ShellOpenRecorder opened;
  const fs::path a = dir_.Write("a.pdf", pdffx::BlankPagesPdf(2));
  const fs::path b = dir_.Write("b.pdf", pdffx::BlankPagesPdf(3));
  // The source's bytes, compared after the batch to show it was not changed.
  const std::string aBytes = qxtest::ReadFile(a);
  Import({Wide(a), Wide(b)});
  // PNG at "普通品质（100%）" (96 dpi), one image per page.
  Click(L"radioPicFmtPNG");
  EXPECT_EQ(page_->Controller().Settings().picfmt, kPicturePng);
  auto* dpi = dynamic_cast<SComboBoxEx*>(Find(L"cbxPDFOutputDPI"));
  EXPECT_EQ(dpi->GetCurrentIndex(), 2);  // 192, the default
  // Index 1 is 96 dpi.
  dpi->SelectIndex(1);
  EXPECT_EQ(page_->Controller().Settings().outputdpi, 96);

  dialogs_.End<SDlgTipH>(IDOK);  // "导出成功": open the result
  Click(L"btnConvert");
  // While the batch runs, the button offers Cancel.
  EXPECT_EQ(Text(L"btnConvert"), "Cancel");
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning(); }));
  EXPECT_EQ(Text(L"btnConvert"), "Batch Convert");
  EXPECT_EQ(p2imod::Names(dir_ / "a"), p2imod::PageFiles({1, 2}, "png"));
  EXPECT_EQ(p2imod::Names(dir_ / "b"), p2imod::PageFiles({1, 2, 3}, "png"));
  Magick::Image page;
  // 612 × 96 / 72 = 816 columns and 792 × 96 / 72 = 1056 rows; ping reads only the header.
  page.ping((dir_ / "b" / "3.png").string());
  EXPECT_EQ(page.columns(), 816u);  // 612 x 792 points at 96 dpi
  EXPECT_EQ(page.rows(), 1056u);
  EXPECT_EQ(qxtest::ReadFile(a), aBytes);
  // One request: open the first result's folder, a/.
  ASSERT_EQ(opened.Requests().size(), 1u);
  EXPECT_EQ(opened.Requests()[0].kind, ShellOpenRequest::Kind::OpenPath);
  EXPECT_EQ(fs::path(WideToUtf8(opened.Requests()[0].target)), fs::path((dir_ / "a").string() + "/"));
  const auto events = RecordedStatEvents();
  // Two events are recorded; the first carries the module, formats, result and cause below.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].parameters, (std::map<std::wstring, std::wstring>{{L"function_module", L"PDF_image"},
                                                                         {L"export_format", L"pdf"},
                                                                         {L"material_phonology", L"pdf"},
                                                                         {L"result", L"1"},
                                                                         {L"cause", L""}}));
  Snapshot("p2i_page_after_batch");

  // The long picture, in BMP: one image per PDF, named after it, shown selected.
  Click(L"radioPicFmtBMP");
  Click(L"checkOutputLongPicture");
  EXPECT_EQ(page_->Controller().Settings().islongpic, 1);
  // Answers the second summary the same way, so the first result is shown.
  dialogs_.End<SDlgTipH>(IDOK);
  Click(L"btnConvert");
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning(); }));
  // The long picture sits beside its PDF under the PDF's name, because the output folder is still
  // the PDF's own.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "a.bmp"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "b.bmp"));
  ASSERT_EQ(opened.Requests().size(), 2u);
  // For a single file the request selects that file rather than opening a folder.
  EXPECT_EQ(opened.Requests()[1].kind, ShellOpenRequest::Kind::ShowItem);
  EXPECT_EQ(opened.Requests()[1].target, Wide(dir_ / "a.bmp"));
  Magick::Image joined;
  joined.ping((dir_ / "a.bmp").string());
  EXPECT_EQ(joined.columns(), 816u);
  // The two pages of a.pdf are stacked: 2 × 1056 rows, width unchanged.
  EXPECT_EQ(joined.rows(), 2 * 1056u);
  // The options are kept when the module is left.
  Click(L"checkOutputLongPicture");
  // The second click turns the long picture off again in the settings.
  EXPECT_EQ(page_->Controller().Settings().islongpic, 0);
}
