// The image to PDF page inside the real main window (offscreen): imports and their refusals,
// the picker's filters, the rows' cells over the states as a table, the order buttons and the
// merge option, total progress, finished rows as results and usage events, a row that cannot
// be read, batches one PDF per image and merged with their summaries, and a row removed while
// its job runs.
#include "modules/image_to_pdf/image2pdf_part.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/app_messages.h"
#include "app/file_types.h"
#include "app/module_ids.h"
#include "app/module_manager.h"
#include "app/module_page_shared.h"
#include "core/text_util.h"
#include "online/stat_event.h"
#include "platform/shell/taskbar_list.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/sskin.h"
#include "platform/win32/profile.h"
#include "platform/win32/shellapi.h"
#include "tests/app/module_page_fixture.h"
#include "tests/modules/image_to_pdf/image2pdf_fixture.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_tip_h.h"
#include "ui/header_ctrl_ex.h"
#include "ui/mc_listview_ex.h"
#include "ui/taskbar_progress.h"

using namespace SOUI;
namespace fs = std::filesystem;
using qxtest::WidePath;

namespace {

class Image2PdfPageTest : public apptest::ModulePageTest<CImage2PDFPart> {
 protected:
  Image2PdfPageTest() : ModulePageTest(kModuleImageToPdf, L"part_image2pdf", L"module-image2pdf") {}

  bool Enabled(int row, const wchar_t* name) { return !Panel(row)->FindChildByName(name)->IsDisabled(); }
  std::string Header() {
    return apptest::U8(dynamic_cast<SCtrlHeaderCtrl*>(Find(L"listViewHeader"))->GetItemText(0));
  }
  // Photos of different sizes in the source folder, imported in order.
  std::vector<fs::path> ImportPhotos(const std::vector<std::pair<int, int>>& sizes) {
    std::vector<fs::path> files;
    std::vector<std::wstring> paths;
    for (size_t i = 0; i < sizes.size(); ++i) {
      files.push_back(qxtest::MakePhoto(src_.path() / ("photo " + std::to_string(i) + ".jpg"), sizes[i].first,
                                        sizes[i].second, static_cast<unsigned>(i + 1)));
      paths.push_back(WidePath(files.back()));
    }
    Import(paths);
    return files;
  }
  // A row's button as the user clicks it.
  void ClickRowButton(int row, const wchar_t* name, bool (CImage2PDFAdapter::*handler)(EventArgs*)) {
    EventCmd cmd(Panel(row)->FindChildByName(name));
    (page_->Adapter()->*handler)(&cmd);
  }
  std::vector<std::string> PdfsIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const std::string& name : i2pfx::EntriesOf(folder))
      if (fs::path(name).extension() == ".pdf") out.push_back(name);
    return out;
  }

  qxtest::TempDir src_{"i2p-page"};
};

// A stand-in script that marks "started" in its folder and then waits for good when its list
// holds an image named "slow"; other lists go to the real script.
std::string WaitsOnAnImageNamedSlow() {
  const fs::path real = fs::path(QX_TEST_PROGRAM_DIR) / "pys" / "img2pdf.py";
  return "if 'slow' in open(sys.argv[2], encoding='utf-8').read():\n"
         "    open(os.path.join(os.path.dirname(sys.argv[0]), 'started'), 'w').close()\n"
         "    time.sleep(600)\n"
         "os.execv(sys.executable, [sys.executable, '" + real.string() + "'] + sys.argv[1:])\n";
}

}  // namespace

