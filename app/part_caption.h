// The caption bar of the main window (part "part_caption", layout
// "LAYOUT:part_main_caption_own"): program icon and title, the account area (avatar and sign-in
// button), the menu button and the window buttons (the main window handles those itself).
//
// It also drives the last stretch of start-up: the splash's progress (30 at its start, 60
// after the user-service start, then 80 and 100 in the after-start work of 1154, or 100 at
// once), the automatic update check, and 1165 to the main window, which then processes
// pending launch arguments. It serves the caption menu, the manual update check that the
// bottom bar's update button asks for (WM_COMMAND 4), the web dialogs and the user-information
// error box. None of its messages is claimed: the main window offers them to the bottom bar
// and the current page as well.
#pragma once

#include <map>
#include <string>

#include "ui/ctrl_part.h"

namespace SOUI {
class SDlgTipChina;
class SImageWndEx;
}  // namespace SOUI

// WM_COMMAND ids of the caption menu (14, the settings dialog, is the main window's).
inline constexpr UINT IDC_MENU_GUIDE = 1;
inline constexpr UINT IDC_MENU_FEEDBACK = 3;
inline constexpr UINT IDC_CHECK_UPDATE = 4;
inline constexpr UINT IDC_MENU_ABOUT = 6;
// Messages of the account area.
inline constexpr UINT UM_USER_INFO_CHANGED = 31024;
inline constexpr UINT UM_USERHUB_LOGIN_PAGE = 31025;
inline constexpr UINT UM_USERHUB_SYNC_RESULT = 31028;
// An image control's picture arrived.
inline constexpr UINT UM_IMAGE_READY = 11025;

class SPartCaption : public SOUI::ISCtrlPartHandler {
 public:
  SPartCaption(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);
  virtual ~SPartCaption();

  void OnPartInit() override;
  void OnPartCommand(UINT notifyCode, UINT id, HWND control) override;
  LRESULT OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnPartCopyData(HWND sender, COPYDATASTRUCT* data) override {}

  virtual int ShowLoginDialog();
  virtual void ShowPersonalCentre();
  virtual void UpdateUserHeader();
  virtual bool ShowCaptionMenu(SOUI::EventArgs* evt);
  virtual bool OnUserButton(SOUI::EventArgs* evt);

  void SignOut();
  // 1154: the rest of start-up (splash 80 and 100, the window shown, the update check).
  void AfterStart();
  // 1165 once every registered start-up step is done.
  void PostReady();
  // Tells the user why the account was signed out; true when they chose to sign in again.
  bool OnUserInfoSyncResult(int code);

  // The screen point where the caption menu opens: below the button by 10 scaled pixels.
  POINT MenuPoint(SOUI::SWindow* button) const;

  SOUI::SWindow* title = nullptr;
  SOUI::SImageWndEx* avatar = nullptr;
  SOUI::SWindow* signButton = nullptr;
  SOUI::SWindow* menuButton = nullptr;
  int webDialogOpen = 0;  // the login web dialog is being shown
  SOUI::SStringW menuResource = L"SMENUEX:menu";
  // Set when an update check started the updater: the main window then closes without asking.
  bool closingForUpdate = false;
  SOUI::SDlgTipChina* messageBox = nullptr;  // the user-information box while it is open
  std::map<std::wstring, bool> startupSteps;

 protected:
  int loginPageType_ = 1;
  int centrePageType_ = 4;
  bool afterStartWanted_ = false;
};

// The main window's caption bar: its own menu and the variant pages of the web dialog.
class SPartCaptionOvs : public SPartCaption {
 public:
  SPartCaptionOvs(SOUI::SHostWnd* host, SOUI::SCtrlPart* part, const SOUI::SStringW& menu = L"SMENUEX:menu_caption_ovs");
};
