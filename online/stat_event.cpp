#include "online/stat_event.h"

#include <mutex>

namespace {

std::mutex& RecordMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<StatEventRecord>& Records() {
  static std::vector<StatEventRecord> records;
  return records;
}

}  // namespace

void SendStatEvent(std::wstring window, std::wstring button, std::wstring type,
                   std::map<std::wstring, std::wstring> parameters) {
  std::lock_guard<std::mutex> lock(RecordMutex());
  // A long session keeps only its latest events.
  if (Records().size() >= 1000) Records().erase(Records().begin());
  Records().push_back({std::move(window), std::move(button), std::move(type), std::move(parameters)});
}

std::vector<StatEventRecord> RecordedStatEvents() {
  std::lock_guard<std::mutex> lock(RecordMutex());
  return Records();
}

void ClearRecordedStatEvents() {
  std::lock_guard<std::mutex> lock(RecordMutex());
  Records().clear();
}
