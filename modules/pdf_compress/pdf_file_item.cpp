#include "modules/pdf_compress/pdf_file_item.h"

#include <sys/stat.h>

#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"

namespace {

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
}

}  // namespace

CPDFFileItem::CPDFFileItem(const std::wstring& p) : CPDFFileItem(p, LookAtSource(p)) {}

CPDFFileItem::CPDFFileItem(const std::wstring& p, const SourceLook& look)
    : baseName(GetBaseName(p)),
      fileName(FileNameOf(p)),
      path(p),
      sizeText(FormatFileSize(look.bytes).ToStd()),
      extension(GetExtension(p)),
      size(static_cast<int64_t>(look.bytes)) {
  // Only a regular file is opened: the open of a named pipe would wait for a writer (and hang
  // the import), and nothing else under a PDF's name can be one.
  if (look.regular) source_.open(WideToUtf8(p), std::ios::in | std::ios::binary);
}

CPDFFileItem::SourceLook CPDFFileItem::LookAtSource(const std::wstring& p) {
  struct stat st {};
  if (p.empty() || ::stat(WideToUtf8(p).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return SourceLook{};
  return SourceLook{static_cast<uint64_t>(st.st_size), true};
}

void CPDFFileItem::Release() {
  bool destroy = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    listed = false;
    released_ = true;
    destroy = ShouldDestroyLocked();
  }
  if (destroy) delete this;
}

void CPDFFileItem::Hold() {
  std::lock_guard<std::mutex> lock(mutex);
  ++holds_;
}

void CPDFFileItem::Unhold() {
  bool destroy = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (holds_ > 0) --holds_;
    destroy = ShouldDestroyLocked();
  }
  if (destroy) delete this;
}