TEST_F(Image2PdfPageTest, ImportListsImagesWithTheirSizesAndRefusesTheRest) {
  EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
  EXPECT_TRUE(Find(L"winParamRight")->IsDisabled());
  EXPECT_EQ(Header(), "   File Name");
  const fs::path folder = src_.path() / "相册 one";
  qxtest::MakePhoto(folder / "a.jpg", 64, 48, 1);
  qxtest::MakeAlphaPng(folder / "b.PNG", 30, 20);
  qxtest::WriteBytes(folder / "notes.txt", "notes", 5);
  const fs::path text = src_.path() / "c.jpg";
  qxtest::WriteBytes(text, "not an image", 12);
  const fs::path pipe = src_.path() / "x.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::map<std::string, std::vector<std::string>> byReason;
  OnFailedFiles(byReason);
  // A drop expands the folder into its files.
  std::vector<std::wstring> dropped;
  EnumFilesRecursive(WidePath(folder).c_str(), dropped);
  for (const fs::path& p : {folder / "a.jpg", text, pipe}) dropped.push_back(WidePath(p));
  Import(dropped);

  ASSERT_EQ(Rows().size(), 2u);
  std::vector<std::string> names = {Cell(0, L"itemFileName"), Cell(1, L"itemFileName")};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.PNG"}));
  const int a = Cell(0, L"itemFileName") == "a.jpg" ? 0 : 1;
  EXPECT_EQ(Cell(a, L"itemImageRect"), "64*48");
  EXPECT_EQ(Cell(1 - a, L"itemImageRect"), "30*20");
  EXPECT_FALSE(Cell(a, L"itemSize").empty());
  EXPECT_EQ(Header(), "   File Name（2）");
  EXPECT_FALSE(Find(L"winParamRight")->IsDisabled());
  EXPECT_EQ(byReason["不支持该文件格式"], std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(byReason["已存在重复文件"], std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(byReason["图片解析异常"], (std::vector<std::string>{"c.jpg", "x.png"}));
  EXPECT_EQ(byReason.size(), 3u);

  // The picker offers every type at once first, then one filter per type.
  const std::vector<COMDLG_FILTERSPEC> filters = page_->ImportFilters();
  ASSERT_EQ(filters.size(), 6u);
  EXPECT_EQ(std::wstring(filters[0].pszName),
            L"All Supported Formats File (*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff)");
  EXPECT_EQ(std::wstring(filters[0].pszSpec), L"*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff");
  EXPECT_EQ(std::wstring(filters[5].pszName), L"TIFF Files(*.tif,*.tiff)");

  // Removing the last rows brings the empty look back.
  page_->Adapter()->RemoveAt(1);
  EXPECT_EQ(Header(), "   File Name（1）");
  page_->Adapter()->RemoveAt(0);
  EXPECT_EQ(Header(), "   File Name");
  EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
  EXPECT_FALSE(Find(L"btnEmpty")->IsVisible());
  EXPECT_TRUE(Find(L"winParamRight")->IsDisabled());
}

// While the import's worker measures large images, the UI thread goes on drawing the list: it
// never waits for an analysis, the rows show up as they are measured, and nothing the worker
// writes is read unguarded (run under ThreadSanitizer too).
// At the window's default size the name column leaves room for most of a long name, in either
// language.
using Image2PdfPageLanguageTest = apptest::InLanguage<Image2PdfPageTest>;

TEST_P(Image2PdfPageLanguageTest, ALongNameShowsMostOfItsCharacters) {
  Import({WidePath(qxtest::MakePhoto(src_.path() / "Scanned_contract_page_0012.jpg", 64, 48, 1))});
  ASSERT_EQ(Rows().size(), 1u);
  ExpectMostOfTheNameShown(Panel(0), "i2p_page");
}

INSTANTIATE_TEST_SUITE_P(Languages, Image2PdfPageLanguageTest, testing::Bool(), apptest::LanguageName);

TEST_F(Image2PdfPageTest, LargeImagesAreMeasuredWhileTheListIsDrawn) {
  // Copies of one large photo: each is measured on its own.
  constexpr size_t kImages = 8;
  const fs::path large = qxtest::MakePhoto(src_.path() / "large 0.jpg", 3000, 2000, 1);
  std::vector<std::wstring> paths = {WidePath(large)};
  for (size_t i = 1; i < kImages; ++i) {
    const fs::path copy = src_.path() / ("large " + std::to_string(i) + ".jpg");
    fs::copy_file(large, copy);
    paths.push_back(WidePath(copy));
  }
  // The loading dialog's worker runs the page's import; here a thread of the test does.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    page_->LoadFiles(paths);
    done = true;
  });
  std::set<size_t> rowsSeen;
  int draws = 0;
  while (!done) {
    apptest::Pump();
    rowsSeen.insert(Rows().size());
    page_->Adapter()->Refresh();
    wnd_->Render();
    ++draws;
  }
  worker.join();
  apptest::Pump();

  ASSERT_EQ(Rows().size(), kImages);
  for (CImage2PDFFileItem* row : Rows()) {
    EXPECT_EQ(row->width, 3000);
    EXPECT_EQ(row->height, 2000);
  }
  EXPECT_EQ(Cell(0, L"itemImageRect"), "3000*2000");
  EXPECT_EQ(Header(), "   File Name（8）");
  std::cout << draws << " draws during the import, " << rowsSeen.size() << " different row counts seen\n";
}

