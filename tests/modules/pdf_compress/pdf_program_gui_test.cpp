// The real program on a real (virtual) display, driven as a user drives it: PDFs handed over
// by a later start with "compresspdf" and dragged from another program, a batch in the quick
// mode and one in the custom mode with per-row progress, result sizes, a copy of a source whose
// result was not smaller, the summary with the failure and the output shown in the file manager
// (a stand-in on a private session bus records it), a batch stopped while it runs, and the
// window closed during a batch. Screenshots go to the snapshot folder to be looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sstream>
#include <thread>

#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_pages.h"
#include "modules/pdf_compress/pdf_compress_part.h"
#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/win32/profile.h"
#include "tests/app/app_fixture.h"
#include "tests/app/data_folder.h"
#include "tests/app/program_run.h"
#include "tests/modules/pdf_compress/pdf_module_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_drive.h"
#include "ui/controls/combobox_ex.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace qxtest::x11;
using pdffx::Wide;

namespace {


// The screen's picture of a window (what is shown, whatever the window's own visual).
void Capture(unsigned long window, const std::string& name) {
  const RECT rc = XWindowRect(window);
  SOUI::SGtkBackend::Flush();
  SOUI::SGtkBackend::CaptureScreen(apptest::SnapshotPath(name), &rc);
}

// Where the page's controls sit in the main window, at 100 %.
struct PagePlaces {
  POINT convert, dropArea, modelBox, optionBox, clear, close;
  RECT modelRect, optionRect;
};

class PdfProgramGuiTest : public AppTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !SOUI::SGtkBackend::InitDisplay()) GTEST_SKIP() << "no display";
    AppTest::SetUp();
    places_ = Measure();
    fs::create_directories(data_.TempFolder());
    // Results beside the sources, without the product's sub-folder.
    const std::wstring config = Wide(data_.TempFolder().parent_path() / "config.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(L"PUBLIC", L"doneCreatDir", L"0", config.c_str()));

    // A session bus of our own with a file manager that records what it is asked to show.
    bus_ = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, {}, true);
    ASSERT_GT(bus_.pid, 0);
    busAddress_ = ReadLine(bus_.out, 10000ms);
    ASSERT_FALSE(busAddress_.empty());
    fileManager_ = Spawn({std::string(PDF_TEST_HELPER_DIR) + "/pdf_fake_file_manager"},
                         {{"DBUS_SESSION_BUS_ADDRESS", busAddress_}}, true);
    ASSERT_EQ(ReadLine(fileManager_.out, 10000ms), "ready");

    env_ = {{"QXPDF_DATA_HOME", data_.TempFolder().parent_path().parent_path().string()},
            {"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
            {"QXPDF_DEBUG_LOG", "1"}};
  }
  void TearDown() override {
    Stop(source_);
    program_.reset();
    Stop(fileManager_);
    Stop(bus_);
    if (!IsSkipped()) AppTest::TearDown();
  }

  // The offscreen main window of the same resources, with the PDF page shown.
  PagePlaces Measure() {
    PagePlaces p{};
    apptest::ReadWithPageShown(
        kModulePdfCompress,
        [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* { return new CPDFCompressPart(host, part); },
        [&](SDlgMain& wnd) {
          SOUI::SWindow* page = wnd.FindChildByName(L"part_pdf");
          page->FindChildByName(L"btnEmpty")->SetVisible(TRUE, TRUE);  // shown once rows exist
          wnd.Render();
          p.convert = apptest::CenterOf(page->FindChildByName(L"btnPDFConvert"));
          p.dropArea = apptest::CenterOf(page->FindChildByName(L"btnDropfile"));
          p.modelBox = apptest::CenterOf(page->FindChildByName(L"cbxPDFCompressModel"));
          p.optionBox = apptest::CenterOf(page->FindChildByName(L"cbxPDFCompressLevel"));
          p.modelRect = page->FindChildByName(L"cbxPDFCompressModel")->GetWindowRect();
          p.optionRect = page->FindChildByName(L"cbxPDFCompressLevel")->GetWindowRect();
          p.clear = apptest::CenterOf(page->FindChildByName(L"btnEmpty"));
          p.close = apptest::CenterOf(wnd.FindChildByName(L"btn_close"));
        });
    return p;
  }

  std::string Log() const { return qxtest::ReadFile(log_); }
  bool WaitLog(const std::string& text, size_t times = 1, std::chrono::milliseconds timeout = 30000ms) {
    return WaitForText(log_, text, timeout, times);
  }
  void Click(POINT at) {
    // A move onto the control first: a click where the pointer already rests is not always
    // taken for a new one.
    Xdo({"mousemove", "--sync", N(main_.left + at.x - 3), N(main_.top + at.y - 3)});
    std::this_thread::sleep_for(50ms);
    Xdo({"mousemove", "--sync", N(main_.left + at.x), N(main_.top + at.y), "click", "1"});
    std::this_thread::sleep_for(300ms);
  }
  // Picks entry index of a combo box: the drop-down opens 2 pixels below it; items of 32
  // pixels inside a margin of 2.
  void ChooseEntry(POINT box, const RECT& rc, int index) {
    Click(box);
    Click(POINT{box.x, rc.bottom + 2 + 2 + 32 * index + 16});
  }
  unsigned long FindBox() { return FindProgramBox(program_->pid()); }
  // Enter on a box of the program (its OK button).
  void Confirm(unsigned long window) { PressKey(window, "Return"); }
  // Drags files from another program onto a point of the main window.
  void DragOnto(const std::vector<fs::path>& files, POINT at) {
    std::vector<std::string> argv{std::string(QX_TEST_HELPER_DIR) + "/gtk_test_helper", "drag-source", "10", "10",
                                  "files"};
    for (const auto& f : files) argv.push_back(f.string());
    source_ = Spawn(argv, {}, true);
    ASSERT_GT(source_.pid, 0);
    ASSERT_EQ(ReadLine(source_.out, 10000ms), "ready");
    const POINT to{main_.left + at.x, main_.top + at.y};
    const POINT from{80, 50};
    Xdo({"mousemove", "--sync", N(from.x), N(from.y), "mousedown", "1"});
    for (int i = 1; i <= 12; ++i) {
      Xdo({"mousemove", "--sync", N(from.x + (to.x - from.x) * i / 12), N(from.y + (to.y - from.y) * i / 12)});
      std::this_thread::sleep_for(40ms);
    }
    std::this_thread::sleep_for(300ms);
    Xdo({"mouseup", "1"});
    std::this_thread::sleep_for(300ms);
    Stop(source_);
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> lines;
    // The first request may take a while on a loaded machine; more would follow at once.
    for (std::string line = ReadLine(fileManager_.out, 10000ms); !line.empty();
         line = ReadLine(fileManager_.out, 200ms))
      lines.push_back(line);
    return lines;
  }
  std::string Uri(const fs::path& p) {
    std::string uri = "file://";
    for (unsigned char c : p.string()) {
      if (std::isalnum(c) || std::strchr("/-_.~", c)) uri += static_cast<char>(c);
      else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        uri += hex;
      }
    }
    return uri;
  }

  PagePlaces places_{};
  apptest::DataFolder data_;
  qxtest::TempDir runtime_{"pdfguirun"};
  qxtest::TempDir logs_{"pdfguilog"};
  fs::path log_ = logs_.path() / "program.log";
  pdffx::FixtureDir files_;
  std::map<std::string, std::string> env_;
  std::string busAddress_;
  Child bus_, fileManager_, source_;
  std::unique_ptr<apptest::ProgramRun> program_;
  RECT main_{};
};

}  // namespace

