#include "modules/image_to_pdf/image2pdf_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <regex>
#include <thread>

#include "core/child_process.h"
#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "modules/image_compress/img_convert_task.h"
#include "modules/image_compress/img_format_table.h"
#include "modules/image_compress/img_task_result.h"
#include "modules/image_to_pdf/image2pdf_workers.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/kernel_handle.h"
#include "platform/win32/process.h"

namespace {

constexpr int kRandomLength = 16;
constexpr int kPollMs = 10;
// The longest file name most file systems take, in bytes.
constexpr size_t kNameMaxBytes = 255;

struct Runtime {
  std::mutex mutex;
  bool prepared = false;
  std::wstring python;
  std::wstring scripts;
  std::wstring testPython;
  std::wstring testScripts;
};

Runtime& TheRuntime() {
  static Runtime runtime;
  return runtime;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

bool IsRegularFile(const std::wstring& path) {
  struct stat st {};
  return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void DeleteFile(const std::wstring& path) {
  if (!path.empty()) ::unlink(WideToUtf8(path).c_str());
}

void DeleteAll(const std::vector<std::wstring>& paths) {
  for (const auto& p : paths) DeleteFile(p);
}

// The image format a copy is written in, by the source's extension (already lower case).
int FormatCodeFor(const std::wstring& extension) {
  if (extension == L"bmp") return 6;
  if (extension == L"png") return 62;
  if (extension == L"tif") return 80;
  if (extension == L"tiff") return 81;
  if (extension == L"gif") return 25;
  return 32;  // JPG, "jpeg" included
}

struct ImageSize {
  int width = -1;
  int height = -1;
};

// The image's pixel size; -1 x -1 when it cannot be measured.
ImageSize ProbeSize(const std::wstring& path) {
  CImgTaskResult probe;
  probe.inputPath = path;
  // Only a regular file is handed to the image library: opening a named pipe waits for good.
  if (!IsRegularFile(path) || CImgAnalyzeTask().Run(&probe) != 0 || probe.width <= 0 || probe.height <= 0 ||
      probe.width > INT_MAX || probe.height > INT_MAX)
    return {};
  return {static_cast<int>(probe.width), static_cast<int>(probe.height)};
}

// What one conversion holds at its peak, estimated from its pixel counts: the image library
// keeps 8 bytes a pixel (16 bits a channel) for the decoded picture and an upright copy of it,
// for the scaled picture and the step between the two sizes, and about as much again for the
// encoded file before it is written. An image of unknown size is taken to need everything.
std::uint64_t WorkingBytes(ImageSize source, ImageSize target) {
  if (source.width <= 0 || source.height <= 0) return UINT64_MAX;
  const bool scaled = target.width > 0 && (target.width != source.width || target.height != source.height);
  const double from = static_cast<double>(source.width) * source.height;
  const double to = scaled ? static_cast<double>(target.width) * target.height : from;
  const double bytes = 8.0 * (2.0 * from + (scaled ? 2.0 * to : 0.0) + to);
  return bytes >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

// Whether the file begins like a PDF ("%PDF-").
bool LooksLikePdf(const std::wstring& path) {
  const int fd = ::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  char head[5] = {};
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, head, sizeof head) == sizeof head &&
                  std::string(head, sizeof head) == "%PDF-";
  ::close(fd);
  return ok;
}

// The 1-based image number of every progress line in the chunk, in order.
std::vector<long> ProgressNumbers(const std::wstring& text, const CImage2PDFRunner& runner) {
  static const std::wregex kLine(L"Current image\\[([0-9]+)/([0-9]+)\\]", std::regex::ECMAScript);
  std::vector<long> numbers;
  for (auto it = std::wsregex_iterator(text.begin(), text.end(), kLine); it != std::wsregex_iterator(); ++it) {
    if (runner.IsCancelled()) break;
    const std::wstring digits = (*it)[1].str();
    // More digits than any list could have: no image of this job.
    numbers.push_back(digits.size() > 9 ? -1 : std::stol(digits));
  }
  return numbers;
}

}  // namespace

void PrepareImage2PdfRuntime() {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.prepared) return;
  r.prepared = true;
  std::wstring folder;
  if (!GetExeDir(folder)) return;  // no program folder: every start fails as it should
  r.python = folder + L"pythonmodel64/python.exe";
  r.scripts = folder + L"pys";
}

std::wstring Image2PdfPythonPath() {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.testPython.empty() ? r.python : r.testPython;
}

std::wstring Image2PdfScriptsFolder() {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.testPython.empty() ? r.scripts : r.testScripts;
}

void SetImage2PdfRuntimeForTest(std::wstring pythonPath, std::wstring scriptsFolder) {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.testPython = std::move(pythonPath);
  r.testScripts = std::move(scriptsFolder);
}

std::wstring Image2PdfCopyTitle(const std::wstring& source, const std::wstring& random) {
  std::wstring base = GetBaseNameS(SOUI::SStringW(source)).ToStd();
  for (wchar_t& c : base) {
    if (c < 0x20 || c == 0x7F) c = L'_';
  }
  const std::wstring extension = Lower(GetExtension(source));
  // "_" + random + "." + extension must fit beside the base name.
  const size_t room = kNameMaxBytes - 2 - random.size() - WideToUtf8(extension).size();
  while (!base.empty() && WideToUtf8(base).size() > room) base.pop_back();
  return base + L"_" + random;
}

CImage2PDFRunner::CImage2PDFRunner() : cancel_(std::make_shared<std::atomic<bool>>(false)) {}

void CImage2PDFRunner::ReportProgress(double percent, int index, const std::wstring& path) {
  if (onProgress) onProgress(percent, index, path);
}

void CImage2PDFRunner::ReportError(int code, const std::wstring& message, const std::wstring& detail) {
  if (onError) onError(code, message, detail);
}

std::wstring CImage2PDFRunner::PrepareImage(const std::wstring& source, int width, int height, int quality) {
  const std::wstring extension = Lower(GetExtension(source));
  const std::wstring folder = GetTempFolder().ToStd();
  if (folder.empty() || !CreateFolderTreeStd(folder)) return std::wstring();
  // Only a regular file is handed to the image library: opening a named pipe waits for good.
  if (!IsRegularFile(source)) return std::wstring();
  const std::wstring copy = MakeUniqueFileName(SOUI::SStringW(folder),
                                               SOUI::SStringW(Image2PdfCopyTitle(source, RandomAlnumString(kRandomLength))),
                                               SOUI::SStringW(extension))
                                .ToStd();
  if (copy.empty()) return std::wstring();

  CImgConvertTask task;
  task.cancelFlag = cancel_;
  const CiImgFormatEntry format = CiImgFormatTable::FindByCode(FormatCodeFor(extension));
  task.options.formatCode = format.code;
  task.options.formatText = format.EXT;
  task.options.width = width;
  task.options.height = height;
  task.options.quality = quality;
  CImgTaskResult result;
  result.inputPath = source;
  result.outputPath = copy;
  task.Run(&result);
  if (result.state != kImgConvertSucceeded) {
    DeleteFile(copy);
    return std::wstring();
  }
  return copy;
}

std::vector<std::wstring> CImage2PDFRunner::PrepareImages(const std::vector<std::wstring>& images, int quality,
                                                          bool uniformWidth) {
  const std::size_t count = images.size();
  const unsigned threads = Image2PdfWorkerThreads(count);
  const auto stop = [this] { return IsCancelled(); };
  std::vector<ImageSize> sizes(count);
  if (uniformWidth) {
    // An image that cannot be measured ends the whole preparation before any copy is made.
    const bool measured = RunInImageOrder(
        count, threads,
        [&](std::size_t i) {
          if (IsCancelled()) return false;
          sizes[i] = ProbeSize(images[i]);
          return !IsCancelled() && sizes[i].width > 0;
        },
        [&](std::size_t i) { ReportProgress(10.0, static_cast<int>(i), images[i]); }, stop);
    if (!measured) return {};
  } else {
    for (std::size_t i = 0; i < count && !IsCancelled(); ++i) ReportProgress(10.0, static_cast<int>(i), images[i]);
  }
  int widest = -1;
  for (const ImageSize& size : sizes) widest = std::max(widest, size.width);

  std::vector<std::wstring> copies(count);
  CMemoryBudget budget(Image2PdfMemoryBudget());
  const bool prepared = RunInImageOrder(
      count, threads,
      [&](std::size_t i) {
        const ImageSize kept = sizes[i];
        ImageSize target = kept;
        if (uniformWidth) {
          target.width = widest;
          target.height = static_cast<int>(static_cast<double>(kept.height) * widest / kept.width);
        }
        // Without uniform width the size is looked at only to share the memory out; an image
        // that cannot be measured runs alone (and its conversion says whether it can be read).
        const std::uint64_t need = WorkingBytes(uniformWidth ? kept : ProbeSize(images[i]), target);
        // A failed image closes the budget: an image still waiting for its memory never starts.
        const auto convert = [&] {
          copies[i] = PrepareImage(images[i], target.width, target.height, quality);
          bool ok = !copies[i].empty();
          // Compressed and not scaled: a copy that did not come out smaller is the source itself.
          if (ok && quality < 100 && target.width == kept.width && target.height == kept.height &&
              QueryFileSize(SOUI::SStringW(copies[i])) >= QueryFileSize(SOUI::SStringW(images[i]))) {
            DeleteFile(copies[i]);
            ok = CopyFileW(images[i].c_str(), copies[i].c_str(), FALSE);
          }
          return ok;
        };
        return budget.Run(need, convert, stop);
      },
      [&](std::size_t i) { ReportProgress(30.0, static_cast<int>(i), images[i]); }, stop);
  if (!prepared || IsCancelled()) {
    DeleteAll(copies);
    return {};
  }
  return copies;
}

bool CImage2PDFRunner::RunScript(const std::wstring& listFile, const std::wstring& outputFile,
                                 const std::vector<std::wstring>& copies) {
  PipePair pipe;
  CreatePipe(&pipe.readHandle, &pipe.writeHandle, nullptr, 0);
  CChildProcess child;
  child.inputHandle = INVALID_HANDLE_VALUE;
  child.outputHandle = pipe.writeHandle;
  child.killWithParent = true;  // the script never outlives the program
  child.environment = {L"PYTHONIOENCODING=UTF-8", L"PYTHONUNBUFFERED=1"};
  const std::wstring python = Image2PdfPythonPath();
  const std::wstring script = Image2PdfScriptsFolder() + L"/img2pdf.py";
  // The argument vector reaches the script as it is: no path needs quoting.
  const bool started =
      pipe.writeHandle != INVALID_HANDLE_VALUE && !python.empty() &&
      child.Start(python, {script, L"CImages2Pdf", listFile, outputFile}, true) == kChildStarted;
  // The child holds its own write end: ours goes, so the pipe ends with the child.
  CloseHandle(pipe.writeHandle);
  pipe.writeHandle = INVALID_HANDLE_VALUE;
  if (!started) {
    ClosePipePair(pipe);
    ReportError(-1, kStartFailed, std::wstring());
    return false;
  }

  bool ok = false;
  bool ended = false;
  bool stopChild = false;  // the child may still run: it is ended before the wait below
  DWORD exitCode = 0;
  std::string chunk;
  for (;;) {
    if (IsCancelled()) {
      stopChild = true;
      break;
    }
    if (!ended) {
      if (WaitForSingleObject(child.processHandle, 0) != WAIT_OBJECT_0) {
        if (IsCancelled()) {
          stopChild = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      } else {
        GetExitCodeProcess(child.processHandle, &exitCode);
        ended = true;
      }
    }
    if (IsCancelled()) {
      stopChild = true;
      break;
    }
    DWORD available = 0;
    if (PeekNamedPipe(pipe.readHandle, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      chunk.assign(available, '\0');
      DWORD got = 0;
      if (!ReadFile(pipe.readHandle, chunk.data(), available, &got, nullptr) || got != available) {
        ReportError(-1, kReadFailed, std::wstring());
        stopChild = !ended;
        break;
      }
      // Each chunk is searched by itself, up to its first zero byte.
      const std::wstring text = Utf8ToWide(chunk.substr(0, chunk.find('\0')));
      for (const long k : ProgressNumbers(text, *this)) {
        if (k >= 1 && k <= static_cast<long>(copies.size())) {
          ReportProgress(100.0, static_cast<int>(k - 1), copies[static_cast<size_t>(k - 1)]);
        }
      }
    }
    if (ended) {
      if (IsCancelled()) break;
      if (exitCode != 0) {
        ReportError(static_cast<int>(exitCode), kScriptFailed, std::wstring());
      } else if (!LooksLikePdf(outputFile)) {
        // An exit code of 0 without a PDF is no success.
        DeleteFile(outputFile);
        ReportError(-1, kScriptFailed, std::wstring());
      } else {
        ok = true;
      }
      break;
    }
  }
  // Never wait for good on a child that still runs.
  if (stopChild) child.Terminate();
  ClosePipePair(pipe);
  child.Wait();
  return ok;
}

void CImage2PDFRunner::Run(const CImage2PDFRunArgs& args) {
  // A cancel that came before the run is kept: the job then stops at its first look.
  const std::vector<std::wstring> copies = PrepareImages(args.images, args.compressImages == 1 ? 50 : 100,
                                                         args.uniformWidth == 1);
  std::wstring listFile;
  [&] {
    if (IsCancelled()) return;
    if (copies.empty()) return ReportError(-1, kPrepareFailed, std::wstring());
    const std::wstring folder = GetTempFolder().ToStd();
    if (folder.empty() || !CreateFolderTreeStd(folder)) return ReportError(-1, kTempFolderFailed, std::wstring());
    listFile = MakeUniqueFileName(SOUI::SStringW(folder), SOUI::SStringW(RandomAlnumString(kRandomLength)),
                                  SOUI::SStringW(L"txt"))
                   .ToStd();
    FILE* list = listFile.empty() ? nullptr : std::fopen(WideToUtf8(listFile).c_str(), "wb");
    if (!list) return ReportError(-1, kListCreateFailed, std::wstring());
    bool written = true;
    for (size_t i = 0; i < copies.size() && !IsCancelled(); ++i) {
      const std::string line = WideToUtf8(copies[i]) + "\n";
      if (std::fwrite(line.data(), 1, line.size(), list) != line.size()) {
        written = false;
        break;
      }
      ReportProgress(40.0, static_cast<int>(i), copies[i]);
    }
    // A line that only reached the stream's buffer is not written yet.
    written = std::fclose(list) == 0 && written;
    if (!written) return ReportError(-1, kListWriteFailed, std::wstring());
    if (IsCancelled()) return;
    RunScript(listFile, args.outputFile, copies);
  }();

  DeleteFile(listFile);
  DeleteAll(copies);
  if (IsCancelled()) ReportError(-1, kCancelled, std::wstring());
}
