// The page counters: GetPdfPageCount, an in-process Ghostscript run of a one-line query (the
// count a job's source is judged by), and PopplerPageCount, the read-back of a job's result.
#include <poppler/cpp/poppler-document.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/text_util.h"
#include "modules/pdf_compress/ghostscript_operation.h"
#include "modules/pdf_compress/pdf_compress.h"
#include "platform/win32/debug_output.h"

int GetPdfPageCount(const std::wstring& path) { return GetPdfPageCountUtf8(WideToUtf8(path)); }

int PopplerPageCount(const std::string& utf8Path) {
  // poppler's own complaints about a damaged result go to the debug output, not to stderr.
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function(
        [](const std::string& message, void*) { OutputDebugStringW((L"poppler: " + Utf8ToWide(message)).c_str()); },
        nullptr);
  });
  const std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(utf8Path));
  return doc ? doc->pages() : 0;
}