TEST_F(Image2PdfPageTest, ExtensionsAreCheckedWithoutRegardToCase) {
  const struct {
    const wchar_t* path;
    bool accepted;
  } cases[] = {{L"/a/x.JPG", true}, {L"/a/x.jpeg", true}, {L"/a/x.Tiff", true}, {L"/a/x.gif", true},
               {L"/a/x.bmp", true}, {L"/a/x.webp", false}, {L"/a/jpg", false},  {L"/a.png/x", false},
               {L"/a/x.png.txt", false}};
  for (const auto& c : cases) EXPECT_EQ(CImage2PDFPart::IsAcceptedImage(c.path), c.accepted) << WideToUtf8(c.path);
}

TEST_F(Image2PdfPageTest, RowCellsFollowTheStateTheOrderAndTheMergeOption) {
  ImportPhotos({{40, 30}, {50, 30}, {60, 30}});
  CImage2PDFFileItem* row = Rows()[1];
  const struct {
    int32_t state, phase;
    double progress;
    std::string text;
    COLORREF colour;
    const wchar_t* icon;  // null: hidden
    bool progressShown, openEnabled, removeEnabled, moveEnabled;
    std::string tip;
    const wchar_t* startSkin;
  } cases[] = {
      {kRowIdle, kPhaseIdle, 0, "Pending", RGBA(0x17, 0x79, 0xE2, 0xFF), nullptr, false, false, true, true, "",
       L"list_btn_start"},
      {kRowRunning, kPhaseActive, 42.7, "42 %", RGBA(0x33, 0x33, 0x33, 0xFF), nullptr, true, false, false, false, "",
       L"list_btn_cancel"},
      {kRowDone, kPhaseFinished, 100, "100 %", RGBA(0x08, 0xAF, 0x62, 0xFF), L"list_icon_success", true, true, true, true,
       "", L"list_btn_rerun"},
      {kRowFailed, kPhaseFinished, 30, "Failed", RGBA(0xF7, 0x38, 0x38, 0xFF), L"list_icon_fail", true, false, true, true,
       "Error code: -1\r\nError info: Conversion process error", L"list_btn_rerun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    row->state = c.state;
    row->phase = c.phase;
    row->progress = c.progress;
    row->SetError(c.state == kRowFailed ? -1 : 0, c.state == kRowFailed ? L"转换进程错误" : L"");
    SItemPanel* panel = Panel(1);
    apptest::ExpectRowStatusCells(panel, {c.text, c.colour, c.icon, c.progressShown, static_cast<int>(c.progress), c.tip, c.startSkin});
    EXPECT_EQ(Enabled(1, L"btn_lvopenfiledir"), c.openEnabled);
    EXPECT_EQ(Enabled(1, L"btnLvRemove"), c.removeEnabled);
    EXPECT_EQ(Enabled(1, L"btnMoveUp"), c.moveEnabled);
    EXPECT_EQ(Enabled(1, L"btnMoveDown"), c.moveEnabled);
    EXPECT_TRUE(Enabled(1, L"btnLvStart"));
    if (c.progressShown) {
      // The bar keeps the list's own size.
      const RECT bar = panel->FindChildByName(L"proProgress")->GetWindowRect();
      EXPECT_EQ(bar.right - bar.left, 148);
      EXPECT_EQ(bar.bottom - bar.top, 4);
    }
    if (c.state == kRowFailed) Snapshot("i2p_page_failed_row");
  }
  row->state = kRowIdle;
  row->phase = kPhaseIdle;

  // The first row cannot move up nor the last down; a single row moves neither way.
  EXPECT_FALSE(Enabled(0, L"btnMoveUp"));
  EXPECT_TRUE(Enabled(0, L"btnMoveDown"));
  EXPECT_TRUE(Enabled(2, L"btnMoveUp"));
  EXPECT_FALSE(Enabled(2, L"btnMoveDown"));
  const std::vector<CImage2PDFFileItem*> before = Rows();
  ClickRowButton(0, L"btnMoveUp", &CImage2PDFAdapter::OnBtnMoveUp);
  ClickRowButton(2, L"btnMoveDown", &CImage2PDFAdapter::OnBtnMoveDown);
  EXPECT_EQ(Rows(), before);
  ClickRowButton(2, L"btnMoveUp", &CImage2PDFAdapter::OnBtnMoveUp);
  EXPECT_EQ(Rows(), (std::vector<CImage2PDFFileItem*>{before[0], before[2], before[1]}));
  EXPECT_EQ(Cell(1, L"itemImageRect"), "60*30");
  ClickRowButton(0, L"btnMoveDown", &CImage2PDFAdapter::OnBtnMoveDown);
  EXPECT_EQ(Rows(), (std::vector<CImage2PDFFileItem*>{before[2], before[0], before[1]}));

  // While the list becomes one PDF no row starts alone.
  Click(L"checkOutputSinglePDF");
  EXPECT_EQ(page_->Controller().Settings().isoutputsinglepdf, 1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Enabled(i, L"btnLvStart")) << i;
  Click(L"checkOutputSinglePDF");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Enabled(i, L"btnLvStart")) << i;

  page_->Adapter()->RemoveAt(2);
  page_->Adapter()->RemoveAt(1);
  EXPECT_FALSE(Enabled(0, L"btnMoveUp"));
  EXPECT_FALSE(Enabled(0, L"btnMoveDown"));
}

