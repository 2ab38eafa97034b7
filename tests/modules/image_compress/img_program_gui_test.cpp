// The real program's image compression page on a real (virtual) display, driven as a user
// drives it: images handed over with "compressimage" and dragged from another program, with
// what the import refuses; each mode set by clicks and typing within its limits, and what the
// settings file then holds; a batch in each mode with its summary opening the first result;
// a batch of 200 photos during which the window keeps answering and no more conversions run
// at once than the pool allows; closing during a batch. Screenshots go to the snapshot folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "app/dlg_main.h"
#include "app/module_ids.h"
#include "app/module_pages.h"
#include "modules/image_compress/bll_main.h"
#include "modules/image_compress/img_convert_task.h"
#include "modules/image_compress/img_part_controller.h"
#include "modules/image_compress/img_task_mgr.h"
#include "platform/win32/profile.h"
#include "tests/app/program_gui_fixture.h"
#include "tests/support/image_fixtures.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qxtest::WidePath;

namespace {

// Where the page's controls sit in the main window, at 100 %.
struct PagePlaces {
  POINT convert, dropArea, clear, close, openOutput, pdfModule, imageModule;
  RECT outdirRect{};
  POINT fast, ratio, pixel, size, keep, jpg, png, bmp;
  POINT quality, qualityUp, qualityDown, scale, width, height, fileSize;
  RECT unitRect{}, fastQualityRect{};
};

class ImageProgramGuiTest : public apptest::ProgramGuiTest {
 protected:
  void SetUp() override {
    ProgramGuiTest::SetUp();
    if (HasFatalFailure()) return;
    qxtest::InitMagickOnce();
    Measure();
  }

  void Measure() {
    apptest::ReadPage<SPartMoudleImageController>(
        kModuleImageCompress, L"part_image", [&](SDlgMain& wnd, SOUI::SWindow& page, SPartMoudleImageController& part) {
          auto at = [&](const wchar_t* name) { return apptest::CenterOf(page.FindChildByName(name)); };
          p_.convert = at(L"btn_img_convert");
          p_.dropArea = at(L"btnDropfile");
          p_.openOutput = at(L"btn_opendir");
          p_.outdirRect = page.FindChildByName(L"cbx_outdir")->GetWindowRect();
          p_.close = apptest::CenterOf(wnd.FindChildByName(L"btn_close"));
          p_.pdfModule = apptest::CenterOf(wnd.FindChildByID(NavButtonId(kModulePdfCompress)));
          p_.imageModule = apptest::CenterOf(wnd.FindChildByID(NavButtonId(kModuleImageCompress)));
          // Each mode's panel in its place.
          CiImgParam shown;
          for (int mode : {0, 1, 2, 3}) {
            shown.mode = mode;
            part.UpdateFormatWidgets(shown);
            wnd.Render();
            if (mode == 0) {
              p_.fastQualityRect = page.FindChildByName(L"cbx_cmpsValFast")->GetWindowRect();
            } else if (mode == 1) {
              p_.quality = at(L"edit_cmpsValRatio");
              p_.qualityUp = at(L"btn_ValRatio_up");
              p_.qualityDown = at(L"btn_ValRatio_down");
              p_.scale = at(L"edit_cmpsSizeRatio");
            } else if (mode == 2) {
              p_.width = at(L"edit_cmpsPixelWidth");
              p_.height = at(L"edit_cmpsPixelHeight");
            } else {
              p_.fileSize = at(L"edit_cmpsSize");
              p_.unitRect = page.FindChildByName(L"cbbx_size_unit")->GetWindowRect();
            }
          }
          p_.fast = at(L"radio_cmpsValFast");
          p_.ratio = at(L"radio_cmpsRatio");
          p_.pixel = at(L"radio_cmpsPixel");
          p_.size = at(L"radio_cmpsSize");
          p_.keep = at(L"radio_cmpsKeepFmt");
          p_.jpg = at(L"radio_cmpsJPG");
          p_.png = at(L"radio_cmpsPNG");
          p_.bmp = at(L"radio_cmpsBMP");
          // A row, for its buttons; the clear button shows once rows exist.
          CiImgItem item;
          item.path = L"/measure.jpg";
          item.name = L"measure.jpg";
          CiBllMain::GetInstance()->Items().AddOrUpdate(item);
          part.RefreshListState();
          part.EnableControls(1);
          wnd.Render();
          p_.clear = at(L"btnEmpty");
          rows_ = apptest::RowButtons::Read(page.FindChildByName(L"lv_image"),
                                            {L"btn_lvstart", L"btn_lvopenfiledir", L"btn_lvremove"});
          CiBllMain::GetInstance()->Items().RemoveAll();
        });
  }

