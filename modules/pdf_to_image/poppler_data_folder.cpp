/*
 * Chooses poppler's data folder from up to three candidate paths and hands the first existing one
 * to poppler. The form without arguments gathers the two base folders itself.
 */
#include "modules/pdf_to_image/poppler_data_folder.h"

#include <sys/stat.h>

#include <poppler-global.h>

#include "core/path_util.h"
#include "core/text_util.h"


namespace {

std::wstring Join(std::wstring folder, const wchar_t* tail) {
  while (!folder.empty() && folder.back() == L'/') folder.pop_back();
  return folder + tail;
}

bool IsFolder(const std::wstring& path) {
  struct stat st {};
  // An empty candidate, left by an empty base folder, counts as no folder, as does a failed stat.
  return !path.empty() && ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::wstring SetPopplerDataFolder(const std::wstring& dataFolder, const std::wstring& programFolder) {
  const std::wstring candidates[] = {
      dataFolder.empty() ? std::wstring() : Join(dataFolder, L"/popplerdata"),
      programFolder.empty() ? std::wstring() : Join(programFolder, L"/popplerdata"),
      programFolder.empty() ? std::wstring() : Join(programFolder, L"/../../VNPDFCompress/popplerdata"),
  };
  for (const auto& candidate : candidates) {
    if (!IsFolder(candidate)) continue;
    poppler::set_data_dir(WideToUtf8(candidate));
    return candidate;
  }
  return {};
}

std::wstring SetPopplerDataFolder() {
  std::wstring programFolder;
  // When the program folder cannot be found, both of its candidates are empty and skipped.
  if (!GetExeDir(programFolder)) programFolder.clear();
  return SetPopplerDataFolder(GetDataFolder().ToStd(), programFolder);
}
