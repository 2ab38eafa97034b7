/*
 * Implements the main window as a single process-wide instance. Creation builds the caption and
 * bottom part handlers, the module manager, the busy overlay, one drop target for the tiles, and
 * the hand-over listener for later launches. Its message handler is the hub for the program's own
 * messages: busy counting, module switching, output refresh, file import and launch arguments;
 * anything it does not consume goes on to the base. A drop on a tile is walked off the UI thread
 * and returns as 1334, which runs the modal loading dialog; the import's refused files arrive as
 * 1335. Closing asks first unless forced, lets a busy page stop, removes the data folder's scratch
 * folders and destroys the window.
 */
#include "app/dlg_main.h"

#include "app/app_messages.h"
#include "app/dlg_file_com_set.h"
#include "app/dlg_loading_files.h"
#include "app/import_walker.h"
#include "app/module_ids.h"
#include "app/part_bottom.h"
#include "app/part_caption.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "core/ui_hooks.h"
#include "platform/soui/controls/stab_ctrl.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/message.h"
#include "platform/win32/message_box.h"
#include "ui/dlg_error_result.h"
#include "ui/dlg_tip_china.h"
#include "ui/modal_dlg_stack.h"
#include "ui/taskbar_progress.h"
#include "ui/wnd_helpers.h"

using namespace SOUI;

namespace {

// Set by Instance and cleared by the destructor only while it still points at that window.
SDlgMain* g_mainWnd = nullptr;

// Every text of this window is translated in the "text" context.
SStringW Tr(const wchar_t* text) { return TranslateText(text, L"text"); }

HWND DialogOwner() { return CModalDlgStack::Instance()->GetOwnerWindow(); }

// A one-line message box over the owner the modal-dialog stack names.
int ShowTip(const wchar_t* title, const wchar_t* line, const wchar_t* ok, const wchar_t* no = nullptr) {
  // Without a second button text, the box gets an empty one.
  SDlgTipChina box(Tr(title), Tr(ok), no ? Tr(no) : SStringW());
  box.AddLine(Tr(line));
  return static_cast<int>(box.ShowModal(DialogOwner()));
}

}  // namespace

// ---- Creation

SDlgMain* SDlgMain::Instance(std::vector<std::wstring> launchArgs) {
  // A later call creates nothing: with two or more arguments they are stored as arrived hand-over
  // arguments.
  if (g_mainWnd) {
    if (launchArgs.size() >= 2) g_mainWnd->GetHandOver().StoreArrivedArgs(launchArgs);
    return g_mainWnd;
  }
  auto* wnd = new SDlgMain();
  g_mainWnd = wnd;
  // The own arguments are stored before the initialisation starts the hand-over listener, so
  // that they never overwrite a hand-over that arrives meanwhile.
  const bool waiting = launchArgs.size() >= 2;
  // The stored arguments are processed later, once the window reports ready with 1165 and then
  // posts 1345.
  if (waiting) wnd->SetPendingLaunchArgs(std::move(launchArgs));
  wnd->Create(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0);
  // WM_INITDIALOG is sent, not posted, so the parts and the module manager exist before the window
  // is centred and shown.
  wnd->SendMessage(WM_INITDIALOG);
  // Created at the origin: centred on the screen, inside it.
  wnd->CenterWindow(nullptr);
  if (waiting) {
    // A start with launch arguments opens minimised.
    wnd->ShowWindow(SW_MINIMIZE);
  } else {
    wnd->ShowWindow(SW_SHOWNORMAL);
  }
  return wnd;
}

SDlgMain* SDlgMain::GetInstancePtr() { return g_mainWnd; }

SDlgMain::SDlgMain() : SDlgBaseWnd(L"LAYOUT:XML_MAINWND") {}

SDlgMain::~SDlgMain() {
  // The listener and the import walkers are stopped first, so no hand-over or import result
  // reaches a window being torn down.
  handOver_.StopListener();
  CImportWalker::Instance().StopAll();
  // Instance is called only when the bar already exists.
  if (CTaskbarProgress::Exists()) {
    CTaskbarProgress* bar = CTaskbarProgress::Instance();
    if (bar->taskbar && bar->target) bar->taskbar->SetProgressState(bar->target, TBPF_NOPROGRESS);
    CTaskbarProgress::Release();
  }
  // The parts drop their handler pointers before the handlers are deleted.
  DetachParts();
  delete caption_;
  delete bottom_;
  caption_ = nullptr;
  bottom_ = nullptr;
  // DestroyWindow is called only when the window still has a handle.
  if (m_hWnd) DestroyWindow();
  if (g_mainWnd == this) g_mainWnd = nullptr;
}

