/*
 * Implements the caption bar's share of start-up and its account area. OnPartInit registers the
 * main window as modal owner, wires the sign-in and menu buttons, and starts the user service,
 * reporter and sign-in flags while advancing the splash. It then either posts UM_AFTER_START for
 * the after-start work, or finishes the splash and posts UM_READY at once. AfterStart runs the
 * automatic update check; unless that closes the window, it posts UM_READY through PostReady once
 * every startupSteps entry is true. The account header is rebuilt at start and on each
 * UM_USER_INFO_CHANGED, which SignOut sends synchronously.
 */
#include "app/part_caption.h"

#include <cmath>

#include "app/app_entry.h"
#include "app/app_messages.h"
#include "app/online_links.h"
#include "app/splash_link.h"
#include "app/web_addresses.h"
#include "core/global_setting.h"
#include "online/dump_catch_upload.h"
#include "online/user_service_mgr.h"
#include "platform/soui/controls/smenu_ex.h"
#include "platform/soui/shostwnd.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "ui/controls/image_wnd_ex.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"

using namespace SOUI;

namespace {

// The startupSteps key of the update check; PostReady posts nothing while it is false.
constexpr wchar_t kStepUpdateApp[] = L"UpdateApp";

// The window that the modal-dialog stack currently names as owner for new dialogs.
HWND Owner() { return CModalDlgStack::Instance()->GetOwnerWindow(); }

IUserServiceUserInfo* UserInfo() { return CUserServiceMgr::Instance()->GetUserInfo(); }
IUserServiceConfig* Config() { return CUserServiceMgr::Instance()->GetConfig(); }

}  // namespace

SPartCaption::SPartCaption(SHostWnd* hostWnd, SCtrlPart* partWnd) {
  host = hostWnd;
  part = partWnd;
}

SPartCaption::~SPartCaption() = default;

void SPartCaption::OnPartInit() {
  const HWND mainWnd = host ? host->m_hWnd : nullptr;
  // Registers the main window with the stack that Owner() consults for later dialogs.
  if (mainWnd) CModalDlgStack::Instance()->AddOwnerWindow(mainWnd);

  avatar = FindChildByName2<SImageWndEx>(L"img_head");
  signButton = FindChildByName(L"btn_sign");
  menuButton = FindChildByName(L"btn_menu");
  title = FindChildByName(L"text_title");
  if (signButton) signButton->SubscribeEvent(EVT_CMD, Subscriber(&SPartCaption::OnUserButton, this));
  if (menuButton) menuButton->SubscribeEvent(EVT_CMD, Subscriber(&SPartCaption::ShowCaptionMenu, this));
  if (title) title->SetWindowText(kProductTitle);
  if (host) host->SetWindowText(kProductTitle);

  CSplashLink& splash = CSplashLink::Instance();
  splash.SetState("Launching...");
  splash.SetProgress(30);

  CUserServiceMgr* service = CUserServiceMgr::Instance();
  // The service is initialised at most once per process; if it is already running, it is reused.
  if (!CUserServiceMgr::IsInitialised()) service->Init(ProgramIdentity());
  const WebAddresses& web = GetWebAddresses();
  if (IUserServiceRoot* root = service->GetRoot()) {
    root->AttachWindow(mainWnd);
    root->SetWebService(web.webBaseUrl, 0);
  }
  IUserServiceConfig* config = service->GetConfig();
  IUserServiceUrlBuilder* urls = service->GetUrlBuilder();
  // All three must be present and CheckStart must agree; otherwise start-up finishes directly in
  // the else branch below.
  afterStartWanted_ = config && urls && config->CheckStart(urls->GetContext(0));
  // The reporter starts only when the statistics switch is exactly the text 1.
  if (config && config->GetStatisticsSwitch() == L"1") {
    if (IUserServiceReporter* reporter = service->GetReporter()) {
      reporter->SetProductCode(L"284305000");
      reporter->SetAppKey(web.appKey);
      reporter->Start();
      reporter->SetMode(0);
    }
  }
  splash.SetProgress(60);
  if (IUserServiceUserInfo* user = service->GetUserInfo()) {
    // Login flag 1 here; ShowLoginDialog sets it to 0 before the login page opens.
    user->SetLoginFlag(L"1");
    user->SetAutoSync(1);
  }
  // A crash report carries what the service now knows of the version, the user and the computer.
  RefreshCrashReportFields();
  // The account area starts in the state the service knows.
  UpdateUserHeader();

  // Posted, so AfterStart runs later from the main window's message loop rather than inside this
  // initialisation.
  if (afterStartWanted_) {
    if (mainWnd) PostMessageW(mainWnd, UM_AFTER_START, 0, 0);
  } else {
    splash.SetProgress(100);
    splash.Finish();
    if (mainWnd) PostMessageW(mainWnd, UM_READY, 0, 0);
  }
}

