#include "modules/pdf_compress/pdf_file_item.h"

#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"

namespace {

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
}

}  // namespace

CPDFFileItem::CPDFFileItem(const std::wstring& p) : CPDFFileItem(p, QueryFileSize(SOUI::SStringW(p))) {}

CPDFFileItem::CPDFFileItem(const std::wstring& p, uint64_t bytes)
    : baseName(GetBaseName(p)),
      fileName(FileNameOf(p)),
      path(p),
      sizeText(FormatFileSize(bytes).ToStd()),
      extension(GetExtension(p)),
      size(static_cast<int64_t>(bytes)) {
  source_.open(WideToUtf8(p), std::ios::in | std::ios::binary);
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
