/*
 * Draws a list row's status cells from its state and phase. A four-entry look table, chosen by
 * state code, supplies skins, offsets, text classes and which buttons are enabled.
 * FillRowStatusCells applies that look together with the percent text and the failure tooltip.
 * RowIndexOfEvent maps a click inside a row back to the row's index, and ConfirmRowRemoval asks
 * before a row is removed.
 */
#include "app/module_row_adapter.h"

#include <algorithm>

#include "core/ui_hooks.h"
#include "platform/soui/controls/sprogress.h"
#include "ui/dlg_tip_china.h"

using namespace SOUI;

namespace {

// Indexed by ModuleRowState, so the order must stay idle, running, done, failed.
const ModuleRowLook kLooks[4] = {
    // idle
    {false, L"", L"14", L"0", L"ft-wryh-13--ct-1779E2", false, L"0", L"list_progress_bar_pos1", false, true, L"arrow"},
    // running (also queued)
    {false, L"", L"10", L"0", L"ft-wryh-13--ct-333333", true, L"4", L"list_progress_bar_pos1", false, false, L"arrow"},
    // done
    {true, L"list_icon_success", L"10", L"4", L"ft-wryh-13--ct-08AF62", true, L"4", L"list_progress_bar_pos1", true, true,
     L"arrow"},
    // failed
    {true, L"list_icon_fail", L"10", L"4", L"ft-wryh-13--ct-F73838", true, L"4", L"list_progress_bar_pos2", false, true,
     L"hand"},
};

SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

}  // namespace

// Codes outside 0..3 give nullptr.
const ModuleRowLook* ModuleRowLookOf(int state) { return state >= 0 && state <= 3 ? &kLooks[state] : nullptr; }

const wchar_t* ModuleStartSkinOf(int phase) {
  switch (phase) {
    case kPhaseIdle: return L"list_btn_start";
    case kPhaseActive: return L"list_btn_cancel";
    // Any phase other than idle and active, including unknown ones, gets the rerun skin.
    default: return L"list_btn_rerun";
  }
}

const ModuleRowLook* FillRowStatusCells(SItemPanel& item, const ModuleRowStatus& status, const wchar_t* progressSize,
                                        const RowStatusCellNames& names) {
  SWindow* winState = item.FindChildByName(names.winState);
  SWindow* winStatus = item.FindChildByName(names.winStatus);
  SWindow* icon = item.FindChildByName(names.icon);
  SWindow* text = item.FindChildByName(names.text);
  SWindow* winProgress = item.FindChildByName(names.winProgress);
  auto* progress = item.FindChildByName2<SProgress>(names.progress);
  SWindow* start = item.FindChildByName(names.start);
  SWindow* open = item.FindChildByName(names.open);
  SWindow* remove = item.FindChildByName(names.remove);
  // Progress is truncated, so 57.9 becomes 57.
  const int pct = static_cast<int>(status.progress);

  // The start skin and progress bar are set before the state lookup. A row with an unknown state
  // still gets them, while the cells below stay untouched and nullptr is returned.
  if (start) start->SetAttribute(L"skin", ModuleStartSkinOf(status.phase));
  if (progress) {
    int lo = 0, hi = 100;
    progress->GetRange(&lo, &hi);
    progress->SetValue(std::clamp(pct, lo, hi));
    progress->SetAttribute(L"size", progressSize);
  }

  const ModuleRowLook* look = ModuleRowLookOf(status.state);
  if (!look) return nullptr;
  if (winStatus) {
    SStringW tip;
    // Only failed rows get a tooltip with the code and translated message. Other rows get an empty
    // tip, which clears any earlier one.
    if (status.state == kRowFailed)
      tip.Format(Tr(L"错误代码：%d\r\n错误信息：%s").c_str(), status.errorCode, Tr(status.errorText.c_str()).c_str());
    winStatus->SetToolTipText(tip);
    winStatus->SetAttribute(L"cursor", look->cursor);
  }
  if (icon) {
    icon->SetVisible(look->iconShown);
    if (look->iconShown) icon->SetAttribute(L"skin", look->iconSkin);
  }
  if (winState) winState->SetAttribute(L"extend_top", look->stateTop);
  if (text) {
    text->SetAttribute(L"extend_left", look->textLeft);
    SStringW shown;
    // Idle and failed rows show a word. Running and done rows show the percent, such as "57 %".
    if (status.state == kRowIdle) shown = Tr(L"待处理");
    else if (status.state == kRowFailed) shown = Tr(L"失败");
    else shown.Format(L"%d %%", pct);
    text->SetWindowText(shown);
    text->SetAttribute(L"class", look->textClass);
  }
  if (winProgress) {
    winProgress->SetVisible(look->progressShown);
    winProgress->SetAttribute(L"extend_top", look->progressTop);
  }
  if (progress) progress->SetAttribute(L"posSkin", look->progressSkin);
  if (open) open->EnableWindow(look->openEnabled);
  if (remove) remove->EnableWindow(look->removeEnabled);
  return look;
}

int RowIndexOfEvent(EventArgs* evt) {
  auto* w = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr;
  // Walks up from the sender to the nearest item panel, whose user data is returned as the row
  // index. The result is -1 when there is no sender or no panel.
  for (; w; w = w->GetParent()) {
    if (auto* panel = dynamic_cast<SItemPanel*>(w)) return static_cast<int>(panel->GetUserData());
  }
  return -1;
}

bool ConfirmRowRemoval(int phase) {
  // A row in the active phase is not removed: the user only gets a notice, and false is returned.
  if (phase == kPhaseActive) {
    SDlgTipChina box(L"提示", L"确认", L"");
    box.AddLine(L"正在执行转换操作中！");
    box.AddLine(L"请在转换完成后再执行此操作。");
    box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    return false;
  }
  SDlgTipChina box(L"提示", L"确认", L"取消");
  box.AddLine(L"是否从列表中移除该文件？");
  // Only a dialog result of 1 counts as consent to remove.
  return box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()) == 1;
}