void SDlgMain::DetachParts() {
  // Detaching is done both here and in OnDestroy; after the first call the part pointers are null
  // and the calls are skipped.
  GetPartWindows().clear();
  if (partCaption_) partCaption_->SetHandler(nullptr);
  if (partBottom_) partBottom_->SetHandler(nullptr);
  partCaption_ = nullptr;
  partBottom_ = nullptr;
}

void SDlgMain::OnDestroy() {
  // The part windows are freed with the tree; nothing may reach them afterwards.
  DetachParts();
  SDlgBaseWnd::OnDestroy();
}

void SDlgMain::OnInitDialog() {
  // The taskbar progress is bound to this window and starts without progress.
  CTaskbarProgress* bar = CTaskbarProgress::Instance();
  bar->target = m_hWnd;
  bar->Init();
  if (bar->taskbar) bar->taskbar->SetProgressState(m_hWnd, TBPF_NOPROGRESS);

  partCaption_ = FindChildByName2<SCtrlPart>(L"part_caption");
  partBottom_ = FindChildByName2<SCtrlPart>(L"part_bottom");
  if (partCaption_) GetPartWindows().push_back(partCaption_);
  if (partBottom_) GetPartWindows().push_back(partBottom_);

  if (SWindow* top = FindChildByName(L"topbarwin")) top->SetAttribute(L"pos", L"0,0,-0,50", FALSE);
  if (SWindow* line = FindChildByName(L"shuxian")) {
    line->SetAttribute(L"size", L"1,24", FALSE);
    line->SetAttribute(L"offset", L"0,0.5", FALSE);
  }
  const struct {
    int id;
    const wchar_t* pos;
  } navs[] = {{1004, L"143,|0"}, {1001, L"347,|0"}, {1002, L"568,|0"}, {1009, L"786,|0"}, {1010, L"966,|0"}};
  for (const auto& nav : navs) {
    if (SWindow* button = FindChildByID(nav.id)) {
      button->SetAttribute(L"pos", nav.pos, FALSE);
      button->SetAttribute(L"offset", L"0,-0.5", FALSE);
      button->SetAttribute(L"inset", L"36,0,0,0", FALSE);
    }
  }

  // The handlers are created even when a part was not found; only the found parts are wired to
  // them.
  caption_ = new SPartCaptionOvs(this, partCaption_, L"SMENUEX:menu_caption_ovs");
  bottom_ = new SPartBottomOvs(this, partBottom_);
  // Each part's layout source is set before its handler is attached and WM_INITDIALOG is sent to
  // it.
  if (partCaption_) partCaption_->SetAttribute(L"src", L"LAYOUT:part_main_caption_own", FALSE);
  if (partBottom_) partBottom_->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_bottom_ovs", FALSE);
  bottom_->SetButtonSkins(L"own_btn_web", L"own_btn_customer", L"own_btn_update");
  if (partCaption_) {
    partCaption_->SetHandler(caption_);
    partCaption_->SSendMessage(WM_INITDIALOG);
  }
  if (partBottom_) {
    partBottom_->SetHandler(bottom_);
    partBottom_->SSendMessage(WM_INITDIALOG);
  }

  // The module manager and the tab look-ups come after the parts.
  moduleManager_ = new CModuleManager(this);
  tabHome_ = FindChildByName(L"tab_home");
  tabModule_ = FindChildByName(L"tab_moudle");

  overlay_ = new SDlgMoDal();
  // The busy overlay is a separate window created over this one.
  CreateBusyOverlay(*overlay_, m_hWnd);

  // Before this point, WM_SIZE and WM_MOVE skip the button swap and the overlay placement.
  initialised_ = true;
  DisableEditContextMenus(GetRoot());

  // One drop target for every tile and what the tiles hold.
  auto* tiles = new CDropTarget(this);
  // Every tile and its whole subtree share one drop target object.
  for (int id = TileId(1); id <= TileId(10); ++id)
    if (SWindow* tile = FindChildByID(id)) RegisterDropTargetTree(tile, tiles);
  // The creation reference is released once every tile has been registered.
  tiles->Release();

  // Each tile's start button is handled like a click on the tile: it switches to the module in its
  // user data.
  for (int id = TileId(1); id <= TileId(10); ++id) {
    SWindow* tile = FindChildByID(id);
    if (!tile) continue;
    if (SWindow* start = tile->FindChildByName(L"btn_mainpart_start"))
      start->SubscribeEvent(EVT_CMD, Subscriber(&SDlgMain::OnModulePageClick, this));
  }

  // Later launches hand their arguments over to this window from now on.
  handOver_.StartListener(m_hWnd);
}

