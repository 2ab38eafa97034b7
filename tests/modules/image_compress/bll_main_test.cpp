// The back end around its batches: what it refuses (busy, values it cannot use, output folders),
// the close while a batch runs, leaving the module, the pickers and imports, the output folder
// choice, removing and opening rows, and the prompts of message 1225.
#include <gtest/gtest.h>

#include <fstream>

#include "core/global_setting.h"
#include "platform/shell/file_dialog.h"
#include "platform/win32/message.h"
#include "platform/win32/profile.h"
#include "platform/win32/shellapi.h"
#include "tests/modules/image_compress/bll_fixture.h"

using namespace imgtest;

namespace {

// Exact box text the fake records for each refusal made while the back end is busy; the busy test
// expects it five times, once per refused call.
constexpr char kBusy[] = "tip: 正在执行转换操作中！|请在转换完成后再执行此操作。";

// Reads a key from the IMGPARAM section of the settings file as it is on disk, so a test can tell
// what was written from what is only held in the records; the "(missing)" default keeps an absent
// key apart from an empty value.
std::wstring StoredSetting(const wchar_t* key) {
  std::wstring value;
  GetPrivateProfileStringW(L"IMGPARAM", key, L"(missing)", value, CiBllMain::GetConfigPath().c_str());
  return value;
}

}  // namespace

using ImgBackEnd = ImgBackEndTest;

// Release drops the running instance so that GetInstance builds a fresh one, which reads the two
// keys written first: both records get mode 2, the text "png" arrives as format code 62, no flag
// is set and the task manager notifies the main window.
TEST_F(ImgBackEnd, ConstructionLoadsTheSettingsFileIntoBothRecords) {
  CiBllMain::Release();
  // The module folder must exist before the settings file inside it can be written.
  fs::create_directories(P(CiImgTaskMgr::ModuleFolder()));
  WritePrivateProfileStringW(L"IMGPARAM", L"mode", L"2", CiBllMain::GetConfigPath().c_str());
  WritePrivateProfileStringW(L"IMGPARAM", L"format", L"png", CiBllMain::GetConfigPath().c_str());
  bll_ = CiBllMain::GetInstance();
  bll_->SetPage(&page_);
  EXPECT_EQ(P(CiBllMain::GetConfigPath()).filename(), "config_img.ini");
  EXPECT_EQ(bll_->Settings().persisted.mode, 2);
  EXPECT_EQ(bll_->Settings().working.mode, 2);
  EXPECT_EQ(bll_->Settings().working.formatCode, 62);
  EXPECT_EQ(bll_->GetFlags(), 0u);
  EXPECT_EQ(bll_->TaskMgr().GetNotifyWindow(), main_.hwnd);
}

// With a worker limit of 0 the rerun's task is queued but never picked up, so the back end stays
// busy for every call below.
TEST_F(ImgBackEnd, BusyRefusalsWhileARowConverts) {
  const fs::path a = qxtest::MakePhoto(dir_ / "a.jpg", 64, 48, 1);
  Add({a});
  CScriptedFileDialog pickers;  // never asked while busy
  bll_->TaskMgr().SetWorkerLimit(0);  // the row's task stays listed
  // RerunItem answers with the button the row should show next: starting a run turns the rerun
  // button into a cancel button and sets the converting flag.
  ASSERT_EQ(bll_->RerunItem(0, W(a), kImgButtonRerun), kImgButtonCancel);
  EXPECT_EQ(bll_->GetFlags(), CiBllMain::kFlagConverting);

  EXPECT_EQ(bll_->AddFiles(), 0);
  EXPECT_EQ(bll_->AddFolder(), 0);
  EXPECT_EQ(bll_->ClearList(), 0);
  EXPECT_EQ(bll_->OnModuleSwitch(L"PDF压缩"), 0);
  // Clearing only the flag shows that RemoveItem also checks the task manager's list: the row's
  // task is still there, so this refusal adds the fifth busy box.
  bll_->RemoveFlags(CiBllMain::kFlagConverting);
  EXPECT_FALSE(bll_->RemoveItem(0)) << "a conversion task is listed";
  EXPECT_EQ(boxes_.seen, std::vector<std::string>(5, kBusy));
  EXPECT_TRUE(pickers.Requests().empty());
  EXPECT_EQ(bll_->Items().GetCount(), 1u);
  EXPECT_TRUE(main_.posted.empty());
  // Cancels the queued task so none is left behind for later tests.
  bll_->TaskMgr().CancelAllConvert();
}

