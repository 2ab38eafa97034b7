#include "bench/modules/image_compress/bll_run.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/output_dir.h"
#include "core/global_setting.h"
#include "core/text_util.h"
#include "modules/image_compress/bll_main.h"
#include "modules/image_compress/convert_task.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"

namespace {

// The main window and the page in one: 1227 goes to the back end; 1956 ends the run (the
// summary box that would follow is the user's, not the batch's).
class BenchPage : public IWindowProc, public IImgPageView {
 public:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_IMG_TASK_RESULT) {
      std::unique_ptr<CImgTaskResult> result(reinterpret_cast<CImgTaskResult*>(wp));
      CiBllMain::GetInstance()->OnTaskResult(result.get(), this);
      ++results;
      return 1;
    }
    if (msg == WM_TASKPOOL_NO_RUNNING) {
      if (!CiBllMain::GetInstance()->TaskMgr().HasAnyConvertTask()) PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  HWND GetMainWnd() override { return hwnd; }
  void EnableControls(int) override {}
  void SetStatusText(const std::wstring&) override {}
  void RefreshList(int) override {}
  void SetOutputDir(int) override {}
  int GetOutputDirChoice() override { return 0; }
  void SetStopFinished() override {}

  HWND hwnd = nullptr;
  int results = 0;
};

// Nothing is asked: a folder short of space is used as it is.
class NoQuestions : public IUIShareCustom {
 public:
  bool AskCannotCreate(std::wstring) override { return false; }
  int AskLowSpace(std::wstring) override { return 0; }
  void ShowCannotWrite(std::wstring folder) override {
    std::fprintf(stderr, "cannot write into %s\n", WideToUtf8(folder).c_str());
  }
};

// User and system time of the whole process (all its threads) so far.
double ProcessCpuSeconds() {
  rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int RunBllChild(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string list = argv[0], out = argv[1], dataHome = argv[3], report = argv[4];
  const int level = std::atoi(argv[2]);
  const auto started = std::chrono::steady_clock::now();
  std::filesystem::create_directories(std::filesystem::path(dataHome) / "QXPDFCompressor");
  ::setenv("QXPDF_DATA_HOME", dataHome.c_str(), 1);
  GlobalSetting::Instance().doneCreatDir = false;
  // What the page's construction does before anything else: the image library with its cache.
  const std::wstring cache = CiImgTaskMgr::CacheFolder();
  std::filesystem::create_directories(WideToUtf8(cache));
  OnInitMagick("/proc/self/exe", WideToUtf8(cache).c_str(), 0);

  BenchPage page;
  WindowCreateInfo info;
  info.className = L"ImgBenchBllMain";
  info.proc = &page;
  page.hwnd = CreateWindowW(info);
  NoQuestions questions;
  CiBllMain* bll = CiBllMain::GetInstance();
  bll->SetPage(&page);
  bll->SetOutputChecks(&questions, nullptr);
  bll->TaskMgr().SetWorkerLimit(std::max(1, std::atoi(argv[5])));
  CiImgParam& settings = bll->Settings().working;
  settings.mode = 0;
  settings.fast_quality = level;
  settings.SetFormat(L"keepfmt");
  settings.outputType = 1;
  settings.dir = Utf8ToWide(out) + L"/";

  int listed = 0;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    CiImgItem item;
    if (bll->TaskMgr().AnalyzeFile(Utf8ToWide(line), page.hwnd, item) != 0) {
      std::fprintf(stderr, "not listed: %s\n", line.c_str());
      continue;
    }
    bll->Items().AddOrUpdate(item);
    ++listed;
  }
  // The batch itself, from the start button to the idle pool: the listing above is the
  // import's work, done before a user presses start.
  const auto listed_at = std::chrono::steady_clock::now();
  const double cpuBefore = ProcessCpuSeconds();
  int ok = 0;
  if (bll->StartBatch() == 1 && bll->HasFlags(CiBllMain::kFlagBatch)) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }
  const double batchWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - listed_at).count();
  const double batchCpu = ProcessCpuSeconds() - cpuBefore;
  FILE* f = std::fopen(report.c_str(), "w");
  if (f)
    std::fprintf(f, "#batch\t%.3f\t%.3f\t%.3f\n", batchWall, batchCpu,
                 std::chrono::duration<double>(listed_at - started).count());
  for (std::size_t i = 0; i < bll->Items().GetCount(); ++i) {
    const CiImgItem item = bll->Items().GetAt(i);
    const bool done = item.state == kImgItemDone;
    ok += done;
    if (f)
      std::fprintf(f, "%s\t%s\t%s\t%lld\t%s\n", WideToUtf8(item.path).c_str(), done ? "ok" : "failed",
                   WideToUtf8(item.outputPath).c_str(), static_cast<long long>(item.outputSize),
                   WideToUtf8(item.errorText).c_str());
    if (!done) std::fprintf(stderr, "failed: %s: %s\n", WideToUtf8(item.path).c_str(), WideToUtf8(item.errorText).c_str());
  }
  if (f) std::fclose(f);
  const bool allOk = listed > 0 && ok == listed && page.results == listed;
  bll->SaveAndReset();  // as the close does: the library's temporary files go
  CiBllMain::Release();
  DestroyWindow(page.hwnd);
  return allOk ? 0 : 1;
}
