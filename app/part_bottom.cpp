#include "app/part_bottom.h"

#include "core/ui_hooks.h"
#include "online/user_service_mgr.h"
#include "ui/theme_style.h"

using namespace SOUI;

SPartBottom::SPartBottom(SHostWnd* hostWnd, SCtrlPart* partWnd) {
  host = hostWnd;
  part = partWnd;
  const bool dark = CurrentThemeName == L"dark" || CurrentThemeName == L"panda";
  webSkin = dark ? L"gs_os_btn_web_black" : L"gs_os_btn_web";
  customerSkin = dark ? L"gs_os_btn_customer_black" : L"gs_os_btn_customer";
  updateSkin = dark ? L"gs_os_btn_update_black" : L"gs_os_btn_update";
}

void SPartBottom::SetButtonSkins(const SStringW& web, const SStringW& customer, const SStringW& update) {
  if (!web.IsEmpty()) webSkin = web;
  if (!customer.IsEmpty()) customerSkin = customer;
  if (!update.IsEmpty()) updateSkin = update;
  if (initialised) ApplySkins();
}

void SPartBottom::ApplySkins() {
  if (btnWeb) btnWeb->SetAttribute(L"skin", webSkin, TRUE);
  if (btnCustomer) btnCustomer->SetAttribute(L"skin", customerSkin, TRUE);
  if (btnUpdate) btnUpdate->SetAttribute(L"skin", updateSkin, TRUE);
}

void SPartBottom::OnPartInit() {
  btnWeb = FindChildByName(L"btn_web");
  btnCustomer = FindChildByName(L"btn_customer");
  btnUpdate = FindChildByName(L"btn_update");
  labelVersion = FindChildByName(L"version");
  ApplySkins();
  if (labelVersion) labelVersion->SetWindowText(TranslateText(L"版本号：v", L"text") + L"3.0.5");
  if (btnUpdate) {
    std::wstring latest;
    if (IUserHubConfig* config = CUserServiceMgr::Instance()->GetConfig()) latest = config->GetLatestVersion();
    btnUpdate->SetVisible(latest.compare(L"305") > 0, TRUE);
  }
  initialised = true;
}
