// qx-gs-job: runs one Ghostscript job for the PDF compression engine in its own process,
// so that the engine can stop a job at once (by killing this process) and a crash inside
// Ghostscript fails one job instead of the program. argv: the helper's own name, the option
// "--scratch=FOLDER" (the job's private scratch folder), then the job's argument list exactly
// as the engine built it, its first element standing where Ghostscript expects the program
// name. What the interpreter prints goes back as frames on standard output; the document it
// writes stays in FOLDER for the engine.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modules/pdf_compress/ghostscript_operation.h"
#include "modules/pdf_compress/gs_job_channel.h"

namespace {

int g_channel = -1;

void Send(const std::string& frame) {
  const char* p = frame.data();
  size_t left = frame.size();
  while (left > 0) {
    const ssize_t n = ::write(g_channel, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(3);  // the engine is gone: nobody waits for this job any more
    p += n;
    left -= static_cast<size_t>(n);
  }
}

class CForwardingOperation : public CGhostScriptOperation {
 public:
  int OnStdout(const std::string& chunk) override {
    Send(EncodeGsJobFrame(kGsJobStdout, chunk));
    return static_cast<int>(chunk.size());
  }
  int OnStderr(const std::string& chunk) override {
    Send(EncodeGsJobFrame(kGsJobStderr, chunk));
    return static_cast<int>(chunk.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Frames get a descriptor of their own; anything a library prints on 1 or 2 goes nowhere.
  g_channel = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (g_channel < 0) return 2;
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull >= 0) {
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
  }

  const size_t optionLength = sizeof kGsJobScratchOption - 1;
  if (argc < 3 || std::strncmp(argv[1], kGsJobScratchOption, optionLength) != 0) return 2;
  const std::string scratch = argv[1] + optionLength;
  if (scratch.empty() || scratch[0] != '/') return 2;
  // Ghostscript's own temporary files go into the job's folder too.
  ::setenv("TMPDIR", scratch.c_str(), 1);

  std::vector<const char*> args(argv + 2, argv + argc);
  CForwardingOperation op;
  Send(EncodeGsJobResult(op.Run(args)));
  return 0;
}
