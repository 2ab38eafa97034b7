// One image-to-PDF job: every image is re-encoded into a temporary copy (optionally compressed,
// optionally scaled to one common width), the copies are listed in a list file, and the
// program's Python runtime runs the script "img2pdf.py", which joins them into one PDF. The
// script's progress lines become progress reports. The runner reports only through its two
// callables; it knows nothing of list rows or windows.
//
// The copies and the list file live in the data folder's "temp" folder only while the job
// runs: success, failure and cancel all leave it as they found it. The PDF goes to the path
// the owner gives (a file in the owner's private scratch folder); a failed or cancelled job
// may leave a partial file there, which the owner discards.
//
// Threads: Run and its callables on the calling (worker) thread; Cancel from any thread. The
// images are probed and re-encoded on up to one thread per hardware thread (one per image at
// most, large images taking turns for memory); their reports still come in image order on the
// calling thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The Python runtime and the scripts folder: "pythonmodel64/python.exe" and "pys" in the
// program folder, settled once per process (later calls change nothing). Nothing outside
// the program folder is ever started.
void PrepareImage2PdfRuntime();
std::wstring Image2PdfPythonPath();
std::wstring Image2PdfScriptsFolder();  // without a trailing '/'
// Test seam: runners use this runtime and scripts folder instead (empty texts: the prepared
// ones again).
void SetImage2PdfRuntimeForTest(std::wstring pythonPath, std::wstring scriptsFolder);

struct CImage2PDFRunArgs {
  std::vector<std::wstring> images;  // the source images, in page order
  std::wstring outputFile;           // the PDF to write
  int compressImages = 0;            // 1: quality 50 (and never larger than the source)
  int uniformWidth = 0;              // 1: every image scaled to the largest width
};

class CImage2PDFRunner {
 public:
  using ProgressCallback = std::function<void(double percent, int index, const std::wstring& path)>;
  using ErrorCallback = std::function<void(int code, const std::wstring& message, const std::wstring& detail)>;

  // Messages of the failures (passed untranslated; every report's detail is empty).
  static constexpr const wchar_t* kPrepareFailed = L"处理图片失败";
  static constexpr const wchar_t* kTempFolderFailed = L"创建临时目录失败";
  static constexpr const wchar_t* kListCreateFailed = L"创建文件列表失败";
  static constexpr const wchar_t* kListWriteFailed = L"写入文件列表失败";
  static constexpr const wchar_t* kStartFailed = L"创建转换进程失败";
  static constexpr const wchar_t* kReadFailed = L"读取输出异常";
  static constexpr const wchar_t* kScriptFailed = L"转换进程错误";
  static constexpr const wchar_t* kCancelled = L"用户退出";

  CImage2PDFRunner();
  CImage2PDFRunner(const CImage2PDFRunner&) = delete;
  CImage2PDFRunner& operator=(const CImage2PDFRunner&) = delete;

  // The whole job. Success makes no error report; a failure one report (code and message); a
  // cancel the report -1 "用户退出" after the clean-up (a failure seen just before the cancel
  // may precede it). A cancel requested before Run is honoured.
  void Run(const CImage2PDFRunArgs& args);

  // The prepared copies of the images (quality 50 or 100), in image order; empty when the
  // preparation failed or was cancelled (nothing made so far is left). After a failure no
  // further image is started; those under way finish and their copies go too.
  std::vector<std::wstring> PrepareImages(const std::vector<std::wstring>& images, int quality, bool uniformWidth);
  // One prepared copy, scaled to width x height (-1, -1: its own size); empty on failure.
  std::wstring PrepareImage(const std::wstring& source, int width, int height, int quality);

  void ReportError(int code, const std::wstring& message, const std::wstring& detail);

  // Any thread: the job stops at its next look (a running image conversion and the script
  // included).
  void Cancel() { cancel_->store(true); }
  bool IsCancelled() const { return cancel_->load(); }

  ProgressCallback onProgress;
  ErrorCallback onError;

 private:
  void ReportProgress(double percent, int index, const std::wstring& path);
  // Runs the script on the list file; true when it ended with 0 and wrote a PDF.
  bool RunScript(const std::wstring& listFile, const std::wstring& outputFile, const std::vector<std::wstring>& copies);

  // Shared with the image tasks, so that a cancel also stops a conversion under way.
  std::shared_ptr<std::atomic<bool>> cancel_;
};

// The name of a prepared copy: the source's base name with every control character made "_"
// (so that each line of the list file is one path), shortened to fit a file name beside the
// suffix, followed by "_" and the given 16 letters and digits; the extension is the source's in
// lower case.
std::wstring Image2PdfCopyTitle(const std::wstring& source, const std::wstring& random);
