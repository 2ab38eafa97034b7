// What the caption and bottom bars need of the online services that come with those services
// themselves: the web dialog (login, user centre, about, feedback), the update check, and the
// advert layer behind the bottom bar's advert view. The program installs its own
// (InstallOnlineServices); until then these stand in: no web dialog opens (result 0), no update
// check runs (nothing is newer), and the advert view stays empty.
#pragma once

#include <string>

#include "online/advertise.h"        // IAdvertLayer, IBLLAdvertiseUI
#include "online/dialogs/dlg_wke.h"  // the page types and end codes of the web dialog
#include "platform/soui/shostwnd.h"
#include "platform/soui/swindow.h"
#include "platform/win32/types.h"

class IWebDialogs {
 public:
  virtual ~IWebDialogs() = default;
  // Shows the web dialog of the page type modally over owner (host: the main window) and
  // returns its result.
  virtual int ShowWebDialog(SOUI::SHostWnd* host, int pageType, HWND owner) = 0;
  // Compares the running and the latest version; when a newer one exists asks the user and
  // starts the updater. True exactly when the updater was started. A manual check tells the
  // user when nothing is newer.
  virtual bool CheckUpdate(HWND owner, const std::wstring& appBaseUrl, bool manual) = 0;
};

// Installs the online services' implementations (null: the stand-ins); not owned.
void SetOnlineLinks(IWebDialogs* dialogs, IAdvertLayer* adverts);
IWebDialogs& WebDialogs();
IAdvertLayer& AdvertLayer();

// Installs the online services the program has: the web dialog, the update check, the advert
// layer over the advert library, and the service pages the failed-files dialog opens.
void InstallOnlineServices();
