// The image compression page in the real main window (offscreen): how rows show their items,
// how the options show the settings (and never store what they show), the output-folder box,
// the total progress, imports with their refusals and messages, drops, the records of the
// page's messages, and the list's buttons without a list or a listener.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

#include "app/import_walker.h"
#include "core/text_util.h"
#include "modules/image_compress/convert_task.h"
#include "platform/soui/controls/sitem_panel.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/soui/controls/sradio_box.h"
#include "platform/soui/controls/srich_edit.h"
#include "platform/soui/sskin.h"
#include "platform/win32/shellapi.h"
#include "tests/modules/image_compress/img_page_fixture.h"
#include "ui/dlg_tip_china.h"
#include "ui/header_ctrl_ex.h"
#include "ui/taskbar_progress.h"

using namespace imgtest;
using namespace SOUI;

namespace {

std::string U8(const SStringW& s) { return apptest::U8(s); }

// Every item gets the same size and resolution texts, so every row can be checked against "1.50KB"
// and "1920*1080".
CiImgItem MakeItem(const std::wstring& path, int state, int mode, int progress) {
  CiImgItem item;
  item.path = path;
  item.name = path.substr(path.rfind(L'/') + 1);
  item.sizeText = L"1.50KB";
  item.resolutionText = L"1920*1080";
  item.state = state;
  item.buttonMode = mode;
  item.progress->store(progress);
  return item;
}

// A null window or a window without a skin gives an empty name, which the tables below use for "no
// skin".
std::string SkinName(SWindow* w) { return w && w->GetSkin() ? U8(w->GetSkin()->GetName()) : ""; }

// A record of the page's messages that counts its deletions.
struct CountedRecord : CImgTaskResult {
  explicit CountedRecord(std::atomic<int>& deleted) : deleted_(deleted) {}
  // Each destruction bumps the shared counter, so the test can count how many records the page's
  // message handlers deleted.
  ~CountedRecord() override { ++deleted_; }
  std::atomic<int>& deleted_;
};

// The messages of one kind waiting in the main window's queue, taken out.
std::vector<MSG> TakeQueued(HWND wnd, UINT message) {
  std::vector<MSG> taken;
  MSG msg;
  while (PeekMessageW(&msg, wnd, message, message, PM_REMOVE)) taken.push_back(msg);
  return taken;
}

}  // namespace

