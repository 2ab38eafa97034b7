// The real program's video page on a real (virtual) display, driven as a user drives it: videos
// handed over with "compressvideo" and dragged from another program, with what the import
// refuses; the per-row settings dialog driven by clicks and typing; batches with their results
// (smaller MP4s, kept containers, a copy of a source that would grow, fewer frames per second,
// "(1)" names), the summary selecting the first output and the usage events; a video spoilt after
// its import, a chosen folder that cannot be made, the product sub-folder and hardware encoders
// asked for; stopping a batch, a queued and a running row, closing during a batch.
// Screenshots go to the snapshot folder to be looked at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_pages.h"
#include "modules/video_compress/dlg_video_compress_setting.h"
#include "modules/video_compress/video_part.h"
#include "platform/win32/profile.h"
#include "tests/app/program_gui_fixture.h"
#include "tests/modules/video_compress/video_fixtures.h"
#include "ui/mc_listview_ex.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vidfx::MakeVideo;
using vidfx::Wide;

namespace {

// Where the page's controls sit in the main window, at 100 %.
struct PagePlaces {
  POINT convert, dropArea, clear, close, mp4, sourceFormat;
  RECT outdirRect;
  int rowTop = 0;                              // the list's first row
  int startX = 0, settingX = 0, removeX = 0;  // a row's start, settings and remove buttons
};
// And those of the settings dialog, in its window.
struct DialogPlaces {
  RECT slider;
  POINT edit, ok, cancel, neutral, quick;
};

constexpr int kRowHeight = 44;

class VideoProgramGuiTest : public apptest::ProgramGuiTest {
 protected:
  void SetUp() override {
    ProgramGuiTest::SetUp();
    if (HasFatalFailure()) return;
    Measure();
  }

