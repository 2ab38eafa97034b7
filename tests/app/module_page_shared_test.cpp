// The pieces the module pages share: row moves by drag, the list adapter's count, column names,
// empty look and header text, the drop prompt's highlight, the busy guard and timer 38.
#include <string>

#include "app/module_list_adapter.h"
#include "app/module_page_shared.h"
#include "app_fixture.h"
#include "modal_driver.h"
#include "core/global_setting.h"
#include "data_folder.h"
#include "tests/support/temp_dir.h"
#include "ui/controls/combobox_ex.h"
#include "ui/dlg_tip_china.h"

using namespace SOUI;
using uitest::ModalDriver;

namespace {

// Turns a row vector into a string so that a whole row order compares in one expectation; for
// example {'A','C','D','B'} becomes "ACDB".
std::string Join(const std::vector<char>& rows) { return std::string(rows.begin(), rows.end()); }

// A module adapter fills its row panels itself.
class TestAdapter : public CModuleListAdapter<int> {
 public:
  // Left empty because this test checks only the count, the column names, the header text and the
  // empty look, so no row is ever drawn.
  void getView(int, SItemPanel*, pugi::xml_node) override {}
};

}  // namespace

TEST(RowMoves, PutTheSelectedRowsAtTheDropLine) {
  struct Case {
    const char* what;
    SelectionList selection;
    int target;
    std::string rows;
    SelectionList after;
  };
  const Case cases[] = {
      {"B to the end", {1}, 4, "ACDB", {3}},
      {"B onto its own upper half", {1}, 1, "ABCD", {1}},
      {"B just below itself", {1}, 2, "ABCD", {1}},
      {"B below C", {1}, 3, "ACBD", {2}},
      {"B and D to the top", {1, 3}, 0, "BDAC", {0, 1}},
      {"D then B to the top", {3, 1}, 0, "BDAC", {0, 1}},
      {"A and C between C and D", {0, 2}, 3, "BACD", {1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<char> rows = {'A', 'B', 'C', 'D'};
    SelectionList selection = c.selection;
    MoveSelectedRows(rows, c.target, selection);
    EXPECT_EQ(Join(rows), c.rows) << c.what;
    EXPECT_EQ(selection, c.after) << c.what;
  }
  // An empty row list with a stale selection {0} must stay empty.
  std::vector<char> none;
  SelectionList selection = {0};
  MoveSelectedRows(none, 0, selection);
  EXPECT_TRUE(none.empty());
}

// Column names are one-based: index 0 gives col1 and index 4 gives col5. The header reads "   File
// Name" with no count while the row list is empty. Once rows are set, the test calls
// UpdateHeaderText again, and the three rows show as "（3）" after the name.
TEST_F(AppTest, ListAdapterCountsNamesColumnsAndShowsTheEmptyLookAndHeader) {
  SHostWnd host(L"LAYOUT:XML_TIP");
  ASSERT_TRUE(host.Create(nullptr));
  SWindow* root = host.GetRoot();
  auto* header = sobj_cast<SCtrlHeaderCtrl>(root->CreateChildrenFromXml(
      L"<ctrlheader matchParent=\"1\"><items><item width=\"200\" weight=\"1\">x</item><item width=\"80\">y</item></items></ctrlheader>"));
  ASSERT_NE(header, nullptr);
  SWindow* clear = root->CreateChildrenFromXml(L"<button name=\"btnEmpty\"/>");
  SWindow* list = root->CreateChildrenFromXml(L"<window name=\"divFileList\"/>");
  // The prompt starts hidden, so its visibility at the end shows that UpdateEmptyState turned it
  // on.
  SWindow* prompt = root->CreateChildrenFromXml(L"<button name=\"btnDropfile\" visible=\"0\"/>");
  SWindow* panel = root->CreateChildrenFromXml(L"<window name=\"winPDFRight\"/>");

  int a = 1, b = 2, c = 3;
  SAutoRefPtr<TestAdapter> adapter;
  adapter.Attach(new TestAdapter());
  EXPECT_EQ(adapter->getCount(), 0);
  EXPECT_EQ(adapter->GetColumnName(0), L"col1");
  EXPECT_EQ(adapter->GetColumnName(4), L"col5");
  adapter->header = header;
  adapter->UpdateHeaderText();
  EXPECT_EQ(apptest::U8(header->GetItemText(0)), "   File Name");
  // The rows point at the locals a, b and c, which outlive every use of the adapter in this test.
  adapter->rows = {&a, &b, &c};
  EXPECT_EQ(adapter->getCount(), 3);
  adapter->UpdateHeaderText();
  EXPECT_EQ(apptest::U8(header->GetItemText(0)), "   File Name（3）");

  // The four controls are given to the adapter before UpdateEmptyState. The test then expects the
  // empty look: the clear button and list hidden, the drop prompt shown and the settings panel
  // disabled.
  adapter->clearButton = clear;
  adapter->listContainer = list;
  adapter->dropPrompt = prompt;
  adapter->settingsPanel = panel;
  adapter->UpdateEmptyState();
  EXPECT_FALSE(clear->IsVisible());
  EXPECT_FALSE(list->IsVisible());
  EXPECT_TRUE(prompt->IsVisible());
  EXPECT_TRUE(panel->IsDisabled());
  host.DestroyWindow();
}

// SetDropPromptHover is given only the root, so it must find the prompt below it. It sets and
// clears the hover state. Once the prompt is hidden, a request to set hover leaves the state
// clear.
TEST_F(AppTest, DropPromptLightsUpOnlyWhileVisible) {
  SHostWnd host(L"LAYOUT:XML_TIP");
  ASSERT_TRUE(host.Create(nullptr));
  SWindow* prompt = host.GetRoot()->CreateChildrenFromXml(L"<button name=\"btnDropfile\"/>");
  SetDropPromptHover(host.GetRoot(), true);
  EXPECT_TRUE(prompt->GetState() & WndState_Hover);
  SetDropPromptHover(host.GetRoot(), false);
  EXPECT_FALSE(prompt->GetState() & WndState_Hover);
  prompt->SetVisible(FALSE);
  SetDropPromptHover(host.GetRoot(), true);
  EXPECT_FALSE(prompt->GetState() & WndState_Hover);
  host.DestroyWindow();
}

// CheckIdle passes when nothing runs, or when a run is going and allow is set. It refuses when a
// run is going without allow, and it refuses any cancelling state even with allow. Each refusal
// shows a two-line tip box with a single confirm button.
TEST_F(AppTest, BusyGuardLetsFilesInWhileRunningButNotWhileCancelling) {
  struct Case {
    const char* what;
    bool cancelling;
    int running;
    bool allow;
    bool expected;
  };
  const Case cases[] = {
      {"idle", false, 0, false, true},
      {"adding while running", false, 1, true, true},
      {"leaving while running", false, 1, false, false},
      {"adding while cancelling", true, 0, true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    std::string ok;
    ModalDriver driver;
    // A script is queued only for the refusal cases. It records the box's lines and button text,
    // then ends the box with IDOK so that CheckIdle can return.
    if (!c.expected) {
      driver.Queue([&](SDlgBase& d) {
        for (const auto& l : dynamic_cast<SDlgTipChina&>(d).GetLines()) lines.push_back(apptest::U8(l));
        ok = apptest::U8(d.FindChildByName(L"btn_ok")->GetWindowText(TRUE));
        d.EndModal(IDOK);
      });
    }
    EXPECT_EQ(CheckIdle(c.cancelling, c.running, c.allow), c.expected) << c.what;
    if (c.expected) {
      // In the allowed cases no dialog may be left on the modal stack.
      EXPECT_TRUE(CModalDlgStack::Instance()->GetOpenDialogs().empty()) << c.what;
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{"正在执行转换操作中！", "请在转换完成后再执行此操作。"})) << c.what;
      EXPECT_EQ(ok, "确认") << c.what;
    }
  }
}

TEST(PageTimer, ActivationStartsTimer38OnTheMainWindow) {
  const HWND main = uitest::MakePlainWindow(false);
  // KillTimer succeeds only for a timer that exists, so its true result proves ActivatePageTimer
  // set kPageProgressTimerId on this window.
  EXPECT_TRUE(ActivatePageTimer(main));
  EXPECT_TRUE(KillTimer(main, kPageProgressTimerId));
  DestroyWindow(main);
}

// ---- The output-folder box and the pickers

namespace {

// Builds a combo box with three entries and an open-folder button under one host. Each test
// changes the global doneCreatDir setting, so SetUp saves it and TearDown restores it for the
// tests that follow.
class OutputFolderBox : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(host_.Create(nullptr));
    part_ = host_.GetRoot();
    box_ = sobj_cast<SComboBoxEx>(part_->CreateChildrenFromXml(
        L"<comboboxEx name=\"cbx_outdir\" pos=\"0,0\" size=\"500,30\" curSel=\"0\"><liststyle itemHeight=\"28\"/>"
        L"<items><item text=\"软件路径\"/><item text=\"与源文件目录相同\"/><item text=\"自定义目录\"/></items></comboboxEx>"));
    ASSERT_NE(box_, nullptr);
    open_ = part_->CreateChildrenFromXml(L"<imgbtn name=\"btn_opendir\"/>");
    // Rendering lays the box out at its declared size, which is what entry text is measured
    // against when it is shortened.
    host_.Render();
    savedDir_ = GlobalSetting::Instance().doneCreatDir;
  }
  void TearDown() override {
    GlobalSetting::Instance().doneCreatDir = savedDir_;
    host_.DestroyWindow();
    AppTest::TearDown();
  }
  std::string Entry(int i) const { return apptest::U8(box_->GetItemText(i, TRUE)); }
  std::string Tip() const { return apptest::U8(box_->GetToolTipText()); }

  SHostWnd host_{L"LAYOUT:XML_TIP"};
  SWindow* part_ = nullptr;
  SComboBoxEx* box_ = nullptr;
  SWindow* open_ = nullptr;
  bool savedDir_ = false;
};

}  // namespace

