// The toolkit's layout and painting over a window of about 200 nested controls: a vertical
// list of rows (each a horizontal box of text, buttons, a check box, a progress bar and a
// nested panel) plus a chain of nested panels 30 deep. Measures a full relayout, a full
// repaint, and building the tree from markup.
#include <benchmark/benchmark.h>

#include "platform/soui/sapp.h"
#include "platform/soui/shostwnd.h"

using namespace SOUI;

namespace {

SStringW TreeMarkup() {
  SStringW xml = L"<window name='list' size='-2,-2' layout='vbox' padding='8' interval='2'>";
  for (int row = 0; row < 18; ++row) {
    SStringW r;
    r.Format(
        L"<window size='-2,24' layout='hbox' gravity='center' interval='6' colorBkgnd='#F5F7FA'>"
        L"<text text='第 %d 行 row %d' size='-1,-1'/>"
        L"<window weight='1' size='0,0'/>"
        L"<check text='选择' size='-1,-1'/>"
        L"<progress size='80,6' value='%d' colorBkgnd='#E5E5E5'/>"
        L"<button text='打开' size='48,20' colorBkgnd='#017FFF' colorText='#FFFFFF'/>"
        L"<button text='删除' size='48,20' colorBkgnd='#F0F0F0'/>"
        L"<window size='40,20' layout='hbox'><text text='a'/><text text='b'/></window>"
        L"</window>",
        row, row, row * 5);
    xml += r;
  }
  xml += L"<window size='-2,-2' weight='1'>";
  for (int depth = 0; depth < 30; ++depth) xml += L"<window pos='2,2,-2,-2' colorBorder='#C8C8C8' margin='1'>";
  for (int depth = 0; depth < 30; ++depth) xml += L"</window>";
  xml += L"</window></window>";
  return xml;
}

int CountWindows(SWindow* w) {
  int n = 1;
  for (int i = 0; i < w->GetChildrenCount(); ++i) n += CountWindows(w->GetChild(i));
  return n;
}

struct Fixture {
  Fixture() : app(nullptr, L"BenchHost") {
    host.Create(nullptr, WS_POPUP, 0, 0, 0, 800, 600);
    host.GetRoot()->CreateChildrenFromXml(TreeMarkup());
    host.Render();
  }
  SApplication app;
  SHostWnd host;
};

void BM_FullRelayout(benchmark::State& state) {
  Fixture f;
  SWindow* root = f.host.GetRoot();
  for (auto _ : state) {
    // Every window asks for layout (as after a scale change), so all of them are measured
    // and placed again.
    root->SWindow::ApplyScale(100);
    root->UpdateLayout();
  }
  state.counters["windows"] = CountWindows(root);
}
BENCHMARK(BM_FullRelayout)->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State& state) {
  Fixture f;
  SWindow* root = f.host.GetRoot();
  for (auto _ : state) {
    root->Invalidate();
    benchmark::DoNotOptimize(f.host.Render().Surface());
  }
  state.counters["windows"] = CountWindows(root);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

void BM_RelayoutAndRepaintAfterResize(benchmark::State& state) {
  Fixture f;
  int width = 800;
  for (auto _ : state) {
    width = width == 800 ? 801 : 800;
    f.host.SetWindowPos(nullptr, 0, 0, width, 600, SWP_NOMOVE | SWP_NOZORDER);
    benchmark::DoNotOptimize(f.host.Render().Surface());
  }
}
BENCHMARK(BM_RelayoutAndRepaintAfterResize)->Unit(benchmark::kMicrosecond);

void BM_BuildTreeFromMarkup(benchmark::State& state) {
  Fixture f;
  const SStringW xml = TreeMarkup();
  for (auto _ : state) {
    SWindow* list = f.host.GetRoot()->CreateChildrenFromXml(xml);
    f.host.GetRoot()->DestroyChild(list);
  }
}
BENCHMARK(BM_BuildTreeFromMarkup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
