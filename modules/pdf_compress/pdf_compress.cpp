#include "modules/pdf_compress/pdf_compress.h"

#include <ghostscript/gserrors.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/text_util.h"
#include "modules/pdf_compress/gs_job_channel.h"

namespace {

const std::wstring kSucceeded = L"业务成功";
const std::wstring kFailed = L"业务失败";
const std::wstring kUserQuit = L"用户退出";
const std::wstring kBadInput = L"输入文件错误";

// An input the interpreter can read through: a regular file. A named pipe under a PDF's name
// would keep the job waiting for a writer for good.
bool IsInputFile(const std::string& utf8) {
  struct stat st;
  return !utf8.empty() && ::stat(utf8.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string AbsoluteUtf8(const std::string& utf8) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(utf8), ec);
  return ec ? utf8 : abs.string();
}

}  // namespace

const char* PdfSettingsArgument(int mode) {
  switch (mode) {
    case 1: return "-dPDFSETTINGS=/screen";
    case 2: return "-dPDFSETTINGS=/ebook";
    case 3: return "-dPDFSETTINGS=/printer";
    case 4: return "-dPDFSETTINGS=/prepress";
    default: return "-dPDFSETTINGS=/default";
  }
}

std::vector<std::string> BuildCompressArguments(const std::string& inputUtf8, const std::string& outputUtf8,
                                                int mode, int resolution, bool downsample,
                                                const std::string& userPasswordUtf8) {
  // Absolute paths: a name that began with "-", "@" or "%" would otherwise be read as an
  // option, an argument file or a device.
  std::string output;
  for (char c : AbsoluteUtf8(outputUtf8)) {
    output += c;
    if (c == '%') output += '%';
  }
  const std::string ds = downsample ? "true" : "false";
  std::vector<std::string> args = {
      "ghostscript",
      "-sDEVICE=pdfwrite",
      "-dCompatibilityLevel=1.7",
      PdfSettingsArgument(mode),
      "-dCompressMode=3",
      "-dColorImageResolution=" + std::to_string(resolution),
      "-dNOPAUSE",
      "-dPreserveAnnots=false",
      "-dCompressPages=true",
      "-dCompressFonts=true",
      "-dDownsampleColorImages=" + ds,
      "-dDownsampleGrayImages=" + ds,
      "-dDownsampleMonoImages=" + ds,
      "-sOutputFile=" + output,
      AbsoluteUtf8(inputUtf8),
  };
  if (!userPasswordUtf8.empty()) args.push_back("-sUserPassword=" + userPasswordUtf8);
  return args;
}

