// The view half of the image compression page (the part window "part_image", layout
// "part_image_compress"): the file list's adapter, the page's controls found by name, the fixed
// contents of the option widgets, and the working settings shown in them. The back end
// (CiBllMain) reaches the page only through IImgPageView. SPartMoudleImageController derives
// from it and is the page the module manager makes; this class is never made alone.
// UI thread only.
#pragma once

#include <map>
#include <string>

#include "app/module_part.h"
#include "modules/image_compress/img_adapter_list.h"
#include "modules/image_compress/img_page_view.h"
#include "modules/image_compress/img_settings.h"

namespace SOUI {
class SComboBoxEx;
class SCtrlHeaderCtrl;
class SMCListViewEx;
class SProgress;
}  // namespace SOUI

class SPartMoudleImageUi : public IModulePart, public IImgPageView {
 public:
  ~SPartMoudleImageUi() override;

  // Once, at the page's first initialisation: the controls, the option boxes' entries, the
  // header's widths and titles, the panel disabled until files come.
  void InitControls();

  // ---- IImgPageView
  HWND GetMainWnd() override;
  // 1: the list holds files (the list, the clear button and the options); else the drop prompt.
  void EnableControls(int value) override;
  void SetStatusText(const std::wstring& text) override;
  void RefreshList(int row) override;
  void SetStopFinished() override { stopFinished = true; }

  // Shows settings in the option widgets without storing anything back: the option handlers
  // do not listen while it runs. Mode and format radios with the mode's panel, the fast
  // quality, the four numbers, the file size in KB or MB.
  void UpdateFormatWidgets(const CiImgParam& settings);

  CiAdapterList* Adapter() const { return adapter_; }
  SOUI::SMCListViewEx* ListView() const { return listView_; }

 protected:
  SPartMoudleImageUi(SOUI::SHostWnd* host, SOUI::SCtrlPart* part);

  // While one lives, the option handlers ignore the events the page's own changes raise (a
  // shown value is never stored back, and a handler's correction does not run it again).
  class QuietScope {
   public:
    explicit QuietScope(SPartMoudleImageUi& ui) : ui_(ui) { ++ui_.quiet_; }
    ~QuietScope() { --ui_.quiet_; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

   private:
    SPartMoudleImageUi& ui_;
  };
  bool IsQuiet() const { return quiet_ > 0; }
  // An edit's text set by the page itself.
  void SetEditText(SOUI::SWindow* edit, int value);

  CiAdapterList* adapter_ = nullptr;  // the list view holds a reference too
  SOUI::SMCListViewEx* listView_ = nullptr;
  SOUI::SCtrlHeaderCtrl* header_ = nullptr;
  SOUI::SWindow* dropArea_ = nullptr;
  SOUI::SComboBoxEx* outDirBox_ = nullptr;
  SOUI::SWindow* dropButton_ = nullptr;
  SOUI::SWindow* clearButton_ = nullptr;
  SOUI::SWindow* linkHelper_ = nullptr;
  SOUI::SWindow* convertButton_ = nullptr;
  SOUI::SComboBoxEx* fastQualityBox_ = nullptr;
  SOUI::SWindow* ratioQualityEdit_ = nullptr;
  SOUI::SWindow* sizeRatioEdit_ = nullptr;
  SOUI::SWindow* sizeRatioUp_ = nullptr;
  SOUI::SWindow* sizeRatioDown_ = nullptr;
  SOUI::SWindow* ratioQualityUp_ = nullptr;
  SOUI::SWindow* ratioQualityDown_ = nullptr;
  SOUI::SWindow* settingsPanel_ = nullptr;
  SOUI::SWindow* fileList_ = nullptr;
  SOUI::SWindow* pixelWidthEdit_ = nullptr;
  SOUI::SWindow* pixelWidthUp_ = nullptr;
  SOUI::SWindow* pixelWidthDown_ = nullptr;
  SOUI::SWindow* pixelHeightEdit_ = nullptr;
  SOUI::SWindow* pixelHeightUp_ = nullptr;
  SOUI::SWindow* pixelHeightDown_ = nullptr;
  SOUI::SWindow* fileSizeEdit_ = nullptr;
  SOUI::SComboBoxEx* sizeUnitBox_ = nullptr;
  SOUI::SProgress* totalProgress_ = nullptr;
  SOUI::SWindow* totalStatus_ = nullptr;
  HWND owner_ = nullptr;  // the main window, from the first initialisation
  std::map<int, std::wstring> fastQualityNames_;
  int outputChoice_ = 0;  // the entry of "cbx_outdir" last chosen: 0 the chosen folder, 1 the sources' folders

 private:
  int quiet_ = 0;
};