TEST_F(PdfProgramGuiTest, BatchesInBothModesThenAStopAndACloseDuringABatch) {
  const fs::path photos = files_.ImagePdf("photos.pdf", 3);
  const fs::path second = files_.ImagePdf("照片 two.pdf", 2, 2);
  const fs::path tiny = files_.Write("tiny.pdf", pdffx::BlankPagesPdf(1));
  const fs::path broken = files_.Write("broken.pdf", "this is no PDF\n");
  std::map<fs::path, std::string> sources;
  for (const fs::path& f : {photos, second, tiny, broken}) sources[f] = qxtest::ReadFile(f);

  program_ = std::make_unique<apptest::ProgramRun>(fs::path(QX_TEST_PROGRAM_DIR) / "QXPDFCompressor", env_, log_,
                                                   std::vector<std::string>{}, true);
  const unsigned long main = FindXWindow(program_->pid(), "Tamblevort PDF File Compressor");
  ASSERT_NE(main, 0u) << Log();
  std::this_thread::sleep_for(1000ms);
  main_ = XWindowRect(main);

  // Two PDFs handed over by a later start, as the file manager's "Compress PDF" does.
  data_.WriteList("HandOverPdfList1", {Wide(photos), Wide(second)});
  apptest::ProgramRun later(fs::path(QX_TEST_PROGRAM_DIR) / "QXPDFCompressor", env_, logs_.path() / "later.log",
                            {"compresspdf", "HandOverPdfList1"}, true);
  EXPECT_EQ(later.Wait(), 0);
  ASSERT_TRUE(WaitLog("Module 4 lists 2 files")) << Log();
  // Two more dragged from another program onto the page.
  std::this_thread::sleep_for(1000ms);
  DragOnto({tiny, broken}, places_.dropArea);
  ASSERT_TRUE(WaitLog("Module 4 lists 4 files")) << Log();
  std::this_thread::sleep_for(500ms);
  Capture(main, "pdf_program_rows");

  // The quick mode at its high level (40 dpi with down-sampling): each row shows its
  // progress, then its result size.
  ChooseEntry(places_.optionBox, places_.optionRect, 0);
  Click(places_.convert);
  ASSERT_TRUE(WaitLog("PDF compression: batch of 4 rows started")) << Log();
  ASSERT_TRUE(WaitLog("PDF compression: batch finished, 3 succeeded, 1 failed, 0 cancelled")) << Log();
  const unsigned long summary = FindBox();
  ASSERT_NE(summary, 0u);
  std::this_thread::sleep_for(300ms);
  Capture(summary, "pdf_program_summary");
  Confirm(summary);  // "Go to the output folder"
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(files_ / "photos(1).pdf")});
  Capture(main, "pdf_program_after_batch");

  EXPECT_LT(fs::file_size(files_ / "photos(1).pdf"), sources[photos].size());
  EXPECT_LT(fs::file_size(files_ / "照片 two(1).pdf"), sources[second].size());
  EXPECT_EQ(qxtest::ReadFile(files_ / "tiny(1).pdf"), sources[tiny]);  // not smaller: the source's copy
  EXPECT_FALSE(fs::exists(files_ / "broken(1).pdf"));
  EXPECT_EQ(CountOf(Log(), "row finished, result 1, " + broken.string()), 1u) << Log();

  // The custom mode at ratio 50 (72 dpi without down-sampling): a second run of every row,
  // into "(2)" names; now no result is smaller, so every output is a copy of its source.
  ChooseEntry(places_.modelBox, places_.modelRect, 1);
  ChooseEntry(places_.optionBox, places_.optionRect, 4);
  Click(places_.convert);
  ASSERT_TRUE(WaitLog("PDF compression: batch finished, 3 succeeded, 1 failed, 0 cancelled", 2)) << Log();
  const unsigned long summary2 = FindBox();
  ASSERT_NE(summary2, 0u);
  Confirm(summary2);
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(files_ / "photos(2).pdf")});
  EXPECT_EQ(qxtest::ReadFile(files_ / "photos(2).pdf"), sources[photos]);
  EXPECT_EQ(qxtest::ReadFile(files_ / "照片 two(2).pdf"), sources[second]);
  for (const auto& [file, bytes] : sources) EXPECT_EQ(qxtest::ReadFile(file), bytes) << file;
  Capture(main, "pdf_program_custom_batch");

  // A long file after clearing the list: the batch is stopped while the row runs.
  Click(places_.clear);
  const unsigned long ask = FindBox();
  ASSERT_NE(ask, 0u);
  Confirm(ask);
  const fs::path longPdf = files_.Write("long.pdf", pdffx::BlankPagesPdf(4000));
  DragOnto({longPdf, tiny}, places_.dropArea);
  ASSERT_TRUE(WaitLog("Module 4 lists 2 files", 2)) << Log();
  const auto before = pdfmod::FilesIn(files_.path());
  Click(places_.convert);
  ASSERT_TRUE(WaitLog("PDF compression: batch of 2 rows started")) << Log();
  std::this_thread::sleep_for(700ms);
  Capture(main, "pdf_program_during_batch");  // the long row in progress, the other queued
  const auto stopAt = std::chrono::steady_clock::now();
  Click(places_.convert);
  ASSERT_TRUE(WaitLog("row finished, result 2, " + longPdf.string())) << Log();
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitLog("PDF compression: batch finished, 0 succeeded, 0 failed, 1 cancelled")) << Log();
  std::cout << "stop to cancelled row: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(stopped - stopAt).count() << " ms (click included)\n";
  std::this_thread::sleep_for(1200ms);  // the busy overlay has gone
  Capture(main, "pdf_program_after_stop");
  EXPECT_EQ(pdfmod::FilesIn(files_.path()), before);

  // The window closed during a batch: one question, then the page stops and the program ends.
  Click(places_.convert);
  ASSERT_TRUE(WaitLog("PDF compression: batch of 2 rows started", 2)) << Log();
  std::this_thread::sleep_for(500ms);
  Click(places_.close);
  const unsigned long closeBox = FindBox();
  ASSERT_NE(closeBox, 0u);
  Capture(closeBox, "pdf_program_close_question");
  Confirm(closeBox);
  EXPECT_EQ(program_->Wait(15000), 0) << Log();
  EXPECT_EQ(pdfmod::FilesIn(files_.path()), before);
  // The settings were saved when the page stopped.
  std::wstring model, ratio;
  const std::wstring ini = Wide(data_.TempFolder().parent_path() / "module-pdf" / "config.ini");
  GetPrivateProfileStringW(L"PDF", L"model", L"", model, ini.c_str());
  GetPrivateProfileStringW(L"PDF", L"ratio", L"", ratio, ini.c_str());
  EXPECT_EQ(model, L"1");
  EXPECT_EQ(ratio, L"50");
}