// ---- Messages

BOOL SDlgMain::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId) {
  // Only the main message map is handled here.
  if (msgMapId != 0) return SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
  switch (msg) {
    case WM_CREATE: {
      // The base creates the window first; a result of -1 means creation failed, and then no check
      // is made.
      SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
      // The host registered its drop-target dispatcher with the window.
      IDropTarget* dispatcher = result != -1 ? GetRegisteredDropTarget(hwnd) : nullptr;
      // The pointer the lookup returns only proves registration and is released at once; without
      // one the user is told that dragging will not work.
      if (dispatcher) dispatcher->Release();
      else if (result != -1)
        MessageBoxW(nullptr, Tr(L"Error:主窗口无法注册拖拽").c_str(), Tr(L"提示").c_str(), MB_OK);
      return TRUE;
    }
    case WM_INITDIALOG:
      OnInitDialog();
      result = 0;
      // The base still sees WM_INITDIALOG after the window's own initialisation.
      break;  // continues to the base
    case WM_SIZE:
      OnSize(static_cast<UINT>(wp));
      if (initialised_) OnMoving(GetWindowRect());
      break;
    case WM_MOVE:
      // Moved by the program (centred, restored): the overlay follows as it does a drag.
      if (initialised_) OnMoving(GetWindowRect());
      break;
    case WM_CLOSE:
      OnCloseRequest();
      result = 0;
      return TRUE;
    case WM_GETMINMAXINFO:
      result = 0;
      return TRUE;
    case WM_COMMAND:
      // Only menu commands are handled here; accelerator commands and control notifications have a
      // nonzero high word.
      if (HIWORD(wp) != 0) break;
      switch (LOWORD(wp)) {
        case IDC_SETTINGS: {
          SDlgFileComSet settings(m_hWnd);
          settings.ShowModal(DialogOwner());
          break;
        }
        case IDC_HIDE_MAIN:
          ShowWindow(SW_HIDE);
          break;
        case IDC_TOGGLE_MAIN:
          if (IsWindowVisible()) ShowWindow(SW_HIDE);
          else ActivateWindow(m_hWnd);
          break;
        case IDC_CLOSE_MAIN:
          OnCloseRequest();
          break;
        default:
          break;
      }
      // Closed by the command: nothing is left to offer it to.
      if (!::IsWindow(hwnd)) {
        result = 0;
        return TRUE;
      }
      break;
    case WM_MOVING:
    case WM_SIZING:
      // lParam points to the rectangle being dragged, so the overlay follows the window before the
      // base handles the message.
      if (lp) OnMoving(*reinterpret_cast<const RECT*>(lp));
      SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
      result = 1;
      return TRUE;
    case UM_SHOW_BUSY:
      // Begin raises the counter the overlay keeps by reference and End lowers it; the value is
      // written to the debug output after each change.
      if (overlay_) BusyOverlayBegin(*overlay_, overlayCount_);
      OutputDebugStringW(FormatWString(L"Busy overlay %d\n", overlayCount_).c_str());
      result = 0;
      return TRUE;
    case UM_HIDE_BUSY:
      if (overlay_) BusyOverlayEnd(*overlay_, overlayCount_);
      OutputDebugStringW(FormatWString(L"Busy overlay %d\n", overlayCount_).c_str());
      result = 1;
      return TRUE;
    case UM_SWITCH_MODULE:
      SwitchModule(static_cast<int>(wp), static_cast<int>(lp));
      result = 0;
      return TRUE;
    case WM_COPYDATA:
      // The launch arguments of a later instance; other records go on to the parts.
      if (handOver_.OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lp))) {
        // A hand-over record is answered with 1.
        result = 1;
        return TRUE;
      }
      break;
    case UM_READY:
      // The listener is marked ready, and the stored arguments are processed after the current
      // message by a posted 1345.
      handOver_.SetReady();
      PostMessage(UM_PROCESS_LAUNCH_ARGS);
      result = 0;
      return TRUE;
    case UM_OUTPUT_CHANGED:
      // wParam is nonzero when the new-sub-folder setting was checked; only the current page
      // refreshes.
      if (IModulePart* page = moduleManager_ ? moduleManager_->GetCurrent() : nullptr) page->RefreshOutputDir(wp != 0);
      result = 0;
      return TRUE;
    case UM_SHOW_MAIN:
      ShowWindow(SW_SHOWNORMAL);
      result = 0;
      return TRUE;
    case UM_IMPORT_FILES:
      // The heap list's ownership passes to OnImportFiles.
      result = OnImportFiles(reinterpret_cast<std::vector<std::wstring>*>(wp), static_cast<int>(lp));
      return TRUE;
    case UM_IMPORT_FINISHED:
      result = OnImportFailures(reinterpret_cast<const LoadFailureMap*>(wp), static_cast<int>(lp));
      return TRUE;
    case UM_FILE_IMPORTED:
      if (IModulePart* page = moduleManager_ ? moduleManager_->GetCurrent() : nullptr) page->RefreshListState();
      result = 0;
      return TRUE;
    case UM_CLOSE_OR_SHOW:
      // With a zero lParam nothing happens; with no current module page the close is forced
      // without the question, otherwise a hidden window is shown.
      if (lp) {
        if (!moduleManager_ || !moduleManager_->GetCurrent()) {
          forcedClose_ = true;
          SendMessage(WM_CLOSE);
        } else if (!IsWindowVisible()) {
          ShowWindow(SW_SHOWNORMAL);
        }
      }
      result = 0;
      return TRUE;
    case UM_PROCESS_LAUNCH_ARGS:
      ProcessLaunchArgs();
      result = 0;
      return TRUE;
    default:
      break;
  }
  return SDlgBaseWnd::HandleWindowMessage(hwnd, msg, wp, lp, result, msgMapId);
}