TEST_F(ImgPageTest, RowsShowTheirItemInEveryState) {
  CiImgItemList& items = bll_->Items();
  // Items are added in order, so row i is position i. The fifth item is a default item with only a
  // path.
  items.AddOrUpdate(MakeItem(L"/photos/waiting.jpg", kImgItemWaiting, kImgButtonStart, 0));
  items.AddOrUpdate(MakeItem(L"/photos/running.jpg", kImgItemQueued, kImgButtonCancel, 37));
  CiImgItem failed = MakeItem(L"/photos/failed.jpg", kImgItemFailed, kImgButtonRerun, 100);
  failed.errorCode = 3;
  failed.errorText = L"no decoder";
  items.AddOrUpdate(failed);
  CiImgItem done = MakeItem(L"/photos/done.jpg", kImgItemDone, kImgButtonRerun, 100);
  items.AddOrUpdate(done);
  // The size is set through the list because the item was copied in; setting it on done would not
  // change the listed item.
  items.SetOutputSizeByKey(done.path, 1536);
  CiImgItem blank;  // what the list shows of an item it knows nothing of
  blank.path = L"/photos/blank";
  items.AddOrUpdate(blank);
  page_->RefreshListState();
  wnd_->Render();
  Snapshot("img_page_row_states");

  struct Expect {
    const char* text;
    COLORREF colour;
    const char* actionSkin;
    bool icon;
    const char* iconSkin;
    bool bar;
    const char* barSkin;
    bool open, remove;
    const char* tip;
    const char* cursor;
  } expects[] = {
      {"Pending", RGBA(0x17, 0x79, 0xE2, 0xFF), "list_btn_start", false, "", false, "list_progress_bar_pos1", false, true,
       "", "arrow"},
      {"37 %", RGBA(0x33, 0x33, 0x33, 0xFF), "list_btn_cancel", false, "", true, "list_progress_bar_pos1", false, false, "",
       "arrow"},
      {"Failed", RGBA(0xF7, 0x38, 0x38, 0xFF), "list_btn_rerun", true, "list_icon_fail", true, "list_progress_bar_pos2",
       false, true, "Error code: 3\r\nError info: no decoder", "hand"},
      {"100 %", RGBA(0x08, 0xAF, 0x62, 0xFF), "list_btn_rerun", true, "list_icon_success", true, "list_progress_bar_pos1",
       true, true, "", "arrow"},
  };
  SMCListViewEx* list = page_->ListView();
  ASSERT_TRUE(list);
  // Only the first four rows have an expectation. Row 4, the default item, is checked separately
  // below.
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    const Expect& e = expects[row];
    SItemPanel* panel = list->GetItemPanel(row);
    ASSERT_TRUE(panel);
    SWindow* text = panel->FindChildByName(L"item_txt_status");
    EXPECT_EQ(U8(text->GetWindowText()), e.text);
    EXPECT_EQ(text->GetTextColor(), e.colour);
    EXPECT_EQ(SkinName(panel->FindChildByName(L"btn_lvstart")), e.actionSkin);
    // The action button stays enabled in every state; only its skin changes.
    EXPECT_FALSE(panel->FindChildByName(L"btn_lvstart")->IsDisabled(TRUE));
    EXPECT_EQ(panel->FindChildByName(L"img_state")->IsVisible(FALSE), e.icon);
    if (e.icon) {
      EXPECT_EQ(SkinName(panel->FindChildByName(L"img_state")), e.iconSkin);
    }
    EXPECT_EQ(panel->FindChildByName(L"win_imgprogress")->IsVisible(FALSE), e.bar);
    auto* bar = panel->FindChildByName2<SProgress>(L"imgprogress");
    // The bar shows the progress each item was made with: 0, 37, 100 and 100.
    EXPECT_EQ(bar->GetValue(), row == 1 ? 37 : row >= 2 ? 100 : 0);
    EXPECT_EQ(bar->GetPosSkin() ? U8(bar->GetPosSkin()->GetName()) : "", e.barSkin);
    EXPECT_EQ(!panel->FindChildByName(L"btn_lvopenfiledir")->IsDisabled(TRUE), e.open);
    EXPECT_EQ(!panel->FindChildByName(L"btn_lvremove")->IsDisabled(TRUE), e.remove);
    SWindow* status = panel->FindChildByName(L"winStatus");
    EXPECT_EQ(U8(status->GetToolTipText()), e.tip);
    // Of these rows only the failed one, the one with a tooltip, gives the hand cursor.
    status->UpdateCursor(POINT{});
    EXPECT_EQ(U8(wnd_->GetCursorName()), e.cursor);
    EXPECT_EQ(U8(panel->FindChildByName(L"imgsize")->GetWindowText()), "1.50KB");
    EXPECT_EQ(U8(panel->FindChildByName(L"imgresolute")->GetWindowText()), "1920*1080");
    EXPECT_EQ(U8(panel->FindChildByName(L"imgname")->GetToolTipText()), U8(items.GetAt(row).path));
  }
  // Row 0 has an output size of 0 and shows " --". Row 3 shows its 1536 bytes as "1.5 KB".
  EXPECT_EQ(U8(list->GetItemPanel(0)->FindChildByName(L"zipsize")->GetWindowText()), " --");
  EXPECT_EQ(U8(list->GetItemPanel(3)->FindChildByName(L"zipsize")->GetWindowText()), "1.5 KB");
  EXPECT_EQ(U8(list->GetItemPanel(0)->FindChildByName(L"imgname")->GetWindowText()), "waiting.jpg");

  SItemPanel* empty = list->GetItemPanel(4);
  ASSERT_TRUE(empty);
  for (const wchar_t* name : {L"imgname", L"imgsize", L"imgresolute"}) {
    // The default item shows "None" for its name and "loading..." for size and resolution, both as
    // text and as tooltip.
    const char* shown = std::wstring(name) == L"imgname" ? "None" : "loading...";
    EXPECT_EQ(U8(empty->FindChildByName(name)->GetWindowText()), shown);
    EXPECT_EQ(U8(empty->FindChildByName(name)->GetToolTipText()), shown);
  }

  // A state the list does not know leaves the row as it was drawn last.
  {
    // AtLocked expects the list's mutex to be held. The block ends before the refresh, which reads
    // the list again.
    std::lock_guard<std::mutex> lock(items.Mutex());
    items.AtLocked(3).state = 7;
    items.AtLocked(3).progress->store(20);
  }
  page_->RefreshList(IImgPageView::kKeepSelection);
  wnd_->Render();
  SItemPanel* odd = list->GetItemPanel(3);
  // State 7 is in no branch, so the text, the icon and the open button keep the done look from the
  // last draw.
  EXPECT_EQ(U8(odd->FindChildByName(L"item_txt_status")->GetWindowText()), "100 %");
  EXPECT_TRUE(odd->FindChildByName(L"img_state")->IsVisible(FALSE));
  EXPECT_FALSE(odd->FindChildByName(L"btn_lvopenfiledir")->IsDisabled(TRUE));
  EXPECT_EQ(odd->FindChildByName2<SProgress>(L"imgprogress")->GetValue(), 20) << "the bar follows the progress";
}

