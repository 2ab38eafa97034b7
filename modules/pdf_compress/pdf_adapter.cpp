#include "modules/pdf_compress/pdf_adapter.h"

#include <thread>

#include "app/app_messages.h"
#include "app/batch_summary.h"
#include "app/file_types.h"
#include "core/file_util.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "modules/pdf_compress/pdf_compress_controller.h"
#include "modules/pdf_compress/pdf_page_actions.h"
#include "platform/soui/controls/sitem_panel.h"
#include "platform/soui/controls/sprogress.h"
#include "platform/win32/fileapi.h"
#include "platform/win32/message.h"
#include "ui/dlg_tip_china.h"
#include "ui/mc_listview_ex.h"
#include "ui/modal_dlg_stack.h"
#include "ui/tooltips.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

const PdfRowLook kLooks[4] = {
    // idle
    {nullptr, false, L"", L"14", L"0", L"ft-wryh-13--ct-1779E2", false, L"0", L"list_progress_bar_pos1", false, true,
     L"arrow"},
    // running (also queued)
    {nullptr, false, L"", L"10", L"0", L"ft-wryh-13--ct-333333", true, L"4", L"list_progress_bar_pos1", false, false,
     L"arrow"},
    // done
    {nullptr, true, L"list_icon_success", L"10", L"4", L"ft-wryh-13--ct-08AF62", true, L"4", L"list_progress_bar_pos1",
     true, true, L"arrow"},
    // failed
    {nullptr, true, L"list_icon_fail", L"10", L"4", L"ft-wryh-13--ct-F73838", true, L"4", L"list_progress_bar_pos2",
     false, true, L"hand"},
};

SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

}  // namespace

const PdfRowLook* PdfRowLookOf(int state) { return state >= 0 && state <= 3 ? &kLooks[state] : nullptr; }

const wchar_t* PdfStartSkinOf(int phase) {
  switch (phase) {
    case kPhaseIdle: return L"list_btn_start";
    case kPhaseActive: return L"list_btn_cancel";
    default: return L"list_btn_rerun";
  }
}

CPDFAdapter::CPDFAdapter(SWindow* dropPrompt, SWindow* clearButton, SWindow* listContainer, SWindow* settingsPanel,
                         SCtrlHeaderCtrl* headerCtrl, CPDFCompressController* controller, HWND mainWnd)
    : controller_(controller), mainWnd_(mainWnd) {
  this->dropPrompt = dropPrompt;
  this->clearButton = clearButton;
  this->listContainer = listContainer;
  this->settingsPanel = settingsPanel;
  this->header = headerCtrl;
}

CPDFAdapter::~CPDFAdapter() { ReleaseAllRows(); }

int CPDFAdapter::getCount() {
  std::lock_guard<std::mutex> lock(listMutex_);
  return static_cast<int>(rows.size());
}

bool CPDFAdapter::OnMoveItems(int target, SelectionList& selection) {
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    MoveSelectedRows(rows, target, selection);
  }
  return true;
}

bool CPDFAdapter::AddFile(const std::wstring& path, std::wstring& reason) {
  if (!IsPdfFile(path)) {
    reason = L"不支持该文件格式";
    return false;
  }
  std::lock_guard<std::mutex> lock(listMutex_);
  if (!paths_.insert(path).second) {
    reason = L"已存在重复文件";
    return false;
  }
  rows.push_back(new CPDFFileItem(path));
  return true;
}

std::vector<CPDFFileItem*> CPDFAdapter::GetRows() const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return rows;
}

CPDFFileItem* CPDFAdapter::GetRow(int index) const {
  std::lock_guard<std::mutex> lock(listMutex_);
  return index >= 0 && index < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(index)] : nullptr;
}

void CPDFAdapter::ReleaseAllRows() {
  std::vector<CPDFFileItem*> gone;
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    gone.swap(rows);
    paths_.clear();
  }
  GetSelection().clear();
  for (CPDFFileItem* row : gone) row->Release();
}

void CPDFAdapter::RemoveAll() {
  ReleaseAllRows();
  UpdateEmptyState();
  UpdateHeaderText();
  notifyDataSetChanged();
}

void CPDFAdapter::RemoveAt(int index) {
  CPDFFileItem* row = nullptr;
  {
    std::lock_guard<std::mutex> lock(listMutex_);
    if (index < 0 || index >= static_cast<int>(rows.size())) return;
    row = rows[static_cast<size_t>(index)];
    paths_.erase(row->path);
    rows.erase(rows.begin() + index);
  }
  // A queued or running row is stopped first; its mission keeps it alive until it has ended.
  if (row->state == kRowRunning && controller_) controller_->StartOrCancel(row, kPhaseActive);
  row->Release();
  GetSelection().clear();
  if (getCount() == 0) UpdateEmptyState();
  UpdateHeaderText();
  notifyDataSetChanged();
}

void CPDFAdapter::Refresh() {
  if (list_) list_->OnDataSetInvalidated();
}