// With doneCreatDir set, entry 0 becomes the folder plus the product subfolder, joined with
// exactly one separator because the folder already ends in '/'. With selection 0, the tooltip
// holds that full path, the open button is enabled and outputType becomes 1. With the setting off
// and selection 1, entry 0 is the bare folder, the tooltip is empty, the button is disabled and
// outputType is 0.
TEST_F(OutputFolderBox, EntryZeroShowsTheFolderAndTheChoiceSetsTheOutputType) {
  GlobalSetting::Instance().doneCreatDir = true;
  int outputType = -1;
  FillOutputDirCombo(part_, L"/home/u/out/", outputType);
  EXPECT_EQ(Entry(0), "/home/u/out/Tamblevort PDF File Compressor/") << "one separator between them";
  EXPECT_EQ(box_->GetCurrentIndex(), 0);
  EXPECT_EQ(Tip(), "/home/u/out/Tamblevort PDF File Compressor/");
  EXPECT_FALSE(open_->IsDisabled());
  EXPECT_EQ(outputType, 1);

  GlobalSetting::Instance().doneCreatDir = false;
  box_->SelectIndex(1);
  FillOutputDirCombo(part_, L"/home/u/out/", outputType);
  EXPECT_EQ(Entry(0), "/home/u/out/");
  EXPECT_EQ(box_->GetCurrentIndex(), 1);
  EXPECT_EQ(Tip(), "");
  EXPECT_TRUE(open_->IsDisabled());
  EXPECT_EQ(outputType, 0);
  // Refilling rewrites entry 0 in place, so the entry count stays at 3.
  EXPECT_EQ(box_->GetItemCount(), 3);

  // A folder wider than the box is shortened in the middle; the tip keeps it whole.
  const std::wstring deep = L"/home/u/" + std::wstring(200, L'x') + L"/end";
  // The folder holds 200 'x' characters, far wider than the box, so only entry 0 is shortened and
  // the tooltip keeps the full text.
  box_->SelectIndex(0);
  FillOutputDirCombo(part_, deep, outputType);
  EXPECT_NE(Entry(0).find("..."), std::string::npos) << Entry(0);
  EXPECT_EQ(Tip(), apptest::U8(deep));
}

