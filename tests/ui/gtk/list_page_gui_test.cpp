// A module page's file list on a real display: 1,000 rows under a header of weighted columns,
// a few of them selected, and the output-folder box with its drop-down open. The screen is
// captured (in the build tree, to be looked at) and checked where the rows, the selection and
// the drop-down should be.
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/soui/gtk/sgtk_backend.h"
#include "platform/soui/srect.h"
#include "platform/win32/message.h"
#include "platform/win32/tick.h"
#include "tests/support/display_required.h"
#include "tests/support/temp_dir.h"
#include "ui/controls/combobox_ex.h"
#include "ui/mc_listview_ex.h"
#include "../ui_fixture.h"

using namespace SOUI;

namespace {

// Serves 1,000 rows whose texts derive from the row number; panels are built from the template
// only while still empty, so a reused panel just gets new texts. Row 3 gives "季度报告 0004 ...", size
// 5.3 MB (2 + 3 % 17, 3 % 10) and, as 3 % 3 is 0, a result of 1.2 MB and a finished state.
class Files : public SMcAdapterBaseEx {
 public:
  int getCount() override { return 1000; }
  void getView(int row, SItemPanel* item, pugi::xml_node tpl) override {
    if (item->GetChildrenCount() == 0) item->InitFromXml(tpl);
    SStringW text;
    text.Format(L"季度报告 %04d - scanned contract pages.pdf", row + 1);
    item->FindChildByName(L"col_name")->SetWindowText(text);
    text.Format(L"%d.%d MB", 2 + row % 17, row % 10);
    item->FindChildByName(L"col_size")->SetWindowText(text);
    item->FindChildByName(L"col_result")->SetWindowText(row % 3 == 0 ? SStringW(L"1.2 MB") : SStringW(L"--"));
    item->FindChildByName(L"col_state")->SetWindowText(row % 3 == 0 ? SStringW(L"压缩完成") : SStringW(L"等待压缩"));
  }
  SStringW GetColumnName(int col) const override {
    static const wchar_t* const kNames[] = {L"col_name", L"col_size", L"col_result", L"col_state", L"col_action"};
    // Indices 0 to 4 name the template's cells; any other index gives an empty name.
    return col >= 0 && col < 5 ? kNames[col] : L"";
  }
  // Every request to move rows is refused.
  bool OnMoveItems(int, SelectionList&) override { return false; }
};

// Dispatches one message per turn; when none is waiting it flushes the backend and sleeps 5 ms.
// The condition is checked before the deadline, so it still wins if it becomes true just as time
// runs out; false means the wait of timeoutMs, 10 s by default, ran out.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      SGtkBackend::Flush();
      Sleep(5);
    }
  }
  return true;
}

class ListPageGui : public UiTest {
 protected:
  void SetUp() override {
    // With no display the test stops here, before anything else is set up.
    QX_REQUIRE_DISPLAY();
    setenv("GSETTINGS_BACKEND", "memory", 0);
    static qxtest::TempDir home("qx-ui-gui");
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ASSERT_TRUE(SGtkBackend::InitDisplay());
    UiTest::SetUp();
    backend_ = std::make_unique<SGtkBackend>();
    app_->SetHostBackend(backend_.get());
  }
  // The backend is detached before it is destroyed; the base tear-down runs only when set-up got
  // as far as making the application.
  void TearDown() override {
    if (app_) app_->SetHostBackend(nullptr);
    backend_.reset();
    if (app_) UiTest::TearDown();
    SGtkBackend::Flush();
  }
  std::unique_ptr<SGtkBackend> backend_;
};

}  // namespace