int CPDFCompress::RunJob(COutputJob& job, COutputFile& output, int mode, int resolution, bool downsample,
                         const std::wstring& userPassword) {
  const std::wstring& scratch = job.ScratchFolder();
  if (scratch.empty()) return gs_error_ioerror;
  const std::string scratchUtf8 = WideToUtf8(scratch);
  const std::vector<std::string> list =
      BuildCompressArguments(WideToUtf8(inputPath_), scratchUtf8 + "/" + kGsJobOutputName, mode, resolution,
                             downsample, WideToUtf8(userPassword));
  std::vector<const char*> args;
  for (const std::string& a : list) args.push_back(a.c_str());

  pagesDone_ = 0;
  deviceIoError_ = false;
  evidenceTail_.clear();
  const int result = RunHelperJob(args, scratchUtf8);
  if (result != 0) return result;
  // Ghostscript said yes; the job succeeded only when nothing contradicts it: no I/O error of
  // the device, a file, and a document with pages (a truncated or header-only source is
  // "repaired" into one without a single page).
  const std::string produced = scratchUtf8 + "/" + kGsJobOutputName;
  struct stat st;
  if (deviceIoError_ || pagesDone_ == 0 || ::lstat(produced.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size == 0)
    return gs_error_ioerror;
  // Into the work file through its checked writes: a full disk fails the output with its reason.
  if (!output.CopyFromPath(Utf8ToWide(produced))) return gs_error_ioerror;
  // The output must open as a PDF and keep every page of the source (pages the interpreter
  // could not read are left out silently); another parser than the one that wrote it reads it
  // back. A source whose count the interpreter did not tell is not compared.
  const int outputPages = PopplerPageCount(output.ReadablePath());
  if (outputPages <= 0 || (pageTotal_ > 0 && outputPages != pageTotal_)) return gs_error_rangecheck;
  return 0;
}

void CPDFCompress::Report(int result) {
  if (IsCancelled()) {
    OnFinished(-1, kUserQuit, L"");
  } else if (result != 0) {
    OnFailed(result, kFailed, L"");
  } else {
    if (progress_) progress_(100.0, pageTotal_, pageTotal_);
    OnFinished(0, kSucceeded, L"");
  }
}

void CPDFCompress::Compress(const std::wstring& inputPath, COutputJob& job, COutputFile& output, int mode,
                            int resolution, bool downsample, const std::wstring& userPassword) {
  BeginRun();  // the run starts here: a stop from now on is kept
  inputPath_ = inputPath;
  outputPath_ = output.WorkPath();
  if (!IsInputFile(WideToUtf8(inputPath))) {
    OnFailed(-1, kBadInput, inputPath);
    return;
  }
  Report(RunJob(job, output, mode, resolution, downsample, userPassword));
}

void CPDFCompress::Compress(const std::wstring& inputPath, const std::wstring& outputPath, int mode,
                            int resolution, bool downsample, const std::wstring& userPassword) {
  BeginRun();  // the run starts here: a stop from now on is kept
  inputPath_ = inputPath;
  outputPath_ = outputPath;
  if (!IsInputFile(WideToUtf8(inputPath))) {
    OnFailed(-1, kBadInput, inputPath);
    return;
  }
  const std::string absolute = AbsoluteUtf8(WideToUtf8(outputPath));
  const size_t slash = absolute.rfind('/');
  const std::wstring folderPath = Utf8ToWide(absolute.substr(0, slash + 1));
  const std::wstring name = Utf8ToWide(absolute.substr(slash + 1));
  OutputFailure why = OutputFailure::kNone;
  std::shared_ptr<COutputFolder> folder = COutputBatch::Create()->OpenFolder(folderPath, L"", &why);
  COutputJob job;
  std::unique_ptr<COutputFile> output = folder ? job.CreateFile(folder, OutputModeFromSource(inputPath), &why) : nullptr;
  if (!output || name.empty()) {
    OnFailed(gs_error_ioerror, kFailed, L"");
    return;
  }
  // What stood under the name goes (a link itself, never its target; never a folder).
  const std::string nameUtf8 = WideToUtf8(name);
  struct stat st;
  if (::fstatat(folder->Fd(), nameUtf8.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
    ::unlinkat(folder->Fd(), nameUtf8.c_str(), 0);

  int result = RunJob(job, *output, mode, resolution, downsample, userPassword);
  if (result == 0 && !IsCancelled() && !output->Commit({name, L"", COutputName::kExact})) result = gs_error_ioerror;
  Report(result);
}

void CPDFCompress::OnFailed(int code, const std::wstring& message, std::wstring detail) {
  if (failed_) {
    if (detail.empty()) detail = inputPath_;
    failed_(code, message, detail);
  }
}

void CPDFCompress::OnFinished(int code, const std::wstring& message, std::wstring detail) {
  if (finished_) {
    if (detail.empty()) detail = inputPath_;
    finished_(code, message, detail);
  }
}

void CPDFCompress::NoteEvidence(const std::string& chunk) {
  const std::string text = evidenceTail_ + chunk;
  if (GsTextReportsIoError(text)) deviceIoError_ = true;
  // Enough of the end to complete a marker that the next chunk finishes.
  evidenceTail_ = text.size() > 32 ? text.substr(text.size() - 32) : text;
}

int CPDFCompress::OnStdout(const std::string& chunk) {
  // The PDF interpreter prints its errors on the standard output.
  NoteEvidence(chunk);
  std::string low = chunk;
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  const size_t through = low.find("through");
  if (through != std::string::npos) {
    const size_t start = through + 7;
    const size_t dot = low.find('.', start);
    pageTotal_ = ParseGsDecimal(std::string_view(low).substr(start, dot == std::string::npos ? std::string::npos : dot - start));
  }
  // "Page N" chunks; one too short to hold a number is skipped.
  if (low.size() >= 5 && low.compare(0, 4, "page") == 0) {
    const size_t lf = low.find('\n', 5);
    const int page = ParseGsDecimal(std::string_view(low).substr(5, lf == std::string::npos ? std::string::npos : lf - 5));
    ++pagesDone_;
    if (progress_) {
      float percent = 0.0f;
      if (pageTotal_ > 0) percent = static_cast<float>(page) / static_cast<float>(pageTotal_) * 100.0f;
      percent = std::clamp(percent, 0.0f, 100.0f);
      progress_(static_cast<double>(percent), page, pageTotal_);
    }
  }
  return IsCancelled() ? 1 : static_cast<int>(chunk.size());
}

int CPDFCompress::OnStderr(const std::string& chunk) {
  NoteEvidence(chunk);
  return static_cast<int>(chunk.size());
}

bool GsTextReportsIoError(const std::string& text) {
  return text.find("ioerror") != std::string::npos || text.find("Unrecoverable error") != std::string::npos;
}
