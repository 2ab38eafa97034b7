/*
 * Converts each image named in the list file through the image module's pool and reports whether
 * all of them succeeded. RunPoolChild queues one convert task per non-empty line on a limited pool
 * that posts to the Owner window, then pumps messages until Owner quits the loop. Owner counts the
 * results and successes, printing each failure to standard error, and quits once the pool is idle
 * and every queued task has reported. Magick must be initialised before the tasks run, and its
 * temp files are removed afterwards.
 */
#include "bench/modules/image_compress/pool_run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/file_util.h"
#include "core/task_pool.h"
#include "core/text_util.h"
#include "modules/image_compress/convert_task.h"
#include "modules/image_compress/img_task_result.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/support/limited_pool.h"
#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"

namespace {

class Owner : public IWindowProc {
 public:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_IMG_TASK_RESULT) {
      // Each result message hands over a heap object; the unique_ptr frees it whether or not the
      // conversion succeeded.
      std::unique_ptr<CImgTaskResult> r(reinterpret_cast<CImgTaskResult*>(wp));
      ++results;
      if (r->state == kImgConvertSucceeded && !r->cancelled) ++succeeded;
      else std::fprintf(stderr, "failed: %ls: %ls\n", r->inputPath.c_str(), r->errorText.c_str());
      return 1;
    }
    if (msg == WM_TASKPOOL_NO_RUNNING) {
      // Idle alone does not end the loop. Because expected starts at 1 << 30, an idle message that
      // arrives before queuing finishes cannot quit.
      if (results >= expected) PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  int results = 0;
  int succeeded = 0;
  int expected = 1 << 30;
};

}  // namespace

int RunPoolChild(int argc, char** argv) {
  // argv starts after the mode flag, so five values are needed; fewer exits with 2.
  if (argc < 5) return 2;
  const std::string list = argv[0], out = argv[1], cache = argv[4];
  const int quality = std::atoi(argv[2]), limit = std::atoi(argv[3]);
  std::filesystem::create_directories(cache);
  OnInitMagick("/proc/self/exe", cache.c_str(), 0);

  Owner owner;
  WindowCreateInfo info;
  info.className = L"ImgBenchOwner";
  info.proc = &owner;
  HWND hwnd = CreateWindowW(info);
  int queued = 0;
  {
    // The pool lives in this block, so it is destroyed before the window it posts to.
    qxtest::LimitedPool pool(limit, hwnd);
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      auto task = std::make_shared<CConvertTask>();
      task->inputPath = Utf8ToWide(line);
      task->ownerWindow = hwnd;
      task->options.formatText = L"JPG";
      task->options.formatCode = 32;
      task->options.quality = quality;
      task->options.outputMode = 2;
      task->options.outputFolder = Utf8ToWide(out);
      task->options.subFolder = false;
      task->progress = std::make_shared<std::atomic<std::int32_t>>(0);
      pool.AddTask(L"convert|" + task->inputPath, task);
      ++queued;
    }
    owner.expected = queued;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }
  DestroyWindow(hwnd);
  DeleteMagickTempFiles(Utf8ToWide(cache) + L"/");
  // Results and successes must both equal the number queued; an empty list exits 0.
  return owner.results == queued && owner.succeeded == queued ? 0 : 1;
}
