// The real program's image to PDF page on a real (virtual) display, driven as a user drives
// it: images handed over with "image2pdf" and dragged from another program (a folder among
// them), with what the import refuses; the order buttons and a merged PDF whose pages follow
// the list; the options written when the module is left; batches one PDF per image with the
// summary opening the first result; a batch stopped while its first row converts; closing
// during a batch; the row buttons, the busy box during a batch and the output-folder box.
// Screenshots go to the snapshot folder to be looked at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_pages.h"
#include "modules/image_to_pdf/image2pdf_part.h"
#include "platform/win32/profile.h"
#include "tests/app/program_gui_fixture.h"
#include "tests/modules/image_to_pdf/image2pdf_fixture.h"
#include "ui/mc_listview_ex.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qxtest::WidePath;

namespace {

// Where the page's controls sit in the main window, at 100 %.
struct PagePlaces {
  POINT convert, dropArea, clear, close, compress, uniform, merge, pdfTab, add, openOutput;
  RECT outdirRect{};
  int rowTop = 0;  // the list's first row
  int upX = 0, downX = 0, startX = 0, removeX = 0, openX = 0;
};

constexpr int kRowHeight = 44;

// A key of the module's settings file ("" when missing).
std::wstring Stored(const std::wstring& ini, const wchar_t* key) {
  std::wstring value;
  GetPrivateProfileStringW(L"IMAGE2PDF", key, L"", value, ini.c_str());
  return value;
}

class Image2PdfProgramGuiTest : public apptest::ProgramGuiTest {
 protected:
  void SetUp() override {
    ProgramGuiTest::SetUp();
    if (HasFatalFailure()) return;
    Measure();
  }

  // The offscreen main window of the same resources with the page and a row shown.
  void Measure() {
    apptest::ReadWithPageShown(
        kModuleImageToPdf,
        [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* { return new CImage2PDFPart(host, part); },
        [&](SDlgMain& wnd) {
          SOUI::SWindow* page = wnd.FindChildByName(L"part_image2pdf");
          auto* part = dynamic_cast<CImage2PDFPart*>(wnd.GetModuleManager()->GetPage(kModuleImageToPdf));
          part->LoadFiles({WidePath(qxtest::MakePhoto(src_.path() / "measure.jpg", 20, 20))});
          apptest::Pump();
          wnd.Render();
          auto center = [&](const wchar_t* name) { return apptest::CenterOf(page->FindChildByName(name)); };
          p_.convert = center(L"btnConvert");
          p_.clear = center(L"btnEmpty");
          p_.compress = center(L"checkCompressImage");
          p_.uniform = center(L"checkUniformWidth");
          p_.merge = center(L"checkOutputSinglePDF");
          p_.add = center(L"btnAdd");
          p_.openOutput = center(L"btn_opendir");
          p_.outdirRect = page->FindChildByName(L"cbx_outdir")->GetWindowRect();
          p_.close = apptest::CenterOf(wnd.FindChildByName(L"btn_close"));
          p_.pdfTab = apptest::CenterOf(wnd.FindChildByID(1000 + kModulePdfCompress));
          auto* list = dynamic_cast<SOUI::SMCListViewEx*>(page->FindChildByName(L"divListView"));
          SOUI::SItemPanel* row = list->GetItemPanel(0);
          ASSERT_TRUE(row);
          const RECT rowRect = row->GetItemRect();
          p_.rowTop = rowRect.top;
          p_.upX = rowRect.left + apptest::CenterOf(row->FindChildByName(L"btnMoveUp")).x;
          p_.downX = rowRect.left + apptest::CenterOf(row->FindChildByName(L"btnMoveDown")).x;
          p_.startX = rowRect.left + apptest::CenterOf(row->FindChildByName(L"btnLvStart")).x;
          p_.removeX = rowRect.left + apptest::CenterOf(row->FindChildByName(L"btnLvRemove")).x;
          p_.openX = rowRect.left + apptest::CenterOf(row->FindChildByName(L"btn_lvopenfiledir")).x;
          part->Adapter()->RemoveAll();
          wnd.Render();
          p_.dropArea = center(L"btnDropfile");
        });
  }

  POINT RowAt(int x, int row) const { return {x, p_.rowTop + kRowHeight * row + kRowHeight / 2}; }
  // Confirms the import's failed-files box after it was logged.
  void ConfirmRefusals(const std::string& finished, const std::string& shot) {
    ASSERT_TRUE(WaitLog(finished)) << Log();
    const unsigned long box = FindBox();
    ASSERT_NE(box, 0u);
    if (!shot.empty()) apptest::Capture(box, shot);
    Confirm(box);
  }
  std::vector<std::string> PdfsIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const std::string& name : i2pfx::EntriesOf(folder))
      if (fs::path(name).extension() == ".pdf") out.push_back(name);
    return out;
  }