void SDlgMain::OnSize(UINT type) {
  // Before initialisation the buttons are not looked up.
  if (!initialised_) return;
  SWindow* restore = FindChildByName(L"btn_restore");
  SWindow* max = FindChildByName(L"btn_max");
  // The restore and maximise buttons swap on maximise and restore; a minimise changes neither.
  if (type == SIZE_MAXIMIZED) {
    if (restore) restore->SetVisible(TRUE, TRUE);
    if (max) max->SetVisible(FALSE, TRUE);
  } else if (type == SIZE_RESTORED) {
    if (restore) restore->SetVisible(FALSE, TRUE);
    if (max) max->SetVisible(TRUE, TRUE);
  }
}

void SDlgMain::OnMoving(const RECT& rc) {
  // The overlay is placed only once its window exists.
  if (overlay_ && overlay_->m_hWnd) PlaceBusyOverlay(*overlay_, rc);
}

// ---- Events

BOOL SDlgMain::HandleEvent(EventArgs* evt) {
  const int id = evt->idFrom;
  if (evt->GetID() == EVT_CMD) {
    const SStringW& name = evt->nameFrom;
    if (name == L"btn_close") {
      OnCloseRequest();
      return TRUE;
    }
    if (name == L"btn_min" || name == L"btn_max" || name == L"btn_restore") {
      // The three caption buttons become the matching system commands, so the window's normal
      // handling does the resizing.
      const WPARAM cmd = name == L"btn_min" ? SC_MINIMIZE : name == L"btn_max" ? SC_MAXIMIZE : SC_RESTORE;
      SendMessage(WM_SYSCOMMAND, cmd);
      return TRUE;
    }
    // Tiles and navigation buttons carry the module id in their user data.
    if ((id >= TileId(1) && id <= TileId(10)) || (id >= NavButtonId(1) && id <= NavButtonId(10))) {
      OnModuleButton(evt);
      return TRUE;
    }
    if (id == kHomeButtonId) {
      // The home button unchecks the current module's navigation button and shows the home page
      // only when the manager agrees to switch; currentModuleId_ keeps its value.
      if (moduleManager_ && moduleManager_->SwitchModule(kModuleHome)) {
        SetNavChecked(FindChildByID(NavButtonId(currentModuleId_)), false);
        if (auto* tab = sobj_cast<STabCtrl>(tabHome_)) tab->SetCurSel(0);
      }
      return TRUE;
    }
  } else if ((evt->GetID() == EVT_MOUSE_HOVER || evt->GetID() == EVT_MOUSE_LEAVE) && id >= TileId(1) &&
             id <= TileId(10)) {
    OnTileHover(sobj_cast<SWindow>(evt->sender), evt->GetID() == EVT_MOUSE_HOVER);
    return TRUE;
  }
  return SDlgBaseWnd::HandleEvent(evt);
}

