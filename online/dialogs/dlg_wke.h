// SDlgWke: the web dialog ("LAYOUTGLOBAL:XML_WKEDLG"). It shows one page of the user service
// in a web view (online/wke_webkit.h), chosen by a page type:
//
//   type  page                  functions the page may call besides the common three
//   1, 7  sign-in               jsLoginDlgNotify
//   4, 9  user centre           UserinfoDlgNotify
//   5     about                 jsAboutDlgNotify
//   8     registration          jsLoginDlgNotify
//   10    feedback              fb_close, fb_OpenUrl
//
// (common: jsCopyTextData, jsCommonTipDlg, jsGetSystemInfo). A loading box shows while the page
// loads; then the dialog takes the page's content size (rounded corners of 17 for types 7, 8
// and 9, square otherwise) and gives it the focus, or shows an error box with "刷新" (refresh,
// which reloads without the load time-out) and "联系客服" (the service's contact page). Every
// failed or timed-out load is reported to the usage statistics.
//
// The pages talk back through the script functions, which only post to the window that hosts
// the calling page: 1157 with a notice code (the dialog ends with 0 or 1 on 0, 1 and -3, with 8
// on -1, with -2 when the user signed out; 12 switches to registration, 14 back to sign-in),
// or WM_CLOSE. The dialog ends with 2 when it is closed. Addresses a page asks the program to
// open are opened only when they are http or https; the registration path a page names
// (notice 12) is taken only when it is a plain relative path.
#pragma once

#include <string>

#include "platform/web/wke.h"
#include "ui/dlg_base.h"

namespace SOUI {
class SWkeWebkit;
}  // namespace SOUI

// Page types.
inline constexpr int kWebPageLogin = 1;
inline constexpr int kWebPageUserCentre = 4;
inline constexpr int kWebPageAbout = 5;
inline constexpr int kWebPageLoginOvs = 7;
inline constexpr int kWebPageRegister = 8;
inline constexpr int kWebPageUserCentreOvs = 9;
inline constexpr int kWebPageFeedback = 10;

// A page's notice to the dialog (wParam: the code).
inline constexpr UINT UM_WKE_PAGE_NOTICE = 1157;
inline constexpr int kWkeNoticeRegister = 12;
inline constexpr int kWkeNoticeLogin = 14;

// End codes besides the page's 0 and 1.
inline constexpr int kWkeEndClosed = 2;
inline constexpr int kWkeEndPageClosed = 8;  // notice -1
inline constexpr int kWebResultSignedOut = -2;

// The registration page's path before any page names another.
inline constexpr wchar_t kDefaultRegisterPath[] = L"Index/UserLogin/DoRegister?";

class SDlgWke : public SOUI::SDlgBase {
 public:
  SDlgWke();
  ~SDlgWke() override;

  // Set by the opener before ShowModal.
  SOUI::SHostWnd* host = nullptr;  // the main window
  int pageType = kWebPageLogin;

  // ---- Stages (public for the tests)
  // Starts the page of the type: binds the script functions, takes the type's address and
  // loads it; an empty address shows the error box at once.
  void Init(int type);
  void ShowLoading(bool show);
  void ShowLoadError(bool show);
  // The web view's corners and the matching background.
  void ApplySkin(int corner);
  // 1158: 0 loaded (the window fits the content), -9999 failed or -9998 timed out (the error
  // box, reported to the statistics); anything else is ignored.
  void OnLoadResult(int result);
  // 1157.
  void OnPageNotice(int code);
  // Back to the loading box with the current type (notices 12 and 14).
  void Reload();
  // "刷新": the type's window size, no more load time-out for this dialog's view, and the page
  // again.
  void Refresh();
  void OnClose();
  void EndModal(INT_PTR code) override;

  int GetLoadResult() const { return loadResult_; }
  const std::wstring& GetPageAddress() const { return pageAddress_; }
  bool IsLoadingShown() const { return loadingShown_; }
  SOUI::SWkeWebkit* GetWebView() const { return web_; }

  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;
  BOOL HandleEvent(SOUI::EventArgs* evt) override;

  // ---- Process-wide
  // The registration page's path: kDefaultRegisterPath until a page names another.
  static std::wstring RegisterPath();
  static void SetRegisterPath(const std::wstring& path);
  // Whether a page may name this registration path: a relative path of ASCII letters, digits,
  // "_", "-" and "/" (not starting with "/"), at most kMaxRegisterPath characters.
  static bool IsAcceptableRegisterPath(const std::wstring& path);
  static constexpr size_t kMaxRegisterPath = 128;
  // The window size of a page type at 100 % that "刷新" gives, without the shadow's padding.
  static SIZE RefreshSize(int type);
  // The address of a page type; false for a type without a page (the address stays).
  static bool PageAddress(int type, std::wstring& address);

 private:
  void OnInitDialog();
  void HideCaption();
  void BindCommonFunctions();
  void BindPageFunctions(int type);
  // Sizes the window (client pixels incl. padding) at its top-left corner.
  void Resize(int width, int height);
  void CenterOnParent();
  void FadeIn();
  int Scaled(int value) const;
  RECT Padding() const;

  SOUI::SWindow* error_ = nullptr;
  SOUI::SWindow* root_ = nullptr;
  SOUI::SWindow* caption_ = nullptr;
  SOUI::SWindow* loading_ = nullptr;
  SOUI::SWkeWebkit* web_ = nullptr;
  SOUI::SWindow* title_ = nullptr;

  int loadResult_ = -9999;
  bool loadEnded_ = false;  // the current page's load has reported (or had no address)
  std::wstring pageAddress_;
  std::wstring productTitle_;
  bool loadingShown_ = false;
  bool initialised_ = false;
  unsigned long long fadeStart_ = 0;
};
