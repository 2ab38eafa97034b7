// The real program's PDF to image page on a real (virtual) display, driven as a user drives it:
// PDFs handed over with "pdf2image" and dragged from another program, with what the import
// refuses; the page-range dialog driven by clicks and typing, with the captions the rows then
// show; batches in JPG, PNG and BMP at 96 and 192 dpi, one image per page and long pictures,
// with the summary opening the result; stopping a batch, a queued and a running row, closing
// during a batch; a PDF spoilt after its import and an output folder that cannot be made.
// Screenshots go to the snapshot folder to be looked at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <Magick++.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_pages.h"
#include "modules/pdf_to_image/dlg_select_pdf_page.h"
#include "modules/pdf_to_image/pdf2image_part.h"
#include "platform/win32/profile.h"
#include "tests/app/program_gui_fixture.h"
#include "tests/modules/pdf_to_image/pdf2image_module_fixture.h"
#include "tests/modules/pdf_to_image/pdf_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pdffx::Wide;

namespace {

// Where the page's controls sit in the main window, at 100 %.
struct PagePlaces {
  POINT convert, dropArea, clear, close, jpg, png, bmp, longPicture;
  RECT dpiRect, outdirRect;
};
// And those of the page-range dialog, in its window.
struct DialogPlaces {
  POINT all, firstN, lastN, oddEven, custom, firstEdit, lastEdit, customEdit, applyToAll, ok, cancel, neutral;
  RECT oddEvenRect;
};

// Pixel size of an image file.
std::pair<size_t, size_t> SizeOf(const fs::path& image) {
  Magick::Image picture;
  picture.ping(image.string());
  return {picture.columns(), picture.rows()};
}

class Pdf2ImageProgramGuiTest : public apptest::ProgramGuiTest {
 protected:
  void SetUp() override {
    ProgramGuiTest::SetUp();
    if (HasFatalFailure()) return;
    Magick::InitializeMagick(nullptr);
    Measure();
  }

