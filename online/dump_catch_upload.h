// CBLLDumpCatchUpload: the program's crash-report observer, registered with the crash catcher
// at start-up and kept until the process ends. Only the first report of a run counts.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "online/dump_catch_api.h"

class CBLLDumpCatchUpload : public CDumpCatchObserverBase {
 public:
  int OnDumpCatched(const DumpExceptionInfo* info, const char* text) override;
  ~CBLLDumpCatchUpload() override = default;
  void FillFormFields(const char* vform, const char* uid, const char* mcode) override;

  int ReportsSent() const { return reportsSent_; }
  const std::map<std::string, std::string>& Form() const { return form_; }

 private:
  std::atomic<int> reportsSent_{0};
  std::map<std::string, std::string> form_;
};
