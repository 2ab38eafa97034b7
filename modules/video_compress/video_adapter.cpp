/*
 * Fills and drives the video list's rows on top of the shared module row adapter. MakeRow probes
 * each dropped path and gives a usable row the controller's starting level and percentage.
 * LookState maps the video state codes onto the shared looks, and the two fill methods write the
 * video-only cells of a recycled panel. OnBtnSetting opens the row's settings dialog modally and
 * redraws the row afterwards.
 */
#include "modules/video_compress/video_adapter.h"

#include "app/file_types.h"
#include "modules/video_compress/dlg_video_compress_setting.h"
#include "platform/win32/debug_output.h"

using namespace SOUI;

CPCompressAdapter::CPCompressAdapter(SWindow* dropPrompt, SWindow* clearButton, SWindow* listContainer,
                                     SWindow* settingsPanel, SCtrlHeaderCtrl* listHeader,
                                     CVVideoCompressController* controller, HWND mainWnd)
    : CModuleRowAdapter(dropPrompt, clearButton, listContainer, settingsPanel, controller, mainWnd) {
  header = listHeader;
  progressSize_ = L"105,4";
}

int32_t CPCompressAdapter::LookState(const CPInfoItem& row) const {
  // An active phase wins over the state code: a running row looks running whatever its state, and
  // a state outside the three video codes gives -1.
  if (row.phase == kPhaseActive) return kRowRunning;
  switch (row.state.load()) {
    case kVideoRowIdle: return kRowIdle;
    case kVideoRowSucceeded: return kRowDone;
    case kVideoRowFailed: return kRowFailed;
    default: return -1;
  }
}

CPInfoItem* CPCompressAdapter::MakeRow(const std::wstring& path, int& code, std::wstring& reason) {
  auto* row = new CPInfoItem(path, IsSupportedOutputVideo(path));
  // Any non-zero Load result refuses the path: the half-made row is released and the caller gets
  // kUnreadableCode with the unsupported-format reason instead of a row.
  if (row->Load() == 0) {
    const CVVideoOutParam& settings = controller_->Settings();
    // New rows start from the module's saved level and percentage, which also derives their target
    // and audio bit rates from the probed source.
    row->ApplyStartChoice(settings.compresslevel, settings.compresspercent);
    return row;
  }
  row->Release();
  code = kUnreadableCode;
  reason = kUnsupportedReason;
  return nullptr;
}

void CPCompressAdapter::OnPanelCreated(SItemPanel& item) {
  Subscribe(item, L"btn_lvsetting", &CPCompressAdapter::OnBtnSetting);
}

void CPCompressAdapter::FillOwnCellsLocked(CPInfoItem& row, SItemPanel& item) {
  if (SWindow* ratio = item.FindChildByName(L"ratio")) ratio->SetWindowText(row.resolutionText);
  if (SWindow* time = item.FindChildByName(L"time")) time->SetWindowText(row.durationText);
  // Panels are recycled between rows: the cell is always written, "--" without an estimate.
  if (SWindow* estimate = item.FindChildByName(L"estimatedsize"))
    estimate->SetWindowText(EstimatedSizeText(row.targetVideoBitRate, row.audioBitRate, row.duration));
}

void CPCompressAdapter::FillOwnCells(CPInfoItem& row, SItemPanel& item, const ModuleRowLook* look) {
  // The settings button follows the remove button's enabled flag; with no look it stays enabled.
  if (SWindow* setting = item.FindChildByName(L"btn_lvsetting")) setting->EnableWindow(look ? look->removeEnabled : TRUE);
  if (SWindow* start = item.FindChildByName(L"btnLvStart")) {
    const int32_t phase = row.phase;
    // Idle shows start, active shows stop, and any other phase shows restart.
    start->SetToolTipText(phase == kPhaseIdle ? L"开始" : phase == kPhaseActive ? L"结束" : L"重新开始");
  }
}

bool CPCompressAdapter::OnBtnSetting(EventArgs* evt) {
  const int index = RowIndexOfEvent(evt);
  CPInfoItem* row = GetRow(index);
  if (!row) return false;
  // The dialog's loop may see the row leave the list: the hold keeps it until the dialog is
  // done with it.
  row->Hold();
  {
    // The suggestion is worked out once, from the row's resolution and source rate when the dialog
    // opens.
    SDlgVideoCompressSetting dialog(row, SuggestedVideoBitRate(row->width, row->height, row->videoKbps));
    const INT_PTR result = dialog.ShowModal(CModalDlgStack::Instance()->GetOwnerWindow());
    OutputDebugStringW(FormatWString(L"Video: settings of %s ended with %d: level %d, %d%%, %lld bit/s\n",
                                     row->fileName.c_str(), static_cast<int>(result), row->level, row->percent,
                                     static_cast<long long>(row->targetVideoBitRate)).c_str());
  }
  // The hold is dropped only after the dialog object has been destroyed at the end of the block
  // above.
  row->Unhold();
  notifyItemDataChanged(index);
  return false;
}
