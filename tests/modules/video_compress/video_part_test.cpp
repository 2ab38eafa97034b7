// The video page inside the real main window (offscreen): imports and their refusals, the rows'
// cells and state looks as tables, the options applied to the rows that are not busy, the
// per-row settings dialog driven through its controls, the total progress, the summaries, and a
// batch with its files and usage events.
#include "modules/video_compress/video_part.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "app/module_ids.h"
#include "app/module_page_shared.h"
#include "modules/video_compress/dlg_video_compress_setting.h"
#include "online/stat_event.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/controls/srich_edit.h"
#include "platform/soui/controls/sslider_bar.h"
#include "platform/soui/sskin.h"
#include "platform/win32/shellapi.h"
#include "tests/app/module_page_fixture.h"
#include "tests/modules/video_compress/video_fixtures.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_tip_h.h"
#include "ui/mc_listview_ex.h"

using namespace SOUI;
namespace fs = std::filesystem;
using vidfx::MakeVideo;
using vidfx::Wide;

namespace {

// Runs the real video page inside the offscreen main window, with hardware encoding switched off
// and a fresh temporary folder for the videos each test makes.
class VideoPageTest : public apptest::ModulePageTest<CVVideoCompressPart> {
 protected:
  VideoPageTest() : ModulePageTest(kModuleVideoCompress, L"part_video", L"module-video", L"lv_video") {}
  void SetUp() override {
    // This is set before the base SetUp runs, so whatever that SetUp builds already sees hardware
    // encoding off.
    GlobalSetting::Instance().videoHw = false;
    ModulePageTest::SetUp();
  }

  // Opens a row's settings dialog with its button and runs the script in it.
  void OnDialog(int row, const std::function<void(SDlgVideoCompressSetting&)>& script) {
    // The first callback runs on the dialog that the second callback accepts. The check lets the
    // reference dynamic_cast succeed, and that cast would throw on any other dialog type.
    dialogs_.Queue([script](SDlgBase& dlg) { script(dynamic_cast<SDlgVideoCompressSetting&>(dlg)); },
                   [](SDlgBase& dlg) { return dynamic_cast<SDlgVideoCompressSetting*>(&dlg) != nullptr; });
    // The handler is called directly with a command event from the row's own button. The script
    // must be queued first, because the dialog runs modally inside OnBtnSetting.
    EventCmd cmd(Panel(row)->FindChildByName(L"btn_lvsetting"));
    page_->Adapter()->OnBtnSetting(&cmd);
  }
  // The lines of the next message box, which the script ends.
  void RecordNextBox(std::vector<std::string>& lines) {
    // The lines are captured by reference, so the caller's vector has to outlive the dialog. The
    // box is closed with IDCLOSE once its lines are copied.
    dialogs_.Queue([&lines](SDlgBase& dlg) {
      for (const SStringW& line : dynamic_cast<SDlgTipChina&>(dlg).GetLines()) lines.push_back(apptest::U8(line));
      dlg.EndModal(IDCLOSE);
    }, [](SDlgBase& dlg) { return dynamic_cast<SDlgTipChina*>(&dlg) != nullptr; });
  }

