// The caption bar of the main window (part "part_caption", layout
// "LAYOUT:part_main_caption_own"): program icon and title, account area, menu and window
// buttons (the main window handles the window buttons itself).
//
// At start-up it names the main window with the product title (a second instance finds the
// first one by it) and tells the main window that start-up is complete (1165).
#pragma once

#include "ui/ctrl_part.h"

class SPartCaption : public SOUI::ISCtrlPartHandler {
 public:
  SPartCaption(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);
  virtual ~SPartCaption() = default;

  void OnPartInit() override;
  void OnPartCommand(UINT notifyCode, UINT id, HWND control) override {}
  LRESULT OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) override { return 0; }
  void OnPartCopyData(HWND sender, COPYDATASTRUCT* data) override {}

  // Set when an update check started the updater: the main window then closes without asking.
  bool closingForUpdate = false;
  SOUI::SStringW menuResource = L"SMENUEX:menu";

 protected:
  // The end of start-up: 1165 to the main window.
  void PostReady();
};

class SPartCaptionOvs : public SPartCaption {
 public:
  SPartCaptionOvs(SOUI::SHostWnd* host, SOUI::SCtrlPart* part, const SOUI::SStringW& menu);
};
