/*
 * Runs the web dialog that shows the service's login, register, user centre, about and feedback
 * pages. Init binds the page type's script functions and starts loading its address. The load
 * result then either fits the window to the page's content with a short fade-in or shows a
 * fixed-size error box. Script functions never act on the dialog directly: they post
 * UM_WKE_PAGE_NOTICE to the window hosting the calling view, and OnPageNotice then ends the dialog
 * or switches between the register and login pages in place. The register path is one process-wide
 * value that a login page may replace.
 */
#include "online/dialogs/dlg_wke.h"

#include <cmath>
#include <set>

#include "core/global_setting.h"
#include "core/json_cpp.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "core/web_open.h"
#include "online/stat_event.h"
#include "online/user_service_mgr.h"
#include "online/wke_webkit.h"
#include "platform/soui/sapp.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/tick.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "ui/theme_style.h"

using namespace SOUI;

namespace {

constexpr wchar_t kLayout[] = L"LAYOUTGLOBAL:XML_WKEDLG";
constexpr int kLoadingBox = 140;
constexpr int kErrorBox = 160;
constexpr int kBoxCorner = 4;
constexpr int kPageCorner = 17;
constexpr UINT_PTR kFadeTimerId = 0x57E1;
constexpr unsigned kFadeMs = 80;

std::wstring& RegisterPathValue() {
  // One value shared by every dialog in the process, set to the default on first use.
  static std::wstring path = kDefaultRegisterPath;
  return path;
}

// ---- Script functions. Each acts on the window that hosts the calling page's view.

SWkeWebkit* CallingView(jsExecState es) { return SWkeWebkit::FromWebView(jsGetWebView(es)); }

HWND CallingHost(jsExecState es) {
  SWkeWebkit* view = CallingView(es);
  return view ? view->GetHostHwnd() : nullptr;
}

// The web dialog that hosts the calling page, or null (the advert view, a page elsewhere).
SDlgWke* CallingDialog(jsExecState es) {
  SWkeWebkit* view = CallingView(es);
  // Views not inside an SDlgWke, such as the advert view, give null, so the functions that need a
  // dialog do nothing for them.
  return view ? dynamic_cast<SDlgWke*>(view->GetContainer()) : nullptr;
}

void PostNotice(jsExecState es, int code) {
  if (HWND host = CallingHost(es))
    ::PostMessageW(host, UM_WKE_PAGE_NOTICE, static_cast<WPARAM>(static_cast<INT_PTR>(code)), 0);
}

std::wstring TextArg(jsExecState es, int index) { return jsToTempStringW(es, jsArg(es, index)); }

jsValue JsCopyTextData(jsExecState es) {
  if (SApplication* app = SApplication::getSingletonPtr())
    if (IHostBackend* backend = app->GetHostBackend()) backend->SetClipboardText(TextArg(es, 0));
  return jsUndefined();
}

jsValue JsCommonTipDlg(jsExecState es) {
  if (SDlgWke* dialog = CallingDialog(es)) ::PostMessageW(dialog->m_hWnd, WM_CLOSE, 0, 0);
  return jsUndefined();
}

jsValue JsGetSystemInfo(jsExecState es) {
  IUserServiceUrlBuilder* urls = CUserServiceMgr::Instance()->GetUrlBuilder();
  // Without a URL builder the page receives an empty string.
  return jsString(es, WideToUtf8(urls ? urls->GetSystemInfo() : std::wstring()).c_str());
}

jsValue JsLoginDlgNotify(jsExecState es) {
  const int code = jsToInt(es, jsArg(es, 0));
  const std::wstring text = TextArg(es, 1);
  // Code 11 only opens the address in text; every other code, the register one included, is posted
  // as a notice.
  if (code == 11) {
    OpenWebAddress(CallingHost(es), text);
  } else {
    // A page names the registration path only as a plain path of the service's own site.
    if (code == kWkeNoticeRegister && !text.empty() && SDlgWke::IsAcceptableRegisterPath(text))
      SDlgWke::SetRegisterPath(text + L"?");
    PostNotice(es, code);
  }
  return jsUndefined();
}

jsValue JsUserinfoDlgNotify(jsExecState es) {
  const int code = jsToInt(es, jsArg(es, 0));
  // Code 2 opens the address given; every other code is posted as a notice.
  if (code == 2) OpenWebAddress(CallingHost(es), TextArg(es, 1));
  else PostNotice(es, code);
  return jsUndefined();
}

jsValue JsAboutDlgNotify(jsExecState es) {
  const int code = jsToInt(es, jsArg(es, 0));
  // Only codes -1 and 2 are acted on; any other code from the about page is ignored.
  if (code == -1) PostNotice(es, -1);
  else if (code == 2) OpenWebAddress(CallingHost(es), TextArg(es, 1));
  return jsUndefined();
}

jsValue JsFbClose(jsExecState es) {
  if (SDlgWke* dialog = CallingDialog(es))
    ::PostMessageW(dialog->m_hWnd, UM_WKE_PAGE_NOTICE, static_cast<WPARAM>(static_cast<INT_PTR>(-1)), 0);
  return jsUndefined();
}

jsValue JsFbOpenUrl(jsExecState es) {
  // The desktop window stands as owner, so this works from any view, not only a dialog's.
  OpenWebAddress(::GetDesktopWindow(), TextArg(es, 0));
  return jsUndefined();
}

bool IsRoundPage(int type) {
  return type == kWebPageLoginOvs || type == kWebPageRegister || type == kWebPageUserCentreOvs;
}

}  // namespace

