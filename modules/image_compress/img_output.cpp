/*
 * Prepares a destination by opening the folder in a batch, then creating a work file and a job
 * with its own scratch folder, and builds the write path inside that scratch folder. Commit copies
 * the written file into the work file and gives it its name. Every failure, Abort and the
 * destructor drop the file first and then the job.
 */
#include "modules/image_compress/img_output.h"

CImgOutputTarget::~CImgOutputTarget() { Abort(); }

bool CImgOutputTarget::Fail(OutputFailure why) {
  error_ = OutputFailureText(why);
  Abort();
  return false;
}

bool CImgOutputTarget::Open(std::shared_ptr<COutputBatch> batch, const std::wstring& folder,
                            const std::wstring& subFolder, const std::wstring& baseName,
                            const std::wstring& extension, const std::wstring& source) {
  // Abort runs first, so that a second Open drops the previous work file and scratch folder.
  Abort();
  error_.clear();
  if (!batch) batch = COutputBatch::Create();
  std::wstring dir = folder;
  // Only one trailing slash is cut, and a bare "/" is kept: "out/" becomes "out".
  if (dir.size() > 1 && dir.back() == L'/') dir.pop_back();
  if (dir.empty() || baseName.empty()) return Fail(OutputFailure::kPath);
  OutputFailure why = OutputFailure::kNone;
  const std::shared_ptr<COutputFolder> target = batch->OpenFolder(dir, subFolder, &why);
  if (!target) return Fail(why);
  job_ = std::make_unique<COutputJob>();
  file_ = job_->CreateFile(target, OutputModeFromSource(source), &why);
  if (!file_) return Fail(why);
  const std::wstring scratch = job_->ScratchFolder();
  if (scratch.empty()) return Fail(OutputFailure::kPath);
  title_ = baseName;
  extension_ = extension;
  // A separator is added only when the scratch folder lacks one, so scratch "t/" or "t", baseName
  // "x" and extension "jpg" both give "t/x.jpg".
  writePath_ = scratch + (scratch.back() == L'/' ? L"" : L"/") + baseName + L"." + extension;
  return true;
}

bool CImgOutputTarget::Commit(std::wstring& finalPath) {
  if (!file_) return false;
  if (!file_->CopyFromPath(writePath_) || !file_->Commit({title_, extension_, COutputName::kUnderscore}))
    return Fail(file_->Failure());
  finalPath = file_->FinalPath();
  file_.reset();
  Abort();
  return true;
}

void CImgOutputTarget::Abort() {
  file_.reset();  // an uncommitted work file goes with its object
  job_.reset();   // and the scratch folder with its job
  writePath_.clear();
}