  // The offscreen main window of the same resources with the page and a row shown, and the
  // dialog with its layout.
  void Measure() {
    apptest::ReadPage<CPDF2ImagePart>(
        kModulePdfToImage, L"part_pdf2image", [&](SDlgMain& wnd, SOUI::SWindow& page, CPDF2ImagePart& part) {
          part.LoadFiles({Wide(files_.Write("measure.pdf", pdffx::BlankPagesPdf(1)))});
          apptest::Pump();
          wnd.Render();
          auto center = [&](const wchar_t* name) { return apptest::CenterOf(page.FindChildByName(name)); };
          p_.convert = center(L"btnConvert");
          p_.clear = center(L"btnEmpty");
          p_.close = apptest::CenterOf(wnd.FindChildByName(L"btn_close"));
          p_.jpg = center(L"radioPicFmtJPG");
          p_.png = center(L"radioPicFmtPNG");
          p_.bmp = center(L"radioPicFmtBMP");
          p_.longPicture = center(L"checkOutputLongPicture");
          p_.dpiRect = page.FindChildByName(L"cbxPDFOutputDPI")->GetWindowRect();
          p_.outdirRect = page.FindChildByName(L"cbx_outdir")->GetWindowRect();
          rows_ = apptest::RowButtons::Read(page.FindChildByName(L"divListView"),
                                            {L"btnSelectPage", L"btnLvStart", L"btnLvRemove"});
          part.Adapter()->RemoveAll();
          wnd.Render();
          p_.dropArea = center(L"btnDropfile");
        });
    if (HasFatalFailure()) return;

    SOUI::SDlgSelectPdfPage dialog;
    dialog.pageRange.pageCount = 10;
    ASSERT_TRUE(dialog.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
    dialog.SendMessage(WM_INITDIALOG);
    dialog.Render();
    auto at = [&](const wchar_t* name) { return apptest::CenterOf(dialog.FindChildByName(name)); };
    d_.all = at(L"radioSelectAllPage");
    d_.firstN = at(L"radioSelectFirstNPage");
    d_.lastN = at(L"radioSelectLastNPage");
    d_.oddEven = at(L"radioSelectOddPage");
    d_.custom = at(L"radioCustomSelectPage");
    d_.firstEdit = at(L"editSelectFirstNPage");
    d_.lastEdit = at(L"editSelectLastNPage");
    d_.customEdit = at(L"editCustomSelectPage");
    d_.applyToAll = at(L"checkApplayToAll");
    d_.ok = at(L"btnOk");
    d_.cancel = at(L"btnCancel");
    d_.neutral = at(L"labelPdfPageCount");
    d_.oddEvenRect = dialog.FindChildByName(L"comboSelectOddPage")->GetWindowRect();
    dialog.DestroyWindow();

  }

  POINT RowSelect(int row) const { return rows_.At(L"btnSelectPage", row); }
  POINT RowStart(int row) const { return rows_.At(L"btnLvStart", row); }
  POINT RowRemove(int row) const { return rows_.At(L"btnLvRemove", row); }

  // Opens a row's page-range dialog and runs the steps in it; the dialog's window rectangle.
  RECT OpenDialog(int row) {
    Click(RowSelect(row));
    const unsigned long id = FindTitled({"Select Pages", "页码选择"});
    EXPECT_NE(id, 0u) << "no page-range dialog for row " << row;
    dialog_ = id;
    std::this_thread::sleep_for(300ms);
    return id ? qxtest::x11::XWindowRect(id) : RECT{};
  }
  // Types into an edit of the dialog after selecting what it holds.
  void Retype(const RECT& dlg, POINT edit, const std::string& text) {
    ClickIn(dlg, edit);
    Keys({"ctrl+a", "BackSpace"});
    if (!text.empty()) Type(text);
  }

  pdffx::FixtureDir files_;
  PagePlaces p_;
  DialogPlaces d_;
  apptest::RowButtons rows_;
  unsigned long dialog_ = 0;
};

}  // namespace

TEST_F(Pdf2ImageProgramGuiTest, ImportsAndThePageRangeDialogDrivenByClicksAndTyping) {
  const std::vector<qxtest::PageSpec> small(1, {72, 144});
  auto pdf = [&](const std::string& name, int pages) {
    return qxtest::MakeFixturePdf(files_.path(), name, std::vector<qxtest::PageSpec>(pages, {72, 144}));
  };
  const fs::path one = pdf("one page", 1), five = pdf("五页 文件", 5), twelve = pdf("twelve", 12);
  const fs::path thirteen = pdf("thirteen", 13), ten = pdf("ten", 10), fifty = pdf("fifty", 50);
  const fs::path locked = qxtest::MakeFixturePdf(files_.path(), "locked", small,
                                                 {"-sOwnerPassword=owner", "-sUserPassword=user", "-dEncryptionR=3",
                                                  "-dKeyLength=128"});
  ASSERT_FALSE(locked.empty());
  const fs::path docx = files_.Write("notes.docx", "PK\x03\x04");
  const fs::path pipe = files_ / "x.pdf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  // Handed over by a later start, as the file manager's "PDF To Image" does: the encrypted
  // PDF's pages cannot be counted without its password.
  EXPECT_EQ(HandOver("pdf2image", "HandOverP2iList1", {Wide(one), Wide(five), Wide(twelve), Wide(locked)}), 0);
  ASSERT_TRUE(WaitLog("Import into module 9 finished, 1 file(s) refused")) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: PDF解析异常: " + locked.string()), 1u) << Log();
  const unsigned long failed1 = FindBox();
  ASSERT_NE(failed1, 0u);
  apptest::Capture(failed1, "p2i_program_import_refused");
  Confirm(failed1);
  ASSERT_TRUE(WaitLog("Module 9 lists 3 files")) << Log();

  // Dragged from another program: a document, a duplicate and a named pipe under a PDF's name
  // are refused, each with its reason, and the import ends.
  std::this_thread::sleep_for(500ms);
  DragOnto({thirteen, ten, fifty, docx, twelve, pipe}, p_.dropArea);
  ASSERT_TRUE(WaitLog("Import into module 9 finished, 3 file(s) refused")) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 不支持该文件格式: " + docx.string()), 1u) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 已存在重复文件: " + twelve.string()), 1u) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: PDF解析异常: " + pipe.string()), 1u) << Log();
  const unsigned long failed2 = FindBox();
  ASSERT_NE(failed2, 0u);
  apptest::Capture(failed2, "p2i_program_drop_refused");
  Confirm(failed2);
  ASSERT_TRUE(WaitLog("Module 9 lists 6 files")) << Log();
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "p2i_program_rows");
  // Rows: 0 one page, 1 五页 文件, 2 twelve, 3 thirteen, 4 ten, 5 fifty.

  struct Step {
    const char* what;
    int row;
    std::function<void(const RECT&)> act;
    std::string logged;  // "pages of <file>: <range>, <n> selected"
  };
  const Step steps[] = {
      {"odd on 12", 2, [&](const RECT& d) { ClickIn(d, d_.oddEven); }, "twelve.pdf: odd, 6 selected"},
      {"even on 12", 2, [&](const RECT& d) { ClickIn(d, d_.oddEven), ChooseEntryIn(d, d_.oddEvenRect, 1); },
       "twelve.pdf: even, 6 selected"},
      {"odd on 13", 3, [&](const RECT& d) { ClickIn(d, d_.oddEven); }, "thirteen.pdf: odd, 7 selected"},
      {"even on 13", 3, [&](const RECT& d) { ClickIn(d, d_.oddEven), ChooseEntryIn(d, d_.oddEvenRect, 1); },
       "thirteen.pdf: even, 6 selected"},
      {"first 50 on 12", 2,
       [&](const RECT& d) {
         ClickIn(d, d_.firstN), Retype(d, d_.firstEdit, "50"), ClickIn(d, d_.neutral);
         apptest::Capture(dialog_, "p2i_program_dialog_first_n");
       },
       "twelve.pdf: 1-12, 12 selected"},
      {"first N emptied", 2, [&](const RECT& d) { Retype(d, d_.firstEdit, ""), ClickIn(d, d_.neutral); },
       "twelve.pdf: 1-1, 1 selected"},
      {"last 3", 2, [&](const RECT& d) { ClickIn(d, d_.lastN), Retype(d, d_.lastEdit, "3"), ClickIn(d, d_.neutral); },
       "twelve.pdf: -3-, 3 selected"},
      // A letter and a blank are refused with the caret kept where it was: "1," then goes
      // before the rest.
      {"custom on 10", 4,
       [&](const RECT& d) {
         ClickIn(d, d_.custom), Retype(d, d_.customEdit, "3,5-7"), Keys({"Home"}), Type("x"), Type(" "), Type("1,");
         ClickIn(d, d_.neutral);
         apptest::Capture(dialog_, "p2i_program_dialog_custom");
       },
       "ten.pdf: 1,3,5,6,7, 5 selected"},
      {"custom 3-3,1", 4, [&](const RECT& d) { Retype(d, d_.customEdit, "3-3,1"), ClickIn(d, d_.neutral); },
       "ten.pdf: 1,3, 2 selected"},
      {"custom 0,99", 4, [&](const RECT& d) { Retype(d, d_.customEdit, "0,99"), ClickIn(d, d_.neutral); },
       "ten.pdf: 1-, 10 selected"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const RECT dlg = OpenDialog(s.row);
    ASSERT_NE(dialog_, 0u);
    s.act(dlg);
    ClickIn(dlg, d_.ok);
    ASSERT_TRUE(WaitLog("PDF to image: pages of " + std::string(s.logged))) << Log();
  }
  EXPECT_TRUE(WaitLog("PDF to image: ten.pdf shows Customize:1,3,5-7")) << Log();
  EXPECT_TRUE(WaitLog("PDF to image: ten.pdf shows Customize:3,1")) << Log();
  EXPECT_TRUE(WaitLog("PDF to image: ten.pdf shows 10 Page(s) in total")) << Log();

  // Cancel keeps every choice, but "apply to all" stays as it was set meanwhile.
  const size_t choicesBefore = apptest::CountOf(Log(), "PDF to image: pages of");
  RECT dlg = OpenDialog(1);
  ClickIn(dlg, d_.firstN);
  Retype(dlg, d_.firstEdit, "20");
  ClickIn(dlg, d_.applyToAll);
  ClickIn(dlg, d_.cancel);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(apptest::CountOf(Log(), "PDF to image: pages of"), choicesBefore);
  // The next dialog opens on the default choice (every page), with the box still checked; a
  // first-20 choice made there becomes the default every row shows, fitted to its pages.
  dlg = OpenDialog(5);
  apptest::Capture(dialog_, "p2i_program_dialog_apply_to_all");
  ClickIn(dlg, d_.firstN);
  Retype(dlg, d_.firstEdit, "20");
  ClickIn(dlg, d_.neutral);
  ClickIn(dlg, d_.ok);
  ASSERT_TRUE(WaitLog("PDF to image: pages of fifty.pdf: 1-20, 20 selected")) << Log();
  EXPECT_TRUE(WaitLog("PDF to image: 五页 文件.pdf shows First 5 page(s)")) << Log();
  EXPECT_TRUE(WaitLog("PDF to image: fifty.pdf shows First 20 page(s)")) << Log();
  EXPECT_TRUE(WaitLog("PDF to image: twelve.pdf shows First 12 page(s)")) << Log();
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "p2i_program_captions");
}