  qxtest::TempDir dir_{"vidpage"};
};

// ---- The settings dialog's controls, driven as the user drives them.

SWindow* Child(SDlgVideoCompressSetting& d, const wchar_t* name) { return d.FindChildByName(name); }
std::string Label(SDlgVideoCompressSetting& d, const wchar_t* name) { return apptest::U8(Child(d, name)->GetWindowText()); }
// SetValue alone only moves the thumb. The position event carries the same value so that the
// dialog's handler reacts as it would to a drag.
void MoveSlider(SDlgVideoCompressSetting& d, int value) {
  auto* slider = d.FindChildByName2<SSliderBar>(L"video_slider");
  slider->SetValue(value);
  EventSliderPos evt(slider);
  evt.nPos = value;
  slider->FireEvent(evt);
}
// The field's text as typed (a change notification), or as left (focus lost).
void Notify(SDlgVideoCompressSetting& d, DWORD code) {
  SWindow* edit = Child(d, L"edit_bitrate");
  EventRENotify evt(edit);
  evt.iNotify = code;
  edit->FireEvent(evt);
}
void Type(SDlgVideoCompressSetting& d, const wchar_t* text) {
  Child(d, L"edit_bitrate")->SetWindowText(text);  // notifies the change itself
}
// Losing focus is what makes the dialog settle the typed rate. For example, 5000 is put back to
// the source's 3000 in the dialog test.
void Leave(SDlgVideoCompressSetting& d) { Notify(d, EN_KILLFOCUS); }
void Press(SDlgVideoCompressSetting& d, const wchar_t* name) {
  EventCmd evt(Child(d, name));
  Child(d, name)->FireEvent(evt);
}
int SliderValue(SDlgVideoCompressSetting& d) { return d.FindChildByName2<SSliderBar>(L"video_slider")->GetValue(); }

}  // namespace

// Six paths go in and two rows come out. The same clip given twice becomes a duplicate. A text
// file, random bytes named .mp4 and a named pipe are all refused as an unsupported format.
TEST_F(VideoPageTest, ImportListsVideosWithTheirFiguresAndRefusesTheRest) {
  EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
  EXPECT_TRUE(Find(L"winVideoRight")->IsDisabled());
  const fs::path clip = MakeVideo(dir_, "clip one.mp4", 1500);
  const fs::path film = MakeVideo(dir_, "电影.mkv", 800, "640x360");
  ASSERT_FALSE(clip.empty());
  ASSERT_FALSE(film.empty());
  const fs::path text = dir_.Write("notes.txt", "not a video");
  const fs::path random = qxtest::MakeRandomFile(dir_, "random.mp4");
  const fs::path pipe = dir_ / "x.mp4";
  // The pipe has a video's extension but no data, and the import must refuse it like the other
  // non-videos.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::map<std::string, std::vector<std::string>> byReason;
  OnFailedFiles(byReason);
  Import({Wide(clip), Wide(text), Wide(film), Wide(clip), Wide(random), Wide(pipe)});
  ASSERT_EQ(Rows().size(), 2u);
  // Each reason lists its file names in the order they were handed to Import.
  EXPECT_EQ(byReason["不支持该文件格式"], (std::vector<std::string>{"notes.txt", "random.mp4", "x.mp4"}));
  EXPECT_EQ(byReason["已存在重复文件"], std::vector<std::string>{"clip one.mp4"});
  EXPECT_EQ(byReason.size(), 2u);

  EXPECT_EQ(apptest::U8(Panel(0)->FindChildByName(L"itemFileName")->GetToolTipText()), clip.string());
  // The separator between width and height is the multiplication sign U+00D7, not the letter x.
  EXPECT_EQ(Cell(0, L"ratio"), "320\u00d7240");
  EXPECT_EQ(Cell(1, L"ratio"), "640\u00d7360");
  EXPECT_EQ(Cell(0, L"time"), apptest::U8(FormatDuration(2)));
  EXPECT_EQ(Cell(0, L"itemSize"), apptest::U8(FormatFileSize(fs::file_size(clip))));
  // New rows start with the module's level and percentage (60 %, balance).
  CPInfoItem* row = Rows()[0];
  EXPECT_EQ(row->percent, 60);
  EXPECT_EQ(row->level, 1);
  EXPECT_EQ(row->targetVideoBitRate, TargetVideoBitRate(60, row->videoKbps));
  EXPECT_EQ(Cell(0, L"estimatedsize"),
            apptest::U8(EstimatedSizeText(row->targetVideoBitRate, row->audioBitRate, row->duration)));
  EXPECT_FALSE(Find(L"winVideoRight")->IsDisabled());
  // The slider runs 0..90 and the percentage is the slider value plus 10, so 50 shows 60 %.
  EXPECT_EQ(dynamic_cast<SSliderBar*>(Find(L"video_slider"))->GetValue(), 50);
  EXPECT_EQ(Text(L"video_slider_tooltip_text"), "60%");
  Snapshot("video_page_rows");

  // Figures that give no estimate show "--", never a recycled panel's figure.
  row->targetVideoBitRate = 2000000;
  row->audioBitRate = 128000;
  row->duration = 60;
  // The estimate is (2,000,000 + 128,000) bit/s times 60 s, which is 127,680,000 bits or
  // 15,960,000 bytes, and that shows as 15.2 MB.
  EXPECT_EQ(Cell(0, L"estimatedsize"), "15.2 MB");
  row->duration = 0;
  EXPECT_EQ(Cell(0, L"estimatedsize"), "--");
}

