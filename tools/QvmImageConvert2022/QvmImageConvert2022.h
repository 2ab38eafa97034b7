// The image library's interface: one converter object per analysis or conversion, driven by
// the image tasks. Every text crossing this interface (paths, format names, stage texts,
// error texts) is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

#define QVM_IMGCONV_EXPORT __attribute__((visibility("default")))

// What a probe learns about an image file; 2080 bytes, filled by IImgConvert::Ping and
// kept up to date for the loaded image (IImgConvert::GetInfo).
struct ImgInfo {
  char format[16];          // the decoder's format name ("JPEG", "PNG" ...), NUL-terminated
  std::uint32_t frames;     // number of frames of the loaded image (0 after a probe)
  std::uint8_t reserved[2032];
  std::uint32_t fileSize;   // size of the file in bytes
  std::uint32_t width;      // pixels
  std::uint32_t height;     // pixels
  std::uint8_t reserved2[12];
  std::uint8_t failed;      // non-zero when the probe failed
  std::uint8_t reserved3[3];
};
static_assert(sizeof(ImgInfo) == 2080);
static_assert(offsetof(ImgInfo, fileSize) == 2052);
static_assert(offsetof(ImgInfo, width) == 2056);
static_assert(offsetof(ImgInfo, height) == 2060);
static_assert(offsetof(ImgInfo, failed) == 2076);

// Progress of one stage of the library. Reports may come from several threads at once;
// IsCancelled is asked during every step, so a cancel also stops a step midway.
class IMonitorProgress {
 public:
  virtual ~IMonitorProgress() = default;
  // stage: the library's text of the step; its first five characters name the stage
  // ("Load/", "Save/", "Resiz", "Dithe").
  virtual bool OnProgress(const char* stage, std::int32_t done, std::int32_t total) = 0;
  virtual int GetStageId() { return -1; }
  virtual bool IsCancelled() = 0;
};

// Stage numbers of IImgConvert::SetProgressMonitor.
enum : int {
  kImgStageLoad = 0,
  kImgStageSave = 1,
  kImgStageResize = 2,
  kImgStageDither = 3,       // dithering while the image is prepared
  kImgStageDitherSave = 4,   // dithering inside the encoder, while writing
  kImgStageCount = 5
};

// One converter. Not shared between threads; several converters work at once.
class IImgConvert {
 public:
  // Registers the monitor of a stage (kImgStage*); null removes it. The monitor must outlive
  // the converter's use of it (until ReleaseImgConvert).
  virtual void SetProgressMonitor(int stage, IMonitorProgress* monitor) = 0;
  // Brings the loaded image upright (EXIF orientation) and its frames to full size.
  virtual void AfterReadStep() = 0;
  // Chooses the output format by name ("JPG", "PNG", "BMP" ...).
  virtual bool SetFormat(const char* format) = 0;
  // Loads the image file (all frames).
  virtual bool Read(const char* path) = 0;
  // Probes a file without decoding its pixels; info->failed tells the outcome.
  virtual bool Ping(ImgInfo* info, const char* path, int flags, int reserved) = 0;
  // Encodes the loaded image and writes the file (through a temporary file in its folder).
  virtual bool Write(const char* path) = 0;
  // quality 1..100; targetSize in bytes, 0 for none: the written file is then at most that
  // large (quality is lowered first where the format has one, then the image is scaled). A plain
  // PNG below 100 becomes a dithered palette picture whose quality range follows the quality (a
  // picture the palette cannot carry in that range is written losslessly).
  virtual bool SetQuality(int quality, const char* format, std::uint32_t targetSize) = 0;
  // Scales every frame to exactly width x height.
  virtual bool Resize(std::uint32_t width, std::uint32_t height) = 0;
  virtual const ImgInfo& GetInfo() = 0;
  // Text of the last failure; empty when nothing failed.
  virtual const char* GetLastError() = 0;

 protected:
  ~IImgConvert() = default;  // ended through ReleaseImgConvert
};

extern "C" {
// Once per process, before any converter: the program's path and the folder for the library's
// temporary files (named "magick-..."). Gives 1 on success, 0 when the folder is unusable.
QVM_IMGCONV_EXPORT int OnInitMagick(const char* programPath, const char* cacheFolder, int reserved);
QVM_IMGCONV_EXPORT IImgConvert* CrceateImgConvert();
QVM_IMGCONV_EXPORT void ReleaseImgConvert(IImgConvert* converter);
}