  fs::path Settings() const { return DataHome() / "module-image" / "config_img.ini"; }
  std::wstring Stored(const wchar_t* key) const {
    std::wstring value;
    GetPrivateProfileStringW(L"IMGPARAM", key, L"", value, Settings().wstring().c_str());
    return value;
  }
  void Store(const wchar_t* key, const std::wstring& value) {
    fs::create_directories(Settings().parent_path());
    ASSERT_TRUE(WritePrivateProfileStringW(L"IMGPARAM", key, value.c_str(), Settings().wstring().c_str()));
  }
  // Selects what an edit holds and types over it ("": deletes it).
  void Retype(POINT edit, const std::string& text) {
    Click(edit);
    Keys({"ctrl+a"});
    if (text.empty()) Keys({"BackSpace"});
    else Type(text);
    std::this_thread::sleep_for(200ms);
  }
  // The last line of the settings the page logged after a change.
  std::string LastSettings() const {
    const std::string log = Log();
    const size_t at = log.rfind("Image compression: ", log.rfind(", output "));
    if (at == std::string::npos) return "";
    return log.substr(at, log.find('\n', at) - at);
  }
  bool WaitSettings(const std::string& part) {
    return qxtest::x11::WaitUntil([&] { return LastSettings().find(part) != std::string::npos; }, 10000ms);
  }
  // The output a finished row names in the log.
  fs::path OutputOf(const fs::path& source) const {
    const std::string log = Log();
    const std::string key = "Image compression: row finished, ended, state 2, " + source.string() + " -> ";
    const size_t at = log.rfind(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return log.substr(from, log.find('\n', from) - from);
  }
  // The size and resolution the import found for a file ("" when it was not imported).
  std::string ImportedLine(const fs::path& file) const {
    const std::string log = Log(), key = "Image compression: imported " + file.string() + ", ";
    const size_t at = log.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return log.substr(from, log.find('\n', from) - from);
  }

  qxtest::TempDir files_{"imgprogram"};
  PagePlaces p_;
  apptest::RowButtons rows_;
};

std::pair<size_t, size_t> SizeOf(const fs::path& image) {
  Magick::Image picture;
  picture.ping(image.string());
  return {picture.columns(), picture.rows()};
}

}  // namespace

TEST_F(ImageProgramGuiTest, ImportsAndTheOptionsSetByClicksAndTyping) {
  const fs::path dir = files_.path();
  const fs::path photo = qxtest::MakePhoto(dir / "photo one.jpg", 1920, 1080, 1);
  const fs::path png = qxtest::MakeAlphaPng(dir / "photo.PNG");
  const fs::path bmp = qxtest::SaveImage(qxtest::MakePhotoImage(80, 60, 3), dir / "small.bmp", "BMP");
  const fs::path gif = qxtest::MakeAnimatedGif(dir / "anim.gif");
  const fs::path corrupt = dir / "corrupt.jpg";
  qxtest::WriteBytes(corrupt, "\xFF\xD8\xFFnot a picture", 16);
  const fs::path notes = dir / "notes.txt";
  qxtest::WriteBytes(notes, "notes", 5);
  const fs::path chinese = qxtest::MakePhoto(dir / "大 照片 3001.jpg", 3001, 2001, 2);
  fs::create_directories(dir / "folder" / "inner");
  const fs::path inFolder1 = qxtest::MakePhoto(dir / "folder" / "a.jpg", 64, 48, 4);
  const fs::path inFolder2 = qxtest::MakePhoto(dir / "folder" / "inner" / "b.png", 64, 48, 5);
  const fs::path pipe = dir / "x.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "img_program_empty");

  // Handed over by a later start, as the file manager's "Compress image" does.
  EXPECT_EQ(HandOver("compressimage", "HandOverImgList1",
                     {WidePath(photo), WidePath(png), WidePath(bmp), WidePath(gif), WidePath(corrupt), WidePath(notes)}),
            0);
  ASSERT_TRUE(WaitLog("Import into module 1 finished, 2 file(s) refused")) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 不支持该文件格式: " + notes.string()), 1u) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 解析失败: " + corrupt.string()), 1u) << Log();
  const unsigned long failed1 = FindBox();
  ASSERT_NE(failed1, 0u);
  apptest::Capture(failed1, "img_program_import_refused");
  Confirm(failed1);
  ASSERT_TRUE(WaitLog("Module 1 lists 4 files")) << Log();
  EXPECT_TRUE(ImportedLine(photo).ends_with("MB, 1920*1080")) << Log();

  // Dragged from another program: a duplicate and a named pipe under an image's name are
  // refused; the folder brings every image below it.
  std::this_thread::sleep_for(500ms);
  DragOnto({chinese, photo, pipe, dir / "folder"}, p_.dropArea);
  // The second such line: the first came from the hand-over.
  ASSERT_TRUE(WaitLog("Import into module 1 finished, 2 file(s) refused", 2)) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 已存在重复文件: " + photo.string()), 1u) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Import refused: 解析失败: " + pipe.string()), 1u) << Log();
  const unsigned long failed2 = FindBox();
  ASSERT_NE(failed2, 0u);
  Confirm(failed2);
  ASSERT_TRUE(WaitLog("Module 1 lists 7 files")) << Log();
  EXPECT_TRUE(ImportedLine(chinese).ends_with("B, 3001*2001")) << Log();
  for (const fs::path& f : {inFolder1, inFolder2})
    EXPECT_EQ(apptest::CountOf(Log(), "Image compression: imported " + f.string() + ", "), 1u) << f;
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "img_program_rows");

  // By ratio: the quality is kept within 1 ... 100, whatever is typed.
  Click(p_.ratio);
  ASSERT_TRUE(WaitSettings("mode: mode 1,")) << Log();
  apptest::Capture(main, "img_program_mode_ratio");
  Retype(p_.quality, "150");
  EXPECT_TRUE(WaitSettings("quality 100,")) << LastSettings();
  // The arrows step by one; the up arrow is disabled at 100 and changes nothing there.
  Click(p_.qualityUp);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(apptest::CountOf(Log(), "Image compression: step: "), 0u) << LastSettings();
  Click(p_.qualityDown);
  EXPECT_TRUE(WaitSettings("step: mode 1, format keepfmt, fast 0, quality 99,")) << LastSettings();
  Click(p_.qualityUp);
  EXPECT_TRUE(WaitSettings("step: mode 1, format keepfmt, fast 0, quality 100,")) << LastSettings();
  Retype(p_.quality, "");
  EXPECT_TRUE(WaitSettings("typed: mode 1, format keepfmt, fast 0, quality 1,")) << LastSettings();
  Retype(p_.quality, "55");
  EXPECT_TRUE(WaitSettings("quality 55,")) << LastSettings();
  Keys({"ctrl+a"});
  Type("0");
  EXPECT_TRUE(WaitSettings("quality 1,")) << LastSettings();
  Retype(p_.quality, "55");
  EXPECT_TRUE(WaitSettings("quality 55,")) << LastSettings();
  Retype(p_.scale, "70");
  EXPECT_TRUE(WaitSettings("scale 70,")) << LastSettings();

  // Fixed pixels: the width at most 49999.
  Click(p_.pixel);
  ASSERT_TRUE(WaitSettings("mode: mode 2,")) << Log();
  apptest::Capture(main, "img_program_mode_pixel");
  Retype(p_.width, "60000");
  EXPECT_TRUE(WaitSettings("width 49999,")) << LastSettings();
  Retype(p_.height, "480");
  EXPECT_TRUE(WaitSettings("height 480,")) << LastSettings();

  // Fixed size: MB up to 4095; switching to KB stores the number in kilobytes.
  Click(p_.size);
  ASSERT_TRUE(WaitSettings("mode: mode 3,")) << Log();
  ChooseEntry(p_.unitRect, 1);
  Retype(p_.fileSize, "5000");
  EXPECT_TRUE(WaitSettings("size 4293918720,")) << LastSettings();
  apptest::Capture(main, "img_program_mode_size");
  ChooseEntry(p_.unitRect, 0);
  EXPECT_TRUE(WaitSettings("size 4193280,")) << LastSettings();  // 4095 × 1024

  // The ratio's scale is shown again after the mode changes back.
  Click(p_.ratio);
  ASSERT_TRUE(WaitSettings("mode: mode 1, format keepfmt, fast 0, quality 55, scale 70,")) << LastSettings();
  // The output formats.
  for (auto [radio, ext] : {std::pair{p_.png, "png"}, {p_.bmp, "bmp"}, {p_.jpg, "jpg"}, {p_.keep, "keepfmt"}}) {
    Click(radio);
    EXPECT_TRUE(WaitSettings(std::string("format: mode 1, format ") + ext + ",")) << LastSettings();
  }
  Click(p_.fast);
  ASSERT_TRUE(WaitSettings("mode: mode 0,")) << Log();
  apptest::Capture(main, "img_program_mode_fast");
  // The fast mode's quality box: "Original Quality".
  ChooseEntry(p_.fastQualityRect, 2);
  EXPECT_TRUE(WaitSettings("fast: mode 0, format keepfmt, fast 2,")) << LastSettings();

  // Leaving the module with the window keeps the settings in the file.
  Click(p_.close);
  const unsigned long ask = FindBox();
  ASSERT_NE(ask, 0u);
  Confirm(ask);
  EXPECT_EQ(program_->Wait(15000), 0) << Log();
  EXPECT_EQ(Stored(L"mode"), L"0");
  EXPECT_EQ(Stored(L"fast_quality"), L"2");
  EXPECT_EQ(Stored(L"ratio_quality"), L"55");
  EXPECT_EQ(Stored(L"ratio_size"), L"70");
  EXPECT_EQ(Stored(L"pixel_width"), L"49999");
  EXPECT_EQ(Stored(L"pixel_height"), L"480");
  EXPECT_EQ(Stored(L"filesize"), L"4193280");
  EXPECT_EQ(Stored(L"format"), L"keepfmt");
}