TEST(CiAdapterList, TheRowButtonsWithoutAListOrAListener) {
  struct Listener : IImgListItemClickListener {
    void OnItemOpenDir(int row) override { calls.push_back("open " + std::to_string(row)); }
    bool OnItemRemove(int row) override {
      calls.push_back("remove " + std::to_string(row));
      return removes;
    }
    int OnItemAction(int row, std::wstring path, int mode) override {
      calls.push_back("action " + std::to_string(row) + " " + std::to_string(mode));
      return kImgButtonCancel;
    }
    std::vector<std::string> calls;
    bool removes = true;
  } listener;
  SAutoRefPtr<SWindow> owned;
  // Attach takes over the new window's reference without adding one, so owned releases the window
  // when the test ends.
  owned.Attach(new SWindow());
  SWindow& button = *owned;
  // The adapter reads the row from the button's user data: first 0, later 5, which is past the
  // one-item list.
  button.SetUserData(0);
  EventCmd click(&button);
  // The adapter is reference counted and is freed by the Release call at the end.
  auto* adapter = new CiAdapterList();
  EXPECT_EQ(adapter->getCount(), 0);
  // With no list set, the action and open-folder handlers answer false, while remove answers true
  // without doing anything.
  EXPECT_FALSE(adapter->OnBtnAction(&click)) << "no list";
  EXPECT_TRUE(adapter->OnBtnRemove(&click)) << "no list: handled, nothing done";
  EXPECT_FALSE(adapter->OnBtnOpenDir(&click)) << "no listener";

  CiImgItemList items;
  items.AddOrUpdate(MakeItem(L"/a.jpg", kImgItemWaiting, kImgButtonStart, 0));
  adapter->SetItemList(&items);
  EXPECT_FALSE(adapter->OnBtnAction(&click)) << "no listener";
  EXPECT_FALSE(adapter->OnBtnRemove(&click)) << "no listener";
  adapter->SetListener(&listener);
  EXPECT_TRUE(adapter->OnBtnAction(&click));
  // The mode the listener returns is written into the row's item.
  EXPECT_EQ(items.GetAt(0).buttonMode, kImgButtonCancel) << "the mode the listener gives is the row's";
  button.SetUserData(5);
  EXPECT_TRUE(adapter->OnBtnAction(&click)) << "a row beyond the list: handled, the listener not asked";
  EXPECT_TRUE(adapter->OnBtnOpenDir(&click));
  listener.removes = false;
  EXPECT_FALSE(adapter->OnBtnRemove(&click));
  // The recorded calls show the order. Row 5's action is missing because a row past the list never
  // reaches the listener, while open and remove pass row 5 through as it is.
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"action 0 1", "open 5", "remove 5"}));
  // Column names are "col" followed by the column index.
  EXPECT_EQ(U8(adapter->GetColumnName(0)), "col0");
  EXPECT_EQ(U8(adapter->GetColumnName(5)), "col5");
  adapter->Release();
}

