/*
 * Loads pictures for the image control in the background. CLoadFile::Run tries RunOnce up to the
 * retry count, and each attempt either reads a local file or fetches the address with
 * CImageDownload. The fetch uses the normal time-outs first, then the fallback settings.
 * DecodeImageCapped turns the bytes into an SBitmap and refuses oversized pictures from their
 * header. Store passes the result through CutToCircle for the circle shape before swapping it in
 * under the bitmap's mutex. Cancellation is one atomic flag, read between steps and by libcurl's
 * progress callback.
 */
#include "ui/controls/async_bitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <fstream>
#include <cwctype>

#include "core/curl_http.h"
#include "core/text_util.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "ui/gdip_bitmap.h"

namespace SOUI {

namespace {

// Both sides are lowered and only the prefix's length is compared; a text shorter than the prefix
// never matches.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const size_t n = std::wcslen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  return true;
}

// The cut to a disc: everything outside the inscribed ellipse becomes transparent.
SBitmap* CutToCircle(SBitmap* picture) {
  picture->AddRef();  // the conversion takes one reference
  const std::unique_ptr<CGdipBitmap> straight = RenderBitmapToGdip(picture);
  const std::unique_ptr<CGdipBitmap> disc = CopyGdipBitmap(straight.get());
  return GdipBitmapToRender(disc.get());
}

// libcurl with a way out: the transfer ends as soon as the task is cancelled (libcurl asks
// several times a second, also while it waits for the peer).
class CImageDownload : public CCurlHttpQuery {
 public:
  CImageDownload(const std::string& address, uint32_t connectMs, uint32_t totalMs, const std::atomic<bool>& cancelled,
                 bool fallback, uint32_t idleMs)
      : CCurlHttpQuery(address, 0, connectMs, totalMs), cancelled_(cancelled), fallback_(fallback), idleMs_(idleMs) {}

  bool SetOptions() override {
    if (!CCurlHttpQuery::SetOptions()) return false;
    CURLcode code = CURLE_OK;
    // The set helper keeps the first failing code and skips the options after it, so one failure
    // fails the whole setup. NOPROGRESS 0 is what makes libcurl call the transfer-info callback.
    auto set = [&](CURLoption option, auto value) {
      if (code == CURLE_OK) code = curlLib_->SetOption(curl_, option, value);
    };
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &CImageDownload::OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // The fallback aborts when less than 1 byte per second arrives for the idle time rounded up to
    // whole seconds. For example, 3000 ms gives 3, 2500 ms gives 3, and 0 gives 1.
    if (fallback_) {
      set(CURLOPT_NOPROXY, "*");
      set(CURLOPT_USERAGENT, "Microsoft Internet Explorer");
      set(CURLOPT_FRESH_CONNECT, 1L);
      set(CURLOPT_FORBID_REUSE, 1L);
      set(CURLOPT_LOW_SPEED_LIMIT, 1L);
      set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<uint32_t>(1, (idleMs_ + 999) / 1000)));
    }
    return code == CURLE_OK;
  }

 private:
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort the transfer, which then fails.
    return static_cast<CImageDownload*>(self)->cancelled_.load() ? 1 : 0;
  }

  // A reference to the task's flag, so the query must not outlive its CLoadFile; in Fetch it is a
  // local.
  const std::atomic<bool>& cancelled_;
  bool fallback_;
  uint32_t idleMs_;
};

uint32_t Millis(int value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; }

}  // namespace

SBitmap* DecodeImageCapped(const void* data, size_t size) {
  if (!data || size == 0 || size > kMaxImageBytes) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool tooLarge = false;
  // size-prepared fires once the header gives the size. For a side above kMaxImageSide (say
  // 5000×100), the flag is set and the loader is told to scale to 1×1, and the write loop below
  // stops.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer flag) {
                     if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
                       *static_cast<bool*>(flag) = true;
                       gdk_pixbuf_loader_set_size(l, 1, 1);
                     }
                   }),
                   &tooLarge);
  // In pieces, so that a picture too large is refused as soon as its header is read.
  const auto* bytes = static_cast<const guchar*>(data);
  bool ok = true;
  for (size_t done = 0; ok && !tooLarge && done < size;) {
    const size_t piece = std::min<size_t>(64 * 1024, size - done);
    ok = gdk_pixbuf_loader_write(loader, bytes + done, piece, nullptr);
    done += piece;
  }
  // Closing finishes decoding. A picture comes out only when every write, the close and the size
  // check succeeded.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  SBitmap* out = nullptr;
  if (ok && closed && !tooLarge) out = SBitmap::FromPixbuf(gdk_pixbuf_loader_get_pixbuf(loader));
  g_object_unref(loader);
  return out;
}

// ---- CASyncBitmap

