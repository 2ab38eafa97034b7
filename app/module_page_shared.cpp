#include "app/module_page_shared.h"

#include "app/module_list_adapter.h"
#include "core/ui_hooks.h"
#include "platform/win32/message.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"

namespace SOUI {

void ShowEmptyListLook(SWindow* clearButton, SWindow* listContainer, SWindow* dropPrompt, SWindow* settingsPanel) {
  if (clearButton) clearButton->SetVisible(FALSE, TRUE);
  if (listContainer) listContainer->SetVisible(FALSE, TRUE);
  if (dropPrompt) dropPrompt->SetVisible(TRUE, TRUE);
  if (settingsPanel) settingsPanel->EnableWindow(FALSE, TRUE);
}

void SetFileCountHeader(SCtrlHeaderCtrl* header, int rows) {
  if (!header) return;
  if (rows == 0) {
    header->SetItemText(0, TranslateText(L"   文件名称"));
    return;
  }
  SStringW text;
  text.Format(TranslateText(L"   文件名称（%d）").c_str(), rows);
  header->SetItemText(0, text);
}

}  // namespace SOUI

bool ActivatePageTimer(HWND mainWnd) {
  SetTimer(mainWnd, kPageProgressTimerId, kPageProgressTimerMs, nullptr);
  return true;
}

void SetDropPromptHover(SOUI::SWindow* part, bool hover) {
  SOUI::SWindow* prompt = part ? part->FindChildByName(L"btnDropfile") : nullptr;
  if (!prompt) return;
  if (hover) {
    if (prompt->IsVisible(FALSE)) prompt->ModifyState(SOUI::WndState_Hover, 0, TRUE);
  } else {
    prompt->ModifyState(0, SOUI::WndState_Hover, TRUE);
  }
  prompt->Invalidate();
}

bool CheckIdle(bool cancelling, int32_t runningCount, bool allowWhileRunning) {
  if (!cancelling && (allowWhileRunning || runningCount == 0)) return true;
  SOUI::SDlgTipChina box(L"提示", L"确认", L"");
  box.AddLine(L"正在执行转换操作中！");
  box.AddLine(L"请在转换完成后再执行此操作。");
  box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
  return false;
}
