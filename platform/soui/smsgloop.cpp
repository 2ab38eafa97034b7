#include "platform/soui/smsgloop.h"

#include <algorithm>

#include "platform/win32/window.h"

namespace SOUI {

namespace {
// How many loops run on this thread right now.
thread_local int g_depth = 0;
}  // namespace

void SMessageLoop::AddMessageFilter(IMessageFilter* filter) {
  if (filter && std::find(filters_.begin(), filters_.end(), filter) == filters_.end()) filters_.push_back(filter);
}

void SMessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
  filters_.erase(std::remove(filters_.begin(), filters_.end(), filter), filters_.end());
}

BOOL SMessageLoop::PreTranslateMessage(MSG* msg) {
  // A copy: a filter may remove itself (or another) while it runs. One removed meanwhile may
  // be gone with its window, so it is not offered the message.
  const auto filters = filters_;
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    if (std::find(filters_.begin(), filters_.end(), *it) == filters_.end()) continue;
    if ((*it)->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

int SMessageLoop::Run() {
  running_ = true;
  quit_ = false;
  nested_ = g_depth > 0;
  ++g_depth;
  MSG msg;
  while (!quit_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT: end this loop, and let every loop around it end too.
      code_ = static_cast<int>(msg.wParam);
      if (nested_) PostQuitMessage(code_);
      break;
    }
    if (got < 0) break;
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  --g_depth;
  running_ = false;
  return code_;
}

void SMessageLoop::Quit(int code) {
  code_ = code;
  quit_ = true;
  // Wake the loop if it is waiting (Quit may come from a timer or a sent message).
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

}  // namespace SOUI
