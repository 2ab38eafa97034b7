// CGhostScriptOperation::RunInHelper: the job runs in the helper program, whose frames are
// turned back into the same output calls an in-process run makes.
#include <ghostscript/gserrors.h>

#include "modules/pdf_compress/ghostscript_operation.h"
#include "modules/pdf_compress/gs_job_channel.h"
#include "modules/pdf_compress/gs_job_process.h"

namespace {

// How often the reader looks at the cancel flag while the helper is quiet.
constexpr DWORD kCancelPollMs = 50;

}  // namespace

int CGhostScriptOperation::RunInHelper(const std::vector<const char*>& args, const std::string& scratchFolder) {
  BeginRun();
  return RunHelperJob(args, scratchFolder);
}

int CGhostScriptOperation::RunHelperJob(const std::vector<const char*>& args, const std::string& scratchFolder) {
  if (IsCancelled()) return gs_error_Fatal;  // a kept early request: no helper at all
  if (scratchFolder.empty()) return gs_error_Fatal;
  const std::string scratchOption = kGsJobScratchOption + scratchFolder;
  std::vector<const char*> list = {scratchOption.c_str()};
  list.insert(list.end(), args.begin(), args.end());
  CGsJobProcess child;
  if (!child.Start(GsJobProgramPath(), list)) return gs_error_Fatal;

  CGsJobFrameReader reader;
  bool haveResult = false;
  int result = gs_error_Fatal;
  char buf[65536];
  for (;;) {
    if (IsCancelled()) {
      child.Kill();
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
  // The scratch folder is the caller's: it goes with the job once the helper has ended.
  child.Wait();
  return haveResult ? result : gs_error_Fatal;
}