// At the window's default size the name column leaves room for most of a long name, in either
// language.
using VideoPageLanguageTest = apptest::InLanguage<VideoPageTest>;

TEST_P(VideoPageLanguageTest, ALongNameShowsMostOfItsCharacters) {
  Import({Wide(MakeVideo(dir_, "Family_holiday_at_the_beach.mp4", 500))});
  ASSERT_EQ(Rows().size(), 1u);
  ExpectMostOfTheNameShown(Panel(0), "video_page");
}

// testing::Bool runs the test once per language, and LanguageName names each instance.
INSTANTIATE_TEST_SUITE_P(Languages, VideoPageLanguageTest, testing::Bool(), apptest::LanguageName);

// Each case sets a state and phase on the one row and checks the cells, colours, icon, progress,
// tip and button skins the panel then draws. Open-folder is enabled only for a success, and remove
// and settings are disabled only while active.
TEST_F(VideoPageTest, StateCellsFollowTheRowsStateAndPhase) {
  Import({Wide(MakeVideo(dir_, "a.mp4", 1000))});
  CPInfoItem* row = Rows()[0];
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
      {kVideoRowIdle, kPhaseIdle, 0, "Pending", RGBA(0x17, 0x79, 0xE2, 0xFF), nullptr, false, false, true, "",
       L"list_btn_start"},
      {kVideoRowIdle, kPhaseActive, 37, "37 %", RGBA(0x33, 0x33, 0x33, 0xFF), nullptr, true, false, false, "",
       L"list_btn_cancel"},
      {kVideoRowSucceeded, kPhaseFinished, 100, "100 %", RGBA(0x08, 0xAF, 0x62, 0xFF), L"list_icon_success", true, true,
       true, "", L"list_btn_rerun"},
      {kVideoRowFailed, kPhaseFinished, 30, "Failed", RGBA(0xF7, 0x38, 0x38, 0xFF), L"list_icon_fail", true, false, true,
       "Error code: -3\r\nError info: Output Folder Error", L"list_btn_rerun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    row->state = c.state;
    row->phase = c.phase;
    row->progress = c.progress;
    // A failed row gets code -3 and a Chinese message. The tip is expected in English with the
    // code on the first line. Other rows have their error cleared, so the tip is empty.
    row->SetError(c.state == kVideoRowFailed ? -3 : 0, c.state == kVideoRowFailed ? L"输出路径错误" : L"");
    SItemPanel* panel = Panel(0);
    apptest::ExpectRowStatusCells(panel, {c.text, c.colour, c.icon, c.progressShown, static_cast<int>(c.progress), c.tip, c.startSkin});
    EXPECT_EQ(!panel->FindChildByName(L"btn_lvopenfiledir")->IsDisabled(), c.openEnabled);
    EXPECT_EQ(!panel->FindChildByName(L"btnLvRemove")->IsDisabled(), c.otherButtons);
    EXPECT_EQ(!panel->FindChildByName(L"btn_lvsetting")->IsDisabled(), c.otherButtons);
  }
  // The row is put back to idle so the fixture does not finish with a row that looks active.
  row->state = kVideoRowIdle;
  row->phase = kPhaseIdle;
}

