// Usage-statistics events of the module pages. SendStatEvent builds one event from a window,
// a button, a type and the event's parameters and hands it on; the callers go on at once and
// rely on nothing it does.
//
// Until the statistics reporter of the user-service library is connected, every event is kept
// in a process-wide record instead of being sent (tests and diagnostics read it).
#pragma once

#include <map>
#include <string>
#include <vector>

void SendStatEvent(std::wstring window, std::wstring button, std::wstring type,
                   std::map<std::wstring, std::wstring> parameters);

struct StatEventRecord {
  std::wstring window;
  std::wstring button;
  std::wstring type;
  std::map<std::wstring, std::wstring> parameters;
};
// The events sent so far (a copy) and forgetting them.
std::vector<StatEventRecord> RecordedStatEvents();
void ClearRecordedStatEvents();
