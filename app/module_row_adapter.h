// The list adapter of a module page whose rows run as missions (PDF compression, PDF to image,
// and the modules built the same way): it owns the rows, adds a file as a row, fills one row
// panel per visible row (file name, size, state, progress and the row buttons), handles the
// three row buttons every such list has (start, stop or re-run; open the result; remove), and
// removes one row or all rows for the page. A module's adapter derives from it, makes its rows
// (MakeRow) and fills the cells of its own columns.
//
//   class CPDFAdapter : public CModuleRowAdapter<CPDFFileItem, CPDFCompressController> {...};
//
// What it needs of its types: Row derived from CModuleFileRow; Controller with
// StartOrCancel(Row*, int phase) and Manager().GetRunningCount().
//
// Threads: the import worker adds rows (AddFile); everything else runs on the UI thread. The
// row list and the path set are guarded by one list lock; a new row is made outside it (that
// may take long, a page count say), so the window keeps drawing during an import, and only the
// duplicate check and the insertion (checked again) run under it. Rows leave the list only on
// the UI thread, so a row pointer read under the lock stays valid there afterwards.
#pragma once

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_messages.h"
#include "app/batch_summary.h"
#include "app/module_list_adapter.h"
#include "app/module_page_shared.h"
#include "app/module_row.h"
#include "platform/soui/controls/sitem_panel.h"
#include "platform/win32/message.h"
#include "ui/mc_listview_ex.h"
#include "ui/modal_dlg_stack.h"
#include "ui/tooltips.h"
#include "ui/wnd_helpers.h"

namespace SOUI {
class IToolTip;
}  // namespace SOUI

// The reasons and codes of a refused file.
inline constexpr int kDuplicateFileCode = -9;
inline constexpr wchar_t kDuplicateFileReason[] = L"已存在重复文件";

// How a row looks in each state; the adapter applies it to the row's panel.
struct ModuleRowLook {
  bool iconShown;
  const wchar_t* iconSkin;
  const wchar_t* stateTop;      // "extend_top" of "winState"
  const wchar_t* textLeft;      // "extend_left" of "itemTextStatus"
  const wchar_t* textClass;
  bool progressShown;
  const wchar_t* progressTop;   // "extend_top" of "winProgress"
  const wchar_t* progressSkin;  // "posSkin" of "proProgress"
  bool openEnabled;
  bool removeEnabled;           // also the other buttons that change the row's choices
  const wchar_t* cursor;        // of "winStatus"
};
// The look of a state (0..3); null outside.
const ModuleRowLook* ModuleRowLookOf(int state);
// The start button's skin by phase: start, cancel, re-run.
const wchar_t* ModuleStartSkinOf(int phase);

// What a row panel shows of a row's state, as read together under the row's mutex.
struct ModuleRowStatus {
  int32_t state = 0;
  int32_t phase = 0;
  double progress = 0;
  int32_t errorCode = 0;
  std::wstring errorText;
};
// The names of a row panel's state cells and buttons (a list whose layout names them otherwise
// gives its own).
struct RowStatusCellNames {
  const wchar_t* winState = L"winState";
  const wchar_t* winStatus = L"winStatus";
  const wchar_t* icon = L"iconStatus";
  const wchar_t* text = L"itemTextStatus";
  const wchar_t* winProgress = L"winProgress";
  const wchar_t* progress = L"proProgress";
  const wchar_t* start = L"btnLvStart";
  const wchar_t* open = L"btn_lvopenfiledir";
  const wchar_t* remove = L"btnLvRemove";
};
// Fills the shared cells of a row panel (the start button's skin, the progress with its size,
// the state row, the status with the error tooltip of a failed row, its icon and text, the
// progress row, the open and remove buttons); the look of the state, or null for a state
// outside 0..3 (the rest of the panel is then left as it was).
const ModuleRowLook* FillRowStatusCells(SOUI::SItemPanel& item, const ModuleRowStatus& status,
                                        const wchar_t* progressSize, const RowStatusCellNames& names = {});
// The row index stored in the panel that holds the clicked window, or -1.
int RowIndexOfEvent(SOUI::EventArgs* evt);
// The remove button's questions: a queued or running row (phase 1) is refused with the busy
// box; otherwise "是否从列表中移除该文件？" decides. True: remove the row.
bool ConfirmRowRemoval(int phase);

template <class Row, class Controller>
class CModuleRowAdapter : public SOUI::CModuleListAdapter<Row> {
  using Base = SOUI::CModuleListAdapter<Row>;

 public:
  using RowType = Row;

  // The page's windows that show whether the list is empty, the controller of the row buttons
  // (not owned). mainWnd receives the busy overlay messages.
  CModuleRowAdapter(SOUI::SWindow* dropPrompt, SOUI::SWindow* clearButton, SOUI::SWindow* listContainer,
                    SOUI::SWindow* settingsPanel, Controller* controller, HWND mainWnd)
      : controller_(controller), mainWnd_(mainWnd) {
    this->dropPrompt = dropPrompt;
    this->clearButton = clearButton;
    this->listContainer = listContainer;
    this->settingsPanel = settingsPanel;
  }
  ~CModuleRowAdapter() override { ReleaseAllRows(); }