TEST_F(ListPageGui, ThousandRowsHeaderAndOpenComboOnTheScreen) {
  SHostWnd page(L"LAYOUT:list_page_test");
  ASSERT_TRUE(page.Create(nullptr));
  page.SetWindowPos(nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  auto* list = page.FindChildByName2<SMCListViewEx>(L"lv_files");
  auto* box = page.FindChildByName2<SComboBoxEx>(L"cbx_outdir");
  ASSERT_TRUE(list && box);
  // The false adopts the reference the new adapter starts with.
  SAutoRefPtr<Files> files(new Files(), false);
  ASSERT_TRUE(list->SetAdapter(files));
  page.ShowWindow(SW_SHOWNORMAL);
  // Waits for the first paint so the list has laid out its rows before it is queried.
  ASSERT_TRUE(PumpUntil([&] { return backend_->GetPaintCount(page.m_hWnd) > 0; }));

  // Rows 3 to 5 selected (a click, then a Shift-click), the pointer away.
  list->SetSelection(2, true);
  // The selection runs from index 2 to index 4.
  files->SelectRange(4);
  // Rows are 48 px high and a partly shown last row counts: a 500 px body gives (500 + 47) / 48 =
  // 11.
  EXPECT_EQ(list->GetVisibleItemCount(), (RectHeight(list->GetBodyRect()) + 47) / 48);
  EXPECT_TRUE(list->HasScrollBar(TRUE));
  EXPECT_FALSE(list->HasScrollBar(FALSE)) << "the columns fill the width";
  box->DropDown();
  ASSERT_TRUE(box->GetDropDownWnd());
  const HWND dd = box->GetDropDownWnd()->m_hWnd;
  // The paint count before the redraw, so the wait below needs a fresh paint of the page as well
  // as the drop-down's first one.
  const unsigned painted = backend_->GetPaintCount(page.m_hWnd);
  page.GetRoot()->Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return backend_->GetPaintCount(dd) > 0 && backend_->GetPaintCount(page.m_hWnd) > painted; }));
  SGtkBackend::Flush();

  const RECT pageRc = page.GetWindowRect(), ddRc = box->GetDropDownWnd()->GetWindowRect();
  // The captured area starts at the page's corner and stretches right and down as far as the
  // drop-down reaches.
  const RECT area{pageRc.left, pageRc.top, std::max(pageRc.right, ddRc.right), std::max(pageRc.bottom, ddRc.bottom)};
  std::filesystem::create_directories(UI_SNAPSHOT_DIR);
  const std::string shot = std::string(UI_SNAPSHOT_DIR) + "/list_page_gui.png";
  ASSERT_TRUE(SGtkBackend::CaptureScreen(shot, &area));

  // What the screen shows: the header strip, a selected row, an unselected one, the drop-down.
  std::string bytes;
  // If the file cannot be opened the bytes stay empty and the decode check below fails.
  if (FILE* f = std::fopen(shot.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  SAutoRefPtr<SBitmap> screen(SBitmap::Decode(bytes.data(), bytes.size()), false);
  ASSERT_TRUE(screen);
  // Child rectangles are relative to the page, whose corner is the capture's origin, so they index
  // the picture directly; the mask drops the alpha byte.
  auto at = [&](const RECT& rc, int dx, int dy) {
    return screen->PixelAt(rc.left + dx, rc.top + dy) & 0x00FFFFFF;
  };
  const RECT header = list->GetHeader()->GetWindowRect();
  EXPECT_EQ(at(header, 40, 4), RGBA(0xF5, 0xF7, 0xFA, 0) & 0x00FFFFFF);
  // Index 3 lies inside the selection and index 7 outside it; both are sampled 200 px from the
  // right and 4 px from the top.
  const RECT selected = list->ItemRect(3), plain = list->ItemRect(7);
  const COLORREF selColor = at(selected, RectWidth(selected) - 200, 4);
  EXPECT_NE(selColor, RGBA(0xFF, 0xFF, 0xFF, 0) & 0x00FFFFFF) << "selected rows are tinted";
  EXPECT_EQ(at(plain, RectWidth(plain) - 200, 4), RGBA(0xFF, 0xFF, 0xFF, 0) & 0x00FFFFFF);
  // The drop-down's top, on the screen, is no higher than the page's top plus the box's bottom
  // edge inside the page.
  EXPECT_GE(ddRc.top, pageRc.top + box->GetWindowRect().bottom) << "opens below the box";
  box->CloseUp();
}