bool CASyncBitmap::Store(SBitmap* decoded) {
  if (!decoded) return false;
  // Takes over the one reference DecodeImageCapped returned, so it is released on every failing
  // path.
  SAutoRefPtr<SBitmap> picture(decoded, false);
  // The shape is read before mutex_ is taken below, because GetShape locks the same non-recursive
  // mutex.
  if (GetShape() == ImageShape::Circle) picture.Attach(CutToCircle(picture));
  if (!picture) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  picture_ = picture;
  return true;
}

bool CASyncBitmap::LoadFromMemory(const void* data, size_t size) {
  if (!active) {
    std::lock_guard<std::mutex> lock(mutex_);
    return picture_ != nullptr;
  }
  // The old picture goes first, so a failed decode leaves no picture rather than the previous one.
  ReleasePicture();
  return Store(DecodeImageCapped(data, size));
}

bool CASyncBitmap::LoadFromFile(const std::string& path) {
  if (!active) {
    std::lock_guard<std::mutex> lock(mutex_);
    return picture_ != nullptr;
  }
  ReleasePicture();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes;
  char buffer[64 * 1024];
  // Reads in 64 KiB blocks. The condition also accepts the last short read, whose gcount is above
  // zero, and reading stops once the total passes kMaxImageBytes.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxImageBytes) return false;
  }
  return Store(DecodeImageCapped(bytes.data(), bytes.size()));
}

SBitmap* CASyncBitmap::GetPicture() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The caller's reference is added under the lock, so a concurrent ReleasePicture cannot free the
  // picture before it is returned.
  if (picture_) picture_->AddRef();
  return picture_;
}

void CASyncBitmap::ReleasePicture() {
  std::lock_guard<std::mutex> lock(mutex_);
  picture_ = nullptr;
}

void CASyncBitmap::SetShape(ImageShape shape) {
  std::lock_guard<std::mutex> lock(mutex_);
  shape_ = shape;
}

ImageShape CASyncBitmap::GetShape() {
  std::lock_guard<std::mutex> lock(mutex_);
  return shape_;
}

// ---- CLoadFile

CLoadFile::CLoadFile(std::wstring address, std::shared_ptr<CASyncBitmap> picture, void* owner, HWND host,
                     const Settings& settings)
    : address_(std::move(address)), picture_(std::move(picture)), owner_(owner), host_(host), settings_(settings) {}

bool CLoadFile::RunWithRetries() {
  // A retries value of 0 or below makes no attempt and fails. Cancellation is checked before each
  // attempt.
  for (int attempt = 0; attempt < settings_.retries; ++attempt) {
    if (cancelled_) return false;
    if (RunOnce()) return true;
  }
  return false;
}

bool CLoadFile::RunOnce() {
  bool ok = false;
  if (StartsWithNoCase(address_, L"file:///")) {
    // "file:///tmp/a.png" names the local file "/tmp/a.png".
    const std::wstring path = address_.substr(std::wcslen(L"file://"));
    ok = picture_->LoadFromFile(WideToUtf8(path));
    if (ok) picture_->AddFlags(CASyncBitmap::kLoaded);
  } else {
    // The fallback runs only after the first fetch failed and the task is still live.
    ok = DownloadByCurl() || (!cancelled_ && DownloadByWinInet());
  }
  // Nothing is posted for a cancelled task or a destroyed host window. lParam carries the owner so
  // the host can route the message.
  if (ok && !cancelled_ && IsWindow(host_))
    PostMessageW(host_, WM_IMAGEWND_LOADED, 0, reinterpret_cast<LPARAM>(owner_));
  return ok;
}

bool CLoadFile::Fetch(bool fallback, std::string& out) {
  // Only web addresses are fetched; "file://" of another host and anything else is refused.
  if (cancelled_ || !(StartsWithNoCase(address_, L"http://") || StartsWithNoCase(address_, L"https://"))) return false;
  const uint32_t connect = Millis(settings_.connectTimeoutMs), receive = Millis(settings_.receiveTimeoutMs);
  // The fallback passes 0 as the total time-out and uses the receive time-out as its idle limit;
  // the normal fetch uses it as the total.
  CImageDownload query(WideToUtf8(address_), connect, fallback ? 0 : receive, cancelled_, fallback, receive);
  query.SetMaxResponseSize(kMaxImageBytes);
  if (!query.Request() || cancelled_) return false;
  const long status = query.ResponseCode();
  if (status < 200 || status > 299) return false;
  out = query.Response();
  return true;
}

bool CLoadFile::Download(bool fallback) {
  if (address_.empty()) return false;
  std::string body;
  if (!Fetch(fallback, body)) return false;
  // kLoaded is set only when decoding succeeded and no cancellation came in meanwhile.
  if (!picture_->LoadFromMemory(body.data(), body.size()) || cancelled_) return false;
  picture_->AddFlags(CASyncBitmap::kLoaded);
  return true;
}

bool CLoadFile::DownloadByCurl() { return Download(false); }

bool CLoadFile::DownloadByWinInet() { return Download(true); }

}  // namespace SOUI
