// The real program on a real (virtual) display, driven as a user drives it: PDFs handed over
// by a later start with "compresspdf" and dragged from another program, a batch in the quick
// mode and one in the custom mode with per-row progress, result sizes, a copy of a source whose
// result was not smaller, the summary with the failure and the output shown in the file manager
// (a stand-in on a private session bus records it), a batch stopped while it runs, the window
// closed during a batch, and the failed-files dialog's links to the service's pages.
// Screenshots go to the snapshot folder to be looked at.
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
#include "platform/win32/profile.h"
#include "tests/app/program_gui_fixture.h"
#include "tests/modules/pdf_compress/pdf_module_fixture.h"
#include "ui/dlg_error_result.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pdffx::Wide;

namespace {

// Where the page's controls sit in the main window, at 100 %.
struct PagePlaces {
  POINT convert, dropArea, clear, close;
  RECT modelRect, optionRect;
};

class PdfProgramGuiTest : public apptest::ProgramGuiTest {
 protected:
  void SetUp() override {
    ProgramGuiTest::SetUp();
    if (HasFatalFailure()) return;
    places_ = Measure();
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
          p.modelRect = page->FindChildByName(L"cbxPDFCompressModel")->GetWindowRect();
          p.optionRect = page->FindChildByName(L"cbxPDFCompressLevel")->GetWindowRect();
          p.clear = apptest::CenterOf(page->FindChildByName(L"btnEmpty"));
          p.close = apptest::CenterOf(wnd.FindChildByName(L"btn_close"));
        });
    return p;
  }

  PagePlaces places_{};
  pdffx::FixtureDir files_;
};

}  // namespace

TEST_F(PdfProgramGuiTest, BatchesInBothModesThenAStopAndACloseDuringABatch) {
  const fs::path photos = files_.ImagePdf("photos.pdf", 3);
  const fs::path second = files_.ImagePdf("照片 two.pdf", 2, 2);
  const fs::path tiny = files_.Write("tiny.pdf", pdffx::BlankPagesPdf(1));
  const fs::path broken = files_.Write("broken.pdf", "this is no PDF\n");
  std::map<fs::path, std::string> sources;
  for (const fs::path& f : {photos, second, tiny, broken}) sources[f] = qxtest::ReadFile(f);

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();

  // Two PDFs handed over by a later start, as the file manager's "Compress PDF" does.
  EXPECT_EQ(HandOver("compresspdf", "HandOverPdfList1", {Wide(photos), Wide(second)}), 0);
  ASSERT_TRUE(WaitLog("Module 4 lists 2 files")) << Log();
  // Two more dragged from another program onto the page.
  std::this_thread::sleep_for(1000ms);
  DragOnto({tiny, broken}, places_.dropArea);
  ASSERT_TRUE(WaitLog("Module 4 lists 4 files")) << Log();
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "pdf_program_rows");

  // The quick mode at its high level (40 dpi with down-sampling): each row shows its
  // progress, then its result size.
  ChooseEntry(places_.optionRect, 0);
  Click(places_.convert);
  ASSERT_TRUE(WaitLog("PDF compression: batch of 4 rows started")) << Log();
  ASSERT_TRUE(WaitLog("PDF compression: batch finished, 3 succeeded, 1 failed, 0 cancelled")) << Log();
  const unsigned long summary = FindBox();
  ASSERT_NE(summary, 0u);
  std::this_thread::sleep_for(300ms);
  apptest::Capture(summary, "pdf_program_summary");
  Confirm(summary);  // "Go to the output folder"
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(files_ / "photos(1).pdf")});
  apptest::Capture(main, "pdf_program_after_batch");

  EXPECT_LT(fs::file_size(files_ / "photos(1).pdf"), sources[photos].size());
  EXPECT_LT(fs::file_size(files_ / "照片 two(1).pdf"), sources[second].size());
  EXPECT_EQ(qxtest::ReadFile(files_ / "tiny(1).pdf"), sources[tiny]);  // not smaller: the source's copy
  EXPECT_FALSE(fs::exists(files_ / "broken(1).pdf"));
  EXPECT_EQ(apptest::CountOf(Log(), "row finished, result 1, " + broken.string()), 1u) << Log();

  // The custom mode at ratio 50 (72 dpi without down-sampling): a second run of every row,
  // into "(2)" names; now no result is smaller, so every output is a copy of its source.
  ChooseEntry(places_.modelRect, 1);
  ChooseEntry(places_.optionRect, 4);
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
  apptest::Capture(main, "pdf_program_custom_batch");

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
  apptest::Capture(main, "pdf_program_during_batch");  // the long row in progress, the other queued
  const auto stopAt = std::chrono::steady_clock::now();
  Click(places_.convert);
  ASSERT_TRUE(WaitLog("row finished, result 2, " + longPdf.string())) << Log();
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitLog("PDF compression: batch finished, 0 succeeded, 0 failed, 1 cancelled")) << Log();
  std::cout << "stop to cancelled row: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(stopped - stopAt).count() << " ms (click included)\n";
  std::this_thread::sleep_for(1200ms);  // the busy overlay has gone
  apptest::Capture(main, "pdf_program_after_stop");
  EXPECT_EQ(pdfmod::FilesIn(files_.path()), before);

  // The window closed during a batch: one question, then the page stops and the program ends.
  Click(places_.convert);
  ASSERT_TRUE(WaitLog("PDF compression: batch of 2 rows started", 2)) << Log();
  std::this_thread::sleep_for(500ms);
  Click(places_.close);
  const unsigned long closeBox = FindBox();
  ASSERT_NE(closeBox, 0u);
  apptest::Capture(closeBox, "pdf_program_close_question");
  Confirm(closeBox);
  EXPECT_EQ(program_->Wait(15000), 0) << Log();
  EXPECT_EQ(pdfmod::FilesIn(files_.path()), before);
  // The settings were saved when the page stopped.
  std::wstring model, ratio;
  const std::wstring ini = Wide(DataHome() / "module-pdf" / "config.ini");
  GetPrivateProfileStringW(L"PDF", L"model", L"", model, ini.c_str());
  GetPrivateProfileStringW(L"PDF", L"ratio", L"", ratio, ini.c_str());
  EXPECT_EQ(model, L"1");
  EXPECT_EQ(ratio, L"50");
}