TEST_F(Pdf2ImageProgramGuiTest, BatchesInThreeFormatsAtTwoResolutionsPerPageAndAsLongPictures) {
  auto pdf = [&](const std::string& name, int pages) {
    return qxtest::MakeFixturePdf(files_.path(), name, std::vector<qxtest::PageSpec>(pages, {72, 144}));
  };
  const fs::path one = pdf("one page", 1), blank = pdf("报告 ", 2), dot = pdf("report.", 2), five = pdf("五页", 5);
  const fs::path big = files_.Write("big.pdf", pdffx::BlankPagesPdf(60));  // slow enough to be seen running
  std::map<fs::path, std::string> sources;
  for (const fs::path& f : {one, blank, dot, five, big}) sources[f] = qxtest::ReadFile(f);
  const fs::path dir = files_.path();

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  EXPECT_EQ(HandOver("pdf2image", "HandOverP2iList2", {Wide(one), Wide(blank), Wide(dot), Wide(five), Wide(big)}), 0);
  ASSERT_TRUE(WaitLog("Module 9 lists 5 files")) << Log();
  std::this_thread::sleep_for(500ms);

  // JPG at 192 dpi (the defaults), one image per page: a folder per PDF named after it.
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("PDF to image: batch of 5 rows started")) << Log();
  // The total shows the rows finished of those started, once a second (on a fast machine the
  // first may already count them all).
  ASSERT_TRUE(WaitLog("PDF to image: total ")) << Log();
  std::this_thread::sleep_for(300ms);
  apptest::Capture(main, "p2i_program_during_batch");
  ASSERT_TRUE(WaitLog("PDF to image: batch finished, 5 succeeded, 0 failed, 0 cancelled", 1, 120000ms)) << Log();
  EXPECT_TRUE(WaitLog("PDF to image: total 100% 5/5")) << Log();
  const unsigned long summary = FindBox();
  ASSERT_NE(summary, 0u);
  apptest::Capture(summary, "p2i_program_summary");
  ConfirmSuccess(summary);  // opens the first row's folder
  EXPECT_TRUE(WaitLog("Result opened: " + (dir / "one page").string() + "/")) << Log();
  apptest::Capture(main, "p2i_program_after_batch");
  EXPECT_EQ(p2imod::Names(dir / "one page"), p2imod::PageFiles({1}, "jpg"));
  EXPECT_EQ(p2imod::Names(dir / "报告_"), p2imod::PageFiles({1, 2}, "jpg"));
  EXPECT_EQ(p2imod::Names(dir / "report_"), p2imod::PageFiles({1, 2}, "jpg"));
  EXPECT_EQ(p2imod::Names(dir / "五页"), p2imod::PageFiles({1, 2, 3, 4, 5}, "jpg"));
  EXPECT_EQ(p2imod::Names(dir / "big").size(), 60u);
  EXPECT_EQ(SizeOf(dir / "五页" / "5.jpg"), (std::pair<size_t, size_t>{192, 384}));
  EXPECT_EQ(SizeOf(dir / "big" / "60.jpg"), (std::pair<size_t, size_t>{1632, 2112}));

  // JPG again at 96 dpi: the names are taken, the new files get "(1)".
  ChooseEntry(p_.dpiRect, 1);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("PDF to image: batch finished, 5 succeeded, 0 failed, 0 cancelled", 2, 120000ms)) << Log();
  Confirm(FindBox(), "Escape");
  EXPECT_EQ(SizeOf(dir / "one page" / "1(1).jpg"), (std::pair<size_t, size_t>{96, 192}));
  EXPECT_EQ(SizeOf(dir / "五页" / "5(1).jpg"), (std::pair<size_t, size_t>{96, 192}));
  EXPECT_TRUE(fs::exists(dir / "report_" / "2(1).jpg"));

  // The big PDF leaves the list through its row's button.
  Click(RowRemove(4));
  Confirm(FindBox());
  std::this_thread::sleep_for(500ms);

  // PNG at 192 dpi joined into long pictures named after their PDFs; the summary shows the
  // first one selected in the file manager.
  Click(p_.png);
  ChooseEntry(p_.dpiRect, 2);
  Click(p_.longPicture);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("PDF to image: batch finished, 4 succeeded, 0 failed, 0 cancelled")) << Log();
  ConfirmSuccess(FindBox());
  EXPECT_TRUE(WaitLog("Result shown: " + (dir / "one page.png").string())) << Log();
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(dir / "one page.png")});
  EXPECT_EQ(SizeOf(dir / "one page.png"), (std::pair<size_t, size_t>{192, 384}));
  EXPECT_EQ(SizeOf(dir / "报告 .png"), (std::pair<size_t, size_t>{192, 768}));
  EXPECT_EQ(SizeOf(dir / "report..png"), (std::pair<size_t, size_t>{192, 768}));
  EXPECT_EQ(SizeOf(dir / "五页.png"), (std::pair<size_t, size_t>{192, 1920}));

  // BMP at 96 dpi, one image per page again.
  Click(p_.bmp);
  ChooseEntry(p_.dpiRect, 1);
  Click(p_.longPicture);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("PDF to image: batch finished, 4 succeeded, 0 failed, 0 cancelled", 2)) << Log();
  Confirm(FindBox(), "Escape");
  EXPECT_EQ(SizeOf(dir / "one page" / "1.bmp"), (std::pair<size_t, size_t>{96, 192}));
  EXPECT_EQ(SizeOf(dir / "报告_" / "2.bmp"), (std::pair<size_t, size_t>{96, 192}));
  for (const auto& [file, bytes] : sources) EXPECT_EQ(qxtest::ReadFile(file), bytes) << file;
}