TEST_F(Image2PdfPageTest, TotalProgressCountsStartedRowsOnThePageAndTheTaskbar) {
  ImportPhotos({{20, 20}, {21, 20}, {22, 20}, {23, 20}, {24, 20}});
  CTaskbarProgress::Instance()->target = wnd_->m_hWnd;
  wnd_->SendMessage(WM_TIMER, kPageProgressTimerId);
  EXPECT_EQ(Text(L"txtTotalStatus"), "No task yet");
  EXPECT_EQ(GetTaskbarProgress(wnd_->m_hWnd).state, TBPF_NOPROGRESS);
  const std::vector<CImage2PDFFileItem*> rows = Rows();
  for (int i : {0, 1}) rows[static_cast<size_t>(i)]->state = kRowDone, rows[static_cast<size_t>(i)]->progress = 100;
  rows[2]->state = kRowFailed;
  for (int i : {3, 4}) rows[static_cast<size_t>(i)]->state = kRowRunning, rows[static_cast<size_t>(i)]->progress = 0;
  wnd_->SendMessage(WM_TIMER, kPageProgressTimerId);
  EXPECT_EQ(dynamic_cast<SProgress*>(Find(L"proTotalProgress"))->GetValue(), 60);
  EXPECT_EQ(Text(L"txtTotalStatus"), "60% 3/5");
  const TaskbarProgressRecord bar = GetTaskbarProgress(wnd_->m_hWnd);
  EXPECT_EQ(bar.state, TBPF_NORMAL);
  EXPECT_EQ(bar.completed, 60u);
  EXPECT_EQ(bar.total, 100u);
  for (CImage2PDFFileItem* row : rows) row->state = kRowIdle;
  CTaskbarProgress::Instance()->target = nullptr;
}

