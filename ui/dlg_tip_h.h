// The tip box of the module pages (LAYOUT:XML_TIPBOXH): one of several prepared pages of the
// tab control "tab_page", chosen by a type. The program uses type 16, the "export succeeded"
// box whose one button opens the output folder.
//
// End codes: 1 "btn_ok", 8 the close button, Esc or a system close, 100 recalled by the stack.
#pragma once

#include "ui/dlg_base.h"

namespace SOUI {

class SDlgTipH : public SDlgBase {
 public:
  // text1, text2: the main and second line; text3: the title; text4, text5: the OK and Cancel
  // button texts ("确认" and "取消" keep the layout's).
  SDlgTipH(int type, const SStringW& text1, const SStringW& text2, const SStringW& text3, const SStringW& text4,
           const SStringW& text5);

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;
  BOOL HandleEvent(EventArgs* evt) override;

  // The window size of a type at 100 %.
  static SIZE TypeSize(int type);
  SWindow* GetPage() const { return page_; }
  bool IsInitialised() const { return initialised_; }

 protected:
  void LayoutByType();

 private:
  int type_;
  SStringW text1_, text2_, text3_, text4_, text5_;
  SWindow* page_ = nullptr;
  bool initialised_ = false;
};

}  // namespace SOUI
