// CGhostScriptOperation::RunInHelper: the job runs in the helper program, whose frames are
// turned back into the same output calls an in-process run makes.
#include <ghostscript/gserrors.h>

#include "modules/pdf_compress/ghostscript_operation.h"
#include "modules/pdf_compress/gs_job_channel.h"
#include "modules/pdf_compress/gs_job_process.h"

namespace {

// How often the reader looks at the cancel flag while the helper is quiet.
constexpr DWORD kCancelPollMs = 50;
// How long a killed helper may take to end before its remaining output is given up.
constexpr DWORD kKilledHelperWaitMs = 1000;

}  // namespace

int CGhostScriptOperation::RunInHelper(const std::vector<const char*>& args) {
  BeginRun();
  if (IsCancelled()) return gs_error_Fatal;  // a kept early request: no helper at all
  CGsJobProcess child;
  if (!child.Start(GsJobProgramPath(), args)) return gs_error_Fatal;

  CGsJobFrameReader reader;
  std::string tempFolder;
  bool haveResult = false;
  int result = gs_error_Fatal;
  char buf[65536];
  for (;;) {
    if (IsCancelled()) {
      child.Kill();
      // The helper names its scratch folder first thing; a stop before that frame was read
      // finds the name still in the pipe.
      while (tempFolder.empty() && !reader.Broken()) {
        const int left = child.Read(buf, sizeof buf, kKilledHelperWaitMs);
        if (left <= 0) break;
        reader.Feed(buf, static_cast<size_t>(left));
        char kind = 0;
        std::string payload;
        while (reader.Next(kind, payload)) {
          if (kind == kGsJobTempFolder) tempFolder = payload;
        }
      }
      break;
    }
    const int n = child.Read(buf, sizeof buf, kCancelPollMs);
    if (n < 0) break;  // the helper has finished or died
    if (n == 0) continue;
    reader.Feed(buf, static_cast<size_t>(n));
    char kind = 0;
    std::string payload;
    while (reader.Next(kind, payload)) {
      try {
        switch (kind) {
          case kGsJobStdout: OnStdout(payload); break;
          case kGsJobStderr: OnStderr(payload); break;
          case kGsJobTempFolder: tempFolder = payload; break;
          case kGsJobResult:
            result = DecodeGsJobResult(payload);
            haveResult = true;
            break;
        }
      } catch (...) {
        // A handler's failure must not leave the helper running unreaped.
      }
    }
    if (reader.Broken()) {
      child.Kill();
      break;
    }
  }
  child.Wait();
  RemoveGsJobTempFolder(tempFolder);
  return haveResult ? result : gs_error_Fatal;
}
