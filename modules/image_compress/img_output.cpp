#include "modules/image_compress/img_output.h"

#include <unistd.h>

#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"

CImgOutputTarget::~CImgOutputTarget() { Abort(); }

bool CImgOutputTarget::Open(const std::wstring& folder, const std::wstring& subFolder, const std::wstring& baseName,
                            const std::wstring& extension, const std::wstring&) {
  Abort();
  std::wstring dir = folder;
  if (dir.empty() || dir.back() != L'/') dir += L'/';
  if (!subFolder.empty()) dir += subFolder + L"/";
  if (dir.size() > 1) CreateFolderTreeStd(dir.substr(0, dir.size() - 1));
  // The unique name is held by an empty file until the library replaces it.
  writePath_ = ReserveUniqueFileName(dir + baseName + L"." + extension).ToStd();
  if (writePath_.empty()) {
    error_ = L"No output file name could be reserved";
    return false;
  }
  open_ = true;
  return true;
}

bool CImgOutputTarget::Commit(std::wstring& finalPath) {
  if (!open_) return false;
  finalPath = writePath_;
  open_ = false;
  return true;
}

void CImgOutputTarget::Abort() {
  if (!open_) return;
  open_ = false;
  ::unlink(WideToUtf8(writePath_).c_str());
}