TEST_F(ImageProgramGuiTest, ABatchInEachModeThenTwoHundredPhotosAndACloseDuringTheBatch) {
  const fs::path dir = files_.path();
  const fs::path photo = qxtest::MakePhoto(dir / "photo.jpg", 1920, 1080, 1);
  const fs::path png = qxtest::MakeAlphaPng(dir / "photo.PNG");
  const fs::path gone = qxtest::MakePhoto(dir / "gone.jpg", 320, 200, 2);
  Store(L"outputType", L"0");  // beside each source

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  EXPECT_EQ(HandOver("compressimage", "HandOverImgList2", {WidePath(photo), WidePath(png)}), 0);
  ASSERT_TRUE(WaitLog("Module 1 lists 2 files")) << Log();
  std::this_thread::sleep_for(500ms);

  // Fast mode, keep-format: the success box's button shows the first output in the file
  // manager; the PNG stays a PNG with its transparency.
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image compression: batch of 2 rows started")) << Log();
  ASSERT_TRUE(WaitLog("Image compression: batch finished, 2 succeeded, 0 failed, 0 cancelled")) << Log();
  ASSERT_TRUE(WaitLog("Image compression: total 100% 2/2, taskbar off")) << Log();
  const unsigned long success = FindBox();
  ASSERT_NE(success, 0u);
  apptest::Capture(success, "img_program_summary");
  const fs::path first = OutputOf(photo), pngOut = OutputOf(png);
  ASSERT_FALSE(first.empty()) << Log();
  ASSERT_FALSE(pngOut.empty()) << Log();
  ConfirmSuccess(success);
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(first)});
  apptest::Capture(main, "img_program_after_batch");
  {
    Magick::Image out;
    out.read(pngOut.string());
    EXPECT_EQ(out.magick(), "PNG");
    EXPECT_TRUE(out.matte()) << pngOut;
  }

  // Fixed pixels, then fixed size: a row whose source went away fails; the failed-files
  // dialog lists it with the successes counted.
  EXPECT_EQ(HandOver("compressimage", "HandOverImgList3", {WidePath(gone)}), 0);
  ASSERT_TRUE(WaitLog("Module 1 lists 3 files")) << Log();
  fs::remove(gone);
  Click(p_.pixel);
  Retype(p_.width, "320");
  Retype(p_.height, "240");
  ASSERT_TRUE(WaitSettings("width 320, height 240,")) << LastSettings();
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image compression: batch finished, 2 succeeded, 1 failed, 0 cancelled")) << Log();
  const unsigned long failed = FindBox();
  ASSERT_NE(failed, 0u);
  apptest::Capture(failed, "img_program_summary_failed");
  Confirm(failed);  // its button shows the first output too
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(OutputOf(photo))});
  EXPECT_EQ(SizeOf(OutputOf(photo)), (std::pair<size_t, size_t>{320, 240}));

  Click(p_.size);
  Retype(p_.fileSize, "40");
  ASSERT_TRUE(WaitSettings("size 40960,")) << LastSettings();
  Click(p_.ratio);
  ASSERT_TRUE(WaitSettings("mode: mode 1,")) << LastSettings();
  Retype(p_.scale, "50");
  ASSERT_TRUE(WaitSettings("scale 50,")) << LastSettings();
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image compression: batch finished, 2 succeeded, 1 failed, 0 cancelled", 2)) << Log();
  Confirm(FindBox());
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_EQ(SizeOf(OutputOf(photo)), (std::pair<size_t, size_t>{960, 540}));
  Click(p_.size);
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image compression: batch finished, 2 succeeded, 1 failed, 0 cancelled", 3)) << Log();
  Confirm(FindBox());
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_LE(fs::file_size(OutputOf(photo)), 40960u * 11 / 10) << OutputOf(photo);

  // 200 photos: the window answers clicks while they run (the clear button is refused with
  // a box), and no more conversions overlap than half the cores.
  Click(p_.clear);
  Confirm(FindBox());
  ASSERT_TRUE(WaitLog("Module 1 lists 0 files")) << Log();
  Click(p_.fast);
  fs::create_directories(dir / "many");
  for (int i = 0; i < 200; ++i) qxtest::MakePhoto(dir / "many" / ("p" + std::to_string(i) + ".jpg"), 1000, 750, i + 10);
  std::this_thread::sleep_for(300ms);
  DragOnto({dir / "many"}, p_.dropArea);
  // The rows show as they come; the import has ended when it says so (its third here).
  ASSERT_TRUE(WaitLog("Import into module 1 finished, 0 file(s) refused", 3, 120000ms)) << Log();
  ASSERT_TRUE(WaitLog("Module 1 lists 200 files")) << Log();
  const size_t linesBefore = Log().size();
  Click(p_.convert);
  ASSERT_TRUE(WaitLog("Image compression: batch of 200 rows started")) << Log();
  ASSERT_TRUE(WaitLog("Image compression: converting ", 3));
  apptest::Capture(main, "img_program_during_batch");
  Click(p_.clear);
  const unsigned long busy = FindBox();
  EXPECT_NE(busy, 0u) << "the window did not answer during the batch";
  if (busy) Confirm(busy);
  // Gone before the next box is looked for.
  EXPECT_TRUE(qxtest::x11::WaitUntil([&] {
    return !qxtest::x11::XWindowOf(program_->pid(), "Tips") && !qxtest::x11::XWindowOf(program_->pid(), "提示");
  }));
  // Closed during the batch: the window stays until the last running conversion has ended, asks
  // nothing more than the one question, and closes; no conversion starts after the question.
  ASSERT_TRUE(WaitLog("Image compression: row finished, ended, state 2, ", 12, 120000ms)) << Log();
  Click(p_.close);
  const unsigned long ask = FindBox();
  ASSERT_NE(ask, 0u);
  apptest::Capture(ask, "img_program_close_question");
  Confirm(ask);
  EXPECT_EQ(program_->Wait(120000), 0) << Log();
  EXPECT_EQ(apptest::CountOf(Log(), "Image compression: batch finished, 200 succeeded"), 0u);
  {
    std::istringstream lines(Log().substr(linesBefore));
    int running = 0, most = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Image compression: converting ", 0) == 0) most = std::max(most, ++running);
      else if (line.rfind("Image compression: row finished, ", 0) == 0) --running;
    }
    const int limit = CiImgTaskMgr::WorkerLimitFor(std::thread::hardware_concurrency());
    EXPECT_LE(most, limit);
    EXPECT_GE(most, 1);
    std::cout << "conversions at once: " << most << " (limit " << limit << ")\n";
  }
  // The total went through "N% k/200" with the taskbar at N of 100.
  EXPECT_TRUE(std::regex_search(Log().substr(linesBefore),
                                std::regex("total ([0-9]+)% ([0-9]|[1-9][0-9]|1[0-9][0-9])/200, taskbar \\1 of 100\n")));
}

