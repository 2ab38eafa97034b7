// The module pages' file list: scrolling one row down and repainting, a band selection
// growing one row, and a whole-list refresh (as a row's progress update causes), for lists of
// 1,000 and 100,000 rows in a page 520 pixels high. The cost follows the rows in view, not
// the rows in the list.
#include <benchmark/benchmark.h>

#include "platform/soui/sapp.h"
#include "platform/soui/shostwnd.h"
#include "ui/controls/ctrl_register.h"
#include "ui/mc_listview_ex.h"

using namespace SOUI;

namespace {

// Multi-column adapter whose cells are computed from the row number; column names tie header
// columns to the template's child windows of the same name.
class Files : public SMcAdapterBaseEx {
 public:
  explicit Files(int count) : count_(count) {}
  int getCount() override { return count_; }
  void getView(int row, SItemPanel* item, pugi::xml_node tpl) override {
    if (item->GetChildrenCount() == 0) item->InitFromXml(tpl);
    SStringW text;
    text.Format(L"document_%06d.pdf", row);
    item->FindChildByName(L"col_name")->SetWindowText(text);
    text.Format(L"%d KB", 100 + row % 900);
    item->FindChildByName(L"col_size")->SetWindowText(text);
    // Every third row, starting at row 0, shows the finished state text, the others the waiting
    // one; row 3 is finished, row 4 waiting.
    item->FindChildByName(L"col_state")->SetWindowText(row % 3 ? L"等待压缩" : L"压缩完成");
  }
  SStringW GetColumnName(int col) const override {
    static const wchar_t* const kNames[] = {L"col_name", L"col_size", L"col_state", L"col_action"};
    // Any index outside 0 to 3 gets an empty name.
    return col >= 0 && col < 4 ? kNames[col] : L"";
  }
  // Refuses every item move, matching canSwapItem='0' in the layout.
  bool OnMoveItems(int, SelectionList&) override { return false; }
  using SMcAdapterBaseEx::notifyDataSetChanged;

 private:
  int count_;
};

struct Page {
  // Members are built in declaration order, so the application exists before the host window, and
  // the controls are registered before the XML naming them is parsed.
  explicit Page(int rows) : app(nullptr, L"BenchHost") {
    RegisterUiControls(app);
    host.Create(nullptr, WS_POPUP, 0, 0, 0, 800, 520);
    // With 48-pixel items, a 1-pixel divider and a 36-pixel header, the 520-pixel page shows about
    // (520 - 36) / 49, nearly 10 rows.
    host.GetRoot()->CreateChildrenFromXml(
        L"<mclistviewex name='lv' pos='0,0,-0,-0' headerHeight='36' dividerSize='1' canSwapItem='0'>"
        L"<ctrlheader matchParent='1'><items><item width='260' weight='1'>文件名称</item><item width='88'>大小</item>"
        L"<item width='180'>状态</item><item width='118'>操作</item></items></ctrlheader>"
        L"<template itemHeight='48' colorHover='#017FFF19' colorSelected='#017FFF19'>"
        L"<text name='col_name'/><text name='col_size'/><text name='col_state'/>"
        L"<window name='col_action'><button pos='12,|-13,@64,@26' text='打开' colorBkgnd='#017FFF'/></window>"
        L"</template></mclistviewex>");
    list = sobj_cast<SMCListViewEx>(host.FindChildByName(L"lv"));
    files.Attach(new Files(rows));
    list->SetAdapter(files);
    host.Render();
  }
  SApplication app;
  SHostWnd host;
  SMCListViewEx* list = nullptr;
  SAutoRefPtr<Files> files;
};

void BM_ScrollRowAndRepaint(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!page.list->HandleScroll(TRUE, SB_LINEDOWN, 0)) page.list->HandleScroll(TRUE, SB_TOP, 0);
    benchmark::DoNotOptimize(page.host.Render());
  }
  state.counters["panels"] = page.list->GetVisibleItemCount() + page.list->GetRecycledItemCount();
}

void BM_BandGrowsOneRow(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  int row = 0;
  for (auto _ : state) {
    // row runs 0 to 8: at 0 the anchor is reset and the band is one row, and each later step
    // extends it from row 0 by one, up to nine rows, which all fit in view.
    if (row == 0) page.files->SetAnchorSelection(0);
    page.files->ShiftSelect(row);
    benchmark::DoNotOptimize(page.host.Render());
    row = (row + 1) % 9;
  }
}

void BM_RefreshAfterARowChanged(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  // Thumb position in pixels at 48 per row: for 100,000 rows 48 * 50000 = 2,400,000, about half
  // way down, so the refresh repaints rows far from the top.
  page.list->HandleScroll(TRUE, SB_THUMBPOSITION, 48 * (static_cast<int>(state.range(0)) / 2));
  for (auto _ : state) {
    // Tells the list the whole data set changed; the using declaration in Files makes the call
    // possible here.
    page.files->notifyDataSetChanged();
    benchmark::DoNotOptimize(page.host.Render());
  }
}

}  // namespace

BENCHMARK(BM_ScrollRowAndRepaint)->ArgName("rows")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandGrowsOneRow)->ArgName("rows")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshAfterARowChanged)->ArgName("rows")->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