void CPDFAdapter::getView(int position, SItemPanel* item, pugi::xml_node xmlTemplate) {
  CPDFFileItem* row = GetRow(position);
  if (!row || !item) return;
  if (item->GetChildrenCount() == 0) {
    item->InitFromXml(xmlTemplate);
    // Bound once per panel: panels are recycled between rows, the index travels with them.
    if (SWindow* b = item->FindChildByName(L"btn_lvopenfiledir"))
      b->SubscribeEvent(EventCmd::EventID, Subscriber([this](EventArgs* e) { return OnBtnOpenDir(e); }));
    if (SWindow* b = item->FindChildByName(L"btnLvRemove"))
      b->SubscribeEvent(EventCmd::EventID, Subscriber([this](EventArgs* e) { return OnBtnRemove(e); }));
    if (SWindow* b = item->FindChildByName(L"btnLvStart"))
      b->SubscribeEvent(EventCmd::EventID, Subscriber([this](EventArgs* e) { return OnBtnStart(e); }));
  }
  SWindow* fileName = item->FindChildByName(L"itemFileName");
  SWindow* size = item->FindChildByName(L"itemSize");
  SWindow* compressSize = item->FindChildByName(L"itemCompressSize");
  SWindow* winState = item->FindChildByName(L"winState");
  SWindow* winStatus = item->FindChildByName(L"winStatus");
  SWindow* icon = item->FindChildByName(L"iconStatus");
  SWindow* text = item->FindChildByName(L"itemTextStatus");
  SWindow* winProgress = item->FindChildByName(L"winProgress");
  auto* progress = item->FindChildByName2<SProgress>(L"proProgress");
  SWindow* start = item->FindChildByName(L"btnLvStart");
  SWindow* open = item->FindChildByName(L"btn_lvopenfiledir");
  SWindow* remove = item->FindChildByName(L"btnLvRemove");

  if (fileName && tooltip_ && tipManager_) tipManager_->SetWindowTip(fileName, tooltip_);
  if (fileName) {
    fileName->SetWindowText(EllipsizeTextToWidth(row->fileName, fileName));
    fileName->SetToolTipText(row->path);
  }
  if (size) size->SetWindowText(row->sizeText);
  item->SetUserData(static_cast<ULONG_PTR>(position));

  int32_t state = 0, phase = 0, errorCode = 0;
  double pctValue = 0;
  std::wstring errorText;
  {
    std::lock_guard<std::mutex> lock(row->mutex);
    if (compressSize) compressSize->SetWindowText(row->resultSizeText.GetLocked());
    state = row->state;
    phase = row->phase;
    pctValue = row->progress;
    errorCode = row->errorCode;
    errorText = row->errorText.GetLocked();
  }
  const int pct = static_cast<int>(pctValue);

  if (start) start->SetAttribute(L"skin", PdfStartSkinOf(phase));
  if (progress) {
    int lo = 0, hi = 100;
    progress->GetRange(&lo, &hi);
    progress->SetValue(std::clamp(pct, lo, hi));
    progress->SetAttribute(L"size", L"116,4");
  }

  const PdfRowLook* look = PdfRowLookOf(state);
  if (!look) return;
  if (winStatus) {
    SStringW tip;
    if (state == kRowFailed) tip.Format(Tr(L"错误代码：%d\r\n错误信息：%s").c_str(), errorCode, errorText.c_str());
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
    SStringW status;
    if (state == kRowIdle) status = Tr(L"待处理");
    else if (state == kRowFailed) status = Tr(L"失败");
    else status.Format(L"%d %%", pct);
    text->SetWindowText(status);
    text->SetAttribute(L"class", look->textClass);
  }
  if (winProgress) {
    winProgress->SetVisible(look->progressShown);
    winProgress->SetAttribute(L"extend_top", look->progressTop);
  }
  if (progress) progress->SetAttribute(L"posSkin", look->progressSkin);
  if (open) open->EnableWindow(look->openEnabled);
  if (remove) remove->EnableWindow(look->removeEnabled);
  item->RequestRelayout();
}

int CPDFAdapter::RowIndexOf(EventArgs* evt) {
  auto* w = evt ? dynamic_cast<SWindow*>(evt->sender) : nullptr;
  for (; w; w = w->GetParent()) {
    if (auto* panel = dynamic_cast<SItemPanel*>(w)) return static_cast<int>(panel->GetUserData());
  }
  return -1;
}

bool CPDFAdapter::OnBtnStart(EventArgs* evt) {
  const int index = RowIndexOf(evt);
  CPDFFileItem* row = GetRow(index);
  if (!row || !controller_) return true;
  const int phase = row->phase;
  controller_->StartOrCancel(row, phase);
  notifyItemDataChanged(index);
  if (phase != kPhaseIdle && phase != kPhaseFinished && controller_->Manager().GetRunningCount() != 0) {
    PostMessageW(mainWnd_, UM_SHOW_BUSY, 0, 0);
    std::thread([w = mainWnd_] { PostStopFinishedLater(w); }).detach();
  }
  return true;
}

bool CPDFAdapter::OnBtnOpenDir(EventArgs* evt) {
  CPDFFileItem* row = GetRow(RowIndexOf(evt));
  if (!row) return true;
  if (!SelectExistingFile(CModalDlgStack::Instance()->GetOwnerWindow(), row->outputPath.get())) ShowFileMissingToast();
  return true;
}

bool CPDFAdapter::OnBtnRemove(EventArgs* evt) {
  const int index = RowIndexOf(evt);
  CPDFFileItem* row = GetRow(index);
  if (!row) return true;
  if (row->phase == kPhaseActive) {
    SDlgTipChina box(L"提示", L"确认", L"");
    box.AddLine(L"正在执行转换操作中！");
    box.AddLine(L"请在转换完成后再执行此操作。");
    box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    return true;
  }
  SDlgTipChina box(L"提示", L"确认", L"取消");
  box.AddLine(L"是否从列表中移除该文件？");
  if (box.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow()) == 1) {
    // The list may have changed while the box was open: remove the row itself.
    const std::vector<CPDFFileItem*> now = GetRows();
    const auto it = std::find(now.begin(), now.end(), row);
    if (it != now.end()) RemoveAt(static_cast<int>(it - now.begin()));
  }
  return true;
}
