// SDlgMain: the program's single main window (LAYOUT:XML_MAINWND) and the hub of its window
// messages. It hosts the caption bar, the bottom bar and the module pages as parts, owns the
// module manager and the busy overlay, moves between the home page and the module pages, runs
// imports through the loading dialog and decides how the program closes.
//
// What its message map does not handle itself goes to the toolkit host, then to the part
// windows in order: the caption bar, the bottom bar, the current module page.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/file_drop_handler.h"
#include "app/hand_over.h"
#include "app/module_manager.h"
#include "app/module_part.h"
#include "ui/dlg_base.h"
#include "ui/dlg_toast.h"

class SPartCaptionOvs;
class SPartBottomOvs;
class SDlgLoadingFiles;

class SDlgMain : public SOUI::SDlgBaseWnd, public IFileDropHandler {
 public:
  // The main window. The first call creates it (initialised, centred, shown: normally, or
  // minimised while two or more launch arguments wait); a later call stores two or more
  // arguments as the pending ones.
  static SDlgMain* Instance(std::vector<std::wstring> launchArgs = {});
  // The window when it exists, else null.
  static SDlgMain* GetInstancePtr();
  ~SDlgMain() override;

  BOOL HandleEvent(SOUI::EventArgs* evt) override;
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result, DWORD msgMapId = 0) override;

  // Shows a module page (ids 1 to 10 whose navigation button exists and is not checked).
  // leaveAgreed: the current page has agreed to be left already and is not asked again.
  void SwitchModule(int moduleId, int activationArg, bool leaveAgreed = false);
  bool OnModuleButton(SOUI::EventArgs* evt);
  bool OnModulePageClick(SOUI::EventArgs* evt);
  // Asks (unless forced), stops the current page and destroys the window once it is idle.
  void OnCloseRequest();
  // Keeps the busy overlay over the window rectangle.
  void OnMoving(const RECT& rc);
  // 1334 (the list is freed here on every road) and 1335.
  LRESULT OnImportFiles(std::vector<std::wstring>* list, int moduleId);
  LRESULT OnImportFailures(const LoadFailureMap* failures, int moduleId);
  // Drops on the home page's tiles: the tile under the cursor names the module.
  void OnDropFiles(HDROP drop) override;
  void OnDragEnter(IDataObject* data, DWORD keyState, POINTL point) override;
  void OnDragLeave() override;
  // 1345: the next launch that waited for the end of start-up, or that a later instance handed
  // over; nothing while a launch or another import is under way (the next is taken when it
  // has ended).
  void ProcessLaunchArgs();

  CModuleManager* GetModuleManager() const { return moduleManager_; }
  SPartCaptionOvs* GetCaption() const { return caption_; }
  SPartBottomOvs* GetBottom() const { return bottom_; }
  SOUI::SDlgMoDal* GetOverlay() const { return overlay_; }
  int GetOverlayCount() const { return overlayCount_; }
  int GetCurrentModuleId() const { return currentModuleId_; }
  SDlgLoadingFiles* GetLoadingDialog() const { return loadingDlg_; }
  bool IsReady() const { return handOver_.IsReady(); }
  bool IsForcedClose() const { return forcedClose_; }
  void SetForcedClose(bool forced) { forcedClose_ = forced; }
  void SetPendingLaunchArgs(std::vector<std::wstring> args) { handOver_.SetPendingArgs(std::move(args)); }
  // The queue of pending launches, the ready state and the loopback listener.
  CHandOver& GetHandOver() { return handOver_; }

 protected:
  SDlgMain();
  void OnInitDialog();
  void OnDestroy() override;
  void OnSize(UINT type);
  void OnTileHover(SOUI::SWindow* tile, bool hover);
  // Navigation buttons: the checked one is the current module's.
  void SetNavChecked(SOUI::SWindow* button, bool checked);
  // The window under a screen point (the drop point), or null.
  SOUI::SWindow* WindowAtScreenPoint(POINTL point);

 private:
  // Takes the caption and bottom parts off the forwarding list and their handlers off the part
  // windows, which go with the window tree.
  void DetachParts();
  // A launch or import has ended: the next waiting launch is asked for (1345).
  void ContinueLaunches();

  SOUI::SCtrlPart* partCaption_ = nullptr;
  SOUI::SCtrlPart* partBottom_ = nullptr;
  SPartCaptionOvs* caption_ = nullptr;
  SPartBottomOvs* bottom_ = nullptr;
  SOUI::SDlgMoDal* overlay_ = nullptr;  // created once, kept until the process ends
  int overlayCount_ = 0;
  bool initialised_ = false;
  bool forcedClose_ = false;
  int currentModuleId_ = 1;
  SOUI::SWindow* tabHome_ = nullptr;
  SOUI::SWindow* tabModule_ = nullptr;
  CModuleManager* moduleManager_ = nullptr;  // created once, kept until the process ends
  SDlgLoadingFiles* loadingDlg_ = nullptr;
  CHandOver handOver_;
  bool launchBusy_ = false;  // a launch is being processed (its import included)
  SOUI::SWindow* dragHover_ = nullptr;
};