// Picking the third entry and then cancelling the picker puts the box back on the index held in
// outputChoice (1) and leaves outputDir and outputType alone. The picker opens at the current
// outputDir and does not allow several picks. After a real pick, outputDir gains a trailing '/',
// outputType becomes 1, and outputChoice and the box both move to 0.
TEST_F(OutputFolderBox, ChoosingAFolderOrCancellingThePicker) {
  qxtest::TempDir chosen{"qxpick"};
  std::wstring outputDir = L"/srv/old/";
  int outputType = 0, outputChoice = 1;
  {
    // Each scripted picker lives only inside its block, so its answer applies to the one call made
    // there.
    CScriptedFileDialog picker;
    picker.AnswerCancel();
    box_->SelectIndex(2);  // "自定义目录" was chosen, then the picker is cancelled
    OnSelectOutputDir(part_, host_.m_hWnd, outputDir, outputType, outputChoice);
    ASSERT_EQ(picker.Requests().size(), 1u);
    EXPECT_EQ(picker.Requests()[0].options & 4200u, 4200u);
    EXPECT_FALSE(picker.Requests()[0].options & FOS_ALLOWMULTISELECT);
    EXPECT_EQ(picker.Requests()[0].folder, L"/srv/old/");
  }
  EXPECT_EQ(box_->GetCurrentIndex(), 1) << "the choice before";
  EXPECT_EQ(outputDir, L"/srv/old/");
  EXPECT_EQ(outputType, 0);

  {
    CScriptedFileDialog picker;
    picker.AnswerPaths({apptest::Wide(chosen.path().string())});
    OnSelectOutputDir(part_, host_.m_hWnd, outputDir, outputType, outputChoice);
  }
  EXPECT_EQ(outputDir, apptest::Wide(chosen.path().string()) + L"/");
  EXPECT_EQ(outputType, 1);
  EXPECT_EQ(outputChoice, 0);
  EXPECT_EQ(box_->GetCurrentIndex(), 0);
}

