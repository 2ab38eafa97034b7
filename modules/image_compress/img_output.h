// Where one pool conversion puts its output, through the program's safe outputs: the folder is
// opened once (the product sub-folder only when it is the user's own), a hidden work file is
// created there with the source's permissions, the image library writes into a private scratch
// folder of the job, and the result is copied into the work file, which takes the first free
// name ("name.ext", "name_0.ext", ...) only when it is complete. A failed or cancelled
// conversion leaves nothing in the destination.
#pragma once

#include <memory>
#include <string>

#include "core/safe_output.h"

class CImgOutputTarget {
 public:
  CImgOutputTarget() = default;
  ~CImgOutputTarget();
  CImgOutputTarget(const CImgOutputTarget&) = delete;
  CImgOutputTarget& operator=(const CImgOutputTarget&) = delete;

  // Prepares the output "folder/subFolder/baseName.extension" of the source (subFolder may be
  // empty) in the batch (null: a batch of its own); false with error() when the folder cannot
  // take it.
  bool Open(std::shared_ptr<COutputBatch> batch, const std::wstring& folder, const std::wstring& subFolder,
            const std::wstring& baseName, const std::wstring& extension, const std::wstring& source);
  // Where the library writes the file: inside the job's scratch folder. Empty until Open
  // succeeded.
  const std::wstring& WritePath() const { return writePath_; }
  // The written file becomes the output; finalPath receives its name. False with error() when
  // it cannot be kept (nothing is then left of it).
  bool Commit(std::wstring& finalPath);
  // Drops the work file and the scratch folder.
  void Abort();

  // Why the last step failed: a source text of the program.
  const std::wstring& error() const { return error_; }

 private:
  bool Fail(OutputFailure why);

  std::unique_ptr<COutputJob> job_;
  std::unique_ptr<COutputFile> file_;
  std::wstring title_;
  std::wstring extension_;
  std::wstring writePath_;
  std::wstring error_;
};