TEST_F(ImgPageTest, TheOptionsShowTheSettingsAndStoreNothingBack) {
  EXPECT_TRUE(Find(L"btnDropfile")->IsVisible(TRUE));
  EXPECT_FALSE(Find(L"divFileList")->IsVisible(TRUE));
  EXPECT_TRUE(Find(L"winImageRight")->IsDisabled(TRUE));
  EXPECT_FALSE(Find(L"divLinkHelper")->IsVisible(TRUE));
  Snapshot("img_page_empty");
  // Enabling the controls swaps the drop button for the file list and enables the right-hand
  // options.
  page_->EnableControls(1);
  EXPECT_FALSE(Find(L"btnDropfile")->IsVisible(TRUE));
  EXPECT_TRUE(Find(L"divFileList")->IsVisible(TRUE));
  EXPECT_FALSE(Find(L"winImageRight")->IsDisabled(TRUE));
  EXPECT_FALSE(Find(L"divLinkHelper")->IsVisible(TRUE)) << "the help row stays hidden";

  struct Case {
    const char* name;
    std::function<void(CiImgParam&)> set;
    const char* size;
    int unit;
    const wchar_t* radio;  // the format radio checked
  } cases[] = {
      {"200 KB", [](CiImgParam& p) { p.filesize = 204800; }, "200", 0, L"radio_cmpsKeepFmt"},
      {"1 MB", [](CiImgParam& p) { p.filesize = 1048576; }, "1", 1, L"radio_cmpsKeepFmt"},
      {"1.5 KB rounds", [](CiImgParam& p) { p.filesize = 1536; }, "2", 0, L"radio_cmpsKeepFmt"},
      {"0", [](CiImgParam& p) { p.filesize = 0; }, "0", 0, L"radio_cmpsKeepFmt"},
      {"4095 MB", [](CiImgParam& p) { p.filesize = 4293918720u; }, "4095", 1, L"radio_cmpsKeepFmt"},
      {"png8 keeps the format", [](CiImgParam& p) { p.SetFormat(L"png8"), p.formatExt = L"png8"; }, "200", 0,
       L"radio_cmpsKeepFmt"},
      {"bmp", [](CiImgParam& p) { p.SetFormat(L"bmp"); }, "200", 0, L"radio_cmpsBMP"},
      {"jpeg", [](CiImgParam& p) { p.SetFormat(L"jpg"), p.formatExt = L"jpeg"; }, "200", 0, L"radio_cmpsJPG"},
      {"PNG in capitals", [](CiImgParam& p) { p.formatExt = L"PNG"; }, "200", 0, L"radio_cmpsKeepFmt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bll_->Settings().working = CiImgParam();
    // Each case starts from default parameters, changes one thing, and copies the result into
    // persisted. The two checks at the end then show that displaying the value wrote nothing.
    c.set(bll_->Settings().working);
    const CiImgParam shown = bll_->Settings().working;
    bll_->Settings().persisted = shown;
    page_->UpdateFormatWidgets(shown);
    // The size is shown in the largest unit it divides into. 204800 = 200 * 1024 shows "200" KB
    // (unit 0), 1048576 shows "1" MB (unit 1), 1536 rounds to "2" KB, and 4293918720 = 4095 *
    // 1048576 shows "4095" MB.
    EXPECT_EQ(Text(L"edit_cmpsSize"), c.size);
    EXPECT_EQ(Box(L"cbbx_size_unit")->GetCurrentIndex(), c.unit);
    // A jpeg extension checks the JPG radio and bmp checks its own. png8 and an upper-case "PNG"
    // fall back to the keep-format radio.
    EXPECT_TRUE(Find(c.radio)->IsChecked());
    EXPECT_EQ(bll_->Settings().working.filesize, shown.filesize) << "showing a value does not store it";
    EXPECT_EQ(bll_->Settings().persisted.filesize, shown.filesize);
  }

  const wchar_t* panels[] = {L"wnd_cmpsFast", L"wnd_cmpsRatio", L"wnd_cmpsPixel", L"wnd_cmpsSize"};
  const wchar_t* radios[] = {L"radio_cmpsValFast", L"radio_cmpsRatio", L"radio_cmpsPixel", L"radio_cmpsSize"};
  CiImgParam p;
  p.fast_quality = 2;
  p.ratio_quality = 45;
  p.ratio_size = 0.29;
  p.pixel_width = 640;
  p.pixel_height = 480;
  for (int mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    p.mode = mode;
    bll_->Settings().working = bll_->Settings().persisted = p;
    page_->UpdateFormatWidgets(p);
    for (int other = 0; other <= 3; ++other) {
      // For each mode exactly one of the four panels is visible and exactly one of the four radios
      // is checked.
      EXPECT_EQ(Find(panels[other])->IsVisible(FALSE), other == mode);
      EXPECT_EQ(Find(radios[other])->IsChecked(), other == mode);
    }
    Snapshot("img_page_mode_" + std::to_string(mode));
  }
  EXPECT_EQ(Box(L"cbx_cmpsValFast")->GetCurrentIndex(), 2);
  EXPECT_EQ(Text(L"edit_cmpsValRatio"), "45");
  // The scale ratio 0.29 is shown as the percentage "29".
  EXPECT_EQ(Text(L"edit_cmpsSizeRatio"), "29");
  EXPECT_EQ(Text(L"edit_cmpsPixelWidth"), "640");
  EXPECT_EQ(Text(L"edit_cmpsPixelHeight"), "480");
  p.ratio_size = 0.7;
  page_->UpdateFormatWidgets(p);
  EXPECT_EQ(Text(L"edit_cmpsSizeRatio"), "70");
  // Only the local p held 0.7, so the working settings keep the 0.29 stored before the loop ended.
  EXPECT_DOUBLE_EQ(bll_->Settings().working.ratio_size, 0.29) << "nothing was stored";

  // A mode the page does not know leaves the radios and the panels as they are.
  p.mode = 7;
  page_->UpdateFormatWidgets(p);
  // Mode 3 was the last one shown, so its radio and panel stay as they were.
  EXPECT_TRUE(Find(L"radio_cmpsSize")->IsChecked());
  EXPECT_TRUE(Find(L"wnd_cmpsSize")->IsVisible(FALSE));
}

// Typed numbers are held within their limits: the edit shows the value kept with the caret at
// its end, the up arrow is off at the top and the down arrow at 0.
TEST_F(ImgPageTest, TypedNumbersAreHeldWithinTheirLimits) {
  // The controls are enabled first so that the edits accept the click below.
  page_->EnableControls(1);
  struct Case {
    const char* name;
    int mode;
    const wchar_t* edit;
    const wchar_t* up;
    const wchar_t* down;
    std::wstring typed;
    std::string shown;
    bool upOn, downOn;
  } cases[] = {
      {"quality over 100", 1, L"edit_cmpsValRatio", L"btn_ValRatio_up", L"btn_ValRatio_down", L"150", "100", false,
       true},
      {"quality 0", 1, L"edit_cmpsValRatio", L"btn_ValRatio_up", L"btn_ValRatio_down", L"0", "1", true, false},
      {"scale within its range", 1, L"edit_cmpsSizeRatio", L"btn_SizeRatio_up", L"btn_SizeRatio_down", L"70", "70",
       true, true},
      {"width over the limit", 2, L"edit_cmpsPixelWidth", L"btn_PixelWidth_up", L"btn_PixelWidth_down", L"60000",
       "49999", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bll_->Settings().working.mode = c.mode;
    // The mode decides which panel is visible, so the edit clicked next is on screen.
    page_->UpdateFormatWidgets(bll_->Settings().working);
    wnd_->Render();
    Click(c.edit);
    auto* edit = Find<SOUI::SRichEdit>(c.edit);
    ASSERT_NE(edit, nullptr);
    // Selecting everything makes the typed characters replace the whole content.
    edit->SelectAll();
    // The characters go to the main window, and the edit focused by the click receives them.
    for (wchar_t ch : c.typed) wnd_->SendMessage(WM_CHAR, ch, 0);
    apptest::Pump();
    // Quality is held within 1 to 100, so 150 shows "100" and 0 shows "1". The width is capped at
    // 49999.
    EXPECT_EQ(Text(c.edit), c.shown);
    int start = -2, end = -2;
    edit->GetSel(&start, &end);
    EXPECT_EQ(start, static_cast<int>(c.shown.size()));
    EXPECT_EQ(end, static_cast<int>(c.shown.size()));
    EXPECT_EQ(!Find(c.up)->IsDisabled(), c.upOn);
    EXPECT_EQ(!Find(c.down)->IsDisabled(), c.downOn);
  }
  // The typed values are stored as the edits hold them: 70 becomes a ratio of 0.7, and the width
  // becomes 49999.
  EXPECT_DOUBLE_EQ(bll_->Settings().working.ratio_size, 0.7);
  EXPECT_EQ(bll_->Settings().working.pixel_width, 49999);
}

TEST_F(ImgPageTest, TheOutputFolderBox) {
  SComboBoxEx* box = Box(L"cbx_outdir");
  ASSERT_EQ(box->GetItemCount(), 3);
  SWindow* open = Find(L"btn_opendir");
  CiImgParam& working = bll_->Settings().working;
  struct Case {
    const char* name;
    bool subFolder;
    std::wstring dir;
    int index;
    std::string entry0;
    bool openEnabled;
    int outputType;
  } cases[] = {
      {"into a sub-folder", true, L"/srv/out/", 0, "/srv/out/Tamblevort PDF File Compressor/", true, 1},
      {"plain, a separator added", false, L"/srv/out", 0, "/srv/out/", true, 1},
      {"beside the sources", false, L"/srv/out/", 1, "/srv/out/", false, 0},
      {"custom until the picker answers", false, L"/srv/out/", 2, "/srv/out/", true, 1},
      {"no folder: the placeholder", false, L"", 0, "Program Folder", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlobalSetting::Instance().doneCreatDir = c.subFolder;
    working.dir = c.dir;
    // The output type is reset to -1 before each case, so each check sees what SetOutputDir itself
    // wrote.
    working.outputType = -1;
    page_->SetOutputDir(c.index);
    EXPECT_EQ(box->GetCurrentIndex(), c.index);
    EXPECT_EQ(page_->GetOutputDirChoice(), c.index);
    // In the first case the product sub-folder is appended to the folder. A folder without a
    // separator gets one. An empty folder shows the "Program Folder" placeholder with the open
    // button disabled.
    EXPECT_EQ(U8(box->GetItemText(0)), c.entry0);
    EXPECT_EQ(!open->IsDisabled(TRUE), c.openEnabled);
    // Choice 1, beside the sources, sets output type 0 and disables open. Choice 2, custom, keeps
    // the folder and type 1 until the picker answers.
    EXPECT_EQ(working.outputType, c.outputType);
  }

  // The open button makes the product sub-folder and opens it.
  GlobalSetting::Instance().doneCreatDir = true;
  working.dir = W(dir_ / "out") + L"/";
  page_->SetOutputDir(0);
  // The recorder captures shell open requests instead of letting them open anything.
  ShellOpenRecorder opened;
  Click(L"btn_opendir");
  // The global flag is restored before the assertions, so a failing ASSERT cannot leave it set for
  // later tests.
  GlobalSetting::Instance().doneCreatDir = false;
  const fs::path made = dir_ / "out" / "Tamblevort PDF File Compressor";
  EXPECT_TRUE(fs::is_directory(made));
  ASSERT_EQ(opened.Requests().size(), 1u);
  EXPECT_EQ(opened.Requests()[0].kind, ShellOpenRequest::Kind::OpenPath);
  // Appending an empty path to made adds the trailing separator that the requested target carries.
  EXPECT_EQ(fs::path(WideToUtf8(opened.Requests()[0].target)), made / "");
}

TEST_F(ImgPageTest, TheTotalProgressOfTheItems) {
  CiImgItemList& items = bll_->Items();
  const HWND target = CTaskbarProgress::Instance()->target;
  // The lambda replaces every item and then refreshes once, so each check sees only the given
  // list.
  auto reset = [&](std::vector<CiImgItem> list) {
    items.RemoveAll();
    for (auto& item : list) items.AddOrUpdate(std::move(item));
    page_->RefreshProgress();
  };
  reset({MakeItem(L"/a.jpg", kImgItemDone, kImgButtonRerun, 100), MakeItem(L"/b.jpg", kImgItemFailed, kImgButtonRerun, 12),
         MakeItem(L"/c.jpg", kImgItemQueued, kImgButtonCancel, 40), MakeItem(L"/d.jpg", kImgItemWaiting, kImgButtonStart, 0)});
  // Waiting items are left out. Finished items count as 100 whatever their progress, so the total
  // is (100 + 100 + 40) / 3 = 80, and 2 of the 3 started items are finished.
  EXPECT_EQ(Text(L"txtTotalStatus"), "80% 2/3");
  EXPECT_EQ(Find<SProgress>(L"proTotalProgress")->GetValue(), 80);
  TaskbarProgressRecord bar = GetTaskbarProgress(target);
  EXPECT_EQ(bar.state, TBPF_NORMAL);
  EXPECT_EQ(bar.completed, 80u);
  EXPECT_EQ(bar.total, 100u);

  reset({MakeItem(L"/a.jpg", kImgItemWaiting, kImgButtonStart, 0), MakeItem(L"/b.jpg", kImgItemWaiting, kImgButtonStart, 0)});
  // A list holding only waiting items shows "No task yet" and clears the taskbar bar.
  EXPECT_EQ(Text(L"txtTotalStatus"), "No task yet");
  EXPECT_EQ(Find<SProgress>(L"proTotalProgress")->GetValue(), 0);
  EXPECT_EQ(GetTaskbarProgress(target).state, TBPF_NOPROGRESS);

  reset({MakeItem(L"/a.jpg", kImgItemDone, kImgButtonRerun, 100), MakeItem(L"/b.jpg", kImgItemDone, kImgButtonRerun, 100)});
  EXPECT_EQ(Text(L"txtTotalStatus"), "100% 2/2");
  // When every item is finished, the text reads 100% but the taskbar bar is cleared rather than
  // left full.
  EXPECT_EQ(GetTaskbarProgress(target).state, TBPF_NOPROGRESS);

  // The timer (99, every 800 ms on the main window) refreshes it.
  items.AddOrUpdate(MakeItem(L"/c.jpg", kImgItemQueued, kImgButtonCancel, 10));
  // Sending the timer message directly runs the same refresh without waiting: (100 + 100 + 10) / 3
  // = 70 with 2 of 3 finished.
  wnd_->SendMessage(WM_TIMER, kImgProgressTimerId);
  EXPECT_EQ(Text(L"txtTotalStatus"), "70% 2/3");
}

TEST_F(ImgPageTest, AnImportListsWhatCanBeReadAndNamesWhyTheRestWasNot) {
  const fs::path photo = qxtest::MakePhoto(dir_ / "photo.jpg", 1920, 1080, 1);
  const fs::path alpha = qxtest::MakeAlphaPng(dir_ / "photo.PNG");
  const fs::path odd = qxtest::MakePhoto(dir_ / "假期 照片 1.bmp", 64, 48, 2, "BMP");
  const fs::path notes = dir_.Write("notes.txt", "not an image");
  const fs::path corrupt = dir_.Write("corrupt.jpg", "\xFF\xD8\xFF garbage");
  const fs::path noExtension = dir_.Write("README", "x");
  const fs::path pipe = dir_ / "x.jpg";
  // A named pipe with a .jpg name is not a regular image file, and it is expected under the same
  // reason as the corrupt JPEG.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  std::vector<std::string> failures;
  // The photo is given twice, so the second copy is refused as a duplicate.
  Import({W(photo), W(notes), W(alpha), W(corrupt), W(photo), W(noExtension), W(pipe), W(odd)}, &failures);
  // Only the photo, the PNG and the BMP are listed, in that order.
  ASSERT_EQ(bll_->Items().GetCount(), 3u);
  EXPECT_EQ(ItemAt(0).resolutionText, L"1920*1080");
  EXPECT_EQ(ItemAt(0).state, kImgItemWaiting);
  EXPECT_EQ(ItemAt(2).name, L"假期 照片 1.bmp");
  std::vector<std::string> expected{"reason " + U8(L"不支持该文件格式"), notes.string(), noExtension.string(),
                                    "reason " + U8(L"已存在重复文件"), photo.string(),
                                    "reason " + U8(L"解析失败"), corrupt.string(), pipe.string()};
  // Files are numbered under their reason.
  for (auto& line : failures)
    if (line.rfind("reason ", 0) != 0) line = line.substr(line.find(". ") + 2);
  // Sorting both lists compares which reasons and files were named, whatever order the dialog
  // used.
  std::sort(failures.begin(), failures.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(failures, expected);
  EXPECT_FALSE(Find(L"btnDropfile")->IsVisible(TRUE));
  EXPECT_TRUE(Find(L"divFileList")->IsVisible(TRUE));
  // The header shows the item count in full-width parentheses after the column name.
  EXPECT_EQ(U8(Find<SCtrlHeaderCtrl>(L"lv_header")->GetItemText(0)), "   File Name（3）");
  Snapshot("img_page_rows");

  // The last row removed (asked first) brings the empty look back and the header without count.
  for (int i = 0; i < 3; ++i) {
    // Each removal asks for confirmation first. The queued answer ends that dialog with OK as soon
    // as OnItemRemove opens it.
    dialogs_.End<SDlgTipChina>(IDOK);
    // Row 0 is removed each time because the rows behind it move up.
    EXPECT_TRUE(page_->OnItemRemove(0));
  }
  EXPECT_EQ(bll_->Items().GetCount(), 0u);
  EXPECT_EQ(U8(Find<SCtrlHeaderCtrl>(L"lv_header")->GetItemText(0)), "   File Name");
  EXPECT_TRUE(Find(L"btnDropfile")->IsVisible(TRUE));
  EXPECT_TRUE(Find(L"winImageRight")->IsDisabled(TRUE));
}

// At the window's default size the name column leaves room for most of a long name, in either
// language.
using ImgPageLanguageTest = apptest::InLanguage<ImgPageTest>;

TEST_P(ImgPageLanguageTest, ALongNameShowsMostOfItsCharacters) {
  Import({W(qxtest::MakePhoto(dir_ / "Holiday_photos_Lisbon_0042.jpg", 64, 48, 1))});
  ASSERT_EQ(bll_->Items().GetCount(), 1u);
  page_->RefreshListState();  // the name is shortened once its panel is laid out
  wnd_->Render();
  ExpectMostOfTheNameShown(page_->ListView()->GetItemPanel(0), "img_page", L"imgname");
}

// testing::Bool gives two runs, one for each language, named by apptest::LanguageName.
INSTANTIATE_TEST_SUITE_P(Languages, ImgPageLanguageTest, testing::Bool(), apptest::LanguageName);

TEST_F(ImgPageTest, ImportMessagesAndDroppedFolders) {
  const HWND main = wnd_->m_hWnd;
  const fs::path photo = qxtest::MakePhoto(dir_ / "in" / "photo.jpg", 64, 48, 1);
  const fs::path deep = qxtest::MakePhoto(dir_ / "in" / "sub" / "deep.png", 64, 48, 2, "PNG");
  const fs::path notes = dir_.Write("in/sub/notes.txt", "x");

  // An import into a list that stays empty ends with 1335 and lParam -1.
  page_->LoadFiles({W(notes)});
  // The messages are posted, not sent, so they are still waiting in the main window's queue for
  // TakeQueued.
  std::vector<MSG> finished = TakeQueued(main, UM_IMPORT_FINISHED);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].lParam, -1);
  // Nothing was listed, so no per-file message was posted.
  EXPECT_TRUE(TakeQueued(main, UM_FILE_IMPORTED).empty());
  // One listed file: 1336 for it, then 1335 naming this module.
  page_->LoadFiles({W(photo)});
  EXPECT_EQ(TakeQueued(main, UM_FILE_IMPORTED).size(), 1u);
  finished = TakeQueued(main, UM_IMPORT_FINISHED);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].lParam, kModuleImageCompress);

  // A dropped folder (with a file beside it) is one import holding every file below it.
  // A drop without a file list says so and imports nothing.
  std::string box;
  // The dialog queued here answers the message box that the drop without a file list opens, and
  // keeps its first line.
  dialogs_.Queue(
      [&](SDlgBase& dlg) {
        box = U8(dynamic_cast<SDlgTipChina&>(dlg).GetLines().at(0));
        dlg.EndModal(IDOK);
      },
      [](SDlgBase& dlg) { return dynamic_cast<SDlgTipChina*>(&dlg) != nullptr; });
  page_->OnDropFiles(static_cast<HDROP>(nullptr));
  EXPECT_EQ(box, U8(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"));
  // Waiting for the walker to go idle first means an empty queue proves no import was posted,
  // rather than one still pending.
  CImportWalker::Instance().WaitIdle();
  EXPECT_TRUE(TakeQueued(main, UM_IMPORT_FILES).empty());
  const std::vector<std::wstring> dropped{W(dir_ / "in"), W(photo)};
  page_->OnDropPaths(&dropped);
  CImportWalker::Instance().WaitIdle();
  std::vector<MSG> imports = TakeQueued(main, UM_IMPORT_FILES);
  ASSERT_EQ(imports.size(), 1u);
  // wParam carries a heap vector meant for whoever handles the message. The test took the message
  // instead of the page, so the unique_ptr frees the vector.
  std::unique_ptr<std::vector<std::wstring>> files(reinterpret_cast<std::vector<std::wstring>*>(imports[0].wParam));
  EXPECT_EQ(imports[0].lParam, kModuleImageCompress);
  std::vector<std::wstring> sorted = *files;
  std::sort(sorted.begin(), sorted.end());
  // The photo appears twice, once from the folder walk and once as the file beside the folder, and
  // the text file is included, since the folder walk does not filter by type.
  EXPECT_EQ(sorted, (std::vector<std::wstring>{W(photo), W(photo), W(deep), W(notes)}));
}

TEST_F(ImgPageTest, TheRecordsOfTheTaskMessagesAreAlwaysFreed) {
  std::atomic<int> deleted{0};
  auto record = [&](const std::wstring& path) {
    auto* r = new CountedRecord(deleted);
    r->inputPath = path;
    return r;
  };
  const fs::path photo = qxtest::MakePhoto(dir_ / "photo.jpg", 64, 48, 1);
  Add({photo});
  // A task started: its row shows as converting.
  wnd_->SendMessage(UM_IMG_TASK_STARTED, reinterpret_cast<WPARAM>(record(W(photo))));
  EXPECT_EQ(ItemAt(0).state, kImgItemQueued);
  // A prompt with code 0 about a file the list does not hold: nothing is asked.
  CImgTaskResult* prompt = record(L"/elsewhere.jpg");
  prompt->state = 0;
  // This message carries its record in lParam, while the started and result messages carry theirs
  // in wParam.
  wnd_->SendMessage(UM_IMG_TASK_MESSAGE, 0, reinterpret_cast<LPARAM>(prompt));
  // A result for a file the list does not hold.
  CImgTaskResult* result = record(L"/elsewhere.jpg");
  result->cancelled = 1;
  wnd_->SendMessage(WM_IMG_TASK_RESULT, reinterpret_cast<WPARAM>(result));
  // A started task without its record, and a prompt without one.
  wnd_->SendMessage(UM_IMG_TASK_STARTED, 0);
  wnd_->SendMessage(UM_IMG_TASK_MESSAGE, 0, 0);
  wnd_->SendMessage(WM_IMG_TASK_RESULT, 0);
  // Three records were made and all three were deleted. The three messages with a zero record
  // freed nothing.
  EXPECT_EQ(deleted.load(), 3);
  // The result named a different file, so the listed row keeps the queued state it got when its
  // task started.
  EXPECT_EQ(ItemAt(0).state, kImgItemQueued) << "the result was not this row's";
}

class ImgPageNeverShownTest : public ImgPageTest {
 protected:
  // Returning false keeps the page from being shown, so it stays uninitialised.
  bool ShowPage() override { return false; }
};

TEST_F(ImgPageNeverShownTest, AnImportBeforeThePageWasShownPostsNoRowMessages) {
  const fs::path a = qxtest::MakePhoto(dir_ / "a.jpg", 64, 48, 1), b = qxtest::MakePhoto(dir_ / "b.jpg", 64, 48, 2);
  EXPECT_FALSE(page_->IsInitialised());
  page_->LoadFiles({W(a), W(b)});
  // An import into a page that has not been shown posts no per-file messages. It still posts the
  // finished message naming the module and lists both files.
  EXPECT_TRUE(TakeQueued(wnd_->m_hWnd, UM_FILE_IMPORTED).empty());
  const std::vector<MSG> finished = TakeQueued(wnd_->m_hWnd, UM_IMPORT_FINISHED);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].lParam, kModuleImageCompress);
  EXPECT_EQ(bll_->Items().GetCount(), 2u);
}
