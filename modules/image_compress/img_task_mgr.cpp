/*
 * Runs the image module's analysis and conversion work. It wraps a CTaskPool whose conversion
 * tasks are keyed "convert|" plus the source path, so they can be checked or cancelled by path.
 * AnalyzeFile runs a probe at once and fills the list item. Each AddConvertTask resolves
 * keep-format per file and joins the current output batch, which lives until EndOutputBatch ends
 * it and the next task starts a new one.
 */
#include "modules/image_compress/img_task_mgr.h"

#include <algorithm>
#include <cwctype>

#include "core/path_util.h"
#include "modules/image_compress/convert_task.h"
#include "modules/image_compress/img_task_result.h"

namespace {

constexpr wchar_t kConvertKeyPrefix[] = L"convert|";

}  // namespace

CiImgTaskMgr::CiImgTaskMgr(unsigned hardwareThreads) {
  // Example: 8 hardware threads allow 4 workers, while 1 or 0 allow 1.
  SetWorkerLimit(WorkerLimitFor(hardwareThreads));
  // The module folder is created only when the data folder is known.
  if (const std::wstring folder = ModuleFolder(); !folder.empty()) CreateFolderTreeStd(folder);
  supportedFormats = CiImgFormatTable::ToMap();
}

CiImgTaskMgr::~CiImgTaskMgr() {
  // The tasks share the items' progress and report to the owner window: they end while the
  // list still exists.
  StopAll(true);
}

std::int32_t CiImgTaskMgr::WorkerLimitFor(unsigned hardwareThreads) {
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(hardwareThreads / 2));
}

std::wstring CiImgTaskMgr::ModuleFolder() {
  const std::wstring data = GetDataFolder().ToStd();
  // Empty when the data folder is unknown, instead of a relative "module-image/".
  return data.empty() ? data : data + L"module-image/";
}

std::wstring CiImgTaskMgr::CacheFolder() {
  const std::wstring module = ModuleFolder();
  return module.empty() ? module : module + L"cache/";
}

bool CiImgTaskMgr::IsSupportedExt(std::wstring path) const {
  std::wstring ext = GetExtensionS(path).ToStd();
  if (ext.empty()) return false;
  for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  // Lowercased first, so "photo.JPG" is matched like "photo.jpg"; a path with no extension is
  // never supported.
  return supportedFormats.count(ext) != 0;
}

std::int32_t CiImgTaskMgr::AnalyzeFile(std::wstring path, HWND owner, CiImgItem& item) {
  SetNotifyWindow(owner);
  CImgTaskResult result;
  result.inputPath = path;
  CImgAnalyzeTask analysis;
  // The item is filled only on success; the state is returned either way.
  if (analysis.Run(&result) == 0) {
    const auto slash = path.rfind(L'/');
    item.path = path;
    // Only '/' is searched, so "C:\a\b.png" keeps the whole path as its name.
    item.name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    item.extension = GetExtensionS(path).ToStd();
    item.sizeText = result.sizeText;
    item.width = result.width;
    item.height = result.height;
    item.resolutionText = result.dimensionText;
  }
  return result.state;
}

bool CiImgTaskMgr::AddConvertTask(const CiImgItem& item, const CImgConvertOptions& options, HWND owner) {
  SetNotifyWindow(owner);
  auto task = std::make_shared<CConvertTask>();
  task->inputPath = item.path;
  task->options = options;
  // Keep-format is resolved per file from the item's own extension.
  if (options.formatText == L"keepfmt") {
    const CiImgFormatEntry kept = CiImgFormatTable::ForKeptFormat(item.extension);
    task->options.formatCode = kept.code;
    task->options.formatText = kept.EXT;
  }
  // Shares the item's progress, so the task updates what the list shows.
  task->progress = item.progress;
  task->ownerWindow = owner;
  task->outputBatch = CurrentOutputBatch();
  AddTask(item.path, std::move(task));
  return true;
}

// Example: "c:/img/a.png" becomes "convert|c:/img/a.png".
std::wstring CiImgTaskMgr::MakeTaskKey(std::wstring path) { return kConvertKeyPrefix + path; }

void CiImgTaskMgr::AddTask(std::wstring path, std::shared_ptr<ITask> task) {
  CTaskPool::AddTask(MakeTaskKey(std::move(path)), std::move(task));
}

void CiImgTaskMgr::CancelAllConvert() {
  // Matches keys that contain the prefix anywhere, not only at the start.
  for (const std::wstring& key : Tasks().GetKeys())
    if (key.find(kConvertKeyPrefix) != std::wstring::npos) CancelTask(key);
}

void CiImgTaskMgr::CancelConvert(std::wstring path) { CancelTask(MakeTaskKey(std::move(path))); }

bool CiImgTaskMgr::HasConvertTask(std::wstring path) { return Tasks().Contains(MakeTaskKey(std::move(path))); }

bool CiImgTaskMgr::HasAnyConvertTask() {
  for (const std::wstring& key : Tasks().GetKeys())
    if (key.find(kConvertKeyPrefix) != std::wstring::npos) return true;
  return false;
}

std::shared_ptr<COutputBatch> CiImgTaskMgr::CurrentOutputBatch() {
  std::lock_guard<std::mutex> lk(m_batchMutex);
  // Created on first use and shared by every task added until EndOutputBatch.
  if (!m_outputBatch) m_outputBatch = COutputBatch::Create();
  return m_outputBatch;
}

void CiImgTaskMgr::EndOutputBatch() {
  std::shared_ptr<COutputBatch> ended;
  {
    std::lock_guard<std::mutex> lk(m_batchMutex);
    // Cleared under the lock, so the next CurrentOutputBatch call creates a fresh batch; End then
    // runs after the lock is released.
    ended.swap(m_outputBatch);
  }
  if (ended) ended->End();
}
