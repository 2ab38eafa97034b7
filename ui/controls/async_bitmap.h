// The picture of an image control ("imgex") and the task that loads it in the background.
//
// CASyncBitmap is shared between the control and its load tasks: a task decodes what it
// downloaded (or read from a local file) into it, cut to a disc when the control asks for the
// circle shape, and the control paints it. CLoadFile is one load on the control's task pool:
// a local "file:///" path is read directly; an http or https address is fetched with libcurl,
// and when that fails, fetched once more with the fallback settings (no proxy, a fresh
// connection, the receive time-out as an idle limit); the whole load is tried "retries" times.
// A finished load posts WM_IMAGEWND_LOADED to the host window, whose part forwards it to the
// control, which repaints.
//
// A transfer stops as soon as its task is cancelled (the control closing cancels them all);
// an answer that is not a 2xx status or not a decodable picture, or a picture larger than
// kMaxImageSide on either side, is a failed load.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/task_pool.h"
#include "platform/soui/srender.h"
#include "ui/state_util.h"

namespace SOUI {

// Posted by a load task to the host window (wParam 0, lParam the owning control) once a
// picture is ready.
inline constexpr UINT WM_IMAGEWND_LOADED = 11025;

enum class ImageShape { None, Circle };

// The largest width or height a loaded picture may have.
inline constexpr int kMaxImageSide = 4096;
// The largest file or answer a load reads.
inline constexpr size_t kMaxImageBytes = 32u << 20;

// Decodes a picture (PNG, JPEG, GIF's first frame, BMP, ...); null for bytes that are not a
// picture or whose width or height passes kMaxImageSide (refused before any pixel is decoded).
// One reference for the caller.
SBitmap* DecodeImageCapped(const void* data, size_t size);

class CASyncBitmap : public CStateUtil {
 public:
  // Set on a successful load.
  static constexpr std::uint32_t kLoaded = 1;

  // When the picture is no longer wanted (empty address), loads change nothing. Otherwise the
  // current picture goes away, the bytes are decoded (and cut to a disc for the circle shape)
  // and become the picture. False when they are not a picture.
  bool LoadFromMemory(const void* data, size_t size);
  // The same for a local file.
  bool LoadFromFile(const std::string& path);

  // The picture now (one reference for the caller), or null.
  SBitmap* GetPicture();
  void ReleasePicture();
  void SetShape(ImageShape shape);
  ImageShape GetShape();

  std::atomic<bool> active{true};

 private:
  bool Store(SBitmap* decoded);

  std::mutex mutex_;
  ImageShape shape_ = ImageShape::None;
  SAutoRefPtr<SBitmap> picture_;
};

class CLoadFile : public ITask {
 public:
  struct Settings {
    int connectTimeoutMs = 3000;
    int sendTimeoutMs = 3000;
    int receiveTimeoutMs = 3000;
    int retries = 3;
  };

  CLoadFile(std::wstring address, std::shared_ptr<CASyncBitmap> picture, void* owner, HWND host,
            const Settings& settings);

  bool Run() override { return RunWithRetries(); }
  bool Cancel() override {
    cancelled_ = true;
    return true;
  }
  bool IsValid() override { return true; }

  bool RunWithRetries();
  // One attempt: the local file, or the download and its fallback.
  virtual bool RunOnce();
  bool DownloadByCurl();
  // The second way to fetch an address when the first failed: libcurl without a proxy, over a
  // fresh connection, with the receive time-out as the longest silence.
  bool DownloadByWinInet();

  bool IsCancelled() const { return cancelled_; }
  const std::wstring& GetAddress() const { return address_; }

 private:
  // Fetches the address; the body of a 2xx answer in out.
  bool Fetch(bool fallback, std::string& out);
  // Fetches and decodes into the picture.
  bool Download(bool fallback);

  std::wstring address_;
  std::atomic<bool> cancelled_{false};
  std::shared_ptr<CASyncBitmap> picture_;
  void* owner_;
  HWND host_;
  Settings settings_;
};

}  // namespace SOUI