TEST_F(Image2PdfPageTest, FinishedRowsAreRecordedAndReportedAndUnreadableRowsLeave) {
  ImportPhotos({{20, 20}, {30, 20}, {40, 20}});
  const std::vector<CImage2PDFFileItem*> rows = Rows();
  rows[0]->resultKind = kResultSucceeded;
  rows[1]->resultKind = kResultFailed;
  rows[1]->SetError(-3, L"输出路径错误");
  rows[2]->resultKind = kResultCancelled;
  for (CImage2PDFFileItem* row : rows) wnd_->SendMessage(UM_ROW_FINISHED, reinterpret_cast<WPARAM>(row), 0);
  EXPECT_EQ(page_->BatchResult().succeeded, 1);
  EXPECT_EQ(page_->BatchResult().failed, 1);
  EXPECT_EQ(page_->BatchResult().cancelled, 1);
  const auto events = RecordedStatEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].window, L"MainWnd");
  EXPECT_EQ(events[0].button, L"<开始转换>按钮");
  EXPECT_EQ(events[0].parameters, (std::map<std::wstring, std::wstring>{{L"function_module", L"image_PDF"},
                                                                         {L"export_format", L"pdf"},
                                                                         {L"material_phonology", L"pdf"},
                                                                         {L"result", L"1"},
                                                                         {L"cause", L""}}));
  EXPECT_EQ(events[1].parameters.at(L"result"), L"0");
  EXPECT_EQ(events[1].parameters.at(L"cause"), L"-3 输出路径错误");

  // 1046: the row leaves with a message naming its file.
  std::vector<SStringW> lines;
  dialogs_.Queue([&](SDlgBase& dlg) {
    lines = dynamic_cast<SDlgTipChina&>(dlg).GetLines();
    dlg.EndModal(IDOK);
  });
  const std::wstring gone = rows[1]->filePath;
  wnd_->SendMessage(UM_ROW_FINISHED_EX, 1, reinterpret_cast<LPARAM>(rows[1]));
  ASSERT_EQ(Rows().size(), 2u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(apptest::U8(lines[0]), WideToUtf8(gone) + ",File parsing failed");

  // While the page closes, 1046 changes nothing: the rows are about to be released.
  EXPECT_TRUE(page_->StopAll());
  wnd_->SendMessage(UM_ROW_FINISHED_EX, 1, reinterpret_cast<LPARAM>(Rows()[0]));
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(dialogs_.Ran(), 1);
}

TEST_F(Image2PdfPageTest, BatchesOnePdfPerImageAndTheSummaryOfMixedResults) {
  ShellOpenRecorder opened;
  const std::vector<fs::path> photos = ImportPhotos({{64, 48}, {48, 64}});
  dialogs_.End<SDlgTipH>(IDOK);  // "导出成功": show the first PDF
  Click(L"btnConvert");
  EXPECT_EQ(Text(L"btnConvert"), "Cancel");
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning(); }));
  EXPECT_EQ(dialogs_.Ran(), 1);
  EXPECT_EQ(Text(L"btnConvert"), "Batch Convert");
  EXPECT_EQ(PdfsIn(src_.path()), (std::vector<std::string>{"photo 0.pdf", "photo 1.pdf"}));
  ASSERT_EQ(i2pfx::PdfPages(src_.path() / "photo 1.pdf").size(), 1u);
  i2pfx::ExpectProportions(i2pfx::PdfPages(src_.path() / "photo 1.pdf")[0], 48, 64);
  ASSERT_EQ(opened.Requests().size(), 1u);
  EXPECT_EQ(opened.Requests()[0].kind, ShellOpenRequest::Kind::ShowItem);
  EXPECT_EQ(opened.Requests()[0].target, WidePath(src_.path() / "photo 0.pdf"));
  EXPECT_EQ(RecordedStatEvents().size(), 2u);
  Snapshot("i2p_page_after_batch");

  // Two more rows: one whose image went away (it fails), one whose job is cancelled while it
  // runs (a stand-in that waits for good when it meets the image named "slow").
  page_->Adapter()->RemoveAll();
  i2pfx::StandInScript script(WaitsOnAnImageNamedSlow());
  const fs::path gone = qxtest::MakePhoto(src_.path() / "gone.jpg", 30, 30, 7);
  const fs::path slow = qxtest::MakePhoto(src_.path() / "slow.jpg", 30, 30, 8);
  Import({WidePath(photos[0]), WidePath(photos[1]), WidePath(gone), WidePath(slow)});
  ASSERT_EQ(Rows().size(), 4u);
  fs::remove(gone);
  Click(L"btnConvert");
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(script.dir() / "started"); }));
  std::string message;
  std::map<std::string, std::vector<std::string>> byReason;
  ClickRowButton(3, L"btnLvStart", &CImage2PDFAdapter::OnBtnStart);  // cancels the running row
  OnFailedFiles(byReason, IDCANCEL, &message);
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning() && wnd_->GetOverlayCount() == 0; }));
  EXPECT_EQ(message, "Export Done! 2 successful, 1 failed, 1 canceled, failure reason:");
  EXPECT_EQ(byReason, (std::map<std::string, std::vector<std::string>>{{"处理图片失败", {"gone.jpg"}},
                                                                       {"用户取消", {"slow.jpg"}}}));
  EXPECT_EQ(Rows()[3]->state, kRowIdle);
  EXPECT_EQ(PdfsIn(src_.path()), (std::vector<std::string>{"photo 0(1).pdf", "photo 0.pdf", "photo 1(1).pdf",
                                                              "photo 1.pdf"}));
}

