// The pieces the module pages share: row moves by drag, the list adapter's count, column names,
// empty look and header text, the drop prompt's highlight, the busy guard and timer 38.
#include <string>

#include "app/module_list_adapter.h"
#include "app/module_page_shared.h"
#include "app_fixture.h"
#include "modal_driver.h"
#include "ui/dlg_tip_china.h"

using namespace SOUI;
using uitest::ModalDriver;

namespace {

std::string Join(const std::vector<char>& rows) { return std::string(rows.begin(), rows.end()); }

// A module adapter fills its row panels itself.
class TestAdapter : public CModuleListAdapter<int> {
 public:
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
  std::vector<char> none;
  SelectionList selection = {0};
  MoveSelectedRows(none, 0, selection);
  EXPECT_TRUE(none.empty());
}

TEST_F(AppTest, ListAdapterCountsNamesColumnsAndShowsTheEmptyLookAndHeader) {
  SHostWnd host(L"LAYOUT:XML_TIP");
  ASSERT_TRUE(host.Create(nullptr));
  SWindow* root = host.GetRoot();
  auto* header = sobj_cast<SCtrlHeaderCtrl>(root->CreateChildrenFromXml(
      L"<ctrlheader matchParent=\"1\"><items><item width=\"200\" weight=\"1\">x</item><item width=\"80\">y</item></items></ctrlheader>"));
  ASSERT_NE(header, nullptr);
  SWindow* clear = root->CreateChildrenFromXml(L"<button name=\"btnEmpty\"/>");
  SWindow* list = root->CreateChildrenFromXml(L"<window name=\"divFileList\"/>");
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
  adapter->rows = {&a, &b, &c};
  EXPECT_EQ(adapter->getCount(), 3);
  adapter->UpdateHeaderText();
  EXPECT_EQ(apptest::U8(header->GetItemText(0)), "   File Name（3）");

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
    if (!c.expected) {
      driver.Queue([&](SDlgBase& d) {
        for (const auto& l : dynamic_cast<SDlgTipChina&>(d).GetLines()) lines.push_back(apptest::U8(l));
        ok = apptest::U8(d.FindChildByName(L"btn_ok")->GetWindowText(TRUE));
        d.EndModal(IDOK);
      });
    }
    EXPECT_EQ(CheckIdle(c.cancelling, c.running, c.allow), c.expected) << c.what;
    if (c.expected) {
      EXPECT_TRUE(CModalDlgStack::Instance()->GetOpenDialogs().empty()) << c.what;
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{"正在执行转换操作中！", "请在转换完成后再执行此操作。"})) << c.what;
      EXPECT_EQ(ok, "确认") << c.what;
    }
  }
}

TEST(PageTimer, ActivationStartsTimer38OnTheMainWindow) {
  const HWND main = uitest::MakePlainWindow(false);
  EXPECT_TRUE(ActivatePageTimer(main));
  EXPECT_TRUE(KillTimer(main, kPageProgressTimerId));
  DestroyWindow(main);
}
