// Where one pool conversion puts its output. The conversion names the place (folder, base name,
// extension), lets the image library write the file at WritePath(), and then keeps the file
// under its final, unique name (Commit) or drops whatever was prepared or written (Abort).
#pragma once

#include <string>

class CImgOutputTarget {
 public:
  CImgOutputTarget() = default;
  ~CImgOutputTarget();
  CImgOutputTarget(const CImgOutputTarget&) = delete;
  CImgOutputTarget& operator=(const CImgOutputTarget&) = delete;

  // Prepares the output "folder/subFolder/baseName.extension" for the source (subFolder may be
  // empty; missing folders are created); false with error() when the folder cannot take it.
  bool Open(const std::wstring& folder, const std::wstring& subFolder, const std::wstring& baseName,
            const std::wstring& extension, const std::wstring& source);
  // Where the library writes the file; empty until Open succeeded.
  const std::wstring& WritePath() const { return writePath_; }
  // The written file becomes the output: finalPath receives its name ("name.ext", else
  // "name_0.ext", "name_1.ext" ... when taken). False with error() when it cannot be kept.
  bool Commit(std::wstring& finalPath);
  // Removes what Open prepared and what was written there.
  void Abort();

  const std::wstring& error() const { return error_; }

 private:
  std::wstring writePath_;
  std::wstring error_;
  bool open_ = false;
};