// The batch button while the first row converts: that row is cancelled, the queued rows go back
// to idle, no summary shows, the button reads "批量转换" again and no PDF is left.
TEST_F(Image2PdfPageTest, ABatchStoppedWhileItsFirstRowConvertsLeavesEveryRowIdle) {
  i2pfx::StandInScript script(WaitsOnAnImageNamedSlow());
  const fs::path slow = qxtest::MakePhoto(src_.path() / "slow.jpg", 30, 30, 8);
  const fs::path a = qxtest::MakePhoto(src_.path() / "a.jpg", 30, 30, 1);
  const fs::path b = qxtest::MakePhoto(src_.path() / "b.jpg", 30, 30, 2);
  Import({WidePath(slow), WidePath(a), WidePath(b)});
  ASSERT_EQ(Rows().size(), 3u);
  Click(L"btnConvert");
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(script.dir() / "started"); }));
  Click(L"btnConvert");
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning() && wnd_->GetOverlayCount() == 0; }));
  EXPECT_EQ(Text(L"btnConvert"), "Batch Convert");
  for (CImage2PDFFileItem* row : Rows()) EXPECT_EQ(row->state, kRowIdle) << WideToUtf8(row->filePath);
  EXPECT_EQ(dialogs_.Ran(), 0) << "no summary";
  // Only the row that ran is reported.
  const auto events = RecordedStatEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].parameters.at(L"result"), L"0");
  EXPECT_EQ(PdfsIn(src_.path()), std::vector<std::string>{});
}

// A row started alone with merging off, then merging ticked and the batch button pressed while
// that row converts: a merge cannot run beside it, so the busy box says so and nothing else
// changes; once the row is over, the batch button makes the merged PDF.
TEST_F(Image2PdfPageTest, AMergedBatchIsRefusedWhileARowStartedAloneConverts) {
  i2pfx::StandInScript script(WaitsOnAnImageNamedSlow());
  const fs::path slow = qxtest::MakePhoto(src_.path() / "slow.jpg", 30, 30, 8);
  const fs::path a = qxtest::MakePhoto(src_.path() / "a.jpg", 30, 30, 1);
  const fs::path b = qxtest::MakePhoto(src_.path() / "b.jpg", 40, 30, 2);
  Import({WidePath(slow), WidePath(a), WidePath(b)});
  ASSERT_EQ(Rows().size(), 3u);
  ClickRowButton(0, L"btnLvStart", &CImage2PDFAdapter::OnBtnStart);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(script.dir() / "started"); }));

  Click(L"checkOutputSinglePDF");
  std::vector<std::string> busy;
  dialogs_.Queue([&](SDlgBase& dlg) {
    for (const SStringW& line : dynamic_cast<SDlgTipChina&>(dlg).GetLines()) busy.push_back(apptest::U8(line));
    dlg.EndModal(IDOK);
  });
  Click(L"btnConvert");
  EXPECT_EQ(busy, (std::vector<std::string>{"正在执行转换操作中！", "请在转换完成后再执行此操作。"}));
  EXPECT_FALSE(page_->IsRunning());
  EXPECT_EQ(Text(L"btnConvert"), "Batch Convert");
  EXPECT_EQ(Rows()[0]->phase, kPhaseActive);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(Rows()[i]->state, kRowIdle) << i;
    EXPECT_EQ(Rows()[i]->phase, kPhaseIdle) << i;
  }

  // The lone row stopped and taken off the list: the merge now runs over the other two.
  ClickRowButton(0, L"btnLvStart", &CImage2PDFAdapter::OnBtnStart);
  ASSERT_TRUE(PumpUntil([&] {
    return page_->Controller().Manager().GetRunningCount() == 0 && wnd_->GetOverlayCount() == 0;
  }));
  page_->Adapter()->RemoveAt(0);
  dialogs_.End<SDlgTipH>(IDOK);  // "导出成功"
  Click(L"btnConvert");
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning(); }));
  EXPECT_EQ(PdfsIn(src_.path()), std::vector<std::string>{"a_Merge.pdf"});
  EXPECT_EQ(i2pfx::PdfPages(src_.path() / "a_Merge.pdf").size(), 2u);
}

