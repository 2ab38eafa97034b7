// "--files DIR", which every benchmark takes: the user's own files (documents, photos, videos)
// in place of the generated ones. The benchmark names each file it ran in its output and skips
// what it cannot use with a line saying why.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace benchfiles {

namespace fs = std::filesystem;

// Takes "--files DIR" (or "--files=DIR") out of the arguments, keeping the others in order;
// empty when it was not given.
inline fs::path TakeFilesOption(int& argc, char** argv) {
  fs::path dir;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (std::strncmp(argv[i], "--files=", 8) == 0) {
      dir = argv[i] + 8;
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return dir;
}

// The regular files directly in the folder, in name order, that the check accepts (it gives an
// empty text for a usable file, else why not); every other one is named with its reason.
inline std::vector<fs::path> UsableFiles(const fs::path& dir, const std::function<std::string(const fs::path&)>& whyNot) {
  std::vector<fs::path> all, usable;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) all.push_back(entry.path());
  if (ec) std::printf("cannot read the folder %s: %s\n", dir.c_str(), ec.message().c_str());
  std::sort(all.begin(), all.end());
  for (const fs::path& file : all) {
    std::string reason;
    if (!fs::is_regular_file(file, ec)) reason = "not a regular file";
    else reason = whyNot(file);
    if (reason.empty()) usable.push_back(file);
    else std::printf("skipping %s: %s\n", file.filename().c_str(), reason.c_str());
  }
  return usable;
}

// Whether the file's extension is ext (without the dot), in any letter case.
inline bool HasExtension(const fs::path& file, const std::string& ext) {
  std::string e = file.extension().string();
  if (!e.empty()) e.erase(0, 1);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e == ext;
}

// The PDFs of the folder whose pages can be counted (pageCount gives 0 or less for a damaged or
// protected one), each named with its page count.
inline std::vector<fs::path> UsablePdfs(const fs::path& dir, const std::function<int(const fs::path&)>& pageCount) {
  const auto files = UsableFiles(dir, [&](const fs::path& f) -> std::string {
    if (!HasExtension(f, "pdf")) return "not a PDF";
    if (pageCount(f) <= 0) return "its pages cannot be read (damaged or protected)";
    return "";
  });
  for (const auto& f : files) std::printf("file %s: %d pages\n", f.filename().c_str(), pageCount(f));
  return files;
}

}  // namespace benchfiles
