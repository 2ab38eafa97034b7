/*
 * Routes the web dialog, the update check and the advert layer through two global pointers.
 * WebDialogs and AdvertLayer return the installed object, or a function-local static that does
 * nothing: ShowWebDialog gives 0, CheckUpdate gives false and advert calls are ignored.
 * InstallOnlineServices installs static objects that live until the program ends and sets the hook
 * that opens the service page.
 */
#include "app/online_links.h"

#include "app/web_addresses.h"
#include "online/dialogs/dlg_wke.h"
#include "online/dialogs/update_check.h"
#include "online/user_service_mgr.h"
#include "ui/dlg_error_result.h"

namespace {

class NoWebDialogs : public IWebDialogs {
 public:
  int ShowWebDialog(SOUI::SHostWnd*, int, HWND) override { return 0; }
  bool CheckUpdate(HWND, const std::wstring&, bool) override { return false; }
};

class NoAdverts : public IAdvertLayer {
 public:
  void Open() override {}
  void Attach(SOUI::SWindow*, HWND, IBLLAdvertiseUI*) override {}
  void LoadPage(SOUI::SWindow*, const std::wstring&) override {}
  void RunScript(SOUI::SWindow*, const std::wstring&) override {}
  void Detach() override {}
};

// The program's own: the web dialog and the update check.
class OnlineDialogs : public IWebDialogs {
 public:
  // Runs SDlgWke modally over owner and returns its end code as an int.
  int ShowWebDialog(SOUI::SHostWnd* host, int pageType, HWND owner) override {
    SDlgWke dialog;
    dialog.host = host;
    dialog.pageType = pageType;
    return static_cast<int>(dialog.ShowModal(owner));
  }
  bool CheckUpdate(HWND owner, const std::wstring& appBaseUrl, bool manual) override {
    return ::CheckUpdate(owner, appBaseUrl, manual);
  }
};

// Not owned and not guarded by a lock; passing null to SetOnlineLinks brings back the do-nothing
// objects.
IWebDialogs* g_dialogs = nullptr;
IAdvertLayer* g_adverts = nullptr;

}  // namespace

void SetOnlineLinks(IWebDialogs* dialogs, IAdvertLayer* adverts) {
  g_dialogs = dialogs;
  g_adverts = adverts;
}

IWebDialogs& WebDialogs() {
  static NoWebDialogs none;
  return g_dialogs ? *g_dialogs : none;
}

IAdvertLayer& AdvertLayer() {
  static NoAdverts none;
  return g_adverts ? *g_adverts : none;
}

void InstallOnlineServices() {
  static OnlineDialogs dialogs;
  static CBLLAdvertiseUI adverts;
  SetOnlineLinks(&dialogs, &adverts);
  // The failed-files dialog's customer and feedback links: the service's page, as the bottom
  // bar's customer button opens it.
  SOUI::SetOpenServicePageHook([](const SOUI::SStringW& productTitle, const SOUI::SStringW& sourceTag) {
    // No page opens when the service manager has no URL builder.
    if (IUserServiceUrlBuilder* urls = CUserServiceMgr::Instance()->GetUrlBuilder())
      urls->OpenPage(productTitle.ToStd(), sourceTag.ToStd(), 0, GetWebAddresses().appBaseUrl);
  });
}
