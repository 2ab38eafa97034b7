// CBLLDumpCatchUpload: the program's crash-report observer, registered with the crash catcher
// at start-up and kept until the process ends. The first crash of a run is reported to the
// crash-report address as one HTML form post (fields exception, mcode, uid, vform, in that
// order, values percent-encoded), and the user sees the answer (or the error) in a box.
//
// The catcher calls the observer from its signal handler, where nothing may allocate or lock.
// So everything is prepared beforehand: the address and the form fields version information,
// user id and machine code (FillFormFields, after the user-service start-up and again when the
// user changes) are kept as one finished record. At a crash the observer only forks the posting
// program (qx-crash-report in the program folder), writes it that record and the catcher's
// description over a socket, and waits for it for at most kPosterWaitSeconds. The posting
// program builds the form, posts it and shows the box.
//
// Without an address nothing is sent and no box shows. Only https addresses are used, and http
// ones only to this computer.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "online/dump_catch_api.h"

// The posting program's file name in the program folder.
inline constexpr char kCrashReportProgram[] = "qx-crash-report";

class CBLLDumpCatchUpload : public CDumpCatchObserverBase {
 public:
  static constexpr int kPosterWaitSeconds = 120;

  CBLLDumpCatchUpload() = default;
  // Where reports go (empty: none is sent) and the posting program (absolute path). False when
  // the address is refused (neither https nor http to this computer): no report is sent then.
  bool SetReportTarget(const std::string& crashLogUrl, const std::string& posterPath);

  // Returns 1 always. Runs in the catcher's signal handler: async-signal-safe calls only.
  int OnDumpCatched(const DumpExceptionInfo* info, const char* text) override;
  ~CBLLDumpCatchUpload() override;
  void FillFormFields(const char* vform, const char* uid, const char* mcode) override;

  int ReportsSent() const { return reportsSent_; }
  // The prepared fields (vform, uid, mcode) as they stand.
  std::map<std::string, std::string> Form() const;

 private:
  void Publish();  // under mutex_

  std::atomic<int> reportsSent_{0};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> form_;
  std::string url_;
  std::string poster_;
  // The finished record the signal handler reads; older ones stay alive (a crash may be
  // reading one while the next is published).
  std::atomic<const std::string*> record_{nullptr};
  std::vector<const std::string*> records_;
};

// The observer the program registered, for the callers that refresh its fields (null until
// set, and in tests).
void SetProgramCrashObserver(CBLLDumpCatchUpload* observer);
CBLLDumpCatchUpload* ProgramCrashObserver();
// Fills the program's observer with the user-service library's version information, user id
// and machine code; nothing without an observer or a bridge.
void RefreshCrashReportFields();

// "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,SysName:%s,ExceptionAddress:0x%p,
// NumberParameters:0x%08x\n\n\n" (the address as 16 upper-case hex digits); empty when the
// formatting fails.
std::string FormatExceptionText(uint32_t code, uint32_t flags, const std::string& systemName, const void* address,
                                 uint32_t numberParameters);

// What the observer hands the posting program, read back: the address, the prepared fields,
// the catcher's text and, when the catcher gave them, the exception's numbers.
struct CrashReportRecord {
  std::string url;
  std::map<std::string, std::string> fields;  // vform, uid, mcode
  std::string text;                           // the catcher's text, in the ANSI code page
  bool hasInfo = false;
  DumpExceptionInfo info;
};
// Parses the record; false when it has no address.
bool ParseCrashReportRecord(const std::string& bytes, CrashReportRecord& record);
// The form body: exception (the catcher's text in UTF-8, then the exception text when given),
// mcode, uid, vform, joined in key order with each value percent-encoded.
std::string BuildCrashReportBody(const CrashReportRecord& record, const std::string& systemName);
// Posts the report (connect time-out 10 s, 30 s in all, TLS verified) and shows the answer in
// the box "提示", or the error in the box "错误". Returns whether the post succeeded.
bool PostCrashReport(const CrashReportRecord& record);
