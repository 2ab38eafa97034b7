/*
 * Routes MessageBoxW to a replaceable handler kept in a function-local static guarded by its own
 * mutex; with no handler installed, the caption and text go to stderr as UTF-8. MessageBoxRecorder
 * puts itself in as the handler for its lifetime and restores the one it replaced.
 */
#include "platform/win32/message_box.h"

#include <cstdio>

#include "platform/win32/codepage.h"

namespace {

std::mutex& HandlerMutex() {
  static std::mutex mu;
  return mu;
}

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

int ShowMessageBoxOnStderr(const MessageBoxRequest& request) {
  const std::string line = EncodeCodePage(CP_UTF8, request.caption) + ": " + EncodeCodePage(CP_UTF8, request.text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return DefaultMessageBoxAnswer(request.type);
}

int DefaultMessageBoxAnswer(UINT type) {
  // Example: MB_YESNOCANCEL gives IDCANCEL, MB_YESNO gives IDNO; MB_OK and any unlisted type give
  // IDOK.
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  MessageBoxRequest request;
  request.owner = owner;
  request.text = text ? text : L"";
  request.caption = caption ? caption : L"Error";
  request.type = type;
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lk(HandlerMutex());
    // The handler is copied and called outside the lock, so a handler may show a box itself or
    // call SetMessageBoxHandler without deadlocking.
    handler = Handler();
  }
  return handler ? handler(request) : ShowMessageBoxOnStderr(request);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lk(HandlerMutex());
  MessageBoxHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : answer_(answer) {
  previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
    std::lock_guard<std::mutex> lk(mu_);
    calls_.push_back(request);
    // Recorders nest: destroying them in reverse order hands each previous handler back in turn.
    return answer_ ? answer_ : DefaultMessageBoxAnswer(request.type);
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(std::move(previous_)); }

std::vector<MessageBoxRequest> MessageBoxRecorder::Calls() const {
  std::lock_guard<std::mutex> lk(mu_);
  return calls_;
}