  // The offscreen main window of the same resources with the page and a row shown, and the
  // dialog with its layout.
  void Measure() {
    SetModulePageFactory(kModuleVideoCompress, [](SDlgMain* host, SOUI::SCtrlPart* part) -> IModulePart* {
      return new CVVideoCompressPart(host, part);
    });
    SDlgMain* wnd = SDlgMain::Instance();
    wnd->SwitchModule(kModuleVideoCompress, 0);
    apptest::Pump();
    SOUI::SWindow* page = wnd->FindChildByName(L"part_video");
    auto* part = dynamic_cast<CVVideoCompressPart*>(wnd->GetModuleManager()->GetPage(kModuleVideoCompress));
    const fs::path measure = MakeVideo(files_, "measure.mp4", 500);
    part->LoadFiles({Wide(measure)});
    apptest::Pump();
    wnd->Render();
    auto center = [&](const wchar_t* name) { return apptest::CenterOf(page->FindChildByName(name)); };
    p_.convert = center(L"btn_convert");
    p_.clear = center(L"btnEmpty");
    p_.close = apptest::CenterOf(wnd->FindChildByName(L"btn_close"));
    p_.mp4 = center(L"rdoMP4");
    p_.sourceFormat = center(L"rdoSourceFormat");
    p_.outdirRect = page->FindChildByName(L"cbx_outdir")->GetWindowRect();
    auto* list = dynamic_cast<SOUI::SMCListViewEx*>(page->FindChildByName(L"lv_video"));
    SOUI::SItemPanel* row = list->GetItemPanel(0);
    ASSERT_TRUE(row);
    const RECT rowRect = row->GetItemRect();
    p_.rowTop = rowRect.top;
    p_.startX = rowRect.left + apptest::CenterOf(row->FindChildByName(L"btnLvStart")).x;
    p_.settingX = rowRect.left + apptest::CenterOf(row->FindChildByName(L"btn_lvsetting")).x;
    p_.removeX = rowRect.left + apptest::CenterOf(row->FindChildByName(L"btnLvRemove")).x;
    CPInfoItem* measured = part->Adapter()->GetRows().at(0);
    measured->Hold();
    part->Adapter()->RemoveAll();
    wnd->Render();
    p_.dropArea = center(L"btnDropfile");
    {
      SOUI::SDlgVideoCompressSetting dialog(measured, 1000000);
      ASSERT_TRUE(dialog.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
      dialog.SendMessage(WM_INITDIALOG);
      dialog.Render();
      auto at = [&](const wchar_t* name) { return apptest::CenterOf(dialog.FindChildByName(name)); };
      d_.slider = dialog.FindChildByName(L"video_slider")->GetWindowRect();
      d_.edit = at(L"edit_bitrate");
      d_.ok = at(L"btnOk");
      d_.cancel = at(L"btnCancel");
      d_.neutral = at(L"txt_estimatedsize");
      d_.quick = at(L"rdoVideoQuick");
      dialog.DestroyWindow();
    }
    measured->Unhold();
    apptest::DeleteMainWindow(wnd);
    SetModulePageFactory(kModuleVideoCompress, nullptr);
  }

  POINT RowAt(int x, int row) const { return {x, p_.rowTop + kRowHeight * row + kRowHeight / 2}; }
  // A point of the dialog's slider rail at a value 0..90.
  POINT SliderAt(int value) const {
    const int left = d_.slider.left + 8, right = d_.slider.right - 8;
    return {left + (right - left) * value / 90, (d_.slider.top + d_.slider.bottom) / 2};
  }
  RECT OpenDialog(int row) {
    Click(RowAt(p_.settingX, row));
    dialog_ = FindTitled({"Video Compressor | Compression Settings", "视频压缩 | 压缩设置"});
    EXPECT_NE(dialog_, 0u) << "no settings dialog for row " << row;
    std::this_thread::sleep_for(300ms);
    return dialog_ ? qxtest::x11::XWindowRect(dialog_) : RECT{};
  }
  void Retype(const RECT& dlg, const std::string& text) {
    ClickIn(dlg, d_.edit);
    Keys({"ctrl+a", "BackSpace"});
    if (!text.empty()) Type(text);
  }

  qxtest::TempDir files_{"vidgui"};
  PagePlaces p_;
  DialogPlaces d_;
  unsigned long dialog_ = 0;
};

}  // namespace

TEST_F(VideoProgramGuiTest, ImportsTheSettingsDialogAndBatchesWithTheirResults) {
  const fs::path high = MakeVideo(files_, "high rate 高.mp4", 4000, "640x360", 25, 3);
  const fs::path low = vidfx::MakeLowRateVideo(files_, "低 rate.mkv");
  const fs::path phone = MakeVideo(files_, "phone.3gpp", 3000);
  const fs::path avi = MakeVideo(files_, "old.avi", 3000);
  const fs::path thirty = MakeVideo(files_, "thirty.mp4", 3000, "320x240", 30, 2);
  const fs::path subs = qxtest::MakeMkvWithSrt(files_, "with subtitles.mkv");
  const fs::path rotated = qxtest::MakeRotatedMp4(files_, "rotated.mp4", 90);
  for (const fs::path& f : {high, low, phone, avi, thirty, subs, rotated}) ASSERT_FALSE(f.empty());
  const fs::path text = files_.Write("notes.txt", "no video");
  const fs::path random = qxtest::MakeRandomFile(files_, "random.mp4");
  const fs::path pipe = files_ / "x.mp4";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::map<fs::path, std::string> sources;
  for (const fs::path& f : {high, low, phone, avi, thirty, subs, rotated}) sources[f] = qxtest::ReadFile(f);
  const fs::path dir = files_.path();

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  EXPECT_EQ(HandOver("compressvideo", "HandOverVidList1", {Wide(high), Wide(low), Wide(phone), Wide(avi)}), 0);
  ASSERT_TRUE(WaitLog("Module 2 lists 4 files")) << Log();
  std::this_thread::sleep_for(500ms);
  DragOnto({thirty, subs, rotated, text, high, random, pipe}, p_.dropArea);
  ASSERT_TRUE(WaitLog("Import into module 2 finished, 4 file(s) refused")) << Log();
  for (const fs::path& f : {text, random, pipe})
    EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 不支持该文件格式: " + f.string()), 1u) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 已存在重复文件: " + high.string()), 1u) << Log();
  const unsigned long refused = FindBox();
  ASSERT_NE(refused, 0u);
  apptest::Capture(refused, "video_program_import_refused");
  Confirm(refused);
  ASSERT_TRUE(WaitLog("Module 2 lists 7 files")) << Log();
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "video_program_rows");
  // Rows: 0 high, 1 低 rate, 2 phone, 3 old, 4 thirty, 5 with subtitles, 6 rotated.

  // The first row's settings: the slider at 50 (60 %), 0 refused on OK, more than the source
  // falls back to the source's rate on leaving the field, then 1500 with the speed level.
  RECT dlg = OpenDialog(0);
  ASSERT_NE(dialog_, 0u);
  ClickIn(dlg, SliderAt(50));
  apptest::Capture(dialog_, "video_program_dialog");
  Retype(dlg, "0");
  ClickIn(dlg, d_.ok);
  const unsigned long error = FindTitled({"Error", "错误"});
  ASSERT_NE(error, 0u);
  Confirm(error);
  Retype(dlg, "99999");
  ClickIn(dlg, d_.neutral);
  Retype(dlg, "1500");
  ClickIn(dlg, d_.quick);
  apptest::Capture(dialog_, "video_program_dialog_typed");
  ClickIn(dlg, d_.ok);
  ASSERT_TRUE(WaitLog("Video: settings of high rate 高.mp4 ended with 1: level 0, ")) << Log();
  EXPECT_TRUE(WaitLog(", 1500000 bit/s")) << Log();
  // The still picture at 100 % of its rate: its compressed form would be larger.
  dlg = OpenDialog(1);
  ASSERT_NE(dialog_, 0u);
  ClickIn(dlg, SliderAt(90));
  ClickIn(dlg, d_.ok);
  ASSERT_TRUE(WaitLog("Video: settings of 低 rate.mkv ended with 1: level 1, 100%")) << Log();

  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Video compression: batch of 7 rows started")) << Log();
  // The total line shows once a second; on a fast machine the first may already count most rows.
  ASSERT_TRUE(WaitLog("Video compression: total ")) << Log();
  std::this_thread::sleep_for(300ms);
  apptest::Capture(main, "video_program_during_batch");
  ASSERT_TRUE(WaitLog("Video compression: batch finished, 7 succeeded, 0 failed, 0 cancelled", 1, 300000ms)) << Log();
  const unsigned long summary = FindBox();
  ASSERT_NE(summary, 0u);
  apptest::Capture(summary, "video_program_summary");
  ConfirmSuccess(summary);
  EXPECT_TRUE(WaitLog("Result shown: " + (dir / "high rate 高(1).mp4").string())) << Log();
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(dir / "high rate 高(1).mp4")});
  apptest::Capture(main, "video_program_after_batch");

  EXPECT_LT(fs::file_size(dir / "high rate 高(1).mp4"), fs::file_size(high));
  EXPECT_TRUE(qxtest::ReadFile(dir / "低 rate(1).mkv") == sources[low]);  // would grow: a copy
  EXPECT_EQ(vidfx::Probe(dir / "phone(1).3gpp", "format", "format_name"), "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_TRUE(fs::is_regular_file(dir / "old(1).avi"));
  EXPECT_EQ(vidfx::Probe(dir / "thirty(1).mp4", "stream", "avg_frame_rate"), "24/1");
  EXPECT_TRUE(fs::is_regular_file(dir / "with subtitles(1).mkv"));
  EXPECT_TRUE(fs::is_regular_file(dir / "rotated(1).mp4"));
  EXPECT_EQ(apptest::CountOf(Log(), "Video compression: usage event cause= export_format=mp4 function_module=Video_compression "
                                    "material_phonology=mp4 result=1"),
            3u)
      << Log();

  // MP4 for all: the AVI becomes an MP4, the names already taken get "(2)".
  Click(p_.mp4);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Video compression: batch finished, 7 succeeded, 0 failed, 0 cancelled", 2, 300000ms)) << Log();
  Confirm(FindBox(), "Escape");
  EXPECT_EQ(vidfx::Probe(dir / "old.mp4", "format", "format_name"), "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_TRUE(fs::is_regular_file(dir / "high rate 高(2).mp4"));
  EXPECT_TRUE(fs::is_regular_file(dir / "phone.mp4"));
  for (const auto& [file, bytes] : sources) EXPECT_EQ(qxtest::ReadFile(file), bytes) << file;
}

TEST_F(VideoProgramGuiTest, BadInputFoldersHardwareStopsAndClosing) {
  // Results into the product's sub-folder, hardware encoders first; the chosen folder lies under
  // a file.
  SetPublicSetting(L"doneCreatDir", L"1");
  SetPublicSetting(L"videoHw", L"1");
  const fs::path blocker = files_.Write("a file", "not a folder");
  const std::wstring moduleIni = Wide(DataHome() / "module-video" / "config.ini");
  fs::create_directories(DataHome() / "module-video");
  ASSERT_TRUE(WritePrivateProfileStringW(L"PUBLIC", L"outputType", L"1", moduleIni.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"PUBLIC", L"outdir", (Wide(blocker / "out") + L"/").c_str(), moduleIni.c_str()));
  const fs::path a = MakeVideo(files_, "a.mp4", 3000), b = MakeVideo(files_, "b.mp4", 3000);
  // A source whose product sub-folder cannot be made: a file holds its name.
  const fs::path lonely = MakeVideo(files_, "elsewhere/c.mp4", 3000);
  files_.Write("elsewhere/Tamblevort PDF File Compressor", "a file");
  const fs::path product = files_.path() / "Tamblevort PDF File Compressor";

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  EXPECT_EQ(HandOver("compressvideo", "HandOverVidList2", {Wide(a), Wide(b), Wide(lonely)}), 0);
  ASSERT_TRUE(WaitLog("Module 2 lists 3 files")) << Log();
  qxtest::MakeRandomFile(files_, "b.mp4", fs::file_size(b));  // spoilt after its import
  std::this_thread::sleep_for(500ms);

  // The chosen folder cannot be made: the prompts come before anything is queued.
  Click(p_.convert);
  const unsigned long refused = FindBox();
  ASSERT_NE(refused, 0u);
  apptest::Capture(refused, "video_program_folder_refused");
  Confirm(refused, "Escape");
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(apptest::CountOf(Log(), "batch of"), 0u) << Log();

  // Beside the sources: the spoilt one fails with the engine's text, the lonely one with the
  // output path error, the other succeeds through the software encoder.
  ChooseEntry(p_.outdirRect, 1);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Video compression: batch finished, 1 succeeded, 2 failed, 0 cancelled", 1, 120000ms)) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "row finished, result 1, " + b.string() + ", Error module:"), 1u) << Log();
  EXPECT_GE(apptest::CountOf(Log(), " Error info:"), 1u) << Log();
  // Its usage event: a failure with the output-folder reason (in the program's language) and no
  // export format.
  EXPECT_EQ(apptest::CountOf(Log(), "usage event cause=-3 Files cannot be created in this folder. Please choose "
                                    "another output folder. export_format= function_module=Video_compression "
                                    "material_phonology=mp4 result=0\n"),
            1u)
      << Log();
  const unsigned long partly = FindBox();
  ASSERT_NE(partly, 0u);
  apptest::Capture(partly, "video_program_partly_failed");
  Confirm(partly, "Escape");
  EXPECT_NE(qxtest::ReadFile(product / "a.mp4").find("x264 - core"), std::string::npos);
  EXPECT_FALSE(fs::exists(product / "b.mp4"));

  // A long batch stopped with the batch button: the running row ends idle, the queued ones
  // stay idle, nothing is left, and the busy overlay goes away.
  Click(p_.clear);
  Confirm(FindBox());
  // Long enough to be still running at every click below, even on a fast machine: it is always
  // stopped, never finished.
  const fs::path longVideo = MakeVideo(files_, "long.mp4", 4000, "1280x720", 25, 120);
  const fs::path c = MakeVideo(files_, "c.mp4", 3000), d = MakeVideo(files_, "d.mp4", 3000);
  DragOnto({longVideo, c, d}, p_.dropArea);
  ASSERT_TRUE(WaitLog("Module 2 lists 3 files")) << Log();
  const size_t filesBefore = std::distance(fs::directory_iterator(product), fs::directory_iterator());
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Video compression: batch of 3 rows started")) << Log();
  std::this_thread::sleep_for(1500ms);
  apptest::Capture(main, "video_program_long_batch");
  const size_t overlaysOff = apptest::CountOf(Log(), "Busy overlay 0");
  const auto stopAt = std::chrono::steady_clock::now();
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("row finished, result 2, " + longVideo.string())) << Log();
  std::cout << "stop to cancelled row: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopAt).count()
            << " ms (click included)\n";
  EXPECT_EQ(apptest::CountOf(Log(), "row finished, result 2, " + longVideo.string() + ", User has stopped running this operation"), 1u) << Log();
  ASSERT_TRUE(WaitLog("Video compression: batch finished, 0 succeeded, 0 failed, 1 cancelled")) << Log();
  EXPECT_TRUE(WaitLog("Busy overlay 0", overlaysOff + 1)) << Log();
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "video_program_after_stop");
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(product), fs::directory_iterator())), filesBefore);

  // A row's own button: on a queued row and on the running one (the overlay shows about one
  // second each time); the last row runs on.
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Video compression: batch of 3 rows started", 2)) << Log();
  std::this_thread::sleep_for(1500ms);
  for (int row : {1, 0}) {
    const size_t off = apptest::CountOf(Log(), "Busy overlay 0");
    Click(RowAt(p_.startX, row));
    ASSERT_TRUE(WaitLog("Busy overlay 0", off + 1)) << Log();
  }
  ASSERT_TRUE(WaitLog("Video compression: batch finished, 1 succeeded, 0 failed, 1 cancelled", 1, 120000ms)) << Log();
  Confirm(FindBox(), "Escape");
  EXPECT_FALSE(fs::exists(product / "c.mp4"));
  EXPECT_TRUE(fs::exists(product / "d.mp4"));

  // A row's own button starts that row alone (the batch that ends counts it only).
  Click(RowAt(p_.startX, 1));
  ASSERT_TRUE(WaitLog("Video compression: batch finished, 1 succeeded, 0 failed, 0 cancelled", 1, 120000ms)) << Log();
  Confirm(FindBox(), "Escape");
  EXPECT_TRUE(fs::exists(product / "c.mp4"));
  EXPECT_EQ(apptest::CountOf(Log(), "row finished, result 0, " + c.string()), 1u) << Log();

  // Closed during a batch: one question, then the page stops and the program ends.
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Video compression: batch of 3 rows started", 3)) << Log();
  std::this_thread::sleep_for(1000ms);
  Click(p_.close);
  const unsigned long closeBox = FindBox();
  ASSERT_NE(closeBox, 0u);
  Confirm(closeBox);
  EXPECT_EQ(program_->Wait(30000), 0) << Log();
  EXPECT_FALSE(fs::exists(product / "long.mp4"));
  std::wstring outputType;
  GetPrivateProfileStringW(L"PUBLIC", L"outputType", L"", outputType, moduleIni.c_str());
  EXPECT_EQ(outputType, L"0");  // saved when the page stopped
}