TEST_F(VideoPageTest, OptionsApplyToRowsThatAreNotBusyAndTheTotalCountsStartedRows) {
  Import({Wide(MakeVideo(dir_, "a.mp4", 1000)), Wide(MakeVideo(dir_, "b.mp4", 1000)),
          Wide(MakeVideo(dir_, "c.mp4", 1000))});
  std::vector<CPInfoItem*> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  // With a 2500 kbit/s source, the later 60 % gives 2500 × 0.6 = 1500 kbit/s, which is 1,500,000
  // bit/s.
  rows[0]->videoKbps = 2500;
  rows[1]->phase = kPhaseActive;  // queued: keeps its choice
  rows[2]->phase = kPhaseFinished;
  const int64_t busyRate = rows[1]->targetVideoBitRate;
  auto* slider = dynamic_cast<SSliderBar*>(Find(L"video_slider"));
  slider->SetValue(0);
  // The options are applied on the button-up event, not by SetValue. The same event is fired again
  // after the value changes to 50.
  EventLButtonUp up(slider);
  slider->FireEvent(up);
  // Slider 0 gives 10 %, and that reaches the idle and the finished rows. The active row keeps 60
  // % and its rate.
  EXPECT_EQ(page_->Controller().Settings().compresspercent, 10);
  EXPECT_EQ(rows[0]->percent, 10);
  EXPECT_EQ(rows[2]->percent, 10);
  EXPECT_EQ(rows[1]->percent, 60);
  EXPECT_EQ(rows[1]->targetVideoBitRate, busyRate);
  slider->SetValue(50);
  slider->FireEvent(up);
  EXPECT_EQ(rows[0]->targetVideoBitRate, 1500000);
  Snapshot("video_page_options");
  Click(L"rdoVideoQuality");
  EXPECT_EQ(page_->Controller().Settings().compresslevel, 2);
  EXPECT_EQ(rows[0]->level, 2);
  // The quality level also skips the active row, which keeps level 1.
  EXPECT_EQ(rows[1]->level, 1);
  Click(L"rdoSourceFormat");
  EXPECT_EQ(page_->Controller().Settings().OutputFormat, kVideoKeepFormat);
  Click(L"rdoMP4");
  EXPECT_EQ(page_->Controller().Settings().OutputFormat, kVideoFormatMp4);

  // The total progress of the started rows, once a second.
  const struct {
    // Only rows whose phase is not 0 count. A phase-2 row counts as 100 % and as done whatever its
    // state or progress. Case two: (100 + 20) / 2 = 60, with one of two done. Case three: (40 + 60
    // + 0) / 3 truncates to 33.
    int32_t state[3], phase[3];
    double progress[3];
    std::string status;
  } totals[] = {
      {{1, 0, 0}, {2, 1, 1}, {100, 50, 0}, "50% 1/3"},
      {{2, 0, 0}, {2, 1, 0}, {0, 20, 0}, "60% 1/2"},
      {{0, 0, 0}, {1, 1, 1}, {40, 60, 0}, "33% 0/3"},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "No task yet"},
  };
  for (const auto& t : totals) {
    for (int i = 0; i < 3; ++i) {
      rows[i]->state = t.state[i];
      rows[i]->phase = t.phase[i];
      rows[i]->progress = t.progress[i];
    }
    // The timer callback is called directly instead of waiting the second for the real tick.
    page_->OnPartTimer(kPageProgressTimerId);
    EXPECT_EQ(Text(L"txtTotalStatus"), t.status);
  }
}

