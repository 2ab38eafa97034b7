// The program's general message box (LAYOUT:XML_TIP): a title, message lines, an optional
// icon, and an OK and a No button, each shown only when it has a text. The box sizes itself
// to its text: at least 320 pixels (at 100 %) wide, and text wider than the maximum content
// width (800) wraps inside it.
//
//   SDlgTipChina box(title, okText, noText);
//   box.AddLine(L"...");
//   if (box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()) == 1) ...
//
// End codes: 1 OK (or Enter), 2 No (or "n", or a system close), 8 the close button (or Esc, or
// the window destroyed), 100 recalled by the modal-dialog stack.
#pragma once

#include <functional>
#include <vector>

#include "ui/dlg_base.h"

namespace SOUI {

// Sets a button's text and tooltip; the button shows exactly when the text is not empty.
void SetButtonText(SWindow* button, const SStringW& text);

class SDlgTipChina : public SDlgBase {
 public:
  SDlgTipChina(const SStringW& title, const SStringW& line1, const SStringW& line2, const SStringW& iconSkin,
               const SStringW& okText, const SStringW& noText);
  SDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& noText);
  SDlgTipChina();
  ~SDlgTipChina() override;

  SDlgTipChina& AddLine(const SStringW& text);
  SDlgTipChina& SetTitle(const SStringW& text);
  SDlgTipChina& SetOkText(const SStringW& text);
  SDlgTipChina& SetNoText(const SStringW& text);

  // Asked when OK / No is clicked; false keeps the box open.
  std::function<bool()> okCallback;
  std::function<bool()> noCallback;
  int maxContentWidth = 800;
  int minWidth = 320;
  bool centered = false;    // lines and text block centred
  bool selectable = false;  // lines as read-only edits whose text can be selected
  bool topmost = false;     // brought to the foreground and kept on top

  BOOL HandleEvent(EventArgs* evt) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;
  // Centres the box over its parent; with the topmost flag also raises it and keeps it on top.
  virtual void BringToFront();

  bool IsInitialised() const { return initialised_; }
  const std::vector<SStringW>& GetLines() const { return lines_; }

 protected:
  void OnInitDialog(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result);
  void BuildContent();
  SWindow* CreateLineWindow(const SStringW& text);
  void FitContent();
  void ApplyWindowSize();

 private:
  SStringW title_, iconSkin_, okText_, noText_;
  std::vector<SStringW> lines_;
  bool initialised_ = false;

  SWindow* titleName_ = nullptr;
  SWindow* btnOk_ = nullptr;
  SWindow* btnNo_ = nullptr;
  SWindow* btnClose_ = nullptr;
  SWindow* imgTip_ = nullptr;
  SWindow* wndBkgnd_ = nullptr;
  SWindow* wndTip_ = nullptr;
};

}  // namespace SOUI
