// A text that two threads write, guarded by a mutex its owner lends (a list row's mutex): each
// read takes a copy, each write replaces it, both under the lock.
#pragma once

#include <mutex>
#include <string>

class CLockedText {
 public:
  explicit CLockedText(std::mutex& mutex, std::wstring initial = std::wstring())
      : mutex_(mutex), text_(std::move(initial)) {}
  CLockedText(const CLockedText&) = delete;

  CLockedText& operator=(std::wstring text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = std::move(text);
    return *this;
  }
  CLockedText& operator=(const wchar_t* text) { return *this = std::wstring(text ? text : L""); }
  void clear() { *this = std::wstring(); }
  std::wstring get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_.empty();
  }
  // For a caller that already holds the owner's mutex.
  const std::wstring& GetLocked() const { return text_; }

 private:
  std::mutex& mutex_;
  std::wstring text_;
};