TEST_F(Pdf2ImageProgramGuiTest, StopsCloseASpoiltPdfAndAFolderThatCannotBeMade) {
  // Results into the product's sub-folder; the chosen folder lies under a file.
  SetPublicSetting(L"doneCreatDir", L"1");
  const fs::path blocker = files_.Write("a file", "not a folder");
  const std::wstring moduleIni = Wide(DataHome() / "module-pdf2image" / "config.ini");
  fs::create_directories(DataHome() / "module-pdf2image");
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF2IMAGE", L"outputType", L"1", moduleIni.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF2IMAGE", L"outputdir", (Wide(blocker / "out") + L"/").c_str(), moduleIni.c_str()));
  auto pdf = [&](const std::string& name, int pages) {
    return qxtest::MakeFixturePdf(files_.path(), name, std::vector<qxtest::PageSpec>(pages, {72, 144}));
  };
  const fs::path a = pdf("a", 2), b = pdf("b", 2);
  const fs::path product = files_.path() / "Tamblevort PDF File Compressor";

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  EXPECT_EQ(HandOver("pdf2image", "HandOverP2iList3", {Wide(a), Wide(b)}), 0);
  ASSERT_TRUE(WaitLog("Module 9 lists 2 files")) << Log();
  files_.Write("b.pdf", std::string(5000, 'z'));  // spoilt after its import
  std::this_thread::sleep_for(500ms);

  // The chosen folder cannot be made: the prompts come before anything starts.
  Click(p_.convert);
  const unsigned long refused = FindBox();
  ASSERT_NE(refused, 0u);
  apptest::Capture(refused, "p2i_program_folder_refused");
  Confirm(refused, "Escape");
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(apptest::CountOf(Log(), "batch of"), 0u) << Log();

  // Beside the sources, into the product's sub-folder: the spoilt PDF fails, the other succeeds.
  ChooseEntry(p_.outdirRect, 1);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("PDF to image: batch finished, 1 succeeded, 1 failed, 0 cancelled")) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "row finished, result 1, " + b.string() + ", 解析PDF失败"), 1u) << Log();
  const unsigned long partly = FindBox();
  ASSERT_NE(partly, 0u);
  apptest::Capture(partly, "p2i_program_partly_failed");
  Confirm(partly, "Escape");
  EXPECT_EQ(p2imod::Names(product / "a"), p2imod::PageFiles({1, 2}, "jpg"));
  EXPECT_FALSE(fs::exists(product / "b"));

  // A long batch stopped with the batch button: the running row ends idle, the queued ones
  // stay idle, nothing is left, and the busy overlay goes away.
  Click(p_.clear);
  Confirm(FindBox());
  const fs::path longPdf = files_.Write("long.pdf", pdffx::BlankPagesPdf(3000));
  const fs::path c = pdf("c", 1), d = pdf("d", 1);
  DragOnto({longPdf, c, d}, p_.dropArea);
  ASSERT_TRUE(WaitLog("Module 9 lists 3 files")) << Log();
  ChooseEntry(p_.dpiRect, 1);
  const auto before = p2imod::Names(product);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("PDF to image: batch of 3 rows started")) << Log();
  std::this_thread::sleep_for(1000ms);
  apptest::Capture(main, "p2i_program_long_batch");
  const size_t overlaysOff = apptest::CountOf(Log(), "Busy overlay 0");
  auto stopAt = std::chrono::steady_clock::now();
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("row finished, result 2, " + longPdf.string())) << Log();
  std::cout << "stop to cancelled row: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopAt).count()
            << " ms (click included)\n";
  ASSERT_TRUE(WaitLog("PDF to image: batch finished, 0 succeeded, 0 failed, 1 cancelled")) << Log();
  EXPECT_TRUE(WaitLog("Busy overlay 0", overlaysOff + 1)) << Log();
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "p2i_program_after_stop");
  EXPECT_EQ(p2imod::Names(product), before);

  // A row's own button: on a queued row and on the running one (the overlay shows about one
  // second each time); the last row runs on.
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("PDF to image: batch of 3 rows started", 2)) << Log();
  std::this_thread::sleep_for(1000ms);
  for (int row : {1, 0}) {
    const size_t off = apptest::CountOf(Log(), "Busy overlay 0");
    Click(RowStart(row));
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitLog("Busy overlay 0", off + 1)) << Log();
    std::cout << "overlay after the button of row " << row << ": "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown).count()
              << " ms\n";
  }
  ASSERT_TRUE(WaitLog("PDF to image: batch finished, 1 succeeded, 0 failed, 1 cancelled")) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "row finished, result 2, " + longPdf.string()), 2u) << Log();
  Confirm(FindBox(), "Escape");
  EXPECT_FALSE(fs::exists(product / "c"));
  EXPECT_EQ(p2imod::Names(product / "d"), p2imod::PageFiles({1}, "jpg"));

  // Closed during a batch: one question, then the page stops and the program ends.
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("PDF to image: batch of 3 rows started", 3)) << Log();
  std::this_thread::sleep_for(700ms);
  Click(p_.close);
  const unsigned long closeBox = FindBox();
  ASSERT_NE(closeBox, 0u);
  Confirm(closeBox);
  EXPECT_EQ(program_->Wait(15000), 0) << Log();
  EXPECT_FALSE(fs::exists(product / "long"));
  // The settings were saved when the page stopped.
  std::wstring outputType, dpi;
  GetPrivateProfileStringW(L"PDF2IMAGE", L"outputType", L"", outputType, moduleIni.c_str());
  GetPrivateProfileStringW(L"PDF2IMAGE", L"outputdpi", L"", dpi, moduleIni.c_str());
  EXPECT_EQ(outputType, L"0");
  EXPECT_EQ(dpi, L"96");
}
