// Part hosting: a region of a window whose controls come from a layout of their own and whose
// behaviour lives in a handler object instead of the window class.
//
//   - SCaptionEx ("captionex"): a caption with a drag mode: 1 (the default) drags the host
//     window like the toolkit's caption; 0 moves the control itself inside its parent; any
//     other value swallows the mouse.
//   - SCtrlPart ("part"): a caption (mode 1) whose children come from the layout named by its
//     "src" ("LAYOUT:name", "layout:name" or a bare name, whose type is LAYOUT; the document's
//     root must be <include>), and which hands WM_INITDIALOG, WM_COMMAND, WM_TIMER,
//     WM_COPYDATA and messages at or above WM_USER to its handler.
//   - ISCtrlPartHandler: what every part handler implements. A handler claims a message by
//     setting the part window's handled flag (part->SetMsgHandled(TRUE)); a part reports a
//     message handled exactly when its handler claimed it.
#pragma once

#include "platform/soui/controls/scaption.h"

namespace SOUI {

class SCtrlPart;
class SHostWnd;

class ISCtrlPartHandler {
 public:
  // The dialog that owns the part, and the part window the handler serves.
  SHostWnd* host = nullptr;
  SCtrlPart* part = nullptr;

  virtual void OnPartInit() = 0;
  virtual void OnPartCommand(UINT notifyCode, UINT id, HWND control) = 0;
  virtual LRESULT OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) = 0;
  virtual void OnPartCopyData(HWND sender, COPYDATASTRUCT* data) = 0;
  // By default a timer is never claimed, so it goes on to the next part.
  virtual void OnPartTimer(UINT_PTR timerId);

  // The toolkit's search by name over the part's whole subtree; null when nothing has that name.
  SWindow* FindChildByName(SStringW name) const;
  // The typed search: null also when the window found is not a T (logged).
  template <class T>
  T* FindChildByName2(const SStringW& name) const;

 protected:
  ~ISCtrlPartHandler() = default;
};

class SCaptionEx : public SCaption {
  SOUI_CLASS_NAME(SCaptionEx, SCaption, L"captionex", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  int GetDragMode() const { return dragMode_; }
  void SetDragMode(int mode) { dragMode_ = mode; }

 private:
  int dragMode_ = 1;
  BOOL dragging_ = FALSE;
  POINT last_{};
};

class SCtrlPart : public SCaptionEx {
  SOUI_CLASS_NAME(SCtrlPart, SCaptionEx, L"part", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  BOOL HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  const SStringW& GetSource() const { return source_; }
  ISCtrlPartHandler* GetHandler() const { return handler_; }
  // Not owned: whoever creates the handler keeps it alive as long as the part window exists.
  void SetHandler(ISCtrlPartHandler* handler) { handler_ = handler; }

 private:
  void LoadSource(const SStringW& value);
  SStringW source_;
  ISCtrlPartHandler* handler_ = nullptr;
};

template <class T>
T* ISCtrlPartHandler::FindChildByName2(const SStringW& name) const {
  return part ? part->FindChildByName2<T>(name) : nullptr;
}

}  // namespace SOUI
