// qx-crash-report: posts the crash report that the crashed program hands it on standard input
// (the record of CBLLDumpCatchUpload) and shows the answer, or the error, in a box: a window
// where a display is open, else a line on standard error. Exit code 0 when the post went
// through, 1 when it failed, 2 when the input was no report.
#include <unistd.h>

#include <string>

#include "online/dump_catch_upload.h"
#include "platform/soui/gtk/sgtk_backend.h"

int main() {
  // A report is a few lines; more than this is not one.
  constexpr size_t kMaxRecord = 1 << 20;
  std::string input;
  char buffer[4096];
  for (ssize_t n; input.size() < kMaxRecord && (n = ::read(0, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    input.append(buffer, static_cast<size_t>(n));
  }
  CrashReportRecord record;
  if (input.size() >= kMaxRecord || !ParseCrashReportRecord(input, record)) return 2;
  SOUI::SGtkBackend::InitDisplay();
  return PostCrashReport(record) ? 0 : 1;
}