  qxtest::TempDir src_{"i2p-gui"};
  PagePlaces p_;
};

}  // namespace

TEST_F(Image2PdfProgramGuiTest, ImportsOrderOptionsAndAMergedBatch) {
  const fs::path dir = src_.path();
  const fs::path photo = qxtest::MakePhoto(dir / "海边 photo.jpg", 120, 80, 1);
  const fs::path alpha = qxtest::MakeAlphaPng(dir / "clear sky.png", 64, 48);
  const fs::path bmp = qxtest::MakePhoto(dir / "图 1.bmp", 50, 100, 2, "BMP");
  const fs::path gif = qxtest::MakePhoto(dir / "anim.gif", 90, 90, 3, "GIF");
  const fs::path tiff = qxtest::MakePhoto(dir / "scan.tiff", 70, 140, 4, "TIFF");
  const fs::path folder = dir / "album";
  const fs::path a = qxtest::MakePhoto(folder / "a.jpg", 100, 50, 5);
  qxtest::MakePhoto(folder / "b.PNG", 40, 40, 6, "PNG");
  qxtest::WriteBytes(folder / "notes.txt", "notes", 5);
  const fs::path text = dir / "c.jpg";
  qxtest::WriteBytes(text, "not an image", 12);
  qxtest::WriteBytes(dir / "readme.txt", "read me", 7);
  const fs::path pipe = dir / "x.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  // A hand-over of nothing the page takes: the list stays empty and the import names no module.
  EXPECT_EQ(HandOver("image2pdf", "HandOverI2pList0", {WidePath(dir / "readme.txt")}), 0);
  ConfirmRefusals("Import into module -1 finished, 1 file(s) refused", "");
  // Handed over by a later start, as the file manager's "Image To PDF" does.
  EXPECT_EQ(HandOver("image2pdf", "HandOverI2pList1",
                     {WidePath(photo), WidePath(alpha), WidePath(bmp), WidePath(gif), WidePath(tiff)}), 0);
  ASSERT_TRUE(WaitLog("Import into module 10 finished, 0 file(s) refused")) << Log();
  ASSERT_TRUE(WaitLog("Module 10 lists 5 files")) << Log();
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "i2p_program_rows");
  Click(p_.clear);
  Confirm(FindBox());
  std::this_thread::sleep_for(800ms);
  apptest::Capture(main, "i2p_program_empty");

  // Dragged from another program: a folder with two images and a note.
  DragOnto({folder}, p_.dropArea);
  ConfirmRefusals("Import into module 10 finished, 1 file(s) refused", "i2p_program_drop_refused");
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 不支持该文件格式: " + (folder / "notes.txt").string()), 1u) << Log();
  ASSERT_TRUE(WaitLog("Module 10 lists 2 files")) << Log();
  // A duplicate, a text under an image's name and a named pipe: each refused with its reason.
  std::this_thread::sleep_for(500ms);
  DragOnto({a, text, pipe, bmp}, {p_.convert.x - 400, p_.rowTop + 4 * kRowHeight});
  ConfirmRefusals("Import into module 10 finished, 3 file(s) refused", "");
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 已存在重复文件: " + a.string()), 1u) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 图片解析异常: " + text.string()), 1u) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 图片解析异常: " + pipe.string()), 1u) << Log();
  ASSERT_TRUE(WaitLog("Module 10 lists 3 files")) << Log();
  std::this_thread::sleep_for(500ms);
  // Rows now: a.jpg, b.PNG (in the folder's order, whichever came first), 图 1.bmp.

  // The order: the first row down, then the last row up (its own ends do nothing).
  Click(RowAt(p_.upX, 0));
  Click(RowAt(p_.downX, 2));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(apptest::CountOf(Log(), " moved to "), 0u) << Log();
  Click(RowAt(p_.upX, 2));
  ASSERT_TRUE(WaitLog("Image to PDF: row 2 moved to 1")) << Log();  // the BMP is second now

  // One PDF for the list: the rows' own start buttons give way, the pages follow the list.
  Click(p_.merge);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image to PDF: batch of 3 rows started")) << Log();
  apptest::Capture(main, "i2p_program_merge_running");
  ASSERT_TRUE(WaitLog("Image to PDF: batch finished, 1 succeeded, 0 failed, 0 cancelled", 1, 120000ms)) << Log();
  const unsigned long summary = FindBox();
  ASSERT_NE(summary, 0u);
  apptest::Capture(summary, "i2p_program_summary");
  ConfirmSuccess(summary);
  std::vector<std::string> pdfs = PdfsIn(folder);
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_TRUE(WaitLog("Result shown: " + (folder / pdfs[0]).string())) << Log();
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(folder / pdfs[0])});
  const auto pages = i2pfx::PdfPages(folder / pdfs[0]);
  ASSERT_EQ(pages.size(), 3u);
  i2pfx::ExpectProportions(pages[1], 50, 100);  // the BMP moved up to second
  apptest::Capture(main, "i2p_program_after_merge");

  // The options, written to the module's file when the module is left; declining to leave
  // keeps the rows, accepting empties the list.
  Click(p_.compress);
  Click(p_.uniform);
  Click(p_.merge);
  const std::wstring ini = WidePath(DataHome() / "module-image2pdf" / "config.ini");
  Click(p_.pdfTab);
  Confirm(FindBox(), "Escape");
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(Stored(ini, L"iscompressimage"), L"1");
  Click(p_.pdfTab);
  Confirm(FindBox());
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(Stored(ini, L"iscompressimage"), L"1");
  EXPECT_EQ(Stored(ini, L"isuniformwidth"), L"1");
  EXPECT_EQ(Stored(ini, L"isoutputsinglepdf"), L"0");
}