namespace {

// The thread of this process that started the child process `pid` ("" when none did).
std::string ParentThreadOf(int pid) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::istringstream children(qxtest::ReadFile(task.path() / "children"));
    for (int child = 0; children >> child;)
      if (child == pid) return task.path().filename().string();
  }
  return "";
}

// Whether a thread of this process is over: gone, or in the kernel's end of its exit (marked
// exiting), which a join does not wait for.
bool ThreadIsOver(const std::string& tid) {
  std::ifstream stat("/proc/self/task/" + tid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // After the name: state, parent, group, session, terminal, its group, then the flags.
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string field;
  for (int i = 0; i < 7; ++i) fields >> field;
  constexpr unsigned long kExiting = 0x4;  // PF_EXITING
  return (std::stoul(field) & kExiting) != 0;
}

}  // namespace

// The page destroyed while a row converts (the program keeps its pages; a test does not): the
// job is stopped and the worker's last row message is served while the page waits for it, so
// once delete returns the script has ended and been reaped, and the job's thread is over.
TEST_F(Image2PdfPageTest, APageDestroyedWhileARowConvertsStopsTheJobAndWaitsForIt) {
  i2pfx::StandInScript script(
      "with open(os.path.join(os.path.dirname(sys.argv[0]), 'pid.part'), 'w') as f:\n"
      "    f.write(str(os.getpid()))\n"
      "os.rename(os.path.join(os.path.dirname(sys.argv[0]), 'pid.part'),"
      " os.path.join(os.path.dirname(sys.argv[0]), 'started'))\n"
      "time.sleep(600)\n");
  ImportPhotos({{30, 30}});
  page_->Controller().StartOrCancel(Rows()[0], kPhaseIdle);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(script.dir() / "started"); }));
  const int pid = std::stoi(qxtest::ReadFile(script.dir() / "started"));
  // The job's thread is the one that started the script.
  const std::string jobThread = ParentThreadOf(pid);
  ASSERT_FALSE(jobThread.empty());
  ASSERT_FALSE(ThreadIsOver(jobThread));
  CModuleManager* modules = wnd_->GetModuleManager();
  modules->pages.erase(kModuleImageToPdf);
  if (modules->current == page_) modules->current = nullptr;
  auto* part = dynamic_cast<SCtrlPart*>(wnd_->FindChildByName(partName_));
  ASSERT_TRUE(part);
  delete page_;
  page_ = nullptr;
  // Not even a zombie: a zombie still answers.
  errno = 0;
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(ThreadIsOver(jobThread));
  part->SetHandler(nullptr);
  apptest::Pump();
}

