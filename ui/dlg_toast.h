// The toast: a small rounded window with an optional icon and a line of text, shown over the
// window the modal-dialog stack names without taking the focus. It stays opaque for 800 ms
// and fades out over the last 200 ms (timer 1, 10 ms ticks); a new toast replaces the shown
// one at once. One toast window serves the whole process (LAYOUT:dlg_toast_own).
#pragma once

#include <vector>

#include "ui/dlg_base.h"
#include "ui/singleton.h"

namespace SOUI {

class SDlgToastBase : public SDlgBaseWnd {
 public:
  static constexpr UINT_PTR kFadeTimerId = 1;

  explicit SDlgToastBase(const SStringW& layoutId) : SDlgBaseWnd(layoutId) {}

  // (Re)starts the toast with the current content, at full opacity.
  void Show();
  // Fills the window with the current content.
  virtual void CreateItem() = 0;

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

  float GetRemaining() const { return remaining_; }

 protected:
  float total_ = 1000.f;  // milliseconds a toast stays, fade included
  float remaining_ = 1000.f;
  float step_ = 10.f;  // milliseconds per tick
};

class SDlgToastOwn : public SDlgToastBase, public CSingleton<SDlgToastOwn> {
 public:
  // Replaces the text and the icon skin (may be empty) and shows the toast.
  void ShowToast(const SStringW& text, const SStringW& iconSkin);
  // One line, or none for an empty text.
  void SetText(const SStringW& text);
  void CreateItem() override;

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

  bool IsInitialised() const { return initialised_; }
  const std::vector<SWindow*>& GetLineWindows() const { return lineWnds_; }

 private:
  friend class CSingleton<SDlgToastOwn>;
  SDlgToastOwn() : SDlgToastBase(L"LAYOUT:dlg_toast_own") {}

  SStringW iconSkin_;
  std::vector<SStringW> lines_;
  std::vector<SWindow*> lineWnds_;
  SWindow* wndTip_ = nullptr;
  SWindow* imgTip_ = nullptr;
  bool initialised_ = false;
};

// The busy overlay (LAYOUT:XML_MODALDLG): a translucent dark layer with the loading animation
// and "请稍候，正在努力处理中...", laid over the main window while long work runs.
class SDlgMoDal : public SDlgBaseWnd {
 public:
  SDlgMoDal() : SDlgBaseWnd(L"LAYOUT:XML_MODALDLG") {}
  BOOL HandleEvent(EventArgs* evt) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;
};

// How the main window drives its overlay: created hidden as a pop-up it owns, kept over its
// window rectangle shrunk by 7 pixels on every side, shown while its busy count is above 0.
bool CreateBusyOverlay(SDlgMoDal& overlay, HWND owner);
void PlaceBusyOverlay(SDlgMoDal& overlay, const RECT& ownerRect);
// A busy request (1035): the count rises; the overlay shows when it becomes 1.
void BusyOverlayBegin(SDlgMoDal& overlay, int& count);
// A request done (1036): the count falls unless it is 0; the overlay hides when it is 0.
void BusyOverlayEnd(SDlgMoDal& overlay, int& count);

}  // namespace SOUI