TEST_F(ImageProgramGuiTest, RowButtonsAModuleSwitchAndTheOutputFolder) {
  const fs::path dir = files_.path();
  const fs::path big = qxtest::MakePhoto(dir / "big.jpg", 6000, 4000, 1);
  const fs::path a = qxtest::MakePhoto(dir / "a.jpg", 320, 200, 2);
  const fs::path b = qxtest::MakePhoto(dir / "b.jpg", 320, 200, 3);
  const fs::path chosen = dir / "chosen";
  fs::create_directories(chosen);
  Store(L"outputType", L"0");  // beside each source
  SetPublicSetting(L"doneCreatDir", L"1");  // inside the product's sub-folder
  env_["GSETTINGS_BACKEND"] = "memory";  // the folder chooser keeps nothing of the user's

  const unsigned long main = StartProgram();
  ASSERT_NE(main, 0u) << Log();
  EXPECT_EQ(HandOver("compressimage", "HandOverImgList4", {WidePath(big), WidePath(a), WidePath(b)}), 0);
  ASSERT_TRUE(WaitLog("Module 1 lists 3 files")) << Log();
  std::this_thread::sleep_for(500ms);
  auto row = [&](const wchar_t* button, int index) { return rows_.At(button, index); };

  // A row run on its own ends with the summary; its folder button shows the output, and once
  // the output has gone, a toast says so.
  Click(row(L"btn_lvstart", 1));
  ASSERT_TRUE(WaitLog("Image compression: row finished, ended, state 2, " + a.string())) << Log();
  Confirm(FindBox(), "Escape");
  const fs::path out = OutputOf(a);
  ASSERT_TRUE(fs::exists(out)) << Log();
  EXPECT_EQ(out.parent_path().filename(), kImgProductFolder);
  Click(row(L"btn_lvopenfiledir", 1));
  EXPECT_EQ(Shown(), std::vector<std::string>{"ShowItems " + Uri(out)});
  fs::remove(out);
  Click(row(L"btn_lvopenfiledir", 1));
  EXPECT_TRUE(WaitLog("Toast: ")) << Log();
  apptest::Capture(main, "img_program_toast");

  // A long conversion cancelled with its row's button: the overlay shows for about a second
  // and the row ends cancelled.
  Click(p_.size);
  Retype(p_.fileSize, "10");
  ASSERT_TRUE(WaitSettings("size 10240,")) << LastSettings();
  const size_t overlaysOff = apptest::CountOf(Log(), "Busy overlay 0");
  Click(row(L"btn_lvstart", 0));
  ASSERT_TRUE(WaitLog("Image compression: converting " + big.string())) << Log();
  Click(row(L"btn_lvstart", 0));
  EXPECT_TRUE(WaitLog("Image compression: row 0 button 0 -> 1")) << Log();
  EXPECT_TRUE(WaitLog("Busy overlay 0", overlaysOff + 1)) << Log();
  ASSERT_TRUE(WaitLog("Image compression: row finished, cancelled, state ", 1, 60000ms)) << Log();

  // Removing is refused while a conversion is listed, asked otherwise.
  Click(row(L"btn_lvstart", 0));
  ASSERT_TRUE(WaitLog("Image compression: converting " + big.string(), 2)) << Log();
  Click(row(L"btn_lvremove", 2));
  const unsigned long refused = FindBox();
  ASSERT_NE(refused, 0u);
  apptest::Capture(refused, "img_program_remove_refused");
  Confirm(refused);
  ASSERT_TRUE(WaitLog("Image compression: row finished, ended, state 2, " + big.string(), 1, 120000ms)) << Log();
  Confirm(FindBox(), "Escape");
  EXPECT_EQ(apptest::CountOf(Log(), "Module 1 lists 2 files"), 0u) << Log();
  Click(row(L"btn_lvremove", 2));
  const unsigned long kept = FindBox();
  ASSERT_NE(kept, 0u);
  apptest::Capture(kept, "img_program_remove_question");
  Confirm(kept, "Escape");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(apptest::CountOf(Log(), "Module 1 lists 2 files"), 0u) << Log();
  for (int left : {2, 1, 0}) {
    Click(row(L"btn_lvremove", left));
    Confirm(FindBox());
    ASSERT_TRUE(WaitLog("Module 1 lists " + std::to_string(left) + " files")) << Log();
  }
  std::this_thread::sleep_for(500ms);
  apptest::Capture(main, "img_program_emptied");

  // A switch with rows asks; kept, the rows stay; agreed, the list is emptied.
  EXPECT_EQ(HandOver("compressimage", "HandOverImgList5", {WidePath(a)}), 0);
  ASSERT_TRUE(WaitLog("Module 1 lists 1 files")) << Log();
  Click(p_.pdfModule);
  Confirm(FindBox(), "Escape");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(apptest::CountOf(Log(), "Module 4 shown"), 0u) << Log();
  Click(p_.pdfModule);
  Confirm(FindBox());
  ASSERT_TRUE(WaitLog("Module 4 shown")) << Log();
  const size_t emptied = apptest::CountOf(Log(), "Module 1 lists 0 files");
  Click(p_.imageModule);
  EXPECT_TRUE(WaitLog("Module 1 lists 0 files", emptied + 1)) << Log();

  // The output folder: a cancelled chooser goes back to "same as source"; a chosen folder is
  // opened with the product's sub-folder made in it.
  ChooseOutputFolder(p_.outdirRect, {});
  EXPECT_TRUE(WaitSettings("output chosen: ")) << Log();
  EXPECT_TRUE(LastSettings().ends_with("output 0")) << LastSettings();
  apptest::Capture(main, "img_program_outdir_cancelled");
  ChooseOutputFolder(p_.outdirRect, chosen);
  EXPECT_TRUE(WaitLog("output chosen: ", 2)) << Log();
  EXPECT_TRUE(LastSettings().ends_with("output 1")) << LastSettings();
  apptest::Capture(main, "img_program_outdir_chosen");
  EXPECT_FALSE(fs::exists(chosen / kImgProductFolder));
  // The folder is handed to the desktop's opener, which the test cannot watch; it is made first.
  Click(p_.openOutput);
  EXPECT_TRUE(qxtest::x11::WaitUntil([&] { return fs::is_directory(chosen / kImgProductFolder); })) << Log();
}
