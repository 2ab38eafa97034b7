/*
 * Runs the Ghostscript library in process, with its stdio and poll callbacks given the operation
 * object as handle. Output is collected into per-run strings, and input is read from one
 * process-wide source shared by every operation. Run creates an instance and permits reading of
 * the listed paths. It then runs the arguments, exits and deletes the instance. The page count
 * quotes the path into a PostScript query run with -c, then reads the number from the captured
 * output.
 */
#include "modules/pdf_compress/ghostscript_operation.h"

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include <climits>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_stdinMutex;
GsStdinSource g_stdinSource;  // empty: end of file

}  // namespace

void SetGsStdinSource(GsStdinSource source) {
  std::lock_guard<std::mutex> lock(g_stdinMutex);
  g_stdinSource = std::move(source);
}

void CGhostScriptOperation::BeginRun() {
  // A cancel set before Run survives only when keepEarlyCancel_ is set. Output is cleared, so the
  // captures hold this run alone.
  if (!keepEarlyCancel_) cancel_.store(false);
  stdout_.clear();
  stderr_.clear();
}

int CGhostScriptOperation::Run(const std::vector<const char*>& args) {
  BeginRun();
  void* instance = nullptr;
  int code = gsapi_new_instance(&instance, nullptr);
  if (code < 0) return code;
  instance_ = instance;
  gsapi_set_stdio_with_handle(instance, GsStdinCallback, GsStdoutCallback, GsStderrCallback, this);
  gsapi_set_poll_with_handle(instance, GsPollCallback, this);
  code = gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
  // Each path is added only while every earlier setup call returned 0.
  for (const std::string& path : permitReading_) {
    if (code != 0) break;
    code = gsapi_add_control_path(instance, GS_PERMIT_FILE_READING, path.c_str());
  }
  if (code == 0) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The API takes char**; argc excludes the null terminator.
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    code = gsapi_init_with_args(instance, static_cast<int>(args.size()), argv.data());
  }
  const int exitCode = gsapi_exit(instance);
  // gs_error_Quit counts as a normal end. For example, init giving gs_error_Quit with exit 0
  // yields 0; any other init error is returned in place of the exit code.
  const int result = (code == 0 || code == gs_error_Quit) ? exitCode : code;
  gsapi_delete_instance(instance);
  instance_ = nullptr;
  return result;
}

int CGhostScriptOperation::OnStdout(const std::string& chunk) {
  stdout_ += chunk;
  // Reporting the whole chunk as consumed stops the library from resending it.
  return static_cast<int>(chunk.size());
}

int CGhostScriptOperation::OnStderr(const std::string& chunk) {
  stderr_ += chunk;
  return static_cast<int>(chunk.size());
}

int GsStdinCallback(void* handle, char* buffer, int count) {
  if (count <= 0 || !buffer) return 0;
  try {
    GsStdinSource source;
    {
      std::lock_guard<std::mutex> lock(g_stdinMutex);
      // The source is copied under the lock and called without it, so SetGsStdinSource can replace
      // it meanwhile.
      source = g_stdinSource;
    }
    if (!source) return 0;
    int n = 0;
    // Fills at most one line per call. With count 4 and a source giving "ab\ncd", it returns 3
    // with "ab\n".
    while (n < count) {
      const int c = source();
      if (c < 0) return 0;  // end of file, even after some characters
      buffer[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    return n;
  } catch (...) {
    // An exception from the source reaches the library as -1 rather than unwinding through C code.
    return -1;
  }
}

int GsStdoutCallback(void* handle, const char* text, int length) {
  // Output without an object or text is dropped but counted as written; a length of -3 returns 0.
  if (!handle || !text || length <= 0) return length > 0 ? length : 0;
  try {
    return static_cast<CGhostScriptOperation*>(handle)->OnStdout(std::string(text, static_cast<size_t>(length)));
  } catch (...) {
    return length;
  }
}

int GsStderrCallback(void* handle, const char* text, int length) {
  if (!handle || !text || length <= 0) return length > 0 ? length : 0;
  try {
    return static_cast<CGhostScriptOperation*>(handle)->OnStderr(std::string(text, static_cast<size_t>(length)));
  } catch (...) {
    return length;
  }
}

int GsPollCallback(void* handle) {
  // -1 makes the library stop the run once the operation is cancelled.
  return handle && static_cast<CGhostScriptOperation*>(handle)->IsCancelled() ? -1 : 0;
}

int ParseGsDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capped at INT_MAX+1 while accumulating, so long long never overflows. "-99999999999" gives
    // INT_MIN and "99999999999" gives INT_MAX. Text with no digits gives 0.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

std::string BuildPageCountQuery(const std::string& utf8Path) {
  std::string q = "(";
  for (unsigned char c : utf8Path) {
    // These three bytes would end or escape the PostScript string literal.
    if (c == '\\' || c == '(' || c == ')') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Line ends inside a string literal would be normalised; write control bytes in octal.
      char oct[5];
      // For example, byte 0x0A becomes "\012". Bytes below 0x80 need at most three octal digits,
      // so five chars hold it with the terminator.
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      q += oct;
    } else {
      q += static_cast<char>(c);
    }
  }
  // The = operator prints the count followed by a newline.
  q += ") (r) file runpdfbegin pdfpagecount =";
  return q;
}

// Takes the text between the last two newlines. "x\n12\n" gives 12; fewer than two newlines give
// 0.
int PageCountFromOutput(const std::string& captured) {
  const size_t last = captured.rfind('\n');
  if (last == std::string::npos || last == 0) return 0;
  const size_t before = captured.rfind('\n', last - 1);
  if (before == std::string::npos) return 0;
  return ParseGsDecimal(std::string_view(captured).substr(before + 1, last - before - 1));
}

int GetPdfPageCountUtf8(const std::string& utf8Path) {
  const std::string query = BuildPageCountQuery(utf8Path);
  // The first element stands where the API expects the program name. -dNODISPLAY because
  // the default device of the library is a display device, which fails without a display.
  const std::vector<const char*> args = {"-dQUIET", "-dNODISPLAY", "-c", query.c_str()};
  CGhostScriptOperation op;
  // SAFER stays on; the query may read this one file and nothing else of the user's.
  op.PermitReading(utf8Path);
  // Any nonzero result, including a cancel, gives 0, as does output that holds no number.
  if (op.Run(args) != 0) return 0;
  return PageCountFromOutput(op.CapturedStdout());
}