TEST_F(Image2PdfProgramGuiTest, BatchesRowButtonsStopsAndClosing) {
  const fs::path dir = src_.path();
  // Large enough to be seen converting.
  const fs::path big = qxtest::MakePhoto(dir / "big photo.png", 4000, 3000, 9, "PNG");
  std::vector<fs::path> small;
  for (int i = 0; i < 3; ++i)
    small.push_back(qxtest::MakePhoto(dir / ("小图 " + std::to_string(i) + ".jpg"), 60 + 20 * i, 60, i + 1));
  const auto temps = [&] { return i2pfx::EntriesOf(DataHome() / "temp"); };

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  EXPECT_EQ(HandOver("image2pdf", "HandOverI2pList2",
                     {WidePath(big), WidePath(small[0]), WidePath(small[1]), WidePath(small[2])}), 0);
  ASSERT_TRUE(WaitLog("Module 10 lists 4 files")) << Log();
  std::this_thread::sleep_for(500ms);

  // Stopped while the first row converts: it ends cancelled, the others go back to idle, no
  // summary, and no PDF or temporary file is left. Meanwhile clearing is refused as busy.
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image to PDF: batch of 4 rows started")) << Log();
  std::this_thread::sleep_for(300ms);
  apptest::Capture(main, "i2p_program_batch_running");  // the big image still converts
  Click(p_.clear);
  const unsigned long busy = FindBox();
  ASSERT_NE(busy, 0u);
  apptest::Capture(busy, "i2p_program_busy");
  Confirm(busy);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("row finished, result 2, " + big.string())) << Log();
  ASSERT_TRUE(WaitLog("Image to PDF: batch finished, 0 succeeded, 0 failed, 1 cancelled")) << Log();
  std::this_thread::sleep_for(1000ms);
  for (const char* title : {"Tips", "提示"})
    EXPECT_EQ(qxtest::x11::FindXWindow(program_->pid(), title, 300ms), 0u) << "no summary after a stop";
  EXPECT_TRUE(PdfsIn(dir).empty());
  EXPECT_TRUE(temps().empty());
  apptest::Capture(main, "i2p_program_after_stop");

  // The big image leaves through its row's button (asked first); the rest run to the summary,
  // whose button shows the first PDF.
  Click(RowAt(p_.removeX, 0));
  Confirm(FindBox());
  std::this_thread::sleep_for(500ms);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image to PDF: batch finished, 3 succeeded, 0 failed, 0 cancelled")) << Log();
  EXPECT_TRUE(WaitLog("Image to PDF: total 100% 3/3")) << Log();
  ConfirmSuccess(FindBox());
  EXPECT_TRUE(WaitLog("Result shown: " + (dir / "小图 0.pdf").string())) << Log();
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(dir / "小图 0.pdf")});
  EXPECT_EQ(PdfsIn(dir), (std::vector<std::string>{"小图 0.pdf", "小图 1.pdf", "小图 2.pdf"}));

  // A row run again on its own gets the next free name; its open button shows it.
  Click(RowAt(p_.startX, 1));
  ASSERT_TRUE(WaitLog("Image to PDF: batch finished, 1 succeeded, 0 failed, 0 cancelled")) << Log();
  Confirm(FindBox(), "Escape");
  EXPECT_TRUE(fs::exists(dir / "小图 1(1).pdf"));

  // Closed during a batch: one question, then the page stops and the program ends, with the
  // options saved.
  Click(p_.uniform);
  DragOnto({big}, {p_.convert.x - 400, p_.rowTop + 4 * kRowHeight});
  ASSERT_TRUE(WaitLog("Module 10 lists 4 files", 2)) << Log();
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image to PDF: batch of 4 rows started", 2)) << Log();
  std::this_thread::sleep_for(300ms);
  Click(p_.close);
  const unsigned long closeBox = FindBox();
  ASSERT_NE(closeBox, 0u);
  Confirm(closeBox);
  EXPECT_EQ(program_->Wait(30000), 0) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Image to PDF: batch finished"), 3u) << Log();
  EXPECT_TRUE(temps().empty());
  EXPECT_EQ(Stored(WidePath(DataHome() / "module-image2pdf" / "config.ini"), L"isuniformwidth"), L"1");
}