TEST_F(Image2PdfPageTest, AMergedBatchFollowsTheListOrderAndCountsOneFile) {
  ShellOpenRecorder opened;
  ImportPhotos({{80, 40}, {40, 80}, {60, 60}});
  ClickRowButton(2, L"btnMoveUp", &CImage2PDFAdapter::OnBtnMoveUp);  // 80x40, 60x60, 40x80
  Click(L"checkOutputSinglePDF");
  dialogs_.End<SDlgTipH>(IDOK);
  Click(L"btnConvert");
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning(); }));
  EXPECT_EQ(dialogs_.Ran(), 1);
  const std::vector<std::string> pdfs = PdfsIn(src_.path());
  ASSERT_EQ(pdfs.size(), 1u);
  const auto pages = i2pfx::PdfPages(src_.path() / pdfs[0]);
  ASSERT_EQ(pages.size(), 3u);
  i2pfx::ExpectProportions(pages[0], 80, 40);
  i2pfx::ExpectProportions(pages[1], 60, 60);
  i2pfx::ExpectProportions(pages[2], 40, 80);
  // One file, reported under the first row, whose result is the one opened.
  const auto events = RecordedStatEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].parameters.at(L"result"), L"1");
  EXPECT_EQ(Rows()[0]->outputPath.get(), WidePath(src_.path() / pdfs[0]));
  ASSERT_EQ(opened.Requests().size(), 1u);
  EXPECT_EQ(opened.Requests()[0].target, WidePath(src_.path() / pdfs[0]));
}

TEST_F(Image2PdfPageTest, ARunningRowRemovedIsFreedOnlyAfterItsJob) {
  i2pfx::StandInScript script(
      "open(os.path.join(os.path.dirname(sys.argv[0]), 'started'), 'w').close()\n"
      "time.sleep(600)\n");
  ImportPhotos({{30, 30}, {40, 30}});
  page_->Controller().StartOrCancel(Rows()[0], kPhaseIdle);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(script.dir() / "started"); }));
  // The remove button refuses a running row; the list itself cancels it and lets go.
  dialogs_.End<SDlgTipChina>(IDOK);
  ClickRowButton(0, L"btnLvRemove", &CImage2PDFAdapter::OnBtnRemove);
  EXPECT_EQ(dialogs_.Ran(), 1);
  ASSERT_EQ(Rows().size(), 2u);
  page_->Adapter()->RemoveAt(0);
  EXPECT_EQ(Rows().size(), 1u);
  // The cancelled job ends on the worker and frees the row there; its 1045 still records it.
  ASSERT_TRUE(PumpUntil([&] { return page_->Controller().Manager().GetRunningCount() == 0; }));
  apptest::Pump();
  const auto events = RecordedStatEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].parameters.at(L"result"), L"0");

  // The other row cancelled with its own button while it runs: the busy overlay covers the page
  // for about a second.
  fs::remove(script.dir() / "started");
  page_->Controller().StartOrCancel(Rows()[0], kPhaseIdle);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(script.dir() / "started"); }));
  ClickRowButton(0, L"btnLvStart", &CImage2PDFAdapter::OnBtnStart);
  apptest::Pump();
  EXPECT_EQ(wnd_->GetOverlayCount(), 1);
  ASSERT_TRUE(PumpUntil([&] { return wnd_->GetOverlayCount() == 0 && Rows()[0]->state == kRowIdle; }));
  EXPECT_TRUE(PdfsIn(src_.path()).empty());
}

TEST_F(Image2PdfPageTest, OptionsAreSavedWhenTheModuleIsLeft) {
  ImportPhotos({{20, 20}});
  Click(L"checkCompressImage");
  Click(L"checkUniformWidth");
  EXPECT_EQ(page_->Controller().Settings().iscompressimage, 1);
  EXPECT_EQ(page_->Controller().Settings().isuniformwidth, 1);
  dialogs_.End<SDlgTipChina>(IDCANCEL);
  EXPECT_FALSE(page_->ConfirmSwitch(L"PDF压缩"));
  EXPECT_EQ(Rows().size(), 1u);
  dialogs_.End<SDlgTipChina>(IDOK);
  EXPECT_TRUE(page_->ConfirmSwitch(L"PDF压缩"));
  EXPECT_EQ(Rows().size(), 0u);
  const std::wstring ini = WidePath(i2pfx::DataHomeEnvironment::DataFolder() / "module-image2pdf" / "config.ini");
  const struct {
    const wchar_t* key;
    const wchar_t* value;
  } stored[] = {{L"iscompressimage", L"1"}, {L"isuniformwidth", L"1"}, {L"isoutputsinglepdf", L"0"}};
  for (const auto& k : stored) {
    std::wstring value;
    GetPrivateProfileStringW(L"IMAGE2PDF", k.key, L"", value, ini.c_str());
    EXPECT_EQ(value, k.value) << WideToUtf8(k.key);
  }
}