TEST_F(PdfProgramGuiTest, AProgramKilledDuringAJobLeavesNothingTheNextStartKeeps) {
  // Results into a folder of their own; scratch folders where the test can see them.
  const fs::path out = files_ / "out";
  fs::create_directories(out);
  const std::wstring settings = Wide(data_.TempFolder().parent_path() / "module-pdf" / "config.ini");
  fs::create_directories(data_.TempFolder().parent_path() / "module-pdf");
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"outputType", L"1", settings.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"outputdir", (Wide(out) + L"/").c_str(), settings.c_str()));
  qxtest::TempDir scratch("pdfguitmp");
  env_["TMPDIR"] = scratch.path().string();
  const fs::path doc = files_.Write("doc.pdf", pdffx::BlankPagesPdf(4000));
  const fs::path journal = data_.TempFolder().parent_path() / "jobs";
  auto startProgram = [&](const std::string& logName) {
    log_ = logs_.path() / logName;
    program_ = std::make_unique<apptest::ProgramRun>(fs::path(QX_TEST_PROGRAM_DIR) / "QXPDFCompressor", env_, log_,
                                                     std::vector<std::string>{}, true);
    const unsigned long main = FindXWindow(program_->pid(), "Tamblevort PDF File Compressor");
    std::this_thread::sleep_for(1000ms);
    main_ = XWindowRect(main);
    return main != 0;
  };
  auto importAndStart = [&](const std::string& list, int batch) {
    data_.WriteList(list, {Wide(doc)});
    apptest::ProgramRun later(fs::path(QX_TEST_PROGRAM_DIR) / "QXPDFCompressor", env_, logs_.path() / "later.log",
                              {"compresspdf", list}, true);
    EXPECT_EQ(later.Wait(), 0);
    EXPECT_TRUE(WaitLog("Module 4 lists 1 files")) << Log();
    std::this_thread::sleep_for(1000ms);
    Click(places_.convert);
    EXPECT_TRUE(WaitLog("PDF compression: batch of 1 rows started")) << Log() << batch;
  };
  auto named = [](const fs::path& folder, const std::string& prefix) {
    for (const auto& name : pdfmod::FilesIn(folder))
      if (name.rfind(prefix, 0) == 0) return true;
    return false;
  };

  ASSERT_TRUE(startProgram("killed.log")) << Log();
  const pid_t killed = program_->pid();
  importAndStart("KilledJobList123", 1);
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!(named(out, ".qxpdf-") && named(scratch.path(), "qx-job-")) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(named(out, ".qxpdf-")) << "the job is writing";
  program_->Terminate();  // kill -9 in the middle of the job
  // What the killed program leaves: the work file, the job's scratch folder, its window socket
  // and its journal entry; nothing under the output's name.
  EXPECT_EQ(pdfmod::FilesIn(out).size(), 1u);
  EXPECT_FALSE(fs::exists(out / "doc.pdf"));
  EXPECT_TRUE(named(scratch.path(), "qx-job-"));
  const fs::path socket = runtime_.path() / "qxpdf" / ("win-" + std::to_string(killed));
  EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));
  EXPECT_FALSE(pdfmod::FilesIn(journal).empty());

  // The next start cleans all of it, and the next batch writes the output's own name.
  fs::remove(doc);
  fs::copy_file(files_.TextPdf("small.pdf", 1), doc);
  ASSERT_TRUE(startProgram("next.log")) << Log();
  EXPECT_EQ(pdfmod::FilesIn(out), std::vector<std::string>{});
  EXPECT_FALSE(named(scratch.path(), "qx-job-"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
  EXPECT_EQ(pdfmod::FilesIn(journal), std::vector<std::string>{});
  importAndStart("NextJobListAbc12", 2);
  ASSERT_TRUE(WaitLog("PDF compression: batch finished, 1 succeeded, 0 failed, 0 cancelled")) << Log();
  EXPECT_EQ(pdfmod::FilesIn(out), std::vector<std::string>{"doc.pdf"});
  EXPECT_EQ(pdffx::PopplerPages(out / "doc.pdf"), 1);
  program_->Terminate();
}