// ---- Process-wide values

std::wstring SDlgWke::RegisterPath() { return RegisterPathValue(); }

void SDlgWke::SetRegisterPath(const std::wstring& path) { RegisterPathValue() = path; }

bool SDlgWke::IsAcceptableRegisterPath(const std::wstring& path) {
  // Accepts only a relative path of ASCII letters, digits, "_", "-" and "/": "user/reg" passes,
  // while "/reg", "a.b", an empty path or one longer than kMaxRegisterPath fail.
  if (path.empty() || path.size() > kMaxRegisterPath || path.front() == L'/') return false;
  for (wchar_t c : path) {
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
                    c == L'-' || c == L'/';
    if (!ok) return false;
  }
  return true;
}

SIZE SDlgWke::RefreshSize(int type) {
  // The sizes are unscaled; Refresh scales them and adds the padding.
  switch (type) {
    case kWebPageLogin: return SIZE{400, 480};
    case kWebPageUserCentre: return SIZE{460, 560};
    case kWebPageAbout: return SIZE{750, 470};
    case kWebPageFeedback: return SIZE{568, 622};
    default: return SIZE{400, 400};
  }
}

bool SDlgWke::PageAddress(int type, std::wstring& address) {
  CUserServiceMgr* service = CUserServiceMgr::Instance();
  switch (type) {
    case kWebPageLogin:
    case kWebPageLoginOvs:
      address = service->GetLoginPageUrl();
      return true;
    case kWebPageUserCentre:
    case kWebPageUserCentreOvs:
      address = service->GetUserCenterPageUrl();
      return true;
    case kWebPageAbout:
      address = service->GetAboutPageUrl();
      return true;
    case kWebPageRegister: {
      IUserServiceUrlBuilder* urls = service->GetUrlBuilder();
      // The register page address carries a JSON text with an empty user id, the current theme
      // name and "soui".
      const std::wstring json = JsonStringMembers({{L"u_id", L""}, {L"theme", CurrentThemeName.c_str()}, {L"dev", L"soui"}});
      // Without a URL builder the address is empty and true is still returned, so Init shows the
      // error box at once.
      address = urls ? urls->BuildPageUrl(json, RegisterPath(), service->GetIdentity().appBaseUrl) : std::wstring();
      return true;
    }
    case kWebPageFeedback:
      address = service->GetFeedbackPageUrl();
      return true;
    default:
      // Unknown types leave the address untouched.
      return false;
  }
}

// ---- The dialog

SDlgWke::SDlgWke() : SDlgBase(kLayout), productTitle_(kProductTitle) {}

SDlgWke::~SDlgWke() = default;