bool SDlgMain::OnModuleButton(EventArgs* evt) {
  // The module id is the sender's user data; the activation argument is always 0 here.
  if (auto* sender = sobj_cast<SWindow>(evt->sender)) SwitchModule(static_cast<int>(sender->GetUserData()), 0);
  return true;
}

bool SDlgMain::OnModulePageClick(EventArgs* evt) { return OnModuleButton(evt); }

void SDlgMain::OnTileHover(SWindow* tile, bool hover) {
  if (!tile) return;
  SWindow* normal = nullptr;
  SWindow* hot = nullptr;
  for (int i = 0; i < tile->GetChildrenCount(); ++i) {
    SWindow* child = tile->GetChild(i);
    if (!child || !child->MatchesTag(L"text")) continue;
    // The first text child whose name contains each pattern is used.
    if (!normal && child->GetName().Find(L"_moudle_normal") >= 0) normal = child;
    if (!hot && child->GetName().Find(L"_moudle_hover") >= 0) hot = child;
  }
  // Without both texts the tile is left as it is.
  if (!normal || !hot) return;
  normal->SetVisible(!hover, TRUE);
  hot->SetVisible(hover, TRUE);
}

void SDlgMain::SetNavChecked(SWindow* button, bool checked) {
  if (!button) return;
  button->SetCheck(checked);
  // The check state and the style class are changed together, so the checked button also looks
  // checked.
  button->SetAttribute(L"class", checked ? L"cls_nav_btn_checked" : L"cls_nav_btn", FALSE);
}

void SDlgMain::SwitchModule(int moduleId, int activationArg, bool leaveAgreed) {
  // A module whose navigation button is already checked is already shown and is not switched
  // again.
  if (!IsModuleIdInRange(moduleId)) return;
  SWindow* button = FindChildByID(NavButtonId(moduleId));
  if (!button || button->IsChecked() || !moduleManager_) return;
  // leaveAgreed is passed on to the manager, which may refuse to leave the current page.
  if (!moduleManager_->SwitchModule(moduleId, leaveAgreed)) return;
  IModulePart* page = moduleManager_->GetCurrent();
  // When activation fails, the navigation buttons, the tabs and currentModuleId_ keep their old
  // state.
  if (!page || !page->OnActivate(moduleId, activationArg)) {
    ShowTip(L"提示", L"初始化模块失败", L"确定");
    return;
  }
  // The previous module's button is unchecked before the new one is checked.
  SetNavChecked(FindChildByID(NavButtonId(currentModuleId_)), false);
  SetNavChecked(button, true);
  currentModuleId_ = moduleId;
  // The home tab moves to page 1, and the module tab selects the item whose user data is the
  // module id; with duplicates the last match wins.
  if (auto* tab = sobj_cast<STabCtrl>(tabHome_)) tab->SetCurSel(1);
  if (auto* tab = sobj_cast<STabCtrl>(tabModule_)) {
    for (int i = 0; i < tab->GetItemCount(); ++i)
      if (static_cast<int>(tab->GetItem(i)->GetUserData()) == moduleId) tab->SetCurSel(i);
  }
  OutputDebugStringW(FormatWString(L"Module %d shown\n", moduleId).c_str());
}

// ---- Drops on the tiles

SWindow* SDlgMain::WindowAtScreenPoint(POINTL point) {
  // The screen point is made window-relative, and the layout is updated first so the hit test sees
  // the current positions.
  const RECT rc = GetWindowRect();
  UpdateLayout();
  return GetRoot() ? GetRoot()->SwndFromPoint(POINT{point.x - rc.left, point.y - rc.top}) : nullptr;
}

void SDlgMain::OnDragEnter(IDataObject*, DWORD, POINTL) {
  // The hit test uses the stored lastDropPoint, not the point passed in.
  SWindow* hover = WindowAtScreenPoint(lastDropPoint);
  if (!hover) return;
  EventSwndMouseHover evt(hover);
  hover->FireEvent(evt);
  // The hovered window is kept so the leave event goes to the same window.
  dragHover_ = hover;
}

void SDlgMain::OnDragLeave() {
  // A second leave without an enter does nothing.
  if (!dragHover_) return;
  SWindow* hover = dragHover_;
  dragHover_ = nullptr;
  EventSwndMouseLeave evt(hover);
  hover->FireEvent(evt);
}

