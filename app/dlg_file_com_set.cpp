/*
 * Handles the settings dialog's events and messages. Initialisation loads the two check boxes from
 * the global settings; OK reads them back, notifies the host, writes the public section and then
 * ends the dialog.
 */
#include "app/dlg_file_com_set.h"

#include <algorithm>
#include <cmath>

#include "app/app_messages.h"
#include "core/global_setting.h"
#include "platform/soui/controls/scheck_box.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "ui/dlg_tip_china.h"
#include "ui/dlg_toast.h"

namespace SOUI {

SDlgFileComSet::SDlgFileComSet(HWND host) : SDlgBase(L"LAYOUT:dlg_file_com_set"), host_(host) {}

BOOL SDlgFileComSet::HandleEvent(EventArgs* evt) {
  if (evt->GetID() == EVT_CMD) {
    if (evt->nameFrom == L"btn_close") {
      EndModal(IDCLOSE);
      return TRUE;
    }
    if (evt->nameFrom == L"btn_set_ok") {
      OnOK();
      return TRUE;
    }
  }
  return SDlgBase::HandleEvent(evt);
}

BOOL SDlgFileComSet::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result,
                                         DWORD msgMapId) {
  // Initialisation is taken over here, but the base still runs inside OnInitDialog.
  if (msgMapId == 0 && msg == WM_INITDIALOG) {
    OnInitDialog(hwnd, wp, lp, result);
    return TRUE;
  }
  const BOOL handled = HandleBaseMessages(hwnd, msg, wp, lp, result, msgMapId);
  // After the base has handled a DPI change, the dialog is centred again from its 100 % design
  // size.
  if (msgMapId == 0 && msg == WM_DPICHANGED) CenterOnParentDpi(designWidth, designHeight);
  return handled;
}

void SDlgFileComSet::OnInitDialog(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT& result) {
  // The base's initialisation is run for its own work, but the handled flag it leaves is replaced
  // by the one saved before it.
  const BOOL saved = IsMsgHandled();
  HandleBaseMessages(hwnd, WM_INITDIALOG, wp, lp, result, 0);
  SetMsgHandled(saved);
  // The check box is restyled before it is looked up, so the lookup below finds it with its new
  // class.
  if (SWindow* check = FindChildByName(L"check_done_creatNewDir")) check->SetAttribute(L"class", L"os_cls_chk_newfile");
  CenterOnParentDpi(designWidth, designHeight);
  checkNewDir_ = FindChildByName2<SCheckBox>(L"check_done_creatNewDir");
  checkVideoHw_ = FindChildByName2<SCheckBox>(L"check_video_openHW");
  GlobalSetting& settings = GlobalSetting::Instance();
  if (checkNewDir_) checkNewDir_->SetCheck(settings.doneCreatDir ? TRUE : FALSE);
  if (checkVideoHw_) checkVideoHw_->SetCheck(settings.videoHw ? TRUE : FALSE);
  initialised = 1;
  result = TRUE;
}

// A missing check box counts as unchecked.
void SDlgFileComSet::OnOK() {
  const bool newDir = checkNewDir_ && checkNewDir_->IsChecked();
  const bool videoHw = checkVideoHw_ && checkVideoHw_->IsChecked();
  // The host is told before anything is written, so the page refreshes its output folder even when
  // the settings file cannot be written; wParam is 1 only when the new-folder box is checked.
  if (host_) ::PostMessageW(host_, UM_OUTPUT_CHANGED, newDir ? 1 : 0, 0);

  GlobalSetting& settings = GlobalSetting::Instance();
  settings.doneCreatDir = newDir;
  settings.videoHw = videoHw;
  // The section is set before the writes, so all three keys go to "PUBLIC"; doneOpenFile is
  // written back with its current value.
  settings.sectionName = L"PUBLIC";
  bool written = settings.WriteBool(L"doneOpenFile", settings.doneOpenFile);
  // The write comes before "&& written", so every key is written even after an earlier failure;
  // written stays true only when all three writes succeed.
  written = settings.WriteBool(L"doneCreatDir", newDir) && written;
  written = settings.WriteBool(L"videoHw", videoHw) && written;

  if (written) {
    SDlgToastOwn::Instance()->ShowToast(L"配置成功", L"");
  } else {
    // The new values hold for this run all the same; the user learns they were not kept.
    SDlgTipChina box(L"提示", L"确定", L"");
    box.AddLine(L"配置保存失败");
    box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
  }
  EndModal(IDCLOSE);
}

}  // namespace SOUI
