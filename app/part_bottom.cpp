/*
 * Implements the bottom bar. On init it finds its buttons, the version label and the advert view
 * by name, applies the theme-dependent skins, wires the button commands, and hides the update
 * button unless the configured latest version is newer than this build. The advert page loads only
 * when the configuration enables adverts, and the view's own load notifications show or hide it.
 * Status scripts posted to the part as UM_AD_STATUS run inside that view. The constructor opens
 * the advert layer and the destructor detaches from it, so the layer lasts as long as the bar.
 */
#include "app/part_bottom.h"

#include <memory>

#include "app/app_messages.h"
#include "app/part_caption.h"
#include "app/web_addresses.h"
#include "core/global_setting.h"
#include "core/json_cpp.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "online/wke_webkit.h"
#include "online/user_service_mgr.h"
#include "online/version_compare.h"
#include "platform/soui/shostwnd.h"
#include "platform/win32/message.h"
#include "ui/theme_style.h"

using namespace SOUI;

namespace {

// The same version twice: the digits feed IsNewerVersion and the dotted text feeds the label, so
// both change together.
constexpr wchar_t kVersionDigits[] = L"305";
constexpr wchar_t kVersionText[] = L"3.0.5";

// Null when the user service has no configuration; every caller checks before using it.
IUserServiceConfig* Config() { return CUserServiceMgr::Instance()->GetConfig(); }

}  // namespace

// An empty address, such as a missing configuration key, falls back; a non-empty address is always
// used as given.
bool OpenUrlOrDefault(HWND owner, const std::wstring& address, const std::wstring& fallback) {
  return OpenWebAddress(owner, address.empty() ? fallback : address);
}

bool OpenHomePage(HWND owner) {
  IUserServiceConfig* config = Config();
  // Without a configuration, the empty text makes OpenUrlOrDefault open the product page.
  return OpenUrlOrDefault(owner, config ? config->GetHomePageUrl() : std::wstring(), GetWebAddresses().productPageUrl);
}

SPartBottom::SPartBottom(SHostWnd* hostWnd, SCtrlPart* partWnd) {
  host = hostWnd;
  part = partWnd;
  // Both dark themes take the black skin variants; every other theme name takes the plain ones.
  const bool dark = CurrentThemeName == L"dark" || CurrentThemeName == L"panda";
  webSkin = dark ? L"gs_os_btn_web_black" : L"gs_os_btn_web";
  customerSkin = dark ? L"gs_os_btn_customer_black" : L"gs_os_btn_customer";
  updateSkin = dark ? L"gs_os_btn_update_black" : L"gs_os_btn_update";
  AdvertLayer().Open();
}

SPartBottom::~SPartBottom() { AdvertLayer().Detach(); }

void SPartBottom::SetButtonSkins(const SStringW& web, const SStringW& customer, const SStringW& update) {
  if (!web.IsEmpty()) webSkin = web;
  if (!customer.IsEmpty()) customerSkin = customer;
  if (!update.IsEmpty()) updateSkin = update;
  // Before OnPartInit the buttons are not found yet, so the names are only stored, and ApplySkins
  // in OnPartInit picks them up.
  if (initialised) ApplySkins();
}

void SPartBottom::ApplySkins() {
  // A button missing from the layout is skipped; its stored skin name is still kept.
  if (btnWeb) btnWeb->SetAttribute(L"skin", webSkin, TRUE);
  if (btnCustomer) btnCustomer->SetAttribute(L"skin", customerSkin, TRUE);
  if (btnUpdate) btnUpdate->SetAttribute(L"skin", updateSkin, TRUE);
}

void SPartBottom::OnPartInit() {
  // With loadAdverts cleared, the view ui_ad is never looked up, subscribed or attached to the
  // layer.
  if (loadAdverts) RequestAdvert();
  btnWeb = FindChildByName(L"btn_web");
  btnCustomer = FindChildByName(L"btn_customer");
  btnUpdate = FindChildByName(L"btn_update");
  labelVersion = FindChildByName(L"version");
  ApplySkins();
  if (btnWeb) btnWeb->SubscribeEvent(EVT_CMD, Subscriber(&SPartBottom::OnWebButton, this));
  if (btnCustomer) btnCustomer->SubscribeEvent(EVT_CMD, Subscriber(&SPartBottom::OnCustomerButton, this));
  if (btnUpdate) btnUpdate->SubscribeEvent(EVT_CMD, Subscriber(&SPartBottom::OnUpdateButton, this));
  // With the translated prefix, the label reads that prefix followed by 3.0.5.
  if (labelVersion) labelVersion->SetWindowText(TranslateText(L"版本号：v", L"text") + kVersionText);
  if (btnUpdate) {
    IUserServiceConfig* config = Config();
    const std::wstring latest = config ? config->GetLatestVersion() : std::wstring();
    // Without a configuration the latest version is empty; the button shows only when
    // IsNewerVersion reports the latest version newer than 305.
    btnUpdate->SetVisible(IsNewerVersion(latest, kVersionDigits) ? TRUE : FALSE, TRUE);
  }
  // From here on, SetButtonSkins applies new skins at once.
  initialised = true;
}

