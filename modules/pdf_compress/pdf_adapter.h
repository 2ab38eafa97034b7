// The list adapter of the PDF compression page's file list "lvPDF": it owns the rows, fills one
// row panel per visible row from the row's fields, handles the three row buttons (start, stop or
// re-run; open the output; remove), and removes one row or all rows for the page.
//
// Threads: the import worker appends rows (AddFile); everything else runs on the UI thread.
// The row list and the path set are guarded by listMutex; rows leave the list only on the UI
// thread, so a row pointer read under the lock stays valid on the UI thread afterwards.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/module_list_adapter.h"
#include "modules/pdf_compress/pdf_file_item.h"

class CPDFCompressController;

namespace SOUI {
class IToolTip;
class SMCListViewEx;
class SItemPanel;
class SMgrTooltip;
}  // namespace SOUI

class CPDFAdapter : public SOUI::CModuleListAdapter<CPDFFileItem> {
 public:
  // The page's windows that show whether the list is empty, the header, and the controller of
  // the row buttons (not owned). mainWnd receives the busy overlay messages.
  CPDFAdapter(SOUI::SWindow* dropPrompt, SOUI::SWindow* clearButton, SOUI::SWindow* listContainer,
              SOUI::SWindow* settingsPanel, SOUI::SCtrlHeaderCtrl* header, CPDFCompressController* controller,
              HWND mainWnd);
  ~CPDFAdapter() override;

  void SetListView(SOUI::SMCListViewEx* list) { list_ = list; }
  // The bubble that shows a row's full path over its file name, and the main window's tooltip
  // manager it is registered with (neither owned).
  void SetTooltips(SOUI::IToolTip* tooltip, SOUI::SMgrTooltip* manager) {
    tooltip_ = tooltip;
    tipManager_ = manager;
  }

  // ---- the list view's side (UI thread)
  int getCount() override;
  void getView(int position, SOUI::SItemPanel* item, pugi::xml_node xmlTemplate) override;
  bool OnMoveItems(int target, SOUI::SelectionList& selection) override;

  // ---- the page's side
  // Import worker: a row for a path that is not listed yet; false with the reason otherwise.
  bool AddFile(const std::wstring& path, std::wstring& reason);
  // A copy of the rows in list order.
  std::vector<CPDFFileItem*> GetRows() const;
  CPDFFileItem* GetRow(int index) const;
  // Releases every row and empties the list and the path set, then shows the empty look.
  void RemoveAll();
  // Removes one row (stopping it first when it runs); nothing for an index out of range.
  void RemoveAt(int index);
  // Releases every row and empties the list, without touching any window (the program ends).
  void ReleaseAllRows();
  // Redraws the list (the rows show their current progress).
  void Refresh();

  // ---- row buttons (the row index is the user data of the row panel)
  bool OnBtnStart(SOUI::EventArgs* evt);
  bool OnBtnOpenDir(SOUI::EventArgs* evt);
  bool OnBtnRemove(SOUI::EventArgs* evt);

 private:
  // The row index stored in the panel that holds the clicked window, or -1.
  static int RowIndexOf(SOUI::EventArgs* evt);
  void UpdateListLook();

  mutable std::mutex listMutex_;
  std::set<std::wstring> paths_;
  CPDFCompressController* controller_;
  HWND mainWnd_;
  SOUI::SMCListViewEx* list_ = nullptr;
  SOUI::IToolTip* tooltip_ = nullptr;
  SOUI::SMgrTooltip* tipManager_ = nullptr;
};

// How a row looks in each state; the adapter applies it to the row's panel.
struct PdfRowLook {
  const wchar_t* startSkin;     // by phase: start, cancel, re-run
  bool iconShown;
  const wchar_t* iconSkin;
  const wchar_t* stateTop;      // "extend_top" of "winState"
  const wchar_t* textLeft;      // "extend_left" of "itemTextStatus"
  const wchar_t* textClass;
  bool progressShown;
  const wchar_t* progressTop;   // "extend_top" of "winProgress"
  const wchar_t* progressSkin;  // "posSkin" of "proProgress"
  bool openEnabled;
  bool removeEnabled;
  const wchar_t* cursor;        // of "winStatus"
};
// The look of a state (0..3); null outside.
const PdfRowLook* PdfRowLookOf(int state);
const wchar_t* PdfStartSkinOf(int phase);
