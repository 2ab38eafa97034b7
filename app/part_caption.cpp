#include "app/part_caption.h"

#include "app/app_messages.h"
#include "app/splash_link.h"
#include "core/global_setting.h"
#include "platform/soui/shostwnd.h"
#include "platform/win32/message.h"
#include "ui/modal_dlg_stack.h"

using namespace SOUI;

SPartCaption::SPartCaption(SHostWnd* hostWnd, SCtrlPart* partWnd) {
  host = hostWnd;
  part = partWnd;
}

void SPartCaption::OnPartInit() {
  if (host) {
    host->SetWindowText(kProductTitle);
    CModalDlgStack::Instance()->AddOwnerWindow(host->m_hWnd);
  }
  CSplashLink& splash = CSplashLink::Instance();
  splash.SetProgress(30);
  splash.SetProgress(60);
  splash.SetProgress(100);
  splash.Finish();
  PostReady();
}

void SPartCaption::PostReady() {
  if (host && host->m_hWnd) PostMessageW(host->m_hWnd, UM_READY, 0, 0);
}

SPartCaptionOvs::SPartCaptionOvs(SHostWnd* hostWnd, SCtrlPart* partWnd, const SStringW& menu)
    : SPartCaption(hostWnd, partWnd) {
  menuResource = menu;
}
