/*
 * Runs StatReporter's worker. Start checks the address and launches Run on a thread of its own.
 * Send appends to the bounded queue under mutex_ and wakes the worker. Run takes events one at a
 * time and posts each one outside the lock. Stop sets stop_, clears the queue and joins, and Start
 * calls Stop first.
 */
#include "tools/userhub/stat_reporter.h"

#include "core/curl_http.h"
#include "core/text_util.h"
#include "core/url_parts.h"
#include "platform/win32/debug_output.h"

namespace userhub {

bool StatReporter::Start(const std::string& url, const std::string& productCode) {
  // Ending any earlier thread first keeps thread_ from being assigned while still joinable, which
  // would make std::thread call std::terminate.
  Stop();
  if (!IsSecureOrLoopbackUrl(url)) {
    if (!url.empty()) OutputDebugStringW(L"Usage statistics: the address is neither https nor local; nothing is sent\n");
    return false;
  }
  url_ = url;
  product_ = productCode;
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void StatReporter::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    running_ = false;
    queue_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StatReporter::Send(const std::string& code, const std::string& json) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    if (queue_.size() >= kMaxQueued) {
      OutputDebugStringW(L"Usage statistics: queue full, event dropped\n");
      return;
    }
    queue_.push_back({code, json});
  }
  wake_.notify_one();
}

void StatReporter::Run() {
  for (;;) {
    Event event;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // stop_ is checked before the queue, so events still waiting when Stop runs are never
      // posted.
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      event = std::move(queue_.front());
      queue_.pop_front();
    }
    // Each post is built outside the lock, so a slow post never blocks Send.
    CCurlHttpPost post(url_, 0, kConnectTimeoutMs, kTotalTimeoutMs);
    post.SetAbortFlag(&stop_);
    post.SetMaxResponseSize(64 * 1024);
    post.body = "code=" + UrlEncode(event.code, false) + "&product=" + UrlEncode(product_, false) +
                "&event=" + UrlEncode(event.json, false);
    if (!post.Request()) {
      OutputDebugStringW((L"Usage statistics: event dropped, " + post.GetErrorText() + L"\n").c_str());
    } else if (post.ResponseCode() >= 400) {
      OutputDebugStringW(FormatWString(L"Usage statistics: event refused with HTTP %ld\n", post.ResponseCode()).c_str());
    }
  }
}

}  // namespace userhub
