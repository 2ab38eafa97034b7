// The image compression page (module id 1, part window "part_image"): what reacts on the view.
// It initialises the image library once, wires the file list to the back end's item list,
// imports files on the loading dialog's worker, takes dropped files, hands every button, row
// button and window message to the back end (CiBllMain), refreshes the total progress on timer
// 99 (800 ms, from the first initialisation for the life of the process), keeps the options
// within their limits (img_part_options.cpp), and answers the main window: may the module be
// left, is it idle so that the window may close.
//
// Messages: 1133 progress refresh (sent by the timer), 1225 a prompt about a task, 1226 a task
// started, 1227 a conversion result (each with a heap record this page deletes, whatever the
// back end does with it), 1233 choose an output folder, 1337 the module was switched, 1956 the
// pool has no running task.
//
// Everything runs on the UI thread except LoadFiles (the import worker).
#pragma once

#include <string>
#include <vector>

#include "app/file_drop_handler.h"
#include "modules/image_compress/img_part_ui.h"

namespace SOUI {
class STooltip;
}

// The image page's own window messages and its progress timer.
inline constexpr UINT UM_IMG_REFRESH_PROGRESS = 1133;
inline constexpr UINT UM_IMG_TASK_MESSAGE = 1225;
inline constexpr UINT UM_IMG_TASK_STARTED = 1226;
inline constexpr UINT_PTR kImgProgressTimerId = 99;
inline constexpr UINT kImgProgressTimerMs = 800;

class SPartMoudleImageController : public SPartMoudleImageUi,
                                   public IFileDropHandler,
                                   public IImgListItemClickListener {
 public:
  // host: the main window; part: "part_image", its layout loaded.
  SPartMoudleImageController(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);
  ~SPartMoudleImageController() override;

  // ---- ISCtrlPartHandler
  void OnPartInit() override;
  void OnPartCommand(UINT, UINT, HWND) override {}
  LRESULT OnPartMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnPartCopyData(HWND, COPYDATASTRUCT*) override {}
  void OnPartTimer(UINT_PTR timerId) override;

  // ---- IModulePart
  void RefreshOutputDir(bool changed) override;
  bool OnActivate(int moduleId, int flag) override;
  bool StopAll() override;
  bool ConfirmSwitch(std::wstring targetTitle) override;
  void RefreshListState() override;

  // ---- ILoadingFilePart (import worker)
  void LoadFiles(std::vector<std::wstring> paths) override;

  // ---- IFileDropHandler: drops on "win_image_dropall" and everything in it.
  void OnDropFiles(HDROP drop) override;
  void OnDragEnter(IDataObject* data, DWORD keyState, POINTL point) override;
  void OnDragLeave() override;
  // The dropped paths (files and folders) as one import; null: the drop carried no file list.
  void OnDropPaths(const std::vector<std::wstring>* paths);

  // ---- IImgListItemClickListener
  void OnItemOpenDir(int row) override;
  bool OnItemRemove(int row) override;
  int OnItemAction(int row, std::wstring path, int mode) override;

  // ---- IImgPageView (the rest is the view's)
  void SetOutputDir(int index) override;
  int GetOutputDirChoice() override { return outputChoice_; }

  // Entry 0 of "cbx_outdir" shows the working output folder; outputType follows the selection.
  void RefreshOutDirCombo();
  // The total progress of the listed items (bar, "80% 2/3", the taskbar).
  void RefreshProgress();
  // Column 0 of the header: the file count.
  void UpdateListHeader();

  // ---- Buttons
  bool OnBtnConvert(SOUI::EventArgs* evt);
  bool OnBtnAdd(SOUI::EventArgs* evt);
  bool OnBtnAddFolder(SOUI::EventArgs* evt);
  bool OnBtnEmpty(SOUI::EventArgs* evt);
  bool OnBtnOpenDir(SOUI::EventArgs* evt);
  bool OnLinkHelp(SOUI::EventArgs* evt);

  // ---- Option widgets (img_part_options.cpp); each gives false (not handled)
  bool OnRadioFormat(SOUI::EventArgs* evt);
  bool OnRadioMode(SOUI::EventArgs* evt);
  bool OnFastQualityChange(SOUI::EventArgs* evt);
  bool OnBtnValRatioStep(SOUI::EventArgs* evt);
  bool OnValRatioEditChange(SOUI::EventArgs* evt);
  bool OnBtnSizeRatioStep(SOUI::EventArgs* evt);
  bool OnSizeRatioEditChange(SOUI::EventArgs* evt);
  bool OnBtnPixelWidthStep(SOUI::EventArgs* evt);
  bool OnPixelWidthEditChange(SOUI::EventArgs* evt);
  bool OnBtnPixelHeightStep(SOUI::EventArgs* evt);
  bool OnPixelHeightEditChange(SOUI::EventArgs* evt);
  bool OnFileSizeEditChange(SOUI::EventArgs* evt);
  bool OnSizeUnitChange(SOUI::EventArgs* evt);
  bool OnOutDirSelChanging(SOUI::EventArgs* evt);

  bool IsInitialised() const { return initialised_; }
  SOUI::STooltip* HelpTooltip() const { return helpTooltip_; }

 private:
  // One of the four numbers of the options: its edit, arrows, largest value and setter.
  struct NumberOption;
  NumberOption Number(int which);
  bool StepNumber(const NumberOption& number, SOUI::EventArgs* evt);
  bool NumberEdited(const NumberOption& number, SOUI::EventArgs* evt);
  // The file size from the edit and the unit box.
  void StoreFileSize();
  // Subscribes the option handlers (first initialisation).
  void SubscribeOptions();
  // The help buttons' tooltips and the arrows' states (first initialisation).
  void SetUpHelpAndArrows();
  // The working settings in the debug log, after an option changed.
  void LogSettings(const wchar_t* what);
  SOUI::STooltip* MakeTooltip();

  bool initialised_ = false;
  SOUI::STooltip* listTooltip_ = nullptr;
  SOUI::STooltip* helpTooltip_ = nullptr;
  std::wstring lastTotalText_;
};
