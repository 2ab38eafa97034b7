// The list adapter of the video page's list "lv_video" (the shared module row adapter): a row
// per video the probe can describe, with its estimated output size, duration and resolution,
// and a button that opens the row's own settings. Video rows count their states their own way
// (0 idle, 1 succeeded, 2 failed); they take the shared looks through LookState.
#pragma once

#include "app/module_row_adapter.h"
#include "modules/video_compress/video_controller.h"
#include "modules/video_compress/video_file_item.h"

class CPCompressAdapter : public CModuleRowAdapter<CPInfoItem, CVVideoCompressController> {
 public:
  // The page's windows that show whether the list is empty, the list's header, and the
  // controller of the row buttons (not owned). mainWnd receives the busy overlay messages.
  CPCompressAdapter(SOUI::SWindow* dropPrompt, SOUI::SWindow* clearButton, SOUI::SWindow* listContainer,
                    SOUI::SWindow* settingsPanel, SOUI::SCtrlHeaderCtrl* header, CVVideoCompressController* controller,
                    HWND mainWnd);

  int32_t LookState(const CPInfoItem& row) const override;
  // "btn_lvsetting": the row's settings dialog; the row is redrawn whatever it ends with.
  bool OnBtnSetting(SOUI::EventArgs* evt);

  // The reason of a refused file (not a video the probe can describe).
  static constexpr int kUnreadableCode = -1;
  static constexpr wchar_t kUnsupportedReason[] = L"不支持该文件格式";

 protected:
  CPInfoItem* MakeRow(const std::wstring& path, int& code, std::wstring& reason) override;
  void OnPanelCreated(SOUI::SItemPanel& item) override;
  void FillOwnCellsLocked(CPInfoItem& row, SOUI::SItemPanel& item) override;
  void FillOwnCells(CPInfoItem& row, SOUI::SItemPanel& item, const ModuleRowLook* look) override;
};
