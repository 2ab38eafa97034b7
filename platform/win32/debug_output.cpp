/*
 * Writes debug text as UTF-8 to stderr, only when an environment variable is set to exactly "1".
 */
#include "platform/win32/debug_output.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/win32/codepage.h"

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  const char* flag = std::getenv("QXPDF_DEBUG_LOG");
  if (!flag || std::strcmp(flag, "1") != 0) return;
  const std::string bytes = EncodeCodePage(CP_UTF8, std::wstring_view(text, std::wcslen(text)));
  // One write per call keeps lines of several threads apart.
  size_t done = 0;
  while (done < bytes.size()) {
    // write may accept only part of the text, so the loop resumes at the remainder and stops on
    // error.
    const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}