void SDlgMain::OnDropFiles(HDROP drop) {
  // A null drop handle clears the hover state and shows the path tip.
  if (!drop) {
    OnDragLeave();
    ShowTip(L"提示", L"您选择的文件名或文件路径异常，请调整文件名或路径后再试", L"确认");
    return;
  }
  SWindow* target = WindowAtScreenPoint(lastDropPoint);
  // Nothing under the point gives user data 0; any id out of range starts no import, but the hover
  // state is still cleared.
  const int moduleId = target ? static_cast<int>(target->GetUserData()) : 0;
  // The folders are walked off the UI thread; the list arrives as 1334.
  if (IsModuleIdInRange(moduleId)) RequestImport(m_hWnd, DragQueryFilePaths(drop), moduleId);
  OnDragLeave();
}

// ---- Import

LRESULT SDlgMain::OnImportFiles(std::vector<std::wstring>* list, int moduleId) {
  // Ownership is taken at once, so the list is freed on every return.
  std::unique_ptr<std::vector<std::wstring>> owned(list);
  // An import that arrives while another is running is dropped with its list.
  if (loadingDlg_ && loadingDlg_->IsRunning()) return 1;
  if (!owned || owned->empty()) {
    ShowTip(L"错误", L"没有可识别的文件格式!", L"确认");
    return 1;
  }
  IModulePart* page = IsModuleIdInRange(moduleId) && moduleManager_ ? moduleManager_->GetPage(moduleId) : nullptr;
  if (page) {
    const int total = static_cast<int>(owned->size());
    // The dialog lives on the stack, and loadingDlg_ points at it only during its modal loop, so
    // 1335 can close it.
    SDlgLoadingFiles dialog(*owned, total, moduleId, page);
    loadingDlg_ = &dialog;
    dialog.ShowModal(DialogOwner());
    loadingDlg_ = nullptr;
    // A launch that arrived meanwhile waited for this import.
    ContinueLaunches();
  }
  return 0;
}

LRESULT SDlgMain::OnImportFailures(const LoadFailureMap* failures, int moduleId) {
  // A running loading dialog is closed first, which stops its worker.
  if (loadingDlg_ && loadingDlg_->IsRunning()) ::SendMessageW(loadingDlg_->m_hWnd, WM_CLOSE, 0, 0);
  // The failure dialog and the log work on a copy of the sender's map; a null map counts as no
  // failures.
  const LoadFailureMap copy = failures ? *failures : LoadFailureMap();
  int count = 0;
  for (const auto& [reason, files] : copy) {
    count += static_cast<int>(files.size());
    for (const auto& file : files)
      OutputDebugStringW(FormatWString(L"Import refused: %s: %s\n", reason.c_str(), file.c_str()).c_str());
  }
  // count is the number of refused files over all reasons: two reasons with 2 and 3 files give 5.
  OutputDebugStringW(FormatWString(L"Import into module %d finished, %d file(s) refused\n", moduleId, count).c_str());
  if (!copy.empty()) {
    SStringW message;
    message.Format(Tr(L"%d 个文件导入失败，请检查失败原因").c_str(), count);
    SDlgErrorResult dialog(0, message, copy, SStringW(), L"提示");
    dialog.ShowModal(DialogOwner());
  }
  // The window switches to the import's module when it is not the current one; a lParam of -1 is
  // out of range and switches nothing.
  if (IsModuleIdInRange(moduleId) && moduleManager_ && moduleId != moduleManager_->GetCurrentId())
    SwitchModule(moduleId, 0);
  return 0;
}

// ---- Close

void SDlgMain::OnCloseRequest() {
  // A close for an update skips the question.
  const bool forUpdate = caption_ && caption_->closingForUpdate;
  if (!forcedClose_ && !forUpdate) {
    SDlgTipChina box(Tr(L"提示"), Tr(L"确定"), Tr(L"取消"));
    box.AddLine(Tr(L"是否关闭客户端?"));
    if (box.ShowModal(DialogOwner()) != IDOK) return;
  }
  // Set before the page is asked to stop, so the WM_CLOSE the page sends again later skips the
  // question.
  forcedClose_ = true;
  IModulePart* page = moduleManager_ ? moduleManager_->GetCurrent() : nullptr;
  // A busy page stops first and closes the window again (WM_CLOSE) once its work has ended.
  if (page && !page->stopFinished && !page->StopAll()) return;
  const SStringW data = GetDataFolder();
  if (!data.IsEmpty()) {
    // The data folder's scratch folders go before the window does; without a data folder nothing
    // is deleted.
    DeleteFolder(data + L"temp");
    DeleteFolder(data + L"tempOffice");
  }
  DestroyWindow();
}
