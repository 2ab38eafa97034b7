// The bottom bar of the main window (part "part_bottom", layout
// "LAYOUTGLOBAL:part_main_bottom_ovs"): web-site and customer-service buttons, the advert
// strip, the update button and the version label.
#pragma once

#include "ui/ctrl_part.h"

class SPartBottom : public SOUI::ISCtrlPartHandler {
 public:
  SPartBottom(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);
  virtual ~SPartBottom() = default;

  void OnPartInit() override;
  void OnPartCommand(UINT notifyCode, UINT id, HWND control) override {}
  LRESULT OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) override { return 0; }
  void OnPartCopyData(HWND sender, COPYDATASTRUCT* data) override {}
  // Each non-empty name replaces its button's skin; applied at once when initialised.
  virtual void SetButtonSkins(const SOUI::SStringW& web, const SOUI::SStringW& customer, const SOUI::SStringW& update);

  SOUI::SWindow* btnWeb = nullptr;
  SOUI::SWindow* btnCustomer = nullptr;
  SOUI::SWindow* btnUpdate = nullptr;
  SOUI::SWindow* labelVersion = nullptr;
  SOUI::SStringW webSkin, customerSkin, updateSkin;
  bool initialised = false;

 protected:
  void ApplySkins();
};

class SPartBottomOvs : public SPartBottom {
 public:
  using SPartBottom::SPartBottom;
};
