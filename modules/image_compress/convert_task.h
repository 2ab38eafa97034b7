// One image conversion as a task of the worker pool: it decides its output name when it runs,
// converts, and sends exactly one result (message 1227) to its owner window - from its run, or
// from a cancel that comes before the run began.
#pragma once

#include <atomic>
#include <string>

#include "core/task_pool.h"
#include "modules/image_compress/img_convert_task.h"
#include "modules/image_compress/img_output.h"

// wParam: a CImgTaskResult created with new, owned by the receiver from then on; lParam 0.
inline constexpr UINT WM_IMG_TASK_RESULT = 1227;

class CConvertTask : public CImgConvertTask, public ITask {
 public:
  CConvertTask() = default;
  ~CConvertTask() override;

  // The pool's run: prepares the output path, converts, sends one result; gives true.
  bool Run() override;
  // The pool's cancel (any thread, any number of times): raises the cancel flag; sends a
  // cancelled result when the run has not claimed the report yet; gives true.
  bool Cancel() override;
  // Decides the output's place (folder, name, extension), prepares it and stores the path the
  // conversion writes (in the job's scratch folder); empty when the place cannot be used. The
  // run then keeps the written file under its final name (outputPath names it) or drops it.
  void PrepareOutputPath();

  std::wstring inputPath;
  std::wstring outputPath;
  // The batch the output belongs to (its folders are opened once and an empty product
  // sub-folder it made goes at its end); null: a batch of the task's own.
  std::shared_ptr<COutputBatch> outputBatch;

 private:
  void SendResult(CImgTaskResult* result);

  CImgOutputTarget m_target;
  // Taken once, by the run or by a cancel, whichever comes first; its taker sends the result.
  std::atomic<bool> m_reportClaimed{false};
};