// The source is 3000 kbit/s at 100 %, so the slider starts at 90. Moving it to 50 gives 60 % of
// 3000, which is 1800. A typed 5000 leaves the slider capped at 90 until the field is left, and
// then it falls back to 3000. A rate of 0 shows the error label and a "--" estimate, and OK is
// refused. The link puts in the suggested 921.
TEST_F(VideoPageTest, TheSettingsDialogKeepsSliderFieldAndEstimateInStepAndWritesOnlyOnOk) {
  Import({Wide(MakeVideo(dir_, "a.mp4", 1000))});
  CPInfoItem* row = Rows()[0];
  row->videoKbps = 3000;
  row->width = 1280;
  row->height = 720;
  row->duration = 10;
  row->audioBitRate = 128000;
  row->percent = 100;
  row->level = 2;
  row->targetVideoBitRate = 3000000;

  std::vector<std::string> refused;
  OnDialog(0, [&](SDlgVideoCompressSetting& d) {
    EXPECT_EQ(SliderValue(d), 90);
    EXPECT_EQ(Label(d, L"video_slider_tooltip_text"), "100%");
    EXPECT_TRUE(Child(d, L"rdoVideoQuality")->IsChecked());
    EXPECT_EQ(Label(d, L"suggest_bitrate"), "921");
    MoveSlider(d, 50);
    EXPECT_EQ(Label(d, L"edit_bitrate"), "1800");
    EXPECT_EQ(Label(d, L"video_slider_tooltip_text"), "60%");
    EXPECT_EQ(d.BitRate(), 1800000);
    Type(d, L"5000");
    EXPECT_EQ(d.BitRate(), 5000000);
    EXPECT_EQ(SliderValue(d), 90);
    Leave(d);
    EXPECT_EQ(Label(d, L"edit_bitrate"), "3000");
    EXPECT_EQ(d.BitRate(), 3000000);
    Type(d, L"0");
    // FALSE asks about the label's own visibility, without checking its parents.
    EXPECT_TRUE(Child(d, L"labelBitRateError")->IsVisible(FALSE));
    EXPECT_EQ(Label(d, L"txt_estimatedsize"), "-- B");
    RecordNextBox(refused);
    Press(d, L"btnOk");  // refused: the dialog stays
    Type(d, L"1200");
    EXPECT_FALSE(Child(d, L"labelBitRateError")->IsVisible(FALSE));
    EXPECT_EQ(Label(d, L"txt_estimatedsize"), apptest::U8(FormatFileSize(EstimateVideoOutputBytes(1200000, 128000, 10))));
    Press(d, L"link_apply");
    EXPECT_EQ(Label(d, L"edit_bitrate"), "921");
    Press(d, L"rdoVideoQuick");
    Press(d, L"btnOk");
  });
  // The refusal box appears exactly once, for the OK pressed while the field held 0.
  EXPECT_EQ(refused, std::vector<std::string>{"比特率参数异常，请重新输入！"});
  // The field shows whole kbit/s, and what it shows is the rate.
  EXPECT_EQ(row->targetVideoBitRate, 921000);
  // The quick option sets level 0.
  EXPECT_EQ(row->level, 0);
  EXPECT_EQ(row->percent, 30);  // 921000 / 3000000 of the source, as the slider shows it

  // A row that is being compressed is not changed: the busy box, and the dialog ends.
  row->phase = kPhaseActive;
  std::vector<std::string> busy;
  OnDialog(0, [&](SDlgVideoCompressSetting& d) {
    MoveSlider(d, 10);
    RecordNextBox(busy);
    Press(d, L"btnOk");
  });
  // The dialog still ends, but the busy row keeps the rate and percentage it had.
  EXPECT_EQ(busy, (std::vector<std::string>{"正在执行转换操作中！", "请在转换完成后再执行此操作。"}));
  EXPECT_EQ(row->targetVideoBitRate, 921000);
  EXPECT_EQ(row->percent, 30);
  row->phase = kPhaseIdle;

  // A source without a bit rate (an animated GIF): typing leaves the slider where it is.
  row->videoKbps = 0;
  OnDialog(0, [&](SDlgVideoCompressSetting& d) {
    const int before = SliderValue(d);
    Type(d, L"700");
    Leave(d);
    // Without a source rate there is nothing to turn 700 into a percentage, yet the typed rate
    // still holds.
    EXPECT_EQ(SliderValue(d), before);
    EXPECT_EQ(d.BitRate(), 700000);
    Press(d, L"btnCancel");
  });
  // Cancel writes nothing back, so the rate set by the first dialog stays.
  EXPECT_EQ(row->targetVideoBitRate, 921000);
  Snapshot("video_page_after_dialog");
}

