// One Ghostscript job run through the Ghostscript API, with what the interpreter writes
// captured, and the PDF page counter built on it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CGhostScriptOperation {
 public:
  CGhostScriptOperation() = default;
  virtual ~CGhostScriptOperation() = default;
  CGhostScriptOperation(const CGhostScriptOperation&) = delete;
  CGhostScriptOperation& operator=(const CGhostScriptOperation&) = delete;

  // Runs one job in this process: new instance, stdio and poll callbacks, UTF-8 arguments,
  // init with the list, exit, delete. 0 on success, else a Ghostscript error code. Clears the
  // cancel flag and both captures first.
  int Run(const std::vector<const char*>& args);

  // Runs the same list in the job helper program (a separate process linked to Ghostscript
  // that makes the same API calls), with the job's private scratch folder (see
  // gs_job_channel.h). Its output reaches OnStdout and OnStderr chunk by chunk as the
  // interpreter wrote it; the output file stays in the scratch folder for the caller. Setting
  // the cancel flag kills the helper, so the job stops at once even though Ghostscript itself
  // never polls. Returns what Run returned in the helper, gs_error_Fatal when the helper could
  // not be started or died.
  int RunInHelper(const std::vector<const char*>& args, const std::string& scratchFolder);

  // Files that the interpreter may read although it runs with SAFER; given to Ghostscript
  // before initialisation. Path patterns follow Ghostscript's rules ("*" is a wildcard).
  void PermitReading(std::string utf8Path) { permitReading_.push_back(std::move(utf8Path)); }

  // The stop request; may be set from any thread. A request made before a run starts is
  // cleared by that run, unless the owner asked to keep such requests: an operation made for
  // one job (a compression mission) is cancelled even when the request came before the run.
  void Cancel() { cancel_.store(true); }
  void KeepEarlyCancel(bool keep) { keepEarlyCancel_ = keep; }
  bool IsCancelled() const { return cancel_.load(); }

  const std::string& CapturedStdout() const { return stdout_; }
  const std::string& CapturedStderr() const { return stderr_; }

  virtual int OnStdout(const std::string& chunk);
  virtual int OnStderr(const std::string& chunk);

 protected:
  // Clears the cancel flag and the captures at the start of a run.
  void BeginRun();
  // RunInHelper without BeginRun: for an owner whose run began earlier (a stop request that
  // comes while it prepares the job is kept).
  int RunHelperJob(const std::vector<const char*>& args, const std::string& scratchFolder);

 private:
  void* instance_ = nullptr;
  std::atomic<bool> cancel_{false};
  bool keepEarlyCancel_ = false;
  std::string stdout_;
  std::string stderr_;
  std::vector<std::string> permitReading_;
};

// The interpreter's callbacks; the handle is the operation. No exception leaves them.
int GsStdinCallback(void* handle, char* buffer, int count);
int GsStdoutCallback(void* handle, const char* text, int length);
int GsStderrCallback(void* handle, const char* text, int length);
int GsPollCallback(void* handle);

// What the stdin callback reads from, one character per call (EOF ends). The program's
// source always gives end of file, so a job never waits for input; tests feed bytes.
using GsStdinSource = std::function<int()>;
void SetGsStdinSource(GsStdinSource source);

// The number of pages of the PDF at path, or 0 when Ghostscript cannot count them.
int GetPdfPageCount(const std::wstring& path);
int GetPdfPageCountUtf8(const std::string& utf8Path);

// Pieces of the page count, open for tests.
// The decimal value of a text: leading blanks and one sign, then digits up to the first
// other character; 0 without digits; clamped to the int range.
int ParseGsDecimal(std::string_view text);
// The query program for a UTF-8 path: a PostScript string literal of the path (backslash,
// parentheses and control characters escaped), then (r) file runpdfbegin pdfpagecount =.
std::string BuildPageCountQuery(const std::string& utf8Path);
// The page count in a capture: the text between its last two line feeds, else 0.
int PageCountFromOutput(const std::string& captured);
