// MessageBoxW: the plain system message box that start-up uses before any window of the
// program exists. Who shows it is pluggable: a GUI backend installs a handler that shows a
// real dialog; without one the caption and text go to stderr and the box answers at once with
// the choice that changes nothing (OK for MB_OK, Cancel where there is one, else No).
// Tests install a MessageBoxRecorder, which records every box and answers as told.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/types.h"

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  UINT type = MB_OK;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Installs the handler that shows boxes from now on and returns the one it replaces; an empty
// handler restores the stderr form.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The stderr form: writes "caption: text" and returns the default answer.
int ShowMessageBoxOnStderr(const MessageBoxRequest& request);

// The answer of a box that nobody can see: the button that changes nothing.
int DefaultMessageBoxAnswer(UINT type);

// Records the boxes shown while it lives (any thread) and answers each with `answer`
// (0: the default answer of its type). Restores the previous handler when destroyed.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = 0);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<MessageBoxRequest> Calls() const;

 private:
  mutable std::mutex mu_;
  std::vector<MessageBoxRequest> calls_;
  int answer_;
  MessageBoxHandler previous_;
};
