// What the caption and bottom bars need of the online services that come with those services
// themselves: the web dialog (login, user centre, about, feedback), the update check, and the
// advert layer behind the bottom bar's advert view. The program installs its own
// (InstallOnlineServices); until then these stand in: no web dialog opens (result 0), no update
// check runs (nothing is newer), and the advert view stays empty.
#pragma once

#include <string>

#include "platform/soui/shostwnd.h"
#include "platform/soui/swindow.h"
#include "platform/win32/types.h"

// Web dialog page types used by the caption bar.
inline constexpr int kWebPageLogin = 1;
inline constexpr int kWebPageUserCentre = 4;
inline constexpr int kWebPageAbout = 5;
inline constexpr int kWebPageLoginOvs = 7;
inline constexpr int kWebPageUserCentreOvs = 9;
inline constexpr int kWebPageFeedback = 10;
// The user signed out on the user-centre page.
inline constexpr int kWebResultSignedOut = -2;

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

// The bottom bar's side of the advert layer.
class IBLLAdvertiseUI {
 public:
  // The signed-in user's id, asked before the layer forwards a script call "adClick".
  virtual std::wstring QueryUserId() = 0;

 protected:
  ~IBLLAdvertiseUI() = default;
};

class IAdvertLayer {
 public:
  virtual ~IAdvertLayer() = default;
  // The view, the main window and the bar; binds the script function "adClick".
  virtual void Attach(SOUI::SWindow* view, HWND host, IBLLAdvertiseUI* bar) = 0;
  // Starts loading the advert page in the view.
  virtual void LoadPage(SOUI::SWindow* view, const std::wstring& url) = 0;
  // Runs a script in the view's page.
  virtual void RunScript(SOUI::SWindow* view, const std::wstring& script) = 0;
  // Forgets the bar and the view.
  virtual void Detach() = 0;
};

// Installs the online services' implementations (null: the stand-ins); not owned.
void SetOnlineLinks(IWebDialogs* dialogs, IAdvertLayer* adverts);
IWebDialogs& WebDialogs();
IAdvertLayer& AdvertLayer();

// Installs the online services the program has (the update check; the web dialog and the
// advert layer stay the stand-ins above until they exist).
void InstallOnlineServices();
