/*
 * Records one batch's row outcomes under the mutex. Failures and cancellations are filed by reason
 * in the map, and each outcome raises its own counter; success keeps only the count and drops the
 * file name.
 */
#include "app/batch_result.h"

void CBatchResult::AddFailed(std::wstring fileName, std::wstring reason) {
  std::lock_guard<std::mutex> lk(mutex);
  // A reason seen for the first time starts an empty list, so files with the same reason share one
  // entry.
  reasons[std::move(reason)].push_back(std::move(fileName));
  ++failed;
}

void CBatchResult::AddSuccess(std::wstring) {
  std::lock_guard<std::mutex> lk(mutex);
  ++succeeded;
}

void CBatchResult::AddCancelled(std::wstring fileName) {
  std::lock_guard<std::mutex> lk(mutex);
  reasons[kReasonCancelled].push_back(std::move(fileName));
  ++cancelled;
}

void CBatchResult::Clear() {
  std::lock_guard<std::mutex> lk(mutex);
  reasons.clear();
  succeeded = failed = cancelled = 0;
}
