#include "modules/pdf_compress/pdf_compress.h"

#include <ghostscript/gserrors.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/text_util.h"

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

// A file that exists and holds at least one byte.
bool NonEmptyFile(const std::string& utf8) {
  struct stat st;
  return !utf8.empty() && ::stat(utf8.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void DeleteFileIfExists(const std::wstring& path) {
  const std::string utf8 = WideToUtf8(path);
  struct stat st;
  if (!utf8.empty() && ::lstat(utf8.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(utf8.c_str());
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

void CPDFCompress::Compress(const std::wstring& inputPath, const std::wstring& outputPath, int mode,
                            int resolution, bool downsample, const std::wstring& userPassword) {
  inputPath_ = inputPath;
  outputPath_ = outputPath;
  const std::string input = WideToUtf8(inputPath);
  const std::string output = WideToUtf8(outputPath);
  if (!IsInputFile(input)) {
    OnFailed(-1, kBadInput, inputPath);
    return;
  }
  const std::vector<std::string> list =
      BuildCompressArguments(input, output, mode, resolution, downsample, WideToUtf8(userPassword));
  std::vector<const char*> args;
  for (const std::string& a : list) args.push_back(a.c_str());

  // Removes the empty placeholder that reserved the output name.
  DeleteFileIfExists(outputPath);

  pagesDone_ = 0;
  const int result = RunInHelper(args);
  if (IsCancelled()) {
    OnFinished(-1, kUserQuit, L"");
  } else if (result != 0) {
    OnFailed(result, kFailed, L"");
  } else if (!NonEmptyFile(output) || pagesDone_ == 0) {
    // Ghostscript said yes but wrote nothing usable: no file, or a document without a
    // single page, which is what it "repairs" a truncated or header-only file into.
    OnFailed(gs_error_ioerror, kFailed, L"");
  } else {
    if (progress_) progress_(100.0, pageTotal_, pageTotal_);
    OnFinished(0, kSucceeded, L"");
  }
}

void CPDFCompress::OnFailed(int code, const std::wstring& message, std::wstring detail) {
  if (failed_) {
    if (detail.empty()) detail = inputPath_;
    failed_(code, message, detail);
  }
  if (message == kFailed) DeleteFileIfExists(outputPath_);
}

void CPDFCompress::OnFinished(int code, const std::wstring& message, std::wstring detail) {
  if (message == kUserQuit) DeleteFileIfExists(outputPath_);
  if (finished_) {
    if (detail.empty()) detail = inputPath_;
    finished_(code, message, detail);
  }
}

int CPDFCompress::OnStdout(const std::string& chunk) {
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
  return static_cast<int>(chunk.size());
}