BOOL SDlgWke::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  if (msgMapId == 0) {
    switch (msg) {
      case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return TRUE;
      case UM_WKE_PAGE_NOTICE:
        // Notices and load results posted before the window ends may arrive after it; without a
        // window they are ignored.
        if (m_hWnd) OnPageNotice(static_cast<int>(static_cast<INT_PTR>(wp)));
        result = 0;
        return TRUE;
      case UM_WKE_LOAD_RESULT:
        if (m_hWnd) OnLoadResult(static_cast<int>(static_cast<INT_PTR>(wp)));
        result = 0;
        return TRUE;
      case WM_CLOSE:
        OnClose();
        result = 0;
        return TRUE;
      case WM_DPICHANGED: {
        const BOOL handled = HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
        // The window fits the content at the new scale again, or shows the failure again; a
        // page still loading reports for itself when it ends.
        if (initialised_ && loadEnded_) SendMessage(UM_WKE_LOAD_RESULT, static_cast<WPARAM>(static_cast<INT_PTR>(loadResult_)));
        return handled;
      }
      case WM_TIMER:
        if (wp == kFadeTimerId) {
          const unsigned long long elapsed = GetTickCount64() - fadeStart_;
          if (elapsed >= kFadeMs) {
            ::KillTimer(m_hWnd, kFadeTimerId);
            SetLayerAlpha(255);
          } else {
            // The alpha rises linearly over 80 ms, e.g. 40 ms after the start the layer is at 40 *
            // 255 / 80 = 127.
            SetLayerAlpha(static_cast<BYTE>(elapsed * 255 / kFadeMs));
          }
          result = 0;
          return TRUE;
        }
        break;
      default:
        break;
    }
  }
  return HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
}

void SDlgWke::OnInitDialog() {
  error_ = FindChildByName(L"wnd_error");
  root_ = FindChildByName(L"wnd_root");
  caption_ = FindChildByName(L"caption_wke");
  loading_ = FindChildByName(L"wnd_loading");
  web_ = FindChildByName2<SWkeWebkit>(L"wke_test");
  title_ = FindChildByName(L"title_name");
  LRESULT ignored = 0;
  // The base handles the dialog's own init after the child pointers are looked up and before any
  // of them is shown or hidden.
  HandleBaseMessages(m_hWnd, WM_INITDIALOG, 0, 0, ignored, 0);
  ShowLoadError(false);
  HideCaption();
  ApplySkin(kBoxCorner);
  ShowLoading(true);
  Init(pageType);
  // Set last, so a DPI change during setup does not replay a load result.
  initialised_ = true;
}

void SDlgWke::BindCommonFunctions() {
  jsBindFunction("jsCopyTextData", JsCopyTextData, 1);
  jsBindFunction("jsCommonTipDlg", JsCommonTipDlg, 1);
  jsBindFunction("jsGetSystemInfo", JsGetSystemInfo, 0);
}

void SDlgWke::BindPageFunctions(int type) {
  switch (type) {
    case kWebPageLogin:
    case kWebPageLoginOvs:
    case kWebPageRegister:
      // The register page binds the login page's function, so it can post the login notice to
      // switch back.
      jsBindFunction("jsLoginDlgNotify", JsLoginDlgNotify, 2);
      break;
    case kWebPageUserCentre:
    case kWebPageUserCentreOvs:
      jsBindFunction("UserinfoDlgNotify", JsUserinfoDlgNotify, 2);
      break;
    case kWebPageAbout:
      jsBindFunction("jsAboutDlgNotify", JsAboutDlgNotify, 2);
      break;
    case kWebPageFeedback:
      // Both are notices: the page's call returns at once and the program acts afterwards.
      jsBindFunction("fb_close", JsFbClose, 1);
      jsBindFunction("fb_OpenUrl", JsFbOpenUrl, 1);
      break;
    default:
      break;
  }
}

void SDlgWke::Init(int type) {
  BindCommonFunctions();
  pageType = type;
  // The sentinel marks a load that has not succeeded; loadEnded_ stays false until a result
  // arrives or the address is found empty.
  loadResult_ = -9999;
  loadEnded_ = false;
  PageAddress(type, pageAddress_);
  if (type == kWebPageLoginOvs && title_) title_->SetWindowText(TranslateText(L"登录", L"text"));
  BindPageFunctions(type);
  if (type == kWebPageFeedback && web_ && web_->GetWebView()) {
    wkeSetHandle(web_->GetWebView(), m_hWnd);
    wkeSetHandle(web_->GetWebView(), nullptr);
  }
  OutputDebugStringW(FormatWString(L"Web dialog %d: page start\n", type).c_str());
  if (web_) web_->SetAttribute(L"url", pageAddress_.c_str());
  // With no address no load result will come, so the load is marked ended and the error box is
  // shown here.
  if (pageAddress_.empty()) {
    loadEnded_ = true;
    ShowLoading(false);
    HideCaption();
    ShowLoadError(true);
  }
}