void SPartBottom::RequestAdvert() {
  advertView = FindChildByName(L"ui_ad");
  if (!advertView) return;
  // Each notification is reduced to its code and passed to OnAdvertNotify.
  advertView->SubscribeEvent(EventWkeNotify::EventID, Subscriber([this](EventArgs* evt) {
    OnAdvertNotify(static_cast<EventWkeNotify*>(evt)->nCode);
    return false;  // others may hear of it too
  }));
  IUserServiceConfig* config = Config();
  IUserServiceUrlBuilder* urls = CUserServiceMgr::Instance()->GetUrlBuilder();
  if (config && urls && config->IsAdvertEnabled()) {
    // The page address carries the current theme and the toolkit name as JSON members, for example
    // theme dark and dev soui.
    const std::wstring json = JsonStringMembers({{L"theme", CurrentThemeName.c_str()}, {L"dev", L"soui"}});
    AdvertLayer().LoadPage(advertView, urls->BuildPageUrl(json, L"Index/Ad/newClientAd?", GetWebAddresses().advertBaseUrl));
  } else {
    // When adverts are disabled or the service is incomplete, the view stays hidden but is still
    // attached to the layer below.
    advertView->SetVisible(FALSE, TRUE);
  }
  // The bar passes itself as the layer's UI, which is how the layer reaches QueryUserId.
  AdvertLayer().Attach(advertView, host ? host->m_hWnd : nullptr, this);
}

void SPartBottom::OnAdvertNotify(int code) {
  if (!advertView) return;
  // Any code other than 1 or 2 leaves the visibility as it is.
  if (code == 1) advertView->SetVisible(TRUE, TRUE);
  if (code == 2) advertView->SetVisible(FALSE, TRUE);
}

LRESULT SPartBottom::OnPartMessage(UINT msg, WPARAM, LPARAM lp) {
  // Every other message returns 0 without being marked handled.
  if (msg != UM_AD_STATUS) return 0;
  // Takes ownership of the heap string the sender allocated, so it is freed on every path,
  // including when there is no advert view.
  std::unique_ptr<std::wstring> script(reinterpret_cast<std::wstring*>(lp));
  if (script && advertView) AdvertLayer().RunScript(advertView, *script);
  // Marked handled only for UM_AD_STATUS.
  if (part) part->SetMsgHandled(TRUE);
  return 0;
}

std::wstring SPartBottom::QueryUserId() {
  IUserServiceUserInfo* user = CUserServiceMgr::Instance()->GetUserInfo();
  return user ? user->GetUserId() : std::wstring();
}

bool SPartBottom::OnWebButton(EventArgs*) {
  OpenHomePage(host ? host->m_hWnd : nullptr);
  return true;
}

bool SPartBottom::OnCustomerButton(EventArgs*) {
  if (IUserServiceUrlBuilder* urls = CUserServiceMgr::Instance()->GetUrlBuilder()) {
    urls->OpenPage(kProductTitle, L"pc_button", 0, GetWebAddresses().appBaseUrl);
  }
  return true;
}

bool SPartBottom::OnUpdateButton(EventArgs*) {
  // Posted, not called, so the check runs later through the caption bar's OnPartCommand, after
  // this click handler has returned.
  if (host && host->m_hWnd) PostMessageW(host->m_hWnd, WM_COMMAND, IDC_CHECK_UPDATE, 0);
  return true;
}

bool SPartBottomOvs::OnCustomerButton(EventArgs*) {
  IUserServiceConfig* config = Config();
  // The address comes from the configuration value kfurl; when it is absent or empty, the contact
  // page is used instead.
  OpenUrlOrDefault(host ? host->m_hWnd : nullptr, config ? config->GetValue(L"kfurl") : std::wstring(),
                   GetWebAddresses().contactPageUrl);
  return true;
}
