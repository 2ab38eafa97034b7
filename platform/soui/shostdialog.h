// SHostDialog: a host window run as a modal dialog. ShowModal creates the window, disables
// the owner, sends WM_INITDIALOG, centres the dialog over the owner and runs a nested message
// loop until EndModal; then it re-enables the owner and destroys the window. The first end code
// given wins. WM_CLOSE ends the dialog with IDCANCEL (2), the destruction of its window without
// an end code with IDCLOSE (8); Esc and Enter click the child whose id is 2 or 1; a click on a
// child with id 1, 2 or 8 ends the dialog with that id (the default HandleEvent).
#pragma once

#include "platform/soui/shostwnd.h"

namespace SOUI {

class SHostDialog : public SHostWnd {
 public:
  explicit SHostDialog(const SStringW& layoutId);

  virtual INT_PTR ShowModal(HWND owner = nullptr);
  virtual void EndModal(INT_PTR code);
  void EndDialog(INT_PTR code) { EndModal(code); }
  bool HasEndCode() const { return hasCode_; }
  INT_PTR GetEndCode() const { return code_; }

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;
  BOOL HandleEvent(EventArgs* evt) override;
  // The dialog's own loop while it runs modally, else the application's.
  SMessageLoop* GetMsgLoop() override;

 private:
  SMessageLoop loop_;
  bool inModal_ = false;
  bool hasCode_ = false;
  INT_PTR code_ = IDCLOSE;
};

}  // namespace SOUI