void SPartCaption::AfterStart() {
  // Marked pending first; while it stays false, PostReady posts nothing.
  startupSteps[kStepUpdateApp] = false;
  CSplashLink& splash = CSplashLink::Instance();
  splash.SetProgress(80);
  splash.SetProgress(100);
  splash.Finish();
  const HWND mainWnd = host ? host->m_hWnd : nullptr;
  if (host) host->ShowWindow(SW_SHOWNORMAL);
  // A true result means the updater started. closingForUpdate then lets the window close without
  // asking, and UM_READY is not posted.
  if (WebDialogs().CheckUpdate(GetDesktopWindow(), GetWebAddresses().appBaseUrl, false)) {
    closingForUpdate = true;
    if (mainWnd) PostMessageW(mainWnd, WM_CLOSE, 0, 0);
  } else {
    startupSteps[kStepUpdateApp] = true;
    PostReady();
  }
  // 1154 may be handled inside the user-information box's loop: keep the box above the window
  // that was just shown.
  if (messageBox && messageBox->m_hWnd) {
    ::SetWindowPos(messageBox->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

void SPartCaption::PostReady() {
  // Any false step stops it; with an empty map, or all steps done, UM_READY is posted at once.
  for (const auto& [step, done] : startupSteps) {
    if (!done) return;
  }
  if (host && host->m_hWnd) PostMessageW(host->m_hWnd, UM_READY, 0, 0);
}

void SPartCaption::OnPartCommand(UINT notifyCode, UINT id, HWND control) {
  // Commands with a non-zero notification code, such as control notifications, are ignored.
  if (notifyCode != 0) return;
  const WebAddresses& web = GetWebAddresses();
  switch (id) {
    case IDC_MENU_GUIDE: {
      // The guide address comes from the configuration key jcurl; when it is empty or there is no
      // configuration, the help page opens.
      std::wstring address = Config() ? Config()->GetValue(L"jcurl") : std::wstring();
      if (address.empty()) address = web.helpPageUrl;
      OpenWebAddress(nullptr, address);
      break;
    }
    case IDC_MENU_FEEDBACK:
      // Feedback is owned by the main window itself, while About uses the modal stack's owner.
      WebDialogs().ShowWebDialog(host, kWebPageFeedback, host ? host->m_hWnd : nullptr);
      break;
    case IDC_CHECK_UPDATE:
      // Passes true, where the automatic check in AfterStart passes false; otherwise both react
      // the same way to a started updater.
      if (WebDialogs().CheckUpdate(GetDesktopWindow(), web.appBaseUrl, true)) {
        closingForUpdate = true;
        if (host && host->m_hWnd) PostMessageW(host->m_hWnd, WM_CLOSE, 0, 0);
      }
      break;
    case IDC_MENU_ABOUT:
      WebDialogs().ShowWebDialog(host, kWebPageAbout, Owner());
      break;
    default:
      break;
  }
}

LRESULT SPartCaption::OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case UM_AFTER_START:
      AfterStart();
      break;
    case UM_IMAGE_READY:
      // Passed on to the avatar, the only image control this part holds.
      if (avatar) avatar->SSendMessage(UM_IMAGE_READY, wp, lp);
      break;
    case UM_USER_INFO_CHANGED:
      UpdateUserHeader();
      RefreshCrashReportFields();
      break;
    case UM_USERHUB_LOGIN_PAGE:
      if (IUserServiceUrlBuilder* urls = CUserServiceMgr::Instance()->GetUrlBuilder()) {
        urls->OpenPage(kProductTitle, L"pc_login", 0, GetWebAddresses().appBaseUrl);
      }
      break;
    case UM_USERHUB_SYNC_RESULT:
      // Only the device-limit code -10 is acted on: the user is told and signed out, and the login
      // dialog opens if they choose to sign in again.
      if (lp == -10 && OnUserInfoSyncResult(-10)) ShowLoginDialog();
      break;
    default:
      break;
  }
  return 0;
}

POINT SPartCaption::MenuPoint(SWindow* button) const {
  RECT hostRect{};
  if (host && host->m_hWnd) ::GetWindowRect(host->m_hWnd, &hostRect);
  const RECT rc = button->GetWindowRect();
  const int scale = button->GetScale();
  // The button rectangle is added to the host's screen origin. At scale 150 the gap is
  // floor(1500/100.0+0.5) = 15 pixels; at 100 it is 10.
  return POINT{hostRect.left + rc.left, hostRect.top + rc.bottom + static_cast<int>(std::floor(scale * 10 / 100.0 + 0.5))};
}

bool SPartCaption::ShowCaptionMenu(EventArgs* evt) {
  // Without a sender window, for example when called with null, the stored menu button is used.
  auto* button = evt ? sobj_cast<SWindow>(evt->sender) : nullptr;
  if (!button) button = menuButton;
  if (!button || !host) return true;
  const POINT at = MenuPoint(button);
  SMenuEx menu;
  // If the menu resource fails to load, nothing is shown; without a part, the menu scale is 100.
  if (menu.LoadMenu(menuResource)) menu.TrackPopupMenu(0, at.x, at.y, host->m_hWnd, part ? part->GetScale() : 100);
  return true;
}

void SPartCaption::UpdateUserHeader() {
  IUserServiceConfig* config = Config();
  IUserServiceUserInfo* user = UserInfo();
  bool showAvatar = false;
  // With the account disabled or the service incomplete, the sign-in button is hidden, and the
  // avatar is hidden too, since showAvatar stays false.
  if (!config || !user || !config->IsAccountEnabled()) {
    if (signButton) signButton->SetVisible(FALSE, TRUE);
  } else if (user->IsSignedIn()) {
    if (signButton && !signButton->IsVisible()) signButton->SetVisible(TRUE, TRUE);
    if (avatar) {
      avatar->LoadUrl(L"");
      avatar->LoadUrl(user->GetAvatarUrl());
      avatar->SetAttribute(L"class", L"gcls_md_head_show", FALSE);
    }
    if (signButton) {
      // Room for the avatar at the button's left.
      signButton->SetAttribute(L"padding", L"40,0,14,0", FALSE);
      signButton->SetWindowText(user->GetDisplayName());
      signButton->SetToolTipText(user->GetDisplayName());
    }
    showAvatar = true;
  } else {
    // When signed out, the button takes its sign-in class and texts, and the avatar is hidden.
    if (signButton) {
      signButton->SetVisible(TRUE, TRUE);
      signButton->SetAttribute(L"class", L"gts_md_btn_sign", FALSE);
      signButton->SetWindowText(L"登录");
      signButton->SetToolTipText(L"点击登录");
    }
    if (avatar) avatar->SetAttribute(L"class", L"gcls_md_head_hide", FALSE);
  }
  if (avatar) avatar->SetVisible(showAvatar ? TRUE : FALSE, TRUE);
  // Visibility and text changes alter the bar's widths, so the part is laid out again.
  if (part) part->RequestRelayout();
}

bool SPartCaption::OnUserButton(EventArgs*) {
  IUserServiceUserInfo* user = UserInfo();
  // A signed-in user normally gets the personal centre; once the device limit is reached, they get
  // the limit notice and, if they agree, the login dialog.
  if (user && user->IsSignedIn()) {
    if (!user->IsDeviceLimitReached()) {
      ShowPersonalCentre();
    } else if (OnUserInfoSyncResult(-10)) {
      ShowLoginDialog();
    }
  } else {
    ShowLoginDialog();
  }
  return true;
}

int SPartCaption::ShowLoginDialog() {
  if (IUserServiceUserInfo* user = UserInfo()) user->SetLoginFlag(L"0");
  // Nonzero only while the modal login dialog is running.
  ++webDialogOpen;
  const int result = WebDialogs().ShowWebDialog(host, loginPageType_, Owner());
  --webDialogOpen;
  return result;
}

void SPartCaption::ShowPersonalCentre() {
  // Only the signed-out result leads to SignOut; every other result leaves the account as it is.
  if (WebDialogs().ShowWebDialog(host, centrePageType_, Owner()) == kWebResultSignedOut) SignOut();
}

void SPartCaption::SignOut() {
  if (IUserServiceUserInfo* user = UserInfo()) user->SignOut();
  // Sent, not posted, so the header and crash-report fields are current before SignOut returns.
  if (host && host->m_hWnd) ::SendMessageW(host->m_hWnd, UM_USER_INFO_CHANGED, 0, 0);
}

bool SPartCaption::OnUserInfoSyncResult(int code) {
  // Texts per service result code, built once on the first call.
  static std::map<int, std::wstring> texts = {
      {-10001, L"网络异常，请重新登录"},
      {-10002, L"服务器json解析异常，请重新登录"},
      {-10003, L"用户信息返回异常，请重新登录"},
      {-1, L"用户信息返回异常，请重新登录"},
      {-10, L"当前账号已达到最大的同时登录设备数"},
      {-10005, L"获取用户信息出现未知错误"},
      {-10006, L"无法同步用户信息"},
  };
  std::wstring text = texts[code];
  // Code 1 shows nothing, keeps the account signed in and returns false.
  if (code == 1) return false;
  // A code missing from the table, say -7, gets the generic text.
  if (text.empty()) text = L"未知的错误，请联系客服";
  // The account is signed out before the box appears, whichever button the user then chooses.
  SignOut();
  SDlgTipChina box;
  box.SetTitle(L"提示");
  box.SetNoText(L"取消");
  box.SetOkText(L"重新登录");
  box.AddLine(text);
  // Points to a local box, valid only while ShowModal runs; AfterStart raises it through this
  // pointer, and it is cleared right after.
  messageBox = &box;
  const INT_PTR result = box.ShowModal(Owner());
  messageBox = nullptr;
  // Only OK counts as signing in again; cancelling or closing the box returns false.
  return result == IDOK;
}

SPartCaptionOvs::SPartCaptionOvs(SHostWnd* hostWnd, SCtrlPart* partWnd, const SStringW& menu)
    : SPartCaption(hostWnd, partWnd) {
  menuResource = menu;
  // The variant changes only the menu and the login and personal-centre pages; the rest of the bar
  // behaves as the base does.
  loginPageType_ = kWebPageLoginOvs;
  centrePageType_ = kWebPageUserCentreOvs;
}
