// "tabctrl" with its "page" children: one page shows at a time ("curSel"). Tab headers are
// drawn along the top ("tabHeight", "tabWidth", "tabInterval", "tabSkin" with the states
// normal, hover and selected); a height of 0 shows no headers. Selecting raises
// on_tab_sel_changing (which a handler may cancel) and on_tab_sel_changed.
#pragma once

#include "platform/soui/swindow.h"

namespace SOUI {

// "page": one page of a tab control; "title" is its header text.
class STabPage : public SWindow {
  SOUI_CLASS_NAME(STabPage, SWindow, L"page", Window)
 public:
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;
  const SStringW& GetTitle() const { return title_; }
  void SetTitle(const SStringW& title);

 private:
  SStringW title_;
};

class STabCtrl : public SWindow {
  SOUI_CLASS_NAME(STabCtrl, SWindow, L"tabctrl", Window)
 public:
  STabCtrl();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) override;
  using SWindow::SetAttribute;

  int GetItemCount() const;
  STabPage* GetItem(int index) const;
  // The index of the page with that name (or title when byTitle), -1 when none.
  int GetPageIndex(const SStringW& name, BOOL byTitle = FALSE) const;
  int GetCurSel() const { return curSel_; }
  // Shows a page; false when the index is out of range or a handler cancelled it.
  BOOL SetCurSel(int index);
  BOOL SetCurSel(const SStringW& name, BOOL byTitle = FALSE) { return SetCurSel(GetPageIndex(name, byTitle)); }

  void LayoutChildren() override;

 protected:
  void OnInitFinished(pugi::xml_node node) override;
  void OnPaint(SRenderTarget& rt) override;
  void OnLButtonDown(UINT flags, POINT pt) override;
  void OnMouseMove(UINT flags, POINT pt) override;
  void OnMouseLeave() override;

 private:
  // The header of a page, or an empty rectangle when headers are off.
  RECT HeaderRect(int index) const;
  int HeaderAt(POINT pt) const;
  int curSel_ = -1;
  int initialSel_ = 0;
  int hoverHeader_ = -1;
  SLayoutSize tabWidth_{80.f};
  SLayoutSize tabHeight_{0.f};
  SLayoutSize tabInterval_{0.f};
  SAutoRefPtr<SSkinObjBase> tabSkin_;
};

}  // namespace SOUI
