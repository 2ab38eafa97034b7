// CBatchResult: the outcome of one batch of a module page: how many files succeeded, failed and
// were cancelled, and which files failed (or were cancelled) for which reason. The page clears
// it when a batch starts, adds one outcome per finished row (on 1045) and reads it on the UI
// thread once the batch has ended, for the summary and the failed-files dialog.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The reason cancelled files are listed under (a source text; the summary translates it).
inline constexpr wchar_t kReasonCancelled[] = L"用户取消";

class CBatchResult {
 public:
  CBatchResult() = default;
  CBatchResult(const CBatchResult&) = delete;
  CBatchResult& operator=(const CBatchResult&) = delete;

  // Each takes the mutex for its whole work.
  void AddFailed(std::wstring fileName, std::wstring reason);
  void AddSuccess(std::wstring fileName);
  void AddCancelled(std::wstring fileName);
  void Clear();

  // Read by the page after the batch has ended (no worker adds any more).
  std::map<std::wstring, std::vector<std::wstring>> reasons;
  int32_t succeeded = 0;
  int32_t failed = 0;
  int32_t cancelled = 0;
  std::mutex mutex;
};
