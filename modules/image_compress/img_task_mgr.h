// The image module's engine room: its worker pool, which runs at most half the hardware
// threads' worth of conversions at once (at least one), with the module's item list, the
// options of the batch being started and the set of formats the module reads. A file is
// analysed synchronously when it is added; each conversion is one pool task listed under
// "convert|" + the source path, and reports to its owner window (1227).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/safe_output.h"
#include "core/task_pool.h"
#include "modules/image_compress/img_convert_task.h"
#include "modules/image_compress/img_format_table.h"
#include "modules/image_compress/img_item_list.h"

class CiImgTaskMgr : public CTaskPool {
 public:
  // hardwareThreads: the machine's count (tests give their own).
  explicit CiImgTaskMgr(unsigned hardwareThreads = std::thread::hardware_concurrency());
  ~CiImgTaskMgr();

  // max(1, hardwareThreads / 2).
  static std::int32_t WorkerLimitFor(unsigned hardwareThreads);
  // The data folder's "module-image/" and its "cache/" (the image library's temporary files).
  static std::wstring ModuleFolder();
  static std::wstring CacheFolder();

  // Whether the lower-cased text after the last '.' of the path names a readable format.
  bool IsSupportedExt(std::wstring path) const;
  // Probes the file on the calling thread; on success (0) fills the item's path, name,
  // extension, size and resolution. Any other result leaves the item as it was. Makes owner
  // the pool's notify window.
  std::int32_t AnalyzeFile(std::wstring path, HWND owner, CiImgItem& item);
  // Queues the item's conversion with the options ("keepfmt" resolved for the item) and the
  // item's shared progress; the task reports to owner, which also becomes the notify window.
  // A path whose task is still listed is not queued again. True.
  bool AddConvertTask(const CiImgItem& item, const CImgConvertOptions& options, HWND owner);
  static std::wstring MakeTaskKey(std::wstring path);
  // Lists the task under MakeTaskKey(path).
  void AddTask(std::wstring path, std::shared_ptr<ITask> task);
  // Cancels every listed task whose key contains "convert|" (a queued one reports from here).
  void CancelAllConvert();
  // Cancels the path's task, when one is listed.
  void CancelConvert(std::wstring path);
  bool HasConvertTask(std::wstring path);
  // Whether any listed key contains "convert|".
  bool HasAnyConvertTask();

  CiImgItemList& Items() { return m_itemList; }

  // The output batch of the conversions queued from now on (made when there is none): their
  // folders are opened once, and what product sub-folder it made and left empty goes at its end.
  std::shared_ptr<COutputBatch> CurrentOutputBatch();
  // The batch is over; the next conversion starts a new one.
  void EndOutputBatch();

  CImgConvertOptions currentOptions;
  std::map<std::wstring, CiImgFormatEntry> supportedFormats;  // lower-case extension -> row

 private:
  CiImgItemList m_itemList;
  std::mutex m_batchMutex;
  std::shared_ptr<COutputBatch> m_outputBatch;
};
