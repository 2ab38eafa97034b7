// Scrolling the toolkit's virtual list view: one line down and a repaint, for lists of 1,000
// and 100,000 rows in windows 200, 400 and 800 pixels high. The cost follows the rows in view
// (each scroll fills and paints them), not the rows in the list.
#include <benchmark/benchmark.h>

#include "platform/soui/controls/scontrols.h"
#include "platform/soui/sapp.h"
#include "platform/soui/shostwnd.h"

using namespace SOUI;

namespace {

// Adapter with a fixed row count whose row texts are generated from the position, so the adapter
// stores no row data and 100,000 rows hold no more of it than 1,000.
class Rows : public SAdapterBase {
 public:
  explicit Rows(int count) : count_(count) {}
  int getCount() override { return count_; }
  void getView(int position, SItemPanel* item, pugi::xml_node tpl) override {
    // Panels are reused as rows scroll: only a panel with no children yet is built from the
    // template, and a reused one just gets new texts.
    if (item->GetChildrenCount() == 0) item->InitFromXml(tpl);
    SStringW name, size;
    name.Format(L"document_%06d.pdf", position);
    // Example: position 1234 gives 100 + 1234 % 900 = 434 KB.
    size.Format(L"%d KB", 100 + position % 900);
    item->FindChildByName(L"name")->SetWindowText(name);
    item->FindChildByName(L"size")->SetWindowText(size);
    item->SetUserData(static_cast<ULONG_PTR>(position));
  }

 private:
  int count_;
};

void BM_ScrollLineAndRepaint(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  SApplication app(nullptr, L"BenchHost");
  SHostWnd host;
  host.Create(nullptr, WS_POPUP, 0, 0, 0, 480, height);
  host.GetRoot()->CreateChildrenFromXml(
      L"<listview name='lv' pos='0,0,-0,-0' dividerSize='1'>"
      L"<template itemHeight='30' colorHover='#E8F2FF'>"
      L"<text name='name' pos='10,0,-120,-0'/><text name='size' pos='-110,0,-60,-0'/>"
      L"<button name='open' pos='-56,4,-6,-4' text='打开' colorBkgnd='#017FFF' colorText='#FFFFFF'/>"
      L"</template></listview>");
  auto* lv = sobj_cast<SListView>(host.FindChildByName(L"lv"));
  SAutoRefPtr<Rows> adapter(new Rows(rows), false);
  lv->SetAdapter(adapter);
  // The first render lays out and fills the initial rows outside the timed loop.
  host.Render();
  for (auto _ : state) {
    // At the bottom the line-down scroll returns false and the view jumps back to the top, so any
    // number of iterations keeps scrolling.
    if (!lv->HandleScroll(TRUE, SB_LINEDOWN, 0)) lv->HandleScroll(TRUE, SB_TOP, 0);
    benchmark::DoNotOptimize(host.Render());
  }
  state.counters["visible_rows"] = lv->GetVisibleItemCount();
  // Visible plus recycled panels: the count that should follow the window height rather than the
  // row count.
  state.counters["panels"] = lv->GetVisibleItemCount() + lv->GetRecycledItemCount();
}

}  // namespace

BENCHMARK(BM_ScrollLineAndRepaint)
    ->ArgNames({"rows", "height"})
    ->Args({1000, 200})
    ->Args({100000, 200})
    ->Args({1000, 400})
    ->Args({100000, 400})
    ->Args({1000, 800})
    ->Args({100000, 800})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