TEST_F(PdfProgramGuiTest, AProgramKilledDuringAJobLeavesNothingTheNextStartKeeps) {
  // Results into a folder of their own; scratch folders where the test can see them.
  const fs::path out = files_ / "out";
  fs::create_directories(out);
  const std::wstring settings = Wide(DataHome() / "module-pdf" / "config.ini");
  fs::create_directories(DataHome() / "module-pdf");
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"outputType", L"1", settings.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"PDF", L"outputdir", (Wide(out) + L"/").c_str(), settings.c_str()));
  qxtest::TempDir scratch("pdfguitmp");
  env_["TMPDIR"] = scratch.path().string();
  const fs::path doc = files_.Write("doc.pdf", pdffx::BlankPagesPdf(4000));
  const fs::path journal = DataHome() / "jobs";
  auto startProgram = [&](const std::string& logName) {
    log_ = logs_.path() / logName;
    return StartProgram() != 0;
  };
  auto importAndStart = [&](const std::string& list, int batch) {
    EXPECT_EQ(HandOver("compresspdf", list, {Wide(doc)}), 0);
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

TEST_F(PdfProgramGuiTest, TheFailedFilesDialogsLinksOpenTheServicePagesAndKeepItOpen) {
  // Where the two links sit in the dialog, read from one of the same resources.
  POINT customer{}, feedback{};
  {
    SOUI::SDlgErrorResult dialog(0, L"", {{L"不支持该文件格式", {L"/a.docx"}}}, L"", L"提示");
    ASSERT_TRUE(dialog.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
    dialog.SendMessage(WM_INITDIALOG);
    dialog.Render();
    customer = apptest::CenterOf(dialog.FindChildByName(L"btn_customer"));
    feedback = apptest::CenterOf(dialog.FindChildByName(L"btn_cancel"));
    dialog.DestroyWindow();
  }
  const fs::path calls = logs_.path() / "userhub.log";
  env_["QXPDF_USERHUB_CALL_LOG"] = calls.string();
  const fs::path docx = files_.Write("notes.docx", "PK\x03\x04");

  ASSERT_NE(StartProgram(), 0u) << Log();
  EXPECT_EQ(HandOver("compresspdf", "HandOverPdfList2", {Wide(docx)}), 0);
  ASSERT_TRUE(WaitLog("finished, 1 file(s) refused")) << Log();
  const unsigned long failed = FindBox();
  ASSERT_NE(failed, 0u);
  std::this_thread::sleep_for(500ms);
  const RECT box = qxtest::x11::XWindowRect(failed);
  apptest::Capture(failed, "pdf_program_failed_links");
  ClickIn(box, customer);
  EXPECT_TRUE(qxtest::x11::WaitForText(calls, "OpenPage pc_button")) << qxtest::ReadFile(calls);
  ClickIn(box, feedback);
  EXPECT_TRUE(qxtest::x11::WaitForText(calls, "OpenPage pc_button", 15000ms, 2)) << qxtest::ReadFile(calls);
  // The dialog stays until its own button closes it.
  EXPECT_EQ(FindBox(), failed);
  Confirm(failed);
  EXPECT_TRUE(qxtest::x11::WaitUntil([&] { return !qxtest::x11::XWindowOf(program_->pid(), "提示") &&
                                                   !qxtest::x11::XWindowOf(program_->pid(), "Tips"); }));
  EXPECT_EQ(apptest::CountOf(qxtest::ReadFile(calls), "OpenPage pc_button"), 2u);
}
