// SDropDownWnd: a pop-up host (a combo box's list, for instance) shown beside its owner
// control. It never takes the activation, stays on top, and holds the pointer: a press
// anywhere outside it ends it (and is not delivered further), as do Esc and Enter. While it is
// open it sees the messages of its owner's message loop first: presses on other windows of the
// loop end it, key messages go to it (its focused window, the list, takes them).
//
// The owner (ISDropDownOwner) fills its root when the window is created and takes its content
// back when the window is destroyed. The window object outlives its native window; its owner
// deletes it.
#pragma once

#include <pugixml.hpp>

#include "platform/soui/shostwnd.h"
#include "platform/soui/smsgloop.h"

namespace SOUI {

class SDropDownWnd;

class ISDropDownOwner {
 public:
  virtual ~ISDropDownOwner() = default;
  // The control the drop-down belongs to (null for a pop-up of no control, a menu).
  virtual SWindow* GetDropDownOwner() = 0;
  // The window exists (the owner puts its content into its root now).
  virtual void OnDropDownCreated(SDropDownWnd* dropDown) = 0;
  // The window is being destroyed (the owner takes its content out of the root now).
  virtual void OnDropDownDestroyed(SDropDownWnd* dropDown) = 0;
};

class SDropDownWnd : public SHostWnd, public IMessageFilter {
 public:
  explicit SDropDownWnd(ISDropDownOwner* owner);
  ~SDropDownWnd() override;

  // Creates and shows the pop-up at a screen rectangle. The attributes of style (a
  // "dropdownStyle" element) apply to its root window. The native owner and the loop default to
  // the owner control's host and that host's loop.
  BOOL Create(const RECT& screenRect, pugi::xml_node style = pugi::xml_node(), HWND ownerHwnd = nullptr,
              SMessageLoop* loop = nullptr);
  // Ends the drop-down: the native window is destroyed with this code.
  void EndDropDown(UINT code = IDCANCEL);
  UINT GetExitCode() const { return exitCode_; }
  bool IsOpen() const { return m_hWnd != nullptr; }
  ISDropDownOwner* GetOwner() const { return owner_; }
  // An owner going away before its drop-down: the window ends without telling it.
  void DetachOwner() { owner_ = nullptr; }

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;
  // The owner's loop: the drop-down's filter and tooltip join it.
  SMessageLoop* GetMsgLoop() override;

 protected:
  // The pointer stays with the pop-up whatever its windows do with the capture.
  void OnCaptureChanged(bool captured) override;

 private:
  ISDropDownOwner* owner_;
  SMessageLoop* loop_ = nullptr;
  UINT exitCode_ = IDCANCEL;
  bool ending_ = false;
};

}  // namespace SOUI
