// The bottom bar of the main window (part "part_bottom", layout
// "LAYOUTGLOBAL:part_main_bottom_ovs"): the web-site and customer-service buttons, the advert
// strip (the view "ui_ad", shown once its page has loaded), the update button (shown when a
// newer version is known) and the version label.
//
// The bar hosts the advert layer (online/advertise.h): its construction opens the layer (which
// loads the advert library), it hands the layer the view and answers the user id before an
// "adClick" is forwarded. The layer's status scripts arrive as UM_AD_STATUS (a heap copy handed
// over inside the process) and run in the advert view; no record carrying a pointer is
// accepted from WM_COPYDATA. The buttons open only http and https addresses.
#pragma once

#include <string>

#include "app/online_links.h"
#include "ui/ctrl_part.h"

class SPartBottom : public SOUI::ISCtrlPartHandler, public IBLLAdvertiseUI {
 public:
  SPartBottom(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);
  virtual ~SPartBottom();

  void OnPartInit() override;
  void OnPartCommand(UINT notifyCode, UINT id, HWND control) override {}
  // UM_AD_STATUS: runs the status script in the advert view (and frees it).
  LRESULT OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  // Nothing here answers a copy-data record; every record goes on to the other parts.
  void OnPartCopyData(HWND sender, COPYDATASTRUCT* data) override {}

  virtual bool OnCustomerButton(SOUI::EventArgs* evt);
  // Asks the caption bar for the manual update check (WM_COMMAND 4).
  virtual bool OnUpdateButton(SOUI::EventArgs* evt);
  // Each non-empty name replaces its button's skin; applied at once when initialised.
  virtual void SetButtonSkins(const SOUI::SStringW& web, const SOUI::SStringW& customer, const SOUI::SStringW& update);

  std::wstring QueryUserId() override;

  void RequestAdvert();
  bool OnWebButton(SOUI::EventArgs* evt);
  // The advert view's notification: 1 its page loaded (shown), 2 it failed (hidden).
  void OnAdvertNotify(int code);

  SOUI::SWindow* btnWeb = nullptr;
  SOUI::SWindow* btnCustomer = nullptr;
  SOUI::SWindow* btnUpdate = nullptr;
  SOUI::SWindow* labelVersion = nullptr;
  SOUI::SStringW webSkin, customerSkin, updateSkin;
  bool initialised = false;
  bool loadAdverts = true;
  SOUI::SWindow* advertView = nullptr;

 protected:
  void ApplySkins();
};

// The main window's bottom bar: its customer button opens the contact page.
class SPartBottomOvs : public SPartBottom {
 public:
  using SPartBottom::SPartBottom;
  bool OnCustomerButton(SOUI::EventArgs* evt) override;
};

// Opens the address, or the fallback when it is empty (http and https only); true when the
// browser was asked to open it.
bool OpenUrlOrDefault(HWND owner, const std::wstring& address, const std::wstring& fallback);
// The product's home page from the configuration, else the product page.
bool OpenHomePage(HWND owner);
