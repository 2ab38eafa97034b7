// The advert library's manager. What the advert page shows is the service's page; the manager
// only answers it: after each click ("adClick" with a first text) it sends the status text
// that its configuration names, from its own thread, as a real advert library reports the
// result of a click. Without a configuration it sends nothing.
//
// Configuration: "adpanel.ini" (UTF-8, "key=value" lines) in the data folder:
//   click_status=<text>   the status after a click; "\n" stands for a line break, "\\" for a
//                         backslash.
// When QXPDF_ADPANEL_LOG names a file, the manager's calls are appended to it, one line each:
// "SetUiInterface", "SetUserId <id>", "OnAdClick <text1>|<text2>|<text3>", "Release".
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "online/adpanel_api.h"
#include "platform/win32/special_folders.h"
#include "tools/userhub/userhub_config.h"

namespace adpanel {
namespace {

using userhub::ToUtf8;

std::wstring Unescape(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size() && (text[i + 1] == L'n' || text[i + 1] == L'\\')) {
      out.push_back(text[++i] == L'n' ? L'\n' : L'\\');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void Log(const std::wstring& line) { userhub::AppendLogLine("QXPDF_ADPANEL_LOG", line); }

class Manager final : public IBLLAdvertiseMgr {
 public:
  Manager() {
    std::wstring data;
    if (SHGetSpecialFolderPathW(nullptr, data, CSIDL_COMMON_APPDATA, FALSE))
      config_.Load(ToUtf8(data) + "/QXPDFCompressor/adpanel.ini");
    clickStatus_ = Unescape(config_.Get(L"click_status"));
    worker_ = std::thread([this] { Run(); });
  }
  ~Manager() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }

  void OnAdClick(const std::wstring& text1, const std::wstring& text2, const std::wstring& text3) override {
    Log(L"OnAdClick " + text1 + L"|" + text2 + L"|" + text3);
    if (clickStatus_.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(clickStatus_);
    wake_.notify_all();
  }
  void SetUiInterface(IBLLAdvertiseMgrInterface* ui) override {
    Log(L"SetUiInterface");
    std::lock_guard<std::mutex> lock(mutex_);
    ui_ = ui;
  }
  void SetUserId(const std::wstring& userId) override { Log(L"SetUserId " + userId); }

 private:
  // The library's own thread: hands the queued status texts to the program.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
      if (stop_) return;
      const std::wstring status = pending_.front();
      pending_.pop_front();
      IBLLAdvertiseMgrInterface* ui = ui_;
      lock.unlock();
      if (ui) ui->SetAdStatus(status);
      lock.lock();
    }
  }

  userhub::Config config_;
  std::wstring clickStatus_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::wstring> pending_;
  IBLLAdvertiseMgrInterface* ui_ = nullptr;
  bool stop_ = false;
  std::thread worker_;
};

std::mutex g_mutex;
Manager* g_manager = nullptr;

}  // namespace
}  // namespace adpanel

#define ADPANEL_EXPORT extern "C" __attribute__((visibility("default")))

ADPANEL_EXPORT IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL() {
  std::lock_guard<std::mutex> lock(adpanel::g_mutex);
  if (!adpanel::g_manager) adpanel::g_manager = new adpanel::Manager();
  return adpanel::g_manager;
}

ADPANEL_EXPORT void releaseBLLAdvertiseMgrDLL() {
  adpanel::Log(L"Release");
  std::lock_guard<std::mutex> lock(adpanel::g_mutex);
  delete adpanel::g_manager;
  adpanel::g_manager = nullptr;
}

// The second pair belongs to the library's interface; this program does not use it.
ADPANEL_EXPORT IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL2() { return getBLLAdvertiseMgrDLL(); }
ADPANEL_EXPORT void releaseBLLAdvertiseMgrDLL2() { releaseBLLAdvertiseMgrDLL(); }