// Successes with no failures bring the SDlgTipH box. Any failure brings the error-result dialog,
// with counts when something also succeeded and a general line when everything failed. Only
// cancellations show nothing, so shown stays empty.
TEST_F(VideoPageTest, SummariesFollowTheTable) {
  const struct {
    int succeeded, failed, cancelled;
    std::string shown;
  } cases[] = {
      {2, 0, 1, "tip 16"},
      {2, 1, 1, "errors: Export Done! 2 successful, 1 failed, 1 canceled, failure reason:"},
      {0, 2, 0, "errors: Failed to export the file. Possible reason follows:"},
      {0, 0, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    std::string shown;
    CBatchResult& result = page_->BatchResult();
    for (int i = 0; i < c.succeeded; ++i) result.AddSuccess(L"/s" + std::to_wstring(i));
    for (int i = 0; i < c.failed; ++i) result.AddFailed(L"/f" + std::to_wstring(i), L"输出路径错误");
    for (int i = 0; i < c.cancelled; ++i) result.AddCancelled(L"/c" + std::to_wstring(i));
    if (!c.shown.empty()) {
      // The callback fills shown by reference and closes whichever box came up. It is queued only
      // when a box is expected.
      dialogs_.Queue([&](SDlgBase& dlg) {
        if (dynamic_cast<SDlgTipH*>(&dlg)) shown = "tip 16";
        if (dynamic_cast<SDlgErrorResult*>(&dlg))
          shown = "errors: " + apptest::U8(dlg.FindChildByName(L"text_message")->GetWindowText());
        dlg.EndModal(IDCLOSE);
      });
    }
    page_->ShowBatchResult();
    EXPECT_EQ(shown, c.shown);
    // Showing the summary clears the counts, so each case starts again from zero.
    EXPECT_EQ(result.succeeded + result.failed + result.cancelled, 0);
  }
}

TEST_F(VideoPageTest, ABatchCompressesEveryRowRecordsItAndSelectsTheFirstOutput) {
  // The recorder keeps the shell requests the page makes, so the show-the-output request can be
  // checked.
  ShellOpenRecorder opened;
  const fs::path high = MakeVideo(dir_, "high.mp4", 4000, "640x360");
  const fs::path avi = MakeVideo(dir_, "old.avi", 4000, "320x240");
  const std::string highBytes = qxtest::ReadFile(high);
  Import({Wide(high), Wide(avi)});
  ASSERT_EQ(Rows().size(), 2u);
  Click(L"rdoMP4");
  // Confirming the success tip with IDOK asks the page to show the first row's output.
  dialogs_.End<SDlgTipH>(IDOK);  // "导出成功": show the first output
  Click(L"btn_convert");
  EXPECT_EQ(Text(L"btn_convert"), "Cancel");
  // The batch button reads Cancel while the batch runs and goes back to Compress once IsRunning
  // turns false.
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsRunning(); }));
  EXPECT_EQ(Text(L"btn_convert"), "Compress");
  // The name high.mp4 is taken by the source, so the output gets "(1)". The AVI becomes old.mp4, a
  // name that was still free, because MP4 was chosen.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "high(1).mp4"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "old.mp4"));
  EXPECT_EQ(qxtest::ReadFile(high), highBytes);
  ASSERT_EQ(opened.Requests().size(), 1u);
  EXPECT_EQ(opened.Requests()[0].kind, ShellOpenRequest::Kind::ShowItem);
  EXPECT_EQ(opened.Requests()[0].target, Wide(dir_ / "high(1).mp4"));
  const auto events = RecordedStatEvents();
  // One event is recorded per row. The second is the AVI row's: the source type is avi, the export
  // is mp4, result 1 and no cause.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].parameters, (std::map<std::wstring, std::wstring>{{L"function_module", L"Video_compression"},
                                                                         {L"export_format", L"mp4"},
                                                                         {L"material_phonology", L"avi"},
                                                                         {L"result", L"1"},
                                                                         {L"cause", L""}}));
  Snapshot("video_page_after_batch");
}