TEST_F(Image2PdfProgramGuiTest, RowButtonsBusyBoxesAndTheOutputFolder) {
  const fs::path dir = src_.path();
  const fs::path big = qxtest::MakePhoto(dir / "big photo.png", 4000, 3000, 9, "PNG");
  const fs::path a = qxtest::MakePhoto(dir / "a.jpg", 80, 60, 2);
  const fs::path custom = dir / "custom";
  fs::create_directories(custom);
  const fs::path product = custom / "Tamblevort PDF File Compressor";
  // Beside the sources, with a folder of the user's stored; results in the product's sub-folder.
  const std::wstring ini = WidePath(DataHome() / "module-image2pdf" / "config.ini");
  fs::create_directories(DataHome() / "module-image2pdf");
  ASSERT_TRUE(WritePrivateProfileStringW(L"IMAGE2PDF", L"outputType", L"0", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"IMAGE2PDF", L"outputdir", (WidePath(custom) + L"/").c_str(), ini.c_str()));
  SetPublicSetting(L"doneCreatDir", L"1");
  env_["GSETTINGS_BACKEND"] = "memory";  // the folder chooser keeps nothing of the user's

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  EXPECT_EQ(HandOver("image2pdf", "HandOverI2pList3", {WidePath(big), WidePath(a)}), 0);
  ASSERT_TRUE(WaitLog("Module 10 lists 2 files")) << Log();
  std::this_thread::sleep_for(500ms);

  // Beside the sources, the open button is off: a click makes no folder.
  Click(p_.openOutput);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(fs::exists(product));
  // The chooser cancelled goes back to the previous entry; a folder chosen is taken, and the
  // open button makes the product's sub-folder in it (the folder itself goes to the desktop's
  // opener, which the test cannot watch).
  ChooseOutputFolder(p_.outdirRect, {});
  ASSERT_TRUE(WaitLog("Output folder after the chooser: ")) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), ", type 0\n"), 1u) << Log();
  ChooseOutputFolder(p_.outdirRect, custom);
  ASSERT_TRUE(WaitLog("Output folder after the chooser: ", 2)) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Output folder after the chooser: " + custom.string() + "/, type 1\n"), 1u) << Log();
  apptest::Capture(main, "i2p_program_outdir_chosen");
  Click(p_.openOutput);
  EXPECT_TRUE(qxtest::x11::WaitUntil([&] { return fs::is_directory(product); })) << Log();

  // A row run on its own; its open button shows the PDF, and once the PDF is gone, a toast
  // says so.
  Click(RowAt(p_.startX, 1));
  ASSERT_TRUE(WaitLog("Image to PDF: batch finished, 1 succeeded, 0 failed, 0 cancelled")) << Log();
  Confirm(FindBox(), "Escape");
  const fs::path out = product / "a.pdf";
  ASSERT_TRUE(fs::exists(out)) << Log();
  Click(RowAt(p_.openX, 1));
  EXPECT_TRUE(WaitLog("Result shown: " + out.string())) << Log();
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(out)});
  fs::remove(out);
  Click(RowAt(p_.openX, 1));
  EXPECT_TRUE(WaitLog("Toast: ")) << Log();
  apptest::Capture(main, "i2p_program_toast");

  // The large image cancelled with its own button while it converts: the overlay shows for
  // about a second and the row ends cancelled.
  const size_t overlaysOff = apptest::CountOf(Log(), "Busy overlay 0");
  Click(RowAt(p_.startX, 0));
  std::this_thread::sleep_for(500ms);
  Click(RowAt(p_.startX, 0));
  EXPECT_TRUE(WaitLog("Busy overlay 0", overlaysOff + 1)) << Log();
  ASSERT_TRUE(WaitLog("row finished, result 2, " + big.string())) << Log();

  // During a batch, adding files and switching module are refused with the busy box.
  const size_t stopped = apptest::CountOf(Log(), "Image to PDF: batch finished, 0 succeeded, 0 failed, 1 cancelled");
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image to PDF: batch of 2 rows started")) << Log();
  std::this_thread::sleep_for(300ms);
  for (POINT button : {p_.add, p_.pdfTab}) {
    Click(button);
    const unsigned long busy = FindBox();
    ASSERT_NE(busy, 0u);
    Confirm(busy);
  }
  EXPECT_EQ(apptest::CountOf(Log(), "Module 4 shown"), 0u) << Log();
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image to PDF: batch finished, 0 succeeded, 0 failed, 1 cancelled", stopped + 1)) << Log();
  EXPECT_FALSE(fs::exists(product / "big photo.pdf"));
}
