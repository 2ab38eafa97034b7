#include "app/online_links.h"

#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"

namespace {

class NoWebDialogs : public IWebDialogs {
 public:
  int ShowWebDialog(SOUI::SHostWnd*, int, HWND) override { return 0; }
  bool CheckUpdate(HWND, const std::wstring&, bool manual) override {
    if (manual) {
      SOUI::SDlgTipChina box(L"提示", L"确定", L"");
      box.AddLine(L"当前已是最新版！");
      box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    }
    return false;
  }
};

class NoAdverts : public IAdvertLayer {
 public:
  void Attach(SOUI::SWindow*, HWND, IBLLAdvertiseUI*) override {}
  void LoadPage(SOUI::SWindow*, const std::wstring&) override {}
  void RunScript(SOUI::SWindow*, const std::wstring&) override {}
  void Detach() override {}
};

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