  void SetListView(SOUI::SMCListViewEx* list) { list_ = list; }
  // The bubble that shows a row's full path over its file name, and the main window's tooltip
  // manager it is registered with (neither owned).
  void SetTooltips(SOUI::IToolTip* tooltip, SOUI::SMgrTooltip* manager) {
    tooltip_ = tooltip;
    tipManager_ = manager;
  }

  // ---- the list view's side (UI thread)
  int getCount() override {
    std::lock_guard<std::mutex> lock(listMutex_);
    return static_cast<int>(this->rows.size());
  }
  bool OnMoveItems(int target, SOUI::SelectionList& selection) override {
    std::lock_guard<std::mutex> lock(listMutex_);
    MoveSelectedRows(this->rows, target, selection);
    return true;
  }
  void getView(int position, SOUI::SItemPanel* item, pugi::xml_node xmlTemplate) override {
    Row* row = GetRow(position);
    if (!row || !item) return;
    if (item->GetChildrenCount() == 0) {
      item->InitFromXml(xmlTemplate);
      // Bound once per panel: panels are recycled between rows, the index travels with them.
      Subscribe(*item, L"btn_lvopenfiledir", &CModuleRowAdapter::OnBtnOpenDir);
      Subscribe(*item, L"btnLvRemove", &CModuleRowAdapter::OnBtnRemove);
      Subscribe(*item, L"btnLvStart", &CModuleRowAdapter::OnBtnStart);
      OnPanelCreated(*item);
    }
    item->SetUserData(static_cast<ULONG_PTR>(position));
    SOUI::SWindow* fileName = item->FindChildByName(L"itemFileName");
    if (fileName && tooltip_ && tipManager_) tipManager_->SetWindowTip(fileName, tooltip_);
    if (fileName) {
      fileName->SetWindowText(EllipsizeTextToWidth(row->fileName, fileName));
      fileName->SetToolTipText(row->filePath);
    }
    if (SOUI::SWindow* size = item->FindChildByName(L"itemSize")) size->SetWindowText(row->sizeText);

    ModuleRowStatus status;
    {
      std::lock_guard<std::mutex> lock(row->mutex);
      FillOwnCellsLocked(*row, *item);
      status.state = LookState(*row);
      status.phase = row->phase;
      status.progress = row->progress;
      status.errorCode = row->errorCode;
      status.errorText = row->errorText.GetLocked();
    }
    FillOwnCells(*row, *item, FillRowStatusCells(*item, status, progressSize_));
    item->RequestRelayout();
  }

  // ---- the page's side
  // Import worker: a row for a path that is not listed yet; false with the code and the
  // (untranslated) reason otherwise.
  bool AddFile(const std::wstring& path, int& code, std::wstring& reason) {
    if (IsListed(path)) return Refuse(code, reason);
    Row* row = MakeRow(path, code, reason);
    if (!row) return false;
    {
      std::lock_guard<std::mutex> lock(listMutex_);
      if (paths_.insert(path).second) {
        this->rows.push_back(row);
        return true;
      }
    }
    row->Release();  // listed meanwhile by another import
    return Refuse(code, reason);
  }
  bool AddFile(const std::wstring& path, std::wstring& reason) {
    int code = 0;
    return AddFile(path, code, reason);
  }
  bool IsListed(const std::wstring& path) const {
    std::lock_guard<std::mutex> lock(listMutex_);
    return paths_.count(path) != 0;
  }
  // A copy of the rows in list order.
  std::vector<Row*> GetRows() const {
    std::lock_guard<std::mutex> lock(listMutex_);
    return this->rows;
  }
  // The rows in list order, each held for the caller (who lets go of each with Unhold): taken
  // under the list lock, so no row of the copy can be released before it is held.
  std::vector<Row*> GetHeldRows() const {
    std::lock_guard<std::mutex> lock(listMutex_);
    for (Row* row : this->rows) row->Hold();
    return this->rows;
  }
  // Swaps two rows of the list (under the list lock); false when either index is out of range.
  bool SwapRows(int a, int b) {
    std::lock_guard<std::mutex> lock(listMutex_);
    const int n = static_cast<int>(this->rows.size());
    if (a < 0 || b < 0 || a >= n || b >= n) return false;
    std::swap(this->rows[static_cast<size_t>(a)], this->rows[static_cast<size_t>(b)]);
    return true;
  }
  Row* GetRow(int index) const {
    std::lock_guard<std::mutex> lock(listMutex_);
    return index >= 0 && index < static_cast<int>(this->rows.size()) ? this->rows[static_cast<size_t>(index)] : nullptr;
  }
  // Releases every row and empties the list and the path set, then shows the empty look.
  void RemoveAll() {
    ReleaseAllRows();
    this->UpdateEmptyState();
    this->UpdateHeaderText();
    this->notifyDataSetChanged();
  }
  // Removes one row (stopping it first when it is queued or runs; its mission keeps it alive
  // until it has ended); nothing for an index out of range.
  void RemoveAt(int index) {
    Row* row = nullptr;
    {
      std::lock_guard<std::mutex> lock(listMutex_);
      if (index < 0 || index >= static_cast<int>(this->rows.size())) return;
      row = this->rows[static_cast<size_t>(index)];
      paths_.erase(row->filePath);
      this->rows.erase(this->rows.begin() + index);
    }
    if (row->phase == kPhaseActive && controller_) controller_->StartOrCancel(row, kPhaseActive);
    row->Release();
    this->GetSelection().clear();
    if (getCount() == 0) this->UpdateEmptyState();
    this->UpdateHeaderText();
    this->notifyDataSetChanged();
  }
  // Releases every row and empties the list, without touching any window (the program ends).
  void ReleaseAllRows() {
    std::vector<Row*> gone;
    {
      std::lock_guard<std::mutex> lock(listMutex_);
      gone.swap(this->rows);
      paths_.clear();
    }
    this->GetSelection().clear();
    for (Row* row : gone) row->Release();
  }
  // Which of the shared looks (idle, running, done, failed: the state codes 0..3 of the PDF
  // lists) a row shows; a module whose rows count their states otherwise maps them here.
  virtual int32_t LookState(const Row& row) const { return row.state; }

