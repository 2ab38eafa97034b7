// The library's usage-statistics transport: events handed to Send are posted one at a time to
// the configured address from a thread of its own, so that Send returns at once. The queue is
// bounded (events beyond it are dropped, as are events whose post fails), every post has a
// connect and a total time-out, and Stop ends a running post at once.
//
// A post is an HTML form: "code" (the event code), "product" (the product code) and "event"
// (the event's JSON text), each percent-encoded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace userhub {

class StatReporter {
 public:
  static constexpr size_t kMaxQueued = 64;
  static constexpr unsigned kConnectTimeoutMs = 5000;
  static constexpr unsigned kTotalTimeoutMs = 10000;

  ~StatReporter() { Stop(); }

  // Starts posting to the address (https, or http to this computer; any other address, or
  // none, leaves the reporter stopped: false).
  bool Start(const std::string& url, const std::string& productCode);
  // Ends the thread; queued events are dropped.
  void Stop();
  bool Running() const { return running_; }
  // Queues one event; returns at once. Dropped when the reporter is not running.
  void Send(const std::string& code, const std::string& json);

 private:
  struct Event {
    std::string code, json;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> queue_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::string url_, product_;
};

}  // namespace userhub