// StartBatch still returns 1 when it refuses, RerunItem keeps the rerun button, and both show the
// same box; nothing is flagged, queued or relabelled.
TEST_F(ImgBackEnd, ValuesAConversionCannotUseAreRefused) {
  const fs::path a = qxtest::MakePhoto(dir_ / "a.jpg", 64, 48, 1);
  Add({a});
  struct Case {
    const char* name;
    std::function<void(CiImgParam&)> set;
    const char* box;
  } cases[] = {
      {"target 0", [](CiImgParam& p) { p.mode = 3; p.filesize = 0; }, "tip: 输出大小不能小于0，请重新输入"},
      {"percent 0", [](CiImgParam& p) { p.mode = 1; p.ratio_size = 0.004; }, "tip: 宽高同比不能小于1，请重新输入"},
      {"width 0", [](CiImgParam& p) { p.mode = 2; p.pixel_width = 0; }, "tip: 宽度和高度不能小于1，请重新输入"},
      {"height below 0", [](CiImgParam& p) { p.mode = 2; p.pixel_height = -1; }, "tip: 宽度和高度不能小于1，请重新输入"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from default settings with only the output folder set, so no value left
    // from an earlier case can cause the refusal.
    bll_->Settings().working = CiImgParam();
    bll_->Settings().working.dir = W(dir_.path()) + L"/";
    c.set(bll_->Settings().working);
    boxes_.seen.clear();
    EXPECT_EQ(bll_->StartBatch(), 1);
    EXPECT_EQ(bll_->RerunItem(0, W(a), kImgButtonRerun), kImgButtonRerun) << "a row's run is refused too";
    EXPECT_EQ(boxes_.seen, std::vector<std::string>(2, c.box));
    EXPECT_EQ(bll_->GetFlags(), 0u);
    EXPECT_FALSE(bll_->TaskMgr().HasAnyConvertTask());
    EXPECT_EQ(ItemAt(0).state, kImgItemWaiting);
    EXPECT_EQ(page_.statusText, L"批量压缩");
  }
  // The smallest usable values start.
  bll_->Settings().working.mode = 1;
  // A ratio of 0.004 falls in the case named percent 0 and is refused, while 0.01 is accepted; on
  // the 64 by 48 photo it gives an output one column wide.
  bll_->Settings().working.ratio_size = 0.01;
  RunBatch();
  EXPECT_EQ(ItemAt(0).state, kImgItemDone);
  EXPECT_EQ(qxtest::LoadImage(P(ItemAt(0).outputPath)).columns(), 1u);
}

// With the default output type the sources' folder is used, yet the working folder is still
// checked; as it cannot be created under a plain file, the batch and the row each show the
// missing-folder box with that path, and no prompt is asked.
TEST_F(ImgBackEnd, OutputFoldersThatCannotBeUsed) {
  const fs::path a = qxtest::MakePhoto(dir_ / "a.jpg", 64, 48, 1);
  Add({a});
  const fs::path blocker = dir_.Write("plain-file", "x");
  const std::wstring impossible = W(blocker / "out") + L"/";  // below a file: cannot be created

  // Output beside the sources still refuses a working folder that cannot be made.
  bll_->Settings().working.dir = impossible;
  EXPECT_EQ(bll_->StartBatch(), 1);
  EXPECT_EQ(bll_->RerunItem(0, W(a), kImgButtonRerun), kImgButtonRerun);
  const std::string missing = "tip: 该输出目录不存在！|" + U8(impossible);
  EXPECT_EQ(boxes_.seen, (std::vector<std::string>{missing, missing}));
  EXPECT_TRUE(prompts_.asked.empty());

  // A custom folder that takes no files and no other to recommend: refused through the prompts.
  bll_->Settings().working.outputType = 1;
  // With a custom output type the same folder goes to the prompts instead: the batch returns 0
  // rather than 1, one prompt is asked per attempt and no new box appears.
  EXPECT_EQ(bll_->StartBatch(), 0);
  EXPECT_EQ(bll_->RerunItem(0, W(a), kImgButtonRerun), kImgButtonRerun);
  EXPECT_EQ(prompts_.asked.size(), 2u);
  EXPECT_EQ(bll_->GetFlags(), 0u);
  EXPECT_FALSE(bll_->TaskMgr().HasAnyConvertTask());
  EXPECT_EQ(boxes_.seen.size(), 2u);

  // A folder short of space, and the recommended one taken: the working folder changes (1232).
  const fs::path full = dir_ / "full", roomy = dir_ / "roomy";
  fs::create_directories(full);
  // The drives fake reports 1024 bytes free in the full folder and 2^40 bytes on the roomy drive,
  // and offers only the roomy drive; answering the low-space prompt with 1 takes that offer.
  drives_.space = {{W(full), 1024}, {W(roomy), 1ull << 40}};
  drives_.drives = {W(roomy) + L"/"};
  prompts_.lowSpaceAnswer = 1;
  bll_->Settings().working.dir = W(full) + L"/";
  RunBatch();
  // The new working folder is the product sub-folder on the roomy drive, and the output lands
  // there under its source's name.
  EXPECT_EQ(bll_->Settings().working.dir, W(roomy / "Tamblevort PDF File Compressor") + L"/");
  EXPECT_EQ(main_.Count("1232 0"), 1);
  EXPECT_EQ(P(ItemAt(0).outputPath), roomy / "Tamblevort PDF File Compressor" / "a.jpg");
}

// Four 800 by 600 photos on one worker keep the batch running while SaveAndReset is called; the
// cache leftover and an output type set only in the working record show what the delayed close
// does once the pool is idle.
TEST_F(ImgBackEnd, ClosingDuringABatchHoldsUntilThePoolIsIdle) {
  std::vector<fs::path> files;
  for (int i = 0; i < 4; ++i) files.push_back(qxtest::MakePhoto(dir_ / ("c" + std::to_string(i) + ".jpg"), 800, 600, i));
  Add(files);
  const fs::path leftover = qxtest::PathFromWide(CiImgTaskMgr::CacheFolder()) / "magick-left-over";
  qxtest::WriteBytes(leftover, "x", 1);
  bll_->TaskMgr().SetWorkerLimit(1);
  bll_->Settings().working.outputType = 1;  // only in the working record
  bll_->Settings().working.dir = W(dir_ / "out") + L"/";
  ASSERT_EQ(bll_->StartBatch(), 1);

  // While busy, SaveAndReset returns 0 and sets the close-when-idle flag instead of saving.
  EXPECT_EQ(bll_->SaveAndReset(), 0) << "the close is held";
  EXPECT_TRUE(bll_->HasFlags(CiBllMain::kFlagCloseWhenIdle));
  // Only the overlay's request is handled here: the pool's idle notice (posted once the stopped
  // run has delivered its result) stays queued, so the close is still held at these checks
  // however fast the workers are.
  MSG msg;
  while (PeekMessageW(&msg, main_.hwnd, UM_SHOW_BUSY, UM_SHOW_BUSY, PM_REMOVE)) DispatchMessageW(&msg);
  // The overlay request gave one 1035 notice, while the page has not finished stopping and every
  // row is still listed.
  EXPECT_EQ(main_.Count("1035"), 1);
  EXPECT_FALSE(page_.stopFinished);
  EXPECT_EQ(bll_->Items().GetCount(), files.size());
  // Once the idle notice is handled the held close completes: one close and a matching 1036, the
  // stop finished, the list emptied, the cache leftover deleted, the working output type on disk
  // and one result per photo.
  ASSERT_TRUE(PumpUntil([&] { return main_.Count("close") == 1; }));
  qxtest::Pump();
  EXPECT_EQ(main_.Count("1036"), 1) << "the overlay's requests stay balanced";
  EXPECT_TRUE(page_.stopFinished);
  EXPECT_EQ(bll_->Items().GetCount(), 0u);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(StoredSetting(L"outputType"), L"1");
  EXPECT_TRUE(boxes_.seen.empty()) << "no summary while closing";
  EXPECT_EQ(main_.results, static_cast<int>(files.size()));

  // Idle: the close goes on at once.
  qxtest::WriteBytes(leftover, "x", 1);
  // Only the working record changes, so the mode found on disk proves SaveAndReset saved the
  // working values.
  bll_->Settings().working.mode = 3;
  // When idle, SaveAndReset returns 1 at once and does the same save and cache cleanup.
  EXPECT_EQ(bll_->SaveAndReset(), 1);
  EXPECT_EQ(StoredSetting(L"mode"), L"3");
  EXPECT_FALSE(fs::exists(leftover));
}

// OnModuleSwitch returns 1 when the switch goes ahead and 0 when refused; with rows listed it asks
// first, answer 2 keeps the list and answer 1 clears it and resets the page's last row to -1.
TEST_F(ImgBackEnd, LeavingTheModule) {
  // An empty list: nothing asked, the pool stopped and the working output type written.
  bll_->Settings().working.outputType = 1;
  EXPECT_EQ(bll_->OnModuleSwitch(L"PDF压缩"), 1);
  EXPECT_TRUE(boxes_.seen.empty());
  EXPECT_EQ(StoredSetting(L"outputType"), L"1");

  Add({qxtest::MakePhoto(dir_ / "a.jpg", 64, 48, 1)});
  boxes_.Answer(2);
  EXPECT_EQ(bll_->OnModuleSwitch(L"PDF压缩"), 0);
  EXPECT_EQ(bll_->Items().GetCount(), 1u);
  boxes_.Answer(1);
  EXPECT_EQ(bll_->OnModuleSwitch(L"PDF压缩"), 1);
  EXPECT_EQ(bll_->Items().GetCount(), 0u);
  EXPECT_EQ(boxes_.seen, std::vector<std::string>(2, "tip: 切换将清空当前列表文件\n是否确认切换至PDF压缩？"));
  EXPECT_EQ(page_.lastRow, -1);
}

TEST_F(ImgBackEnd, ClearingRemovingAndOpeningRows) {
  EXPECT_EQ(bll_->ClearList(), 1) << "an empty list: nothing asked";
  EXPECT_TRUE(boxes_.seen.empty());
  const fs::path a = qxtest::MakePhoto(dir_ / "a.jpg", 64, 48, 1), b = qxtest::MakePhoto(dir_ / "b.jpg", 64, 48, 2);
  Add({a, b});

  // The row's output shown in the file manager, or the toast when there is none.
  bll_->Items().SetOutputPathByKey(W(b), W(a));
  ShellOpenRecorder opened;
  // OpenItemDir returns true for each row asked, out-of-range row 9 included; only row 1 reaches
  // the shell, as a request to show a, and the others leave the missing-file toast.
  EXPECT_TRUE(bll_->OpenItemDir(1));
  EXPECT_TRUE(bll_->OpenItemDir(0));
  EXPECT_TRUE(bll_->OpenItemDir(9));
  ASSERT_EQ(opened.Requests().size(), 1u);
  EXPECT_EQ(opened.Requests()[0].kind, ShellOpenRequest::Kind::ShowItem);
  EXPECT_EQ(opened.Requests()[0].target, W(a));
  EXPECT_EQ(ToastText(), "文件不存在：文件可能被删除/重命名/被移动到其他路径");

  // The output folder's button opens the folder that was made: a file under the product
  // sub-folder's name gets a "(0)" folder in its place.
  fs::create_directories(dir_ / "out");
  std::ofstream(dir_ / "out" / "Tamblevort PDF File Compressor") << "a file";
  bll_->Settings().working.dir = W(dir_ / "out") + L"/";
  // The global flag is raised only around this call and lowered right after, so later tests see it
  // unset.
  GlobalSetting::Instance().doneCreatDir = true;
  bll_->OpenOutputDir(nullptr, L"");
  GlobalSetting::Instance().doneCreatDir = false;
  ASSERT_EQ(opened.Requests().size(), 2u);
  EXPECT_EQ(opened.Requests()[1].kind, ShellOpenRequest::Kind::OpenPath);
  // The empty last component makes the expected path end in a separator, as the opened folder path
  // does.
  EXPECT_EQ(P(opened.Requests()[1].target), dir_ / "out" / "Tamblevort PDF File Compressor(0)" / "");
  EXPECT_TRUE(fs::is_directory(dir_ / "out" / "Tamblevort PDF File Compressor(0)"));

  // Every RemoveItem call prompts first, even for missing row 5, so four calls give four boxes;
  // only confirmed calls on existing rows return true.
  boxes_.Answer(2);
  EXPECT_FALSE(bll_->RemoveItem(0)) << "declined";
  boxes_.Answer(1);
  EXPECT_FALSE(bll_->RemoveItem(5)) << "no such row";
  boxes_.Answer(1);
  EXPECT_TRUE(bll_->RemoveItem(1));
  // Removing row 1 leaves row 0 as the page's last row and records nothing in page_.enabled;
  // removing the last row sets -1 and records a 0, and the confirmed ClearList below records
  // another.
  EXPECT_EQ(page_.lastRow, 0);
  EXPECT_TRUE(page_.enabled.empty());
  boxes_.Answer(1);
  EXPECT_TRUE(bll_->RemoveItem(0));
  EXPECT_EQ(page_.lastRow, -1);
  EXPECT_EQ(page_.enabled, std::vector<int>{0});
  EXPECT_EQ(boxes_.seen, std::vector<std::string>(4, "tip: 是否从列表中移除该文件？"));

  Add({a, b});
  boxes_.Answer(2);
  // Declining the clear still returns 1; only the row count shows the answer.
  EXPECT_EQ(bll_->ClearList(), 1);
  EXPECT_EQ(bll_->Items().GetCount(), 2u);
  boxes_.Answer(1);
  EXPECT_EQ(bll_->ClearList(), 1);
  EXPECT_EQ(bll_->Items().GetCount(), 0u);
  EXPECT_EQ(boxes_.seen.back(), "tip: 是否从列表中移除所有文件？");
  EXPECT_EQ(page_.enabled, (std::vector<int>{0, 0}));
}

// AddFiles and AddFolder return 1 when the picker gives paths and 0 when cancelled; picked paths
// reach the main window as imports for module 1, folders being scanned in the background, hence
// the pumping until each import arrives.
TEST_F(ImgBackEnd, PickersImportsAndTheOutputFolder) {
  CScriptedFileDialog pickers;
  const fs::path nested = dir_ / "folder" / "sub";
  qxtest::MakePhoto(nested / "x.jpg", 16, 16);
  fs::create_directories(dir_ / "empty");

  pickers.AnswerPaths({W(dir_ / "a.jpg"), W(dir_ / "b.png")});
  EXPECT_EQ(bll_->AddFiles(), 1);
  pickers.AnswerCancel();
  EXPECT_EQ(bll_->AddFiles(), 0);
  // Both folders arrive as one import holding only the photo found two levels down in folder/sub;
  // the empty folder adds nothing.
  pickers.AnswerPaths({W(dir_ / "folder"), W(dir_ / "empty")});
  EXPECT_EQ(bll_->AddFolder(), 1);
  ASSERT_TRUE(PumpUntil([&] { return main_.imports.size() == 2; }, 10000));
  pickers.AnswerPaths({W(dir_ / "empty")});
  EXPECT_EQ(bll_->AddFolder(), 1) << "a folder without files still imports";
  ASSERT_TRUE(PumpUntil([&] { return main_.imports.size() == 3; }, 10000));
  EXPECT_EQ(main_.importModule, 1);
  EXPECT_EQ(main_.imports[0], (std::vector<std::wstring>{W(dir_ / "a.jpg"), W(dir_ / "b.png")}));
  EXPECT_EQ(main_.imports[1], std::vector<std::wstring>{W(nested / "x.jpg")});
  EXPECT_TRUE(main_.imports[2].empty());

  // Requests()[0] is the first file picker; the cancelled one is [1] and the first folder picker
  // is [2].
  const FileDialogRequest& files = pickers.Requests()[0];
  ASSERT_EQ(files.fileTypes.size(), 3u);
  const std::wstring all = files.fileTypes[0].second;
  EXPECT_EQ(files.fileTypes[0].first, L"All Support");
  // The combined filter lists every readable extension, each followed by ';', leaving out BRF,
  // which the format tests treat as written but not read back; a single format's entry such as PNG
  // has no trailing ';'.
  EXPECT_EQ(all.substr(0, 10), L"*.aai;*.ar");
  EXPECT_EQ(all.back(), L';');
  EXPECT_NE(all.find(L"*.jpeg;"), std::wstring::npos);
  EXPECT_EQ(all.find(L"*.brf;"), std::wstring::npos) << "a format that is not read";
  EXPECT_EQ(files.fileTypes[2].second, L"*.png;*.png8;*.png24;*.png32;*.png48;*.png64");
  EXPECT_NE(pickers.Requests()[2].options & FOS_PICKFOLDERS, 0u);

  // The output folder: cancelled (the remembered entry again), the same folder, another one.
  CiFileArgCmps& s = bll_->Settings();
  s.working.dir = W(dir_ / "out") + L"/";
  // Copying to the persisted record first gives the cancelled pick a remembered folder to keep.
  s.CopyWorkingToPersisted();
  page_.choice = 1;
  pickers.AnswerCancel();
  // With the page on choice 1, a cancelled picker still returns 1 and keeps the folder; the page
  // is told 1 here and 0 for each of the two picked folders, as page_.outputDir shows.
  EXPECT_EQ(bll_->ChooseOutputDir(main_.hwnd), 1);
  pickers.AnswerPaths({W(dir_ / "out")});
  EXPECT_EQ(bll_->ChooseOutputDir(main_.hwnd), 1);
  EXPECT_EQ(s.working.dir, W(dir_ / "out") + L"/");
  // The working folder may be passed with its trailing separator, hence a prefix check.
  EXPECT_EQ(pickers.Requests().back().folder.rfind(W(dir_ / "out"), 0), 0u) << "the picker opens at the folder";
  pickers.AnswerPaths({W(dir_ / "elsewhere")});
  s.working.mode = 2;  // copied along with the folder
  // Picking a new folder copies the whole working record to the persisted one, so the mode changed
  // just before is persisted too.
  EXPECT_EQ(bll_->ChooseOutputDir(main_.hwnd), 1);
  EXPECT_EQ(s.working.dir, W(dir_ / "elsewhere") + L"/");
  EXPECT_EQ(s.persisted.dir, s.working.dir);
  EXPECT_EQ(s.persisted.mode, 2);
  EXPECT_EQ(page_.outputDir, (std::vector<int>{1, 0, 0}));
}

// OnTaskMessage returns 0 for a null record and 1 otherwise; state 0 points the page's last row at
// the listed input (row 1 for b), or at -1 for an unlisted one.
TEST_F(ImgBackEnd, PromptsAboutOneTask) {
  const fs::path a = qxtest::MakePhoto(dir_ / "a.jpg", 16, 16), b = qxtest::MakePhoto(dir_ / "b.jpg", 16, 16);
  Add({a, b});
  EXPECT_EQ(bll_->OnTaskMessage(nullptr), 0);
  CiImgTaskMessage record;
  record.inputPath = W(b);
  record.state = 0;
  EXPECT_EQ(bll_->OnTaskMessage(&record), 1);
  EXPECT_EQ(page_.lastRow, 1);
  record.inputPath = L"/not/listed.jpg";
  bll_->OnTaskMessage(&record);
  EXPECT_EQ(page_.lastRow, -1);
  // State 5 shows a box of the input path and errorText joined by '|'; page_.enabled stays empty
  // while rows are listed and gets a 0 when the same message arrives after RemoveAll.
  record.state = 5;
  record.errorText = L"reason";
  bll_->OnTaskMessage(&record);
  EXPECT_EQ(boxes_.seen, std::vector<std::string>{"tip: /not/listed.jpg|reason"});
  EXPECT_TRUE(page_.enabled.empty());
  bll_->Items().RemoveAll();
  bll_->OnTaskMessage(&record);
  EXPECT_EQ(page_.enabled, std::vector<int>{0});
  // OnTaskResult returns 0 if either the record or the second argument is null.
  EXPECT_EQ(bll_->OnTaskResult(nullptr, this), 0);
  EXPECT_EQ(bll_->OnTaskResult(&record, nullptr), 0);
}