  // Redraws the list (the rows show their current progress).
  void Refresh() {
    if (list_) list_->OnDataSetInvalidated();
  }

  // ---- row buttons (the row index is the user data of the row panel)
  bool OnBtnStart(SOUI::EventArgs* evt) {
    const int index = RowIndexOfEvent(evt);
    Row* row = GetRow(index);
    if (!row || !controller_) return true;
    const int phase = row->phase;
    controller_->StartOrCancel(row, phase);
    this->notifyItemDataChanged(index);
    if (phase != kPhaseIdle && phase != kPhaseFinished && controller_->Manager().GetRunningCount() != 0) {
      PostMessageW(mainWnd_, UM_SHOW_BUSY, 0, 0);
      std::thread([w = mainWnd_] { PostStopFinishedLater(w); }).detach();
    }
    return true;
  }
  bool OnBtnOpenDir(SOUI::EventArgs* evt) {
    Row* row = GetRow(RowIndexOfEvent(evt));
    if (row && !OpenRowOutput(CModalDlgStack::Instance()->GetOwnerWindow(), row->outputPath.get()))
      ShowFileMissingToast();
    return true;
  }
  bool OnBtnRemove(SOUI::EventArgs* evt) {
    Row* row = GetRow(RowIndexOfEvent(evt));
    if (!row || !ConfirmRowRemoval(row->phase)) return true;
    // The list may have changed while the box was open: remove the row itself.
    const std::vector<Row*> now = GetRows();
    const auto it = std::find(now.begin(), now.end(), row);
    if (it != now.end()) RemoveAt(static_cast<int>(it - now.begin()));
    return true;
  }

 protected:
  // The row of an accepted path (import worker, outside the list lock); null with the code
  // and the reason when the file is refused.
  virtual Row* MakeRow(const std::wstring& path, int& code, std::wstring& reason) = 0;
  // A panel was built from the template: the module's own buttons subscribe.
  virtual void OnPanelCreated(SOUI::SItemPanel& item) {}
  // The cells of the module's own columns that show what missions change (the row's mutex is
  // held), and the rest of them with the look of the row's state (null: a state outside 0..3).
  virtual void FillOwnCellsLocked(Row& row, SOUI::SItemPanel& item) {}
  virtual void FillOwnCells(Row& row, SOUI::SItemPanel& item, const ModuleRowLook* look) {}

  // Subscribes a command handler of a panel's button.
  template <class Adapter>
  void Subscribe(SOUI::SItemPanel& item, const wchar_t* name, bool (Adapter::*handler)(SOUI::EventArgs*)) {
    auto* self = static_cast<Adapter*>(this);
    if (SOUI::SWindow* b = item.FindChildByName(name))
      b->SubscribeEvent(SOUI::EventCmd::EventID,
                        SOUI::Subscriber([self, handler](SOUI::EventArgs* e) { return (self->*handler)(e); }));
  }

  static bool Refuse(int& code, std::wstring& reason) {
    code = kDuplicateFileCode;
    reason = kDuplicateFileReason;
    return false;
  }
  const wchar_t* progressSize_ = L"116,4";  // "size" of a row's progress bar
  Controller* controller_;
  HWND mainWnd_;
  SOUI::SMCListViewEx* list_ = nullptr;
  SOUI::IToolTip* tooltip_ = nullptr;
  SOUI::SMgrTooltip* tipManager_ = nullptr;

 private:
  mutable std::mutex listMutex_;
  std::set<std::wstring> paths_;
};
