// The general settings dialog (LAYOUT:dlg_file_com_set): whether results go into a new
// sub-folder named after the product ("doneCreatDir") and whether video compression prefers
// hardware encoders ("videoHw"). OK writes the global settings, tells the main window (1232)
// so the current page refreshes its output folder, and confirms with a toast; a settings file
// that cannot be written is reported instead. The dialog ends with 8 after OK and after close.
#pragma once

#include "ui/dlg_base.h"

namespace SOUI {

class SDlgFileComSet : public SDlgBase {
 public:
  // host: the main window's handle; it receives 1232.
  explicit SDlgFileComSet(HWND host);

  BOOL HandleEvent(EventArgs* evt) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

  int initialised = 0;
  // The content size at 100 %.
  int designWidth = 320;
  int designHeight = 148;

 protected:
  void OnInitDialog(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result);
  void OnOK();

 private:
  SWindow* checkNewDir_ = nullptr;
  SWindow* checkVideoHw_ = nullptr;
  HWND host_ = nullptr;
};

}  // namespace SOUI