TEST_F(AppTest, PickersOfferTheirTypesAndAppendTheChoice) {
  const HWND owner = uitest::MakePlainWindow();
  std::vector<std::wstring> out = {L"/kept"};
  {
    CScriptedFileDialog picker;
    picker.AnswerPaths({L"/a.pdf", L"/b.pdf"});
    // With no filter (null and 0), PickFiles offers a single all-files type. The picked paths are
    // appended after what out already held, and the owner window is passed through to the dialog.
    EXPECT_EQ(PickFiles(out, owner, nullptr, 0), S_OK);
    ASSERT_EQ(picker.Requests().size(), 1u);
    const FileDialogRequest& r = picker.Requests()[0];
    EXPECT_EQ(r.options & 4680u, 4680u);
    EXPECT_FALSE(r.options & FOS_PICKFOLDERS);
    EXPECT_EQ(r.fileTypes, (std::vector<std::pair<std::wstring, std::wstring>>{{L"All File Suport(*.*)", L"*.*"}}));
    EXPECT_EQ(r.owner, owner);
  }
  EXPECT_EQ(out, (std::vector<std::wstring>{L"/kept", L"/a.pdf", L"/b.pdf"}));
  {
    CScriptedFileDialog picker;
    const COMDLG_FILTERSPEC pdf = {L"PDF File (*.pdf)", L"*.pdf"};
    picker.AnswerCancel();
    // A given filter spec is offered exactly as passed. A cancel returns
    // HRESULT_FROM_WIN32(ERROR_CANCELLED) and appends nothing.
    EXPECT_EQ(PickFiles(out, owner, &pdf, 1), HRESULT_FROM_WIN32(ERROR_CANCELLED));
    EXPECT_EQ(picker.Requests()[0].fileTypes,
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"PDF File (*.pdf)", L"*.pdf"}}));
  }
  EXPECT_EQ(out.size(), 3u) << "nothing appended on a cancel";
  {
    CScriptedFileDialog picker;
    picker.AnswerPaths({L"/d1", L"/d2"});
    // PickFolders offers no file types and appends both folders, taking out from 3 to 5 entries.
    EXPECT_EQ(PickFolders(out, owner), S_OK);
    EXPECT_EQ(picker.Requests()[0].options & 4712u, 4712u);
    EXPECT_TRUE(picker.Requests()[0].fileTypes.empty());
  }
  EXPECT_EQ(out.size(), 5u);
  DestroyWindow(owner);
}
