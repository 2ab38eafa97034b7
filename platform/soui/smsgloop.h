// Message loops over the window-message core: the application's main loop and the nested
// loops of modal dialogs. Message filters see each message before it is dispatched.
#pragma once

#include <vector>

#include "platform/win32/message.h"

namespace SOUI {

class IMessageFilter {
 public:
  virtual ~IMessageFilter() = default;
  // True when the filter consumed the message.
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

class SMessageLoop {
 public:
  void AddMessageFilter(IMessageFilter* filter);
  void RemoveMessageFilter(IMessageFilter* filter);
  // Offers a message to the filters, newest first; a filter removed while the message is
  // offered is not offered it.
  BOOL PreTranslateMessage(MSG* msg);

  // Pumps until Quit (returns its code) or WM_QUIT (returns its exit code; a nested loop posts
  // WM_QUIT again so that the loops around it end too). Sent messages from other threads are
  // served while it waits.
  int Run();
  // Ends the loop after the message being handled.
  void Quit(int code = 0);
  bool IsRunning() const { return running_; }
  // True when this loop runs inside another loop's dispatch.
  bool IsNested() const { return nested_; }

 private:
  std::vector<IMessageFilter*> filters_;
  bool running_ = false;
  bool quit_ = false;
  bool nested_ = false;
  int code_ = 0;
};

}  // namespace SOUI
