// The converter behind IImgConvert: ImageMagick (Magick++) reads, transforms and encodes;
// files are read and written by us as byte blobs, so ImageMagick never interprets a path.
#pragma once

#include <Magick++.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/QvmImageConvert2022/QvmImageConvert2022.h"
#include "tools/QvmImageConvert2022/png_palette.h"

namespace qvm {

// Plain int enumerators, so that phase_ can hold them in a std::atomic<int>.
class ImageConverter final : public IImgConvert {
 public:
  ImageConverter() = default;
  ~ImageConverter();

  void SetProgressMonitor(int stage, IMonitorProgress* monitor) override;
  void AfterReadStep() override;
  bool SetFormat(const char* format) override;
  bool Read(const char* path) override;
  bool Ping(ImgInfo* info, const char* path, int flags, int reserved) override;
  bool Write(const char* path) override;
  bool SetQuality(int quality, const char* format, std::uint32_t targetSize) override;
  bool Resize(std::uint32_t width, std::uint32_t height) override;
  // The reference points into this converter, so it is usable only while the converter lives.
  const ImgInfo& GetInfo() override { return info_; }
  // The pointer is lastError_'s own buffer, so it becomes invalid once lastError_ is reassigned or
  // the converter is destroyed.
  const char* GetLastError() override { return lastError_.c_str(); }

  // ImageMagick's progress callback; client is the converter.
  static MagickCore::MagickBooleanType OnMagickProgress(const char* text,
                                                        MagickCore::MagickOffsetType offset,
                                                        MagickCore::MagickSizeType extent,
                                                        void* client);

 private:
  // Plain int enumerators, so that phase_ can hold them in a std::atomic<int>.
  enum Phase : int { kIdle, kPreparing, kWriting };
  using Frames = std::vector<Magick::Image>;

  bool Fail(const std::string& text);
  bool FailFrom(const std::exception& e);
  bool IsCancelled() const;
  bool Dispatch(const char* text, std::int64_t done, std::uint64_t total);
  void Report(int stage, const char* text, std::int64_t done, std::int64_t total);
  void Attach(Magick::Image& frame);
  bool PrepareForOutput(Frames* out);
  bool Encode(Frames& frames, int quality, Magick::Blob* blob);
  bool QuantizesPng(int quality) const;
  PaletteOutcome EncodePalette(Magick::Image& frame, int quality, Magick::Blob* blob);
  bool EncodeWithinTarget(const Frames& frames, Magick::Blob* blob);
  bool ScaleFrames(const Frames& from, std::size_t width, std::size_t height, Frames* to);

  // One slot per stage; the {} starts every slot as a null monitor.
  std::array<IMonitorProgress*, kImgStageCount> monitors_{};
  // Atomic, so reads and writes from different threads do not race; it starts at kIdle.
  std::atomic<int> phase_{kIdle};
  std::atomic<bool> muteSave_{false};
  // One Magick::Image per frame, so an input with several frames keeps all of them.
  Frames frames_;
  ImgInfo info_{};
  std::string outFormat_;
  int quality_ = 92;  // until SetQuality
  // Stays 0 until SetQuality passes a target size.
  std::uint32_t targetSize_ = 0;
  std::string lastError_;
};

}  // namespace qvm
