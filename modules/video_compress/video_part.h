// The page of the video compression module (module id 2) on the part window
// "part_video" (the shared module page, app/module_page.h): its own are the list's
// columns (estimated size, duration, resolution, the row settings button) and the options:
// output format (the source's container or MP4), compression level and percentage. Level and
// percentage apply at once to every row that is idle or finished; queued and running rows keep
// what they started with. The options change in memory and are saved when the module is left
// or stopped.
#pragma once

#include "app/module_page.h"
#include "modules/video_compress/video_adapter.h"
#include "modules/video_compress/video_controller.h"

namespace SOUI {
class SSliderBar;
}  // namespace SOUI

class CVVideoCompressPart : public CModulePage<CPCompressAdapter, CVVideoCompressController> {
 public:
  // host: the main window; part: the page's part window, its layout already loaded.
  CVVideoCompressPart(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);

  void OnPartInit() override;
  void RefreshListState() override;

  // ---- Options
  bool OnLevelRadio(SOUI::EventArgs* evt);
  bool OnFormatRadio(SOUI::EventArgs* evt);
  // The thumb moves: the label follows it.
  bool OnSliderPos(SOUI::EventArgs* evt);
  // The thumb is let go: the percentage applies to the idle and finished rows.
  bool OnSliderChanged(SOUI::EventArgs* evt);

 protected:
  void OnFirstInit() override;
  std::vector<COMDLG_FILTERSPEC> ImportFilters() override;
  bool AddImportedFile(const std::wstring& path, std::wstring& reason) override;
  void OnRowFinished(WPARAM wp) override;

 private:
  // The slider's look with and without rows, its value and its label.
  void ShowSliderState();
  void UpdateSliderTip();

  SOUI::SSliderBar* slider_ = nullptr;
};