// Rounds to the nearest pixel at the window's scale in percent, e.g. 140 at 150 percent gives
// floor(210 + 0.5) = 210.
int SDlgWke::Scaled(int value) const { return static_cast<int>(std::floor(GetScale() * value / 100.0 + 0.5)); }

RECT SDlgWke::Padding() const {
  SWindow* root = GetRoot();
  return root ? root->GetPadding() : RECT{};
}

void SDlgWke::Resize(int width, int height) {
  const RECT wr = GetWindowRect();
  SetWindowPos(nullptr, wr.left, wr.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SDlgWke::CenterOnParent() { CenterWindow(::GetParent(m_hWnd)); }

void SDlgWke::HideCaption() {
  if (!caption_) return;
  caption_->SetAttribute(L"pos", L"0,0,0,0", FALSE);
  caption_->SetVisible(FALSE, TRUE);
  if (SWindow* parent = caption_->GetParent()) parent->RequestRelayout();
}

void SDlgWke::ShowLoading(bool show) {
  if (loading_) loading_->SetVisible(show ? TRUE : FALSE, TRUE);
  if (show) {
    const RECT pad = Padding();
    // The loading box is a square of the scaled side plus padding, e.g. 210 plus 10 on each side
    // gives 230 by 230 at 150 percent.
    const int side = Scaled(kLoadingBox);
    Resize(side + pad.left + pad.right, side + pad.top + pad.bottom);
    if (web_) {
      web_->SetAttribute(L"size", L"0,0", FALSE);
      // The page about to load is measured at its own size: the view must be empty before the
      // load starts, not at the next layout, or a quick page measures the previous page's size.
      if (SWindow* root = GetRoot()) root->UpdateLayout();
    }
  } else if (web_) {
    // Leaving the loading state gives the view back its normal size.
    web_->SetAttribute(L"size", L"-2,-2", FALSE);
  }
  loadingShown_ = show;
}

void SDlgWke::ShowLoadError(bool show) {
  if (error_) error_->SetVisible(show ? TRUE : FALSE, TRUE);
  if (show) {
    const int side = Scaled(kErrorBox);
    // The error box takes no padding, unlike the loading box, and is centred on the parent.
    Resize(side, side);
    CenterOnParent();
    ApplySkin(kBoxCorner);
  }
  // The view is hidden whenever the error box is shown and visible otherwise.
  if (web_) web_->SetVisible(show ? FALSE : TRUE, TRUE);
}

void SDlgWke::ApplySkin(int corner) {
  if (web_) {
    web_->SetAttribute(L"corner", FormatWString(L"%d", corner).c_str(), FALSE);
    web_->SetAttribute(L"class", L"gts_wke_bkgnd_page", FALSE);
  }
  // A corner of 0 gives the square background and border shadow; any other gives the round ones.
  if (root_) root_->SetAttribute(L"class", corner != 0 ? L"gts_wke_bkgnd_round" : L"gts_wke_bkgnd_normal", FALSE);
  if (SWindow* root = GetRoot())
    root->SetAttribute(L"skin", corner != 0 ? L"gs_bg_round_shadow" : L"gs_bg_border_shadow", FALSE);
}

void SDlgWke::FadeIn() {
  if (!m_hWnd) return;
  fadeStart_ = GetTickCount64();
  // The layer starts fully transparent; the 10 ms timer raises it in HandleWindowMessage until
  // kFadeMs have passed.
  SetLayerAlpha(0);
  ::SetTimer(m_hWnd, kFadeTimerId, 10, nullptr);
}

void SDlgWke::OnLoadResult(int result) {
  if (result == kWkeLoadOk) {
    loadResult_ = 0;
    loadEnded_ = true;
    ShowLoadError(false);
    const SIZE content = web_ ? web_->GetContentSize() : SIZE{};
    const RECT pad = Padding();
    const bool round = IsRoundPage(pageType);
    // The window is sized from the page's measured content plus padding, adding the caption's
    // height only on a square page whose caption is still visible.
    int height = content.cy + pad.top + pad.bottom;
    if (!round && caption_ && caption_->IsVisible()) {
      const RECT rc = caption_->GetWindowRect();
      height += rc.bottom - rc.top;
    }
    ApplySkin(round ? kPageCorner : 0);
    HideCaption();
    Resize(content.cx + pad.left + pad.right, height);
    CenterOnParent();
    const bool wasLoading = loadingShown_;
    ShowLoading(false);
    // Only a load that showed the loading box fades in; Refresh hides it, so a refreshed page
    // appears without a fade.
    if (wasLoading) FadeIn();
    // Centred again after the loading box is hidden, since that changes the view's size.
    CenterOnParent();
    if (web_) web_->SetFocus();
    OutputDebugStringW(FormatWString(L"Web dialog %d: loaded, %d x %d\n", pageType, content.cx, content.cy).c_str());
  } else if (result == kWkeLoadFailed || result == kWkeLoadTimedOut) {
    loadResult_ = -9999;
    loadEnded_ = true;
    HideCaption();
    ShowLoadError(true);
    FadeIn();
    // The failed address is reported; results other than ok, failed and timed out change nothing.
    ReportLoadWebPageFail(pageAddress_);
    OutputDebugStringW(FormatWString(L"Web dialog %d: load failed (%d)\n", pageType, result).c_str());
  }
}

void SDlgWke::OnPageNotice(int code) {
  switch (code) {
    case 0: EndDialog(0); break;
    case 1:
    // Codes 1 and -3 both end the dialog with 1.
    case -3: EndDialog(1); break;
    case kWkeNoticeRegister:
      // Register and login notices switch the page type and reload within the same dialog instead
      // of ending it.
      pageType = kWebPageRegister;
      Reload();
      break;
    case kWkeNoticeLogin:
      pageType = kWebPageLoginOvs;
      Reload();
      break;
    case -1: EndDialog(kWkeEndPageClosed); break;
    case -2: EndDialog(kWebResultSignedOut); break;
    default: break;
  }
}

void SDlgWke::Reload() {
  ShowLoadError(false);
  HideCaption();
  // Unlike Refresh, the loading box is shown, so a successful load fades in.
  ShowLoading(true);
  CenterOnParent();
  Init(pageType);
}

void SDlgWke::Refresh() {
  const SIZE size = RefreshSize(pageType);
  const RECT pad = Padding();
  // The window takes the page type's fixed size, scaled, while the page loads again.
  Resize(Scaled(size.cx) + pad.left + pad.right, Scaled(size.cy) + pad.top + pad.bottom);
  // The user asked for the page again: it may take as long as it needs.
  if (web_) web_->EnableLoadTimeout(false);
  ShowLoadError(false);
  HideCaption();
  ShowLoading(false);
  CenterOnParent();
  Init(pageType);
}

void SDlgWke::OnClose() { EndDialog(kWkeEndClosed); }

void SDlgWke::EndModal(INT_PTR code) {
  // Only the first end is logged, when no end code has been set yet.
  if (!HasEndCode())
    OutputDebugStringW(FormatWString(L"Web dialog %d: ended with %d\n", pageType, static_cast<int>(code)).c_str());
  SDlgBase::EndModal(code);
}

BOOL SDlgWke::HandleEvent(EventArgs* evt) {
  if (evt->GetID() == EVT_CMD) {
    if (evt->nameFrom == L"btn_close") {
      OnClose();
      return TRUE;
    }
    if (evt->nameFrom == L"btn_flush") {
      Refresh();
      return TRUE;
    }
    if (evt->nameFrom == L"btn_fail_cutomer") {
      // Opens a page through the service's URL builder, tagged "pc_button"; with no builder the
      // click does nothing.
      if (IUserServiceUrlBuilder* urls = CUserServiceMgr::Instance()->GetUrlBuilder())
        urls->OpenPage(productTitle_, L"pc_button", 0, CUserServiceMgr::Instance()->GetIdentity().appBaseUrl);
      return TRUE;
    }
  }
  return SDlgBase::HandleEvent(evt);
}
